/*
 * Checks the application's names and how the stuff and config folders are found: from an
 * environment variable if it has a value, else under the user's generic data location. The slots
 * share the process environment and the static settings of TEnv, so what one leaves behind reaches
 * the next.
 */
#include "tenv.h"

#include <QStandardPaths>
#include <QTest>

class TestEnv : public QObject
{
  Q_OBJECT

private slots:
  // Test mode moves the standard locations away from the user's real folders.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void namesAndDefaults()
  {
    QCOMPARE(TEnv::getRootVarName(), QStringLiteral("TAVORINROOT"));
    QCOMPARE(TEnv::getSystemVarPrefix(), QStringLiteral("TAVORIN"));
    TEnv::setApplication(QStringLiteral("Tavorin"), QStringLiteral("3.4"));
    QCOMPARE(TEnv::getApplicationName(), QStringLiteral("Tavorin"));
    QCOMPARE(TEnv::getApplicationVersion(), QStringLiteral("3.4"));
  }

  void stuffFromRootVariable()
  {
    // The trailing slash is dropped from the resulting path.
    qputenv("TAVORINROOT", "/opt/tavorin/stuff/");
    QCOMPARE(TEnv::getStuffDir().getQString(), QStringLiteral("/opt/tavorin/stuff"));
    QCOMPARE(TEnv::getConfigDir().getQString(), QStringLiteral("/opt/tavorin/stuff/config"));

    // The variable's name is the one set at start-up.
    TEnv::setRootVarName(QStringLiteral("OTHERROOT"));
    qputenv("OTHERROOT", "/elsewhere");
    QCOMPARE(TEnv::getStuffDir().getQString(), QStringLiteral("/elsewhere"));
    // The name outlasts this slot, so it is put back for the next one.
    TEnv::setRootVarName(QStringLiteral("TAVORINROOT"));
    qunsetenv("OTHERROOT");
  }

  void stuffPerUserWithoutVariable()
  {
    // The slot before leaves this variable set.
    qunsetenv("TAVORINROOT");
    const TFilePath stuff = TEnv::getStuffDir();
    QVERIFY(stuff.isAbsolute());
    QCOMPARE(QString::fromStdWString(stuff.getWideName()), QStringLiteral("Tavorin"));
    QCOMPARE(stuff.getParentDir().getQString(),
             TFilePath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).getQString());
    QCOMPARE(TEnv::getConfigDir(), stuff + "config");
    qputenv("TAVORINROOT", "");
    QCOMPARE(TEnv::getStuffDir(), stuff); // an empty variable counts as unset
  }
};

QTEST_GUILESS_MAIN(TestEnv)
#include "tst_env.moc"
