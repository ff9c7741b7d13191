#include "modaldialog.h"
#include "panelviewswindow.h"
#include "tapp.h"
#include "toolhandle.h"
#include "ttool.h"
#include "xsheetviewer.h"
#include "xsheetwindow.h"

#include <QTest>
#include <QUndoStack>

// The exposure-sheet window as the main window reaches it: Window > Exposure Sheet Editor shows it over the
// storyboard, its viewer is the one the application hands out, the main window's tool bar ignores the tool
// switches of the window while it is shown, and a new storyboard takes the window's steps away.
class TestXSheetWindow : public QObject
{
  Q_OBJECT

  std::unique_ptr<PanelViewsWindow> m_window;

  XSheetWindow *sheets() const { return m_window->window->findChild<XSheetWindow *>(); }

  QString toolName() const
  {
    TTool *tool = TApp::instance()->getToolHandle()->getCurrentTool();
    return tool ? QString::fromLatin1(tool->getName()) : QString();
  }

private slots:
  void initTestCase() { PanelViewsWindow::setUpApplication(QStringLiteral("XSheetWindowTest")); }

  void init()
  {
    m_window = std::make_unique<PanelViewsWindow>();
    QVERIFY(m_window->open({3}));
  }

  void cleanup()
  {
    if (sheets() && sheets()->isVisible())
      sheets()->close();
    m_window.reset();
  }

  void entryShowsTheWindow()
  {
    XSheetWindow *window = sheets();
    QVERIFY(window);
    QCOMPARE(TApp::instance()->getXSheetViewer(), static_cast<XSheetViewerInterface *>(window->getViewer()));
    FIND_ACTION(arrow, m_window->window.get(), "Arrow (W)");
    arrow->trigger();
    QCOMPARE(toolName(), QStringLiteral("ArrowTool"));
    FIND_ACTION(entry, m_window->window.get(), "&Exposure Sheet Editor");
    entry->trigger();
    QVERIFY(window->isVisible());
    QCOMPARE(TApp::instance()->getUndoStack(), window->getUndoStack());
    QCOMPARE(toolName(), QStringLiteral("PencilTool"));
    QVERIFY(window->getViewer()->getPage());
    // The main window's tool bar stays on its own tool meanwhile.
    QVERIFY(arrow->isChecked());
    TApp::instance()->getToolHandle()->setTool(QStringLiteral("Eraser"));
    QVERIFY(arrow->isChecked());
    window->close();
    QCOMPARE(toolName(), QStringLiteral("ArrowTool"));
    QVERIFY(arrow->isChecked());
    QCOMPARE(TApp::instance()->getUndoStack(), m_window->window->getUndoStack());
  }

  // Opening another storyboard takes the window's steps, which act on the old one's sheets, away with it.
  void newStoryBoardEmptiesTheWindowsSteps()
  {
    XSheetWindow *window = sheets();
    TRIGGER_ACTION(m_window->window.get(), "&Exposure Sheet Editor");
    window->onClearSketch();
    QCOMPARE(window->getUndoStack()->count(), 1);
    QVERIFY(m_window->handle()->isModified());
    window->close();
    m_window->window->files().resetStoryBoard();
    QCOMPARE(window->getUndoStack()->count(), 0);
    QVERIFY(!window->getViewer()->getPage());
    QVERIFY(!m_window->handle()->isModified());
  }
};

QTEST_MAIN(TestXSheetWindow)
#include "tst_xsheetwindow.moc"
