#include "filebytes.h"
#include "quarvscene.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestQuarvScene : public QObject
{
  Q_OBJECT

private slots:
  // The names offered for a taken file name keep marks like Qt's own placeholders as they are.
  void takenNamesKeepTheirMarks()
  {
    NameModifier names(QStringLiteral("take%1"));
    QCOMPARE(names.getNext(), QStringLiteral("take%1"));
    QCOMPARE(names.getNext(), QStringLiteral("take%1_1"));
    QCOMPARE(names.getNext(), QStringLiteral("take%1_2"));
  }

  // A scene that breaks off is named in the message with its whole path, whatever the folder's name holds.
  void brokenSceneIsNamedWhole()
  {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ep%2")));
    const QString path = dir.filePath(QStringLiteral("ep%2/sc_001.qrv"));
    QVERIFY(FileBytes::write(path, "<quarvScene>\n<camera xres=\"4\"/>\n<level"));
    QuarvScene scene;
    QString error;
    QVERIFY(!scene.read(path, &error));
    QVERIFY2(error.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(", line 3: ")), qPrintable(error));
  }
};

QTEST_MAIN(TestQuarvScene)
#include "tst_quarvscene.moc"
