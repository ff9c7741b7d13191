#include "filebytes.h"
#include "filechecksum.h"
#include "keptpictures.h"
#include "pipeunblocker.h"
#include "storyboardfixture.h"
#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "storyboardxmlreader.h"
#include "tsystem.h"
#include "unreadablepicture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <QScopeGuard>

#include <atomic>
#include <optional>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

// A save journal arrives with a storyboard folder and is outside input: opening a document with a journal that
// none of our saves could have left touches no file, and a failed removal after a save is finished later.
class TestSaveJournal : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  QString m_root;

  QString path(const QString &name) const { return m_root + QLatin1Char('/') + name; }

  // A small storyboard of one panel with a drawn layer, saved under the name into a fresh folder.
  bool savedDocument(const QString &name)
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    StoryBoardBuilder builder(*sb);
    builder.canvas(QSize(64, 48));
    Halvern::Scene *scene = builder.addSceneOfPanels(1);
    Sketch *sketch = scene->getPanel(0)->getSketch();
    drawOnLayer(sketch->getLayer(0), 1);
    addDrawnLayer(sketch, 2);
    builder.finish();
    return saveStoryBoard(sb.get(), path(name), true);
  }

  // Where a save is stopped dead, as a crash would stop it: once it has set the second layer's picture aside, once
  // every new picture went to its place (the document not replaced yet), or once the new document stands.
  enum class StopAt
  {
    SetAside,
    Placed,
    DocumentReplaced
  };

  // Opens the document, draws on a layer (the second unless asked otherwise) and saves it, stopped dead where
  // asked. The layer's pixels as they were saved before, and drawn.
  QImage interruptedSave(const QString &document, StopAt stopAt = StopAt::SetAside, QImage *drawn = nullptr,
                         int layerIndex = 1)
  {
    std::unique_ptr<StoryBoard> sb = openStoryBoard(document);
    if (!sb)
      return QImage();
    Layer *layer = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(layerIndex);
    const QImage saved = layer->getImage();
    drawOnLayer(layer, 9);
    const QString side = SideFolder(QFileInfo(document)).path();
    const QString journalPath = SideFolderJournal::journalPathFor(side);
    const QString temp = SideFolderJournal::documentTempPath(document);
    SideFolderJournal::setStepHook([&](int) {
      switch (stopAt) {
      case StopAt::SetAside:
        return firstSetAside(side).isEmpty();
      case StopAt::Placed:
        return !fileContent(journalPath).endsWith("\nmoving\n") ||
               !QDir(side).entryList({QStringLiteral(".tavorin-new-*")}, QDir::Files | QDir::Hidden).isEmpty();
      case StopAt::DocumentReplaced:
        return !QFileInfo::exists(journalPath) || QFileInfo::exists(temp);
      }
      return true;
    });
    const bool completed = saveStoryBoard(sb.get(), document, true);
    const bool stopped = SideFolderJournal::wasStoppedByHook();
    SideFolderJournal::setStepHook(nullptr);
    // As the save wrote it: cropped to what is drawn.
    if (drawn)
      *drawn = layer->getImage();
    return !completed && stopped && !firstSetAside(side).isEmpty() ? saved : QImage();
  }

  // A storyboard of three panels, each with a drawn background and a drawn layer, saved under the name into a
  // fresh folder.
  bool savedBoardOfPanels(const QString &name)
  {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    StoryBoardBuilder builder(*sb);
    builder.canvas(QSize(64, 48));
    Halvern::Scene *scene = builder.addSceneOfPanels(3);
    for (int k = 0; k < 3; ++k) {
      drawOnLayer(scene->getPanel(k)->getSketch()->getLayer(0), 1 + k);
      addDrawnLayer(scene->getPanel(k)->getSketch(), 10 + k);
    }
    builder.finish();
    return saveStoryBoard(sb.get(), path(name), true);
  }

  // Opens the document, draws on the layer of that index of every panel and saves it, stopped dead before the n-th
  // step after its new document stood. The layers' pixels as the save wrote them; none where it was not stopped.
  QList<QImage> stoppedAfterTheDocument(const QString &document, int layerIndex, int n)
  {
    std::unique_ptr<StoryBoard> sb = openStoryBoard(document);
    if (!sb)
      return {};
    const QList<Halvern::Panel *> panels = sb->getScene(0)->getPanels();
    for (int k = 0; k < panels.size(); ++k)
      drawOnLayer(panels[k]->getSketch()->getLayer(layerIndex), 30 + k);
    const QString journalPath = SideFolderJournal::journalPathFor(SideFolder(QFileInfo(document)).path());
    const QString temp = SideFolderJournal::documentTempPath(document);
    std::atomic<int> after{0};
    SideFolderJournal::setStepHook(
        [&](int) { return !QFileInfo::exists(journalPath) || QFileInfo::exists(temp) || ++after < n; });
    const bool completed = saveStoryBoard(sb.get(), document, true);
    const bool stopped = SideFolderJournal::wasStoppedByHook();
    SideFolderJournal::setStepHook(nullptr);
    QList<QImage> drawn;
    if (completed || !stopped)
      return drawn;
    for (Halvern::Panel *panel : panels)
      drawn << panel->getSketch()->getLayer(layerIndex)->getImage();
    return drawn;
  }

  // Copies the folder with cp -r, which gives every file another identity and time.
  static bool copyFolder(const QString &from, const QString &to)
  {
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), from, to});
    return cp.waitForFinished(-1) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
  }

  // The file that a save set aside first in the side folder, or an empty text.
  static QString firstSetAside(const QString &side)
  {
    const QStringList names = QDir(side).entryList({QStringLiteral(".tavorin-old-1*.tmp")}, QDir::Files | QDir::Hidden);
    return names.isEmpty() ? QString() : side + QLatin1Char('/') + names.first();
  }

  // The file below the folder that holds the bytes, or an empty text.
  static QString fileHolding(const QString &folder, const QByteArray &bytes)
  {
    const QMap<QString, QByteArray> files = FileBytes::below(folder);
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
      if (file.value() == bytes)
        return file.key();
    }
    return QString();
  }

  // A journal of the form saves write, whole: the record's lines, its end, then the mark of the moves where the
  // lines hold one. A "written" line without a checksum gets one.
  static QByteArray journal(QStringList lines)
  {
    const bool moving = lines.removeAll(QStringLiteral("moving")) > 0;
    for (QString &line : lines) {
      if (line.startsWith(QLatin1String("written\t")) && line.count(QLatin1Char('\t')) == 1)
        line += QLatin1Char('\t') + QString(64, QLatin1Char('0'));
    }
    lines.prepend(QStringLiteral("Tavorin save journal 2"));
    lines << QStringLiteral("end");
    if (moving)
      lines << QStringLiteral("moving");
    return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
  }

private slots:
  void initTestCase() { testContext(); }

  void init()
  {
    m_root = m_dir.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction()) +
             QLatin1Char('_') + QString::fromLatin1(QTest::currentDataTag());
    QDir(m_root).removeRecursively();
    QVERIFY(QDir().mkpath(m_root));
  }

  // Canary files beside the document, in a folder the side folder links to and inside the side folder keep
  // their names and contents whatever a hostile journal says, and the document opens as it is.
  void hostileJournalsTouchNothing_data()
  {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("linkTarget");
    QTest::addColumn<QStringList>("lines");
    // With the side folder a link, a journal a save of ours could have written would remove the linked folder's
    // canary.png on the way back.
    QTest::newRow("side folder is a link")
        << "doc.qsb" << "linked"
        << QStringList{"document\tdoc.qsb", "written\t.doc.qsb.saving.tmp", "moving",
                       "place\t.tavorin-new-1.tmp\tcanary.png"};
    QTest::newRow("side folder links to the document's folder")
        << "doc.qsb" << "."
        << QStringList{"document\tdoc.qsb", "written\t.doc.qsb.saving.tmp", "moving",
                       "place\t.tavorin-new-1.tmp\tcanary.png"};
    QTest::newRow("written names a foreign temporary file")
        << "doc.qsb" << "" << QStringList{"document\tdoc.qsb", "written\tvictim.tmp"};
    QTest::newRow("written without a document") << "doc.qsb" << "" << QStringList{"written\t.doc.qsb.saving.tmp"};
    // Taken as a save that wrote no new version, it would be undone, whatever stands.
    QTest::newRow("document without what was written")
        << "doc.qsb" << "" << QStringList{"document\tdoc.qsb", "moving", "place\t.tavorin-new-1.tmp\tcanary.png"};
    QTest::newRow("another document's temporary file")
        << "doc.qsb" << "" << QStringList{"document\tother.qsb", "written\t.other.qsb.saving.tmp"};
    QTest::newRow("journal naming the document itself")
        << "plan.tmp" << "" << QStringList{"document\tplan.tmp", "written\tplan.tmp"};
    // Renames into and out of aside names that no save makes: a file of the folder renamed to an aside name on
    // the way back, then removed with what was moved aside.
    QTest::newRow("place from an aside name nobody moved")
        << "doc.qsb" << ""
        << QStringList{"document\tdoc.qsb", "written\t.doc.qsb.saving.tmp", "moving",
                       "place\t.tavorin-old-7.tmp\tcanary.png"};
    QTest::newRow("aside from an aside name")
        << "doc.qsb" << ""
        << QStringList{"aside\t.tavorin-old-3.tmp\t.tavorin-old-4.tmp", "place\t.tavorin-new-1.tmp\tcanary.png"};
    QTest::newRow("aside to a plain name")
        << "doc.qsb" << "" << QStringList{"aside\tcanary.png\tcanary-old.png"};
    QTest::newRow("place to an aside name")
        << "doc.qsb" << ""
        << QStringList{"document\tdoc.qsb", "written\t.doc.qsb.saving.tmp", "moving",
                       "place\t.tavorin-new-1.tmp\t.tavorin-old-9.tmp"};
    QTest::newRow("one name placed twice")
        << "doc.qsb" << ""
        << QStringList{"document\tdoc.qsb", "written\t.doc.qsb.saving.tmp", "moving",
                       "place\t.tavorin-new-1.tmp\tcanary.png", "place\t.tavorin-new-1.tmp\tcanary.png"};
    QTest::newRow("unknown line") << "doc.qsb" << "" << QStringList{"remove\tcanary.png"};
  }

  void hostileJournalsTouchNothing()
  {
    QFETCH(QString, document);
    QFETCH(QString, linkTarget);
    QFETCH(QStringList, lines);
    QVERIFY(savedDocument(document));
    const QString side = path(QFileInfo(document).baseName());
    if (!linkTarget.isEmpty()) {
#ifdef Q_OS_WIN
      QSKIP("Links to folders are not made here.");
#endif
      QVERIFY(QDir(side).removeRecursively());
      if (linkTarget != QLatin1String("."))
        QVERIFY(QDir().mkpath(path(linkTarget)));
      QVERIFY(QFile::link(linkTarget, side));
    }
    const QString linked = linkTarget.isEmpty() ? side : path(linkTarget);
    for (const QString &name : {QStringLiteral("canary.png"), QStringLiteral(".tavorin-old-7.tmp"),
                                QStringLiteral(".tavorin-old-9.tmp"), QStringLiteral(".tavorin-old-3.tmp")})
      QVERIFY(writeFileContent(linked + QLatin1Char('/') + name, "canary " + name.toUtf8()));
    for (const QString &name : {QStringLiteral("victim.tmp"), QStringLiteral("canary.png"),
                                QStringLiteral(".other.qsb.saving.tmp"), QStringLiteral(".doc.qsb.saving.tmp")})
      QVERIFY(writeFileContent(path(name), "canary " + name.toUtf8()));
    const QString journalPath = SideFolderJournal::journalPathFor(side);
    QVERIFY(writeFileContent(journalPath, journal(lines)));
    const QMap<QString, QByteArray> before = FileBytes::below(m_root);

    QFile file(path(document));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    StoryboardXmlReader reader(sb.get(), QFileInfo(path(document)));
    QVERIFY2(reader.readStoryboard(&file), qPrintable(reader.errorString()));
    QCOMPARE(reader.interruptedSave(), InterruptedSave::None);
    QVERIFY(reader.ignoredJournalWarning().contains(QDir::toNativeSeparators(journalPath)));
    QCOMPARE(FileBytes::below(m_root), before);
    QCOMPARE(sb->getScene(0)->getPanel(0)->getSketch()->getLayerCount(), 2);
  }

