#include "storyboardfixture.h"

#include <QDir>
#include <QTemporaryDir>

class TestStoryboardFile : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  TestAudioTrackStore *m_tracks = nullptr;
  TestNotesStore *m_notes = nullptr;

  QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
  QStringList folderEntries(const QString &folder) const
  {
    return QDir(path(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  QString makeSound(const QString &folder, const QString &name, const QByteArray &content) const
  {
    QDir().mkpath(path(folder));
    QFile file(path(folder + QLatin1Char('/') + name));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return file.fileName();
  }

  // One scene of panels, each with a background and the given number of drawn layers, saved once.
  std::unique_ptr<StoryBoard> savedStoryBoard(const QString &name, const QList<int> &layersPerPanel)
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    sb->setCanvasSize(QSize(320, 240));
    int seed = 0;
    auto *scene = new Halvern::Scene(true);
    sb->addScene(scene);
    sb->renumberScenes();
    for (int count : layersPerPanel) {
      auto *panel = new Halvern::Panel(scene, true);
      drawOnLayer(panel->getSketch()->getLayer(0), ++seed);
      for (int j = 0; j < count; ++j)
        addDrawnLayer(panel->getSketch(), ++seed, Placement(), Placement(j, 0, 0, 0, 1, 1, 0));
    }
    sb->rebuildPanelIndex();
    if (!saveStoryBoard(sb.get(), path(name), true))
      return nullptr;
    return sb;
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

  static QByteArray fileContent(const QString &file)
  {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

private slots:
  void init()
  {
    m_tracks = new TestAudioTrackStore;
    m_notes = new TestNotesStore;
  }
  void cleanup()
  {
    delete m_tracks;
    delete m_notes;
    m_tracks = nullptr;
    m_notes = nullptr;
  }

  void savesAndReloadsEveryField()
  {
    const QString sound = makeSound(QStringLiteral("sounds"), QStringLiteral("voice.wav"), "RIFF-voice");
    std::unique_ptr<StoryBoard> original = buildFullStoryBoard(*m_tracks, *m_notes, sound);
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

    TestAudioTrackStore reloadedTracks;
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
    QCOMPARE(reloadedTracks.scaleFactor, 2.5);
    QCOMPARE(reloadedTracks.getAudioTrackCount(), 2);
    TestAudioTrack *voice = reloadedTracks.tracks[0].get();
    QCOMPARE(voice->name, QStringLiteral("Voice"));
    QCOMPARE(voice->visible, true);
    QCOMPARE(voice->enabled, false);
    QCOMPARE(voice->volume, 0.8);
    QCOMPARE(voice->clips.size(), 1);
    QCOMPARE(voice->clips[0]->getStartFrame(), 12);
    QCOMPARE(voice->clips[0]->getStartOffset(), 2);
    QCOMPARE(voice->clips[0]->getEndOffset(), 3);
    QCOMPARE(voice->clips[0]->getFilePath(), path(QStringLiteral("full/voice.wav")));
    QCOMPARE(reloadedTracks.tracks[1]->name, QStringLiteral("Empty"));
    QCOMPARE(TApp::instance()->isAnimationStripVisible(0), true);
    QCOMPARE(TApp::instance()->isAnimationStripVisible(1), false);
  }

  void sameNamedSoundsAreBothKept()
  {
    const QString a = makeSound(QStringLiteral("a"), QStringLiteral("line.wav"), "first sound");
    const QString b = makeSound(QStringLiteral("b"), QStringLiteral("line.wav"), "second sound");
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    auto *track = static_cast<TestAudioTrack *>(m_tracks->addAudioStrip(QStringLiteral("T"), true, true, 1));
    track->addClip(0, a, 0, 0);
    track->addClip(10, b, 0, 0);
    track->addClip(20, a, 0, 0);
    track->addClip(30, path(QStringLiteral("missing.wav")), 0, 0);
    QVERIFY(saveStoryBoard(sb.get(), path(QStringLiteral("snd.qsb")), true));
    QCOMPARE(folderEntries(QStringLiteral("snd")), (QStringList{"line.wav", "line_2.wav"}));

    TestAudioTrackStore reloaded;
    QVERIFY(openStoryBoard(path(QStringLiteral("snd.qsb"))));
    const QList<SoundSequence *> &clips = reloaded.tracks.at(0)->clips;
    QCOMPARE(clips.size(), 3);
    QCOMPARE(clips[0]->getFileName(), QStringLiteral("line.wav"));
    QCOMPARE(clips[1]->getFileName(), QStringLiteral("line_2.wav"));
    QCOMPARE(clips[2]->getFileName(), QStringLiteral("line.wav"));
  }

  void exportV33KeepsTheDocumentsBookkeeping()
  {
    std::unique_ptr<StoryBoard> sb = buildFullStoryBoard(*m_tracks, *m_notes, QString());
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

  void failedSaveKeepsThePreviousDocument()
  {
    const QString file = path(QStringLiteral("safe.qsb"));
    std::unique_ptr<StoryBoard> sb = savedStoryBoard(QStringLiteral("safe.qsb"), {2});
    QVERIFY(sb);
    const QByteArray xml = fileContent(file);
    Sketch *sketch = sb->getScene(0)->getPanel(0)->getSketch();
    // Swap the two drawn layers (a rename cycle), then add one whose picture cannot be written.
    moveLayer(sketch, 1, 2);
    addDrawnLayer(sketch, 42, Placement(), Placement());
    QVERIFY(QDir().mkpath(path(QStringLiteral("safe/safe_1_1_4.png/blocker"))));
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
    QVERIFY(!saveStoryBoard(sb.get(), file, true, nullptr, &error));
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
    QVERIFY(QDir(path(QStringLiteral("safe/safe_1_1_4.png"))).removeRecursively());
    const QList<QImage> expected = allPictures(sb.get());
    QVERIFY2(saveStoryBoard(sb.get(), file, true, nullptr, &error), qPrintable(error));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    compareAll(allPictures(reopened.get()), expected);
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
    {
      StoryboardXmlWriter writer(sb.get(), QFileInfo(file));
      QVERIFY(writer.planImageRenames());
      QVERIFY(fileContent(before) != picture);
    }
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

  void documentsSharingASideFolderAreFound()
  {
    QVERIFY(savedStoryBoard(QStringLiteral("pilot.qsb"), {0}));
    const SideFolder side(QFileInfo(path(QStringLiteral("pilot.final.qsb"))));
    QCOMPARE(side.documentsSharingFolder(), QStringList{path(QStringLiteral("pilot.qsb"))});
  }
};

QTEST_MAIN(TestStoryboardFile)
#include "tst_storyboardfile.moc"
