/*
 * Runs the file operations of TSystem and TFileStatus on real files and checks both what they
 * return and what is left on disk. The tests share one temporary folder; before each test, init
 * points m_root at a subfolder named after it, so that files of one test don't meet those of
 * another. Contents are written and read back through Qt directly, not through the calls under
 * test. Failing calls are checked for an error text and for leaving the files as they were. Some
 * tests change state of the whole process, a rename hook or the locale, and put it back before
 * they end.
 */
#include "pipeunblocker.h"
#include "tsystem.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool writeFile(const TFilePath &path, const QByteArray &content)
{
  QFile file(path.getQString());
  // Opening for writing empties an existing file, so "newer" written over "source" leaves 5 bytes,
  // not "newere". A short write counts as failure.
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const TFilePath &path)
{
  QFile file(path.getQString());
  // A file that can't be opened reads as empty, just as an empty file does; the tests therefore
  // compare with contents that are not empty.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

class TestSystem : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  TFilePath m_root;

private slots:
  void init()
  {
    QVERIFY(m_dir.isValid());
    // The rows of a data-driven test get the same folder, as the function's name doesn't change
    // between them; mkDir accepts that the folder is already there.
    m_root = TFilePath(m_dir.path()) + QString::fromLatin1(QTest::currentTestFunction());
    QVERIFY(TSystem::mkDir(m_root));
  }

  void fileStatus()
  {
    const TFilePath file = m_root + "f.bin";
    QVERIFY(!TFileStatus(file).doesExist());
    QCOMPARE(TFileStatus(file).getSize(), 0);
    QVERIFY(writeFile(file, "12345"));
    const TFileStatus status(file);
    QVERIFY(status.doesExist());
    QVERIFY(!status.isDirectory());
    QCOMPARE(status.getSize(), 5);
    QVERIFY(status.lastModified().isValid());
    QVERIFY(TFileStatus(m_root).isDirectory());
    QVERIFY(!TFileStatus(TFilePath()).doesExist());
  }

  void folders()
  {
    const TFilePath deep = m_root + "a/b/c";
    QVERIFY(TSystem::mkDir(deep));
    QVERIFY(TSystem::mkDir(deep)); // existing folder is fine
    QVERIFY(TFileStatus(deep).isDirectory());

    const TFilePath file = m_root + "x/y/z.txt";
    // Makes x and x/y but not z.txt itself, which is why rmDir can remove x/y as an empty folder
    // further down.
    QVERIFY(TSystem::touchParentDir(file));
    QVERIFY(TFileStatus(file.getParentDir()).isDirectory());
    QVERIFY(!TFileStatus(file).doesExist());

    QVERIFY(writeFile(deep + "f", "x"));
    QString error;
    QVERIFY(!TSystem::rmDir(deep, &error)); // not empty
    QVERIFY(!error.isEmpty());
    // Takes a together with b/c and the file f in it, the content that made rmDir refuse.
    QVERIFY(TSystem::rmDirTree(m_root + "a"));
    QVERIFY(!TFileStatus(m_root + "a").doesExist());
    QVERIFY(TSystem::rmDir(m_root + "x/y"));
    QVERIFY(!TSystem::rmDirTree(m_root + "missing"));

    QVERIFY(writeFile(m_root + "plain", "x"));
    QVERIFY(!TSystem::mkDir(m_root + "plain")); // a file stands in the way
    QVERIFY(!TSystem::mkDir(m_root + "plain/sub"));
  }

  void readDirectory()
  {
    QVERIFY(writeFile(m_root + "b.txt", "b"));
    QVERIFY(writeFile(m_root + "a.png", "a"));
    QVERIFY(writeFile(m_root + ".hidden", "h"));
    QVERIFY(TSystem::mkDir(m_root + "sub"));
    QVERIFY(writeFile(m_root + "sub/inner", "i"));

    TFilePathSet all;
    QVERIFY(TSystem::readDirectory(all, m_root, true, false, false));
    // The hidden file is left out, and so is sub/inner: the listing doesn't go down into
    // subfolders.
    QCOMPARE(all, TFilePathSet({m_root + "a.png", m_root + "b.txt", m_root + "sub"}));

    TFilePathSet files;
    QVERIFY(TSystem::readDirectory(files, m_root, true, true, false));
    QCOMPARE(files, TFilePathSet({m_root + "a.png", m_root + "b.txt"}));

    TFilePathSet hidden;
    QVERIFY(TSystem::readDirectory(hidden, m_root, true, true, true));
    QCOMPARE(hidden.size(), size_t(3));
    QCOMPARE(hidden.front(), m_root + ".hidden");

    TFilePathSet none;
    QString error;
    QVERIFY(!TSystem::readDirectory(none, m_root + "missing", true, false, false, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!TSystem::readDirectory(none, m_root + "a.png"));
    // Neither failed call, on a missing folder or on a file, may have added an entry.
    QVERIFY(none.empty());
  }

  void deleting()
  {
    const TFilePath file = m_root + "gone.txt";
    QVERIFY(writeFile(file, "x"));
    QVERIFY(TSystem::doesExistFileOrLevel(file));
    QVERIFY(TSystem::deleteFile(file));
    QVERIFY(!TSystem::doesExistFileOrLevel(file));
    QString error;
    QVERIFY(!TSystem::deleteFile(file, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!TSystem::deleteFile(m_root)); // a folder is no file
    QVERIFY(writeFile(file, "x"));
    QVERIFY(TSystem::removeFileOrLevel(file));
    QVERIFY(!TSystem::removeFileOrLevel(file));
  }

  void copying()
  {
    const TFilePath src = m_root + "src.txt";
    const TFilePath dst = m_root + "dst.txt";
    QVERIFY(writeFile(src, "source"));
    QVERIFY(TSystem::copyFile(dst, src));
    QCOMPARE(readFile(dst), QByteArray("source"));
    QCOMPARE(readFile(src), QByteArray("source"));

    QVERIFY(writeFile(src, "newer"));
    // With false an existing destination is refused, so dst keeps the older text although src has
    // changed.
    QVERIFY(!TSystem::copyFile(dst, src, false));
    QCOMPARE(readFile(dst), QByteArray("source"));
    QVERIFY(TSystem::copyFile(dst, src, true));
    QCOMPARE(readFile(dst), QByteArray("newer"));

    QString error;
    QVERIFY(!TSystem::copyFile(dst, m_root + "missing", true, &error));
    QVERIFY(!error.isEmpty());
    // A copy that emptied the destination before finding its source missing would fail here.
    QCOMPARE(readFile(dst), QByteArray("newer"));
    // Missing parent folders are not made for the destination; the copy fails instead.
    QVERIFY(!TSystem::copyFile(m_root + "no/such/folder/f", src));
  }

  void renamingTakesDestinationFirst()
  {
    const TFilePath oldName = m_root + "old.png";
    const TFilePath newName = m_root + "new.png";
    QVERIFY(writeFile(oldName, "pixels"));
    QVERIFY(TSystem::renameFile(newName, oldName));
    QVERIFY(!TFileStatus(oldName).doesExist());
    QCOMPARE(readFile(newName), QByteArray("pixels"));

    // The reversed call fails because its source (old.png) no longer exists, and changes nothing.
    QVERIFY(!TSystem::renameFile(oldName, m_root + "missing.png"));
    QCOMPARE(readFile(newName), QByteArray("pixels"));
  }

  void renamingOverExistingFile()
  {
    const TFilePath a = m_root + "a";
    const TFilePath b = m_root + "b";
    QVERIFY(writeFile(a, "A"));
    QVERIFY(writeFile(b, "B"));
    QString error;
    QVERIFY(!TSystem::renameFile(b, a, false, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(a), QByteArray("A"));
    QCOMPARE(readFile(b), QByteArray("B"));
    QVERIFY(TSystem::renameFile(b, a, true));
    QVERIFY(!TFileStatus(a).doesExist());
    QCOMPARE(readFile(b), QByteArray("A"));
    // Passes even with false: the name is taken, but by the file itself, so it must not be refused
    // like the rename of a onto b above.
    QVERIFY(TSystem::renameFile(b, b, false)); // onto itself: nothing to do
    QCOMPARE(readFile(b), QByteArray("A"));
    // The destination's folder doesn't exist; the source has to survive the failed move.
    QVERIFY(!TSystem::renameFile(m_root + "none/x", b));
    QCOMPARE(readFile(b), QByteArray("A"));
  }

  // Renames that may not replace, on file systems without a rename that refuses a taken name (renameat2 failing
  // as where it is missing or not supported), and on those without second names for a file as well (link failing):
  // each way moves the file itself to a free name, and refuses a name that a file, a dangling link or a folder has,
  // leaving both as they were, with the system's reason for it. A refusal of another kind is no sign of a missing
  // call: the rename fails with it, trying nothing else.
  void renamingWithoutReplacingOnOtherFileSystems_data()
  {
    // Both error columns hold the errno that the hook makes the call fail with, 0 letting it run.
    // The calls column lists what the hook is asked about, in order.
    QTest::addColumn<int>("renameError");
    QTest::addColumn<int>("linkError");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("moves");
    QTest::newRow("no renameat2: link, then unlink") << int(EINVAL) << 0 << QStringList{"renameat2", "link"} << true;
    QTest::newRow("renameat2 not in the kernel") << int(ENOSYS) << 0 << QStringList{"renameat2", "link"} << true;
    // The plain rename at the end of this way is not reported to the hook, so the expected calls
    // are the same as for the rows where link succeeds.
    QTest::newRow("no second names: look, then rename")
        << int(EINVAL) << int(EPERM) << QStringList{"renameat2", "link"} << true;
    QTest::newRow("second names not supported")
        << int(ENOSYS) << int(EOPNOTSUPP) << QStringList{"renameat2", "link"} << true;
    // The 0 for link plays no part here, since the rename must give up before trying it.
    QTest::newRow("renameat2 refused for a reason of its own") << int(EACCES) << 0 << QStringList{"renameat2"} << false;
    QTest::newRow("link refused for a reason of its own")
        << int(EINVAL) << int(EACCES) << QStringList{"renameat2", "link"} << false;
  }

  void renamingWithoutReplacingOnOtherFileSystems()
  {
    QFETCH(int, renameError);
    QFETCH(int, linkError);
    QFETCH(QStringList, calls);
    QFETCH(bool, moves);
    // All rows share m_root, so each works in a folder named after its tag; otherwise files left
    // by one row would take the names the next one needs.
    const TFilePath root = m_root + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(TSystem::mkDir(root));
    const TFilePath source = root + "source.png";
    const TFilePath file = root + "file.png";
    const TFilePath dangling = root + "dangling.png";
    const TFilePath folder = root + "folder.png";
    QVERIFY(writeFile(source, "source"));
    QVERIFY(writeFile(file, "file"));
    // The link's target is never made. An existence check that follows links would take this name
    // for free and replace the link.
    QVERIFY(QFile::link((root + "nothing").getQString(), dangling.getQString()));
    QVERIFY(TSystem::mkDir(folder));
    // Kept to tell later that the file itself was moved, not its bytes copied into a new file.
    const QString sourceIdentity = TSystem::fileIdentity(source);
    QStringList asked;
    TSystem::setRenameFailureHook([&](const char *call) {
      asked << QString::fromLatin1(call);
      return QByteArray(call) == "renameat2" ? renameError : linkError;
    });
    // The hook refers to local variables, so it has to go before they do, also when a failed check
    // returns early. Being declared after them, the guard runs first.
    const auto unhooked = qScopeGuard([] { TSystem::setRenameFailureHook(nullptr); });

    for (const TFilePath &taken : {file, dangling, folder}) {
      asked.clear();
      QString error;
      const bool renamed = TSystem::renameFile(taken, source, false, &error);
      // Read at once, before the checks and file reads below can change errno.
      const int reason = errno;
      QVERIFY2(!renamed, qPrintable(taken.getQString()));
      QCOMPARE(asked, calls);
      // Where the move is possible, the taken name is the reason: EINVAL then EPERM still ends in
      // EEXIST. Otherwise the last refusal counts: EINVAL then EACCES gives link's EACCES, while
      // EACCES then 0 gives renameat2's.
      QCOMPARE(reason, moves ? int(EEXIST) : (linkError ? linkError : renameError));
      QCOMPARE(error, QString::fromLocal8Bit(std::strerror(reason)));
      QCOMPARE(readFile(source), QByteArray("source"));
    }
    QCOMPARE(readFile(file), QByteArray("file"));
    QCOMPARE(QFile::symLinkTarget(dangling.getQString()), (root + "nothing").getQString());
    QVERIFY(TFileStatus(folder).isDirectory());
    // The source must not have been moved into the folder either.
    QVERIFY(QDir(folder.getQString()).isEmpty());

    asked.clear();
    const TFilePath free = root + "free.png";
    QString error;
    QCOMPARE(TSystem::renameFile(free, source, false, &error), moves);
    QCOMPARE(asked, calls);
    if (moves) {
      // A linked file has two names until the old one is unlinked; this fails if the old name
      // stays.
      QVERIFY(!TSystem::isNameTaken(source));
      QCOMPARE(TSystem::fileIdentity(free), sourceIdentity);
      QCOMPARE(readFile(free), QByteArray("source"));
    } else {
      QVERIFY(!TSystem::isNameTaken(free));
      QCOMPARE(TSystem::fileIdentity(source), sourceIdentity);
      QVERIFY(!error.isEmpty());
    }
  }

  // Names beyond ASCII are made, copied, renamed and removed under the "C" locale, as where no language is set.
  void namesBeyondAsciiInTheCLocale()
  {
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const TFilePath folder = m_root + QStringLiteral("a b é/ñ");
    // Results are only collected until the locale is restored: a failing QVERIFY returns from the
    // function and would leave "C" set for the tests that follow.
    const bool made = TSystem::mkDir(folder);
    const bool written = writeFile(folder + QStringLiteral("ü.txt"), "text");
    const bool copied = TSystem::copyFile(folder + QStringLiteral("ø.txt"), folder + QStringLiteral("ü.txt"));
    const bool renamed = TSystem::renameFile(folder + QStringLiteral("å.txt"), folder + QStringLiteral("ø.txt"));
    const QByteArray bytes = readFile(folder + QStringLiteral("å.txt"));
    const bool removed = TSystem::rmDirTree(m_root + QStringLiteral("a b é"));
    std::setlocale(LC_ALL, locale.c_str());
    QVERIFY(made && written && copied && renamed);
    QCOMPARE(bytes, QByteArray("text"));
    QVERIFY(removed);
    QVERIFY(!TFileStatus(m_root + QStringLiteral("a b é")).doesExist());
  }

  // A pipe, a folder or a missing name in a file's place is refused at once, without waiting for a writer to open
  // the pipe; a file or a link to one opens.
  void openingOnlyRegularFiles()
  {
    const TFilePath plain = m_root + "plain.bin";
    QVERIFY(writeFile(plain, "bytes"));
    const TFilePath link = m_root + "link.bin";
    QVERIFY(QFile::link(plain.getQString(), link.getQString()));
    const TFilePath pipe = m_root + "pipe.bin";
    QCOMPARE(::mkfifo(QFile::encodeName(pipe.getQString()).constData(), 0600), 0);
    const TFilePath folder = m_root + "folder";
    QVERIFY(TSystem::mkDir(folder));

    for (const TFilePath &path : {plain, link}) {
      QFile file;
      QVERIFY(TSystem::isRegularFile(path));
      QVERIFY(TSystem::openRegularFile(file, path));
      QCOMPARE(file.readAll(), QByteArray("bytes"));
    }
    // Made before the loop, so that it is in place if an open does wait on the pipe; released()
    // then tells so at the end.
    const PipeUnblocker unblocker(pipe.getQString());
    for (const TFilePath &path : {pipe, folder, m_root + "missing.bin"}) {
      QFile file;
      QString error;
      QVERIFY(!TSystem::isRegularFile(path));
      QVERIFY(!TSystem::openRegularFile(file, path, &error));
      QVERIFY(!file.isOpen());
      QVERIFY(!error.isEmpty());
    }
    QVERIFY2(!unblocker.released(), "the open waited on the pipe");
  }
};

QTEST_GUILESS_MAIN(TestSystem)
#include "tst_system.moc"
