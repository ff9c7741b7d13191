#include "celactionexport.h"
#include "exportmenucommands.h"
#include "flockholder.h"
#include "filebytes.h"
#include "hvsliderlineedit.h"
#include "keptpictures.h"
#include "mainwindow.h"
#include "modaldialog.h"
#include "msgbox.h"
#include "panelviewswindow.h"
#include "printpreview.h"
#include "programfolders.h"
#include "screenshots.h"
#include "sidefolderjournal.h"
#include "sidefolderwaitdialog.h"
#include "soundcraft.h"
#include "storyboardlocks.h"
#include "programstylesheet.h"
#include "tapp.h"
#include "toolhandle.h"
#include "tooloptions.h"
#include "tsound.h"
#include "xsheetwindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>

#include <algorithm>

// The program's windows as a user sees them on an X server, with the system's fonts and the Fusion style, the style
// sheet set after the main window is built as the program starts: dialogs, the page-layout tool bar and the tool
// options show their texts and tools whole. With TAVORIN_SCREENSHOTS naming a folder, each is also saved there.
class TestX11WindowLayouts : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void dialogWidgetsShowWhole_data();
  void dialogWidgetsShowWhole();
  void waitForAnotherSaveShowsWhole_data();
  void waitForAnotherSaveShowsWhole();
  void pageLayoutShowsEveryTool_data();
  void pageLayoutShowsEveryTool();
  void toolOptionsShowTheirFieldsWhole_data();
  void toolOptionsShowTheirFieldsWhole();
  void messagesShowWhole_data();
  void messagesShowWhole();

private:
  // The program's style sheet, set on the running application as the program sets it once its window is built.
  static void applyStyleSheet();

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
         qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget) ||
         qobject_cast<const QLineEdit *>(widget);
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

// The widest text a slider's number field shows over its range, a value's name or a number.
QString widestSliderText(const HvSliderLineEdit *slider)
{
  QStringList texts = slider->valueNames();
  for (const int value : {slider->minimum(), slider->maximum()})
    texts << QString::number(value);
  const QFontMetrics metrics = slider->lineEdit()->fontMetrics();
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
    const auto *slider = qobject_cast<const HvSliderLineEdit *>(edit->parentWidget());
    text = slider ? widestSliderText(slider) : edit->displayText();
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

void TestX11WindowLayouts::initTestCase()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("Needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_x11_windowlayouts"));
  Q_INIT_RESOURCE(sbqss);
  QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestX11WindowLayouts::cleanup()
{
  qApp->setStyleSheet(QString());
}

void TestX11WindowLayouts::applyStyleSheet()
{
  const QString styleSheet = readProgramStyleSheet();
  QVERIFY(!styleSheet.isEmpty());
  qApp->setStyleSheet(styleSheet);
}

void TestX11WindowLayouts::dialogWidgetsShowWhole_data()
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