#ifndef Q_OS_WIN
  // A journal that is no plain file, or far too large to be one of ours, is not read: the open does not block
  // or fill the memory, and warns. The reason given tells that it was turned away before a byte was read.
  void journalsThatAreNoPlainFilesOpenAtOnce_data()
  {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe") << "pipe" << "It is not a plain file.";
    QTest::newRow("link to an endless device") << "zero" << "It is a link.";
    QTest::newRow("line of 64 MB") << "long line" << "It is too large.";
    QTest::newRow("folder") << "folder" << "It is a folder.";
  }

  void journalsThatAreNoPlainFilesOpenAtOnce()
  {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QString journalPath = SideFolderJournal::journalPathFor(path(QStringLiteral("doc")));
    if (kind == QLatin1String("pipe")) {
      QCOMPARE(::mkfifo(QFile::encodeName(journalPath).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
      QVERIFY(QFile::link(QStringLiteral("/dev/zero"), journalPath));
    } else if (kind == QLatin1String("folder")) {
      QVERIFY(QDir().mkpath(journalPath));
    } else {
      QFile file(journalPath);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("Tavorin save journal 2\nwritten\t");
      const QByteArray block(1 << 20, 'x');
      for (int i = 0; i < 64; ++i)
        file.write(block);
      file.write(".tmp\n");
    }
    QFile file(path(QStringLiteral("doc.qsb")));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    StoryboardXmlReader reader(sb.get(), QFileInfo(path(QStringLiteral("doc.qsb"))));
    {
      const PipeUnblocker unblocker(journalPath);
      QVERIFY(reader.readStoryboard(&file));
      QVERIFY2(!unblocker.released(), "the open waited on the pipe");
    }
    QVERIFY(reader.ignoredJournalWarning().contains(QDir::toNativeSeparators(journalPath)));
    QVERIFY2(reader.ignoredJournalWarning().contains(reason), qPrintable(reader.ignoredJournalWarning()));
    QCOMPARE(reader.interruptedSave(), InterruptedSave::None);
    QVERIFY(QFileInfo(journalPath).exists() || QFileInfo(journalPath).isSymLink());
  }
#endif

#ifndef Q_OS_WIN
  // A link where a save writes its journal or its new document, to a file outside the folder or to none, is
  // replaced rather than written through: the file outside stays as it was, or is never made, and the save
  // succeeds.
  void linksWhereTheSaveWritesAreNotFollowed_data()
  {
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<bool>("afterRecovery");
    QTest::newRow("journal, to a file") << "doc.savejournal" << false << false;
    QTest::newRow("journal, dangling") << "doc.savejournal" << true << false;
    // The recovery that begins a save removes the temporary files of earlier saves: these links are put there
    // once it is done, before the save writes.
    QTest::newRow("document's temporary file, to a file") << ".doc.qsb.saving.tmp" << false << true;
    QTest::newRow("document's temporary file, dangling") << ".doc.qsb.saving.tmp" << true << true;
    QTest::newRow("journal's temporary file, to a file") << ".doc.savejournal.tmp" << false << true;
  }

  void linksWhereTheSaveWritesAreNotFollowed()
  {
    QFETCH(QString, linkName);
    QFETCH(bool, dangling);
    QFETCH(bool, afterRecovery);
    const QString file = path(QStringLiteral("doc.qsb"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString canary = outside.filePath(QStringLiteral("canary.txt"));
    if (!dangling)
      QVERIFY(writeFileContent(canary, "canary"));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    if (!afterRecovery)
      QVERIFY(QFile::link(canary, path(linkName)));
    Layer *layer = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
    drawOnLayer(layer, 9);
    {
      StoryboardXmlWriter writer(sb.get(), QFileInfo(file));
      if (afterRecovery)
        QVERIFY(QFile::link(canary, path(linkName)));
      QVERIFY2(writer.saveToFile(true), qPrintable(writer.errorString()));
    }
    // As saved: cropped to what is drawn.
    const QImage drawn = layer->getImage();
    if (dangling)
      QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    else
      QCOMPARE(fileContent(canary), QByteArray("canary"));
    QVERIFY(!QFileInfo(path(linkName)).isSymLink());
    QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(path(QStringLiteral("doc")))));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), drawn);
  }
#endif

  // A folder where the journal goes makes the save fail with a message that says so and names it; the document
  // stays as it was.
  void folderInThePlaceOfTheJournalIsNamed()
  {
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QString journalPath = SideFolderJournal::journalPathFor(path(QStringLiteral("doc")));
    QVERIFY(QDir().mkpath(journalPath));
    const QByteArray xml = fileContent(path(QStringLiteral("doc.qsb")));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(path(QStringLiteral("doc.qsb")));
    QVERIFY(sb);
    drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1), 9);
    QString error;
    QVERIFY(!saveStoryBoard(sb.get(), path(QStringLiteral("doc.qsb")), true, nullptr, &error));
    QVERIFY2(error.contains(journalPath) && error.contains(QStringLiteral("A folder has the name of the save journal")),
             qPrintable(error));
    QCOMPARE(fileContent(path(QStringLiteral("doc.qsb"))), xml);
    QVERIFY(QFileInfo(journalPath).isDir());
  }

  // A file moved aside by a save that cannot be removed once the new document stands leaves the save a success;
  // the journal keeps naming it, and the next save (or open) removes it.
  void asideFileThatCannotBeRemovedGoesLater_data()
  {
    QTest::addColumn<bool>("byOpen");
    QTest::newRow("next save") << false;
    QTest::newRow("next open") << true;
  }

  void asideFileThatCannotBeRemovedGoesLater()
  {
    QFETCH(bool, byOpen);
    const QString file = path(QStringLiteral("doc.qsb"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    // A drawing replaces the layer's picture, whose old file is moved aside.
    Layer *layer = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
    drawOnLayer(layer, 9);
    int refused = 0;
    SideFolderJournal::setAsideRemovalHook([&refused](const QString &) {
      ++refused;
      return false;
    });
    QString error;
    const bool saved = saveStoryBoard(sb.get(), file, true, nullptr, &error);
    SideFolderJournal::setAsideRemovalHook(nullptr);
    QVERIFY2(saved, qPrintable(error));
    QVERIFY(refused > 0);
    // As saved: cropped to what is drawn.
    const QImage drawn = layer->getImage();
    const QDir side(path(QStringLiteral("doc")));
    const QStringList asideNames{QStringLiteral(".tavorin-old-*.tmp")};
    QVERIFY(!side.entryList(asideNames, QDir::Files | QDir::Hidden).isEmpty());

    if (byOpen) {
      sb.reset();
      sb = openStoryBoard(file);
      QVERIFY(sb);
    } else {
      QVERIFY(saveStoryBoard(sb.get(), file, true));
    }
    QCOMPARE(side.entryList(asideNames, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(side.path())));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(file);
    QVERIFY(reopened);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), drawn);
  }

  // A rename the system refuses names both files and gives its reason as one sentence: Qt's own reason ends in
  // a full stop of its own, which the message does not double.
  void refusedRenameIsOneSentence()
  {
    const QString file = path(QStringLiteral("doc.qsb"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QByteArray xml = fileContent(file);
    std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
    QVERIFY(sb);
    drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1), 9);
    // The new pictures vanish once they are on the disk and the journal names them, before they go to their
    // places, as if someone removed them.
    const QDir side(path(QStringLiteral("doc")));
    const QString journalPath = SideFolderJournal::journalPathFor(side.path());
    SideFolderJournal::setStepHook([&side, &journalPath](int) {
      if (!QFileInfo::exists(journalPath))
        return true;
      for (const QString &name : side.entryList({QStringLiteral(".tavorin-new-*")}, QDir::Files | QDir::Hidden))
        QFile::remove(side.filePath(name));
      return true;
    });
    QString error;
    const bool saved = saveStoryBoard(sb.get(), file, true, nullptr, &error);
    SideFolderJournal::setStepHook(nullptr);
    QVERIFY(!saved);
    QVERIFY2(error.startsWith(QStringLiteral("Cannot rename file ")), qPrintable(error));
    QVERIFY2(error.endsWith(QLatin1Char('.')) && !error.endsWith(QStringLiteral("..")), qPrintable(error));
    QCOMPARE(fileContent(file), xml);
  }

