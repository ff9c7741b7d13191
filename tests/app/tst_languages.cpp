/*
 * Builds a temporary program root with two language folders, a loose file and a folder outside the
 * translations, then checks the language list and the lookup of a stored name against it. The root
 * goes in through an environment variable in initTestCase(), before the tests ask for the
 * translations folder.
 */
#include "languages.h"
#include "tapp.h"
#include "tenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The languages offered are the translation folder's sub-folders, and a stored language name leads only to one
// of them.
class TestLanguages : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void languagesAreTheSubFolders();
  void storedNameLeadsOnlyToASubFolder_data();
  void storedNameLeadsOnlyToASubFolder();

private:
  QTemporaryDir m_stuff;
};

void TestLanguages::initTestCase()
{
  QVERIFY(m_stuff.isValid());
  TEnv::setRootVarName(QStringLiteral("TAVORINROOT"));
  qputenv("TAVORINROOT", QFile::encodeName(m_stuff.path()));
  QDir stuff(m_stuff.path());
  QVERIFY(stuff.mkpath(QStringLiteral("config/loc/italiano")));
  QVERIFY(stuff.mkpath(QStringLiteral("config/loc/deutsch")));
  // A real folder beside loc, so the rows that point to it are refused for where they lead and not
  // because nothing is there.
  QVERIFY(stuff.mkpath(QStringLiteral("config/secrets")));
  QFile file(stuff.filePath(QStringLiteral("config/loc/notes.txt")));
  QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestLanguages::languagesAreTheSubFolders()
{
  // The folders were made in the other order, so the list is expected sorted; notes.txt is left
  // out.
  QCOMPARE(availableLanguages(), QStringList({"deutsch", "italiano"}));
}

void TestLanguages::storedNameLeadsOnlyToASubFolder_data()
{
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("folder");
  const QString translations = TApp::instance()->getTranslationsFolder();
  QTest::newRow("language") << "deutsch" << QDir(translations).filePath(QStringLiteral("deutsch"));
  QTest::newRow("English") << "English" << QString();
  QTest::newRow("none stored") << "" << QString();
  QTest::newRow("gone") << "français" << QString();
  QTest::newRow("a file") << "notes.txt" << QString();
  QTest::newRow("parent") << ".." << QString();
  QTest::newRow("itself") << "." << QString();
  QTest::newRow("up and across") << "../secrets" << QString();
  // This row and the absolute one lead to the folder that the first row accepts, yet only its bare
  // name counts.
  QTest::newRow("into a language") << "deutsch/." << QString();
  QTest::newRow("backslash") << "..\\secrets" << QString();
  QTest::newRow("absolute") << QDir(translations).filePath(QStringLiteral("deutsch")) << QString();
}

void TestLanguages::storedNameLeadsOnlyToASubFolder()
{
  QFETCH(QString, stored);
  QFETCH(QString, folder);
  QCOMPARE(languageFolder(stored), folder);
}

QTEST_MAIN(TestLanguages)
#include "tst_languages.moc"