void TestX11WindowLayouts::dialogWidgetsShowWhole()
{
  QFETCH(QString, action);
  QFETCH(QString, screenshot);
  QFETCH(bool, styled);
  PanelViewsWindow window;
  if (styled)
    applyStyleSheet();
  QVERIFY(window.open({2}));
  // The exposure-sheet window's PDF dialog, reached here without that window.
  QAction printSheets(action);
  QObject::connect(&printSheets, &QAction::triggered, window.window.get(),
                   [&window] { window.window->exports()->exportXSheetPdf(); });
  QAction *opening = action == QLatin1String("Print PDF") ? &printSheets : findAction(window.window.get(), action);
  QVERIFY(opening);
  QStringList faults;
  QVERIFY(runModalDialog<QDialog>(opening, [&](QDialog *dialog) {
    QVERIFY(QTest::qWaitForWindowExposed(dialog, 30000));
    faults = layoutFaults(dialog);
    keepScreenshot(dialog, screenshot);
  }));
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestX11WindowLayouts::waitForAnotherSaveShowsWhole_data()
{
  QTest::addColumn<bool>("styled");
  QTest::newRow("plain") << false;
  QTest::newRow("styled") << true;
}

// The wait for another program's save of the storyboard, that program's lock held by a process of its own: the
// dialog shows its text and its Cancel whole.
void TestX11WindowLayouts::waitForAnotherSaveShowsWhole()
{
  QFETCH(bool, styled);
  PanelViewsWindow window;
  if (styled)
    applyStyleSheet();
  QVERIFY(window.open({2}));
  const QString lockPath = SideFolderJournal::lockPathFor(window.folder.filePath(QStringLiteral("board")));
  QFile lockFile(lockPath);
  QVERIFY(lockFile.open(QIODevice::WriteOnly));
  lockFile.write("4242\nworkstation-7\nsaving storyboard-of-the-long-name.qsb\n");
  lockFile.close();
  const FlockHolder holder(lockPath);
  QVERIFY(holder.isHolding());

  QStringList faults;
  bool shown = false;
  SideFolderWaitDialog::setShownObserver([&](SideFolderWaitDialog *dialog) {
    shown = true;
    faults = layoutFaults(dialog);
    // Its text wraps: the label must be as high as its lines at its width.
    for (const QLabel *label : dialog->findChildren<QLabel *>())
      if (label->wordWrap() && label->height() < label->heightForWidth(label->width()))
        faults << QStringLiteral("%1 is %2 high for %3 of text")
                      .arg(describe(label))
                      .arg(label->height())
                      .arg(label->heightForWidth(label->width()));
    keepScreenshot(dialog, styled ? QStringLiteral("wait-for-save-styled") : QStringLiteral("wait-for-save"));
    dialog->reject();
  });
  auto noObserver = qScopeGuard([] { SideFolderWaitDialog::setShownObserver(nullptr); });
  FileLock lock;
  QVERIFY(!SideFolderWaitDialog::takeLock(window.window.get(), lock, window.path, StoryboardLocks::Activity::Saving));
  QVERIFY(shown);
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestX11WindowLayouts::pageLayoutShowsEveryTool_data()
{
  QTest::addColumn<QSize>("size");
  QTest::newRow("default size") << QSize(800, 600);
  QTest::newRow("large") << QSize(1900, 1000);
}

// Every tool of the page-layout window's tool bar shows in the bar, none behind its overflow button; the grid
// step's field shows its largest step.
void TestX11WindowLayouts::pageLayoutShowsEveryTool()
{
  QFETCH(QSize, size);
  PanelViewsWindow window;
  QVERIFY(window.open({2}));
  applyStyleSheet();
  TRIGGER_ACTION(window.window.get(), QStringLiteral("Page &Layout"));
  auto *layout = window.window->findChild<PrintPreview *>();
  QVERIFY(layout && layout->isVisible());
  layout->resize(size);
  QVERIFY(QTest::qWaitForWindowExposed(layout, 30000));
  QTRY_COMPARE(layout->size(), size);
  auto *bar = layout->findChild<QToolBar *>(QStringLiteral("mainToolBar"));
  QVERIFY(bar && bar->isVisible());
  QList<QToolBar *> bars = bar->findChildren<QToolBar *>();
  bars << bar;
  QStringList faults;
  for (QToolBar *toolBar : std::as_const(bars)) {
    for (QWidget *overflow : toolBar->findChildren<QWidget *>(QStringLiteral("qt_toolbar_ext_button"),
                                                             Qt::FindDirectChildrenOnly))
      if (overflow->isVisible())
        faults << QStringLiteral("%1 shows its overflow button").arg(toolBar->objectName());
    for (QAction *action : toolBar->actions()) {
      QWidget *shown = toolBar->widgetForAction(action);
      if (action->isSeparator() || !shown)
        continue;
      if (!shown->isVisible() || !toolBar->rect().contains(shown->geometry()))
        faults << QStringLiteral("%1 at %2,%3 %4x%5 in a bar of %6x%7")
                      .arg(action->text().isEmpty() ? shown->objectName() : action->text())
                      .arg(shown->x())
                      .arg(shown->y())
                      .arg(shown->width())
                      .arg(shown->height())
                      .arg(toolBar->width())
                      .arg(toolBar->height());
    }
  }
  if (auto *grid = bar->findChild<HvSliderLineEdit *>(QStringLiteral("gridStepField")))
    faults << layoutFaults(grid);
  else
    faults << QStringLiteral("no grid step field");
  keepScreenshot(layout, QStringLiteral("page-layout-%1x%2").arg(size.width()).arg(size.height()));
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestX11WindowLayouts::toolOptionsShowTheirFieldsWhole_data()
{
  QTest::addColumn<QString>("tool");
  QTest::addColumn<bool>("sheets");
  for (const char *tool : {"Pencil", "PaintBrush", "AirBrush", "Eraser", "Camera", "Arrow"})
    QTest::newRow(tool) << QString::fromLatin1(tool) << false;
  for (const char *tool : {"Pencil", "PaintBrush"})
    QTest::addRow("exposure sheets, %s", tool) << QString::fromLatin1(tool) << true;
}

// The tool options of the main window and of the exposure-sheet window show each field of the current tool with its
// frame and its widest value whole, the fields side by side, none over another.
void TestX11WindowLayouts::toolOptionsShowTheirFieldsWhole()
{
  QFETCH(QString, tool);
  QFETCH(bool, sheets);
  PanelViewsWindow window;
  QVERIFY(window.open({2}));
  applyStyleSheet();
  QWidget *shown = window.window.get();
  if (sheets) {
    TRIGGER_ACTION(window.window.get(), QStringLiteral("&Exposure Sheet Editor"));
    shown = window.window->findChild<XSheetWindow *>();
    QVERIFY(shown && shown->isVisible());
  }
  auto closeSheets = qScopeGuard([&] {
    if (sheets)
      shown->close();
  });
  // The window fills the options as the tool changes: from a tool without options to the one measured.
  TApp::instance()->getToolHandle()->setTool(QStringLiteral("Pan"));
  TApp::instance()->getToolHandle()->setTool(tool);
  auto *options = sheets ? shown->findChild<ToolOptions *>() : window.window->getToolOptions();
  QVERIFY(options && options->isVisible());
  QVERIFY(QTest::qWaitForWindowExposed(shown, 30000));
  QCoreApplication::processEvents();
  QStringList faults = layoutFaults(options);
  int fields = 0;
  for (QLineEdit *field : options->findChildren<QLineEdit *>()) {
    if (!field->isVisible())
      continue;
    ++fields;
    QStyleOptionFrame option;
    option.initFrom(field);
    if (field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) <= 0)
      faults << QStringLiteral("%1 has no frame").arg(describe(field));
  }
  QVERIFY2(fields > 0, "the tool shows no field");
  keepScreenshot(options, QStringLiteral("tool-options-%1%2").arg(sheets ? QStringLiteral("sheets-") : QString(), tool.toLower()));
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}


void TestX11WindowLayouts::messagesShowWhole_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("screenshot");
  QTest::addColumn<bool>("styled");
  // The program's own texts, about files deep in a user's folders.
  const QString folder = m_root.filePath(QStringLiteral("films/the-long-winter/storyboards/sequence-12"));
  const QString document = folder + QStringLiteral("/the-long-winter-sequence-12.qsb");
  using Left = SideFolderJournal::LeftJournal;
  const QString side = folder + QStringLiteral("/the-long-winter-sequence-12");
  const QString journal = SideFolderJournal::journalPathFor(side);
  auto left = [&journal](Left::Kind kind, const QString &why) {
    Left found;
    found.kind = kind;
    found.path = journal;
    found.why = why;
    found.document = QStringLiteral("the-long-winter-sequence-12.qsb");
    return found;
  };
  const Left unreadable = left(Left::Kind::Unreadable, QStringLiteral("Permission denied"));
  const Left another = left(Left::Kind::OfAnotherDocument, QStringLiteral("the-long-winter-sequence-12.v2.qsb"));
  const Left notOurs =
      left(Left::Kind::NotOurs, QStringLiteral("It is not a journal this program wrote for this storyboard."));
  const Left cutShort = left(Left::Kind::CutShort, QStringLiteral("It is cut short."));
  Left notUndone =
      left(Left::Kind::NotUndone,
           QStringLiteral("the-long-winter-sequence-12_4_17_2.png is kept as %1/.tavorin-old-1.tmp (another file has "
                          "its name); the-long-winter-sequence-12_4_17_3.png is kept as %1/.tavorin-old-2.tmp "
                          "(another file has its name)")
               .arg(side));
  Left undecided = left(Left::Kind::Undecided, QStringLiteral("neither the version of the-long-winter-sequence-12.qsb "
                                                                "from before it nor the one it wrote is in the folder."));
  notUndone.namesTaken = true;
  Left notFinished = notUndone;
  notFinished.kind = Left::Kind::NotFinished;
  // In a folder shared with the sticky bit, a picture that another user's save left and a picture's name taken.
  Left notUndoneShared = notUndone;
  notUndoneShared.whoMay = QStringLiteral("the user \"winter-sequence-lead\", who owns those pictures, or an "
                                          "administrator");
  Left notRemoved = left(Left::Kind::NotRemoved, QStringLiteral("Operation not permitted"));
  Left finishedNotRemoved = notRemoved;
  finishedNotRemoved.finished = true;
  Left notRemovedShared = notRemoved;
  notRemovedShared.whoMay = QStringLiteral("the user \"winter-sequence-lead\", who owns that record, or an "
                                           "administrator");
  QVERIFY(QDir().mkpath(side));
  // Files an interrupted save set aside, found without its record: the opening puts those whose pictures' names are
  // free back, keeps the others and says which; and so for a hundred and fifty of them, beside pictures that have
  // their names.
  for (const QString &name : {QStringLiteral(".tavorin-old-1.tmp"), QStringLiteral(".tavorin-old-2.tmp"),
                              QStringLiteral(".tavorin-old-3-the-long-winter-sequence-12_4_17_2.png.tmp")})
    QVERIFY(FileBytes::write(side + QLatin1Char('/') + name, QByteArray("\x89PNG\r\n\x1a\n")));
  QString keptNotice;
  SideFolderJournal::recover(side, document, nullptr, &keptNotice);
  const QString crowded = folder + QStringLiteral("/crowded");
  QVERIFY(QDir().mkpath(crowded));
  for (int i = 1; i <= 150; ++i) {
    const QString picture = QStringLiteral("crowded_%1_1_2.png").arg(i);
    QVERIFY(FileBytes::write(crowded + QLatin1Char('/') + picture, QByteArray("\x89PNG\r\n\x1a\n now")));
    QVERIFY(FileBytes::write(crowded + QStringLiteral("/.tavorin-old-%1-").arg(i) + picture + QStringLiteral(".tmp"),
                             QByteArray("\x89PNG\r\n\x1a\n before")));
  }
  QString crowdedNotice;
  SideFolderJournal::recover(crowded, folder + QStringLiteral("/crowded.qsb"), nullptr, &crowdedNotice);
  // Pictures kept as they are, each with the name its layer was saved under beside it.
  QList<QPair<QString, QString>> keptBeside;
  for (const int panel : {17, 18, 21})
    keptBeside.append({QStringLiteral("the-long-winter-sequence-12_4_%1_2.png").arg(panel),
                       QStringLiteral("the-long-winter-sequence-12_4_%1_2_2.png").arg(panel)});
  const QString sound = folder + QStringLiteral("/dialogue-take-3.wav");
  QVERIFY(SoundCraft::write(sound, SoundCraft::file(SoundCraft::Wav, false, 536878912, SoundCraft::silence(400))));
  TSoundTrackP track;
  QString soundError;
  QVERIFY(!TSoundTrackReader::load(TFilePath(sound), track, &soundError));
  const QList<QPair<QString, QString>> texts = {
      {QStringLiteral("journal unreadable, save"), unreadable.savingText(document)},
      {QStringLiteral("journal unreadable, opening"), unreadable.openingText()},
      {QStringLiteral("journal of another storyboard, save"), another.savingText(document)},
      {QStringLiteral("journal of another storyboard, opening"), another.openingText()},
      {QStringLiteral("not a journal, save"), notOurs.savingText(document)},
      {QStringLiteral("not a journal, opening"), notOurs.openingText()},
      {QStringLiteral("journal cut short, save"), cutShort.savingText(document)},
      {QStringLiteral("journal cut short, opening"), cutShort.openingText()},
      {QStringLiteral("save not undone whole, save"), notUndone.savingText(document)},
      {QStringLiteral("save not undone whole, opening"), notUndone.openingText()},
      {QStringLiteral("journal undecided, save"), undecided.savingText(document)},
      {QStringLiteral("journal undecided, opening"), undecided.openingText()},
      {QStringLiteral("save not finished whole, save"), notFinished.savingText(document)},
      {QStringLiteral("save not finished whole, opening"), notFinished.openingText()},
      {QStringLiteral("journal not removed, save"), notRemoved.savingText(document)},
      {QStringLiteral("journal of an undone save not removed, opening"), notRemoved.openingText()},
      {QStringLiteral("journal of a finished save not removed, opening"), finishedNotRemoved.openingText()},
      {QStringLiteral("save not undone whole in a shared folder, save"), notUndoneShared.savingText(document)},
      {QStringLiteral("save not undone whole in a shared folder, opening"), notUndoneShared.openingText()},
      {QStringLiteral("another user's journal not removed, save"), notRemovedShared.savingText(document)},
      {QStringLiteral("set-aside files back and kept"), keptNotice},
      {QStringLiteral("150 set-aside files kept"), crowdedNotice},
      {QStringLiteral("sound of an impossible rate"), soundError},
      {QStringLiteral("pictures not read at opening kept"),
       KeptPictures::writtenBesideText(KeptPictures::KeptReason::NotReadAtOpening, side, keptBeside)},
      {QStringLiteral("pictures not read from kept"),
       KeptPictures::writtenBesideText(KeptPictures::KeptReason::NotReadFrom, side, keptBeside)},
      {QStringLiteral("CelAction export replacing a copy of a storyboard"),
       celActionOtherStoryboardsQuestion(folder + QStringLiteral("/the-long-winter-sequence-12.c2D"),
                                         {folder + QStringLiteral("/the-long-winter-sequence-12.c2D"), document})}};
  for (const bool styled : {false, true})
    for (const auto &[name, text] : texts) {
      QString screenshot = QStringLiteral("message ") + name + (styled ? QStringLiteral(" styled") : QString());
      screenshot.replace(QRegularExpression(QStringLiteral("[ ,]+")), QStringLiteral("-"));
      QTest::addRow("%s%s", qPrintable(name), styled ? ", styled" : "") << text << screenshot << styled;
    }
}

// The messages about a save journal left alone, files set aside, a sound that is refused and pictures a save kept,
// and the CelAction export's question, shown over the window: their text wraps whole, and the box stays on the
// screen, also on a small one, however many files they list.
void TestX11WindowLayouts::messagesShowWhole()
{
  QFETCH(QString, text);
  QFETCH(QString, screenshot);
  QFETCH(bool, styled);
  QVERIFY(!text.isEmpty());
  PanelViewsWindow window;
  if (styled)
    applyStyleSheet();
  QVERIFY(window.open({2}));
  QAction showing(QStringLiteral("show"));
  QObject::connect(&showing, &QAction::triggered, [&text] { MsgBox(WARNING, text); });
  QStringList faults;
  QVERIFY(runModalDialog<QMessageBox>(&showing, [&](QMessageBox *box) {
    QVERIFY(QTest::qWaitForWindowExposed(box, 30000));
    faults = layoutFaults(box);
    for (const QLabel *label : box->findChildren<QLabel *>())
      if (label->isVisible() && label->wordWrap() && label->height() < label->heightForWidth(label->width()))
        faults << QStringLiteral("%1 is %2 high for %3 of text")
                      .arg(describe(label))
                      .arg(label->height())
                      .arg(label->heightForWidth(label->width()));
    const QRect screen = box->screen()->availableGeometry();
    // And on the smallest screen an artist's laptop has.
    if (box->frameGeometry().height() > 768 || box->frameGeometry().width() > 1366)
      faults << QStringLiteral("the box of %1x%2 leaves a screen of 1366x768")
                    .arg(box->frameGeometry().width())
                    .arg(box->frameGeometry().height());
    if (!screen.contains(box->frameGeometry()))
      faults << QStringLiteral("the box at %1,%2 %3x%4 leaves the screen")
                    .arg(box->frameGeometry().x())
                    .arg(box->frameGeometry().y())
                    .arg(box->frameGeometry().width())
                    .arg(box->frameGeometry().height());
    keepScreenshot(box, screenshot);
  }));
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestX11WindowLayouts)
#include "tst_x11_windowlayouts.moc"
