#include "filebytes.h"
#include "filesizelimit.h"
#include "flockholder.h"
#include "sidefolderjournal.h"
#include "storyboardfixture.h"
#include "trop.h"
#include "tsystem.h"
#include "tthreadpools.h"
#include "unreadablepicture.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

class TestStoryboardFile : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  TestNotesStore *m_notes = nullptr;

  QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
  QStringList folderEntries(const QString &folder) const
  {
    return QDir(path(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  QString makeSound(const QString &folder, const QString &name, const QByteArray &content) const
  {
    QDir().mkpath(path(folder));
    const QString file = path(folder + QLatin1Char('/') + name);
    writeFileContent(file, wavContent(content));
    return file;
  }

  // One scene of panels, each with a background and the given number of drawn layers, saved once.
  std::unique_ptr<StoryBoard> savedStoryBoard(const QString &name, const QList<int> &layersPerPanel)
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    StoryBoardBuilder builder(*sb);
    builder.canvas(QSize(320, 240));
    Halvern::Scene *scene = builder.addSceneOfPanels(int(layersPerPanel.size()));
    int seed = 0;
    for (int i = 0; i < layersPerPanel.size(); ++i) {
      Sketch *sketch = scene->getPanel(i)->getSketch();
      drawOnLayer(sketch->getLayer(0), ++seed);
      for (int j = 0; j < layersPerPanel.at(i); ++j)
        addDrawnLayer(sketch, ++seed, Placement(), Placement(j, 0, 0, 0, 1, 1, 0));
    }
    builder.finish();
    if (!saveStoryBoard(sb.get(), path(name), true))
      return nullptr;
    return sb;
  }

  // Every entry below the folder of a board.qsb (FileBytes::below) but the lock that a save of it takes, which may
  // be new.
  static QMap<QString, QByteArray> belowButTheSaveLock(const QString &folder)
  {
    QMap<QString, QByteArray> entries = FileBytes::below(folder);
    entries.remove(SideFolderJournal::lockPathFor(folder + QStringLiteral("/board")));
    return entries;
  }

  // Every picture of a storyboard as it shows now, layer by layer in scene and panel order.
  static QList<QImage> allPictures(StoryBoard *sb)
  {
    QList<QImage> pictures;
    for (Halvern::Scene *scene : sb->getScenes())
      for (Halvern::Panel *panel : scene->getPanels())
        for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j)
          pictures << panel->getSketch()->getLayer(j)->getImage();
    return pictures;
  }

  static void compareAll(const QList<QImage> &actual, const QList<QImage> &expected)
  {
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
      comparePictures(actual[i], expected[i]);
      if (QTest::currentTestFailed())
        return;
    }
  }

  // Moves a layer to another index as a layer move does, without marking anything modified; returns it.
  static Layer *moveLayer(Sketch *sketch, int from, int to)
  {
    Layer *layer = sketch->getLayer(from);
    layer->addRef();
    sketch->removeLayerAt(from);
    sketch->insertLayer(to, layer);
    layer->release();
    return layer;
  }

  // For each element name, per occurrence ("Layer#1" is the second Layer), the names of its children with
  // repeated neighbours written once, and ("@Layer#1") the names of its attributes, in file order.
  static QMap<QString, QString> elementLayout(const QByteArray &xml)
  {
    QMap<QString, QString> layout;
    QMap<QString, int> seen;
    QStringList open;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
      const QXmlStreamReader::TokenType token = reader.readNext();
      if (token == QXmlStreamReader::EndElement) {
        open.removeLast();
      } else if (token == QXmlStreamReader::StartElement) {
        const QString name = reader.name().toString();
        if (!open.isEmpty()) {
          QString &children = layout[open.last()];
          if (!children.endsWith(QLatin1Char(' ') + name) && children != name)
            children += (children.isEmpty() ? QString() : QStringLiteral(" ")) + name;
        }
        const QString key = name + QLatin1Char('#') + QString::number(seen[name]++);
        QStringList attributes;
        for (const QXmlStreamAttribute &attribute : reader.attributes())
          attributes << attribute.name().toString();
        layout[QLatin1Char('@') + key] = attributes.join(QLatin1Char(' '));
        layout[key];
        open << key;
      }
    }
    return layout;
  }

  // The layout of the full storyboard saved in the current form and exported in the 3.3 form, made once.
  QMap<QString, QString> savedLayout(bool v33)
  {
    static QMap<QString, QString> layouts[2];
    if (layouts[v33].isEmpty()) {
      const QString sound = makeSound(QStringLiteral("layout"), QStringLiteral("hum.wav"), "RIFF-hum");
      std::unique_ptr<StoryBoard> sb = buildFullStoryBoard(*m_notes, sound);
      const QString file = path(v33 ? QStringLiteral("layout.c2D") : QStringLiteral("layout.qsb"));
      StoryboardXmlWriter writer(sb.get(), QFileInfo(file));
      if (v33 ? writer.exportV33ToFile() : writer.saveToFile(true))
        layouts[v33] = elementLayout(fileContent(file));
    }
    return layouts[v33];
  }

  // Layers whose pixels cover the canvas, as new layers drawn on and layers a stroke widened have them: drawn in
  // part, in a corner away from the origin, from edge to edge, and left clear.
  static void addCanvasWideLayers(Sketch *sketch, int seed)
  {
    addDrawnLayer(sketch, seed, Placement(), Placement(4, 0, 0, 0, 1, 1, 0));
    const auto paint = [sketch](const QRect &rect, const QColor &colour) {
      auto *layer = new Layer(false);
      sketch->addLayer(layer);
      QImage pixels = layer->getImage().copy();
      QPainter painter(&pixels);
      painter.fillRect(rect, colour);
      painter.end();
      layer->setRaster(pixels);
      layer->imageState = ImageModified;
    };
    paint(QRect(250, 200, 70, 40), QColor(10, 200, 30, 120));
    paint(QRect(0, 0, 320, 240), QColor(200, 20, 30, 60));
    paint(QRect(), Qt::transparent);
  }

