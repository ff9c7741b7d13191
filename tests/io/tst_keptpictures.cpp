#include "sanitizedbuild.h"
#include "storyboardfixture.h"
#include "trop.h"
#include "unreadablepicture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

#include <csignal>

#include <sys/resource.h>

// Files of the side folder that saves keep as they are: a picture the program said it kept, and any file the
// document does not name, keep their names and bytes through later saves, in this program and in a new start of
// it, whether or not they can be read by then.
class TestKeptPictures : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

  // One scene of two panels, each with a background and one drawn layer, saved as name.qsb.
  bool saveTwoPanels(const QString &name) { return saveTwoPanelBoard(path(name + QStringLiteral(".qsb"))); }

  // Opens the file in a new start of the program, draws on its last panel only and saves over it.
  static bool saveInANewStart(const QString &file)
  {
#ifdef TAVORIN_SAVE_HELPER
    QProcess helper;
    helper.start(QStringLiteral(TAVORIN_SAVE_HELPER), {QStringLiteral("touch"), file});
    return helper.waitForFinished(60000) && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
#else
    Q_UNUSED(file);
    return false;
#endif
  }

  // In this program: opens the file, draws on the last panel only and saves over it.
  static bool saveHere(const QString &file)
  {
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    if (!sb)
      return false;
    drawOnLayer(sb->getPanel(sb->getPanelCount() - 1)->getSketch()->getLayer(0), 800);
    return saveStoryBoard(sb.get(), file, true);
  }

  // What happens to the panel of the layer whose picture was missing, between the opening and the save.
  enum PanelChange
  {
    PanelKept,
    PanelDeletedKeptByUndo,
    PanelDeletedForGood,
    PanelInsertedBefore
  };

