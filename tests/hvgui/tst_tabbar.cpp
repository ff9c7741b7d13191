/*
 * Drives a real, shown HvTabBar with simulated mouse events and checks the state it reports and
 * the signals it emits. QtTest runs init() before each test slot and cleanup() after it, so every
 * test starts from the same four tabs and no change carries over through m_bar. Click positions
 * come from the bar's own rectangles rather than fixed pixels, so they follow its layout. Spies
 * are made inside the tests, after the bar is filled, so their counts cover only what the test
 * does.
 */
#include "hvtabbar.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace
{
// Inside the tab's name, away from its two switches.
QPoint namePoint(const HvTabBar &bar, int index)
{
  // The lock switch is taken as the last thing before the name: ten pixels past its right edge
  // must still lie inside the tab, so a very narrow tab would send the click elsewhere.
  return QPoint(bar.lockRect(index).right() + 10, bar.tabRect(index).center().y());
}
} // namespace

class TestTabBar : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void fillingAndMarks();
  void clickMakesTabCurrentOnce();
  void switchesToggleAndSignal();
  void ctrlAndShiftClicksMarkTabs();
  void dragMovesTab();
  void doubleClickRenames();
  void addButtonAsksForLayer();

private:
  HvTabBar *m_bar = nullptr;
};

void TestTabBar::init()
{
  // The bar has no parent, so nothing else deletes it; cleanup() has to.
  m_bar = new HvTabBar;
  // The flags after the name are hidden, locked and marked, as fillingAndMarks() reads them back.
  // Tab 1 starts hidden, tab 2 locked and none marked; the switch and mark tests count on exactly
  // this.
  m_bar->addTab(QStringLiteral("Background"), false, false, false);
  m_bar->addTab(QStringLiteral("Layer"), true, false, false);
  m_bar->addTab(QStringLiteral("Ink"), false, true, false);
  m_bar->addTab(QStringLiteral("Colour"), false, false, false);
  // Tab 0 is current, so a click on tab 2 is a real change.
  m_bar->currentIndex = 0;
  m_bar->resize(m_bar->sizeHint());
  m_bar->show();
  // If the window is not exposed within 30 seconds this fails init(), and QtTest then leaves out
  // the test slot itself.
  QVERIFY(QTest::qWaitForWindowExposed(m_bar, 30000));
}

void TestTabBar::cleanup()
{
  delete m_bar;
  m_bar = nullptr;
}

void TestTabBar::fillingAndMarks()
{
  QCOMPARE(m_bar->count(), 4);
  QVERIFY(m_bar->isTabHidden(1));
  QVERIFY(m_bar->isTabLocked(2));
  QVERIFY(m_bar->getSelectedTab().isEmpty());
  // Marks are set out of order, and 9 is past the last tab, 3. The result {1, 3} shows that the
  // list comes back ascending and that an index out of range is ignored.
  m_bar->selectTab(3);
  m_bar->selectTab(1);
  m_bar->selectTab(9);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  QCOMPARE(m_bar->getSelectedTab(), (QList<int>{1, 3}));
  m_bar->clearSelection();
  QVERIFY(m_bar->getSelectedTab().isEmpty());
  m_bar->clear();
  QCOMPARE(m_bar->count(), 0);
  QCOMPARE(m_bar->currentIndex, -1);
  m_bar->addTab(QStringLiteral("Only"), false, false, true);
  QCOMPARE(m_bar->getSelectedTab(), QList<int>{0});
}

void TestTabBar::clickMakesTabCurrentOnce()
{
  QSignalSpy spy(m_bar, &HvTabBar::currentIndexChanged);
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::NoModifier, namePoint(*m_bar, 2));
  QCOMPARE(m_bar->currentIndex, 2);
  // The tab is already current at the second click, so the count must stay at one.
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::NoModifier, namePoint(*m_bar, 2));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).toInt(), 2);
}

void TestTabBar::switchesToggleAndSignal()
{
  QSignalSpy current(m_bar, &HvTabBar::currentIndexChanged);
  QSignalSpy hide(m_bar, &HvTabBar::hideChanged);
  QSignalSpy lock(m_bar, &HvTabBar::lockChanged);
  // Tab 1 starts hidden and tab 3 unlocked, so one click each turns them round. Both signals carry
  // the tab's index, and the current tab must not follow a click on a switch.
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::NoModifier, m_bar->hideRect(1).center());
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::NoModifier, m_bar->lockRect(3).center());
  QCOMPARE(hide.count(), 1);
  QCOMPARE(hide.at(0).at(0).toInt(), 1);
  QCOMPARE(lock.count(), 1);
  QCOMPARE(lock.at(0).at(0).toInt(), 3);
  QVERIFY(!m_bar->isTabHidden(1));
  QVERIFY(m_bar->isTabLocked(3));
  QCOMPARE(current.count(), 0);
}

