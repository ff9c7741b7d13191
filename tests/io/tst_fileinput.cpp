/*
 * Feeds storyboard documents to the reader and checks the model it builds, the error text it gives
 * and the files left on disk. Older versions come from fixture files, while the damage tests take
 * the bytes saved by validDocument and edit them as text. Edited bytes mostly go through
 * readAndSave, which opens them, loads the pictures, saves again and compares snapshots of the
 * temporary folder. The sound tests carry clips as short texts, so a data row, the model and the
 * saved XML can be compared in one form. All tests share m_dir and keep apart by using their own
 * file and folder names in it.
 */
#include "storyboardfixture.h"
#ifndef Q_OS_WIN
#include "pipeunblocker.h"
#endif

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <climits>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace
{

// One clip of a sound file as the file holds it, or as the model holds it after reading.
struct ClipValues
{
  // The order of the fields matters: clipValues and parseClips fill them by position in braces,
  // and describe prints them in the same order.
  int startFrame = 0;
  int startOffset = 0;
  int endOffset = 0;
};

QList<ClipValues> clipValues(const SoundTrack *track)
{
  QList<ClipValues> values;
  for (int i = 0; i < track->getSoundSequenceCount(); ++i) {
    const SoundSequence *clip = track->getSoundSequence(i);
    values.append({clip->getStartFrame(), clip->getStartOffset(), clip->getEndOffset()});
  }
  return values;
}

// Clips as "start frame,start trim,end trim" separated by ";".
QString describe(const QList<ClipValues> &clips)
{
  // Comparing clips as text lets a failed QCOMPARE print both lists in full, which it could not do
  // for a plain struct. A clip at frame 5 with trims 1 and 2 becomes "5,1,2".
  QStringList parts;
  for (const ClipValues &clip : clips)
    parts << QStringLiteral("%1,%2,%3").arg(clip.startFrame).arg(clip.startOffset).arg(clip.endOffset);
  return parts.join(QLatin1Char(';'));
}

QList<ClipValues> parseClips(const QString &text)
{
  QList<ClipValues> clips;
  // Empty parts are skipped, so an empty text gives no clips instead of one clip of zeros.
  for (const QString &clip : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QStringList numbers = clip.split(QLatin1Char(','));
    // QStringList::value gives an empty string past the end and toInt turns that into 0, so "5"
    // alone would read as a clip at frame 5 without trims.
    clips.append({numbers.value(0).toInt(), numbers.value(1).toInt(), numbers.value(2).toInt()});
  }
  return clips;
}

// Takes 64-bit numbers so that rows can mix INT_MIN, INT_MAX and sums based on the frame limit
// without narrowing in the braces. The result has the form that parseClips reads and describe
// writes, for example "0,0,0;48,0,0".
QString clipsText(std::initializer_list<std::initializer_list<qint64>> clips)
{
  QStringList parts;
  for (const auto &clip : clips) {
    QStringList numbers;
    for (qint64 n : clip)
      numbers << QString::number(n);
    parts << numbers.join(QLatin1Char(','));
  }
  return parts.join(QLatin1Char(';'));
}
}

