/*
 * Gathers the ticked caption settings into one character format and one block format and hands
 * them, with a set of panel indices, to applyCaptionStyle(). Each row pairs a check box with a
 * control: the box enables the control through its slot and decides in onOkClicked() whether the
 * value is used. An unticked row leaves its property unset in the format instead of giving it a
 * default. The dialog is accepted after the style has been applied; a missing panel selection
 * leaves it open.
 */
#include "stylepopup.h"

#include "captioncommands.h"
#include "coloreditor.h"
#include "msgbox.h"
#include "panelselection.h"
#include "selectionhandle.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace
{
// A row of a check box, checked, and the control it enables.
QCheckBox *addRow(QVBoxLayout *rows, const QString &text, const char *name, QWidget *control)
{
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  auto *box = new QCheckBox(text);
  box->setObjectName(QLatin1String(name));
  // Checked before the constructor connects toggled(), so no slot runs for it. The control starts
  // enabled, which already matches.
  box->setChecked(true);
  row->addWidget(box);
  row->addWidget(control);
  rows->addLayout(row);
  return box;
}

QComboBox *makeCombo(const char *name, int minimumWidth, const QStringList &items)
{
  auto *combo = new QComboBox;
  combo->setObjectName(QLatin1String(name));
  combo->setMaximumHeight(20);
  combo->setMinimumWidth(minimumWidth);
  combo->addItems(items);
  return combo;
}
}

StylePopup::StylePopup() : HvDialog(nullptr, true, 12)
{
  setWindowTitle(tr("Set Captions Style"));

  fontBox = new QFontComboBox;
  fontBox->setObjectName(QStringLiteral("fontBox"));
  fontBox->setMaximumHeight(20);
  fontBox->setMinimumWidth(140);
  QStringList sizes;
  for (int size : QFontDatabase::standardSizes())
    sizes << QString::number(size);
  sizeBox = makeCombo("sizeBox", 44, sizes);
  // The order of these items is a contract with onOkClicked(), which goes by index because the
  // texts are translated: 0 is bold, 1 italic, 2 underline. The alignment items below are bound in
  // the same way to the array there.
  styleBox = makeCombo("styleBox", 70, {tr("Bold"), tr("Italic"), tr("Underline")});
  alignmentBox = makeCombo("alignmentBox", 70, {tr("Left"), tr("Center"), tr("Right")});
  colorEdit = new ColorEdit(this, Qt::black, 30);
  colorEdit->setObjectName(QStringLiteral("colorEdit"));

  auto *rows = new QVBoxLayout;
  fontCheckBox = addRow(rows, tr("Font:"), "fontCheckBox", fontBox);
  connect(fontCheckBox, &QCheckBox::toggled, this, &StylePopup::onFontCheckBoxToggled);
  sizeCheckBox = addRow(rows, tr("Size:"), "sizeCheckBox", sizeBox);
  connect(sizeCheckBox, &QCheckBox::toggled, this, &StylePopup::onSizeCheckBoxToogled);
  styleCheckBox = addRow(rows, tr("Style:"), "styleCheckBox", styleBox);
  connect(styleCheckBox, &QCheckBox::toggled, this, &StylePopup::onStyleCheckBoxToogled);
  alignmentCheckBox = addRow(rows, tr("Alignment:"), "alignmentCheckBox", alignmentBox);
  connect(alignmentCheckBox, &QCheckBox::toggled, this, &StylePopup::onAlignmentCheckBoxToogled);
  colorCheckBox = addRow(rows, tr("Color:"), "colorCheckBox", colorEdit);
  connect(colorCheckBox, &QCheckBox::toggled, this, &StylePopup::onColorCheckBoxToggled);

  auto *selectedRow = new QHBoxLayout;
  selectedRow->setContentsMargins(0, 0, 0, 0);
  selectedPanelsCheckBox = new QCheckBox(tr("Apply Changes to Selected Panels"));
  selectedPanelsCheckBox->setObjectName(QStringLiteral("selectedPanelsCheckBox"));
  selectedRow->addStretch();
  selectedRow->addWidget(selectedPanelsCheckBox);
  selectedRow->addStretch();
  rows->addLayout(selectedRow);

  // addWidget() is given a widget, so the rows are wrapped in one.
  auto *form = new QWidget;
  form->setLayout(rows);
  beginHLayout();
  addWidget(form, true);
  endHLayout();

  auto *okButton = new QPushButton(tr("OK"));
  okButton->setObjectName(QStringLiteral("okButton"));
  auto *cancelButton = new QPushButton(tr("Cancel"));
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(okButton, &QPushButton::clicked, this, &StylePopup::onOkClicked);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  addButtonBarWidget(okButton, cancelButton);
}

