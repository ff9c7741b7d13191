/*
 * Drives dialogs, a line edit and a two-halved tool button as a user or the style would, and
 * checks the outcome from geometry, parents, counts and signals. Each test keeps its top-level
 * widget on the stack, and the children made with new go with it once a layout or a parent has
 * taken them. Tests that measure or click first wait for the window to be exposed, since layouts
 * give final sizes only to shown widgets. Two tests change font or style after building, because
 * sizes have to follow that later change.
 */
#include "hvdialog.h"
#include "hvdoubletoolbutton.h"
#include "hvlineedit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

class TestDialog : public QObject
{
  Q_OBJECT

private slots:
  void formRowsUseLabelWidth();
  void labelColumnFitsItsWidestLabel();
  void keptSizesFollowALaterFont();
  void fitFollowsStyleBesideAnObjectOfItsName();
  void buttonBarHoldsButtons();
  void dialogWithoutBarGetsOneForButtons();
  void lineEditTellsFocus();
  void doubleButtonHalvesTriggerTheirActions();
};

void TestDialog::formRowsUseLabelWidth()
{
  HvDialog dialog(nullptr, true, 12);
  // The width asked for is wider than the label's text needs, so the row label is expected to take
  // exactly these 130 pixels; the next test covers a width that is too small.
  dialog.labelWidth = 130;
  dialog.beginVLayout();
  auto *field = new QLabel(QStringLiteral("value"));
  dialog.addWidget(QStringLiteral("Production:"), field);
  dialog.addSeparator(QStringLiteral("Sketch Canvas Size"));
  auto *unit = new QHBoxLayout;
  auto *unitField = new QLabel(QStringLiteral("mm"));
  unit->addWidget(unitField);
  dialog.addLayout(QStringLiteral("Width:"), unit);
  dialog.beginHLayout();
  auto *wide = new QLabel(QStringLiteral("wide"));
  dialog.addWidget(wide, true);
  dialog.endHLayout();
  dialog.endVLayout();
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));

  QLabel *rowLabel = nullptr;
  // The dialog makes the row's label itself from the text given to addWidget, so the test can find
  // it only by searching the children for that text.
  for (QLabel *label : dialog.findChildren<QLabel *>())
    if (label->text() == QStringLiteral("Production:"))
      rowLabel = label;
  QVERIFY(rowLabel);
  QCOMPARE(rowLabel->width(), 130);
  // Layouts are not widgets, so whatever is put in a row, a nested layout or the horizontal part
  // must end up as a direct child of the dialog. The comparison of left edges below depends on it,
  // as geometry() is relative to the parent.
  QCOMPARE(field->parentWidget(), &dialog);
  QCOMPARE(wide->parentWidget(), &dialog);
  QCOMPARE(unitField->parentWidget(), &dialog);
  QCOMPARE(unitField->geometry().left(), field->geometry().left());
  // QRect::right() is left + width - 1, the last pixel inside the label, so a field that starts
  // right beside the label still passes.
  QVERIFY(field->geometry().left() > rowLabel->geometry().right());
}

// A label column narrower than its labels at the dialog's font grows to the widest, its fields still in line.
void TestDialog::labelColumnFitsItsWidestLabel()
{
  HvDialog dialog(nullptr, true, 12);
  dialog.labelWidth = 20;
  dialog.beginVLayout();
  auto *first = new QLabel(QStringLiteral("first"));
  dialog.addWidget(QStringLiteral("Reference Project:"), first);
  auto *second = new QLabel(QStringLiteral("second"));
  dialog.addWidget(QStringLiteral("Title:"), second);
  dialog.endVLayout();
  QFont larger = dialog.font();
  // The font doubles only after the rows are built, so a column width worked out once while adding
  // them would be too small here.
  larger.setPointSizeF(larger.pointSizeF() * 2);
  dialog.setFont(larger);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));

  int rowLabels = 0;
  for (QLabel *label : dialog.findChildren<QLabel *>()) {
    // The two fields are QLabels too and come up in the same search; what remains are the labels
    // the dialog made.
    if (label == first || label == second)
      continue;
    ++rowLabels;
    QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()),
             qPrintable(label->text()));
    QVERIFY(label->geometry().right() < first->geometry().left());
  }
  // Guards the loop above: had the search found no row labels, its checks would have passed
  // without testing anything.
  QCOMPARE(rowLabels, 2);
  QCOMPARE(first->geometry().left(), second->geometry().left());
}

// Sizes kept at the hints of the font a dialog was built with grow when a larger font comes later, as the
// program's style sheet does after its dialogs are built.
void TestDialog::keptSizesFollowALaterFont()
{
  HvDialog dialog(nullptr, true, 12);
  dialog.beginVLayout();
  auto *spin = new QSpinBox;
  spin->setRange(1, 99);
  // This cap is what the larger font has to get past: after keepSizeHints the box must grow to its
  // new hint and not stay at 50 pixels.
  spin->setMaximumWidth(50);
  dialog.addWidget(QStringLiteral("Frame Rate:"), spin);
  dialog.endVLayout();
  keepSizeHints(&dialog);
  QFont larger = dialog.font();
  larger.setPointSizeF(larger.pointSizeF() * 3);
  dialog.setFont(larger);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
  // Polls while the event loop turns, so the new size may arrive some events after the window is
  // exposed.
  QTRY_VERIFY2(spin->width() >= spin->sizeHint().width(),
               qPrintable(QStringLiteral("%1 of %2 pixels").arg(spin->width()).arg(spin->sizeHint().width())));
}