private slots:
  void init()
  {
    m_notes = new TestNotesStore;
  }
  void cleanup()
  {
    delete m_notes;
    m_notes = nullptr;
  }

  void savesAndReloadsEveryField()
  {
    const QString sound = makeSound(QStringLiteral("sounds"), QStringLiteral("voice.wav"), "RIFF-voice");
    std::unique_ptr<StoryBoard> original = buildFullStoryBoard(*m_notes, sound);
    const QString file = path(QStringLiteral("full.qsb"));
    int written = 0;
    QString error;
    QVERIFY2(saveStoryBoard(original.get(), file, true, &written, &error), qPrintable(error));
    // 5 panels of 3 layers, one sketch note, two exposure-sheet backgrounds.
    QCOMPARE(written, 18);
    QStringList expected;
    for (const auto &[scene, panels] : {std::pair{1, 3}, std::pair{2, 2}})
      for (int p = 1; p <= panels; ++p)
        for (int l = 1; l <= 3; ++l)
          expected << QStringLiteral("full_%1_%2_%3.png").arg(scene).arg(p).arg(l);
    expected << QStringLiteral("full_SN_1_2_3.png") << QStringLiteral("full_xsheet_1_1.png")
             << QStringLiteral("full_xsheet_2_1.png") << QStringLiteral("voice.wav");
    expected.sort();
    QCOMPARE(folderEntries(QStringLiteral("full")), expected);

    TestNotesStore reloadedNotes;
    std::unique_ptr<StoryBoard> reloaded = openStoryBoard(file, &error);
    QVERIFY2(reloaded, qPrintable(error));
    compareStoryBoards(original.get(), reloaded.get(), true);
    if (QTest::currentTestFailed())
      return;

    Halvern::Panel *first = reloaded->getScene(0)->getPanel(0);
    // Camera first, then the arrow and the text box; one thumbnail on each scene's first page.
    QCOMPARE(first->getSketch()->getObjectCount(), 3);
    QCOMPARE(first->getSketch()->getObject(2)->getType(), int(TextType));
    QCOMPARE(reloaded->getScene(1)->getXSheetPage(0)->getThumbCount(), 1);
    Halvern::Panel *second = reloaded->getScene(0)->getPanel(1);
    Halvern::Panel *third = reloaded->getScene(0)->getPanel(2);
    QCOMPARE(first->getEndTransition(), second->getStartTransition());
    auto *dissolve = static_cast<DissolveTransition *>(first->getEndTransition());
    QCOMPARE(dissolve->getFromPanel(), first);
    QCOMPARE(dissolve->getToPanel(), second);
    QCOMPARE(second->getEndTransition(), third->getStartTransition());
    QCOMPARE(second->getEndTransition()->getType(), int(WipeReverseType));

    QCOMPARE(reloadedNotes.html, m_notes->html);
    const SoundTrackList *reloadedTracks = reloaded->getSoundTracks();
    QCOMPARE(reloadedTracks->getTimeLineScale(), 2.5);
    QCOMPARE(reloadedTracks->getTrackCount(), 2);
    const SoundTrack *voice = reloadedTracks->getTrack(0);
    QCOMPARE(voice->getName(), QStringLiteral("Voice"));
    QCOMPARE(voice->isVisible(), true);
    QCOMPARE(voice->isEnabled(), false);
    QCOMPARE(voice->getVolume(), 0.8);
    QCOMPARE(voice->getSoundSequenceCount(), 1);
    QCOMPARE(voice->getSoundSequence(0)->getStartFrame(), 12);
    QCOMPARE(voice->getSoundSequence(0)->getStartOffset(), 2);
    QCOMPARE(voice->getSoundSequence(0)->getEndOffset(), 3);
    QCOMPARE(voice->getSoundSequence(0)->getFilePath(), path(QStringLiteral("full/voice.wav")));
    QCOMPARE(reloadedTracks->getTrack(1)->getName(), QStringLiteral("Empty"));
    QCOMPARE(reloadedTracks->getTrack(1)->isVisible(), false);
    QCOMPARE(TApp::instance()->isAnimationStripVisible(0), true);
    QCOMPARE(TApp::instance()->isAnimationStripVisible(1), false);
  }

  void elementsAreWrittenInTheirOrder_data()
  {
    QTest::addColumn<bool>("v33");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("content");
    const QString settings = QStringLiteral("production title episode episodeCode frameCountOffset FieldAR fps %1"
                                            "defaultCameraSize verticalFit printHighRes cameraSize canvasSize");
    const QString timing = QStringLiteral(" StartOffset EndOffset EaseIn EaseOut");
    const QString cameraKeys = QStringLiteral("StartPos StartScale StartAngle EndPos EndScale EndAngle") + timing;
    const QString layerStart = QStringLiteral("currentMatrixPos startPlacement endPlacement ");
    const QString path = QStringLiteral("hasLinearPath curveControlPoint ");
    for (bool v33 : {false, true}) {
      auto row = [&](const char *element, const QString &content) {
        QTest::addRow("%s %s", v33 ? "3.3" : "3.4", element) << v33 << QString::fromLatin1(element) << content;
      };
      row("@Storyboard#0", QStringLiteral("version"));
      row("Storyboard#0",
          v33 ? QStringLiteral("Settings Info Scene AudioStrip AnimationStrip")
              : QStringLiteral("Captions Settings Notes Info Scene AudioStrip Dialogue AnimationStrip"));
      row("Settings#0", settings.arg(v33 ? QString() : QStringLiteral("shrink ")));
      row("Info#0", QStringLiteral("SceneCount AudioStripCount TimeLineScaleFactor"));
      row("Scene#0", v33 ? QStringLiteral("Panel") : QStringLiteral("Panel XSheetPage"));
      row("Panel#0", v33 ? QStringLiteral("Note1 Note2 Frames Sketch StartTransition EndTransition")
                         : QStringLiteral("Note1 Note2 Frames Sketch PanelCaptions StartTransition EndTransition"));
      row("Panel#1", v33 ? QStringLiteral("Note1 Note2 Frames Sketch StartTransition EndTransition SketchNote")
                         : QStringLiteral("Note1 Note2 Frames Sketch PanelCaptions StartTransition EndTransition "
                                          "SketchNote"));
      row("Sketch#0", QStringLiteral("MainMatrix Layer Arrow Text Camera"));
      row("Layer#0", layerStart + (v33 ? QString() : path) + QStringLiteral("pixmap name locked hidden"));
      row("Layer#1", layerStart + (v33 ? QString() : path) + QStringLiteral("pixmap bbox name locked hidden") + timing);
      row("@startPlacement#0", QStringLiteral("posX posY scaleX scaleY angle centerX centerY"));
      row("@bbox#0", QStringLiteral("X Y W H"));
      row("@MainMatrix#0", QStringLiteral("m11 m12 m21 m22 dx dy"));
      row("Arrow#0", QStringLiteral("ArrowText BorderSize Start Mid End Edge StartWidth EndWidth"));
      row("Text#0", QStringLiteral("Rect Html"));
      row("Camera#0", v33 ? cameraKeys
                          : QStringLiteral("StartLabel EndLabel hasLinearPath startCameraLinked endCameraLinked "
                                           "curveControlPoint ") +
                                cameraKeys);
      row("StartTransition#0", QStringLiteral("Type Duration StartDuration EndDuration Color"));
      row("@Color#0", QStringLiteral("R G B"));
      row("SketchNote#0", QStringLiteral("MainMatrix SketchNoteLayer"));
      row("SketchNoteLayer#0", QStringLiteral("matrix pixmap"));
      row("@AudioStrip#0", QStringLiteral("name visible volume enabled"));
      row("SoundSequence#0", QStringLiteral("startFrame fileName startOffset endOffset"));
      row("@AnimationStrip#0", QStringLiteral("index visible"));
      row("@cameraSize#0", QStringLiteral("width height"));
      if (!v33) {
        row("Captions#0", QStringLiteral("CaptionTitle"));
        row("Notes#0", QStringLiteral("text"));
        row("PanelCaptions#0", QStringLiteral("Text"));
        row("XSheetPage#0", QStringLiteral("XSheetSketch"));
        row("XSheetSketch#0", QStringLiteral("XSheetLayer Thumb"));
        row("XSheetSketch#1", QString());
        row("XSheetLayer#0", QStringLiteral("pixmap"));
        row("Thumb#0", QStringLiteral("Frame Rect"));
        row("@Dialogue#0", QStringLiteral("index"));
        row("@Row#0", QStringLiteral("Frame Comment Phoneme"));
      }
    }
  }
  void elementsAreWrittenInTheirOrder()
  {
    QFETCH(bool, v33);
    QFETCH(QString, element);
    QFETCH(QString, content);
    const QMap<QString, QString> layout = savedLayout(v33);
    QVERIFY(!layout.isEmpty());
    QVERIFY2(layout.contains(element), qPrintable(element));
    QCOMPARE(layout.value(element), content);
  }

  void textsWithCharactersXmlCannotHoldAreSaved()
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    auto *scene = new Halvern::Scene(true);
    sb->addScene(scene);
    auto *panel = new Halvern::Panel(scene, true);
    const QString bad =
        QStringLiteral("a") + QChar(0) + QChar(1) + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("b\tc");
    const QString kept = QStringLiteral("ab\tc");
    panel->setNote1(bad);
    panel->setCaptionText(0, bad);
    panel->getSketch()->getLayer(0)->name = bad;
    sb->setTitle(bad + QString::fromUtf8("\xF0\x9F\x98\x80"));
    sb->getDialogue(0)->setEntry(2, bad, bad);
    addSoundTrack(sb.get(), bad, true, true, 1);
    sb->rebuildPanelIndex();
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), path(QStringLiteral("chars.qsb")), true, nullptr, &error), qPrintable(error));

    std::unique_ptr<StoryBoard> reloaded = openStoryBoard(path(QStringLiteral("chars.qsb")), &error);
    QVERIFY2(reloaded, qPrintable(error));
    Halvern::Panel *read = reloaded->getScene(0)->getPanel(0);
    QCOMPARE(read->getNote1(), kept);
    QCOMPARE(read->getCaption(0)->text, kept);
    QCOMPARE(read->getSketch()->getLayer(0)->name, kept);
    QCOMPARE(reloaded->getTitle(), kept + QString::fromUtf8("\xF0\x9F\x98\x80"));
    QCOMPARE(reloaded->getDialogue(0)->getEntry(2), Dialogue::Entry(kept, kept));
    QCOMPARE(reloaded->getSoundTracks()->getTrack(0)->getName(), kept);
  }

  void sameNamedSoundsAreBothKept()
  {
    const QString a = makeSound(QStringLiteral("a"), QStringLiteral("line.wav"), "first sound");
    const QString b = makeSound(QStringLiteral("b"), QStringLiteral("line.wav"), "second sound");
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    SoundTrack *track = addSoundTrack(sb.get(), QStringLiteral("T"), true, true, 1);
    addSoundClip(track, 0, a, 0, 0);
    addSoundClip(track, 10, b, 0, 0);
    addSoundClip(track, 20, a, 0, 0);
    // A clip of a sound that was never there: it names no file the save can copy, so it is left out.
    SoundPointer lost(new SoundSequence(0, 0));
    lost->setStartFrame(30);
    lost->setFilePath(path(QStringLiteral("missing.wav")));
    track->insertSequence(3, lost.getPointer());
    QVERIFY(saveStoryBoard(sb.get(), path(QStringLiteral("snd.qsb")), true));
    QCOMPARE(folderEntries(QStringLiteral("snd")), (QStringList{"line.wav", "line_2.wav"}));

    std::unique_ptr<StoryBoard> reloaded = openStoryBoard(path(QStringLiteral("snd.qsb")));
    QVERIFY(reloaded);
    const SoundTrack *clips = reloaded->getSoundTracks()->getTrack(0);
    QCOMPARE(clips->getSoundSequenceCount(), 3);
    QCOMPARE(clips->getSoundSequence(0)->getFileName(), QStringLiteral("line.wav"));
    QCOMPARE(clips->getSoundSequence(1)->getFileName(), QStringLiteral("line_2.wav"));
    QCOMPARE(clips->getSoundSequence(2)->getFileName(), QStringLiteral("line.wav"));
  }

  // Two sounds of the same name holding "%1" keep it: the second is numbered after it.
  void soundNamesKeepTheirMarks()
  {
    const QString a = makeSound(QStringLiteral("a"), QStringLiteral("take%1.wav"), "first take");
    const QString b = makeSound(QStringLiteral("b"), QStringLiteral("take%1.wav"), "second take");
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    SoundTrack *track = addSoundTrack(sb.get(), QStringLiteral("T"), true, true, 1);
    addSoundClip(track, 0, a, 0, 0);
    addSoundClip(track, 10, b, 0, 0);
    QVERIFY(saveStoryBoard(sb.get(), path(QStringLiteral("marks.qsb")), true));
    QCOMPARE(folderEntries(QStringLiteral("marks")), (QStringList{"take%1.wav", "take%1_2.wav"}));
    QCOMPARE(fileContent(path(QStringLiteral("marks/take%1_2.wav"))), fileContent(b));

    std::unique_ptr<StoryBoard> reloaded = openStoryBoard(path(QStringLiteral("marks.qsb")));
    QVERIFY(reloaded);
    const SoundTrack *clips = reloaded->getSoundTracks()->getTrack(0);
    QCOMPARE(clips->getSoundSequenceCount(), 2);
    QCOMPARE(clips->getSoundSequence(0)->getFileName(), QStringLiteral("take%1.wav"));
    QCOMPARE(clips->getSoundSequence(1)->getFileName(), QStringLiteral("take%1_2.wav"));
  }

