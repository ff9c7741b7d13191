/*
 * Checks how TFilePath normalises, splits, builds, joins, edits and compares paths, using literal
 * expected strings and no file access. The table-driven test runs once per row, parsing one input
 * and comparing its pieces; the other tests build their own paths inline. No state is shared
 * between tests, so they can run in any order. Several checks compare two TFilePath objects
 * directly, so they depend on its equality operator as well as on the operation being tested.
 */
#include "tfilepath.h"
#include "tconvert.h"

#include <QTest>

// Qt Test runs the private slots as tests, except that a slot ending in _data supplies the rows
// for the slot with the matching name. Renaming one of such a pair without the other breaks the
// link.
class TestFilePath : public QObject
{
  Q_OBJECT

private slots:
  // Values are streamed in the order the columns are added, so a new column needs a value at the
  // same position in every row.
  void parts_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wideName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("dottedType");
    QTest::addColumn<QString>("parent");

    QTest::newRow("plain") << "/a/b/c.png"
                           << "/a/b/c.png"
                           << "c.png"
                           << "c"
                           << "png"
                           << ".png"
                           << "/a/b";
    // The two type columns differ in case on purpose: "Pic.PSD" gives the lowercased "psd" but the
    // dotted form ".PSD" as written.
    QTest::newRow("upper type") << "/a/Pic.PSD"
                                << "/a/Pic.PSD"
                                << "Pic.PSD"
                                << "Pic"
                                << "psd"
                                << ".PSD"
                                << "/a";
    // Only the last dot splits off the type, so "a.b.txt" gives "a.b" and "txt".
    QTest::newRow("two dots") << "x/a.b.txt"
                              << "x/a.b.txt"
                              << "a.b.txt"
                              << "a.b"
                              << "txt"
                              << ".txt"
                              << "x";
    QTest::newRow("no type") << "/a/folder"
                             << "/a/folder"
                             << "folder"
                             << "folder"
                             << ""
                             << ""
                             << "/a";
    // A leading dot belongs to the name and does not start a type.
    QTest::newRow("hidden file") << "/a/.config"
                                 << "/a/.config"
                                 << ".config"
                                 << ".config"
                                 << ""
                                 << ""
                                 << "/a";
    // The dot in "/a.d" must not count, because the type is taken from the last component alone.
    QTest::newRow("dot in folder") << "/a.d/file"
                                   << "/a.d/file"
                                   << "file"
                                   << "file"
                                   << ""
                                   << ""
                                   << "/a.d";
    QTest::newRow("backslashes") << "C:\\x\\loc\\"
                                 << "C:/x/loc"
                                 << "loc"
                                 << "loc"
                                 << ""
                                 << ""
                                 << "C:/x";
    QTest::newRow("doubled and trailing") << "/a//b/"
                                          << "/a/b"
                                          << "b"
                                          << "b"
                                          << ""
                                          << ""
                                          << "/a";
    // The "." vanishes and "b/.." cancels out, leaving "/a/c.qsb".
    QTest::newRow("dot segments") << "/a/./b/../c.qsb"
                                  << "/a/c.qsb"
                                  << "c.qsb"
                                  << "c"
                                  << "qsb"
                                  << ".qsb"
                                  << "/a";
    QTest::newRow("child of root") << "/top"
                                   << "/top"
                                   << "top"
                                   << "top"
                                   << ""
                                   << ""
                                   << "/";
    // Root keeps its slash although trailing slashes are dropped elsewhere, and its parent is
    // empty, so a walk up through parents ends here.
    QTest::newRow("root") << "/"
                          << "/"
                          << ""
                          << ""
                          << ""
                          << ""
                          << "";
    QTest::newRow("bare name") << "name.wav"
                               << "name.wav"
                               << "name.wav"
                               << "name"
                               << "wav"
                               << ".wav"
                               << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << ""
                           << ""
                           << ""
                           << "";
  }

  // A failed QCOMPARE returns from the function, so later checks for that row are skipped while
  // the remaining rows still run.
  void parts()
  {
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QString, wideName);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, dottedType);
    QFETCH(QString, parent);

    const TFilePath fp(path);
    QCOMPARE(fp.getQString(), text);
    // Emptiness follows the normalised text, so "/" is not empty.
    QCOMPARE(fp.isEmpty(), text.isEmpty());
    QCOMPARE(QString::fromStdWString(fp.getWideString()), text);
    QCOMPARE(QString::fromStdWString(fp.getWideName()), wideName);
    QCOMPARE(QString::fromStdString(fp.getName()), name);
    QCOMPARE(QString::fromStdString(fp.getType()), type);
    QCOMPARE(QString::fromStdString(fp.getDottedType()), dottedType);
    QCOMPARE(fp.getParentDir().getQString(), parent);
  }

  void constructorsAgree()
  {
    // Non-ASCII text exposes a wrong narrow encoding: toStdString and toUtf8 both yield UTF-8, so
    // narrow input must be decoded as UTF-8.
    const QString text = QStringLiteral("/tmp/Ünïcode/ファイル.png");
    const TFilePath fromQString(text);
    QCOMPARE(TFilePath(text.toStdWString()), fromQString);
    QCOMPARE(TFilePath(text.toStdString()), fromQString);
    QCOMPARE(TFilePath(text.toUtf8().constData()), fromQString);
    QCOMPARE(toString(fromQString), text.toStdString());
  }

  void joining()
  {
    const TFilePath folder("/stuff");
    QCOMPARE((folder + "cache").getQString(), QStringLiteral("/stuff/cache"));
    // Joins run left to right, each adding a level: "/stuff", "/stuff/a", then "/stuff/a/b.png".
    QCOMPARE((folder + std::string("a") + std::wstring(L"b.png")).getQString(), QStringLiteral("/stuff/a/b.png"));
    QCOMPARE((folder + QStringLiteral("sub/x.txt")).getQString(), QStringLiteral("/stuff/sub/x.txt"));
    QCOMPARE((TFilePath("/") + "x").getQString(), QStringLiteral("/x"));
    // An empty left side adds no separator, otherwise the relative "x" would turn into the
    // absolute "/x".
    QCOMPARE(TFilePath() + "x", TFilePath("x"));
    QCOMPARE(folder + TFilePath(), folder);
  }

  void replacing()
  {
    const TFilePath file("/a/b/scene.psd");
    QCOMPARE(file.withName("other.psd").getQString(), QStringLiteral("/a/b/other.psd"));
    // The whole last component is replaced, type included, so nothing of ".psd" survives.
    QCOMPARE(file.withName(std::wstring(L"w")).getQString(), QStringLiteral("/a/b/w"));
    QCOMPARE(file.withType("png").getQString(), QStringLiteral("/a/b/scene.png"));
    // The leading dot is optional: "png" and ".bak" each end up with exactly one dot.
    QCOMPARE(file.withType(".bak").getQString(), QStringLiteral("/a/b/scene.bak"));
    // A null string removes the type together with its dot.
    QCOMPARE(file.withType(QString()).getQString(), QStringLiteral("/a/b/scene"));
    QCOMPARE(file.withParentDir(TFilePath("/z")).getQString(), QStringLiteral("/z/scene.psd"));
    QCOMPARE(TFilePath("bare.txt").withName("n.txt").getQString(), QStringLiteral("n.txt"));
  }

  void comparing()
  {
    QVERIFY(TFilePath("/a/b") == TFilePath("/a/b/"));
    QVERIFY(TFilePath("/a/b") == TFilePath("\\a\\b"));
    // Case matters here on every platform, since the check has no platform condition.
    QVERIFY(TFilePath("/a/b") != TFilePath("/a/B"));
    QVERIFY(TFilePath("/a/b") < TFilePath("/a/c"));
    QVERIFY(TFilePath("/a").isAncestorOf(TFilePath("/a/b/c")));
    // A path counts as its own ancestor.
    QVERIFY(TFilePath("/a").isAncestorOf(TFilePath("/a")));
    // Matching respects component boundaries; a bare prefix test would wrongly accept "/ab" under
    // "/a".
    QVERIFY(!TFilePath("/a").isAncestorOf(TFilePath("/ab")));
    QVERIFY(!TFilePath().isAncestorOf(TFilePath("/a")));
    QVERIFY(TFilePath("/a").isAbsolute());
    QVERIFY(!TFilePath("a/b").isAbsolute());
  }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include after it
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFilePath)
#include "tst_filepath.moc"
