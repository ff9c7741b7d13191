#include "hvicons.h"

#include <QFile>
#include <QPainter>

namespace {
QString &storedFolder()
{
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
  icon.addFile(on, QSize(), QIcon::Active, QIcon::Off);
  icon.addFile(on, QSize(), QIcon::Active, QIcon::On);
  return icon;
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
  icon.addFile(over.isEmpty() ? normal : over, QSize(), QIcon::Selected, QIcon::Off);
  icon.addFile(click.isEmpty() ? normal : click, QSize(), QIcon::Active, QIcon::Off);
  return icon;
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
  painter.drawRect(0, 0, 15, 15);
  return pixmap;
}