#ifndef Q_OS_WIN
  void linkUnderASoundsNameIsPassedBy_data()
  {
    QTest::addColumn<bool>("dangling");
    QTest::newRow("dangling") << true;
    QTest::newRow("to a file elsewhere") << false;
  }

  // A link in the side folder under the name a sound's copy would take, dangling or not, keeps its name and
  // stops no save: the copy takes a free name, and nothing is written through the link.
  void linkUnderASoundsNameIsPassedBy()
  {
    QFETCH(bool, dangling);
    QVERIFY(QDir(path(QStringLiteral("linked"))).removeRecursively());
    const QString sound = makeSound(QStringLiteral("takes"), QStringLiteral("zz.wav"), "the take");
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString made = elsewhere.filePath(QStringLiteral("made.wav"));
    // The file elsewhere holds the sound's own bytes, so that a save taking it for a copy made earlier shows.
    if (!dangling)
      QVERIFY(writeFileContent(made, fileContent(sound)));
    QVERIFY(QDir().mkpath(path(QStringLiteral("linked"))));
    const QString link = path(QStringLiteral("linked/zz.wav"));
    QVERIFY(QFile::link(made, link));
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    addSoundClip(addSoundTrack(sb.get(), QStringLiteral("T"), true, true, 1), 4, sound, 0, 0);
    const QString file = path(QStringLiteral("linked.qsb"));
    // The first save and every later one.
    for (int save = 0; save < 2; ++save) {
      QString error;
      QVERIFY2(saveStoryBoard(sb.get(), file, true, nullptr, &error), qPrintable(error));
    }
    QCOMPARE(QFile::symLinkTarget(link), made);
    if (dangling)
      QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    else
      QCOMPARE(fileContent(made), fileContent(sound));
    QCOMPARE(fileContent(path(QStringLiteral("linked/zz_2.wav"))), fileContent(sound));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    const SoundTrack *track = reopened->getSoundTracks()->getTrack(0);
    QCOMPARE(track->getSoundSequenceCount(), 1);
    QCOMPARE(track->getSoundSequence(0)->getFileName(), QStringLiteral("zz_2.wav"));
    QCOMPARE(track->getSoundSequence(0)->getStartFrame(), 4);
  }
