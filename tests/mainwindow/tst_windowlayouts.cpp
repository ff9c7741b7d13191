#include "docknote.h"
#include "exportmenucommands.h"
#include "hvtabbar.h"
#include "hvtextedit.h"
#include "modaldialog.h"
#include "panelview.h"
#include "panelviewswindow.h"
#include "previewwindow.h"
#include "programfolders.h"
#include "sketch.h"
#include "tapp.h"
#include "timeline.h"
#include "timelineheader.h"
#include "toolhandle.h"
#include "toolwindowplacement.h"
#include "ttool.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>

// The program's windows as a new user meets them at the default font: dialogs whose widgets all show whole, side
// by side; with TAVORIN_SCREENSHOTS naming a folder, each window is also saved there as a picture to look at.
class TestWindowLayouts : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void dialogWidgetsShowWhole_data();
  void dialogWidgetsShowWhole();
  void layoutShowsItsWholeToolBar_data();
  void layoutShowsItsWholeToolBar();
  void columnsReachEveryLayerTab();
  void previewWindowCoversNoControls();
  void notePadTakesTheKeysAndFitsTheScreen();
  void toolWindowsOpenApart_data();
  void toolWindowsOpenApart();
  void toolWindowsPlaceTheirFramesOnTheScreen_data();
  void toolWindowsPlaceTheirFramesOnTheScreen();

private:
  // Saves the widget's picture under name in the screenshot folder, when one is named.
  static void keepScreenshot(QWidget *widget, const QString &name);

  // The main window filling the screen, as a user starts it, with a storyboard of upper layers opened.
  static bool openFilling(PanelViewsWindow &window, int upperLayers = 0);
  static QRect globalRect(const QWidget *widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

  QTemporaryDir m_root;
};