// A fit follows the style whatever other objects of its name the widget holds: only a fit of that name already
// following it is not added twice.
void TestDialog::fitFollowsStyleBesideAnObjectOfItsName()
{
  QWidget root;
  auto *namesake = new QObject(&root);
  namesake->setObjectName(QStringLiteral("fit"));
  int fits = 0;
  // followStyle runs the fit once at the call itself: the count is 1 before any event is
  // processed. The plain QObject with the same name must not be taken for a fit already in place.
  followStyle(&root, QStringLiteral("fit"), [&fits] { ++fits; });
  QCOMPARE(fits, 1);
  // The second call also runs its function at once, giving 2, but adds no second follower. The
  // style change then brings 3; with two followers it would reach 4.
  followStyle(&root, QStringLiteral("fit"), [&fits] { ++fits; });
  QCOMPARE(fits, 2);
  root.setStyleSheet(QStringLiteral("QWidget { font-size: 31px; }"));
  // Once for the change, by the one fit that follows it.
  QTRY_COMPARE_WITH_TIMEOUT(fits, 3, 30000);
  // The polling above stops as soon as it sees 3, so events still waiting are run here to let a
  // surplus fourth call show itself.
  QCoreApplication::processEvents();
  QCOMPARE(fits, 3);
}

void TestDialog::buttonBarHoldsButtons()
{
  HvDialog dialog(nullptr, true, 12);
  QVERIFY(dialog.hasButtonBar());
  auto *ok = new QPushButton(QStringLiteral("OK"));
  auto *cancel = new QPushButton(QStringLiteral("Cancel"));
  dialog.addButtonBarWidget(ok, cancel);
  QVERIFY(dialog.isAncestorOf(ok));
  // Buttons stand in the bar in the order of the arguments, with nothing between them.
  QCOMPARE(dialog.buttonBarLayout()->indexOf(ok) + 1, dialog.buttonBarLayout()->indexOf(cancel));
}

void TestDialog::dialogWithoutBarGetsOneForButtons()
{
  HvDialog dialog(nullptr, false, 0);
  QVERIFY(!dialog.hasButtonBar());
  auto *close = new QPushButton(QStringLiteral("Close"));
  // A dialog built without a bar gets one when the first button is added, so callers need not ask
  // hasButtonBar() first.
  dialog.addButtonBarWidget(close);
  QVERIFY(dialog.hasButtonBar());
  QVERIFY(dialog.isAncestorOf(close));
}

void TestDialog::lineEditTellsFocus()
{
  QWidget window;
  auto *first = new QLineEdit(&window);
  auto *edit = new HvLineEdit(&window);
  window.show();
  // Qt gives keyboard focus only within the active window, so being exposed is not enough here.
  QVERIFY(QTest::qWaitForWindowActive(&window));
  // Focus is put on the other field before the spy starts; if the tested field already had it,
  // setFocus() would change nothing and no signal would come.
  first->setFocus();
  QSignalSpy spy(edit, &HvLineEdit::focusIn);
  edit->setFocus();
  QCOMPARE(spy.count(), 1);
}

void TestDialog::doubleButtonHalvesTriggerTheirActions()
{
  HvDoubleToolButton button;
  // At 40 pixels wide, the clicks at x = 5 and x = 35 fall well inside the left and right halves.
  button.setFixedSize(40, 20);
  QAction back(QStringLiteral("One Panel Back"));
  QAction forward(QStringLiteral("One Panel Forward"));
  QSignalSpy backSpy(&back, &QAction::triggered);
  QSignalSpy forwardSpy(&forward, &QAction::triggered);
  button.leftAction = &back;
  button.rightAction = &forward;
  QPixmap pressed(40, 20);
  pressed.fill(Qt::red);
  button.setActiveLeftPixmap(pressed);
  button.show();
  QVERIFY(QTest::qWaitForWindowExposed(&button, 30000));

  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
  QCOMPARE(backSpy.count(), 1);
  QCOMPARE(forwardSpy.count(), 0);
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(35, 10));
  QCOMPARE(forwardSpy.count(), 1);

  // Pressing one half and releasing over the other is no click.
  QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
  QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(35, 10));
  // Both counts are still 1 from the two full clicks above; the broken press adds to neither.
  QCOMPARE(backSpy.count(), 1);
  QCOMPARE(forwardSpy.count(), 1);

  // A half may have no action: clicking it must do nothing, so the count stays at 1.
  button.rightAction = nullptr;
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(35, 10));
  QCOMPARE(forwardSpy.count(), 1);
}

QTEST_MAIN(TestDialog)
#include "tst_dialog.moc"