void TestTabBar::ctrlAndShiftClicksMarkTabs()
{
  QSignalSpy selection(m_bar, &HvTabBar::tabSelectionChanged);
  QSignalSpy current(m_bar, &HvTabBar::currentIndexChanged);
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::ControlModifier, namePoint(*m_bar, 1));
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::ControlModifier, namePoint(*m_bar, 3));
  QCOMPARE(m_bar->getSelectedTab(), (QList<int>{1, 3}));
  // Ctrl toggles: the second click on tab 1 takes its mark away and leaves tab 3 alone.
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::ControlModifier, namePoint(*m_bar, 1));
  QCOMPARE(m_bar->getSelectedTab(), QList<int>{3});
  // Shift marks the range from the last Ctrl click, tab 1, to tab 0 and drops the mark on 3. The
  // anchor holds even though that click unmarked its tab. Three Ctrl clicks and this one make four
  // selection signals.
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::ShiftModifier, namePoint(*m_bar, 0));
  QCOMPARE(m_bar->getSelectedTab(), (QList<int>{0, 1}));
  QCOMPARE(selection.count(), 4);
  QCOMPARE(current.count(), 0);
}

void TestTabBar::dragMovesTab()
{
  QSignalSpy moved(m_bar, &HvTabBar::tabMoved);
  QTest::mousePress(m_bar, Qt::LeftButton, Qt::NoModifier, namePoint(*m_bar, 2));
  QTest::mouseMove(m_bar, namePoint(*m_bar, 1));
  QTest::mouseRelease(m_bar, Qt::LeftButton, Qt::NoModifier, namePoint(*m_bar, 1));
  QCOMPARE(moved.count(), 1);
  // The signal carries the old index first, then the new one.
  QCOMPARE(moved.at(0).at(0).toInt(), 2);
  QCOMPARE(moved.at(0).at(1).toInt(), 1);

  // A press and release on the same tab is a click, not a move.
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::NoModifier, namePoint(*m_bar, 3));
  QCOMPARE(moved.count(), 1);
}

void TestTabBar::doubleClickRenames()
{
  QSignalSpy renamed(m_bar, &HvTabBar::tabTextChanged);
  QTest::mouseDClick(m_bar, Qt::LeftButton, Qt::NoModifier, namePoint(*m_bar, 1));
  // The pointer is used again for the second rename below, which relies on the bar keeping one
  // line edit for all its tabs.
  QLineEdit *editor = m_bar->findChild<QLineEdit *>();
  QVERIFY(editor && editor->isVisible());
  QCOMPARE(editor->text(), QStringLiteral("Layer"));
  editor->setText(QStringLiteral("Sky"));
  // setText() does not emit editingFinished, so the end of typing is signalled by hand.
  emit editor->editingFinished();
  QCOMPARE(renamed.count(), 1);
  QCOMPARE(renamed.at(0).at(0).toInt(), 1);
  QCOMPARE(renamed.at(0).at(1).toString(), QStringLiteral("Sky"));
  QCOMPARE(m_bar->tabText(1), QStringLiteral("Sky"));
  QVERIFY(!editor->isVisible());

  // An empty or unchanged name is no rename.
  QTest::mouseDClick(m_bar, Qt::LeftButton, Qt::NoModifier, namePoint(*m_bar, 0));
  // Two spaces are neither empty nor equal to the old name, so keeping "Background" shows that
  // blanks count as empty.
  editor->setText(QStringLiteral("  "));
  emit editor->editingFinished();
  QCOMPARE(renamed.count(), 1);
  QCOMPARE(m_bar->tabText(0), QStringLiteral("Background"));
}

void TestTabBar::addButtonAsksForLayer()
{
  QSignalSpy add(m_bar, &HvTabBar::addLayer);
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::NoModifier, m_bar->addButtonRect().center());
  QCOMPARE(add.count(), 1);
  m_bar->clear();
  // The rectangle is asked for again after clear(), as the button must still work on a bar without
  // tabs.
  QTest::mouseClick(m_bar, Qt::LeftButton, Qt::NoModifier, m_bar->addButtonRect().center());
  QCOMPARE(add.count(), 2);
}

QTEST_MAIN(TestTabBar)
#include "tst_tabbar.moc"
