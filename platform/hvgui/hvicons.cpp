/*
 * Finds picture files by name and builds icons from them, with pictures for the different states
 * or modes. Paths are looked up in the stored icon folder when an icon is made, so a change of
 * folder affects only icons made afterwards. The icons are wrapped in an engine that passes
 * requests on to the pictures and changes only how disabled ones look.
 */
#include "hvicons.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>

namespace
{
QString &storedFolder()
{
  // Made on first use, so icons built while static objects are still being set up find the folder
  // ready.
  static QString folder = QStringLiteral(":/Resources/");
  return folder;
}

// The path of the picture, or an empty string when neither it nor its ".svg" twin exists.
QString picturePath(const QString &baseName, const QString &extension)
{
  const QString path = iconFolder() + baseName + extension;
  if (QFile::exists(path))
    return path;
  const QString svgPath = iconFolder() + baseName + QStringLiteral(".svg");
  if (QFile::exists(svgPath))
    return svgPath;
  return QString();
}

// The icons are light strokes on dark tool bars, where Qt's grey disabled pictures look as bright as enabled
// ones; a disabled icon is drawn grey and faint instead, every other mode as the pictures give it.
class FaintWhenDisabledEngine : public QIconEngine
{
public:
  explicit FaintWhenDisabledEngine(const QIcon &pictures) : m_pictures(pictures) {}

  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
  {
    if (mode != QIcon::Disabled)
      return m_pictures.pixmap(size, mode, state);
    // Starts from the enabled picture, so Qt's own disabled look does not come in. The format
    // holds 32 bits a pixel with colour not multiplied by alpha, which the cast to QRgb and the
    // separate changes of grey and alpha rely on. A null picture gives an image without lines and
    // so a null pixmap.
    QImage image = m_pictures.pixmap(size, QIcon::Normal, state).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const int grey = qGray(line[x]);
        // Two fifths of the alpha stay: 255 becomes 102, and a clear pixel stays clear.
        line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
      }
    }
    return QPixmap::fromImage(image);
  }

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
  {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }

  QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
  {
    return m_pictures.actualSize(size, mode, state);
  }

  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
  {
    return m_pictures.availableSizes(mode, state);
  }

  bool isNull() override { return m_pictures.isNull(); }
  QString key() const override { return QStringLiteral("FaintWhenDisabledEngine"); }
  // QIcon clones its engine when a shared icon is about to be changed.
  QIconEngine *clone() const override { return new FaintWhenDisabledEngine(m_pictures); }

private:
  QIcon m_pictures;
};
} // namespace

void setIconFolder(const QString &folder)
{
  storedFolder() = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString iconFolder()
{
  return storedFolder();
}

QIcon createQIcon(const QString &name, const QString &extension)
{
  const QString offPath = picturePath(name + QStringLiteral("_off"), extension);
  const QString onPath = picturePath(name + QStringLiteral("_on"), extension);
  if (offPath.isEmpty() && onPath.isEmpty())
    return QIcon();
  // With one picture missing, the other stands for both states.
  const QString off = offPath.isEmpty() ? onPath : offPath;
  const QString on = onPath.isEmpty() ? offPath : onPath;
  QIcon icon;
  icon.addFile(off, QSize(), QIcon::Normal, QIcon::Off);
  icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
  // Active is the mode under the mouse, so hovering over an unchecked icon shows its checked
  // picture.
  icon.addFile(on, QSize(), QIcon::Active, QIcon::Off);
  icon.addFile(on, QSize(), QIcon::Active, QIcon::On);
  // The QIcon takes ownership of the engine.
  return QIcon(new FaintWhenDisabledEngine(icon));
}

QIcon createQIcon(const char *name, const char *extension)
{
  return createQIcon(QString::fromUtf8(name), QString::fromUtf8(extension));
}

QIcon createQIconClikOver(const QString &name, const QString &extension)
{
  const QString normal = picturePath(name, extension);
  if (normal.isEmpty())
    return QIcon();
  const QString over = picturePath(name + QStringLiteral("_over"), extension);
  const QString click = picturePath(name + QStringLiteral("_click"), extension);
  QIcon icon;
  icon.addFile(normal, QSize(), QIcon::Normal, QIcon::Off);
  // A missing "_over" or "_click" picture is replaced by the normal one, which alone is required.
  icon.addFile(over.isEmpty() ? normal : over, QSize(), QIcon::Selected, QIcon::Off);
  icon.addFile(click.isEmpty() ? normal : click, QSize(), QIcon::Active, QIcon::Off);
  return QIcon(new FaintWhenDisabledEngine(icon));
}

QIcon createQIconClikOver(const char *name, const char *extension)
{
  return createQIconClikOver(QString::fromUtf8(name), QString::fromUtf8(extension));
}

QPixmap createColorIcon(const QColor &color)
{
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(40, 40, 40));
  painter.setBrush(color);
  // With a one-pixel pen, a rectangle of size 15 covers pixels 0 to 15, so the outline lies on the
  // edge of the 16 pixel square.
  painter.drawRect(0, 0, 15, 15);
  return pixmap;
}
