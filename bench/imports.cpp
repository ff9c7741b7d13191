// The imports: a 4000 x 3000 Photoshop document of 10 RLE layers imported as the layers of a new scene on a
// 1920 x 1080 canvas (time, and the peak memory the import adds against the decoded size of the layers), with, as
// the reference measured in the same run, one small layer loaded at the document's size as a reader that builds
// every layer at the document's size would; and a Final Draft screenplay of 2000 paragraphs read into a
// storyboard, against a plain pass of the XML reader over the same document. And a document of many small layers
// imported as scenes, one scene per layer, which shows what reading the document's records costs per level.
#include "finaldraftreader.h"
#include "imagemagick.h"
#include "panel.h"
#include "pictureimport.h"
#include "psdcraft.h"
#include "psdlevellist.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "startup.h"
#include "tapp.h"
#include "tpsdparser.h"
#include "undo.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <cstdio>

namespace
{
const QSize documentSize(4000, 3000);
const QSize canvasSize(1920, 1080);
const int layerCount = 10;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 statusKB(const char *field)
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
  return -1;
}

// Starts a new peak: the kernel sets the high-water mark back to the current resident size.
bool resetPeak()
{
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Ten layers of different sizes and places, each a filled ellipse with a soft edge, as painted layers are.
bool makeDocument(const QString &folder)
{
  QStringList layers, labels;
  for (int i = 0; i < layerCount; ++i) {
    const int w = 1200 + 250 * i;
    const int h = 900 + 180 * i;
    const int x = 100 + (i * 277) % (documentSize.width() - w - 100);
    const int y = 80 + (i * 191) % (documentSize.height() - h - 80);
    const QString name = QStringLiteral("layer%1.png").arg(i);
    const QString colour = QStringLiteral("rgba(%1,%2,%3,0.8)").arg(25 * i).arg(255 - 20 * i).arg(120);
    if (!ImageMagick::convert(
            folder,
            {"-size", "4000x3000", "xc:none", "-fill", colour, "-draw",
             QStringLiteral("ellipse %1,%2 %3,%4 0,360").arg(x + w / 2).arg(y + h / 2).arg(w / 2).arg(h / 2), name}))
      return false;
    layers << name;
    labels << QStringLiteral("Layer %1").arg(i + 1);
  }
  if (!ImageMagick::convert(folder, QStringList(layers) << "-background"
                                                        << "white"
                                                        << "-flatten"
                                                        << "flat.png"))
    return false;
  return ImageMagick::makeLayeredPsd(folder, "big.psd", "flat.png", layers, labels, "TrueColorAlpha", "RLE");
}

struct ImportFigures
{
  double seconds = 0;
  qint64 peakKB = 0;
};

ImportFigures importOnce(const TFilePath &document, QUndoStack &stack)
{
  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(canvasSize);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(storyBoard);
  PsdLevelList levels;
  levels.setDocumentPath(document);
  levels.setMode(PsdLevelList::Layers);
  ImportFigures figures;
  const qint64 before = statusKB("VmRSS");
  resetPeak();
  QElapsedTimer timer;
  timer.start();
  if (levels.build()) {
    UndoMacro macro(QStringLiteral("Import Image As Sketch"));
    PictureImport::importPsdFile(levels, nullptr);
  }
  figures.seconds = timer.nsecsElapsed() / 1e9;
  figures.peakKB = statusKB("VmHWM") - before;
  if (storyBoard->getSceneCount() != 1 || storyBoard->getPanel(0)->getSketch()->getLayerCount() != layerCount)
    std::printf("the import did not give %d layers\n", layerCount);
  stack.clear();
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  return figures;
}
// Scenes of a heading and nine paragraphs: three actions, two speeches with a parenthetical, a transition.
QByteArray screenplay(int paragraphs)
{
  QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FinalDraft DocumentType=\"Script\">\n<Content>\n";
  const char *kinds[] = {"Action",    "Character", "Parenthetical", "Dialogue",  "Action",
                         "Character", "Dialogue",  "Action",        "Transition"};
  for (int i = 0, scene = 0; i < paragraphs; ++i) {
    if (i % 10 == 0) {
      ++scene;
      text += "<Paragraph Type=\"Scene Heading\"><SceneProperties Title=\"Scene " + QByteArray::number(scene) +
              " &amp; more\"/><Text>INT. ROOM " + QByteArray::number(scene) + " - DAY</Text></Paragraph>\n";
      continue;
    }
    text += QByteArray("<Paragraph Type=\"") + kinds[i % 10 - 1] + "\"><Text>Paragraph " + QByteArray::number(i) +
            " says what happens &lt;here&gt;, at some length, as screenplays do.</Text></Paragraph>\n";
  }
  return text + "</Content>\n</FinalDraft>\n";
}

bool benchPsdImport(QUndoStack &stack)
{
  if (!ImageMagick::haveConvert()) {
    std::printf("psd: ImageMagick's convert is not installed\n");
    return false;
  }
  QTemporaryDir dir;
  std::printf("psd: making a %dx%d document of %d RLE layers with ImageMagick...\n", documentSize.width(),
              documentSize.height(), layerCount);
  if (!makeDocument(dir.path())) {
    std::printf("psd: ImageMagick could not make the document\n");
    return false;
  }
  const TFilePath document(dir.filePath(QStringLiteral("big.psd")));
  TPSDParser parser(TFilePath(dir.filePath(QStringLiteral("big#1.psd"))));
  qint64 decodedBytes = 0;
  int smallest = -1;
  for (int i = 0; i < parser.getLevelsCount(); ++i) {
    const QRect rect = parser.getLayerInfo(parser.getLevelId(i))->rect;
    decodedBytes += qint64(rect.width()) * rect.height() * 4;
    if (smallest < 0 || rect.width() * rect.height() <
                            parser.getLayerInfo(smallest)->rect.width() * parser.getLayerInfo(smallest)->rect.height())
      smallest = parser.getLevelId(i);
  }
  std::printf("document: %.1f MB on disk, %d layers, decoded layer data %.1f MB; %d cores, load %s\n",
              QFileInfo(document.getQString()).size() / 1e6, parser.getLevelsCount(), decodedBytes / 1e6,
              QThread::idealThreadCount(), qPrintable(QString::fromLatin1([] {
                QFile load(QStringLiteral("/proc/loadavg"));
                return load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("?");
              }())));

  const int runs = 3;
  double best = 1e9;
  qint64 peak = 0;
  for (int run = 0; run < runs; ++run) {
    const ImportFigures figures = importOnce(document, stack);
    best = std::min(best, figures.seconds);
    peak = std::max(peak, figures.peakKB);
  }
  std::printf("import as layers: best of %d %.3f s (goal < 2 s); peak memory added %.1f MB = %.2f x the decoded "
              "layer data (goal <= 4)\n",
              runs, best, peak / 1024.0, peak * 1024.0 / decodedBytes);

  // The smallest layer, at its own size and, as the reference, at the document's size.
  const QRect rect = parser.getLayerInfo(smallest)->rect;
  for (bool own : {true, false}) {
    QElapsedTimer timer;
    const qint64 before = statusKB("VmRSS");
    resetPeak();
    timer.start();
    QImage image;
    QPoint offset;
    const bool loaded = own ? parser.load(image, offset, smallest) : parser.load(image, smallest);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("load of the %dx%d layer %s: %.1f ms, peak memory added %.1f MB%s\n", rect.width(), rect.height(),
                own ? "at its own size" : "at the document's size (reference)", seconds * 1000,
                (statusKB("VmHWM") - before) / 1024.0, loaded ? "" : " (failed)");
  }
  return true;
}

void benchScreenplayImport()
{
  QByteArray text = screenplay(2000);
  std::printf("screenplay: 2000 paragraphs, %.1f KB; %d cores\n", text.size() / 1024.0, QThread::idealThreadCount());

  double best = 1e9;
  int panels = 0;
  for (int run = 0; run < 5; ++run) {
    auto *storyBoard = new StoryBoard;
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(storyBoard);
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    QElapsedTimer timer;
    timer.start();
    FinalDraftReader reader(storyBoard);
    reader.read(&buffer);
    best = std::min(best, timer.nsecsElapsed() / 1e9);
    panels = storyBoard->getPanelCount();
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  }
  std::printf("screenplay read: best of 5 %.3f s for %d panels (goal < 1 s)\n", best, panels);

  double plainBest = 1e9;
  int tokens = 0;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer timer;
    timer.start();
    QXmlStreamReader plain(text);
    tokens = 0;
    while (!plain.atEnd()) {
      plain.readNext();
      ++tokens;
    }
    plainBest = std::min(plainBest, timer.nsecsElapsed() / 1e9);
  }
  std::printf("plain XML pass (reference): best of 5 %.3f s, %d tokens\n", plainBest, tokens);
}
}