#ifndef Q_OS_WIN
  void journalLeftAloneStopsTheSave_data()
  {
    QTest::addColumn<QString>("journalCase");
    QTest::addColumn<QString>("told");
    QTest::newRow("an interrupted save's, that cannot be read")
        << "unreadable" << QString::fromLocal8Bit(std::strerror(EACCES));
    QTest::newRow("another storyboard's of the same folder") << "other document" << "doc.v2.qsb";
    QTest::newRow("not well formed") << "not well formed" << "It is not a journal this program wrote";
    QTest::newRow("cut short") << "cut short" << "It is cut short.";
  }

  // A journal that the recovery leaves alone records a save that is neither finished nor undone, which a save
  // would lose by replacing it. The opening says why it was left alone; the save is refused, naming the journal
  // and its reason, and changes nothing. Once the journal can be read, the interrupted save is undone.
  void journalLeftAloneStopsTheSave()
  {
    QFETCH(QString, journalCase);
    QFETCH(QString, told);
    const QString document = path(QStringLiteral("doc.qsb"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QString side = path(QStringLiteral("doc"));
    const QString journalPath = SideFolderJournal::journalPathFor(side);
    QImage savedBefore;
    if (journalCase == QLatin1String("unreadable")) {
      savedBefore = interruptedSave(document);
      QVERIFY(!savedBefore.isNull());
      QVERIFY(QFile::setPermissions(journalPath, QFileDevice::Permissions()));
    } else if (journalCase == QLatin1String("other document")) {
      QVERIFY(writeFileContent(path(QStringLiteral("doc.v2.qsb")), fileContent(document)));
      QVERIFY(writeFileContent(side + QStringLiteral("/.tavorin-old-3.tmp"), "the other storyboard's picture"));
      QVERIFY(writeFileContent(journalPath, journal({QStringLiteral("document\tdoc.v2.qsb"),
                                                     QStringLiteral("written\t.doc.v2.qsb.saving.tmp"),
                                                     QStringLiteral("aside\tdoc_1_1_2.png\t.tavorin-old-3.tmp")})));
    } else if (journalCase == QLatin1String("cut short")) {
      savedBefore = interruptedSave(document);
      QVERIFY(!savedBefore.isNull());
      // Whole lines up to the first picture set aside: every line a save writes, but not the record's end.
      const QByteArray bytes = fileContent(journalPath);
      const int cut = int(bytes.indexOf("\naside\t"));
      QVERIFY(cut > 0);
      QVERIFY(writeFileContent(journalPath, bytes.left(bytes.indexOf('\n', cut + 1) + 1)));
    } else {
      QVERIFY(writeFileContent(journalPath, "not a journal"));
    }
    const QMap<QString, QByteArray> before = FileBytes::below(m_root);

    {
      const WithoutReadOverride asAnotherUser;
      QFile file(document);
      QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
      std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
      StoryboardXmlReader reader(sb.get(), QFileInfo(document));
      QVERIFY2(reader.readStoryboard(&file), qPrintable(reader.errorString()));
      const QString warning = reader.ignoredJournalWarning();
      QVERIFY2(warning.contains(journalPath) && warning.contains(told), qPrintable(warning));
      QCOMPARE(warning.contains(QStringLiteral("it is not the record")), journalCase == QLatin1String("not well formed"));
      drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1), 5);
      QString error;
      QVERIFY(!saveStoryBoard(sb.get(), document, true, nullptr, &error));
      QVERIFY2(error.startsWith(QStringLiteral("Cannot save doc.qsb now: the file %1 ").arg(journalPath)) &&
                   error.contains(told) && error.contains(QStringLiteral("Nothing was changed;")),
               qPrintable(error));
    }
    QCOMPARE(FileBytes::below(m_root), before);

    if (journalCase == QLatin1String("unreadable")) {
      QVERIFY(QFile::setPermissions(journalPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
      std::unique_ptr<StoryBoard> reopened = openStoryBoard(document);
      QVERIFY(reopened);
      comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), savedBefore);
      QVERIFY(!QFileInfo::exists(journalPath));
    }
  }

  // The journal of a save takes the document's owner, group and mode, as its pictures take theirs, whatever the
  // process's umask: another user who may save the storyboard may also finish or undo that save.
  void journalKeepsTheDocumentsOwnerAndMode()
  {
    const QString document = path(QStringLiteral("doc.qsb"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QByteArray name = QFile::encodeName(document);
    QCOMPARE(::chmod(name.constData(), 0664), 0);
    // The group of another user, where this one may give it.
    if (::geteuid() == 0)
      QCOMPARE(::chown(name.constData(), uid_t(-1), 65534), 0);
    struct stat documentStatus {};
    QCOMPARE(::stat(name.constData(), &documentStatus), 0);
    const mode_t umaskBefore = ::umask(077);
    auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    QVERIFY(!interruptedSave(document).isNull());
    struct stat journalStatus {};
    const QString journalPath = SideFolderJournal::journalPathFor(path(QStringLiteral("doc")));
    QCOMPARE(::stat(QFile::encodeName(journalPath).constData(), &journalStatus), 0);
    QCOMPARE(journalStatus.st_mode & 07777, mode_t(0664));
    QCOMPARE(journalStatus.st_uid, documentStatus.st_uid);
    QCOMPARE(journalStatus.st_gid, documentStatus.st_gid);
  }
#endif

  // What a killed save set aside (the only copy of a picture as last saved) outlives whatever becomes of its
  // record: moved away or removed, cut short at any line, replaced by a link, a save that cannot be undone whole
  // (something at the picture's name, a folder this user cannot write), a document that is not the one the save
  // wrote, a record naming another document. The picture's bytes stay through the next opening and save; where
  // they are not back at its name the user is told where they are; and where a save is refused, doing what the
  // refusal says leads to a save.
  void setAsidePictureOutlivesWhatBecomesOfItsRecord_data()
  {
    QTest::addColumn<QString>("damage");
    QTest::newRow("record moved away") << "moved away";
    QTest::newRow("record removed") << "removed";
    QTest::newRow("record cut short at each line's end") << "cut short";
    QTest::newRow("record replaced by a link") << "link";
    QTest::newRow("a file at the picture's name") << "file at its name";
    QTest::newRow("a folder at the picture's name") << "folder at its name";
#ifndef Q_OS_WIN
    QTest::newRow("a side folder this user cannot write") << "folder not writable";
#endif
    QTest::newRow("document's temporary file removed after the moves") << "temporary removed";
    QTest::newRow("record naming another document that stands") << "another document";
  }

  void setAsidePictureOutlivesWhatBecomesOfItsRecord()
  {
    QFETCH(QString, damage);
    const QString root = m_root;
    auto restoreRoot = qScopeGuard([this, root] { m_root = root; });
    // A record cut short is tried at every end of a line before its own end.
    for (int cut = 1;; ++cut) {
      m_root = root + QStringLiteral("/%1").arg(cut);
      QVERIFY(QDir().mkpath(m_root));
      const bool more = setAsidePictureOutlivesDamage(damage, cut);
      if (QTest::currentTestFailed())
        return;
      if (!more)
        break;
    }
  }

  // A killed save set a picture aside, and an older version of the picture was put at its name since: the board
  // opens showing that version (the save cannot be undone whole), the next save is refused until it is moved away,
  // and the save after it puts the picture set aside back. That picture is not the file the layer was read from:
  // its bytes stay. A layer drawn on is saved beside it under a numbered name, both names told; an untouched layer
  // goes on naming it. What is drawn later on a layer that showed the older version goes beside it too; a layer that
  // never showed a picture shows the one back, and what is drawn on it replaces it.
  void adviceFollowedKeepsThePictureSetAside_data()
  {
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("keptAtLast"); // whether the picture set aside stays through a save drawing on its layer
    QTest::newRow("drawn on") << "drawn on" << true;
    QTest::newRow("shown, drawn on after the save") << "shown" << true;
    QTest::newRow("never shown") << "never shown" << false;
  }

  void adviceFollowedKeepsThePictureSetAside()
  {
    QFETCH(QString, use);
    QFETCH(bool, keptAtLast);
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString picture = path(QStringLiteral("doc/doc_1_1_2.png"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QByteArray savedBytes = fileContent(picture);
    const QImage savedPixels = interruptedSave(document);
    QVERIFY(!savedPixels.isNull());
    QImage older = savedPixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    older.fill(QColor(200, 40, 40));
    QVERIFY(older.save(picture, "PNG"));
    const QByteArray olderBytes = fileContent(picture);

    std::unique_ptr<StoryBoard> sb = openStoryBoard(document);
    QVERIFY(sb);
    Sketch *sketch = sb->getScene(0)->getPanel(0)->getSketch();
    Layer *layer = sketch->getLayer(1);
    if (use != QLatin1String("never shown"))
      comparePictures(layer->getImage(), older);
    const bool drawn = use == QLatin1String("drawn on");
    drawOnLayer(drawn ? layer : sketch->getLayer(0), 21);
    QStringList told;
    QVERIFY(!saveStoryBoard(sb.get(), document, true, nullptr, nullptr, &told));
    QVERIFY2(told.last().contains(QStringLiteral("move or rename what has their names")), qPrintable(told.last()));
    const QString moved = path(QStringLiteral("older.png"));
    QVERIFY(QFile::rename(picture, moved));
    told.clear();
    QVERIFY2(saveStoryBoard(sb.get(), document, true, nullptr, nullptr, &told), qPrintable(told.last()));
    told.removeAll(QString());
    QString notice = told.join(QLatin1Char('\n'));

    QCOMPARE(fileContent(picture), savedBytes);
    QCOMPARE(fileContent(moved), olderBytes);
    QByteArray xml = fileContent(document);
    if (drawn) {
      QVERIFY(xml.contains("<pixmap>doc_1_1_2_2.png</pixmap>"));
      QVERIFY(!xml.contains("<pixmap>doc_1_1_2.png</pixmap>"));
      QVERIFY2(notice.contains(QStringLiteral("doc_1_1_2.png as doc_1_1_2_2.png")), qPrintable(notice));
    } else {
      QVERIFY(xml.contains("<pixmap>doc_1_1_2.png</pixmap>"));
      QVERIFY2(!notice.contains(QStringLiteral("doc_1_1_2_2.png")), qPrintable(notice));
    }
    // Read by a board of its own, a picture would be that board's layer's to replace from then on: the pixels are
    // read from the file alone until the last save.
    comparePictures(QImage(path(drawn ? QStringLiteral("doc/doc_1_1_2_2.png") : QStringLiteral("doc/doc_1_1_2.png"))),
                    drawn ? layer->getImage() : savedPixels);

    // Drawn on again and saved.
    drawOnLayer(layer, 22);
    told.clear();
    QVERIFY(saveStoryBoard(sb.get(), document, true, nullptr, nullptr, &told));
    told.removeAll(QString());
    notice = told.join(QLatin1Char('\n'));
    xml = fileContent(document);
    if (keptAtLast) {
      QCOMPARE(fileContent(picture), savedBytes);
      QVERIFY(xml.contains("<pixmap>doc_1_1_2_2.png</pixmap>"));
      QVERIFY(!xml.contains("<pixmap>doc_1_1_2.png</pixmap>"));
      if (!drawn)
        QVERIFY2(notice.contains(QStringLiteral("doc_1_1_2.png as doc_1_1_2_2.png")), qPrintable(notice));
    } else {
      QVERIFY(fileContent(picture) != savedBytes);
      QVERIFY(xml.contains("<pixmap>doc_1_1_2.png</pixmap>"));
      QCOMPARE(notice, QString());
    }
    const QImage shown = layer->getImage();
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(document);
    QVERIFY(reopened);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), shown);
  }

  // A board renamed after a save of it was killed opens and saves, with nothing lost, whether the killed save's
  // new version was complete (its last steps are done) or not (it is undone).
  void renamedBoardSavesAndLosesNothing_data()
  {
    QTest::addColumn<bool>("newVersionStood");
    QTest::newRow("killed before its new version stood") << false;
    QTest::newRow("killed after its new version stood") << true;
  }

  void renamedBoardSavesAndLosesNothing()
  {
    QFETCH(bool, newVersionStood);
    const QString document = path(QStringLiteral("doc.qsb"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    QImage drawn;
    const QImage savedBefore =
        interruptedSave(document, newVersionStood ? StopAt::DocumentReplaced : StopAt::SetAside, &drawn);
    QVERIFY(!savedBefore.isNull());
    const QString renamed = path(QStringLiteral("doc.final.qsb"));
    QVERIFY(QFile::rename(document, renamed));

    QStringList told;
    std::unique_ptr<StoryBoard> sb = openStoryBoard(renamed, nullptr, &told);
    QVERIFY(sb);
    const QString notice = told.join(QLatin1Char('\n'));
    QVERIFY2(notice.contains(QStringLiteral("The last save of doc.qsb")) &&
                 notice.contains(newVersionStood ? QStringLiteral("the version it wrote is doc.final.qsb now")
                                                 : QStringLiteral("That save has been undone")),
             qPrintable(notice));
    const QImage expected = newVersionStood ? drawn : savedBefore;
    comparePictures(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), expected);
    drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(0), 4);
    const QImage background = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(0)->getImage();
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), renamed, true, nullptr, &error), qPrintable(error));

    const QString side = path(QStringLiteral("doc"));
    QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(side)));
    QCOMPARE(QDir(side).entryList({QStringLiteral(".tavorin-*")}, QDir::Files | QDir::Hidden), QStringList());
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(renamed);
    QVERIFY(reopened);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(0)->getImage(), background);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), expected);
  }

