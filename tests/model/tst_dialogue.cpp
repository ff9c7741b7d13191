/*
 * Checks a track that stores a phoneme and a comment under a number. Writes to the same number
 * merge half by half: the none marker leaves a half as it was, and a half that has had no value
 * reads back as a null string. The tests write with setEntry and judge the result by getEntry,
 * getEntryCount and isEmpty.
 */
#include "dialogue.h"

#include <QTest>

class TestDialogue : public QObject
{
  Q_OBJECT

private slots:
  void newTrackIsEmpty();
  void noneKeepsThatHalf_data();
  void noneKeepsThatHalf();
  void removeEntry();
};

void TestDialogue::newTrackIsEmpty()
{
  Dialogue track;
  QVERIFY(track.isEmpty());
  // Asking for a number without an entry gives a pair of null strings, not an error.
  const Dialogue::Entry entry = track.getEntry(12);
  QVERIFY(entry.first.isNull());
  QVERIFY(entry.second.isNull());
}

void TestDialogue::noneKeepsThatHalf_data()
{
  QTest::addColumn<QString>("firstPhoneme");
  QTest::addColumn<QString>("firstComment");
  QTest::addColumn<QString>("secondPhoneme");
  QTest::addColumn<QString>("secondComment");
  QTest::addColumn<QString>("phoneme");
  QTest::addColumn<QString>("comment");

  QTest::newRow("phoneme then comment") << "AI"
                                        << "<none>"
                                        << "<none>"
                                        << "hello"
                                        << "AI"
                                        << "hello";
  QTest::newRow("both then phoneme only") << "E"
                                          << "yes"
                                          << "O"
                                          << "<none>"
                                          << "O"
                                          << "yes";
  QTest::newRow("both replaced") << "E"
                                 << "yes"
                                 << "O"
                                 << "no"
                                 << "O"
                                 << "no";
  QTest::newRow("none twice keeps both") << "E"
                                         << "yes"
                                         << "<none>"
                                         << "<none>"
                                         << "E"
                                         << "yes";
  // Unlike the marker, an empty text overwrites what was there and reads back as empty but not
  // null.
  QTest::newRow("empty text is a value") << "E"
                                         << "yes"
                                         << ""
                                         << ""
                                         << ""
                                         << "";
  // Two markers on a fresh number still make an entry, as the count of 1 shows, with both halves
  // null.
  QTest::newRow("none on empty stays null") << "<none>"
                                            << "<none>"
                                            << "<none>"
                                            << "<none>" << QString() << QString();
}

void TestDialogue::noneKeepsThatHalf()
{
  QFETCH(QString, firstPhoneme);
  QFETCH(QString, firstComment);
  QFETCH(QString, secondPhoneme);
  QFETCH(QString, secondComment);
  QFETCH(QString, phoneme);
  QFETCH(QString, comment);

  Dialogue track;
  track.setEntry(12, firstPhoneme, firstComment);
  track.setEntry(12, secondPhoneme, secondComment);
  // Both writes went to number 12, so the second has to change the entry instead of adding one.
  QCOMPARE(track.getEntryCount(), 1);
  const Dialogue::Entry entry = track.getEntry(12);
  QCOMPARE(entry.first, phoneme);
  // QString compares a null and an empty string as equal, so nullness needs a check of its own.
  QCOMPARE(entry.first.isNull(), phoneme.isNull());
  QCOMPARE(entry.second, comment);
  QCOMPARE(entry.second.isNull(), comment.isNull());
  QVERIFY(track.getEntry(11).first.isNull());
}

void TestDialogue::removeEntry()
{
  Dialogue track;
  track.setEntry(12, "MBP", "<none>");
  QVERIFY(track.getEntry(12).second.isNull());
  QVERIFY(!track.isEmpty());
  // Removing a number that has no entry changes nothing. The entry at 12 counts although its
  // comment is null, so the track is empty once that one goes.
  track.removeEntry(13);
  QVERIFY(!track.isEmpty());
  track.removeEntry(12);
  QVERIFY(track.isEmpty());
}

QTEST_GUILESS_MAIN(TestDialogue)
#include "tst_dialogue.moc"