namespace
{
QString describe(const QWidget *widget)
{
  QString text;
  if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
    text = button->text();
  else if (const auto *label = qobject_cast<const QLabel *>(widget))
    text = label->text();
  else if (const auto *combo = qobject_cast<const QComboBox *>(widget))
    text = combo->currentText();
  return QStringLiteral("%1 \"%2\" %3").arg(QLatin1String(widget->metaObject()->className()), text,
                                             widget->objectName());
}

QRect rectIn(const QWidget *widget, const QWidget *ancestor)
{
  return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Widgets that show a text or a value whole only at their size hint's least size.
bool showsText(const QWidget *widget)
{
  return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLabel *>(widget) ||
         qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget);
}

// Whether a combo box shows its current text whole: a twin of the same name, parent and entries, far wider, shows
// it whole; where the twin's text lies, the box's own picture must be the same.
QString comboTextFault(QComboBox *combo)
{
  QComboBox twin(combo->parentWidget());
  twin.setObjectName(combo->objectName());
  for (int i = 0; i < combo->count(); ++i)
    twin.addItem(combo->itemText(i));
  twin.setCurrentIndex(combo->currentIndex());
  twin.resize(combo->width() + 200, combo->height());
  const QImage shown = combo->grab().toImage();
  const QImage whole = twin.grab().toImage();
  if (shown.isNull() || whole.isNull() || shown.height() != whole.height())
    return QStringLiteral("%1 cannot be pictured").arg(describe(combo));
  // The text ends at the last column, well left of the twin's button, that differs from the field's colour.
  const qreal ratio = whole.devicePixelRatio();
  const int top = whole.height() / 4, bottom = whole.height() * 3 / 4;
  const QRgb field = whole.pixel(whole.width() - int(60 * ratio), whole.height() / 2);
  int textEnd = -1;
  for (int x = 0; x < whole.width() - int(60 * ratio); ++x)
    for (int y = top; y <= bottom; ++y)
      if (qGray(whole.pixel(x, y)) < qGray(field) - 64)
        textEnd = x;
  if (textEnd < 0 || textEnd >= shown.width())
    return QStringLiteral("%1 shows \"%2\" cut off").arg(describe(combo), combo->currentText());
  for (int x = 0; x <= textEnd; ++x)
    for (int y = top; y <= bottom; ++y)
      if (std::abs(qGray(shown.pixel(x, y)) - qGray(whole.pixel(x, y))) > 64)
        return QStringLiteral("%1 shows \"%2\" cut off at %3 of %4 pixels")
            .arg(describe(combo), combo->currentText())
            .arg(x)
            .arg(textEnd + 1);
  return QString();
}

// The width a line edit shows its text in: its contents within the frame, the text margins and the two pixels
// it keeps clear on each side, less the cursor's pixel.
int lineEditRoom(const QLineEdit *edit)
{
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  return contents.marginsRemoved(edit->textMargins()).width() - 2 * 2 - 1;
}

// The widest text a spin box shows over its range, with prefix and suffix.
QString widestSpinText(const QAbstractSpinBox *spin)
{
  QStringList texts = {spin->text(), spin->specialValueText()};
  if (const auto *box = qobject_cast<const QSpinBox *>(spin)) {
    for (const int value : {box->minimum(), box->maximum()})
      texts << box->prefix() + QString::number(value, box->displayIntegerBase()) + box->suffix();
  } else if (const auto *box = qobject_cast<const QDoubleSpinBox *>(spin)) {
    for (const double value : {box->minimum(), box->maximum()})
      texts << box->prefix() + box->locale().toString(value, 'f', box->decimals()) + box->suffix();
  }
  const QFontMetrics metrics = spin->fontMetrics();
  return *std::max_element(texts.begin(), texts.end(), [&](const QString &a, const QString &b) {
    return metrics.horizontalAdvance(a) < metrics.horizontalAdvance(b);
  });
}

// Whether a label, a field or a spin box shows its text whole: the text's advance at the widget's font against
// the room the widget gives it. A spin box must have room for the widest value of its range.
QString textFault(QWidget *widget)
{
  QString text;
  int room = 0;
  if (auto *label = qobject_cast<QLabel *>(widget)) {
    if (label->wordWrap() || label->text().isEmpty() || Qt::mightBeRichText(label->text()))
      return QString();
    text = label->text();
    room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
  } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
    // The export folder's field shows a folder of the user's, of any length, as far as it fits.
    if (edit->objectName() == QLatin1String("saveInField"))
      return QString();
    text = edit->displayText();
    room = lineEditRoom(edit);
  } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) {
    auto *edit = spin->findChild<QLineEdit *>();
    if (!edit)
      return QString();
    text = widestSpinText(spin);
    room = lineEditRoom(edit);
  } else {
    return QString();
  }
  int needed = 0;
  for (const QString &line : text.split(QLatin1Char('\n')))
    needed = std::max(needed, widget->fontMetrics().horizontalAdvance(line));
  if (needed <= room)
    return QString();
  return QStringLiteral("%1 shows \"%2\" in %3 of %4 pixels").arg(describe(widget), text).arg(room).arg(needed);
}

// Whether a spin box's buttons each show their arrow: the middle of a button holds a pixel that stands out from
// the button's own colour. A button drawn flat is one colour there.
QStringList spinButtonFaults(QAbstractSpinBox *spin)
{
  QStringList faults;
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.buttonSymbols = spin->buttonSymbols();
  option.frame = spin->hasFrame();
  option.subControls = QStyle::SC_All;
  option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  const QImage picture = spin->grab().toImage();
  const qreal ratio = picture.devicePixelRatio();
  for (const QStyle::SubControl part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
    const QRect button = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, part, spin);
    // The middle half of the button, off its border and bevel.
    const QRect middle(button.left() + button.width() / 4, button.top() + button.height() / 4,
                       std::max(1, button.width() / 2), std::max(1, button.height() / 2));
    int darkest = 255, lightest = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
      for (int x = middle.left(); x <= middle.right(); ++x) {
        const int grey = qGray(picture.pixel(int(x * ratio), int(y * ratio)));
        darkest = std::min(darkest, grey);
        lightest = std::max(lightest, grey);
      }
    if (button.isEmpty() || lightest - darkest < 64)
      faults << QStringLiteral("%1 draws its %2 button without an arrow (%3x%4, greys %5 to %6)")
                    .arg(describe(spin), part == QStyle::SC_SpinBoxUp ? QStringLiteral("up") : QStringLiteral("down"))
                    .arg(button.width())
                    .arg(button.height())
                    .arg(darkest)
                    .arg(lightest);
  }
  return faults;
}