void StylePopup::onOkClicked()
{
  // A new format holds no properties, and each ticked box adds its own. With just Size ticked at
  // 12, the format carries a point size of 12 and says nothing of font, weight or colour.
  QTextCharFormat charFormat;
  if (fontCheckBox->isChecked())
    charFormat.setFontFamilies({fontBox->currentFont().family()});
  // The box is not editable and its items are numbers turned into text, so toInt() succeeds. An
  // editable box would need a check, as toInt() gives 0 for other text.
  if (sizeCheckBox->isChecked())
    charFormat.setFontPointSize(double(sizeBox->currentText().toInt()));
  if (styleCheckBox->isChecked()) {
    // One style is set and the others are not mentioned: choosing Bold sets the weight without
    // switching italic or underline off.
    switch (styleBox->currentIndex()) {
    case 0:
      charFormat.setFontWeight(QFont::Bold);
      break;
    case 1:
      charFormat.setFontItalic(true);
      break;
    default:
      charFormat.setFontUnderline(true);
      break;
    }
  }
  if (colorCheckBox->isChecked())
    charFormat.setForeground(QBrush(colorEdit->getColor()));

  // Alignment belongs to a paragraph and not to its characters, hence the separate format.
  QTextBlockFormat blockFormat;
  if (alignmentCheckBox->isChecked()) {
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignCenter, Qt::AlignRight};
    // A combo box without a choice has index -1; the bounds turn that into 0, left, and keep the
    // index inside the array.
    blockFormat.setAlignment(alignments[qBound(0, alignmentBox->currentIndex(), 2)]);
  }

  // Stays empty when the selection box is clear, which is how all panels are asked for.
  std::set<int> panels;
  if (selectedPanelsCheckBox->isChecked()) {
    // The cast gives null when nothing is selected or when the selection is of another kind; the
    // set then stays empty and the warning below follows.
    auto *selection = dynamic_cast<PanelSelection *>(TApp::instance()->getSelectionHandle()->getSelection());
    if (selection)
      panels = selection->getIndices();
    // An empty set means every panel: asked for the selected ones, the user would get them all restyled.
    if (panels.empty()) {
      MsgBox(WARNING, tr("No panel is selected.\nSelect the panels to restyle, or clear \"Apply Changes to "
                         "Selected Panels\" to restyle every panel."));
      // Leaves without accept(), so the dialog stays open with its choices and the user can select
      // panels or clear the box.
      return;
    }
  }
  // The block format is passed even when it is empty; the last argument tells whether an alignment
  // was chosen.
  applyCaptionStyle(*TApp::instance()->getStoryBoardHandle(), charFormat, blockFormat, panels,
                    alignmentCheckBox->isChecked());
  accept();
}

// Disabling keeps the control's value, so ticking the box again brings back the earlier choice.
// This holds for the four slots below too.
void StylePopup::onFontCheckBoxToggled(bool on)
{
  fontBox->setEnabled(on);
}

void StylePopup::onSizeCheckBoxToogled(bool on)
{
  sizeBox->setEnabled(on);
}

void StylePopup::onStyleCheckBoxToogled(bool on)
{
  styleBox->setEnabled(on);
}

void StylePopup::onAlignmentCheckBoxToogled(bool on)
{
  alignmentBox->setEnabled(on);
}

// onOkClicked() asks the check box, not the editor's enabled state, so this slot affects what the
// user can change and not what is applied.
void StylePopup::onColorCheckBoxToggled(bool on)
{
  colorEdit->setEnabled(on);
}
