/*
 * Tests message boxes in two ways. With the answer hook set, MsgBox hands its request to the hook
 * and returns the hook's answer, which shows what was asked. Without it a real modal box opens and
 * blocks the caller, so a zero timer is queued beforehand and acts on the box from inside its
 * event loop. Answers count the buttons from 1.
 */
#include "msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace
{
// Presses the button with the text in the next message box that opens.
void pressWhenShown(const QString &buttonText)
{
  // Must be called before MsgBox, which does not return until the box is answered. If no message
  // box is active yet, it queues itself again, so it goes on trying until one opens.
  QTimer::singleShot(0, [buttonText]() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) {
      pressWhenShown(buttonText);
      return;
    }
    for (QAbstractButton *button : box->buttons())
      if (button->text() == buttonText)
        button->click();
  });
}
} // namespace

class TestMsgBox : public QObject
{
  Q_OBJECT

private slots:
  void cleanup();
  void hookReceivesRequestAndAnswers();
  void listFormWithoutButtonsOffersOk();
  void realBoxReportsPressedButton_data();
  void realBoxReportsPressedButton();
  void escapeAndCloseLeaveThingsAsTheyAre_data();
  void escapeAndCloseLeaveThingsAsTheyAre();
  void titleFollowsSetting();
};

void TestMsgBox::cleanup()
{
  // The hook and title outlast a test, and hooks here hold references to a test's locals. This
  // runs after each test, failed ones too, so the next starts without either.
  setMsgBoxAnswerHook({});
  setMsgBoxTitle(QString());
}

void TestMsgBox::hookReceivesRequestAndAnswers()
{
  MsgBoxRequest seen;
  setMsgBoxAnswerHook([&seen](const MsgBoxRequest &request) {
    seen = request;
    return 3;
  });
  QCOMPARE(MsgBox(QStringLiteral("Save?"), QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel"), 0),
           3);
  QCOMPARE(seen.text, QStringLiteral("Save?"));
  QCOMPARE(seen.buttons, (QStringList{"Yes", "No", "Cancel"}));
  // The default button is counted from 0, unlike the answers, which start at 1.
  QCOMPARE(seen.defaultIndex, 0);

  // The hook's answer is passed on unchecked against the buttons: 3 comes back though only two are
  // offered.
  QCOMPARE(MsgBox(WARNING, QStringLiteral("Cannot read"), {QStringLiteral("Visit"), QStringLiteral("Cancel")}, 1), 3);
  QCOMPARE(seen.type, WARNING);
  QCOMPARE(seen.buttons.size(), 2);
  QCOMPARE(seen.defaultIndex, 1);
}

void TestMsgBox::listFormWithoutButtonsOffersOk()
{
  MsgBoxRequest seen;
  setMsgBoxAnswerHook([&seen](const MsgBoxRequest &request) {
    seen = request;
    return 1;
  });
  QCOMPARE(MsgBox(INFORMATION, QStringLiteral("Done")), 1);
  // An empty button list still gives the user one button to end the box with.
  QCOMPARE(seen.buttons.size(), 1);
}

void TestMsgBox::realBoxReportsPressedButton_data()
{
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("result");
  QTest::newRow("first") << "Yes" << 1;
  QTest::newRow("second") << "No" << 2;
  QTest::newRow("third") << "Cancel" << 3;
}

void TestMsgBox::realBoxReportsPressedButton()
{
  QFETCH(QString, button);
  QFETCH(int, result);
  pressWhenShown(button);
  QCOMPARE(MsgBox(QStringLiteral("Save?"), QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")),
           result);
}

void TestMsgBox::escapeAndCloseLeaveThingsAsTheyAre_data()
{
  QTest::addColumn<bool>("question");
  QTest::addColumn<bool>("escape");
  QTest::addColumn<int>("result");
  // Escape and the close button both answer with Cancel, wherever it stands: third in the
  // question, second in the list.
  QTest::newRow("question, Escape") << true << true << 3;
  QTest::newRow("question, close button") << true << false << 3;
  QTest::newRow("list, Escape") << false << true << 2;
  QTest::newRow("list, close button") << false << false << 2;
}

void TestMsgBox::escapeAndCloseLeaveThingsAsTheyAre()
{
  QFETCH(bool, question);
  QFETCH(bool, escape);
  QFETCH(int, result);
  QTimer::singleShot(0, [escape]() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QVERIFY(box);
    if (escape)
      QTest::keyClick(box, Qt::Key_Escape);
    else
      box->close();
    // A box that ignored the key or the close would wait forever: its first button ends it.
    if (box->isVisible())
      box->buttons().first()->click();
  });
  const int answer =
      question ? MsgBox(QStringLiteral("Save?"), QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel"))
               : MsgBox(WARNING, QStringLiteral("Save anyway?"), {QStringLiteral("Save"), QStringLiteral("Cancel")});
  // If the box ignored the key or the close, the fallback click on the first button gives 1, which
  // no row expects, so the test fails and does not hang.
  QCOMPARE(answer, result);
}

void TestMsgBox::titleFollowsSetting()
{
  QApplication::setApplicationDisplayName(QStringLiteral("Display"));
  // With no title set, or an empty one as cleanup leaves it, the application's display name is
  // used.
  QCOMPARE(msgBoxTitle(), QStringLiteral("Display"));
  setMsgBoxTitle(QStringLiteral("Tavorin 3.4.2"));
  QString shownTitle;
  QTimer::singleShot(0, [&shownTitle]() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QVERIFY(box);
    // The title has to be read before the click, which ends the box.
    shownTitle = box->windowTitle();
    box->buttons().first()->click();
  });
  QCOMPARE(MsgBox(INFORMATION, QStringLiteral("Hello")), 1);
  QCOMPARE(shownTitle, QStringLiteral("Tavorin 3.4.2"));
}

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