#ifndef Q_OS_WIN
  // An undoing that cannot remove the record it acted on, where the storyboard's folder is shared with the sticky
  // bit and the record is another user's, or where that folder cannot be written: the pictures set aside are back,
  // the user is told that the record stands and a save is refused; every later opening changes nothing, until one
  // that may remove the record says that the save is undone.
  void undoThatCannotRemoveItsRecordRunsAgain_data()
  {
    QTest::addColumn<bool>("sticky");
    QTest::newRow("shared folder with the sticky bit, another user's record") << true;
    QTest::newRow("storyboard's folder not writable") << false;
  }

  void undoThatCannotRemoveItsRecordRunsAgain()
  {
    QFETCH(bool, sticky);
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString side = path(QStringLiteral("doc"));
    const QString picture = side + QStringLiteral("/doc_1_1_2.png");
    const QString journalPath = SideFolderJournal::journalPathFor(side);
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QByteArray savedBytes = fileContent(picture);
    // Killed once its new picture was in place.
    const QImage savedBefore = interruptedSave(document, StopAt::Placed);
    QVERIFY(!savedBefore.isNull());
    QVERIFY(fileContent(picture) != savedBytes);
    const QByteArray folder = QFile::encodeName(m_root);
    auto restoreFolder = qScopeGuard([folder] {
      ::chown(folder.constData(), ::geteuid(), ::getegid());
      ::chmod(folder.constData(), 0755);
    });
    if (sticky) {
      QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
      QCOMPARE(::chmod(folder.constData(), 01777), 0);
      QCOMPARE(::chown(QFile::encodeName(journalPath).constData(), 65534, 65534), 0);
    } else {
      QCOMPARE(::chmod(folder.constData(), 0555), 0);
    }
    {
      const WithoutReadOverride asAnotherUser(true);
      QStringList told;
      std::unique_ptr<StoryBoard> sb = openStoryBoard(document, nullptr, &told);
      QVERIFY(sb);
      const QString first = told.join(QLatin1Char('\n'));
      QVERIFY2(first.contains(QStringLiteral("cannot be removed here")) && !first.contains(QStringLiteral("undone")),
               qPrintable(first));
      QCOMPARE(fileContent(picture), savedBytes);
      comparePictures(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), savedBefore);
      const QMap<QString, QByteArray> afterFirst = FileBytes::below(m_root);
      // Opened again, and again: nothing moves or goes.
      for (int again = 0; again < 2; ++again) {
        QVERIFY(openStoryBoard(document));
        QCOMPARE(FileBytes::below(m_root), afterFirst);
      }
      drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(0), 4);
      QString error;
      QVERIFY(!saveStoryBoard(sb.get(), document, true, nullptr, &error));
      // In the shared folder only the record's owner (or an administrator) may remove it; elsewhere whoever may
      // write to the folder.
      const QString whoMay = sticky ? QStringLiteral("have the user \"%1\", who owns that record, or an administrator")
                                          .arg(TSystem::ownerName(TFilePath(journalPath)))
                                    : QStringLiteral("have a user who may write to the folder");
      QVERIFY2(error.contains(whoMay), qPrintable(error));
      QCOMPARE(FileBytes::below(m_root), afterFirst);
    }
    restoreFolder.dismiss();
    ::chown(folder.constData(), ::geteuid(), ::getegid());
    ::chmod(folder.constData(), 0755);
    QStringList told;
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(document, nullptr, &told);
    QVERIFY(reopened);
    QVERIFY2(told.contains(SideFolderJournal::recoveryMessage(InterruptedSave::RolledBack, document)),
             qPrintable(told.join(QLatin1Char('\n'))));
    QVERIFY(!QFileInfo::exists(journalPath));
    QCOMPARE(QDir(side).entryList({QStringLiteral(".tavorin-*")}, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(fileContent(picture), savedBytes);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), savedBefore);
  }
#endif

#ifndef Q_OS_WIN
  // Another user's save of a board in folders shared with the sticky bit, killed at each stage: a user who is not the
  // files' owner cannot move them, and is told so with the system's reason (never a copy's), the name of the user
  // who owns them, and nothing promised that this user's next opening would do. Nothing is copied or moved. Opened
  // as the advice says (by an administrator here), the save is finished or undone, and the board saves whole.
  void stickyFolderAdviceNamesTheOwner_data()
  {
    QTest::addColumn<int>("stopAt");
    QTest::newRow("killed once a picture was set aside") << int(StopAt::SetAside);
    QTest::newRow("killed once the new pictures were in place") << int(StopAt::Placed);
    QTest::newRow("killed once the new document stood") << int(StopAt::DocumentReplaced);
  }

  void stickyFolderAdviceNamesTheOwner()
  {
    QFETCH(int, stopAt);
    const bool finished = StopAt(stopAt) == StopAt::DocumentReplaced;
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString side = path(QStringLiteral("doc"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    QImage drawn;
    const QImage savedBefore = interruptedSave(document, StopAt(stopAt), &drawn);
    QVERIFY(!savedBefore.isNull());
    const QString owner = TSystem::ownerName(TFilePath(m_root));
    // Every file and both folders go to another user, the folders shared with the sticky bit.
    QStringList everything{m_root, side};
    for (const QString &folder : {m_root, side}) {
      for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        everything << folder + QLatin1Char('/') + name;
    }
    for (const QString &file : std::as_const(everything))
      QCOMPARE(::lchown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    for (const QString &folder : {m_root, side})
      QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    std::optional<QScopeGuard<std::function<void()>>> restore;
    restore.emplace([everything] {
      for (const QString &file : everything)
        ::lchown(QFile::encodeName(file).constData(), ::geteuid(), ::getegid());
    });
    const QString nobody = TSystem::ownerName(TFilePath(side));
    QVERIFY(nobody != owner && !nobody.isEmpty());
    const QMap<QString, QByteArray> before = FileBytes::below(m_root);
    {
      const WithoutReadOverride asAnotherUser(true);
      QStringList told;
      std::unique_ptr<StoryBoard> sb = openStoryBoard(document, nullptr, &told);
      QVERIFY(sb);
      drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(0), 4);
      saveStoryBoard(sb.get(), document, true, nullptr, nullptr, &told);
      told.removeAll(QString());
      const QString all = told.join(QLatin1Char('\n'));
      for (const char *untrue : {"Cannot open destination file", "Cannot remove source file", "another file has its name",
                                 "the next opening or save", "a user who may write to the folder"})
        QVERIFY2(!all.contains(QLatin1String(untrue)), qPrintable(all));
      QVERIFY2(all.contains(QStringLiteral("Operation not permitted")), qPrintable(all));
      QVERIFY2(all.contains(nobody), qPrintable(all));
      QMap<QString, QByteArray> after = FileBytes::below(m_root);
      // The lock a save or an opening takes may be new.
      after.remove(SideFolderJournal::lockPathFor(side));
      QMap<QString, QByteArray> expected = before;
      expected.remove(SideFolderJournal::lockPathFor(side));
      QCOMPARE(after, expected);
    }
    QStringList told;
    std::unique_ptr<StoryBoard> sb = openStoryBoard(document, nullptr, &told);
    QVERIFY(sb);
    told.removeAll(QString());
    QCOMPARE(told.join(QLatin1Char('\n')),
             SideFolderJournal::recoveryMessage(finished ? InterruptedSave::Finished : InterruptedSave::RolledBack,
                                                document));
    comparePictures(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), finished ? drawn : savedBefore);
    // The board back with its own user, who draws on it and saves it.
    restore.reset();
    drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(0), 5);
    const QImage background = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(0)->getImage();
    QString error;
    QVERIFY2(saveStoryBoard(sb.get(), document, true, nullptr, &error), qPrintable(error));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(document);
    QVERIFY(reopened);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(0)->getImage(), background);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(),
                    finished ? drawn : savedBefore);
  }
#endif

  // A recovery cut off before any one of its steps (a crash, a power cut), then run again, twice: the document
  // opens as the version the recovery's verdict names, with every picture of it, and the run after a whole one
  // changes nothing. Where the save changed pixels only, so that the new document is the old one byte for byte,
  // the record's mark that the new document stands, or where that mark never reached the disk, every new picture
  // out of its temporary name and the new version out of its own, shows it finished.
  void recoveryStoppedAtEveryStepRunsAgain_data()
  {
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<bool>("sameDocument");
    QTest::addColumn<bool>("marked");
    QTest::newRow("killed once a picture was set aside") << int(StopAt::SetAside) << false << true;
    QTest::newRow("killed once the new pictures were in place") << int(StopAt::Placed) << false << true;
    QTest::newRow("killed once the new document stood") << int(StopAt::DocumentReplaced) << false << true;
    QTest::newRow("killed once the new document stood, its mark not on the disk")
        << int(StopAt::DocumentReplaced) << false << false;
    QTest::newRow("same document, killed once the new pictures were in place") << int(StopAt::Placed) << true << true;
    QTest::newRow("same document, killed once the new document stood")
        << int(StopAt::DocumentReplaced) << true << true;
    QTest::newRow("same document, killed once the new document stood, its mark not on the disk")
        << int(StopAt::DocumentReplaced) << true << false;
  }

  void recoveryStoppedAtEveryStepRunsAgain()
  {
    QFETCH(int, stopAt);
    QFETCH(bool, sameDocument);
    QFETCH(bool, marked);
    const QString root = m_root;
    auto restoreRoot = qScopeGuard([this, root] {
      m_root = root;
      SideFolderJournal::setRecoveryHook(nullptr);
    });
    // The background's element is the same whatever is drawn on it; the drawn layer's records its drawing's box.
    const int layerIndex = sameDocument ? 0 : 1;
    const bool finished = StopAt(stopAt) == StopAt::DocumentReplaced;
    for (int k = 1;; ++k) {
      m_root = root + QStringLiteral("/%1").arg(k);
      QVERIFY(QDir().mkpath(m_root));
      const QString document = path(QStringLiteral("doc.qsb"));
      const QString side = path(QStringLiteral("doc"));
      QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
      const QByteArray before = fileContent(document);
      QImage drawn;
      const QImage savedBefore = interruptedSave(document, StopAt(stopAt), &drawn, layerIndex);
      QVERIFY(!savedBefore.isNull());
      const QString temp = SideFolderJournal::documentTempPath(document);
      const QByteArray written = QFileInfo::exists(temp) ? fileContent(temp) : fileContent(document);
      QCOMPARE(written == before, sameDocument);
      const QString journalPath = SideFolderJournal::journalPathFor(side);
      QCOMPARE(fileContent(journalPath).endsWith("\nplaced\n"), finished);
      if (!marked)
        QVERIFY(writeFileContent(journalPath, fileContent(journalPath).chopped(int(qstrlen("placed\n")))));

      SideFolderJournal::setRecoveryHook([k](int step) { return step < k; });
      QVERIFY(openStoryBoard(document));
      const bool stopped = SideFolderJournal::wasRecoveryStoppedByHook();
      SideFolderJournal::setRecoveryHook(nullptr);

      QFile file(document);
      QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
      std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
      StoryboardXmlReader reader(sb.get(), QFileInfo(document));
      QVERIFY(reader.readStoryboard(&file));
      const QString where = QStringLiteral("recovery stopped before its step %1").arg(k);
      QVERIFY2(reader.ignoredJournalWarning().isEmpty(), qPrintable(where + QStringLiteral(": ") +
                                                                     reader.ignoredJournalWarning()));
      if (reader.interruptedSave() != InterruptedSave::None)
        QVERIFY2((reader.interruptedSave() == InterruptedSave::Finished) == finished, qPrintable(where));
      comparePictures(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(layerIndex)->getImage(),
                      finished ? drawn : savedBefore);
      if (QTest::currentTestFailed()) {
        qWarning("%s", qPrintable(where));
        return;
      }
      QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(side)));
      QVERIFY(!QFileInfo::exists(temp));
      QCOMPARE(QDir(side).entryList({QStringLiteral(".tavorin-*")}, QDir::Files | QDir::Hidden), QStringList());
      const QMap<QString, QByteArray> settled = FileBytes::below(m_root);
      QVERIFY(openStoryBoard(document));
      QCOMPARE(FileBytes::below(m_root), settled);
      if (!stopped)
        break;
    }
  }

#ifndef Q_OS_WIN
  // A link at a picture's name is moved aside as a file is, never followed: the save replaces it, and the file it
  // leads to stays as it was; a save killed once its new picture was in place is undone with the link back.
  void linkAtAPicturesNameIsMovedNotFollowed_data()
  {
    QTest::addColumn<bool>("killed");
    QTest::newRow("saved whole") << false;
    QTest::newRow("killed once the new picture was in place") << true;
  }

  void linkAtAPicturesNameIsMovedNotFollowed()
  {
    QFETCH(bool, killed);
    const QString document = path(QStringLiteral("doc.qsb"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QString picture = path(QStringLiteral("doc/doc_1_1_2.png"));
    const QString outside = path(QStringLiteral("outside.png"));
    QVERIFY(QFile::rename(picture, outside));
    QVERIFY(QFile::link(outside, picture));
    const QByteArray outsideBytes = fileContent(outside);
    if (killed) {
      QVERIFY(!interruptedSave(document, StopAt::Placed).isNull());
      QVERIFY(!QFileInfo(picture).isSymLink());
      QVERIFY(openStoryBoard(document));
      QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(path(QStringLiteral("doc")))));
      QCOMPARE(QFileInfo(picture).symLinkTarget(), outside);
    } else {
      std::unique_ptr<StoryBoard> sb = openStoryBoard(document);
      QVERIFY(sb);
      drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1), 9);
      QString error;
      QVERIFY2(saveStoryBoard(sb.get(), document, true, nullptr, &error), qPrintable(error));
      QVERIFY(!QFileInfo(picture).isSymLink());
      QVERIFY(fileContent(picture) != outsideBytes);
    }
    QCOMPARE(fileContent(outside), outsideBytes);
  }
