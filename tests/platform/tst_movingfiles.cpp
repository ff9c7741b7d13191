#include "movingfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// A read by a file's earlier name, while a save moves files as the notes say, gets the file that stood at that name
// before the moves, never another file that came to the name since; also when the moves happen between the read
// finding where the file is and opening it.
class TestMovingFiles : public QObject
{
  Q_OBJECT

private slots:
  void readFindsTheFileThatStoodAtTheName_data();
  void readFindsTheFileThatStoodAtTheName();
};

namespace
{
// Makes the moves and notes of a script on the files of a folder: "move a b" notes a move, makes it and notes it
// done; "moving a b" only notes it under way; "rename a b" renames without a note (a move the notes are not told of);
// "moved" notes the move under way done and "failed" not made; "remove a" notes, makes and notes a removal; "undoing" notes that the
// moves are undone; "end" ends the run.
class Script
{
public:
  explicit Script(const QString &folder) : m_folder(folder) { m_run.emplace(); }

  bool play(const QStringList &lines)
  {
    for (const QString &line : lines) {
      const QStringList words = line.split(QLatin1Char(' '));
      const QString from = words.size() > 1 ? path(words[1]) : QString();
      const QString to = words.size() > 2 ? path(words[2]) : QString();
      if (words[0] == QLatin1String("move")) {
        m_run->moving(from, to);
        const bool done = QFile::rename(from, to);
        m_run->moved(done);
        if (!done)
          return false;
      } else if (words[0] == QLatin1String("moving")) {
        m_run->moving(from, to);
      } else if (words[0] == QLatin1String("rename")) {
        if (!QFile::rename(from, to))
          return false;
      } else if (words[0] == QLatin1String("moved") || words[0] == QLatin1String("failed")) {
        m_run->moved(words[0] == QLatin1String("moved"));
      } else if (words[0] == QLatin1String("remove")) {
        m_run->removing(from);
        const bool done = QFile::remove(from);
        m_run->removed(done);
        if (!done)
          return false;
      } else if (words[0] == QLatin1String("undoing")) {
        m_run->undoing();
      } else if (words[0] == QLatin1String("end")) {
        m_run.reset();
      } else {
        return false;
      }
    }
    return true;
  }

  QString path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

private:
  QString m_folder;
  std::optional<MovingFiles::Run> m_run;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
}

void TestMovingFiles::readFindsTheFileThatStoodAtTheName_data()
{
  QTest::addColumn<QStringList>("before");
  QTest::addColumn<QStringList>("meanwhile");
  QTest::addColumn<bool>("held");
  QTest::addColumn<QString>("read");

  // The file at a holds "A", a new file n "N"; "o" and "b" are the names the save moves a to, aside and in place.
  QTest::newRow("nothing noted") << QStringList() << QStringList() << true << "A";
  QTest::newRow("moved aside") << QStringList{"move a o"} << QStringList() << true << "A";
  QTest::newRow("moved aside, a new file in its place")
      << QStringList{"move a o", "move n a"} << QStringList() << true << "A";
  QTest::newRow("moved aside, then to its new name") << QStringList{"move a o", "move o b"} << QStringList() << true
                                                     << "A";
  QTest::newRow("a move under way, not made yet") << QStringList{"moving a o"} << QStringList() << true << "A";
  QTest::newRow("a move under way, made") << QStringList{"moving a o", "rename a o"} << QStringList() << true << "A";
  QTest::newRow("a move failed") << QStringList{"moving a o", "failed"} << QStringList() << true << "A";
  // Gone once the new document stands: the file now at the name is another.
  QTest::newRow("set aside and removed") << QStringList{"move a o", "move n a", "remove o"} << QStringList() << true
                                         << "";
  QTest::newRow("undone in part")
      << QStringList{"move a o", "move o b", "move n a", "undoing", "rename a n", "rename b o"} << QStringList()
      << true << "A";
  QTest::newRow("undone whole")
      << QStringList{"move a o", "move o b", "move n a", "undoing", "rename a n", "rename b o", "rename o a"}
      << QStringList() << true << "A";
  // The undoing of a save that failed notes its moves too, each file back the way it came.
  QTest::newRow("undone whole, each move noted")
      << QStringList{"move a o", "move o b", "move n a", "undoing", "move a n", "move b o", "move o a"}
      << QStringList() << true << "A";
  QTest::newRow("moved aside between finding and opening") << QStringList() << QStringList{"move a o"} << true << "A";
  QTest::newRow("replaced between finding and opening")
      << QStringList() << QStringList{"move a o", "move n a"} << true << "A";
  QTest::newRow("a move under way made between finding and opening")
      << QStringList{"moving a o"} << QStringList{"rename a o", "moved", "move n a"} << true << "A";
  QTest::newRow("moved on between finding and opening")
      << QStringList{"move a o"} << QStringList{"move o b", "move n o"} << true << "A";
  // The notes count until the save lets them go, after the run.
  QTest::newRow("run ended, held") << QStringList{"move a o", "move n a", "end"} << QStringList() << true << "A";
  QTest::newRow("run ended, not held") << QStringList{"move a o", "move n a", "end"} << QStringList() << false
                                       << "N";
}

void TestMovingFiles::readFindsTheFileThatStoodAtTheName()
{
  QFETCH(QStringList, before);
  QFETCH(QStringList, meanwhile);
  QFETCH(bool, held);
  QFETCH(QString, read);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  std::optional<MovingFiles::Hold> hold;
  if (held)
    hold.emplace();
  Script script(dir.path());
  QVERIFY(writeFile(script.path(QStringLiteral("a")), "A"));
  QVERIFY(writeFile(script.path(QStringLiteral("n")), "N"));
  QVERIFY(script.play(before));
  bool first = true;
  QByteArray content;
  QStringList tried;
  const bool found = MovingFiles::read(script.path(QStringLiteral("a")), [&](const QString &at) {
    if (first) {
      first = false;
      if (!script.play(meanwhile))
        tried << QStringLiteral("the moves meanwhile failed");
    }
    tried << QDir(dir.path()).relativeFilePath(at);
    QFile file(at);
    if (!file.open(QIODevice::ReadOnly))
      return false;
    content = file.readAll();
    return true;
  });
  const QString said = tried.join(QStringLiteral(", "));
  QCOMPARE(found, !read.isEmpty());
  QVERIFY2(QString::fromLatin1(content) == read, qPrintable(said));
}

QTEST_MAIN(TestMovingFiles)
#include "tst_movingfiles.moc"
