/*
 * Checks the English plural forms from two sides: the texts in the sources and the finished
 * messages. One test has lupdate collect the counted texts into a temporary TS file, parses that
 * into pairs of context and source, and looks each pair up through the application's translators
 * for 1 and 30. The others compare messages about locks and missing files, and install a
 * translator for a while to see which words win.
 */
#include "storyboardlocks.h"
#include "storyboardxmlreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace
{
// A text of the sources that counts something, as lupdate finds it.
struct CountedText
{
  QByteArray context;
  QByteArray source;
};

// Every text with "%n" in the program's sources, as lupdate finds it with its context; the error where lupdate
// could not run.
QList<CountedText> countedTexts(QString *error)
{
  const QDir root(QStringLiteral(TAVORIN_TEST_DATA "/../.."));
  const QStringList skipped{QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("resources"),
                            QStringLiteral("cmake"), QStringLiteral("scripts")};
  QStringList arguments{QStringLiteral("-silent"), QStringLiteral("-pluralonly"), QStringLiteral("-locations"),
                        QStringLiteral("none"), QStringLiteral("-no-obsolete")};
  for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (!skipped.contains(folder) && !folder.startsWith(QStringLiteral("build")))
      arguments << root.filePath(folder);
  }
  QTemporaryDir dir;
  const QString found = dir.filePath(QStringLiteral("found.ts"));
  arguments << QStringLiteral("-ts") << found;
  QProcess lupdate;
  lupdate.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  lupdate.start(QStringLiteral(TAVORIN_LUPDATE), arguments);
  QFile file(found);
  // The order matters: the exit code means something only once the process has finished, and the
  // file is there to open only after lupdate has written it. The wait ends after 120 seconds.
  if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0 || !file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("lupdate did not run: ") + lupdate.errorString();
    return {};
  }
  QList<CountedText> texts;
  QXmlStreamReader xml(&file);
  QByteArray context;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    // In a TS file the name of a context comes before its messages, so the last name read belongs
    // to every source that follows until the next one.
    if (xml.name() == QLatin1String("name"))
      context = xml.readElementText().toUtf8();
    else if (xml.name() == QLatin1String("source"))
      texts.append({context, xml.readElementText().toUtf8()});
  }
  // The texts read up to the error are still returned, so a caller has to look at the error first.
  if (xml.hasError())
    *error = xml.errorString();
  return texts;
}

// A translator of the user's language that has its own words for one text.
class LanguageTranslator : public QTranslator
{
public:
  // A QTranslator that has loaded nothing calls itself empty; this one answers from code and has
  // to say otherwise.
  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *source, const char *, int) const override
  {
    if (QByteArray(context) == "QObject" && QByteArray(source) == "%n picture(s) missing: %1")
      return QStringLiteral("%n image(s) manquante(s) : %1");
    // A null string means "not found", and Qt goes on to the translators installed earlier.
    return QString();
  }
};
} // namespace

// Texts that count something read as plain English for one and for many ("1 second", "30 seconds"), never with a
// literal "(s)": the program's English forms cover every such text in the sources and are there as soon as the
// application object is, behind the translators of a language installed later.
class TestCountedTexts : public QObject
{
  Q_OBJECT

private slots:
  void everyCountedTextHasEnglishForms();
  void messagesCount_data();
  void messagesCount();
  void aLanguageComesFirst();
};

void TestCountedTexts::everyCountedTextHasEnglishForms()
{
  QString error;
  const QList<CountedText> texts = countedTexts(&error);
  QVERIFY2(error.isEmpty(), qPrintable(error));
  // Without a lower bound, a search that found nothing would pass the loop below with nothing
  // checked.
  QVERIFY(texts.size() >= 10);
  QStringList unread;
  for (const CountedText &text : texts) {
    for (const int count : {1, 30}) {
      const QString shown = QCoreApplication::translate(text.context.constData(), text.source.constData(), nullptr,
                                                        count);
      // A text without an English form comes back as its source with the number put in, such as
      // "30 picture(s) missing: %1", and the "(s)" gives it away. Failures are gathered so that
      // one run names them all.
      if (shown.contains(QStringLiteral("(s)")) || !shown.contains(QString::number(count)))
        unread << QString::fromUtf8(text.context) + QStringLiteral(": ") + shown;
    }
  }
  QVERIFY2(unread.isEmpty(), qPrintable(unread.join(QLatin1Char('\n'))));
}

void TestCountedTexts::messagesCount_data()
{
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("expected");
  const QString board = QStringLiteral("/boards/board.qsb");
  // The messages are built here, not in the test function, so each row takes the limit set just
  // before it: 30000 ms reads as "30 seconds", 1000 ms as "1 second".
  StoryboardLocks::setWaitLimit(30000);
  QTest::newRow("30 seconds") << StoryboardLocks::notFinishedMessage(board, StoryboardLocks::Activity::Saving)
                              << QStringLiteral(" and has not finished within 30 seconds.\n");
  StoryboardLocks::setWaitLimit(1000);
  QTest::newRow("1 second") << StoryboardLocks::notFinishedMessage(board, StoryboardLocks::Activity::Opening)
                            << QStringLiteral(" and has not finished within 1 second.\n");
  StoryboardLocks::setWaitLimit(30000);
  QTest::newRow("1 picture") << StoryboardXmlReader::missingFilesMessage(board, {QStringLiteral("a.png")}, {})
                             << QStringLiteral("1 picture missing: a.png");
  // The expected part stops after the first name, which leaves the way the names are separated
  // unchecked.
  QTest::newRow("2 pictures") << StoryboardXmlReader::missingFilesMessage(
                                     board, {QStringLiteral("a.png"), QStringLiteral("b.png")}, {})
                              << QStringLiteral("2 pictures missing: a.png");
  QTest::newRow("1 sound") << StoryboardXmlReader::missingFilesMessage(board, {}, {QStringLiteral("a.wav")})
                           << QStringLiteral("1 sound missing or unreadable: a.wav");
}

void TestCountedTexts::messagesCount()
{
  QFETCH(QString, message);
  QFETCH(QString, expected);
  QVERIFY2(message.contains(expected), qPrintable(message));
}

void TestCountedTexts::aLanguageComesFirst()
{
  LanguageTranslator language;
  // Qt asks the translator installed last first. It fills in %n after the lookup, so 2 gives "2
  // image(s) manquante(s) : %1", with %1 left for arg(); once the translator is removed, the
  // English form answers again.
  QCoreApplication::installTranslator(&language);
  QCOMPARE(QObject::tr("%n picture(s) missing: %1", nullptr, 2), QStringLiteral("2 image(s) manquante(s) : %1"));
  QCoreApplication::removeTranslator(&language);
  QCOMPARE(QObject::tr("%n picture(s) missing: %1", nullptr, 2), QStringLiteral("2 pictures missing: %1"));
}

QTEST_MAIN(TestCountedTexts)
#include "tst_countedtexts.moc"
