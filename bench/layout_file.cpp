// Page-layout file figures: a layout of 200 frames of every kind (picture slots, caption and panel-bar fields,
// storyboard fields, rich texts) of which 20 are free pictures of 800x600 drawn over most of their area. Prints the
// median time of a full save (XML and pictures, into a fresh folder each time) and of reading the file back
// (pictures decoded). The reference, measured in the same run, is the bare work of the same files: the 20
// pictures written with QImage::save and the saved XML text written with QFile, then the pictures loaded with
// QImage::load and the XML text walked token by token with QXmlStreamReader.

#include "benchpictures.h"
#include "benchtiming.h"
#include "layoutitem.h"
#include "layoutxmlreader.h"
#include "layoutxmlwriter.h"
#include "printlayout.h"
#include "storyboard.h"
#include "testmodelcontext.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <cstdio>

namespace
{
constexpr int frameCount = 200;
constexpr int pictureCount = 20;
const QSize pictureSize(800, 600);
constexpr int runs = 5;

void fillLayout(PrintLayout *layout, QList<QImage> *pictures)
{
  const QStringList codes = {"SK", "N1", "N2", "N3", "PN", "BarNote1", "BarNote2", "TC", "PR", "Text"};
  int pictureIndex = 0;
  for (int i = 0; i < frameCount; ++i) {
    LayoutItem *item = nullptr;
    if (i % (frameCount / pictureCount) == 0) {
      auto *image = new ImageItem;
      const QImage picture =
          strokedPicture(pictureSize, QRect(QPoint(40, 30), pictureSize - QSize(80, 60)), quint32(pictureIndex++), true, 300);
      pictures->append(picture);
      image->setPixmap(picture);
      image->setSize(QSizeF(200, 150));
      item = image;
    } else {
      item = makeLayoutItem(codes.at(i % codes.size()));
      if (auto *text = dynamic_cast<TextItem *>(item))
        text->setText(QStringLiteral("<p align=\"center\"><b>Scene %1</b> notes: <i>pan left</i>, hold, cut to "
                                     "the harbour.</p><p>Second line &amp; more.</p>")
                          .arg(i));
    }
    item->center = QPointF(37.123456 * (i % 20), 53.987654 * (i / 20));
    layout->addItem(item);
  }
}
}

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::printf("cores available: %d\n", QThread::idealThreadCount());
  TestModelContext context;
  StoryBoard storyBoard;
  storyBoard.setProduction(QStringLiteral("Harbour Lights"));
  context.currentStoryBoard = &storyBoard;

  PrintLayout layout;
  QList<QImage> pictures;
  fillLayout(&layout, &pictures);
  QTemporaryDir root;

  int saveIndex = 0;
  QString lastSaved;
  const double saveMs = BenchTiming::medianMs(
      [&] {
        const QString folder = root.filePath(QStringLiteral("save%1").arg(saveIndex++));
        QDir().mkpath(folder);
        lastSaved = folder + QStringLiteral("/sheet.qly");
        LayoutXmlWriter writer(&layout, nullptr, QFileInfo(lastSaved));
        if (!writer.save())
          std::printf("save failed: %s\n", qPrintable(writer.errorString()));
      },
      runs);
  QFile saved(lastSaved);
  saved.open(QIODevice::ReadOnly);
  const QByteArray xmlText = saved.readAll();
  saved.close();

  int referenceIndex = 0;
  const double referenceSaveMs = BenchTiming::medianMs(
      [&] {
        const QString folder = root.filePath(QStringLiteral("reference%1").arg(referenceIndex++));
        QDir().mkpath(folder + QStringLiteral("/sheet"));
        for (int i = 0; i < pictures.size(); ++i)
          pictures.at(i).save(folder + QStringLiteral("/sheet/sheet%1.png").arg(i), "png");
        QFile file(folder + QStringLiteral("/sheet.qly"));
        file.open(QIODevice::WriteOnly);
        file.write(xmlText);
      },
      runs);

  int frames = 0;
  const double readMs = BenchTiming::medianMs(
      [&] {
        PrintLayout copy;
        QFile file(lastSaved);
        file.open(QIODevice::ReadOnly | QIODevice::Text);
        LayoutXmlReader reader(&copy, nullptr, QFileInfo(lastSaved));
        if (!reader.read(&file))
          std::printf("read failed: %s\n", qPrintable(reader.errorString()));
        frames = copy.getItemCount();
      },
      runs);

  const QString pictureFolder = LayoutXmlWriter::pictureFolder(QFileInfo(lastSaved));
  const QStringList pictureFiles = QDir(pictureFolder).entryList(QDir::Files);
  const double referenceReadMs = BenchTiming::medianMs(
      [&] {
        for (const QString &name : pictureFiles) {
          QImage image;
          image.load(pictureFolder + QLatin1Char('/') + name);
        }
        QXmlStreamReader xml(xmlText);
        while (!xml.atEnd())
          xml.readNext();
      },
      runs);

  qint64 pictureBytes = 0;
  for (const QString &name : pictureFiles)
    pictureBytes += QFileInfo(pictureFolder + QLatin1Char('/') + name).size();
  std::printf("layout: %d frames, %d pictures of %dx%d; file %.1f KB, pictures %.1f MB\n", frameCount,
              int(pictureFiles.size()), pictureSize.width(), pictureSize.height(), xmlText.size() / 1024.0,
              pictureBytes / 1048576.0);
  std::printf("median of %d runs, ms\n", runs);
  std::printf("save:  %8.1f   reference (pictures + text written bare): %8.1f   ratio %.2f\n", saveMs, referenceSaveMs,
              saveMs / referenceSaveMs);
  std::printf("read:  %8.1f   reference (pictures loaded + XML walked): %8.1f   ratio %.2f   (%d frames read)\n",
              readMs, referenceReadMs, readMs / referenceReadMs, frames);
  return 0;
}
