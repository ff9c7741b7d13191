/*
 * Opens the main window once for both rows, triggers its "&About" action by its text and clicks on
 * the dialog from a queued callback while the action is still running it. The callback only
 * records what it saw; the comparisons follow once the dialog has closed.
 */
#include "aboutpopup.h"
#include "mainwindow.h"
#include "modaldialog.h"
#include "programfolders.h"
#include "toolhandle.h"
#include "ttool.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

// "&About" of the main window shows the about picture in a frameless dialog that any click closes.
class TestAboutDialog : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void showsThePictureAndClosesOnAClick_data();
  void showsThePictureAndClosesOnAClick();

private:
  QTemporaryDir m_root;
  MainWindow *m_window = nullptr;
};

void TestAboutDialog::initTestCase()
{
  Q_INIT_RESOURCE(icons);
  Q_INIT_RESOURCE(images);
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  m_window = new MainWindow;
}

void TestAboutDialog::cleanupTestCase()
{
  delete m_window;
  // setTool also takes a tool's name, so the cast picks the overload for a pointer.
  TApp::instance()->getToolHandle()->setTool(static_cast<TTool *>(nullptr));
}

void TestAboutDialog::showsThePictureAndClosesOnAClick_data()
{
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::newRow("left") << Qt::LeftButton;
  QTest::newRow("right") << Qt::RightButton;
}

void TestAboutDialog::showsThePictureAndClosesOnAClick()
{
  QFETCH(Qt::MouseButton, button);
  QSize picture;
  bool frameless = false;
  // -1 is neither Accepted (1) nor Rejected (0), so a dialog that the click left open, which
  // runModalDialog then rejects, still fails the last comparison.
  int result = -1;
  QVERIFY(runModalDialog<AboutPopup>(findAction(m_window, QStringLiteral("&About")), [&](AboutPopup *dialog) {
    picture = dialog->findChild<QLabel *>()->pixmap().size();
    frameless = dialog->windowFlags().testFlag(Qt::FramelessWindowHint);
    QTest::mouseClick(dialog, button, Qt::NoModifier, QPoint(200, 150));
    result = dialog->isVisible() ? -1 : dialog->result();
  }));
  QCOMPARE(picture, QSize(540, 400));
  QVERIFY(frameless);
  QCOMPARE(result, int(QDialog::Accepted));
}

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