// Every visible widget of the dialog's own: overlaps between neighbours, widgets cut below their least size and
// widgets reaching out of the dialog, one line each.
QStringList layoutFaults(QWidget *dialog)
{
  QStringList faults;
  QList<QWidget *> widgets;
  for (QWidget *widget : dialog->findChildren<QWidget *>()) {
    // The parts of a spin box or a combo box are theirs to lay out.
    if (!widget->isVisible() || widget->isWindow() || qobject_cast<QAbstractSpinBox *>(widget->parentWidget()) ||
        qobject_cast<QComboBox *>(widget->parentWidget()))
      continue;
    widgets.append(widget);
    const QRect rect = rectIn(widget, dialog);
    if (!dialog->rect().contains(rect))
      faults << QStringLiteral("%1 reaches out of the dialog").arg(describe(widget));
    if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = combo->isEditable();
      option.currentText = combo->currentText();
      const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, combo);
      if (field.width() < combo->fontMetrics().horizontalAdvance(combo->currentText()))
        faults << QStringLiteral("%1 shows its text in %2 pixels").arg(describe(widget)).arg(field.width());
    }
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
      faults << spinButtonFaults(spin);
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
      const QString fault = comboTextFault(combo);
      if (!fault.isEmpty())
        faults << fault;
    }
    const QString cut = textFault(widget);
    if (!cut.isEmpty())
      faults << cut;
    const QSize least = widget->minimumSizeHint();
    if (showsText(widget) && (widget->width() < least.width() || widget->height() < least.height()))
      faults << QStringLiteral("%1 is %2x%3, less than %4x%5")
                    .arg(describe(widget))
                    .arg(widget->width())
                    .arg(widget->height())
                    .arg(least.width())
                    .arg(least.height());
  }
  for (int i = 0; i < widgets.size(); ++i)
    for (int j = i + 1; j < widgets.size(); ++j) {
      QWidget *a = widgets.at(i);
      QWidget *b = widgets.at(j);
      if (a->parentWidget() != b->parentWidget())
        continue;
      if (a->geometry().intersects(b->geometry()))
        faults << QStringLiteral("%1 overlaps %2").arg(describe(a), describe(b));
    }
  return faults;
}
}

void TestWindowLayouts::initTestCase()
{
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_windowlayouts"));
}