// Files from disk are outside input: older forms read with their defaults, damaged or hostile files give a
// clear error or defaults, and nothing read can make a later save touch a file outside the side folder.
class TestFileInput : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  static QString fixture(const QString &name) { return QStringLiteral(TAVORIN_TEST_DATA "/io/") + name; }

  // Every file below the temporary folder with its content, to prove that nothing outside a side folder moved.
  QMap<QString, QByteArray> snapshot(const QString &except) const
  {
    QMap<QString, QByteArray> files;
    // The walk covers the whole temporary folder, not just the folder of the current document, so
    // a stray write into the files of an earlier test shows up as well.
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      // This compares the start of the path, so passing ".../doc" leaves out both the folder doc
      // and the document doc.qsb beside it, the two places a save may change.
      if (!file.startsWith(except))
        files[file] = fileContent(file);
    }
    return files;
  }

  // A valid document with pictures, saved into its own folder, as the seed of the damaged variants.
  QByteArray validDocument(const QString &folder)
  {
    TestNotesStore notes;
    std::unique_ptr<StoryBoard> sb = buildFullStoryBoard(notes, QString());
    // The name seed is relied on elsewhere: the saved pictures take it as their prefix, and the
    // edits in damagedFiles_data search for names such as seed_1_1_2.png.
    const QString file = folder + QStringLiteral("/seed.qsb");
    QDir().mkpath(folder);
    // An empty array tells the caller that the save failed, since a saved document is never empty.
    if (!saveStoryBoard(sb.get(), file, true))
      return QByteArray();
    return fileContent(file);
  }

  // Reads bytes as a document in a folder of its own; when that succeeds, shows every picture and saves over
  // the document. Returns the reader's error text (empty when read).
  QString readAndSave(const QByteArray &bytes, const QString &name)
  {
    const QString folder = m_dir.path() + QLatin1Char('/') + name;
    QDir().mkpath(folder + QStringLiteral("/doc"));
    const QString file = folder + QStringLiteral("/doc.qsb");
    writeFileContent(file, bytes);
    // Lies one level above the side folder doc, exactly where a picture name of "../outside.png"
    // would lead. It has to be written before the first snapshot so that a changed or deleted copy
    // counts as a difference.
    writeFileContent(folder + QStringLiteral("/outside.png"), "keep me");
    const QMap<QString, QByteArray> before = snapshot(folder + QStringLiteral("/doc"));

    TestNotesStore notes;
    QString error;
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file, &error);
    // A refused document gives no storyboard, and then only the effect of the read itself is
    // checked. Otherwise the pictures are loaded before the save, so that names taken from the
    // file are used for reading as well as for writing.
    if (sb) {
      for (Halvern::Scene *scene : sb->getScenes())
        for (Halvern::Panel *panel : scene->getPanels())
          for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j)
            panel->getSketch()->getLayer(j)->getImage();
      saveStoryBoard(sb.get(), file, true);
    }
    QMap<QString, QByteArray> after = snapshot(folder + QStringLiteral("/doc"));
    after.remove(file);
    QMap<QString, QByteArray> expected = before;
    expected.remove(file);
    // QCOMPARE leaves the enclosing function with a plain return, which does not fit a function
    // returning QString, so it runs inside a lambda. A failure is recorded but does not stop
    // readAndSave or its caller. A caller that must stop has to ask QTest::currentTestFailed.
    [&] { QCOMPARE(after, expected); }();
    return error;
  }

