#include "msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Presses the button with the text in the next message box that opens.
void pressWhenShown(const QString &buttonText)
{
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
  void titleFollowsSetting();
};

void TestMsgBox::cleanup()
{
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
  QCOMPARE(seen.defaultIndex, 0);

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

void TestMsgBox::titleFollowsSetting()
{
  QApplication::setApplicationDisplayName(QStringLiteral("Display"));
  QCOMPARE(msgBoxTitle(), QStringLiteral("Display"));
  setMsgBoxTitle(QStringLiteral("Tavorin 3.4.2"));
  QString shownTitle;
  QTimer::singleShot(0, [&shownTitle]() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QVERIFY(box);
    shownTitle = box->windowTitle();
    box->buttons().first()->click();
  });
  QCOMPARE(MsgBox(INFORMATION, QStringLiteral("Hello")), 1);
  QCOMPARE(shownTitle, QStringLiteral("Tavorin 3.4.2"));
}

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