void TestWindowLayouts::keepScreenshot(QWidget *widget, const QString &name)
{
  const QString folder = qEnvironmentVariable("TAVORIN_SCREENSHOTS");
  if (folder.isEmpty())
    return;
  QDir().mkpath(folder);
  QVERIFY(widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

void TestWindowLayouts::dialogWidgetsShowWhole_data()
{
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("screenshot");
  QTest::addColumn<bool>("styled");
  for (const bool styled : {false, true}) {
    const QString suffix = styled ? QStringLiteral("-styled") : QString();
    QTest::addRow("preferences%s", qPrintable(suffix))
        << QStringLiteral("&Preferences...") << QStringLiteral("preferences") + suffix << styled;
    QTest::addRow("camera settings%s", qPrintable(suffix))
        << QStringLiteral("&Camera Settings...") << QStringLiteral("camera-settings") + suffix << styled;
    QTest::addRow("storyboard settings%s", qPrintable(suffix))
        << QStringLiteral("&Storyboard Settings...") << QStringLiteral("storyboard-settings") + suffix << styled;
    QTest::addRow("new storyboard%s", qPrintable(suffix))
        << QStringLiteral("&New...") << QStringLiteral("new-storyboard") + suffix << styled;
    for (const char *exportAction : {"&AVI Animatic...", "&Flash SWF Animatic...", "&Sketches...", "&Quarv Project...",
                                     "&CelAction2D...", "&Final Cut XML...", "Print PDF"}) {
      QString name = QString::fromLatin1(exportAction).remove(QLatin1Char('&')).remove(QStringLiteral("...")).toLower();
      name.replace(QLatin1Char(' '), QLatin1Char('-'));
      QTest::addRow("export %s%s", qPrintable(name), qPrintable(suffix))
          << QString::fromLatin1(exportAction) << QStringLiteral("export-") + name + suffix << styled;
    }
  }
}

void TestWindowLayouts::dialogWidgetsShowWhole()
{
  QFETCH(QString, action);
  QFETCH(QString, screenshot);
  QFETCH(bool, styled);
  // The program dresses its widgets with its style sheet, which sizes boxes and their buttons its own way.
  QFile styleSheet(QStringLiteral(TAVORIN_TEST_DATA "/../../resources/sbqss/sbstyle.qss"));
  QVERIFY(!styled || styleSheet.open(QIODevice::ReadOnly));
  qApp->setStyleSheet(styled ? QString::fromUtf8(styleSheet.readAll()) : QString());
  auto unstyle = qScopeGuard([] { qApp->setStyleSheet(QString()); });
  PanelViewsWindow window;
  QVERIFY(window.open({2}));
  // The exposure-sheet window's PDF dialog, reached here without that window.
  QAction printSheets(action);
  QObject::connect(&printSheets, &QAction::triggered, window.window.get(),
                   [&window] { window.window->exports()->exportXSheetPdf(); });
  QAction *opening = action == QLatin1String("Print PDF") ? &printSheets : findAction(window.window.get(), action);
  QVERIFY(opening);
  QStringList faults;
  QVERIFY(runModalDialog<QDialog>(opening, [&](QDialog *dialog) {
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    faults = layoutFaults(dialog);
    keepScreenshot(dialog, screenshot);
  }));
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

bool TestWindowLayouts::openFilling(PanelViewsWindow &window, int upperLayers)
{
  window.window->setGeometry(window.window->screen()->availableGeometry());
  return window.open({3, 2}, QSize(640, 480), upperLayers) && QTest::qWaitForWindowExposed(window.window.get());
}

void TestWindowLayouts::layoutShowsItsWholeToolBar_data()
{
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("screenshot");
  QTest::newRow("single panel") << int(Qt::Key_1) << QStringLiteral("mainwindow-single");
  QTest::newRow("columns") << int(Qt::Key_2) << QStringLiteral("mainwindow-columns");
  QTest::newRow("rows") << int(Qt::Key_3) << QStringLiteral("mainwindow-rows");
  QTest::newRow("thumbnails") << int(Qt::Key_4) << QStringLiteral("mainwindow-thumbnails");
  QTest::newRow("timeline preview") << int(Qt::Key_5) << QStringLiteral("mainwindow-timeline-preview");
  QTest::newRow("timeline sketch") << int(Qt::Key_6) << QStringLiteral("mainwindow-timeline-sketch");
}

// Every control of a layout's bottom tool bar shows in the bar, none pushed into its overflow menu.
void TestWindowLayouts::layoutShowsItsWholeToolBar()
{
  QFETCH(int, key);
  QFETCH(QString, screenshot);
  PanelViewsWindow window;
  QVERIFY(openFilling(window, 2));
  QTest::keyClick(window.window.get(), Qt::Key(key), Qt::AltModifier);
  QWidget *frame = window.window->getCurrentViewFrame();
  QVERIFY(frame && frame->isVisible());
  auto *bar = frame->findChild<QToolBar *>(QStringLiteral("bottomToolBar"), Qt::FindDirectChildrenOnly);
  QVERIFY(bar && bar->isVisible());
  QCoreApplication::processEvents();
  for (QAction *action : bar->actions()) {
    QWidget *shown = bar->widgetForAction(action);
    if (action->isSeparator() || !shown)
      continue;
    QVERIFY2(shown->isVisible() && bar->rect().contains(shown->geometry()),
             qPrintable(QStringLiteral("%1 %2 at %3,%4 %5x%6 %7 in a bar of %8 on a screen of %9")
                            .arg(QLatin1String(shown->metaObject()->className()), action->text())
                            .arg(shown->x())
                            .arg(shown->y())
                            .arg(shown->width())
                            .arg(shown->height())
                            .arg(shown->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                            .arg(bar->width())
                            .arg(bar->screen()->geometry().width())));
  }
  keepScreenshot(window.window.get(), screenshot);
}

// Eight layers do not fit a column's width: the tabs go on in further rows, each one there to click.
void TestWindowLayouts::columnsReachEveryLayerTab()
{
  PanelViewsWindow window;
  QVERIFY(openFilling(window, 7));
  QVERIFY(window.waitForSketches());
  PanelView *view = window.view(1);
  QVERIFY(view);
  HvTabBar *tabs = view->getLayerTabs();
  QCOMPARE(tabs->count(), 8);
  QVERIFY(tabs->addButtonRect().right() > QFontMetrics(tabs->font()).height());
  for (int i = 0; i < tabs->count(); ++i) {
    const QRect tab = tabs->tabRect(i);
    QVERIFY2(tabs->rect().contains(tab), qPrintable(QStringLiteral("tab %1 at %2,%3 in a bar of %4x%5")
                                                        .arg(i)
                                                        .arg(tab.x())
                                                        .arg(tab.y())
                                                        .arg(tabs->width())
                                                        .arg(tabs->height())));
    QVERIFY(tabs->visibleRegion().contains(tab));
  }
  QVERIFY(tabs->rect().contains(tabs->addButtonRect()));
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(7).center() + QPoint(20, 0));
  QCOMPARE(window.panel(1)->getSketch()->getCurrentLayerIndex(), 7);
  keepScreenshot(window.window.get(), QStringLiteral("mainwindow-columns-eight-layers"));
}

// Opened for the first time, the preview stays on the screen and off the menus, the timeline, its headers and the
// tool bars.
void TestWindowLayouts::previewWindowCoversNoControls()
{
  PanelViewsWindow window;
  QVERIFY(openFilling(window));
  QTest::keyClick(window.window.get(), Qt::Key_5, Qt::AltModifier);
  QTest::keyClick(window.window.get(), Qt::Key_P, Qt::AltModifier);
  QWidget *preview = window.window->getPreviewWindow();
  QVERIFY(preview && preview->isVisible());
  QVERIFY(QTest::qWaitForWindowExposed(preview));
  const QRect placed = preview->frameGeometry();
  QVERIFY(preview->screen()->availableGeometry().contains(placed));
  QWidget *frame = window.window->getCurrentViewFrame();
  for (const QWidget *control : {static_cast<const QWidget *>(window.window->menuBar()),
                                 static_cast<const QWidget *>(window.window->getTimeLineHeader()),
                                 static_cast<const QWidget *>(window.window->getTimeLine()),
                                 static_cast<const QWidget *>(frame->findChild<QToolBar *>())}) {
    QVERIFY(control && control->isVisible());
    QVERIFY2(!placed.intersects(globalRect(control)), control->metaObject()->className());
  }
  keepScreenshot(window.window.get(), QStringLiteral("mainwindow-timeline-preview-under-preview"));
  keepScreenshot(preview, QStringLiteral("preview-window"));
}

// The note pad opens whole on the screen with its editor taking the keys: letters typed become notes, not tool
// changes.
void TestWindowLayouts::notePadTakesTheKeysAndFitsTheScreen()
{
  PanelViewsWindow window;
  QVERIFY(openFilling(window));
  FIND_ACTION(notepad, window.window.get(), QStringLiteral("&Notepad"));
  QVERIFY(notepad->isEnabled());
  notepad->trigger();
  DockNote *note = window.window->getDockNote();
  QVERIFY(note && note->isVisible());
  // A tool window counts as active with its parent: the window system must have made the note pad itself active.
  QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(note));
  QVERIFY2(note->screen()->availableGeometry().contains(note->frameGeometry()),
           qPrintable(QStringLiteral("%1,%2 %3x%4").arg(note->frameGeometry().x()).arg(note->frameGeometry().y())
                          .arg(note->frameGeometry().width()).arg(note->frameGeometry().height())));
  QVERIFY2(QApplication::focusWidget() == note->getEditor(),
           QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
  ToolHandle *tools = TApp::instance()->getToolHandle();
  const QByteArray tool = tools->getCurrentTool() ? tools->getCurrentTool()->getName() : QByteArray();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pe"));
  QCOMPARE(note->getEditor()->toPlainText(), QStringLiteral("pe"));
  QCOMPARE(tools->getCurrentTool() ? tools->getCurrentTool()->getName() : QByteArray(), tool);
  keepScreenshot(note, QStringLiteral("note-pad"));
  keepScreenshot(window.window.get(), QStringLiteral("mainwindow-with-note-pad"));
}

void TestWindowLayouts::toolWindowsOpenApart_data()
{
  QTest::addColumn<bool>("notePadFirst");
  QTest::newRow("preview, then note pad") << false;
  QTest::newRow("note pad, then preview") << true;
}

// The note pad and the preview, both opened over a main window that fills the screen, lie side by side over the
// view, neither covering the other.
void TestWindowLayouts::toolWindowsOpenApart()
{
  QFETCH(bool, notePadFirst);
  PanelViewsWindow window;
  QVERIFY(openFilling(window));
  QTest::keyClick(window.window.get(), Qt::Key_5, Qt::AltModifier);
  FIND_ACTION(notepad, window.window.get(), QStringLiteral("&Notepad"));
  FIND_ACTION(preview, window.window.get(), QStringLiteral("&Preview"));
  for (QAction *action : notePadFirst ? QList<QAction *>{notepad, preview} : QList<QAction *>{preview, notepad})
    action->trigger();
  QWidget *note = window.window->getDockNote();
  QWidget *player = window.window->getPreviewWindow();
  QVERIFY(note && note->isVisible() && player && player->isVisible());
  QVERIFY(QTest::qWaitForWindowExposed(note) && QTest::qWaitForWindowExposed(player));
  const QRect screen = note->screen()->availableGeometry();
  QVERIFY(screen.contains(note->frameGeometry()) && screen.contains(player->frameGeometry()));
  const QRect shared = note->frameGeometry() & player->frameGeometry();
  QVERIFY2(shared.isEmpty(), qPrintable(QStringLiteral("they share %1x%2 at %3,%4")
                                            .arg(shared.width())
                                            .arg(shared.height())
                                            .arg(shared.x())
                                            .arg(shared.y())));
}

void TestWindowLayouts::toolWindowsPlaceTheirFramesOnTheScreen_data()
{
  QTest::addColumn<bool>("notePad");
  QTest::newRow("note pad") << true;
  QTest::newRow("preview") << false;
}

// A tool window is placed before the window system frames it: its place leaves room for the frame it gets, the
// same as the main window's, inside the screen.
void TestWindowLayouts::toolWindowsPlaceTheirFramesOnTheScreen()
{
  QFETCH(bool, notePad);
  PanelViewsWindow window;
  QVERIFY(openFilling(window));
  QWidget *main = window.window.get();
  const QSize frame = main->frameGeometry().size() - main->size();
  QVERIFY2(!frame.isNull(), "the main window has no frame");
  QWidget *tool = notePad ? static_cast<QWidget *>(new DockNote(main)) : new DockPreview(main);
  ToolWindowPlacement::place(tool, main, window.window->centralWidget());
  const QRect framed(tool->pos(), tool->size() + frame);
  const QRect screen = main->screen()->availableGeometry();
  QVERIFY2(screen.contains(framed), qPrintable(QStringLiteral("%1,%2 %3x%4 on a screen of %5x%6")
                                                   .arg(framed.x())
                                                   .arg(framed.y())
                                                   .arg(framed.width())
                                                   .arg(framed.height())
                                                   .arg(screen.width())
                                                   .arg(screen.height())));
  tool->show();
  QVERIFY(QTest::qWaitForWindowExposed(tool));
  QVERIFY(screen.contains(tool->frameGeometry()));
}

// Offscreen, the windows are laid out on one screen of 1600 x 1000, the size a user of a laptop has.
int main(int argc, char **argv)
{
  QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/tavorin-screens-XXXXXX.json"));
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
    screens.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1600, "height": 1000,)"
                  R"( "logicalDpi": 96, "logicalBpp": 32, "dpr": 1}]})");
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
  }
  QApplication app(argc, argv);
  TestWindowLayouts test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "tst_windowlayouts.moc"