private slots:
  // Qt Test runs this slot before the other tests, so the shared context is set up before the
  // first storyboard is built or opened.
  void initTestCase() { testContext(); }

  void version10ReadsWithDefaults()
  {
    TestNotesStore notes;
    // A marker put in before the open: finding it unchanged afterwards shows that reading this
    // file did not write to the notes, not even an empty text.
    notes.html = QStringLiteral("untouched");
    QString error;
    std::unique_ptr<StoryBoard> sb = openStoryBoard(fixture(QStringLiteral("version-1.0.qsb")), &error);
    QVERIFY2(sb, qPrintable(error));
    QCOMPARE(sb->getCaptionTitleCount(), 3);
    QCOMPARE(sb->getShrink(), 1);
    QCOMPARE(sb->getCameraSize(), QSize(-1, -1));
    QCOMPARE(sb->getDefaultCameraSize(), 0.8);
    QCOMPARE(notes.html, QStringLiteral("untouched"));
    QCOMPARE(sb->getSceneCount(), 1);
    QCOMPARE(sb->getScene(0)->getNumber(), 1);
    QCOMPARE(sb->getScene(0)->getXSheetPageCount(), 0);
    Halvern::Panel *panel = sb->getScene(0)->getPanel(0);
    QCOMPARE(panel->getDuration(), 12);
    QCOMPARE(panel->getCaptionCount(), 3);
    QCOMPARE(panel->getCaption(0)->text, QString());
    Sketch *sketch = panel->getSketch();
    QCOMPARE(sketch->getLayerCount(), 2);
    QVERIFY(sketch->getLayer(0)->isBackground);
    Layer *layer = sketch->getLayer(1);
    // The matrix scales by 2 and moves by 5 and 6. The end placement is expected to equal the
    // start, so a layer from this file does not move.
    QCOMPARE(layer->startPlacement.getMatrix(), QTransform(2, 0, 0, 2, 5, 6));
    QCOMPARE(layer->endPlacement.getMatrix(), QTransform(2, 0, 0, 2, 5, 6));
    // Built from two corner points, both of which belong to the rectangle: columns 10 to 39 and
    // rows 21 to 60 make it 30 wide and 40 high.
    QCOMPARE(layer->bbox, QRect(QPoint(10, 21), QPoint(39, 60)));
    QCOMPARE(layer->name, QStringLiteral("Layer"));
    QVERIFY(layer->locked);
    // The picture of version-1.0.qsb is expected in the folder version-1, which is the file name
    // up to its first dot.
    QCOMPARE(layer->imageFile.getQString(), fixture(QStringLiteral("version-1/version-1_1_1_2.png")));
    // A sketch without a camera gets one, as every panel drawing has.
    QVERIFY(sketch->getCamera());
  }

  void version32ReadsOldMatricesAndTransitions()
  {
    QString error;
    std::unique_ptr<StoryBoard> sb = openStoryBoard(fixture(QStringLiteral("version-3.2.qsb")), &error);
    QVERIFY2(sb, qPrintable(error));
    QCOMPARE(sb->getCaptionTitles(), (QStringList{"Action", "Text"}));
    QCOMPARE(sb->getFps(), 24);
    QCOMPARE(sb->getShrink(), 3);
    QCOMPARE(sb->getDefaultCameraSize(), 1.0);
    QCOMPARE(sb->getSceneCount(), 2);
    QCOMPARE(sb->getScene(1)->getNumber(), 2);
    Halvern::Panel *first = sb->getScene(0)->getPanel(0);
    Halvern::Panel *second = sb->getScene(0)->getPanel(1);
    QCOMPARE(first->getNumber(), 4);
    QCOMPARE(first->getDuration(), 1);
    QCOMPARE(first->getCaption(0)->text, QStringLiteral("act"));
    QCOMPARE(first->getCaption(1)->text, QStringLiteral("second"));
    Layer *layer = first->getSketch()->getLayer(1);
    QCOMPARE(layer->startPlacement.getMatrix().dx(), 3.0);
    QCOMPARE(layer->endPlacement.getMatrix().dy(), 40.0);
    Transition *dissolve = first->getEndTransition();
    QVERIFY(dissolve);
    // One transition object joins the two panels: it is the end of the first and the start of the
    // second, so both getters must return the same pointer and not equal copies.
    QCOMPARE(second->getStartTransition(), dissolve);
    QCOMPARE(dissolve->getStartDuration(), 4);
    QCOMPARE(dissolve->getEndDuration(), 6);
    QCOMPARE(static_cast<DissolveTransition *>(dissolve)->getToPanel(), second);
    // A panel without a drawing gets one with a background and a camera.
    Halvern::Panel *bare = sb->getScene(1)->getPanel(0);
    QCOMPARE(bare->getSketch()->getLayerCount(), 1);
    QVERIFY(bare->getSketch()->getLayer(0)->isBackground);
    QVERIFY(bare->getSketch()->getCamera());
    QCOMPARE(bare->getDuration(), 3);
    QVERIFY(sb->getDialogue(0)->isEmpty());
    QCOMPARE(sb->getDialogue(1)->getEntry(2), Dialogue::Entry(QStringLiteral("E"), QStringLiteral("hi")));
  }

  void version33ReadsTheOlderCamera()
  {
    QString error;
    std::unique_ptr<StoryBoard> sb = openStoryBoard(fixture(QStringLiteral("version-3.3b.qsb")), &error);
    QVERIFY2(sb, qPrintable(error));
    QCOMPARE(sb->getFps(), 25);
    Sketch *sketch = sb->getScene(0)->getPanel(0)->getSketch();
    QCOMPARE(sketch->getObjectCount(), 1);
    Camera *camera = sketch->getCamera();
    // The camera is also held in the sketch's list of objects. The cast to VectorObject gives both
    // sides of the comparison the same pointer type.
    QCOMPARE(sketch->getObject(0), static_cast<VectorObject *>(camera));
    QCOMPARE(camera->StartLabel, QString());
    QCOMPARE(camera->EndLabel, QString());
    QVERIFY(!camera->startPlaced);
    QVERIFY(camera->endPlaced);
    QCOMPARE(camera->getEndPos(), QPointF(30, 20));
    QCOMPARE(camera->getEndScale(), 0.25);
    QVERIFY(sketch->getLayer(0)->hasLinearPath);
  }

  void version34WithLetterReadsCurrentForm()
  {
    // The store is not passed to openStoryBoard, yet the notes of the file are expected in it, so
    // it has to exist before the open.
    TestNotesStore notes;
    QString error;
    std::unique_ptr<StoryBoard> sb = openStoryBoard(fixture(QStringLiteral("version-3.4a.qsb")), &error);
    QVERIFY2(sb, qPrintable(error));
    QCOMPARE(sb->getCaptionTitleCount(), 0);
    QCOMPARE(notes.html, QStringLiteral("<b>last</b>"));
    Halvern::Panel *panel = sb->getScene(0)->getPanel(0);
    QCOMPARE(panel->getCaptionCount(), 0);
    QVERIFY(panel->hasSketchNote());
    QCOMPARE(panel->getSketchNote()->getLayerCount(), 0);
    auto *arrow = static_cast<Arrow *>(panel->getSketch()->getObject(1));
    QCOMPARE(arrow->getType(), int(ArrowType));
    QCOMPARE(arrow->getStartWidth(), 10.0);
    QCOMPARE(arrow->getEndWidth(), 30.0);
    QCOMPARE(arrow->ArrowText, QString());
    QCOMPARE(sb->getScene(0)->getXSheetPage(0)->getPageNumber(), 1);
    // The visibility of the strip is asked from the application and not from the storyboard, so
    // reading a file also changes state outside the model.
    QVERIFY(TApp::instance()->isAnimationStripVisible(2));
  }

  void otherRootIsRefused()
  {
    QByteArray bytes = fileContent(fixture(QStringLiteral("version-3.4a.qsb")));
    // Both the opening and the closing tag are renamed, so the XML stays well formed and the root
    // name is the only reason left for refusing it.
    bytes.replace("<Storyboard version=\"3.4a\">", "<Layout version=\"3.4a\">").replace("</Storyboard>", "</Layout>");
    QCOMPARE(readAndSave(bytes, QStringLiteral("layout")), QStringLiteral("The file is not a valid Tavorin file."));
  }

  void otherVersionsAreRefused_data()
  {
    QTest::addColumn<QString>("version");
    // Several rows are near misses of the accepted 3.4 and 3.4a. A comparison as numbers would
    // accept "03.4", and a check of the beginning alone would accept "3.41" and "3.4ab".
    for (const char *v : {"3.5", "2.0", "", "3.4ab", "3.4 ", "03.4", "3.41", "1.0-"})
      QTest::newRow(v) << QString::fromLatin1(v);
  }
  void otherVersionsAreRefused()
  {
    QFETCH(QString, version);
    QByteArray bytes = fileContent(fixture(QStringLiteral("version-3.4a.qsb")));
    bytes.replace("version=\"3.4a\"", "version=\"" + version.toUtf8() + "\"");
    const QString error = readAndSave(bytes, QStringLiteral("refused"));
    QVERIFY(!error.isEmpty());
    // The message has to quote the version found in the file, for example "3.5" in quotation
    // marks, so a general error text is not enough.
    QVERIFY2(error.contains(QStringLiteral("\"%1\"").arg(version)), qPrintable(error));
  }

  void damagedFiles_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    const QByteArray valid = validDocument(m_dir.path() + QStringLiteral("/seed"));
    QVERIFY(!valid.isEmpty());
    // Collects search texts that the seed does not contain. Without this, a change in the saved
    // format would leave a row undamaged, and a row marked readable would go on passing without
    // testing anything.
    QByteArrayList missingEdits;
    auto edited = [&](const QByteArray &from, const QByteArray &to) {
      if (!valid.contains(from))
        missingEdits << from;
      QByteArray copy = valid;
      return copy.replace(from, to);
    };
    QTest::newRow("empty") << QByteArray() << false;
    // The cut is a share of the length in whole bytes: 90% of 4000 bytes keeps the first 3600. A
    // document that breaks off must give an error and not the part read so far.
    for (int percent : {1, 10, 50, 90, 99})
      QTest::newRow(qPrintable(QStringLiteral("truncated %1%").arg(percent)))
          << valid.left(valid.size() * percent / 100) << false;
    // The explicit length is needed because the data holds zero bytes; without it the array would
    // end after the first eight bytes.
    QTest::newRow("not xml") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0binary", 18) << false;
    QTest::newRow("wrong root")
        << edited("<Storyboard version=\"3.4\">", "<Layout version=\"3.4\">").replace("</Storyboard>", "</Layout>")
        << false;
    QTest::newRow("two roots") << valid + "<Storyboard version=\"3.4\"/>" << false;
    // Negative or zero sizes still count as readable, whereas the huge canvas in the next row must
    // be refused.
    QTest::newRow("negative sizes") << edited("<canvasSize width=\"320\" height=\"240\"/>",
                                              "<canvasSize width=\"-5\" height=\"-7\"/>")
                                           .replace("<cameraSize width=\"320\" height=\"180\"/>",
                                                    "<cameraSize width=\"-1\" height=\"0\"/>")
                                    << true;
    QTest::newRow("huge canvas") << edited("<canvasSize width=\"320\"", "<canvasSize width=\"2000000000\"") << false;
    QTest::newRow("huge durations") << edited("<Frames>11</Frames>", "<Frames>2147483647</Frames>") << true;
    // The digits are put in front of those already there, so an X of 10 becomes -200000000010,
    // which no longer fits an int.
    QTest::newRow("far boxes") << edited("<bbox X=\"", "<bbox X=\"-2000000000") << true;
    // Also put in front of the existing digits: a 3 becomes 2147483643, just inside the int range,
    // and an 8 becomes 2147483648, one past its end.
    QTest::newRow("huge timings")
        << edited("<StartOffset>", "<StartOffset>214748364").replace("<EndOffset>", "<EndOffset>214748364") << true;
    QTest::newRow("fps zero") << edited("<fps>25</fps>", "<fps>0</fps>") << true;
    QTest::newRow("fps negative") << edited("<fps>25</fps>", "<fps>-30</fps>") << true;
    // The count contradicts the two scenes that follow. The file must still open, so the number
    // cannot be trusted for the amount of memory or the number of rounds.
    QTest::newRow("absurd counts") << edited("<SceneCount>2</SceneCount>", "<SceneCount>2147483647</SceneCount>")
                                   << true;
    QTest::newRow("absurd strip index") << edited("<AnimationStrip index=\"0\"", "<AnimationStrip index=\"2000000000\"")
                                        << true;
    QTest::newRow("missing picture names") << edited("<pixmap>seed_1_1_2.png</pixmap>", "<pixmap></pixmap>") << true;
    QTest::newRow("climbing picture name")
        << edited("<pixmap>seed_1_2_2.png</pixmap>", "<pixmap>../outside.png</pixmap>") << true;
    QTest::newRow("absolute picture name")
        << edited("<pixmap>seed_1_1_3.png</pixmap>", "<pixmap>/etc/passwd</pixmap>") << true;
    // A backslash separates folders on Windows only; elsewhere it is an ordinary character in a
    // file name.
    QTest::newRow("backslash picture name")
        << edited("<pixmap>seed_1_2_1.png</pixmap>", "<pixmap>..\\outside.png</pixmap>") << true;
    QTest::newRow("hostile sketch note name")
        << edited("<pixmap>seed_SN_1_2_3.png</pixmap>", "<pixmap>../../../outside.png</pixmap>") << true;
    QTest::newRow("dissolve replaced before its second panel")
        << edited("</EndTransition>", "</EndTransition><EndTransition/>") << true;
    // The pieces of text around the child element would still spell 11, but a number with an
    // element inside it makes the whole file unreadable.
    QTest::newRow("element inside a number") << edited("<Frames>11</Frames>", "<Frames>1<b/>1</Frames>") << false;
    // The 100000 nested elements must be passed over without one function call per level, which
    // could exhaust the stack.
    QTest::newRow("deep nesting") << edited("<Notes>", "<Notes>" + QByteArray("<x>").repeated(100000) +
                                                           QByteArray("</x>").repeated(100000))
                                  << true;
    QVERIFY2(missingEdits.isEmpty(), missingEdits.join(", ").constData());
  }
  void damagedFiles()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    // The row name becomes a folder name, so "truncated 90%" turns into truncated_90 and each row
    // works in its own folder.
    const QString error = readAndSave(bytes, QString::fromLatin1(QTest::currentDataTag())
                                                 .replace(QLatin1Char(' '), QLatin1Char('_'))
                                                 .remove(QLatin1Char('%')));
    QCOMPARE(error.isEmpty(), readable);
  }

  void readsBoundAbsurdNumbers()
  {
    QByteArray bytes = validDocument(m_dir.path() + QStringLiteral("/bounds"));
    bytes.replace("<fps>25</fps>", "<fps>0</fps>");
    bytes.replace("<Frames>11</Frames>", "<Frames>2147483647</Frames>");
    // Boxes far off every picture, and timings beyond any panel, in layers and cameras alike.
    bytes.replace("<bbox X=\"", "<bbox X=\"2000000000");
    bytes.replace("<StartOffset>", "<StartOffset>214748364");
    bytes.replace("<EaseIn>", "<EaseIn>-214748364");
    // The edited bytes replace the seed document in place, so its side folder with the pictures
    // still belongs to it.
    const QString file = m_dir.path() + QStringLiteral("/bounds/seed.qsb");
    QVERIFY(writeFileContent(file, bytes));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    QCOMPARE(sb->getFps(), 24);
    QVERIFY(sb->getScene(0)->getPanel(0)->getDuration() > 1);
    // One panel now claims 2147483647 frames. Adding even one more frame to that would overflow an
    // int, so a positive total shows that the duration was bounded at reading.
    QVERIFY(sb->getFrameCount() > 0);
    Sketch *sketch = sb->getScene(0)->getPanel(0)->getSketch();
    Layer *layer = sketch->getLayer(1);
    QVERIFY(layer->bbox.isEmpty());
    QVERIFY(layer->StartOffset >= 0 && layer->StartOffset <= 1000000);
    // The prefix makes the number hugely negative or too long for an int; either way 0 is
    // expected.
    QCOMPARE(layer->EaseIn, 0);
    QVERIFY(sketch->getCamera()->StartOffset >= 0 && sketch->getCamera()->StartOffset <= 1000000);
    QVERIFY(saveStoryBoard(sb.get(), file, true));
  }

  void unusableCanvasSizeKeepsTheStoryboards()
  {
    QByteArray bytes = fileContent(fixture(QStringLiteral("version-3.4a.qsb")));
    bytes.replace("<canvasSize width=\"64\" height=\"48\"/>", "<canvasSize width=\"-5\" height=\"0\"/>");
    const QString file = m_dir.path() + QStringLiteral("/canvas.qsb");
    QVERIFY(writeFileContent(file, bytes));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    QCOMPARE(sb->getCanvasSize(), QSize(320, 240));
    QVERIFY(saveStoryBoard(sb.get(), file, true));
  }

  void pictureThatIsNoPngShowsBlank()
  {
    const QByteArray valid = validDocument(m_dir.path() + QStringLiteral("/nopng"));
    // The numbers in the name count scene, panel and layer from 1, so seed_1_1_2.png belongs to
    // getLayer(1) of the first panel, which is read below.
    QVERIFY(writeFileContent(m_dir.path() + QStringLiteral("/nopng/seed/seed_1_1_2.png"), "this is not a picture"));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(m_dir.path() + QStringLiteral("/nopng/seed.qsb"));
    QVERIFY(sb);
    const QImage image = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        QCOMPARE(qAlpha(image.pixel(x, y)), 0);
  }