private slots:
  void initTestCase()
  {
    testContext();
#ifndef TAVORIN_SAVE_HELPER
    QSKIP("The save helper program is not built.");
#endif
  }

  void keptPictureMadeReadableSurvivesLaterSaves_data()
  {
    QTest::addColumn<bool>("cannotOpen");
    QTest::newRow("permissions given back") << true;
    QTest::newRow("bytes restored from a backup") << false;
  }

  // A picture that cannot be read, drawn on and saved beside under a new name as the user was told; then the user
  // makes it readable again. Two saves in a new start of the program and two in this one, each drawing on the
  // other panel only, leave the file as it was, and the board goes on naming the picture saved beside it.
  void keptPictureMadeReadableSurvivesLaterSaves()
  {
    QFETCH(bool, cannotOpen);
    const QString name = cannotOpen ? QStringLiteral("mode") : QStringLiteral("bytes");
    const QString file = path(name + QStringLiteral(".qsb"));
    QVERIFY(saveTwoPanels(name));
    const QString keptName = name + QStringLiteral("_1_1_2.png");
    const QString besideName = name + QStringLiteral("_1_1_2_2.png");
    const QString kept = path(name + QLatin1Char('/') + keptName);
    const QByteArray drawing = fileContent(kept);
    QVERIFY(!drawing.isEmpty());
    makeUnreadable(kept, cannotOpen);
    {
      const WithoutReadOverride asAUser;
      std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
      QVERIFY(sb);
      drawOnLayer(sb->getPanel(0)->getSketch()->getLayer(1), 33);
      StoryboardXmlWriter writer(sb.get(), QFileInfo(file));
      QVERIFY2(writer.saveToFile(true), qPrintable(writer.errorString()));
      const QString notice = writer.keptPicturesNotice();
      QVERIFY2(notice.contains(QStringLiteral("%1 as %2").arg(keptName, besideName)), qPrintable(notice));
    }
    const QByteArray besideBytes = fileContent(path(name + QLatin1Char('/') + besideName));
    QVERIFY(!besideBytes.isEmpty());

    if (cannotOpen)
      QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    else
      QVERIFY(writeFileContent(kept, drawing));
    QCOMPARE(fileContent(kept), drawing);

    for (int i = 0; i < 2; ++i)
      QVERIFY(saveInANewStart(file));
    QCOMPARE(fileContent(kept), drawing);
    for (int i = 0; i < 2; ++i)
      QVERIFY(saveHere(file));
    QCOMPARE(fileContent(kept), drawing);
    const QByteArray xml = fileContent(file);
    QVERIFY(xml.contains("<pixmap>" + besideName.toUtf8() + "</pixmap>"));
    QVERIFY(!xml.contains("<pixmap>" + keptName.toUtf8() + "</pixmap>"));
    QCOMPARE(fileContent(path(name + QLatin1Char('/') + besideName)), besideBytes);
  }

  void pictureUnreadableAtOpenIsToldAsItWas_data()
  {
    QTest::addColumn<bool>("readableAgain");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("notTold");
    QTest::newRow("still unreadable at the save") << false << "cannot be read and"
                                                  << "could not be read when the storyboard was opened";
    QTest::newRow("readable again before the save") << true << "could not be read when the storyboard was opened"
                                                    << "cannot be read and";
  }

  // A picture that nobody may open while the board is read and shown, its layer blank, then drawn on and saved:
  // the picture stays byte for byte, the layer goes beside it, and the notice says what is true of the picture at
  // the save: that it cannot be read, or, once its permissions are given back, that it could not be read when the
  // storyboard was opened.
  void pictureUnreadableAtOpenIsToldAsItWas()
  {
    QFETCH(bool, readableAgain);
    QFETCH(QString, told);
    QFETCH(QString, notTold);
    const QString name = readableAgain ? QStringLiteral("again") : QStringLiteral("still");
    const QString file = path(name + QStringLiteral(".qsb"));
    QVERIFY(saveTwoPanels(name));
    const QString kept = path(name + QLatin1Char('/') + name + QStringLiteral("_1_1_2.png"));
    const QByteArray bytes = fileContent(kept);
    QVERIFY(!bytes.isEmpty());
    makeUnreadable(kept, true);
    const auto readable = [&kept] {
      QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    };
    std::optional<WithoutReadOverride> asAUser;
    asAUser.emplace();
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    Layer *layer = sb->getPanel(0)->getSketch()->getLayer(1);
    QVERIFY(layer->hasUnreadablePicture());
    // Shown, blank.
    layer->getImage();
    if (readableAgain) {
      readable();
      asAUser.reset();
    }
    drawOnLayer(layer, 33);
    StoryboardXmlWriter writer(sb.get(), QFileInfo(file));
    QVERIFY2(writer.saveToFile(true), qPrintable(writer.errorString()));
    asAUser.reset();
    const QString notice = writer.keptPicturesNotice();
    QVERIFY2(notice.contains(name + QStringLiteral("_1_1_2.png as ") + name + QStringLiteral("_1_1_2_2.png")) &&
                 notice.contains(told) && !notice.contains(notTold),
             qPrintable(notice));
    readable();
    QCOMPARE(fileContent(kept), bytes);
  }

  void pictureMissingAtOpenIsKeptOnceBack_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<int>("change");
    // What the saved document names for the layer (nothing once its panel is gone), and what the notice tells.
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("told");
    QTest::newRow("drawn on") << "drawn" << true << int(PanelKept) << "drawn_1_2_2_2.png"
                              << "drawn_1_2_2.png as drawn_1_2_2_2.png";
    QTest::newRow("untouched") << "untouched" << false << int(PanelKept) << "untouched_1_2_2.png" << QString();
    QTest::newRow("drawn on, panel deleted, kept by an undo step")
        << "deleted" << true << int(PanelDeletedKeptByUndo) << QString() << QString();
    QTest::newRow("untouched, panel deleted for good")
        << "gone" << false << int(PanelDeletedForGood) << QString() << QString();
    QTest::newRow("drawn on, panel inserted before")
        << "inserted" << true << int(PanelInsertedBefore) << "inserted_1_3_2.png"
        << "inserted_1_2_2.png as inserted_1_3_2.png";
    QTest::newRow("untouched, panel inserted before")
        << "moved" << false << int(PanelInsertedBefore) << "moved_1_2_2.png" << QString();
  }

  // A picture is away while the board is read (its folder still being copied, or set aside by an interrupted
  // save), its layer shows blank, and the file is back before the save. The save keeps it byte for byte: a layer
  // drawn on is saved beside it under a new numbered name and the user is told both names, an untouched layer goes
  // on naming it, and neither the clean-up of pictures nobody names nor another layer's picture takes its name.
  // A second save, drawing on the layer again, keeps it too.
  void pictureMissingAtOpenIsKeptOnceBack()
  {
    QFETCH(QString, name);
    QFETCH(bool, drawn);
    QFETCH(int, change);
    QFETCH(QString, named);
    QFETCH(QString, told);
    const QString file = path(name + QStringLiteral(".qsb"));
    QVERIFY(saveTwoPanels(name));
    const QString backName = name + QStringLiteral("_1_2_2.png");
    const QString back = path(name + QLatin1Char('/') + backName);
    const QByteArray ink = fileContent(back);
    QVERIFY(!ink.isEmpty());
    const QString away = path(name + QStringLiteral("-away.png"));
    QVERIFY(QFile::rename(back, away));

    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    Halvern::Scene *scene = sb->getScene(0);
    Layer *layer = scene->getPanel(1)->getSketch()->getLayer(1);
    QVERIFY(layer->hasMissingPicture());
    // Shown, blank.
    layer->getImage();
    if (drawn)
      drawOnLayer(layer, 61);
    TSmartPointerT<Halvern::Panel> undoStep;
    if (change == PanelDeletedKeptByUndo)
      undoStep = scene->getPanel(1);
    if (change == PanelDeletedKeptByUndo || change == PanelDeletedForGood) {
      scene->removePanel(1);
      layer = nullptr;
    }
    Layer *inserted = nullptr;
    if (change == PanelInsertedBefore) {
      auto *panel = new Halvern::Panel(nullptr, true);
      scene->insertPanel(panel, 1);
      drawOnLayer(panel->getSketch()->getLayer(0), 70);
      inserted = addDrawnLayer(panel->getSketch(), 71);
    }
    sb->renumberScenes();
    sb->rebuildPanelIndex();
    QVERIFY(QFile::rename(away, back));

    QString notice;
    QVERIFY(saveOverTelling(sb.get(), file, &notice));
    QCOMPARE(fileContent(back), ink);
    if (told.isEmpty())
      QCOMPARE(notice, QString());
    else
      QVERIFY2(notice.contains(told) && notice.contains(QStringLiteral("missing when the storyboard was opened")),
               qPrintable(notice));
    const QByteArray xml = fileContent(file);
    if (!named.isEmpty())
      QVERIFY(xml.contains("<pixmap>" + named.toUtf8() + "</pixmap>"));
    if (named != backName)
      QVERIFY(!xml.contains("<pixmap>" + backName.toUtf8() + "</pixmap>"));
    if (layer)
      QCOMPARE(QFileInfo(layer->imageFile.getQString()).fileName(), named);
    if (inserted)
      QCOMPARE(QFileInfo(inserted->imageFile.getQString()).fileName(), name + QStringLiteral("_1_2_2_2.png"));

    // Drawn on (again) and saved again: an untouched layer's drawing goes beside the file now.
    if (layer)
      drawOnLayer(layer, 62);
    QVERIFY(saveOverTelling(sb.get(), file, &notice));
    QCOMPARE(fileContent(back), ink);
    if (layer && !drawn)
      QVERIFY2(notice.contains(backName + QStringLiteral(" as ")), qPrintable(notice));
    if (!layer)
      return;
    // As saved: what was drawn, cropped to it.
    const QImage saved = layer->getImage();
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    comparePictures(reopened->getPanel(change == PanelInsertedBefore ? 2 : 1)->getSketch()->getLayer(1)->getImage(),
                    saved);
  }

  void fileOfAnySizeAtAPicturesNameIsNotReadWhole_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("addressSpace");
    QTest::addColumn<bool>("underAnotherName");
    const qint64 gigabyte = qint64(1) << 30;
    QTest::newRow("its layer drawn on and saved over") << "huge" << 3 * gigabyte << 2 * gigabyte << false;
    QTest::newRow("untouched, saved under another name on a disk that fills up")
        << "copied" << 3 * gigabyte / 2 << gigabyte << true;
  }

  // A sparse file larger than the program may map stands at a layer's picture's name. In another process whose
  // address space is limited below the file's size, the layer is drawn on and the board saved over its file: the save
  // goes, the drawing is saved beside the file, which is kept as it was, and the user is told. Or the other panel is
  // drawn on and the board saved under another name, which copies the file as it is, on a disk that fills up before
  // the copy is whole (cheaper than a copy of that size): the save refuses with the system's reason and makes nothing.
  void fileOfAnySizeAtAPicturesNameIsNotReadWhole()
  {
#if defined(SANITIZED_BUILD) || !defined(TAVORIN_SAVE_HELPER)
    QSKIP("A sanitizer maps more address space than any limit that lets a save run.");
#else
    QFETCH(QString, name);
    QFETCH(qint64, fileSize);
    QFETCH(qint64, addressSpace);
    QFETCH(bool, underAnotherName);
    const QString file = path(name + QStringLiteral(".qsb"));
    QVERIFY(saveTwoPanels(name));
    const QByteArray document = fileContent(file);
    const QString hugeName = name + QStringLiteral("_1_1_2.png");
    const QString huge = path(name + QLatin1Char('/') + hugeName);
    {
      QFile sparse(huge);
      QVERIFY(sparse.open(QIODevice::WriteOnly | QIODevice::Truncate) && sparse.resize(fileSize));
    }
    const QString copy = path(name + QStringLiteral("-copy.qsb"));
    QProcess helper;
    // Few arenas of the C library's allocator, each of which takes address space of its own on a thread's first use.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
    helper.setProcessEnvironment(environment);
    helper.setChildProcessModifier([addressSpace, underAnotherName] {
      const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
      setrlimit(RLIMIT_AS, &limit);
      if (underAnotherName) {
        // A write past the size fails as on a full disk, rather than ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileLimit{rlim_t(64) << 20, rlim_t(64) << 20};
        setrlimit(RLIMIT_FSIZE, &fileLimit);
      }
    });
    QStringList arguments{QStringLiteral("draw"), file, underAnotherName ? QStringLiteral("1") : QStringLiteral("0")};
    if (underAnotherName)
      arguments << copy;
    helper.start(QStringLiteral(TAVORIN_SAVE_HELPER), arguments);
    const bool ended = helper.waitForFinished(120000);
    if (!ended)
      helper.kill();
    const QByteArray told = helper.readAllStandardOutput() + helper.readAllStandardError();
    QVERIFY2(ended && helper.exitStatus() == QProcess::NormalExit, told.constData());
    QCOMPARE(QFileInfo(huge).size(), fileSize);
    if (underAnotherName) {
      QVERIFY2(helper.exitCode() == 1 && told.contains("File too large"), told.constData());
      QVERIFY(!QFileInfo::exists(copy));
      const QDir copyFolder(path(name + QStringLiteral("-copy")));
      QCOMPARE(copyFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
      QCOMPARE(fileContent(file), document);
      return;
    }
    QVERIFY2(helper.exitCode() == 0, told.constData());
    QVERIFY2(told.contains((hugeName + QStringLiteral(" as ") + name + QStringLiteral("_1_1_2_2.png")).toUtf8()),
             told.constData());
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    Layer *drawn = reopened->getPanel(0)->getSketch()->getLayer(1);
    QCOMPARE(QFileInfo(drawn->imageFile.getQString()).fileName(), name + QStringLiteral("_1_1_2_2.png"));
    QVERIFY(!TRop::computeBBox(drawn->getImage()).isEmpty());
#endif
  }

  // A plain file the document does not name, where a new panel's picture would go, is not the save's to replace:
  // the new picture takes a numbered name beside it and the file stays, through a reopen and another save.
  void fileTheDocumentDoesNotNameKeepsItsName()
  {
    const QString file = path(QStringLiteral("theirs.qsb"));
    QVERIFY(saveTwoPanels(QStringLiteral("theirs")));
    const QString theirs = path(QStringLiteral("theirs/theirs_1_3_1.png"));
    QImage picture(32, 24, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    QVERIFY(picture.save(theirs));
    const QByteArray bytes = fileContent(theirs);

    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    auto *added = new Halvern::Panel(nullptr, true);
    sb->getScene(0)->insertPanel(added, 2);
    drawOnLayer(added->getSketch()->getLayer(0), 55);
    sb->renumberScenes();
    sb->rebuildPanelIndex();
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), file, true, nullptr, &error), qPrintable(error));
    QCOMPARE(fileContent(theirs), bytes);
    QVERIFY(fileContent(file).contains("<pixmap>theirs_1_3_1_2.png</pixmap>"));
    QVERIFY(saveInANewStart(file));
    QVERIFY(saveHere(file));
    QCOMPARE(fileContent(theirs), bytes);
    QVERIFY(fileContent(file).contains("<pixmap>theirs_1_3_1_2.png</pixmap>"));
    QVERIFY(openStoryBoard(file));
  }
};

QTEST_MAIN(TestKeptPictures)
#include "tst_keptpictures.moc"