#endif

  // A whole record, of this form or of the ones earlier versions wrote, naming a new file that is gone while the
  // name it was to be put at holds a file or a folder that the record did not put there: undoing that save leaves
  // what stands there as it is.
  void whatTheRecordDidNotPutStays_data()
  {
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("folder");
    QTest::newRow("a file, this form") << 5 << false;
    QTest::newRow("a folder, this form") << 5 << true;
    QTest::newRow("a file, the fourth form") << 4 << false;
    QTest::newRow("a file, the third form") << 3 << false;
    QTest::newRow("a file, the second form") << 2 << false;
    QTest::newRow("a folder, the second form") << 2 << true;
  }

  void whatTheRecordDidNotPutStays()
  {
    QFETCH(int, form);
    QFETCH(bool, folder);
    const QString document = path(QStringLiteral("doc.qsb"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QString side = path(QStringLiteral("doc"));
    const QString target = side + QStringLiteral("/doc_1_1_3.png");
    if (folder)
      QVERIFY(QDir().mkpath(target) && writeFileContent(target + QStringLiteral("/notes.txt"), "the user's notes"));
    else
      QVERIFY(writeFileContent(target, "a picture of the user's own"));
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(fileContent(document), QCryptographicHash::Sha256).toHex());
    QStringList lines{QStringLiteral("document\tdoc.qsb"), QStringLiteral("written\t.doc.qsb.saving.tmp"),
                      QStringLiteral("moving")};
    QString place = QStringLiteral("place\t.tavorin-new-1.tmp\tdoc_1_1_3.png");
    if (form >= 3) {
      lines.insert(1, QStringLiteral("before\t") + hash);
      place += QLatin1Char('\t') + TSystem::fileIdentity(TFilePath(document));
    }
    // The checksum of another file's bytes.
    if (form >= 4)
      place += QLatin1Char('\t') + QString::fromLatin1(FileChecksum::ofFile(document));
    lines << place;
    QByteArray record = journal(lines);
    record.replace("Tavorin save journal 2", "Tavorin save journal " + QByteArray::number(form));
    const QString journalPath = SideFolderJournal::journalPathFor(side);
    QVERIFY(writeFileContent(journalPath, record));
    QMap<QString, QByteArray> before = FileBytes::below(m_root);

    QVERIFY(openStoryBoard(document));
    QMap<QString, QByteArray> after = FileBytes::below(m_root);
    // The record itself may go, once the undoing is done.
    before.remove(journalPath);
    after.remove(journalPath);
    QCOMPARE(after, before);
    QCOMPARE(QFileInfo(target).isDir(), folder);
  }

  // The advice for a record cut short, followed (the record moved away) by a save with the layer of the picture set
  // aside drawn on: the picture goes back to its name before the save, and the user is told what became of it
  // through that save, never that its layer shows it once the storyboard is opened again where the save put the
  // drawing beside it or over it. Drawn on in the board that was being saved (whose layer read that very file), the
  // drawing goes over it; drawn on in a board opened since, beside it.
  void cutShortAdviceFollowedTellsWhatTheSaveDid_data()
  {
    QTest::addColumn<bool>("sameBoard");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("reopened, drawn on") << false << true;
    QTest::newRow("reopened, not drawn on") << false << false;
    QTest::newRow("the board that was saved, drawn on") << true << true;
  }

  void cutShortAdviceFollowedTellsWhatTheSaveDid()
  {
    QFETCH(bool, sameBoard);
    QFETCH(bool, drawn);
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString side = path(QStringLiteral("doc"));
    const QString journalPath = SideFolderJournal::journalPathFor(side);
    const QString picture = side + QStringLiteral("/doc_1_1_2.png");
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QByteArray savedBytes = fileContent(picture);
    std::unique_ptr<StoryBoard> sb = openStoryBoard(document);
    QVERIFY(sb);
    Layer *layer = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
    const QImage savedPixels = layer->getImage();
    drawOnLayer(layer, 9);
    SideFolderJournal::setStepHook([&](int) { return firstSetAside(side).isEmpty(); });
    QVERIFY(!saveStoryBoard(sb.get(), document, true));
    QVERIFY(SideFolderJournal::wasStoppedByHook());
    SideFolderJournal::setStepHook(nullptr);
    const QByteArray record = fileContent(journalPath);
    QVERIFY(writeFileContent(journalPath, record.left(record.indexOf("\naside\t") + 1)));
    if (!sameBoard) {
      sb = openStoryBoard(document);
      QVERIFY(sb);
      layer = sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1);
      if (drawn)
        drawOnLayer(layer, 10);
    }
    // Something to save when the layer is not drawn on.
    drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(0), 11);
    QStringList told;
    QVERIFY(!saveStoryBoard(sb.get(), document, true, nullptr, nullptr, &told));
    QVERIFY2(told.last().contains(QStringLiteral("move or rename that file")), qPrintable(told.last()));
    QVERIFY(QFile::rename(journalPath, path(QStringLiteral("moved.savejournal"))));
    told.clear();
    QVERIFY2(saveStoryBoard(sb.get(), document, true, nullptr, nullptr, &told), qPrintable(told.join(u'\n')));
    told.removeAll(QString());
    const QString notice = told.join(QLatin1Char('\n'));
    QVERIFY2(notice.contains(QStringLiteral("went back to its name")), qPrintable(notice));
    const QByteArray xml = fileContent(document);
    const bool beside = xml.contains("<pixmap>doc_1_1_2_2.png</pixmap>");
    if (drawn && !sameBoard) {
      QVERIFY(beside);
      QCOMPARE(fileContent(picture), savedBytes);
      QVERIFY2(notice.contains(QStringLiteral("doc_1_1_2.png as doc_1_1_2_2.png")), qPrintable(notice));
    } else if (drawn) {
      QVERIFY(!beside);
      QVERIFY2(notice.contains(QStringLiteral("drawn on since")) && notice.contains(QStringLiteral("saved over")),
               qPrintable(notice));
    } else {
      QVERIFY(!beside);
      QCOMPARE(fileContent(picture), savedBytes);
    }
    const bool showsIt = !drawn;
    QCOMPARE(notice.contains(QStringLiteral("once the storyboard is opened again")), showsIt);
    // As the save stored it.
    const QImage shown = layer->getImage();
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(document);
    QVERIFY(reopened);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(),
                    showsIt ? savedPixels : shown);
  }

  // Messages that list files name the first five and say how many more, however many there are: so they fit the
  // screen.
  void longListsNameTheFirstFiveAndCountTheRest_data()
  {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QString>("unnamed");
    QTest::addColumn<QString>("more");
    QStringList pictures, pairs;
    QList<QPair<QString, QString>> beside;
    for (int k = 1; k <= 150; ++k) {
      pictures << QStringLiteral("doc_1_%1_2.png").arg(k);
      beside.append({pictures.last(), QStringLiteral("doc_1_%1_2_2.png").arg(k)});
    }
    const QStringList first = pictures.mid(0, 5);
    QTest::newRow("pictures missing at opening")
        << StoryboardXmlReader::missingFilesMessage(QStringLiteral("/boards/doc.qsb"), pictures, {}) << first
        << pictures[5] << "and 145 more";
    QTest::newRow("pictures kept beside their layers")
        << KeptPictures::writtenBesideText(KeptPictures::KeptReason::NotReadFrom, QStringLiteral("/boards/doc"),
                                           beside.mid(0, 7))
        << QStringList{QStringLiteral("doc_1_5_2.png as doc_1_5_2_2.png")} << "doc_1_6_2.png" << "and 2 more";
  }

  void longListsNameTheFirstFiveAndCountTheRest()
  {
    QFETCH(QString, message);
    QFETCH(QStringList, named);
    QFETCH(QString, unnamed);
    QFETCH(QString, more);
    for (const QString &name : std::as_const(named))
      QVERIFY2(message.contains(name), qPrintable(message));
    QVERIFY2(!message.contains(unnamed) && message.contains(more), qPrintable(message));
  }

  // Set-aside files of a save found without their record, more than a message can list: the notice names five,
  // counts the others, and each is where it says.
  void manySetAsideFilesAreCounted()
  {
    const QString side = path(QStringLiteral("crowded"));
    QVERIFY(QDir().mkpath(side));
    for (int k = 1; k <= 150; ++k) {
      const QString picture = QStringLiteral("crowded_1_%1_2.png").arg(k);
      QVERIFY(writeFileContent(side + QLatin1Char('/') + picture, "\x89PNG\r\n\x1a\n now"));
      QVERIFY(writeFileContent(side + QStringLiteral("/.tavorin-old-%1-").arg(k) + picture + QStringLiteral(".tmp"),
                               "\x89PNG\r\n\x1a\n before"));
    }
    QString notice;
    SideFolderJournal::recover(side, path(QStringLiteral("crowded.qsb")), nullptr, &notice);
    QVERIFY2(notice.contains(QStringLiteral("crowded_1_5_2.png as crowded_1_5_2 (set aside 1).png")) &&
                 !notice.contains(QStringLiteral("crowded_1_6_2.png")) && notice.contains(QStringLiteral("and 145 more")),
             qPrintable(notice));
    QCOMPARE(fileContent(side + QStringLiteral("/crowded_1_150_2 (set aside 1).png")), QByteArray("\x89PNG\r\n\x1a\n before"));
  }

  // A finished save's record whose set-aside name holds another file than the one the save set aside, by identity
  // and by bytes (put there since by hand): the recovery removes what it set aside, never that file, which is kept
  // under a name of its own.
  void recoveryRemovesOnlyWhatItSetAside()
  {
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString side = path(QStringLiteral("doc"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    QImage drawn;
    QVERIFY(!interruptedSave(document, StopAt::DocumentReplaced, &drawn).isNull());
    const QString setAside = firstSetAside(side);
    QVERIFY(QFile::remove(setAside));
    QVERIFY(writeFileContent(setAside, "\x89PNG\r\n\x1a\n a picture of the user's own"));
    QStringList told;
    QVERIFY(openStoryBoard(document, nullptr, &told));
    const QString kept = fileHolding(side, "\x89PNG\r\n\x1a\n a picture of the user's own");
    QVERIFY2(!kept.isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
    QVERIFY2(told.join(QLatin1Char('\n')).contains(QFileInfo(kept).fileName()), qPrintable(told.join(QLatin1Char('\n'))));
    QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(side)));
  }

  // An interrupted save whose picture set aside is gone (removed by hand, or lost with a copy) is undone as far as it
  // can be, and the user is told which picture is missing rather than that the board is as it was.
  void setAsidePictureGoneIsToldMissing()
  {
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString side = path(QStringLiteral("doc"));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    QVERIFY(!interruptedSave(document).isNull());
    QVERIFY(QFile::remove(firstSetAside(side)));
    QStringList told;
    std::unique_ptr<StoryBoard> sb = openStoryBoard(document, nullptr, &told);
    QVERIFY(sb);
    const QString all = told.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral("It has been undone, but 1 picture it had set aside is missing")) &&
                 all.contains(QStringLiteral("doc_1_1_2.png")) &&
                 !all.contains(QStringLiteral("as it was before that save")),
             qPrintable(all));
    QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(side)));
    QCOMPARE(QDir(side).entryList({QStringLiteral(".tavorin-*")}, QDir::Files | QDir::Hidden), QStringList());
  }

  // A save writes its record line by line: cut after any line before its end, the record is told as one cut short,
  // never as one no save of ours wrote, and nothing it names moves.
  void recordCutAfterAnyLineIsCutShort()
  {
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString journalPath = SideFolderJournal::journalPathFor(path(QStringLiteral("doc")));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    QVERIFY(!interruptedSave(document).isNull());
    const QList<QByteArray> lines = fileContent(journalPath).split('\n');
    const int end = int(lines.indexOf("end"));
    QVERIFY(end > 4);
    for (int cut = 1; cut < end; ++cut) {
      QVERIFY(writeFileContent(journalPath, lines.mid(0, cut).join('\n') + '\n'));
      const QMap<QString, QByteArray> before = FileBytes::below(m_root);
      SideFolderJournal::LeftJournal left;
      SideFolderJournal::recover(path(QStringLiteral("doc")), document, &left);
      QVERIFY2(left.kind == SideFolderJournal::LeftJournal::Kind::CutShort,
               qPrintable(QStringLiteral("cut after line %1: %2").arg(cut).arg(left.openingText())));
      QVERIFY(left.openingText().contains(QStringLiteral("It is cut short.")));
      QCOMPARE(FileBytes::below(m_root), before);
    }
  }

  // The mark that the new document stands is read only after the mark of the moves, once, in a record of the form
  // that writes it: anywhere else the record is not one of ours and nothing it names moves; cut short by a crash,
  // it is as good as none, and the documents tell that the save was finished.
  void markThatTheNewDocumentStandsIsReadWhereItBelongs_data()
  {
    QTest::addColumn<QByteArray>("ending");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("ours");
    QTest::newRow("after the mark of the moves") << QByteArray("moving\nplaced\n") << QByteArray() << true;
    QTest::newRow("cut short") << QByteArray("moving\npla") << QByteArray() << true;
    QTest::newRow("before the mark of the moves") << QByteArray("placed\nmoving\n") << QByteArray() << false;
    QTest::newRow("without the mark of the moves") << QByteArray("placed\n") << QByteArray() << false;
    QTest::newRow("twice") << QByteArray("moving\nplaced\nplaced\n") << QByteArray() << false;
    QTest::newRow("in a record of the form before")
        << QByteArray("moving\nplaced\n") << QByteArray("Tavorin save journal 4") << false;
  }

  void markThatTheNewDocumentStandsIsReadWhereItBelongs()
  {
    QFETCH(QByteArray, ending);
    QFETCH(QByteArray, header);
    QFETCH(bool, ours);
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString side = path(QStringLiteral("doc"));
    const QString journalPath = SideFolderJournal::journalPathFor(side);
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    QImage drawn;
    QVERIFY(!interruptedSave(document, StopAt::DocumentReplaced, &drawn).isNull());
    QByteArray record = fileContent(journalPath);
    QVERIFY(record.endsWith("\nend\nmoving\nplaced\n"));
    record.chop(int(qstrlen("moving\nplaced\n")));
    record += ending;
    if (!header.isEmpty())
      record.replace(0, record.indexOf('\n'), header);
    QVERIFY(writeFileContent(journalPath, record));
    const QMap<QString, QByteArray> before = FileBytes::below(m_root);

    SideFolderJournal::LeftJournal left;
    const InterruptedSave what = SideFolderJournal::recover(side, document, &left);
    if (ours) {
      QCOMPARE(what, InterruptedSave::Finished);
      QVERIFY(!QFileInfo::exists(journalPath));
    } else {
      QCOMPARE(what, InterruptedSave::None);
      QCOMPARE(left.kind, SideFolderJournal::LeftJournal::Kind::NotOurs);
      QCOMPARE(FileBytes::below(m_root), before);
    }
    std::unique_ptr<StoryBoard> sb = openStoryBoard(document);
    QVERIFY(sb);
    comparePictures(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), drawn);
  }

  // A board copied with the record of an interrupted save of it (another disk, a backup restored): each file has
  // another identity there, but the bytes the record names, and the copy recovers as the board would in place. Killed
  // before the new document stood, the save is undone whole and nothing is kept beside; after, it is finished and
  // what it had set aside goes.
  void copiedFolderRecoversAsInPlace_data()
  {
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<QStringList>("copy");
    const QStringList keepingTimes{QStringLiteral("cp"), QStringLiteral("-a")};
    const QStringList notKeepingTimes{QStringLiteral("cp"), QStringLiteral("-r")};
    QTest::newRow("killed once a picture was set aside, cp -a") << int(StopAt::SetAside) << keepingTimes;
    QTest::newRow("killed once the new pictures were in place, cp -a") << int(StopAt::Placed) << keepingTimes;
    QTest::newRow("killed once the new pictures were in place, cp -r") << int(StopAt::Placed) << notKeepingTimes;
    QTest::newRow("killed once the new document stood, cp -a") << int(StopAt::DocumentReplaced) << keepingTimes;
    QTest::newRow("killed once the new document stood, cp -r") << int(StopAt::DocumentReplaced) << notKeepingTimes;
  }

  void copiedFolderRecoversAsInPlace()
  {
    QFETCH(int, stopAt);
    QFETCH(QStringList, copy);
    const bool finished = StopAt(stopAt) == StopAt::DocumentReplaced;
    const QString original = m_root + QStringLiteral("/original");
    const QString copied = m_root + QStringLiteral("/copied");
    const QString root = m_root;
    auto restoreRoot = qScopeGuard([this, root] { m_root = root; });
    m_root = original;
    QVERIFY(QDir().mkpath(original));
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    QImage drawn;
    const QImage savedBefore = interruptedSave(path(QStringLiteral("doc.qsb")), StopAt(stopAt), &drawn);
    QVERIFY(!savedBefore.isNull());
    QProcess cp;
    cp.start(copy.first(), copy.mid(1) << original << copied);
    QVERIFY(cp.waitForFinished(-1) && cp.exitCode() == 0);
    const QString side = copied + QStringLiteral("/doc");
    QVERIFY(TSystem::fileIdentity(TFilePath(copied + QStringLiteral("/doc/doc_1_1_1.png"))) !=
            TSystem::fileIdentity(TFilePath(original + QStringLiteral("/doc/doc_1_1_1.png"))));

    m_root = copied;
    const QString document = path(QStringLiteral("doc.qsb"));
    QStringList told;
    std::unique_ptr<StoryBoard> sb = openStoryBoard(document, nullptr, &told);
    QVERIFY(sb);
    told.removeAll(QString());
    const QString notice = told.join(QLatin1Char('\n'));
    QCOMPARE(notice, SideFolderJournal::recoveryMessage(
                         finished ? InterruptedSave::Finished : InterruptedSave::RolledBack, document));
    comparePictures(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), finished ? drawn : savedBefore);
    QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(side)));
    QVERIFY(!QFileInfo::exists(SideFolderJournal::documentTempPath(document)));
    QCOMPARE(QDir(side).entryList({QStringLiteral(".tavorin-*"), QStringLiteral("* (set aside *")},
                                  QDir::Files | QDir::Hidden),
             QStringList());
    QCOMPARE(QDir(side).entryList(QDir::Files),
             (QStringList{QStringLiteral("doc_1_1_1.png"), QStringLiteral("doc_1_1_2.png")}));
  }

  // A save killed once its new document stood is finished wherever that document is now: also once the board was
  // renamed and a copy of the version from before was made under its old name, which the user then opens. A
  // record whose checksum matches no document that stands, and whose mark that the new document stands never
  // reached the disk, is left alone; moved away as the refusal says, the board saves, and nothing of either version
  // is lost.
  void finishedSaveIsNeverUndone_data()
  {
    QTest::addColumn<bool>("renamed");
    QTest::newRow("board renamed, the version from before copied to its name") << true;
    QTest::newRow("checksum of the new version damaged in the record") << false;
  }

  void finishedSaveIsNeverUndone()
  {
    QFETCH(bool, renamed);
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString side = path(QStringLiteral("doc"));
    const QString picture = side + QStringLiteral("/doc_1_1_2.png");
    const QString journalPath = SideFolderJournal::journalPathFor(side);
    QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
    const QByteArray previous = fileContent(document);
    const QByteArray savedBytes = fileContent(picture);
    QImage drawn;
    QVERIFY(!interruptedSave(document, StopAt::DocumentReplaced, &drawn).isNull());
    const QByteArray newBytes = fileContent(picture);
    QVERIFY(newBytes != savedBytes);
    QStringList told;
    if (renamed) {
      const QString final = path(QStringLiteral("doc.final.qsb"));
      QVERIFY(QFile::rename(document, final));
      QVERIFY(writeFileContent(document, previous));
      QVERIFY(openStoryBoard(document, nullptr, &told));
      QVERIFY2(told.join(QLatin1Char('\n')).contains(QStringLiteral("the version it wrote is doc.final.qsb now")),
               qPrintable(told.join(QLatin1Char('\n'))));
      QVERIFY(!QFileInfo::exists(journalPath));
      QCOMPARE(fileContent(picture), newBytes);
      std::unique_ptr<StoryBoard> sb = openStoryBoard(final);
      QVERIFY(sb);
      comparePictures(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), drawn);
      return;
    }
    QByteArray record = fileContent(journalPath);
    if (record.endsWith("\nplaced\n"))
      record.chop(int(qstrlen("placed\n")));
    const int written = int(record.indexOf("\nwritten\t"));
    QVERIFY(written > 0);
    const int digit = int(record.indexOf('\n', written + 1)) - 1;
    record[digit] = record[digit] == '0' ? '1' : '0';
    QVERIFY(writeFileContent(journalPath, record));
    const QMap<QString, QByteArray> before = FileBytes::below(m_root);
    std::unique_ptr<StoryBoard> sb = openStoryBoard(document, nullptr, &told);
    QVERIFY(sb);
    QVERIFY2(told.join(QLatin1Char('\n')).contains(QStringLiteral("cannot be told")),
             qPrintable(told.join(QLatin1Char('\n'))));
    QCOMPARE(FileBytes::below(m_root), before);
    comparePictures(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), drawn);
    drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(0), 4);
    QVERIFY(!saveStoryBoard(sb.get(), document, true, nullptr, nullptr, &told));
    QVERIFY2(told.last().contains(QStringLiteral("move or rename that file")), qPrintable(told.last()));
    QCOMPARE(FileBytes::below(m_root), before);
    QVERIFY(QFile::rename(journalPath, path(QStringLiteral("moved.savejournal"))));
    QVERIFY2(saveStoryBoard(sb.get(), document, true, nullptr, nullptr, &told), qPrintable(told.last()));
    QCOMPARE(fileContent(picture), newBytes);
    const QString kept = fileHolding(side, savedBytes);
    QVERIFY(!kept.isEmpty());
    QVERIFY2(told.join(QLatin1Char('\n')).contains(QFileInfo(kept).fileName()), qPrintable(told.join(QLatin1Char('\n'))));
    std::unique_ptr<StoryBoard> reopened = openStoryBoard(document);
    QVERIFY(reopened);
    comparePictures(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), drawn);
  }

  // A save killed at any step after its new document stood is finished, never undone, whatever became of its files
  // since. Where it changed pictures only, so that the document's bytes cannot tell: a placed picture then edited or
  // moved away, in place or in a copied folder, also where the record's mark that the new document stands never
  // reached the disk. Where it changed the document: the record's two checksums exchanged. Every other layer keeps
  // its new picture, nothing is said to be undone, and the picture as it was before that save, where its set-aside
  // file still stood, is in the folder where the user is told.
  void finishedSaveIsNeverUndoneAfterItsDocumentStep_data()
  {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<bool>("marked");
    for (const char *damage : {"placed picture edited", "placed picture moved away"}) {
      QTest::addRow("%s", damage) << damage << false << true;
      QTest::addRow("%s, in a copied folder", damage) << damage << true << true;
      QTest::addRow("%s, mark not on the disk", damage) << damage << false << false;
      QTest::addRow("%s, in a copied folder, mark not on the disk", damage) << damage << true << false;
    }
    QTest::newRow("checksums exchanged") << "checksums exchanged" << false << true;
    QTest::newRow("checksums exchanged, in a copied folder") << "checksums exchanged" << true << true;
  }

  void finishedSaveIsNeverUndoneAfterItsDocumentStep()
  {
    QFETCH(QString, damage);
    QFETCH(bool, copied);
    QFETCH(bool, marked);
    const bool exchanged = damage == QLatin1String("checksums exchanged");
    const bool edited = damage == QLatin1String("placed picture edited");
    // The background's element is the same whatever is drawn on it; the drawn layer's records its drawing's box.
    const int layerIndex = exchanged ? 1 : 0;
    const QString root = m_root;
    auto restoreRoot = qScopeGuard([this, root] { m_root = root; });
    for (int n = 1;; ++n) {
      const QString where = QStringLiteral("stopped before step %1 after the new document stood").arg(n);
      m_root = root + QStringLiteral("/%1").arg(n);
      QVERIFY(QDir().mkpath(m_root));
      QVERIFY(savedBoardOfPanels(QStringLiteral("doc.qsb")));
      const QString name = QStringLiteral("doc_1_1_%1.png").arg(layerIndex + 1);
      const QByteArray before = fileContent(path(QStringLiteral("doc.qsb")));
      const QByteArray savedBytes = fileContent(path(QStringLiteral("doc/")) + name);
      const QList<QImage> drawn = stoppedAfterTheDocument(path(QStringLiteral("doc.qsb")), layerIndex, n);
      if (drawn.isEmpty()) {
        // Every step after the new document stood was tried.
        QVERIFY(n > 2);
        break;
      }
      QCOMPARE(fileContent(path(QStringLiteral("doc.qsb"))) == before, !exchanged);
      if (copied) {
        const QString copy = m_root + QStringLiteral(" copied");
        QVERIFY(copyFolder(m_root, copy));
        m_root = copy;
      }
      const QString document = path(QStringLiteral("doc.qsb"));
      const QString side = path(QStringLiteral("doc"));
      const QString journalPath = SideFolderJournal::journalPathFor(side);
      const QString picture = side + QLatin1Char('/') + name;
      QByteArray record = fileContent(journalPath);
      QVERIFY2(record.endsWith("\nmoving\n") || record.endsWith("\nmoving\nplaced\n"), qPrintable(where));
      if (!marked && record.endsWith("\nplaced\n"))
        record.chop(int(qstrlen("placed\n")));
      if (exchanged) {
        QList<QByteArray> lines = record.split('\n');
        const auto line = [&lines](const QByteArray &start) {
          return std::find_if(lines.begin(), lines.end(), [&](const QByteArray &l) { return l.startsWith(start); });
        };
        const auto previous = line("before\t"), written = line("written\t");
        QVERIFY(previous != lines.end() && written != lines.end());
        QList<QByteArray> writtenParts = written->split('\t');
        const QByteArray previousHash = previous->mid(int(qstrlen("before\t"))), writtenHash = writtenParts.last();
        QVERIFY(previousHash != writtenHash && !previousHash.isEmpty() && !writtenHash.isEmpty());
        *previous = "before\t" + writtenHash;
        writtenParts.last() = previousHash;
        *written = writtenParts.join('\t');
        record = lines.join('\n');
      }
      QVERIFY(writeFileContent(journalPath, record));
      QImage other(drawn[0].size(), QImage::Format_ARGB32_Premultiplied);
      other.fill(QColor(20, 200, 90));
      if (edited)
        QVERIFY(other.save(picture, "PNG"));
      else if (!exchanged)
        QVERIFY(QFile::rename(picture, path(QStringLiteral("moved away.png"))));
      const bool olderStood = !fileHolding(side, savedBytes).isEmpty();

      QStringList told;
      std::unique_ptr<StoryBoard> sb = openStoryBoard(document, nullptr, &told);
      QVERIFY(sb);
      told.removeAll(QString());
      const QString notice = told.join(QLatin1Char('\n'));
      QVERIFY2(!notice.contains(QStringLiteral("undone")), qPrintable(where + QStringLiteral(": ") + notice));
      QVERIFY2(notice.contains(QStringLiteral("Its last steps have been done")),
               qPrintable(where + QStringLiteral(": ") + notice));
      for (int k = exchanged ? 0 : 1; k < drawn.size(); ++k) {
        const QString newPicture = side + QStringLiteral("/doc_1_%1_%2.png").arg(k + 1).arg(layerIndex + 1);
        QVERIFY2(QFileInfo::exists(newPicture), qPrintable(where));
        comparePictures(sb->getScene(0)->getPanel(k)->getSketch()->getLayer(layerIndex)->getImage(), drawn[k]);
      }
      if (edited)
        comparePictures(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(layerIndex)->getImage(), other);
      if (QTest::currentTestFailed()) {
        qWarning("%s", qPrintable(where));
        return;
      }
      if (olderStood && !exchanged) {
        const QString holder = fileHolding(side, savedBytes);
        QVERIFY2(!holder.isEmpty(), qPrintable(where));
        QVERIFY2(notice.contains(QFileInfo(holder).fileName()), qPrintable(where + QStringLiteral(": ") + notice));
      }
      QVERIFY(!QFileInfo::exists(journalPath));
      QCOMPARE(QDir(side).entryList({QStringLiteral(".tavorin-*")}, QDir::Files | QDir::Hidden), QStringList());
      const QMap<QString, QByteArray> settled = FileBytes::below(m_root);
      QVERIFY(openStoryBoard(document));
      QCOMPARE(FileBytes::below(m_root), settled);
    }
  }

  // An interrupted save undone while a file it had set aside was changed since (edited, or replaced by a link, in
  // place or in a copied folder) or removed: a file there is not the one the save set aside, and never goes to the
  // picture's name; it is kept under a name of its own, which the user is told. The picture keeps the new file that
  // the save wrote for it, since nothing else can stand for it, and the user is told that too. Nothing is said to
  // be as it was before that save. A recovery cut off before any one of its steps and run again ends the same way.
  void undoPutsBackOnlyTheFilesItSetAside_data()
  {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<bool>("copied");
    QTest::newRow("edited, killed once it was set aside") << "edited" << int(StopAt::SetAside) << false;
    QTest::newRow("edited, killed once the new pictures were in place") << "edited" << int(StopAt::Placed) << false;
    QTest::newRow("edited in a copied folder, killed once it was set aside")
        << "edited" << int(StopAt::SetAside) << true;
    QTest::newRow("edited in a copied folder, killed once the new pictures were in place")
        << "edited" << int(StopAt::Placed) << true;
#ifndef Q_OS_WIN
    QTest::newRow("replaced by a link, killed once it was set aside") << "link" << int(StopAt::SetAside) << false;
    QTest::newRow("replaced by a link, killed once the new pictures were in place")
        << "link" << int(StopAt::Placed) << false;
#endif
    QTest::newRow("removed, killed once it was set aside") << "removed" << int(StopAt::SetAside) << false;
    QTest::newRow("removed, killed once the new pictures were in place") << "removed" << int(StopAt::Placed) << false;
  }

  void undoPutsBackOnlyTheFilesItSetAside()
  {
    QFETCH(QString, change);
    QFETCH(int, stopAt);
    QFETCH(bool, copied);
    const bool linked = change == QLatin1String("link");
    const bool removed = change == QLatin1String("removed");
    const QString root = m_root;
    auto restoreRoot = qScopeGuard([this, root] {
      m_root = root;
      SideFolderJournal::setRecoveryHook(nullptr);
    });
    for (int k = 1;; ++k) {
      const QString where = QStringLiteral("recovery stopped before its step %1").arg(k);
      m_root = root + QStringLiteral("/%1").arg(k);
      QVERIFY(QDir().mkpath(m_root));
      QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
      const QByteArray savedBytes = fileContent(path(QStringLiteral("doc/doc_1_1_2.png")));
      QImage drawn;
      QVERIFY(!interruptedSave(path(QStringLiteral("doc.qsb")), StopAt(stopAt), &drawn).isNull());
      if (copied) {
        const QString copy = m_root + QStringLiteral(" copied");
        QVERIFY(copyFolder(m_root, copy));
        m_root = copy;
      }
      const QString document = path(QStringLiteral("doc.qsb"));
      const QString side = path(QStringLiteral("doc"));
      const QString picture = side + QStringLiteral("/doc_1_1_2.png");
      const QString setAside = firstSetAside(side);
      QCOMPARE(fileContent(setAside), savedBytes);
      // The new picture, at its name or still under its temporary one.
      const QStringList newFiles = QDir(side).entryList({QStringLiteral(".tavorin-new-*")}, QDir::Files | QDir::Hidden);
      const QByteArray newBytes = StopAt(stopAt) == StopAt::Placed
                                      ? fileContent(picture)
                                      : fileContent(side + QLatin1Char('/') + newFiles.value(0));
      QVERIFY(!newBytes.isEmpty() && newBytes != savedBytes);
      const QString outside = path(QStringLiteral("outside.png"));
      QByteArray changedBytes;
      if (removed) {
        QVERIFY(QFile::remove(setAside));
      } else if (linked) {
        QVERIFY(writeFileContent(outside, savedBytes));
        QVERIFY(QFile::remove(setAside) && QFile::link(outside, setAside));
      } else {
        QImage edited(8, 8, QImage::Format_ARGB32_Premultiplied);
        edited.fill(QColor(200, 120, 10));
        QVERIFY(edited.save(setAside, "PNG"));
        changedBytes = fileContent(setAside);
      }

      SideFolderJournal::setRecoveryHook([k](int step) { return step < k; });
      QStringList told;
      std::unique_ptr<StoryBoard> sb = openStoryBoard(document, nullptr, &told);
      QVERIFY(sb);
      const bool stopped = SideFolderJournal::wasRecoveryStoppedByHook();
      SideFolderJournal::setRecoveryHook(nullptr);
      // Run again where it was cut off: what that opening says is what the user is told last.
      if (stopped) {
        told.clear();
        sb = openStoryBoard(document, nullptr, &told);
        QVERIFY(sb);
      }
      told.removeAll(QString());
      const QString notice = told.join(QLatin1Char('\n'));
      QVERIFY2(!notice.contains(QStringLiteral("as it was before that save")) &&
                   !notice.contains(QStringLiteral("the pictures it had set aside are back")),
               qPrintable(where + QStringLiteral(": ") + notice));

      // The picture keeps the new file, and the layer shows it.
      QCOMPARE(fileContent(picture), newBytes);
      QVERIFY(!QFileInfo(picture).isSymLink());
      comparePictures(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(1)->getImage(), drawn);
      if (!stopped)
        QVERIFY2(notice.contains(QStringLiteral("stays as that save wrote it: doc_1_1_2.png")) &&
                     notice.contains(QStringLiteral("1 picture it had set aside is missing")) == removed,
                 qPrintable(notice));
      // The changed file is kept, and where the recovery was not cut off, under a name of its own that the user is
      // told.
      QString keptAs;
      const QFileInfoList entries =
          QDir(side).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
      for (const QFileInfo &entry : entries) {
        if (!removed && (linked ? entry.isSymLink() && entry.symLinkTarget() == outside
                                : !entry.isSymLink() && fileContent(entry.filePath()) == changedBytes))
          keptAs = entry.filePath();
      }
      QCOMPARE(keptAs.isEmpty(), removed);
      QCOMPARE(fileContent(outside), linked ? savedBytes : QByteArray());
      if (!stopped && !removed) {
        QVERIFY2(!QFileInfo(keptAs).fileName().startsWith(QLatin1Char('.')), qPrintable(keptAs));
        QVERIFY2(notice.contains(QStringLiteral("doc_1_1_2.png as ") + QFileInfo(keptAs).fileName()),
                 qPrintable(notice));
      }
      QVERIFY(!QFileInfo::exists(SideFolderJournal::journalPathFor(side)));
      QVERIFY(!QFileInfo::exists(SideFolderJournal::documentTempPath(document)));
      QCOMPARE(QDir(side).entryList({QStringLiteral(".tavorin-new-*")}, QDir::Files | QDir::Hidden), QStringList());
      const QMap<QString, QByteArray> settled = FileBytes::below(m_root);
      QVERIFY(openStoryBoard(document));
      QCOMPARE(FileBytes::below(m_root), settled);
      if (QTest::currentTestFailed()) {
        qWarning("%s", qPrintable(where));
        return;
      }
      if (!stopped)
        break;
    }
  }

  // Files an interrupted save set aside, found without its record (moved away, or cut short and then moved away
  // as the refusal says), carry the names of the pictures they stood for: each goes back to its name where nothing
  // has it, and its layer shows it again; where its name is taken, it is kept beside as "<picture> (set aside
  // N).png". The user is told which.
  void setAsideFilesWithoutTheirRecordFindTheirPictures_data()
  {
    QTest::addColumn<QString>("damage");
    QTest::newRow("record moved away") << "moved away";
    QTest::newRow("record cut short, then moved away") << "cut short";
    QTest::newRow("record removed once the new pictures were in place") << "placed";
  }

  void setAsideFilesWithoutTheirRecordFindTheirPictures()
  {
    QFETCH(QString, damage);
    const bool placed = damage == QLatin1String("placed");
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString side = path(QStringLiteral("doc"));
    const QString journalPath = SideFolderJournal::journalPathFor(side);
    const int panels = 3;
    {
      std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
      StoryBoardBuilder builder(*sb);
      builder.canvas(QSize(64, 48));
      Halvern::Scene *scene = builder.addSceneOfPanels(panels);
      for (int k = 0; k < panels; ++k)
        addDrawnLayer(scene->getPanel(k)->getSketch(), 10 + k);
      builder.finish();
      QVERIFY(saveStoryBoard(sb.get(), document, true));
    }
    QList<QImage> saved;
    QList<QByteArray> savedBytes;
    {
      std::unique_ptr<StoryBoard> sb = openStoryBoard(document);
      QVERIFY(sb);
      for (int k = 0; k < panels; ++k) {
        Layer *layer = sb->getScene(0)->getPanel(k)->getSketch()->getLayer(1);
        saved << layer->getImage();
        savedBytes << fileContent(side + QStringLiteral("/doc_1_%1_2.png").arg(k + 1));
        drawOnLayer(layer, 20 + k);
      }
      // Killed once every picture was set aside, or once every new one was in place.
      SideFolderJournal::setStepHook([&](int) {
        const QStringList aside =
            QDir(side).entryList({QStringLiteral(".tavorin-old-*.tmp")}, QDir::Files | QDir::Hidden);
        if (!placed)
          return aside.size() < panels;
        return !fileContent(journalPath).endsWith("\nmoving\n") ||
               !QDir(side).entryList({QStringLiteral(".tavorin-new-*")}, QDir::Files | QDir::Hidden).isEmpty();
      });
      QVERIFY(!saveStoryBoard(sb.get(), document, true));
      QVERIFY(SideFolderJournal::wasStoppedByHook());
      SideFolderJournal::setStepHook(nullptr);
    }
    for (int k = 0; k < panels; ++k) {
      const QStringList aside = QDir(side).entryList({QStringLiteral(".tavorin-old-*-doc_1_%1_2.png.tmp").arg(k + 1)},
                                                     QDir::Files | QDir::Hidden);
      QCOMPARE(aside.size(), 1);
      QCOMPARE(fileContent(side + QLatin1Char('/') + aside.first()), savedBytes[k]);
    }
    QStringList told;
    if (damage == QLatin1String("cut short")) {
      const QByteArray record = fileContent(journalPath);
      QVERIFY(writeFileContent(journalPath, record.left(record.indexOf("\naside\t") + 1)));
      QVERIFY(openStoryBoard(document, nullptr, &told));
      QVERIFY(told.join(QLatin1Char('\n')).contains(QStringLiteral("It is cut short.")));
      told.clear();
    }
    if (placed)
      QVERIFY(QFile::remove(journalPath));
    else
      QVERIFY(QFile::rename(journalPath, path(QStringLiteral("moved.savejournal"))));

    std::unique_ptr<StoryBoard> sb = openStoryBoard(document, nullptr, &told);
    QVERIFY(sb);
    const QString all = told.join(QLatin1Char('\n'));
    for (int k = 0; k < panels; ++k) {
      const QString name = QStringLiteral("doc_1_%1_2.png").arg(k + 1);
      if (placed) {
        const QString keptAs = QStringLiteral("doc_1_%1_2 (set aside 1).png").arg(k + 1);
        QCOMPARE(fileContent(side + QLatin1Char('/') + keptAs), savedBytes[k]);
        QVERIFY2(all.contains(name + QStringLiteral(" as ") + keptAs), qPrintable(all));
      } else {
        QCOMPARE(fileContent(side + QLatin1Char('/') + name), savedBytes[k]);
        comparePictures(sb->getScene(0)->getPanel(k)->getSketch()->getLayer(1)->getImage(), saved[k]);
        QVERIFY2(all.contains(QStringLiteral("went back to their names")) && all.contains(name), qPrintable(all));
      }
    }
    QCOMPARE(QDir(side).entryList({QStringLiteral(".tavorin-*")}, QDir::Files | QDir::Hidden), QStringList());
  }