#ifndef Q_OS_WIN
  // A pipe in the place of a sound or of a layer's picture in the side folder is a missing file: the open and the
  // layer's first read go on at once, and the open names it with the missing files.
  void pipesInTheSideFolderAreMissing_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isSound");
    QTest::newRow("sound") << "voice.wav" << true;
    QTest::newRow("layer's picture") << "pipes_1_1_2.png" << false;
  }

  void pipesInTheSideFolderAreMissing()
  {
    QFETCH(QString, name);
    QFETCH(bool, isSound);
    const QString folder = m_dir.path() + QStringLiteral("/pipes_") + QString::fromLatin1(QTest::currentDataTag());
    // The name pipes sets both the side folder and the prefix of the picture names, so it has to
    // agree with pipes_1_1_2.png in the data rows.
    const QString file = folder + QStringLiteral("/pipes.qsb");
    QVERIFY(QDir().mkpath(folder));
    const QString sound = folder + QStringLiteral("/voice.wav");
    QVERIFY(writeFileContent(sound, wavContent("voice")));
    {
      // The inner block destroys this storyboard and its notes before the file is opened again, so
      // the second storyboard gets its content from disk.
      TestNotesStore notes;
      std::unique_ptr<StoryBoard> sb = buildFullStoryBoard(notes, sound);
      QVERIFY(saveStoryBoard(sb.get(), file, true));
    }
    const QString pipe = folder + QStringLiteral("/pipes/") + name;
    // The save has put a regular file here, both for the sound and for the picture. It has to go
    // first because mkfifo fails when the path exists.
    QVERIFY(QFile::remove(pipe));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening a pipe for reading normally blocks until something opens it for writing. The
    // unblocker therefore has to be in place before the read starts, and released() is checked at
    // the end to learn whether the read had to wait.
    const PipeUnblocker unblocker(pipe);

    QFile device(file);
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Text));
    TestNotesStore notes;
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    // The reader is used directly instead of through openStoryBoard because the test needs its
    // lists of missing files.
    StoryboardXmlReader reader(sb.get(), QFileInfo(file));
    QVERIFY2(reader.readStoryboard(&device), qPrintable(reader.errorString()));
    // The list must hold the bare file name, once, without its folder and without any other file.
    QCOMPARE(isSound ? reader.missingSounds() : reader.missingPictures(), QStringList{name});
    if (isSound) {
      QVERIFY(sb->getSoundTracks()->getTrack(0)->getSoundSequence(0)->isMissing());
    } else {
      Layer *layer = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
      QVERIFY(layer->hasMissingPicture());
      const QImage image = layer->getImage();
      // A missing picture still gives a usable image, which is transparent rather than null.
      QVERIFY(!image.isNull());
      QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
    QVERIFY2(!unblocker.released(), "the read waited on the pipe");
  }
