#include "animaticplayer.h"
#include "mainwindow.h"
#include "modaldialog.h"
#include "msgbox.h"
#include "newstoryboard.h"
#include "paintwarnings.h"
#include "presskey.h"
#include "panelcommands.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timelineviewframe.h"
#include "windowprogram.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace
{
// Runs work on the modal dialog about to open once it holds the keyboard, as a dialog the user opened does.
void whenDialogActive(const std::function<void(QWidget *)> &work)
{
  QTimer::singleShot(0, [work] {
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || !QTest::qWaitForWindowActive(dialog)) {
      if (dialog)
        dialog->close();
      return;
    }
    work(dialog);
  });
}
} // namespace

// The main window on a real X server without a window manager, as the program runs under a bare X session: a
// closed dialog must leave the main window active, or none of its shortcuts works until the user clicks it.
class TestX11Shortcuts : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void spacePlaysAfterADialogCloses_data();
  void spacePlaysAfterADialogCloses();
  void aDialogOverADialogGivesTheKeyboardBackToIt();

private:
  TimeLineViewFrame *showTimelinePreview();

  MainWindow *m_window = nullptr;
};

void TestX11Shortcuts::initTestCase()
{
  PaintWarnings::failOnThem();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("Needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("tst_mainwindow_x11_shortcuts"));
  setMsgBoxAnswerHook([](const MsgBoxRequest &) { return 2; });
}

void TestX11Shortcuts::init()
{
  QSettings().clear();
  m_window = new MainWindow;
  m_window->show();
  m_window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(m_window));
  QVERIFY(newStoryBoardInWindow(m_window));
  addScene(*TApp::instance()->getPanelSelection(), 1);
  addScene(*TApp::instance()->getPanelSelection(), 2);
}

void TestX11Shortcuts::cleanup()
{
  TApp::instance()->getStoryBoardHandle()->setModified(false);
  delete m_window;
  m_window = nullptr;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
}

TimeLineViewFrame *TestX11Shortcuts::showTimelinePreview()
{
  pressKey(m_window, Qt::Key_5, Qt::AltModifier);
  auto *frame = m_window->findChild<TimeLineViewFrame *>();
  return m_window->findChild<QStackedWidget *>()->currentWidget() == frame ? frame : nullptr;
}

void TestX11Shortcuts::spacePlaysAfterADialogCloses_data()
{
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("button");
  QTest::newRow("new storyboard, OK") << QStringLiteral("&New...") << QStringLiteral("okButton");
  QTest::newRow("new storyboard, Cancel") << QStringLiteral("&New...") << QStringLiteral("cancelButton");
  QTest::newRow("storyboard settings, OK") << QStringLiteral("&Storyboard Settings...") << QStringLiteral("okButton");
  QTest::newRow("preferences, closed") << QStringLiteral("&Preferences...") << QString();
}

// The dialog opens from the timeline preview and closes; then the layout keys and Space work at once.
void TestX11Shortcuts::spacePlaysAfterADialogCloses()
{
  QFETCH(QString, action);
  QFETCH(QString, button);
  QVERIFY(showTimelinePreview());
  FIND_ACTION(opener, m_window, action);
  bool answered = false;
  whenDialogActive([&](QWidget *dialog) {
    answered = true;
    if (button.isEmpty())
      dialog->close();
    else
      QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
  });
  opener->trigger();
  QVERIFY(answered);
  QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), 30000);

  TimeLineViewFrame *frame = showTimelinePreview();
  QVERIFY(frame);
  if (action == QLatin1String("&New..."))
    addScene(*TApp::instance()->getPanelSelection(), 1);
  Previewer *player = frame->getPreviewer();
  pressKey(m_window, Qt::Key_Space);
  QVERIFY(player->isPlaying());
  pressKey(m_window, Qt::Key_Space);
  QVERIFY(!player->isPlaying());
}

// A dialog opened over another dialog gives the keyboard back to that dialog, not to the main window.
void TestX11Shortcuts::aDialogOverADialogGivesTheKeyboardBackToIt()
{
  FIND_ACTION(preferences, m_window, QStringLiteral("&Preferences..."));
  bool ownerActive = false;
  whenDialogActive([&](QWidget *owner) {
    QDialog inner(owner);
    inner.show();
    inner.activateWindow();
    if (QTest::qWaitForWindowActive(&inner)) {
      inner.hide();
      ownerActive = QTest::qWaitFor([owner] { return owner->isActiveWindow(); }, 30000);
    }
    owner->close();
  });
  preferences->trigger();
  QVERIFY(ownerActive);
  QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), 30000);
}

QTEST_MAIN(TestX11Shortcuts)
#include "tst_x11_shortcuts.moc"