private:
  // One run of setAsidePictureOutlivesWhatBecomesOfItsRecord in a fresh folder; for a record cut short, cut after
  // its first lines. Whether there is another line to cut after.
  bool setAsidePictureOutlivesDamage(const QString &damage, int cut)
  {
    const QString document = path(QStringLiteral("doc.qsb"));
    const QString side = path(QStringLiteral("doc"));
    const QString journalPath = SideFolderJournal::journalPathFor(side);
    bool more = false;
    [&] {
      QVERIFY(savedDocument(QStringLiteral("doc.qsb")));
      const QString picture = side + QStringLiteral("/doc_1_1_2.png");
      const QByteArray savedBytes = fileContent(picture);
      QVERIFY(!interruptedSave(document, damage == QLatin1String("temporary removed") ? StopAt::Placed
                                                                                       : StopAt::SetAside)
                   .isNull());
      const QString setAside = firstSetAside(side);
      QCOMPARE(fileContent(setAside), savedBytes);
      const QByteArray record = fileContent(journalPath);
      QVERIFY(record.contains("aside\tdoc_1_1_2.png\t" + QFileInfo(setAside).fileName().toUtf8()));

      std::optional<WithoutReadOverride> asAnotherUser;
      if (damage == QLatin1String("moved away")) {
        QVERIFY(QFile::rename(journalPath, path(QStringLiteral("moved.savejournal"))));
      } else if (damage == QLatin1String("removed")) {
        QVERIFY(QFile::remove(journalPath));
      } else if (damage == QLatin1String("cut short")) {
        const QList<QByteArray> lines = record.split('\n');
        const int end = int(lines.indexOf("end"));
        QVERIFY(end > 0);
        QVERIFY(writeFileContent(journalPath, lines.mid(0, cut).join('\n') + '\n'));
        more = cut < end;
      } else if (damage == QLatin1String("link")) {
        QVERIFY(QFile::rename(journalPath, path(QStringLiteral("elsewhere.savejournal"))));
        QVERIFY(QFile::link(path(QStringLiteral("elsewhere.savejournal")), journalPath));
      } else if (damage == QLatin1String("file at its name")) {
        QVERIFY(writeFileContent(picture, "an older version the user copied back"));
      } else if (damage == QLatin1String("folder at its name")) {
        QVERIFY(QDir().mkpath(picture));
      } else if (damage == QLatin1String("folder not writable")) {
        QVERIFY(QFile::setPermissions(side, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
        asAnotherUser.emplace();
      } else if (damage == QLatin1String("temporary removed")) {
        QVERIFY(QFile::remove(SideFolderJournal::documentTempPath(document)));
      } else if (damage == QLatin1String("another document")) {
        QVERIFY(writeFileContent(path(QStringLiteral("doc.v2.qsb")), fileContent(document)));
        QByteArray other = record;
        other.replace("document\tdoc.qsb\n", "document\tdoc.v2.qsb\n");
        other.replace("written\t.doc.qsb.saving.tmp\t", "written\t.doc.v2.qsb.saving.tmp\t");
        QVERIFY(writeFileContent(journalPath, other));
      }

      // The user opens the storyboard, draws on it and saves it; not where another document names its pictures
      // too, which no save may change.
      const bool draws = damage != QLatin1String("another document");
      QStringList told;
      std::unique_ptr<StoryBoard> sb = openStoryBoard(document, nullptr, &told);
      QVERIFY(sb);
      if (draws)
        drawOnLayer(sb->getScene(0)->getPanel(0)->getSketch()->getLayer(0), 4);
      if (!saveStoryBoard(sb.get(), document, true, nullptr, nullptr, &told)) {
        // Refused: what it says to do is done, and the save goes through.
        const QString refusal = told.last();
        if (damage == QLatin1String("cut short")) {
          QVERIFY2(refusal.contains(QStringLiteral("move or rename that file")), qPrintable(refusal));
          QVERIFY(QFile::rename(journalPath, path(QStringLiteral("moved.savejournal"))));
        } else if (damage == QLatin1String("file at its name") || damage == QLatin1String("folder at its name")) {
          QVERIFY2(refusal.contains(QStringLiteral("move or rename what has their names")), qPrintable(refusal));
          QVERIFY2(refusal.contains(QDir::toNativeSeparators(setAside)),
                   qPrintable(refusal));
          QVERIFY(QFile::rename(picture, path(QStringLiteral("moved away"))));
        } else if (damage == QLatin1String("folder not writable")) {
          QVERIFY2(refusal.contains(QStringLiteral("have a user who may write to the folder")), qPrintable(refusal));
          asAnotherUser.reset();
        } else if (damage == QLatin1String("another document")) {
          QVERIFY2(refusal.contains(QStringLiteral("open doc.v2.qsb")), qPrintable(refusal));
          QVERIFY(openStoryBoard(path(QStringLiteral("doc.v2.qsb")), nullptr, &told));
        } else {
          QFAIL(qPrintable(QStringLiteral("refused: ") + refusal));
        }
        QVERIFY2(saveStoryBoard(sb.get(), document, true, nullptr, nullptr, &told), qPrintable(told.last()));
      }
      asAnotherUser.reset();
      QVERIFY(QFile::setPermissions(side, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

      // The picture as saved before the killed save is somewhere in the folder; the user knows where.
      const QString holder = fileHolding(side, savedBytes);
      const QString everything = told.join(QLatin1Char('\n'));
      QVERIFY2(!holder.isEmpty(), qPrintable(everything));
      if (holder != picture)
        QVERIFY2(everything.contains(QFileInfo(holder).fileName()) && !QFileInfo(holder).fileName().startsWith(u'.'),
                 qPrintable(holder + QStringLiteral(": ") + everything));
      QVERIFY(!QFileInfo::exists(journalPath) || QFileInfo(journalPath).isSymLink());
      // And it stays there through the next opening and save.
      std::unique_ptr<StoryBoard> reopened = openStoryBoard(document);
      QVERIFY(reopened);
      if (draws)
        drawOnLayer(reopened->getScene(0)->getPanel(0)->getSketch()->getLayer(0), 6);
      QVERIFY(saveStoryBoard(reopened.get(), document, true));
      QCOMPARE(fileContent(holder), savedBytes);
    }();
    return more;
  }
};

QTEST_MAIN(TestSaveJournal)
#include "tst_savejournal.moc"