#endif

  // Sound tracks and clips read from a file keep within what the model holds: a volume in the mixer's range, a
  // start frame and trims within the frames a clip can hold with at least one frame heard, and clips that do not
  // overlap (a clip that begins before the one ahead of it ends is moved to where that one ends). A save then
  // writes exactly those values, which read back unchanged.
  void soundClipsAreBoundedAtRead_data()
  {
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("inFile");
    QTest::addColumn<double>("expectedVolume");
    QTest::addColumn<QString>("expected");
    // The sound lasts two seconds: 48 frames at the file's 24 frames a second.
    const qint64 limit = SoundSequence::frameLimit;
    QTest::newRow("plain") << "0.25" << clipsText({{5, 1, 2}}) << 0.25 << clipsText({{5, 1, 2}});
    QTest::newRow("volume 1e308") << "1e308" << clipsText({{0, 0, 0}}) << 1.0 << clipsText({{0, 0, 0}});
    QTest::newRow("negative volume") << "-3" << clipsText({{0, 0, 0}}) << 0.0 << clipsText({{0, 0, 0}});
    // At least one of the 48 frames has to stay audible, so the largest start trim is 47. The
    // start frame is raised to the negative limit.
    QTest::newRow("lowest start, highest start trim")
        << "1" << clipsText({{INT_MIN, INT_MAX, 0}}) << 1.0 << clipsText({{-limit, 47, 0}});
    QTest::newRow("highest start, highest end trim")
        << "1" << clipsText({{INT_MAX, 0, INT_MAX}}) << 1.0 << clipsText({{limit, 0, 47}});
    // The start trim is kept and the end trim gives way: 48 - 30 - 1 = 17 leaves one audible
    // frame.
    QTest::newRow("trims leaving nothing") << "1" << clipsText({{10, 30, 30}}) << 1.0 << clipsText({{10, 30, 17}});
    QTest::newRow("negative trims") << "1" << clipsText({{10, -5, INT_MIN}}) << 1.0 << clipsText({{10, 0, 0}});
    // The second clip moves from 10 to 48, where the first ends, and itself ends at 96. The third
    // has 5 frames trimmed from its start and is heard from start frame plus trim, so it goes to
    // 91 and sounds from 96.
    QTest::newRow("overlapping clips") << "1" << clipsText({{0, 0, 0}, {10, 0, 0}, {20, 5, 0}}) << 1.0
                                       << clipsText({{0, 0, 0}, {48, 0, 0}, {91, 5, 0}});
    QTest::newRow("two clips at one frame")
        << "1" << clipsText({{7, 0, 0}, {7, 0, 0}}) << 1.0 << clipsText({{7, 0, 0}, {55, 0, 0}});
    // The first clip ends at limit + 38. The second would have to move there, past the highest
    // start frame, so it is dropped.
    QTest::newRow("overlap past the last frame")
        << "1" << clipsText({{limit - 10, 0, 0}, {limit - 5, 0, 0}}) << 1.0 << clipsText({{limit - 10, 0, 0}});
  }

  void soundClipsAreBoundedAtRead()
  {
    QFETCH(QString, volume);
    QFETCH(QString, inFile);
    QFETCH(double, expectedVolume);
    QFETCH(QString, expected);
    const QString folder = m_dir.path() + QStringLiteral("/clips_") +
                           QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString file = folder + QStringLiteral("/clips.qsb");
    // The sound has to be in the side folder before the open, because the expected trims depend on
    // its length.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/clips")));
    QVERIFY(writeFileContent(folder + QStringLiteral("/clips/voice.wav"), wavContent("voice")));
    // The XML is written by hand so that it can hold values a save from the model would not
    // produce.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Storyboard version=\"3.4\">\n"
                     "<Settings><fps>24</fps></Settings>\n<AudioStrip name=\"A\" visible=\"1\" volume=\"" +
                     volume.toUtf8() + "\" enabled=\"1\">\n";
    for (const ClipValues &clip : parseClips(inFile))
      xml += QStringLiteral("<SoundSequence><startFrame>%1</startFrame><fileName>voice.wav</fileName>"
                            "<startOffset>%2</startOffset><endOffset>%3</endOffset></SoundSequence>\n")
                 .arg(clip.startFrame)
                 .arg(clip.startOffset)
                 .arg(clip.endOffset)
                 .toUtf8();
    xml += "</AudioStrip>\n</Storyboard>\n";
    QVERIFY(writeFileContent(file, xml));

    TestNotesStore notes;
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    const SoundTrack *track = sb->getSoundTracks()->getTrack(0);
    QCOMPARE(track->getVolume(), expectedVolume);
    QCOMPARE(describe(clipValues(track)), expected);
    QVERIFY(saveStoryBoard(sb.get(), file, true));

    // What the save wrote is what the model holds, number for number.
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved file is parsed here without the storyboard reader, which would bound the numbers
    // again and so hide a save that wrote values out of range.
    QXmlStreamReader reader(&saved);
    QList<ClipValues> written;
    QString writtenVolume;
    while (!reader.atEnd()) {
      if (reader.readNext() != QXmlStreamReader::StartElement)
        continue;
      if (reader.name() == QLatin1String("AudioStrip"))
        writtenVolume = reader.attributes().value(QStringLiteral("volume")).toString();
      else if (reader.name() == QLatin1String("SoundSequence"))
        written.append(ClipValues());
      else if (reader.name() == QLatin1String("startFrame"))
        written.last().startFrame = reader.readElementText().toInt();
      else if (reader.name() == QLatin1String("startOffset"))
        written.last().startOffset = reader.readElementText().toInt();
      else if (reader.name() == QLatin1String("endOffset"))
        written.last().endOffset = reader.readElementText().toInt();
    }
    // The loop also ends when the XML is broken, so only this check tells a complete file from one
    // that stopped halfway.
    QVERIFY(!reader.hasError());
    QCOMPARE(writtenVolume.toDouble(), expectedVolume);
    QCOMPARE(describe(written), expected);

    std::unique_ptr<StoryBoard> reread = openStoryBoard(file);
    QVERIFY(reread);
    QCOMPARE(reread->getSoundTracks()->getTrack(0)->getVolume(), expectedVolume);
    // A second read must not move or trim the clips again: clips set end to end by the first read
    // stay where they are.
    QCOMPARE(describe(clipValues(reread->getSoundTracks()->getTrack(0))), expected);
  }

  void mutatedFilesNeverEscapeTheSideFolder()
  {
    const QByteArray valid = validDocument(m_dir.path() + QStringLiteral("/mutseed"));
    QVERIFY(!valid.isEmpty());
    // The fixed seed gives the same changes in each run as long as the saved seed document is the
    // same, so the round number in the warning is enough to repeat a failure.
    QRandomGenerator random(20261214);
    const QList<QByteArray> hostile{"../x.png", "/tmp/x", "-1", "2147483647", "1e308", "nan", "<a>", "&amp;", ""};
    for (int round = 0; round < 150; ++round) {
      QByteArray bytes = valid;
      const int edits = 1 + random.bounded(4);
      for (int e = 0; e < edits; ++e) {
        const int at = random.bounded(bytes.size());
        switch (random.bounded(4)) {
        case 0:
          bytes[at] = char(random.bounded(256));
          break;
        case 1:
          // The upper bound is exclusive, so 1 to 63 bytes are removed, or fewer when the end of
          // the data comes first.
          bytes.remove(at, random.bounded(1, 64));
          break;
        case 2:
          bytes.insert(at, bytes.mid(random.bounded(bytes.size()), random.bounded(1, 200)));
          break;
        default: {
          // Replaces the text of an element with a hostile value.
          const int open = bytes.indexOf('>', at);
          // In "<fps>25</fps>", with the position inside the first tag, open is 4 and close is 7,
          // so the two characters between them are replaced. If no further bracket is found, close
          // is -1 and the edit is skipped. Directly adjoining tags give a length of 0, which
          // inserts the value.
          const int close = open < 0 ? -1 : bytes.indexOf('<', open);
          if (close > open)
            bytes.replace(open + 1, close - open - 1, hostile[random.bounded(hostile.size())]);
        }
        }
      }
      // The error text is ignored on purpose: a mutated file may be read or refused, and only the
      // comparison of snapshots inside readAndSave decides the round.
      readAndSave(bytes, QStringLiteral("mut%1").arg(round));
      // The failure was recorded inside the lambda of readAndSave and does not end this loop by
      // itself, so it is asked for here to stop at the first bad round.
      if (QTest::currentTestFailed()) {
        qWarning("mutation round %d broke the side folder rule", round);
        return;
      }
    }
  }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestFileInput)
#include "tst_fileinput.moc"