// A 640 x 480 document of many 24 x 24 layers spread over it, each imported as a scene of its own.
void benchPsdScenes(QUndoStack &stack)
{
  const int layers = 400;
  const QSize size(640, 480);
  QVector<PsdCraft::CraftedLayer> records;
  for (int i = 0; i < layers; ++i)
    records.append({QStringLiteral("Layer %1").arg(i + 1), QRect((i * 37) % 616, (i * 53) % 456, 24, 24)});
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("many.psd"));
  if (!PsdCraft::writeFile(file, PsdCraft::craftDocument(size, records, true))) {
    std::printf("psd scenes: the document could not be written\n");
    return;
  }
  double best = 1e9;
  int scenes = 0;
  for (int run = 0; run < 3; ++run) {
    auto *storyBoard = new StoryBoard;
    storyBoard->setCanvasSize(size);
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(storyBoard);
    PsdLevelList levels;
    levels.setDocumentPath(TFilePath(file));
    levels.setMode(PsdLevelList::Scenes);
    QElapsedTimer timer;
    timer.start();
    if (levels.build()) {
      UndoMacro macro(QStringLiteral("Import Image As Sketch"));
      PictureImport::importPsdFile(levels, nullptr);
    }
    best = std::min(best, timer.nsecsElapsed() / 1e9);
    scenes = storyBoard->getSceneCount();
    stack.clear();
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  }
  std::printf("psd as scenes: %d layers of 24x24 in a %dx%d document (%.1f KB), best of 3 %.3f s for %d scenes\n",
              layers, size.width(), size.height(), QFileInfo(file).size() / 1024.0, best, scenes);
}

int main(int argc, char **argv)
{
  // The peaks measured are the program's: it allocates as the program does.
  configureProcess();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TApp::instance();
  QUndoStack stack;
  TApp::instance()->setUndoStack(&stack);
  benchScreenplayImport();
  benchPsdScenes(stack);
  const bool psd = benchPsdImport(stack);
  TApp::instance()->setUndoStack(nullptr);
  return psd ? 0 : 1;
}
