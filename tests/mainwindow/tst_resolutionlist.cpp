/*
 * Checks how a camera resolution passes between a line of text, a list in memory and a file on
 * disk. Table-driven tests put single lines and aspect texts through the parsing and formatting
 * functions. The file tests build a ResolutionList on two paths, the shipped copy first and the
 * user's copy second, and call load() before using it. Where a test checks what was saved by
 * loading it again, it uses a second list on the same user path, so the first list's memory cannot
 * hide a bad write.
 */
#include "pipeunblocker.h"
#include "resolutionlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace
{
// A failed open is recorded as a test failure but returns from this helper only; the calling test
// runs on. The file is closed on return, so a list loaded afterwards finds the whole contents.
void writeFile(const QString &path, const QByteArray &contents)
{
  // QFile creates no folders, so without this the open would fail in a fresh temporary folder.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(contents);
}

// A file that cannot be opened reads as empty, which fails a comparison with any expected text.
QByteArray readFile(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

// The named camera resolutions: lines read from their end, aspect texts, the order of the list, and which copy
// of the file is read and written.
class TestResolutionList : public QObject
{
  Q_OBJECT

private slots:
  void parseLine_data();
  void parseLine();
  void aspectText_data();
  void aspectText();
  void aspectValue_data();
  void aspectValue();
  void namesInTextOrder();
  void userCopyIsWrittenShippedOnlyRead();
  void storedCameraReadsBack();
  void percentInTheName_data();
  void percentInTheName();
  void pipeInTheListsPlaceIsNotRead();
};

void TestResolutionList::parseLine_data()
{
  // An empty text column marks a line the parser must refuse; its width and height are then not
  // compared.
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");

  QTest::newRow("ratio") << "Full HD, 1920x1080, 16/9"
                         << "Full HD, 1920x1080, 16/9" << 1920 << 1080;
  // The text is rebuilt from the parsed value, not copied from the line: 1.250 comes back as 5/4.
  QTest::newRow("decimal re-texted") << "PAL, 720x576, 1.250"
                                     << "PAL, 720x576, 5/4" << 720 << 576;
  // 16/9 is 1.77778 to five decimals, so 1.7778 is matched to the ratio with some tolerance.
  QTest::newRow("blanks around x and commas") << "HD , 1920 x 1080 , 1.7778"
                                              << "HD , 1920x1080, 16/9" << 1920 << 1080;
  QTest::newRow("no comma after the name") << "HD 1920x1080, 16/9"
                                           << "HD, 1920x1080, 16/9" << 1920 << 1080;
  // Only the last two parts are size and aspect; the earlier comma stays in the name, and the
  // blanks before it go.
  QTest::newRow("comma in the name") << "  Wide, odd, 2000x851, 2.35"
                                     << "Wide, odd, 2000x851, 2.350" << 2000 << 851;
  QTest::newRow("whole aspect") << "Cam, 100x100, 1"
                                << "Cam, 100x100, 1.000" << 100 << 100;
  QTest::newRow("trailing blanks, no aspect") << "Cam, 100x100, "
                                              << "Cam, 100x100, 1.000" << 100 << 100;
  // One character is too short for a name, while the two of "HD" above are enough.
  QTest::newRow("one-character name") << "X, 100x100, 1" << QString() << 0 << 0;
  QTest::newRow("no height") << "Cam, 100x, 1" << QString() << 0 << 0;
  QTest::newRow("no width") << "Cam, x100, 1" << QString() << 0 << 0;
  QTest::newRow("only a fraction") << ".5" << QString() << 0 << 0;
  QTest::newRow("ends in a point") << "Cam, 100x100, 1." << QString() << 0 << 0;
  // The comma before the aspect is required, unlike the one after the name.
  QTest::newRow("no comma before the aspect") << "Cam, 100x100 1" << QString() << 0 << 0;
  QTest::newRow("size begins the line") << "100x100, 1" << QString() << 0 << 0;
  QTest::newRow("blank") << "   " << QString() << 0 << 0;
  QTest::newRow("empty") << "" << QString() << 0 << 0;
  QTest::newRow("comment") << "# cameras of the studio" << QString() << 0 << 0;
}

void TestResolutionList::parseLine()
{
  QFETCH(QString, line);
  QFETCH(QString, text);
  QFETCH(int, width);
  QFETCH(int, height);
  const std::optional<CameraResolution> resolution = ResolutionList::parseLine(line);
  // Both directions count: a good line refused and a bad line accepted each fail here.
  QCOMPARE(resolution.has_value(), !text.isEmpty());
  if (!resolution)
    return;
  QCOMPARE(resolution->text, text);
  QCOMPARE(resolution->width, width);
  QCOMPARE(resolution->height, height);
}

void TestResolutionList::aspectText_data()
{
  QTest::addColumn<double>("aspect");
  QTest::addColumn<QString>("text");
  QTest::newRow("one") << 1.0 << "1.000";
  // The nearest whole number is 0.005 away, too far to be written as 2.000.
  QTest::newRow("near a whole number") << 2.005 << "2.005";
  QTest::newRow("1.85") << 1.85 << "1.850";
  QTest::newRow("4/3") << 4.0 / 3.0 << "4/3";
  QTest::newRow("16/9") << 16.0 / 9.0 << "16/9";
  QTest::newRow("5/4") << 1.25 << "5/4";
  // 2.35 is 47/20, whose terms are too large for the ratio form, so three decimals are written.
  QTest::newRow("no small ratio") << 2.35 << "2.350";
}

void TestResolutionList::aspectText()
{
  QFETCH(double, aspect);
  QFETCH(QString, text);
  QCOMPARE(aspectRatioToString(aspect), text);
}

void TestResolutionList::aspectValue_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("aspect");
  QTest::newRow("empty") << "" << 1.0;
  QTest::newRow("ratio") << "16/9" << 16.0 / 9.0;
  QTest::newRow("nothing after the slash") << "3/" << 3.0;
  // Without a usable denominator the number before the slash stands alone, so nothing is divided
  // by zero.
  QTest::newRow("zero denominator") << "3/0" << 3.0;
  QTest::newRow("decimal") << "1.85" << 1.85;
}

void TestResolutionList::aspectValue()
{
  QFETCH(QString, text);
  QFETCH(double, aspect);
  // QCOMPARE allows doubles a relative difference of about one part in 10^12.
  QCOMPARE(aspectRatioFromString(text), aspect);
}

void TestResolutionList::namesInTextOrder()
{
  QTemporaryDir folder;
  const QString shipped = folder.filePath(QStringLiteral("stuff/config/reslist.txt"));
  // Four lines give two entries: the broken one is skipped, the carriage return is dropped, and
  // the two PAL lines become one because 1.250 and 5/4 have the same text.
  writeFile(shipped, "PAL, 720x576, 1.250\nbroken line\nFull HD, 1920x1080, 16/9\r\nPAL, 720x576, 5/4\n");
  ResolutionList list(shipped, folder.filePath(QStringLiteral("user/reslist.txt")));
  list.load();
  QCOMPARE(list.getNames(), QStringList({"Full HD, 1920x1080, 16/9", "PAL, 720x576, 5/4"}));
  QCOMPARE(list.find(QStringLiteral("PAL, 720x576, 5/4"))->aspect, 1.25);
  // An entry is found by its full text, not by its name alone.
  QVERIFY(!list.find(QStringLiteral("PAL")));
}

void TestResolutionList::userCopyIsWrittenShippedOnlyRead()
{
  QTemporaryDir folder;
  const QString shipped = folder.filePath(QStringLiteral("stuff/config/reslist.txt"));
  // Nothing here creates this folder, so saving has to.
  const QString user = folder.filePath(QStringLiteral("user/Tavorin/reslist.txt"));
  const QByteArray shippedText = "Full HD, 1920x1080, 16/9\n";
  writeFile(shipped, shippedText);

  ResolutionList list(shipped, user);
  list.load();
  // No separate save is called: the file read below already shows both the addition and the
  // removal.
  list.add(QStringLiteral("Écran large"), 2000, 1000, 2.0);
  list.remove(QStringLiteral("Full HD, 1920x1080, 16/9"));
  QCOMPARE(readFile(shipped), shippedText);
  // The file is UTF-8 and holds the aspect as 2, not as the listed 2.000. The literal is split
  // because a hex escape takes in every hex digit that follows, and the "c" of "cran" is one.
  QCOMPARE(readFile(user), QByteArray("\xc3\x89"
                                      "cran large, 2000x1000, 2\n"));

  // Once the user has a copy, it is the one read.
  ResolutionList again(shipped, user);
  again.load();
  // The removed Full HD stays away, so the shipped list is not merged into the user's copy.
  QCOMPARE(again.getNames(), QStringList({QStringLiteral("Écran large, 2000x1000, 2.000")}));
}

void TestResolutionList::storedCameraReadsBack()
{
  QTemporaryDir folder;
  const QString user = folder.filePath(QStringLiteral("reslist.txt"));
  ResolutionList list(folder.filePath(QStringLiteral("none.txt")), user);
  list.load();
  QVERIFY(list.getNames().isEmpty());
  const CameraResolution stored = list.add(QStringLiteral("Odd"), 1000, 700, 1000.0 / 700.0);
  QCOMPARE(stored.text, ResolutionList::textOf(QStringLiteral("Odd"), 1000, 700, 1000.0 / 700.0));
  ResolutionList again(QString(), user);
  again.load();
  const QStringList names = again.getNames();
  QCOMPARE(names.size(), 1);
  QCOMPARE(names.first(), QStringLiteral("Odd, 1000x700, 10/7"));
  // An aspect rounded to 1.429 would fail here even if the text were right.
  QCOMPARE(again.find(names.first())->aspect, 1000.0 / 700.0);
}

void TestResolutionList::percentInTheName_data()
{
  // QString::arg() fills the lowest-numbered marker, so a name inserted before the other values
  // could have its own "%1" replaced by one of them. Markers may have two digits, hence "%10".
  QTest::addColumn<QString>("name");
  QTest::newRow("%1") << "Wide%1";
  QTest::newRow("%2 and %4") << "Cam %2 of %4";
  QTest::newRow("%10") << "Take%10";
}

// A name holding "%1" or the like is stored, written and read back as it was typed.
void TestResolutionList::percentInTheName()
{
  QFETCH(QString, name);
  QTemporaryDir folder;
  const QString user = folder.filePath(QStringLiteral("reslist.txt"));
  ResolutionList list(folder.filePath(QStringLiteral("none.txt")), user);
  list.load();
  const QString text = name + QStringLiteral(", 1920x1080, 16/9");
  const QString stored = list.add(name, 1920, 1080, 16.0 / 9.0).text;
  // The text returned by add() has the aspect in decimals; only reading the line back turns it
  // into 16/9.
  QVERIFY2(stored.startsWith(name + QStringLiteral(", 1920x1080, 1.77")), qPrintable(stored));
  QCOMPARE(ResolutionList::parseLine(text)->text, text);
  ResolutionList again(QString(), user);
  again.load();
  QCOMPARE(again.getNames(), QStringList{text});
}

// A pipe where the user's list stands is not waited on: the list reads as empty, and the next save leaves the pipe
// where it is, saying why.
void TestResolutionList::pipeInTheListsPlaceIsNotRead()
{
  QTemporaryDir folder;
  const QString user = folder.filePath(QStringLiteral("reslist.txt"));
  // The owner may read and write the pipe, so permissions are not what keeps the list from using
  // it. Opening a pipe for reading normally blocks until a writer comes.
  QCOMPARE(::mkfifo(QFile::encodeName(user).constData(), 0600), 0);
  ResolutionList list(folder.filePath(QStringLiteral("none.txt")), user);
  {
    // The inner scope ends the unblocker before add() below meets the pipe.
    const PipeUnblocker unblocker(user);
    list.load();
    QVERIFY(!unblocker.released());
  }
  QVERIFY(list.getNames().isEmpty());
  QString error;
  list.add(QStringLiteral("Odd"), 1000, 700, 1000.0 / 700.0, &error);
  QCOMPARE(error, QStringLiteral("Cannot write file %1:\nIt is not a plain file.").arg(QDir::toNativeSeparators(user)));
  // The pipe was neither removed nor replaced by a plain file.
  QVERIFY(QFileInfo(user).exists() && !QFileInfo(user).isFile());
}

QTEST_MAIN(TestResolutionList)
#include "tst_resolutionlist.moc"