#endif

  void exportV33KeepsTheDocumentsBookkeeping()
  {
    std::unique_ptr<StoryBoard> sb = buildFullStoryBoard(*m_notes, QString());
    QVERIFY(saveStoryBoard(sb.get(), path(QStringLiteral("doc.qsb")), true));
    Layer *layer = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
    drawOnLayer(layer, 9);
    const QString saved = layer->savedImageFile;
    {
      StoryboardXmlWriter writer(sb.get(), QFileInfo(path(QStringLiteral("shot.c2D"))));
      QVERIFY2(writer.exportV33ToFile(), qPrintable(writer.errorString()));
    }
    QCOMPARE(layer->savedImageFile, saved);
    QCOMPARE(layer->imageState.load(), int(ImageModified));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("shot/shot_1_1_2.png"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("shot/shot_xsheet_1_1.png"))));

    TestNotesStore notes;
    std::unique_ptr<StoryBoard> exported = openStoryBoard(path(QStringLiteral("shot.c2D")));
    QVERIFY(exported);
    QCOMPARE(exported->getShrink(), 1);
    QCOMPARE(exported->getScene(0)->getXSheetPageCount(), 0);
    QVERIFY(exported->getDialogue(0)->isEmpty());
    QVERIFY(notes.html.isEmpty());
    Halvern::Panel *panel = exported->getScene(0)->getPanel(0);
    QCOMPARE(panel->getCaption(0)->text, QString());
    QCOMPARE(panel->getSketch()->getLayer(1)->hasLinearPath, true);
    QCOMPARE(panel->getSketch()->getCamera()->StartLabel, QString());
    comparePictures(panel->getSketch()->getLayer(1)->getImage(), layer->getImage());
    QCOMPARE(exported->getCaptionTitles(), StoryBoard().getCaptionTitles());

    // A later save of the document writes the modified layer into the document's own side folder.
    QVERIFY(saveStoryBoard(sb.get(), path(QStringLiteral("doc.qsb")), true));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(path(QStringLiteral("doc.qsb")));
    QVERIFY(reopened);
    Layer *reread = reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
    QVERIFY(reread->savedImageFile.startsWith(path(QStringLiteral("doc/"))));
    comparePictures(reread->getImage(), layer->getImage());
  }
  // Pictures are stored compressed by a save and by the 3.3 export alike (Qt's highest PNG quality would store
  // them raw, four bytes a pixel) and read back the same.
  void picturesAreCompressed_data()
  {
    QTest::addColumn<bool>("v33");
    QTest::newRow("save") << false;
    QTest::newRow("3.3 export") << true;
  }
  void picturesAreCompressed()
  {
    QFETCH(bool, v33);
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("packed.qsb"), {1});
    QVERIFY(sb);
    QString picture = path(QStringLiteral("packed/packed_1_1_2.png"));
    if (v33) {
      StoryboardXmlWriter writer(sb.get(), QFileInfo(path(QStringLiteral("packed33.c2D"))));
      QVERIFY2(writer.exportV33ToFile(), qPrintable(writer.errorString()));
      picture = path(QStringLiteral("packed33/packed33_1_1_2.png"));
    }
    Layer *layer = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
    const QImage expected = layer->getImage();
    QVERIFY(QFileInfo::exists(picture));
    QVERIFY2(QFileInfo(picture).size() * 8 < expected.sizeInBytes(),
             qPrintable(QStringLiteral("%1 bytes for %2").arg(QFileInfo(picture).size()).arg(expected.sizeInBytes())));
    comparePictures(QImage(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
  }

  // A save finds the boxes of layers whose pixels cover the canvas on the encoding pool, never on the thread that
  // saves (a scan of a large canvas takes long), and writes what it wrote when that thread cropped them: the same
  // document, boxes and pictures, byte for byte.
  void canvasWideLayersAreCroppedOffTheSavingThread_data()
  {
    QTest::addColumn<bool>("savedBefore");
    QTest::addColumn<bool>("ownFile");
    QTest::newRow("first save") << false << true;
    QTest::newRow("save as") << false << false;
    QTest::newRow("save over the board's file") << true << true;
  }
  void canvasWideLayersAreCroppedOffTheSavingThread()
  {
    QFETCH(bool, savedBefore);
    QFETCH(bool, ownFile);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString cropped = tag + QStringLiteral("/cropped"), wide = tag + QStringLiteral("/wide");
    std::atomic<int> scansHere{0}, scansElsewhere{0};
    // The same board twice, each saved in a folder of its own: one cropped here before its save, the other left
    // canvas-wide for the save to crop.
    for (const QString &folder : {cropped, wide}) {
      QVERIFY(QDir().mkpath(path(folder)));
      const QString file = path(folder + QStringLiteral("/board.qsb"));
      std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
      StoryBoardBuilder builder(*sb);
      builder.canvas(QSize(320, 240));
      Sketch *sketch = builder.addSceneOfPanels(1)->getPanel(0)->getSketch();
      drawOnLayer(sketch->getLayer(0), 1);
      builder.finish();
      addCanvasWideLayers(sketch, 10);
      if (savedBefore) {
        QVERIFY(saveStoryBoard(sb.get(), file, true));
        // A saved layer widened again, unchanged, and new layers drawn on.
        sketch->getLayer(1)->expandToCanvas();
        addCanvasWideLayers(sketch, 20);
      }
      if (folder == cropped) {
        for (int j = 1; j < sketch->getLayerCount(); ++j)
          sketch->getLayer(j)->cropToBBox();
      } else {
        TRop::setBBoxScanHook([&] {
          ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? scansHere : scansElsewhere);
        });
      }
      QString error;
      const bool saved = saveStoryBoard(sb.get(), file, ownFile, nullptr, &error);
      TRop::setBBoxScanHook(nullptr);
      QVERIFY2(saved, qPrintable(error));
    }
    QCOMPARE(scansHere.load(), 0);
    QVERIFY(scansElsewhere.load() >= (savedBefore ? 5 : 4));
    const QString document = QStringLiteral("/board.qsb");
    QCOMPARE(fileContent(path(wide + document)), fileContent(path(cropped + document)));
    const QStringList pictures = folderEntries(cropped + QStringLiteral("/board"));
    QCOMPARE(folderEntries(wide + QStringLiteral("/board")), pictures);
    for (const QString &picture : pictures) {
      const QString name = QStringLiteral("/board/") + picture;
      QVERIFY2(fileContent(path(wide + name)) == fileContent(path(cropped + name)), qPrintable(picture));
    }
  }

  void layerEditsRenameAndWriteOnlyModified()
  {
    const QString file = path(QStringLiteral("edit.qsb"));
    QVERIFY(savedStoryBoard(QStringLiteral("edit.qsb"), {3, 2, 2}));
    // Edited after reopening, so that the moved layers' pixels are still only in their files.
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    Sketch *a = sb->getScene(0)->getPanel(0)->getSketch();
    Sketch *b = sb->getScene(0)->getPanel(1)->getSketch();
    Sketch *c = sb->getScene(0)->getPanel(2)->getSketch();
    // Deleting layer 1 of the first panel moves layers 2 and 3 down one name each: a chain.
    a->removeLayerAt(1);
    // Swapping the two layers of the second panel: a cycle through "swap.dat".
    moveLayer(b, 1, 2);
    // Merging the third panel's layer 2 into its layer 1.
    drawOnLayer(c->getLayer(1), 99);
    c->removeLayerAt(2);

    // What each layer must show after the save: its own picture file, or for the merged layer its pixels as
    // the save stores them (cropped to what is drawn).
    c->getLayer(1)->cropToBBox();
    QList<QImage> expected;
    for (Sketch *sketch : {a, b, c}) {
      for (int j = 0; j < sketch->getLayerCount(); ++j) {
        Layer *layer = sketch->getLayer(j);
        expected << (layer->imageState == ImageModified
                         ? layer->getImage()
                         : QImage(layer->imageFile.getQString()).convertToFormat(QImage::Format_ARGB32_Premultiplied));
      }
    }
    int written = 0;
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), file, true, &written, &error), qPrintable(error));
    QCOMPARE(written, 1);
    QVERIFY(!folderEntries(QStringLiteral("edit")).contains(QStringLiteral("swap.dat")));
    // The pictures moved under the layers that were never loaded are found at their new names.
    compareAll(allPictures(sb.get()), expected);

    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    compareAll(allPictures(reopened.get()), expected);
  }

  void movedScenesAndPanelsKeepTheirPictures()
  {
    const QString file = path(QStringLiteral("move.qsb"));
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("move.qsb"), {1, 2});
    QVERIFY(sb);
    auto *second = new Halvern::Scene(true);
    sb->addScene(second);
    auto *panel = new Halvern::Panel(second, true);
    drawOnLayer(panel->getSketch()->getLayer(0), 50);
    sb->renumberScenes();
    sb->rebuildPanelIndex();
    QVERIFY(saveStoryBoard(sb.get(), file, true));

    // Swapping the scenes renames every picture of scene 1 to scene 2 and back.
    Halvern::Scene *first = sb->getScene(0);
    first->addRef();
    sb->removeScene(0);
    sb->addScene(first);
    first->release();
    // A new panel before the first one of the (new) first scene moves that panel's pictures along a chain.
    auto *inserted = new Halvern::Panel(nullptr, true);
    sb->getScene(0)->insertPanel(inserted, 0);
    drawOnLayer(inserted->getSketch()->getLayer(0), 60);
    sb->renumberScenes();
    sb->rebuildPanelIndex();
    const QList<QImage> expected = allPictures(sb.get());
    int written = 0;
    QVERIFY(saveStoryBoard(sb.get(), file, true, &written));
    QCOMPARE(written, 1);
    QVERIFY(!folderEntries(QStringLiteral("move")).contains(QStringLiteral("swap.dat")));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    compareAll(allPictures(reopened.get()), expected);
  }

  void longSaveAsName_data()
  {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("works");
    QTest::newRow("240 bytes") << 240 << true;
    QTest::newRow("243 bytes") << 243 << false;
    QTest::newRow("251 bytes") << 251 << false;
    QTest::newRow("255 bytes") << 255 << false;
  }

  // A Save As name so long that a file saved with it would not fit the file system fails before anything is made,
  // saying so; a shorter one works.
  void longSaveAsName()
  {
    QFETCH(int, bytes);
    QFETCH(bool, works);
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("long.qsb"), {2, 1});
    QVERIFY(sb);
    QTemporaryDir target;
    const QString file = target.filePath(QString(bytes - 4, QLatin1Char('n')) + QStringLiteral(".qsb"));
    QString error;
    QCOMPARE(saveStoryBoard(sb.get(), file, false, nullptr, &error), works);
    const QStringList made = QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (works) {
      QCOMPARE(made.size(), 2);
      QVERIFY(openStoryBoard(file));
    } else {
      QVERIFY2(error.contains(QStringLiteral("The name is too long")), qPrintable(error));
      QCOMPARE(made, QStringList());
    }
  }

  void nameTheRecordCannotHold_data()
  {
    QTest::addColumn<QString>("name");
    QTest::newRow("line break") << "act 1\nscene 2.qsb";
    QTest::newRow("tab") << "act 1\tscene 2.qsb";
    QTest::newRow("backslash") << "act 1\\scene 2.qsb";
  }

  // A name that the names of a storyboard's pictures cannot carry is refused before anything is made, saying what in
  // it stops the save, not that a file would be outside its folder.
  void nameTheRecordCannotHold()
  {
    QFETCH(QString, name);
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("plain.qsb"), {1, 1});
    QVERIFY(sb);
    QTemporaryDir target;
    QString error;
    QVERIFY(!saveStoryBoard(sb.get(), target.filePath(name), false, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("a line break, a tab")) && !error.contains(QStringLiteral("outside")),
             qPrintable(error));
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  }

  void saveAsWritesEveryPicture()
  {
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("orig.qsb"), {2, 1});
    QVERIFY(sb);
    const QStringList before = folderEntries(QStringLiteral("orig"));
    QByteArray firstPicture = fileContent(path(QStringLiteral("orig/orig_1_1_1.png")));
    int written = 0;
    QVERIFY(saveStoryBoard(sb.get(), path(QStringLiteral("copy.qsb")), false, &written));
    QCOMPARE(written, 5);
    QCOMPARE(folderEntries(QStringLiteral("copy")).size(), 5);
    QCOMPARE(folderEntries(QStringLiteral("orig")), before);
    QCOMPARE(fileContent(path(QStringLiteral("orig/orig_1_1_1.png"))), firstPicture);
    // A save over the copy now writes nothing.
    QVERIFY(saveStoryBoard(sb.get(), path(QStringLiteral("copy.qsb")), true, &written));
    QCOMPARE(written, 0);
  }

  // The pictures are written without waiting for the disk and reach it together before the journal is written:
  // a crash after the journal then finds every picture it puts in place whole.
  void picturesReachTheDiskBeforeTheJournal()
  {
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("durable.qsb"), {2, 1});
    QVERIFY(sb);
    const QString journal = SideFolderJournal::journalPathFor(path(QStringLiteral("copy of durable")));
    QMap<QString, qint64> synced;
    bool journalBefore = false;
    SideFolderJournal::setSyncObserver([&](const QString &file) {
      synced.insert(QFileInfo(file).fileName(), QFileInfo(file).size());
      journalBefore = journalBefore || QFileInfo::exists(journal);
    });
    int written = 0;
    QString error;
    const bool saved = saveStoryBoard(sb.get(), path(QStringLiteral("copy of durable.qsb")), false, &written, &error);
    SideFolderJournal::setSyncObserver(nullptr);
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(written, 5);
    QCOMPARE(synced.size(), written);
    QVERIFY(!journalBefore);
    // Each file was whole when it was synced: its size then is the size of the picture put in place.
    QList<qint64> syncedSizes = synced.values(), placedSizes;
    for (const QString &name : folderEntries(QStringLiteral("copy of durable")))
      placedSizes << QFileInfo(path(QStringLiteral("copy of durable/") + name)).size();
    std::sort(syncedSizes.begin(), syncedSizes.end());
    std::sort(placedSizes.begin(), placedSizes.end());
    QCOMPARE(syncedSizes, placedSizes);
  }

  // A new picture that cannot be brought to the disk (here a link put in its place just before) fails the save
  // with its reason, and the previous document stays as it was.
  void pictureThatCannotReachTheDiskFailsTheSave()
  {
    const QString file = path(QStringLiteral("unsynced.qsb"));
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("unsynced.qsb"), {2, 1});
    QVERIFY(sb);
    const QByteArray xml = fileContent(file);
    const QStringList pictures = folderEntries(QStringLiteral("unsynced"));
    QString replaced;
    SideFolderJournal::setSyncObserver([&](const QString &temp) {
      if (!replaced.isEmpty())
        return;
      replaced = temp;
      QFile::remove(temp);
      QFile::link(path(QStringLiteral("unsynced.qsb")), temp);
    });
    int written = 0;
    QString error;
    const bool saved = saveStoryBoard(sb.get(), file, false, &written, &error);
    SideFolderJournal::setSyncObserver(nullptr);
    QVERIFY(!replaced.isEmpty());
    QVERIFY(!saved);
    QVERIFY2(error.contains(QStringLiteral("Cannot write file")), qPrintable(error));
    QCOMPARE(fileContent(file), xml);
    QCOMPARE(folderEntries(QStringLiteral("unsynced")), pictures);
  }

  void failedSaveKeepsThePreviousDocument()
  {
    const QString file = path(QStringLiteral("safe.qsb"));
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("safe.qsb"), {2});
    QVERIFY(sb);
    const QByteArray xml = fileContent(file);
    Sketch *sketch = sb->getScene(0)->getPanel(0)->getSketch();
    // Swap the two drawn layers (a rename cycle), then add one whose picture cannot be written: it is larger
    // than the files the process may write during the save.
    moveLayer(sketch, 1, 2);
    Layer *large = addDrawnLayer(sketch, 42, Placement(), Placement());
    large->setRaster(noisePicture(QSize(320, 240), 42));
    large->isFullCanvas = true;
    large->imageState = ImageModified;
    QMap<QString, QByteArray> pictures;
    for (const QString &name : folderEntries(QStringLiteral("safe")))
      pictures[name] = fileContent(path(QStringLiteral("safe/") + name));
    QList<QString> saved;
    QList<int> states;
    for (int j = 0; j < sketch->getLayerCount(); ++j) {
      saved << sketch->getLayer(j)->savedImageFile;
      states << sketch->getLayer(j)->imageState.load();
    }

    QString error;
    {
      const FileSizeLimit limit(64 * 1024);
      QVERIFY(!saveStoryBoard(sb.get(), file, true, nullptr, &error));
    }
    QVERIFY2(error.contains(QStringLiteral("safe_1_1_4.png")), qPrintable(error));
    QCOMPARE(fileContent(file), xml);
    QCOMPARE(folderEntries(QStringLiteral("safe")), pictures.keys());
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
      QCOMPARE(fileContent(path(QStringLiteral("safe/") + it.key())), it.value());
    for (int j = 0; j < sketch->getLayerCount(); ++j) {
      QCOMPARE(sketch->getLayer(j)->savedImageFile, saved[j]);
      QCOMPARE(sketch->getLayer(j)->imageState.load(), states[j]);
    }

    // Once the obstacle is gone the same save succeeds and shows every layer's own pixels.
    const QList<QImage> expected = allPictures(sb.get());
    QVERIFY2(saveStoryBoard(sb.get(), file, true, nullptr, &error), qPrintable(error));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    compareAll(allPictures(reopened.get()), expected);
  }

  void pictureOfAnotherFormatIsWrittenAsPng()
  {
    const QString file = path(QStringLiteral("old.qsb"));
    std::unique_ptr<StoryBoard> saved = savedStoryBoard(QStringLiteral("old.qsb"), {1});
    QVERIFY(saved);
    const QString png = path(QStringLiteral("old/old_1_1_2.png"));
    const QString bmp = path(QStringLiteral("old/old_1_1_2.bmp"));
    const QImage picture(png);
    QVERIFY(picture.convertToFormat(QImage::Format_RGB32).save(bmp));
    QVERIFY(QFile::remove(png));
    QByteArray xml = fileContent(file);
    xml.replace("old_1_1_2.png", "old_1_1_2.bmp");
    QVERIFY(writeFileContent(file, xml));

    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    int written = 0;
    QVERIFY(saveStoryBoard(sb.get(), file, true, &written));
    QCOMPARE(written, 1);
    QVERIFY(QFileInfo::exists(bmp));
    QVERIFY(fileContent(file).contains("<pixmap>old_1_1_2.png</pixmap>"));
    comparePictures(QImage(png).convertToFormat(QImage::Format_RGB32),
                    QImage(bmp).convertToFormat(QImage::Format_RGB32));
  }

  void missingPictureIsWrittenAgain()
  {
    const QString file = path(QStringLiteral("lost.qsb"));
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("lost.qsb"), {1});
    QVERIFY(sb);
    const QList<QImage> expected = allPictures(sb.get());
    QVERIFY(QFile::remove(path(QStringLiteral("lost/lost_1_1_2.png"))));
    int written = 0;
    QVERIFY(saveStoryBoard(sb.get(), file, true, &written));
    QCOMPARE(written, 1);
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    compareAll(allPictures(reopened.get()), expected);
  }

  void unreadablePictureSurvivesASave()
  {
    // A picture the program cannot read (damaged, or made by a newer program) shows blank, but a save must
    // leave the file as it is so that nothing drawn in it is lost.
    const QString file = path(QStringLiteral("keep.qsb"));
    QVERIFY(savedStoryBoard(QStringLiteral("keep.qsb"), {1}));
    const QString picture = path(QStringLiteral("keep/keep_1_1_2.png"));
    QVERIFY(QFileInfo::exists(picture));
    const QByteArray junk("\x89PNG\r\n\x1a\n but not a picture this program can read");
    QVERIFY(writeFileContent(picture, junk));

    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    allPictures(sb.get());
    QVERIFY(saveStoryBoard(sb.get(), file, true));
    QCOMPARE(fileContent(picture), junk);
    QVERIFY(fileContent(file).contains("<pixmap>keep_1_1_2.png</pixmap>"));
  }

  void unreadablePictureIsNamedAndKeptWhenDrawnOn_data()
  {
    QTest::addColumn<bool>("cannotOpen");
    QTest::newRow("does not decode") << false;
    QTest::newRow("cannot be opened") << true;
  }

  // A picture that is there but cannot be read is named at open; its layer drawn on is saved under a numbered name
  // beside it, which the user is told, and no save, later ones with panels put in front included, replaces or
  // removes the file.
  void unreadablePictureIsNamedAndKeptWhenDrawnOn()
  {
    QFETCH(bool, cannotOpen);
    QVERIFY(QDir(path(QStringLiteral("unread"))).removeRecursively());
    const QString file = path(QStringLiteral("unread.qsb"));
    QVERIFY(savedStoryBoard(QStringLiteral("unread.qsb"), {1, 1}));
    const QString name = QStringLiteral("unread_1_1_2.png");
    const QString picture = path(QStringLiteral("unread/") + name);
    makeUnreadable(picture, cannotOpen);
    const QByteArray bytes = fileContent(picture);
    const QFileDevice::Permissions permissions = QFile::permissions(picture);
    QVERIFY(!bytes.isEmpty());

    {
      const WithoutReadOverride asAUser;
      QFile probe(picture);
      QCOMPARE(probe.open(QIODevice::ReadOnly), !cannotOpen);
      QFile device(file);
      QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Text));
      std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
      StoryboardXmlReader reader(sb.get(), QFileInfo(file));
      QVERIFY(reader.readStoryboard(&device));
      QCOMPARE(reader.unreadablePictures(), QStringList{name});
      QCOMPARE(reader.missingPictures(), QStringList());
      const QString message = StoryboardXmlReader::missingFilesMessage(file, {}, {}, reader.unreadablePictures());
      QVERIFY2(message.contains(name) && message.contains(QStringLiteral("cannot be read")), qPrintable(message));

      drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1), 11);
      StoryboardXmlWriter writer(sb.get(), QFileInfo(file));
      QVERIFY2(writer.saveToFile(true), qPrintable(writer.errorString()));
      const QString notice = writer.keptPicturesNotice();
      QVERIFY2(notice.contains(name) && notice.contains(QStringLiteral("unread_1_1_2_2.png")), qPrintable(notice));
      QVERIFY(fileContent(file).contains("<pixmap>unread_1_1_2_2.png</pixmap>"));
    }
    QCOMPARE(fileContent(picture), bytes);
    QCOMPARE(QFile::permissions(picture), permissions);

    // Opened again, with a panel put in front whose drawn layer would take the picture's name.
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    Halvern::Scene *scene = sb->getScene(0);
    auto *inserted = new Halvern::Panel(nullptr, true);
    scene->insertPanel(inserted, 0);
    drawOnLayer(inserted->getSketch()->getLayer(0), 21);
    addDrawnLayer(inserted->getSketch(), 22);
    sb->renumberScenes();
    sb->rebuildPanelIndex();
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), file, true, nullptr, &error), qPrintable(error));
    QVERIFY2(saveStoryBoard(sb.get(), file, true, nullptr, &error), qPrintable(error));
    // As saved: cropped to what is drawn.
    const QList<QImage> expected = allPictures(sb.get());
    QCOMPARE(fileContent(picture), bytes);
    QVERIFY(!fileContent(file).contains("<pixmap>" + name.toUtf8() + "</pixmap>"));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    compareAll(allPictures(reopened.get()), expected);
  }

  void unreadablePictureAtSaveAs_data()
  {
    QTest::addColumn<bool>("cannotOpen");
    QTest::addColumn<int>("layer");
    QTest::newRow("drawn layer does not decode") << false << 1;
    QTest::newRow("background does not decode") << false << 0;
    QTest::newRow("cannot be opened") << true << 1;
  }

  // Saved under another name, a picture that cannot be decoded is copied byte for byte; one that cannot even be
  // opened is named to the user and nothing is written in its place, in either folder.
  void unreadablePictureAtSaveAs()
  {
    QFETCH(bool, cannotOpen);
    QFETCH(int, layer);
    for (const QString &folder : {QStringLiteral("asis"), QStringLiteral("ascopy")})
      QVERIFY(QDir(path(folder)).removeRecursively());
    const QString file = path(QStringLiteral("asis.qsb")), copy = path(QStringLiteral("ascopy.qsb"));
    QVERIFY(savedStoryBoard(QStringLiteral("asis.qsb"), {2}));
    const QString name = QStringLiteral("asis_1_1_%1.png").arg(layer + 1);
    const QString picture = path(QStringLiteral("asis/") + name);
    makeUnreadable(picture, cannotOpen);
    const QByteArray bytes = fileContent(picture);
    {
      const WithoutReadOverride asAUser;
      std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
      QVERIFY(sb);
      allPictures(sb.get());
      StoryboardXmlWriter writer(sb.get(), QFileInfo(copy));
      QVERIFY2(writer.saveToFile(false), qPrintable(writer.errorString()));
      const QString notice = writer.keptPicturesNotice();
      if (cannotOpen)
        QVERIFY2(notice.contains(name) && notice.contains(QStringLiteral("not copied")), qPrintable(notice));
      else
        QCOMPARE(notice, QString());
      // Saved again, the copy still writes nothing blank under the picture's name.
      drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(2), 3);
      QString error;
      QVERIFY2(saveStoryBoard(sb.get(), copy, true, nullptr, &error), qPrintable(error));
    }
    const QString copiedName = QStringLiteral("ascopy_1_1_%1.png").arg(layer + 1);
    QVERIFY(fileContent(copy).contains("<pixmap>" + copiedName.toUtf8() + "</pixmap>"));
    const QString copied = path(QStringLiteral("ascopy/") + copiedName);
    QCOMPARE(QFileInfo::exists(copied), !cannotOpen);
    if (!cannotOpen)
      QCOMPARE(fileContent(copied), bytes);
    QCOMPARE(fileContent(picture), bytes);
  }

  void renamesWithoutAWrittenDocumentAreUndone()
  {
    const QString file = path(QStringLiteral("undo.qsb"));
    QVERIFY(savedStoryBoard(QStringLiteral("undo.qsb"), {2}));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    Sketch *sketch = sb->getScene(0)->getPanel(0)->getSketch();
    Layer *moved = moveLayer(sketch, 1, 2);
    const QString before = moved->imageFile.getQString();
    const QByteArray picture = fileContent(before);
    const QStringList entries = folderEntries(QStringLiteral("undo"));
    {
      StoryboardXmlWriter writer(sb.get(), QFileInfo(file));
      QVERIFY(writer.planImageRenames());
      // Planned renames wait for the save's final step.
      QCOMPARE(fileContent(before), picture);
    }
    QCOMPARE(folderEntries(QStringLiteral("undo")), entries);
    QCOMPARE(moved->imageFile.getQString(), before);
    QCOMPARE(fileContent(before), picture);
    comparePictures(moved->getImage(), QImage(before));
  }

  void sideFolderThatCannotBeMadeFailsTheSave()
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    QFile blocker(path(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    QVERIFY(!saveStoryBoard(sb.get(), path(QStringLiteral("blocked.qsb")), true, nullptr, &error));
    QVERIFY(error.contains(path(QStringLiteral("blocked"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("blocked.qsb"))));
  }

  // What stands under the name at which the document's new version is written, and that no save can put out of the
  // way (a folder; another user's file in a folder shared with the sticky bit): the save is refused, naming it, who
  // may move it and what to do, and nothing changes; once it is moved, the save goes.
  void obstacleAtTheNewVersionsNameIsNamed_data()
  {
    QTest::addColumn<bool>("folder");
    QTest::newRow("a folder") << true;
    QTest::newRow("another user's file in a folder shared with the sticky bit") << false;
  }

  void obstacleAtTheNewVersionsNameIsNamed()
  {
    QFETCH(bool, folder);
    const QString shared = path(QStringLiteral("tempname-%1").arg(int(folder)));
    QVERIFY(QDir().mkpath(shared));
    const QString file = shared + QStringLiteral("/board.qsb");
    const QString temp = SideFolderJournal::documentTempPath(file);
    QCOMPARE(QFileInfo(temp).fileName(), QStringLiteral(".board.qsb.saving.tmp"));
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QFileInfo(shared).fileName() + QStringLiteral("/board.qsb"), {1});
    QVERIFY(sb);
    drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1), 5);
    const QByteArray folderName = QFile::encodeName(shared), tempName = QFile::encodeName(temp);
    const auto restore = qScopeGuard([&] {
      ::chown(folderName.constData(), ::geteuid(), ::getegid());
      ::chmod(folderName.constData(), 0755);
    });
    if (folder) {
      QVERIFY(QDir().mkpath(temp + QStringLiteral("/inside")));
    } else {
      QVERIFY(writeFileContent(temp, "another user's save"));
      QCOMPARE(::lchown(tempName.constData(), 65534, 65534), 0);
      QCOMPARE(::chown(folderName.constData(), 65534, 65534), 0);
      QCOMPARE(::chmod(folderName.constData(), 01777), 0);
    }
    const QMap<QString, QByteArray> before = belowButTheSaveLock(shared);

    QString error;
    {
      const WithoutReadOverride asAUser(true);
      QVERIFY(!saveStoryBoard(sb.get(), file, true, nullptr, &error));
    }
    const QString shown = QDir::toNativeSeparators(temp);
    const QString expected =
        folder ? QStringLiteral("Cannot save board.qsb: a folder has the name %1, under which its new version is "
                                "written.\nNothing was changed; move or rename that folder, then save again.")
                     .arg(shown)
               : QStringLiteral("Cannot save board.qsb: the file %1 has the name under which its new version is "
                                "written, and it cannot be removed here (%2).\nNothing was changed; have the user "
                                "\"%3\", who owns that file, or an administrator move or rename that file, then save "
                                "again.")
                     .arg(shown, QString::fromLocal8Bit(std::strerror(EPERM)), TSystem::ownerName(TFilePath(temp)));
    QCOMPARE(error, expected);
    QCOMPARE(belowButTheSaveLock(shared), before);

    // The advice followed: the save goes, with the layer's drawing.
    const QImage drawn = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage();
    if (folder)
      QVERIFY(QDir(temp).removeRecursively());
    else
      QVERIFY(QFile::remove(temp));
    QVERIFY2(saveStoryBoard(sb.get(), file, true, nullptr, &error), qPrintable(error));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), drawn);
  }

  // A board saved by another user in folders shared with the sticky bit, drawn on or given a new first panel by this
  // user: the save would set aside, rename or remove pictures the other user owns, which the system refuses to this
  // user. It is refused before anything moves, naming those pictures and their owner, with no name of the save's own
  // and with what to do; saved under a name of its own, as the advice says, it loses nothing.
  void othersPicturesInAStickyFolderAreNamedBeforeAnythingMoves_data()
  {
    QTest::addColumn<bool>("newFirstPanel");
    QTest::addColumn<QString>("named");
    QTest::newRow("a layer drawn on") << false << "board_1_1_2.png, board.qsb, which the user \"%1\" owns";
    QTest::newRow("every picture renamed")
        << true
        << "board_1_1_1.png, board_1_1_2.png, board_1_2_1.png, board_1_2_2.png, board.qsb, which the user "
           "\"%1\" owns";
  }

  void othersPicturesInAStickyFolderAreNamedBeforeAnythingMoves()
  {
    QFETCH(bool, newFirstPanel);
    QFETCH(QString, named);
    const QString shared = path(QStringLiteral("sticky-%1").arg(int(newFirstPanel)));
    QVERIFY(QDir().mkpath(shared));
    const QString file = shared + QStringLiteral("/board.qsb");
    const QString side = shared + QStringLiteral("/board");
    {
      std::unique_ptr<StoryBoard> saved =
          savedStoryBoard(QFileInfo(shared).fileName() + QStringLiteral("/board.qsb"), {1, 1});
      QVERIFY(saved);
    }
    // Every file and both folders go to another user of this user's group, which may write them all, the folders
    // shared with the sticky bit.
    QStringList files;
    for (const QString &folder : {shared, side}) {
      for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        files << folder + QLatin1Char('/') + name;
    }
    const QStringList everything = QStringList{shared, side} + files;
    for (const QString &entry : everything)
      QCOMPARE(::lchown(QFile::encodeName(entry).constData(), 65534, ::getegid()), 0);
    for (const QString &entry : std::as_const(files))
      QCOMPARE(::chmod(QFile::encodeName(entry).constData(), 0664), 0);
    for (const QString &folder : {shared, side})
      QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01775), 0);
    const auto restore = qScopeGuard([everything] {
      for (const QString &entry : everything)
        ::lchown(QFile::encodeName(entry).constData(), ::geteuid(), ::getegid());
    });
    const QString owner = TSystem::ownerName(TFilePath(side));
    QVERIFY(!owner.isEmpty() && owner != TSystem::userName());
    QMap<QString, QString> identities;
    for (const QString &name : QDir(side).entryList(QDir::Files))
      identities[name] = TSystem::fileIdentity(TFilePath(side + QLatin1Char('/') + name));
    const QMap<QString, QByteArray> before = belowButTheSaveLock(shared);

    // The pools' threads are made anew by this thread from here on, and so act as this user does.
    TThreadPools::waitForDone();
    const auto poolsEnded = qScopeGuard([] { TThreadPools::waitForDone(); });
    const WithoutReadOverride asAUser(true);
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    if (newFirstPanel) {
      auto *inserted = new Halvern::Panel(nullptr, true);
      sb->getScene(0)->insertPanel(inserted, 0);
      drawOnLayer(inserted->getSketch()->getLayer(0), 9);
      sb->renumberScenes();
      sb->rebuildPanelIndex();
    } else {
      drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1), 7);
    }
    // The final step would begin by writing the save's record beside the side folder.
    const QString journal = SideFolderJournal::journalPathFor(side);
    bool recorded = false;
    SideFolderJournal::setStepHook([&](int) {
      recorded = recorded || QFileInfo::exists(journal);
      return true;
    });
    const auto unhooked = qScopeGuard([] { SideFolderJournal::setStepHook(nullptr); });
    QString error;
    QVERIFY(!saveStoryBoard(sb.get(), file, true, nullptr, &error));
    QVERIFY(!recorded);
    QVERIFY2(
        error.startsWith(QStringLiteral("Cannot save board.qsb: the save would move, replace or remove %1, and in a "
                                        "folder shared with the sticky bit only a file's owner may do that.\n"
                                        "Nothing was changed; have the user \"%2\", who owns those files, or an "
                                        "administrator save the storyboard, or save it with Save As")
                             .arg(named.arg(owner), owner)),
        qPrintable(error));
    QVERIFY2(!error.contains(QStringLiteral(".tavorin-")), qPrintable(error));
    QCOMPARE(belowButTheSaveLock(shared), before);
    for (auto it = identities.cbegin(); it != identities.cend(); ++it)
      QCOMPARE(TSystem::fileIdentity(TFilePath(side + QLatin1Char('/') + it.key())), it.value());

    // The advice followed: saved under a name of its own, the board opens with every picture its layers show.
    const QString own = shared + QStringLiteral("/take.qsb");
    QVERIFY2(saveStoryBoard(sb.get(), own, false, nullptr, &error), qPrintable(error));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(own);
    QVERIFY(reopened);
    compareAll(allPictures(reopened.get()), allPictures(sb.get()));
  }

  // Another program holds the save lock of the board's side folder, and the lock's file cannot be opened here (too
  // many open files): whether that program is saving cannot be told, so the save is refused, naming the lock and the
  // reason, and neither the document nor a file beside it or in its side folder changes.
  void saveLockThatCannotBeOpenedRefusesTheSave()
  {
    QVERIFY(QDir().mkpath(path(QStringLiteral("held"))));
    const QString file = path(QStringLiteral("held/board.qsb"));
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("held/board.qsb"), {1});
    QVERIFY(sb);
    drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1), 5);
    const QString lockPath = SideFolderJournal::lockPathFor(path(QStringLiteral("held/board")));
    QCOMPARE(QFileInfo(lockPath).fileName(), QStringLiteral(".board.savelock"));
    const FlockHolder holder(lockPath);
    QVERIFY(holder.isHolding());
    const QMap<QString, QByteArray> before = FileBytes::below(path(QStringLiteral("held")));
    QVERIFY(before.contains(file) && before.contains(lockPath));
    FileLock::setOpenFailureHook([lockPath](const QString &opened) { return opened == lockPath ? EMFILE : 0; });
    const auto unhooked = qScopeGuard([] { FileLock::setOpenFailureHook(nullptr); });

    QString error;
    QVERIFY(!saveStoryBoard(sb.get(), file, true, nullptr, &error));
    const QString refusal = QStringLiteral("Cannot save board.qsb now: Tavorin cannot tell whether another Tavorin is "
                                           "saving it, since its save lock %1 cannot be opened (%2).\nNothing was "
                                           "changed;")
                                .arg(QDir::toNativeSeparators(lockPath), QString::fromLocal8Bit(std::strerror(EMFILE)));
    QVERIFY2(error.startsWith(refusal), qPrintable(error));
    QCOMPARE(FileBytes::below(path(QStringLiteral("held"))), before);
    QVERIFY(!FlockHolder::canTake(lockPath));
  }

  // Saved under a name that shares the side folder with another document (full34.v2.qsb beside full34.qsb),
  // then edited and saved again: no save changes or removes a file the other document names, so both open as
  // they were saved, and the save that would have damaged the other one says why it is refused.
  void documentSharingTheSideFolderStaysWhole()
  {
    const QString first = path(QStringLiteral("full34.qsb")), second = path(QStringLiteral("full34.v2.qsb"));
    QVERIFY(savedStoryBoard(QStringLiteral("full34.qsb"), {2, 1, 3, 1, 2}));
    QList<QImage> firstPictures;
    {
      std::unique_ptr<StoryBoard> original = openStoryBoard(first);
      QVERIFY(original);
      firstPictures = allPictures(original.get());
    }
    std::unique_ptr<StoryBoard> sb = openStoryBoard(first);
    QVERIFY(sb);
    QString error;
    QList<QImage> secondPictures;
    // Writing the same pictures again under the same names changes nothing for the other document.
    if (saveStoryBoard(sb.get(), second, false, nullptr, &error))
      secondPictures = allPictures(sb.get());
    else
      QVERIFY2(error.contains(QStringLiteral("full34.qsb")), qPrintable(error));

    Halvern::Scene *scene = sb->getScene(0);
    scene->removePanel(1);
    sb->renumberScenes();
    sb->rebuildPanelIndex();
    drawOnLayer(scene->getPanel(2)->getSketch()->getLayer(1), 77);
    QVERIFY(!saveStoryBoard(sb.get(), second, true, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("full34.qsb")) && error.contains(QStringLiteral("refused")),
             qPrintable(error));

    std::unique_ptr<StoryBoard> reopened = openStoryBoard(first);
    QVERIFY(reopened);
    compareAll(allPictures(reopened.get()), firstPictures);
    if (!secondPictures.isEmpty()) {
      reopened = openStoryBoard(second);
      QVERIFY(reopened);
      compareAll(allPictures(reopened.get()), secondPictures);
    }
  }

  // Pictures missing from the side folder when a document is opened are told, their layers keep naming them
  // through a save (also when a panel moves the layer), nothing is written in their place, and once the files
  // are back the document shows them again.
  void missingPicturesKeepTheirNames_data()
  {
    QTest::addColumn<bool>("wholeFolder");
    QTest::addColumn<bool>("panelInserted");
    QTest::newRow("one picture") << false << false;
    QTest::newRow("whole folder") << true << false;
    QTest::newRow("one picture, panel inserted before") << false << true;
  }

  void missingPicturesKeepTheirNames()
  {
    QFETCH(bool, wholeFolder);
    QFETCH(bool, panelInserted);
    const QString file = path(QStringLiteral("lost.qsb"));
    QDir(path(QStringLiteral("lost"))).removeRecursively();
    QVERIFY(savedStoryBoard(QStringLiteral("lost.qsb"), {2, 1}));
    QList<QImage> expected;
    {
      std::unique_ptr<StoryBoard> original = openStoryBoard(file);
      QVERIFY(original);
      expected = allPictures(original.get());
    }
    QMap<QString, QByteArray> backup;
    for (const QString &name : folderEntries(QStringLiteral("lost")))
      backup[name] = fileContent(path(QStringLiteral("lost/") + name));
    const QString lostName = QStringLiteral("lost_1_1_2.png");
    if (wholeFolder)
      QVERIFY(QDir(path(QStringLiteral("lost"))).removeRecursively());
    else
      QVERIFY(QFile::remove(path(QStringLiteral("lost/") + lostName)));

    {
      QFile device(file);
      QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Text));
      std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
      StoryboardXmlReader reader(sb.get(), QFileInfo(file));
      QVERIFY(reader.readStoryboard(&device));
      QCOMPARE(reader.missingPictures().size(), wholeFolder ? backup.size() : 1);
      QVERIFY(reader.missingPictures().contains(lostName));
      const QString message = StoryboardXmlReader::missingFilesMessage(file, reader.missingPictures(), {});
      QVERIFY2(message.contains(lostName) && message.contains(QString::number(reader.missingPictures().size())),
               qPrintable(message));
      Layer *lost = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
      QVERIFY(lost->hasMissingPicture());
      if (panelInserted) {
        auto *inserted = new Halvern::Panel(nullptr, true);
        sb->getScene(0)->insertPanel(inserted, 0);
        drawOnLayer(inserted->getSketch()->getLayer(0), 40);
        expected.prepend(inserted->getSketch()->getLayer(0)->getImage());
        sb->renumberScenes();
        sb->rebuildPanelIndex();
      }
      // Shown, the layer is blank; saved, it is not written.
      lost->getImage();
      QString error;
      QVERIFY2(saveStoryBoard(sb.get(), file, true, nullptr, &error), qPrintable(error));
      QVERIFY(fileContent(file).contains("<pixmap>" + lostName.toUtf8() + "</pixmap>"));
      QVERIFY(!QFileInfo::exists(path(QStringLiteral("lost/") + lostName)));
    }
    {
      QFile device(file);
      QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Text));
      std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
      StoryboardXmlReader reader(sb.get(), QFileInfo(file));
      QVERIFY(reader.readStoryboard(&device));
      QVERIFY(reader.missingPictures().contains(lostName));
    }
    // The pictures come back from a backup.
    QDir().mkpath(path(QStringLiteral("lost")));
    for (auto it = backup.cbegin(); it != backup.cend(); ++it) {
      if (!QFileInfo::exists(path(QStringLiteral("lost/") + it.key())))
        QVERIFY(writeFileContent(path(QStringLiteral("lost/") + it.key()), it.value()));
    }
    QFile device(file);
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Text));
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    StoryboardXmlReader reader(sb.get(), QFileInfo(file));
    QVERIFY(reader.readStoryboard(&device));
    QCOMPARE(reader.missingPictures(), QStringList());
    compareAll(allPictures(sb.get()), expected);
  }

  // A picture that was missing at open is written once it is drawn on.
  void missingPictureDrawnOnIsWritten()
  {
    const QString file = path(QStringLiteral("drawn.qsb"));
    QVERIFY(savedStoryBoard(QStringLiteral("drawn.qsb"), {1}));
    QVERIFY(QFile::remove(path(QStringLiteral("drawn/drawn_1_1_2.png"))));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    Layer *layer = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
    drawOnLayer(layer, 5);
    QVERIFY(saveStoryBoard(sb.get(), file, true));
    // As saved: cropped to what is drawn.
    const QImage drawn = layer->getImage();
    QVERIFY(!layer->hasMissingPicture());
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), drawn);
  }

  void folderInAPicturesPlaceIsLeftAlone_data()
  {
    QTest::addColumn<bool>("pictureMoves");
    QTest::addColumn<int>("drawnLayer");
    QTest::newRow("missing picture's place, another layer drawn on") << false << 0;
    QTest::newRow("missing picture's place, its layer drawn on") << false << 1;
    QTest::newRow("the name a picture moves to") << true << 0;
  }

  // A folder of the user's where a layer's picture is or goes stays where it is, with what it holds, through a
  // save; the save succeeds and every picture opens again as it was saved.
  void folderInAPicturesPlaceIsLeftAlone()
  {
    QFETCH(bool, pictureMoves);
    QFETCH(int, drawnLayer);
    QVERIFY(QDir(path(QStringLiteral("received"))).removeRecursively());
    const QString file = path(QStringLiteral("received.qsb"));
    QVERIFY(savedStoryBoard(QStringLiteral("received.qsb"), {1}));
    // A panel put in front moves the first panel's pictures to the names of the second.
    const QString place = path(pictureMoves ? QStringLiteral("received/received_1_2_2.png")
                                            : QStringLiteral("received/received_1_1_2.png"));
    if (!pictureMoves)
      QVERIFY(QFile::remove(place));
    QVERIFY(QDir().mkpath(place));
    QVERIFY(writeFileContent(place + QStringLiteral("/notes.txt"), "the user's notes"));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    Halvern::Scene *scene = sb->getScene(0);
    QCOMPARE(scene->getPanel(0)->getSketch()->getLayer(1)->hasMissingPicture(), !pictureMoves);
    if (pictureMoves) {
      scene->insertPanel(new Halvern::Panel(nullptr, true), 0);
      sb->renumberScenes();
      sb->rebuildPanelIndex();
    }
    drawOnLayer(scene->getPanel(0)->getSketch()->getLayer(drawnLayer), 7);
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), file, true, nullptr, &error), qPrintable(error));
    // As saved: cropped to what is drawn.
    const QList<QImage> expected = allPictures(sb.get());
    QCOMPARE(QDir(place).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("notes.txt")});
    QCOMPARE(fileContent(place + QStringLiteral("/notes.txt")), QByteArray("the user's notes"));
    QCOMPARE(QDir(path(QStringLiteral("received")))
                 .entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    compareAll(allPictures(reopened.get()), expected);
  }

  // A clip whose sound file is missing at open stays on its track as a placeholder with its file name, start
  // and trims, is written back by a save, and is a clip of that sound again once the file is back.
  void missingSoundClipIsKept()
  {
    const QString sound = makeSound(QStringLiteral("sources"), QStringLiteral("voice.wav"), "RIFF-voice");
    const QString file = path(QStringLiteral("talk.qsb"));
    {
      std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
      addSoundClip(addSoundTrack(sb.get(), QStringLiteral("V"), true, true, 1), 12, sound, 2, 3);
      QVERIFY(saveStoryBoard(sb.get(), file, true));
    }
    const QString copy = path(QStringLiteral("talk/voice.wav"));
    const QByteArray content = fileContent(copy);
    QVERIFY(!content.isEmpty());
    QVERIFY(QFile::remove(copy));
    {
      QFile device(file);
      QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Text));
      std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
      StoryboardXmlReader reader(sb.get(), QFileInfo(file));
      QVERIFY(reader.readStoryboard(&device));
      QCOMPARE(reader.missingSounds(), QStringList{QStringLiteral("voice.wav")});
      QVERIFY(StoryboardXmlReader::missingFilesMessage(file, {}, reader.missingSounds()).contains("voice.wav"));
      QCOMPARE(sb->getSoundTracks()->getTrack(0)->getSoundSequenceCount(), 1);
      const SoundSequence *clip = sb->getSoundTracks()->getTrack(0)->getSoundSequence(0);
      QVERIFY(clip->isMissing());
      QCOMPARE(clip->getFileName(), QStringLiteral("voice.wav"));
      QCOMPARE(clip->getStartFrame(), 12);
      QCOMPARE(clip->getStartOffset(), 2);
      QCOMPARE(clip->getEndOffset(), 3);
      QVERIFY(saveStoryBoard(sb.get(), file, true));
    }
    QVERIFY(fileContent(file).contains("<fileName>voice.wav</fileName>"));
    QVERIFY(writeFileContent(copy, content));
    std::unique_ptr<StoryBoard> restored = openStoryBoard(file);
    QVERIFY(restored);
    QCOMPARE(restored->getSoundTracks()->getTrack(0)->getSoundSequenceCount(), 1);
    const SoundSequence *clip = restored->getSoundTracks()->getTrack(0)->getSoundSequence(0);
    QVERIFY(!clip->isMissing());
    QCOMPARE(clip->getFilePath(), copy);
    QCOMPARE(clip->getStartFrame(), 12);
    QCOMPARE(clip->getStartOffset(), 2);
    QCOMPARE(clip->getEndOffset(), 3);
  }

  void documentsSharingASideFolderAreFound()
  {
    QVERIFY(savedStoryBoard(QStringLiteral("pilot.qsb"), {0}));
    const SideFolder side(QFileInfo(path(QStringLiteral("pilot.final.qsb"))));
    QCOMPARE(side.documentsSharingFolder(), QStringList{path(QStringLiteral("pilot.qsb"))});
  }
};

QTEST_MAIN(TestStoryboardFile)
#include "tst_storyboardfile.moc"
