/*
 * Checks how a document's side folder names its files, how a set of picture renames is worked out,
 * and how changes to that folder are applied or dropped as a whole. The rename tests collect old
 * and new paths in a plan, which hands them to a journal; the folder's files change at the
 * journal's commit, and a journal destroyed without one must leave them as they were. The tests
 * work on small text files in a temporary folder and compare names and bytes afterwards.
 */
#include "imagerenameplan.h"
#include "sidefolder.h"
#include "sidefolderjournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Qt Test calls init() before each test and each data row, but m_dir lasts for the whole run.
// Files put directly in it, such as story.qsb, therefore outlive their test; only the story folder
// is emptied.
class TestSideFolder : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  QString folder() const { return m_dir.path() + QStringLiteral("/story"); }
  QString path(const QString &name) const { return folder() + QLatin1Char('/') + name; }

  // A failed QVERIFY here returns from this helper alone, and the calling test goes on with the
  // failure recorded. The bytes are flushed when the file object is destroyed on return.
  void put(const QString &name, const QByteArray &content) const
  {
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  // The "<missing>" marker keeps a file that cannot be opened distinct from an empty one.
  QByteArray content(const QString &name) const
  {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Hidden files are included so that a leftover temporary or backup file shows up. Folders are
  // not listed.
  QStringList entries() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

private slots:
  void init()
  {
    QDir(folder()).removeRecursively();
    QVERIFY(QDir().mkpath(folder()));
  }

  void pictureNames()
  {
    // The folder's name stops at the first dot, so "pilot.final.qsb" gives "pilot", not
    // "pilot.final".
    const SideFolder side(QFileInfo(QStringLiteral("/work/pilot.final.qsb")));
    QCOMPARE(side.path(), QStringLiteral("/work/pilot"));
    QCOMPARE(side.layerImagePath(2, 10, 1), QStringLiteral("/work/pilot/pilot_2_10_1.png"));
    QCOMPARE(side.sketchNoteImagePath(2, 3, 4), QStringLiteral("/work/pilot/pilot_SN_2_3_4.png"));
    QCOMPARE(side.xsheetImagePath(1, 2), QStringLiteral("/work/pilot/pilot_xsheet_1_2.png"));
    // Marks like Qt's own placeholders in the folder's or the document's name stay as they are.
    const SideFolder marked(QFileInfo(QStringLiteral("/work/ep%3/take%1.qsb")));
    // Chained QString::arg calls would fail here: "%1_%2" filled with "take%1" becomes
    // "take%1_%2", and the next number would then land inside the name, giving "take2_%2".
    QCOMPARE(marked.layerImagePath(2, 10, 1), QStringLiteral("/work/ep%3/take%1/take%1_2_10_1.png"));
    QCOMPARE(marked.sketchNoteImagePath(2, 3, 4), QStringLiteral("/work/ep%3/take%1/take%1_SN_2_3_4.png"));
    QCOMPARE(marked.xsheetImagePath(1, 2), QStringLiteral("/work/ep%3/take%1/take%1_xsheet_1_2.png"));
    // The number goes before the extension, after the name's own mark.
    QCOMPARE(marked.numberedFilePath(QStringLiteral("line%1.wav"), 2), QStringLiteral("/work/ep%3/take%1/line%1_2.wav"));
  }

  void onlyPlainNamesInsideTheFolder_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "story_1_1_1.png" << true;
    // Two dots are refused as a whole name, not as part of a longer one.
    QTest::newRow("dots inside") << "a..b.png" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("self") << "." << false;
    QTest::newRow("climbing") << "../../etc/passwd" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash") << "..\\evil.png" << false;
#ifdef Q_OS_WIN
    // On Windows a leading "C:" selects a drive, so the name could lead out of the folder;
    // elsewhere a colon is an ordinary character.
    QTest::newRow("drive") << "C:evil.png" << false;
#else
    QTest::newRow("colon in a name") << "Ep 1: pilot_1_1_1.png" << true;
#endif
    QTest::newRow("control") << QStringLiteral("a\nb.png") << false;
  }
  void onlyPlainNamesInsideTheFolder()
  {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    const SideFolder side(QFileInfo(m_dir.path() + QStringLiteral("/story.qsb")));
    QCOMPARE(SideFolder::isPlainFileName(name), accepted);
    // A refused name gives an empty path, which is how a caller of filePath learns of the refusal.
    QCOMPARE(side.filePath(name).isEmpty(), !accepted);
    if (accepted)
      QVERIFY(side.contains(side.filePath(name)));
  }

  void documentsSharingOneFolder()
  {
    QFile(m_dir.path() + QStringLiteral("/story.qsb")).open(QIODevice::WriteOnly);
    // Both names shorten to "story", so both documents use the same side folder. This second
    // document is never created; the search starts from its name.
    const SideFolder other(QFileInfo(m_dir.path() + QStringLiteral("/story.v2.qsb")));
    QCOMPARE(other.documentsSharingFolder(), QStringList{m_dir.path() + QStringLiteral("/story.qsb")});
    const SideFolder same(QFileInfo(m_dir.path() + QStringLiteral("/story.qsb")));
    // A document is not reported as sharing with itself, although story.qsb exists by now.
    QVERIFY(same.documentsSharingFolder().isEmpty());
  }

  void renamePlans_data()
  {
    QTest::addColumn<QStringList>("renames");  // "old>new" pairs
    QTest::addColumn<QStringList>("files");    // files present before
    QTest::addColumn<QStringList>("expected"); // "name=content" after, content being the old name
    QTest::newRow("single") << QStringList{"a>b"} << QStringList{"a"} << QStringList{"b=a"};
    // Listed in the unsafe order: done as written, x would overwrite a before a had moved to b.
    QTest::newRow("chain") << QStringList{"x>a", "a>b"} << QStringList{"x", "a"} << QStringList{"a=x", "b=a"};
    QTest::newRow("chain listed backwards")
        << QStringList{"a>b", "b>c", "c>d"} << QStringList{"a", "b", "c"} << QStringList{"b=a", "c=b", "d=c"};
    // No order of direct renames can do this; one file has to wait under a third name.
    QTest::newRow("swap") << QStringList{"a>b", "b>a"} << QStringList{"a", "b"} << QStringList{"a=b", "b=a"};
    QTest::newRow("cycle of three") << QStringList{"a>b", "b>c", "c>a"} << QStringList{"a", "b", "c"}
                                    << QStringList{"a=c", "b=a", "c=b"};
    QTest::newRow("cycle and chain") << QStringList{"a>b", "b>a", "p>q", "o>p"} << QStringList{"a", "b", "o", "p"}
                                     << QStringList{"a=b", "b=a", "p=o", "q=p"};
    // No rename moves the old b away, so it is replaced and its content is gone after the commit.
    QTest::newRow("over a stale file") << QStringList{"a>b"} << QStringList{"a", "b"} << QStringList{"b=a"};
  }
  void renamePlans()
  {
    QFETCH(QStringList, renames);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    for (const QString &name : files)
      put(name + QStringLiteral(".png"), name.toUtf8());
    ImageRenamePlan plan;
    for (const QString &pair : renames) {
      const QStringList parts = pair.split(QLatin1Char('>'));
      plan.add(path(parts[0] + QStringLiteral(".png")), path(parts[1] + QStringLiteral(".png")));
    }
    SideFolderJournal journal(folder());
    QVERIFY2(plan.execute(journal), qPrintable(journal.errorString()));
    // A successful execute empties the plan, handing its renames over to the journal.
    QVERIFY(plan.isEmpty());
    journal.commit();
    // Rows must list their expected names alphabetically, since entries() is sorted and the
    // comparison depends on order.
    QStringList expectedNames;
    for (const QString &entry : expected) {
      const QStringList parts = entry.split(QLatin1Char('='));
      QCOMPARE(content(parts[0] + QStringLiteral(".png")), parts[1].toUtf8());
      expectedNames << parts[0] + QStringLiteral(".png");
    }
    // No "swap.dat" and no backup is left behind.
    QCOMPARE(entries(), expectedNames);
  }

  void failedSaveRollsBack()
  {
    put(QStringLiteral("a.png"), "a");
    put(QStringLiteral("b.png"), "b");
    put(QStringLiteral("gone.png"), "gone");
    {
      // The inner block ends the journal's life before the checks below, so its destructor has
      // already undone the work.
      ImageRenamePlan plan;
      plan.add(path(QStringLiteral("a.png")), path(QStringLiteral("b.png")));
      plan.add(path(QStringLiteral("b.png")), path(QStringLiteral("a.png")));
      SideFolderJournal journal(folder());
      QVERIFY(plan.execute(journal));
      QVERIFY(journal.remove(path(QStringLiteral("gone.png"))));
      QVERIFY(journal.writeFile(path(QStringLiteral("new.png")), "new"));
      // This name is also the target of a planned rename, so two pending changes meet on one file.
      QVERIFY(journal.writeFile(path(QStringLiteral("a.png")), "overwritten"));
      // Nothing that exists is touched before the commit: new files wait under temporary names.
      QCOMPARE(content(QStringLiteral("a.png")), QByteArray("a"));
      QCOMPARE(content(QStringLiteral("gone.png")), QByteArray("gone"));
      QVERIFY(!QFileInfo::exists(path(QStringLiteral("new.png"))));
      // Leaving without commit undoes everything.
    }
    QCOMPARE(entries(), (QStringList{"a.png", "b.png", "gone.png"}));
    QCOMPARE(content(QStringLiteral("a.png")), QByteArray("a"));
    QCOMPARE(content(QStringLiteral("b.png")), QByteArray("b"));
    QCOMPARE(content(QStringLiteral("gone.png")), QByteArray("gone"));
  }

  void journalRefusesPathsOutsideTheFolder()
  {
    const QString outside = m_dir.path() + QStringLiteral("/outside.png");
    QFile file(outside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    put(QStringLiteral("a.png"), "a");
    SideFolderJournal journal(folder());
    QVERIFY(!journal.rename(path(QStringLiteral("a.png")), outside));
    QVERIFY(!journal.rename(outside, path(QStringLiteral("b.png"))));
    QVERIFY(!journal.remove(outside));
    // This path starts with the folder's own path yet resolves to the outside file, so comparing
    // the beginning of the text would not catch it.
    QVERIFY(!journal.remove(path(QStringLiteral("../outside.png"))));
    QVERIFY(!journal.writeFile(path(QStringLiteral("sub/../../outside.png")), "x"));
    QVERIFY(!journal.errorString().isEmpty());
    // Committing after the refusals must find nothing to do: neither the outside file nor a.png
    // may change.
    journal.commit();
    QVERIFY(QFileInfo::exists(outside));
    QCOMPARE(entries(), QStringList{"a.png"});
  }

  void failedWriteReportsTheFile()
  {
    // A folder that is not empty takes the picture's name, so no file can be put there.
    QVERIFY(QDir().mkpath(path(QStringLiteral("blocked.png/inner"))));
    SideFolderJournal journal(folder());
    QVERIFY(!journal.writeFile(path(QStringLiteral("blocked.png")), "x"));
    QVERIFY(journal.errorString().contains(QStringLiteral("blocked.png")));
  }

  // A folder the save did not make is never moved aside, neither renamed away nor deleted: the commit fails
  // naming it, and the folder stays with what it holds, as does every other file.
  void folderIsNeverMovedAside_data()
  {
    QTest::addColumn<bool>("renamed");
    QTest::newRow("deleted") << false;
    QTest::newRow("renamed") << true;
  }

  void folderIsNeverMovedAside()
  {
    QFETCH(bool, renamed);
    const QString held = path(QStringLiteral("held.png"));
    QVERIFY(QDir().mkpath(held));
    QFile inside(held + QStringLiteral("/notes.txt"));
    QVERIFY(inside.open(QIODevice::WriteOnly) && inside.write("notes") == 5);
    inside.close();
    put(QStringLiteral("a.png"), "a");
    SideFolderJournal journal(folder());
    QVERIFY(journal.writeFile(path(QStringLiteral("new.png")), "new"));
    // Both requests are accepted at this point; the folder is refused at the commit.
    QVERIFY(renamed ? journal.rename(held, path(QStringLiteral("b.png"))) : journal.remove(held));
    QVERIFY(!journal.commit());
    QVERIFY2(journal.errorString().contains(held), qPrintable(journal.errorString()));
    QCOMPARE(QDir(held).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("notes.txt")});
    // Folders are listed too, since held.png is one and entries() would skip it. The journal is
    // still alive here, so the failed commit itself must have cleared away the pending new.png.
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{QStringLiteral("a.png"), QStringLiteral("held.png")}));
    QCOMPARE(content(QStringLiteral("a.png")), QByteArray("a"));
  }
};

// No GUI application is needed, as the .png files here hold plain text and are never decoded.
QTEST_GUILESS_MAIN(TestSideFolder)
#include "tst_sidefolder.moc"
