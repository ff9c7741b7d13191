/*
 * Reaches the page-layout window through the main window's menu entries and through quitting.
 * Every test gets a new PanelViewsWindow with one three-panel scene, and a message box hook that
 * records each question and answers it with m_answer, so no box waits for a user. The hook goes in
 * before the window is made and comes out after it is destroyed, so questions raised in between
 * still reach it.
 */
#include "modaldialog.h"
#include "pageviewer.h"
#include "panelviewswindow.h"
#include "printlayout.h"
#include "printpreview.h"

#include <QUndoStack>

// The page-layout window as the main window reaches it: Window > Page Layout and File > Print... show it, and
// quitting the program asks about a layout that was not saved.
class TestPageLayout : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void entriesShowTheWindow_data();
  void entriesShowTheWindow();
  void quittingAsksAboutAnUnsavedLayout_data();
  void quittingAsksAboutAnUnsavedLayout();

private:
  PrintPreview *layoutWindow() const { return m_window->window->findChild<PrintPreview *>(); }

  std::unique_ptr<PanelViewsWindow> m_window;
  QStringList m_questions;
  // Handed back for each question; in the rows of the quitting test 3 is cancel and 2 is no.
  int m_answer = 3;
};

void TestPageLayout::initTestCase()
{
  PanelViewsWindow::setUpApplication(QStringLiteral("PageLayoutTest"));
}

void TestPageLayout::init()
{
  m_questions.clear();
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_questions << request.text;
    return m_answer;
  });
  m_window = std::make_unique<PanelViewsWindow>();
  QVERIFY(m_window->open({3}));
}

void TestPageLayout::cleanup()
{
  if (PrintPreview *preview = layoutWindow())
    preview->getViewer()->getLayout()->clear();
  m_window.reset();
  setMsgBoxAnswerHook(MsgBoxAnswerHook());
}

void TestPageLayout::entriesShowTheWindow_data()
{
  QTest::addColumn<QString>("entry");
  QTest::newRow("Window > Page Layout") << "Page &Layout";
  QTest::newRow("File > Print...") << "Print...";
}

void TestPageLayout::entriesShowTheWindow()
{
  QFETCH(QString, entry);
  PrintPreview *preview = layoutWindow();
  QVERIFY(preview);
  QVERIFY(!preview->isVisible());
  FIND_ACTION(action, m_window->window.get(), entry);
  QVERIFY(action->isEnabled());
  action->trigger();
  QVERIFY(preview->isVisible());
  QVERIFY(QTest::qWaitForWindowExposed(preview, 30000));
  // While it is shown, its own steps are the ones recorded.
  QCOMPARE(TApp::instance()->getUndoStack(), preview->getUndoStack());
  preview->close();
  QVERIFY(TApp::instance()->getUndoStack() != preview->getUndoStack());
}

void TestPageLayout::quittingAsksAboutAnUnsavedLayout_data()
{
  QTest::addColumn<bool>("shown");
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("quits");
  QTest::newRow("shown, cancel") << true << 3 << false;
  QTest::newRow("shown, no") << true << 2 << true;
  QTest::newRow("hidden, cancel") << false << 3 << false;
  QTest::newRow("hidden, no") << false << 2 << true;
}

void TestPageLayout::quittingAsksAboutAnUnsavedLayout()
{
  QFETCH(bool, shown);
  QFETCH(int, answer);
  QFETCH(bool, quits);
  PrintPreview *preview = layoutWindow();
  // Two rows leave the window hidden: the question depends on the changed layout, not on whether
  // its window shows.
  if (shown)
    TRIGGER_ACTION(m_window->window.get(), QStringLiteral("Page &Layout"));
  auto *frame = new TextItem;
  frame->center = QPointF(100, 100);
  PrintLayout *layout = preview->getViewer()->getLayout();
  layout->addItem(frame);
  layout->setModified();
  // Has to be set before the trigger, because the hook reads it while the quit action is still
  // running.
  m_answer = answer;
  FIND_ACTION(quit, m_window->window.get(), QStringLiteral("&Quit"));
  quit->trigger();
  // Comparing the whole list also proves that the question comes exactly once.
  QCOMPARE(m_questions, QStringList({"You modified the current layout.\nDo you want to save changes?"}));
  QCOMPARE(m_window->window->isVisible(), !quits);
  // Neither answer drops the layout: the added frame is still there after quitting with no.
  QCOMPARE(layout->getItemCount(), 1);
}

QTEST_MAIN(TestPageLayout)
#include "tst_pagelayout.moc"
