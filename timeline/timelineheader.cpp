/*
 * Builds the column of strip names beside the timeline and turns presses, renames, mutes and menu
 * choices in it into changes on the strips. The timeline's signals for added, removed and moved
 * audio strips drive the audio headers, whose list order and layout order must stay in step. A
 * press on a header goes to the column, which works out the strip index from its lists, emits it
 * and then marks the header. Animation headers are matched to the timeline's count separately, in
 * updateStripHeaders. An audio header leaves its name, colour and mark to a caption child, which
 * sends presses and new names back.
 */
#include "timelineheader.h"

#include "audiostrip.h"
#include "hvicons.h"
#include "hvsliderlineedit.h"
#include "soundcommands.h"
#include "tapp.h"
#include "timeline.h"

#include <QAction>
#include <QActionGroup>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace
{
const QColor cameraColor(205, 50, 42);
const QColor panelHeaderColor(168, 180, 37);
const QColor animationColor(30, 129, 205);
// The style sheet of the audio tool bar repeats these three numbers, so a change here needs the
// same change there.
const QColor audioColor(225, 200, 59);
const QColor mutedAudioColor(140, 140, 140);
// The speaker picture in the bottom-left corner of an audio header.
const int speakerSize = 15;
const int audioToolBarHeight = 16;
const int optionsToolBarHeight = 19;
}

// --- Header ---

Header::Header(QWidget *parent, int width, int height) : QWidget(parent), owner(qobject_cast<TimeLineHeader *>(parent))
{
  setFixedSize(width, height);
}

void Header::setCurrent(bool on)
{
  current = on;
  update();
}

void Header::setColor(const QColor &value)
{
  color = value;
  update();
}

bool Header::setText(const QString &value)
{
  if (value == text)
    return false;
  text = value;
  // An invalid rectangle marks the old position as out of date; the next paint or double click
  // measures the new text.
  textRect = QRect();
  update();
  return true;
}

// --- SimpleHeader ---

SimpleHeader::SimpleHeader(QWidget *parent, int width, int height, AudioHeader *audioOwner)
    : Header(parent, width, height), audioOwner(audioOwner)
{
  // The editor has no parent and is a frameless window of its own, so the header's edges do not
  // clip it. It is therefore placed in global coordinates, and the destructor has to delete it.
  editor = new QLineEdit;
  editor->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  editor->hide();
  connect(editor, &QLineEdit::editingFinished, this, &SimpleHeader::updateText);
  if (audioOwner) {
    editable = true;
    highlightCurrent = true;
  }
}

SimpleHeader::~SimpleHeader()
{
  delete editor;
}

QString SimpleHeader::elidedText() const
{
  return fontMetrics().elidedText(text, Qt::ElideRight, width());
}

// Centres a box around the full text with 3 pixels to spare on each side. For a width of 62 and a
// text 30 wide, left is 16 - 3 = 13 and the right edge 13 + 30 + 5 = 48; both edges count in a
// QRect, so the box is 36 wide. A text wider than the header gives a negative left.
void SimpleHeader::computeTextRect(const QFontMetrics &metrics)
{
  const int w = width();
  const int h = height();
  const int tw = metrics.horizontalAdvance(text);
  const int th = metrics.height();
  const int left = int((w - tw) * 0.5 - 3.0);
  const int top = int(h - (h - th) * 0.5 - th - 3.0);
  textRect = QRect(QPoint(left, top), QPoint(left + tw + 5, top + th + 5));
}

void SimpleHeader::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  const int w = width();
  const int h = height();
  painter.fillRect(QRect(QPoint(0, 0), QPoint(w + 24, h - 1)), color);
  painter.setPen(QColor(60, 60, 60));
  painter.drawLine(0, 0, w, 0);
  // Only the caption of an audio track sets highlightCurrent, so the camera, panel and animation
  // headers keep the current flag without drawing a frame. The outline of drawRect reaches one
  // pixel past the rectangle, to w - 2 and h - 2, which leaves a one-pixel margin on each side.
  if (current && highlightCurrent) {
    painter.setPen(Qt::white);
    painter.drawRect(QRect(QPoint(1, 1), QPoint(w - 3, h - 3)));
  }
  const QFontMetrics metrics = painter.fontMetrics();
  // The editor takes the painter's font together with the new measurement, so the name keeps its
  // look while it is edited.
  if (!textRect.isValid()) {
    editor->setFont(painter.font());
    computeTextRect(metrics);
  }
  const QString shown = metrics.elidedText(text, Qt::ElideRight, w);
  const int th = metrics.height();
  painter.setPen(Qt::white);
  // drawText takes the baseline, not the top: with a height of 15 and a font height of 13 it lies
  // at 15 - 1 - 2 = 12.
  painter.drawText(int((w - metrics.horizontalAdvance(shown)) * 0.5), int(h - (h - th) * 0.5 - 2.0), shown);
}

void SimpleHeader::mousePressEvent(QMouseEvent *event)
{
  // A caption reports its audio header instead of itself, because the column looks up audio tracks
  // by that header.
  if (owner)
    owner->onHeaderClicked(audioOwner ? static_cast<Header *>(audioOwner) : this);
  // An accepted press does not travel on to the audio header around a caption, which would report
  // the same click a second time.
  event->accept();
}

void SimpleHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
  if (!editable)
    return;
  // A double click can arrive after the text changed but before the next paint, when no rectangle
  // has been worked out yet.
  if (!textRect.isValid())
    computeTextRect(fontMetrics());
  if (!textRect.contains(event->position().toPoint()))
    return;
  editor->setText(text);
  editor->move(mapToGlobal(textRect.topLeft()));
  editor->resize(textRect.size());
  editor->show();
  editor->activateWindow();
  editor->setFocus(Qt::ActiveWindowFocusReason);
  editor->selectAll();
}

void SimpleHeader::updateText()
{
  // Hiding the editor finishes its editing once more: only the first finish counts.
  if (editor->isHidden())
    return;
  const QString name = editor->text();
  // This sets the text of this header alone; for a caption, renameStrip then brings the audio
  // header, the track and the menu into line.
  Header::setText(name);
  editor->hide();
  if (audioOwner)
    audioOwner->renameStrip(name);
}

// --- AudioToolBar ---

AudioToolBar::AudioToolBar(QWidget *parent) : QToolBar(parent)
{
  setMouseTracking(true);
  setMovable(false);
}

void AudioToolBar::enterEvent(QEnterEvent *event)
{
  event->ignore();
}

void AudioToolBar::leaveEvent(QEvent *event)
{
  event->ignore();
}

// --- AudioHeader ---

AudioHeader::AudioHeader(TimeLineHeader *parent, AudioStrip *strip, int width, int height)
    : Header(parent, width, height), strip(strip)
{
  setMouseTracking(true);
  speakerPixmap = QPixmap(QStringLiteral(":/Resources/speaker.svg"));
  speakerOffPixmap = QPixmap(QStringLiteral(":/Resources/speaker_off.svg"));
  speakerOffRolloverPixmap = QPixmap(QStringLiteral(":/Resources/speaker_off_rollover.svg"));

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  toolBar = new AudioToolBar(this);
  toolBar->setObjectName(QStringLiteral("panelToolBar"));
  toolBar->setStyleSheet(QStringLiteral("background-color: rgb(225,200,59);"));
  toolBar->setFixedHeight(audioToolBarHeight);
  toolBar->setIconSize(QSize(speakerSize, speakerSize));
  speakerLabel = new QLabel(QString(), toolBar);
  speakerLabel->setFixedSize(speakerSize, speakerSize);
  toolBar->addWidget(speakerLabel);
  volumeSlider = new HvSliderLineEdit(toolBar);
  // The column is too narrow for the number field: the slider alone fills the tool bar beside the speaker, or
  // the tool bar would push it into its overflow menu.
  volumeSlider->lineEdit()->hide();
  // With a column of 62 pixels this leaves 62 - 15 - 4 = 43, less the spacing and frame widths of
  // the current style.
  volumeSlider->setFixedWidth(width - speakerSize - 2 * toolBar->style()->pixelMetric(QStyle::PM_ToolBarItemSpacing) -
                              2 * toolBar->style()->pixelMetric(QStyle::PM_ToolBarFrameWidth) - 4);
  volumeSlider->setRange(0, 100);
  // The strip's volume is a fraction and the slider shows hundredths, so 0.5 becomes 50. The value
  // is set before the signal is connected, so filling the slider does not write back to the strip.
  volumeSlider->setValue(int(strip->getVolume() * 100));
  connect(volumeSlider, &HvSliderLineEdit::valueChanged, this, &AudioHeader::onVolumeSliderChanged);
  toolBar->addWidget(volumeSlider);

  // The column is passed as parent so that the base constructor finds it as the owner; adding the
  // caption to the layout below makes this header its parent instead, while the owner stays the
  // column.
  caption = new SimpleHeader(parent, width, height - audioToolBarHeight, this);
  AudioHeader::setText(strip->getName());
  layout->addWidget(caption);
  layout->addWidget(toolBar);
  // This comes last because it uses the slider, the caption and the speaker label, all of which
  // must exist by then.
  setEnabledLook(strip->isEnabled());
}

void AudioHeader::setCurrent(bool on)
{
  Header::setCurrent(on);
  caption->setCurrent(on);
}

void AudioHeader::setColor(const QColor &value)
{
  Header::setColor(value);
  caption->setColor(value);
}

bool AudioHeader::setText(const QString &value)
{
  Header::setText(value);
  return caption->setText(value);
}

void AudioHeader::showSpeaker(int state)
{
  speakerState = state;
  speakerLabel->setPixmap(state == 0 ? speakerPixmap : state == 1 ? speakerOffPixmap : speakerOffRolloverPixmap);
}

// Changes only what is shown: the slider, the colour and the speaker follow the flag, and the
// strip itself is left alone.
void AudioHeader::setEnabledLook(bool enabled)
{
  volumeSlider->setEnabled(enabled);
  setColor(enabled ? audioColor : mutedAudioColor);
  showSpeaker(enabled ? 0 : 1);
}

void AudioHeader::toggleEnabled()
{
  if (!strip)
    return;
  // The strip is changed first and then asked for its state, so the header shows what the strip
  // reports and not what was requested.
  strip->setTrackEnabled(!strip->isEnabled());
  strip->update();
  setEnabledLook(strip->isEnabled());
}

void AudioHeader::renameStrip(const QString &name)
{
  // The base version is called on purpose: the caption already holds the name, and the override
  // would send it there again.
  Header::setText(name);
  if (!strip || strip->getName() == name)
    return;
  // The menu entries copy the strip names when they are made, so a rename needs a rebuilt menu.
  strip->renameTrack(name);
  if (owner)
    owner->rebuildMenu();
}

void AudioHeader::onVolumeSliderChanged(int value)
{
  if (strip)
    strip->setVolume(value * 0.01);
}

void AudioHeader::mousePressEvent(QMouseEvent *event)
{
  const QPoint point = event->position().toPoint();
  // For a header 51 high the corner covers x up to 15 and y from 36 down. A press there toggles
  // the sound and still makes the track current below.
  if (point.x() <= speakerSize && point.y() >= height() - speakerSize)
    toggleEnabled();
  if (owner)
    owner->onHeaderClicked(this);
  QWidget::mousePressEvent(event);
}

void AudioHeader::enterEvent(QEnterEvent *event)
{
  // The rollover picture exists for muted tracks only, so an enabled track keeps picture 0 while
  // the pointer enters and leaves.
  if (strip && !strip->isEnabled())
    showSpeaker(2);
  QWidget::enterEvent(event);
}

void AudioHeader::leaveEvent(QEvent *event)
{
  if (strip && !strip->isEnabled())
    showSpeaker(1);
  QWidget::leaveEvent(event);
}

// --- TimeLineHeader ---

TimeLineHeader::TimeLineHeader(TimeLine *timeLine, QWidget *parent) : QWidget(parent), timeLine(timeLine)
{
  setFixedSize(62, 102);
  stripActionGroup = new QActionGroup(this);
  // Without this the group would allow one checked entry at a time, while each strip here is shown
  // or hidden by itself.
  stripActionGroup->setExclusive(false);
  connect(stripActionGroup, &QActionGroup::triggered, this, &TimeLineHeader::onActionGroupTriggered);
  if (timeLine) {
    connect(timeLine, &TimeLine::stripAdded, this, &TimeLineHeader::insertAudioHeader);
    connect(timeLine, &TimeLine::stripRemoved, this, &TimeLineHeader::removeAudioHeader);
    connect(timeLine, &TimeLine::audioMoved, this, &TimeLineHeader::audioMoved);
  }

  headerLayout = new QVBoxLayout(this);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(0);
  headerLayout->setAlignment(Qt::AlignTop);
  optionsToolBar = new QToolBar(this);
  optionsToolBar->setObjectName(QStringLiteral("panelToolBar"));
  optionsToolBar->setStyleSheet(QStringLiteral("background-color: rgb(139,139,139); "));
  optionsToolBar->setFixedHeight(optionsToolBarHeight);
  optionsToolBar->setMovable(false);
  auto *optionsAction = new QAction(createQIconClikOver("options", ".png"), tr("Show/Hide Options"), this);
  connect(optionsAction, &QAction::triggered, this, &TimeLineHeader::showMenu);
  // An action created with a group as parent joins that group, so this entry and the strip entries
  // all arrive in onActionGroupTriggered. The options action belongs to the column and only opens
  // the menu.
  allAction = new QAction(tr("All"), stripActionGroup);
  allAction->setCheckable(true);
  // The other entries carry a strip index from 0 up, so -1 cannot be mistaken for one of them.
  allAction->setData(-1);
  allAction->setChecked(!timeLine || timeLine->areAllStripsVisible());
  menu = new QMenu(this);
  // The rebuild uses the group, the All entry and the menu, so it can only run once these three
  // exist.
  rebuildMenu();
  optionsToolBar->addAction(optionsAction);

  cameraHeader = makeSimpleHeader(15, cameraColor, tr("Camera"));
  panelHeader = makeSimpleHeader(51, panelHeaderColor, tr("Panel"));
  headerLayout->addWidget(optionsToolBar);
  headerLayout->addWidget(cameraHeader);
  headerLayout->addWidget(panelHeader);
}

SimpleHeader *TimeLineHeader::makeSimpleHeader(int height, const QColor &color, const QString &text)
{
  auto *header = new SimpleHeader(this, width(), height);
  header->setColor(color);
  header->setText(text);
  return header;
}

// Callers that must not announce the change pass false for emitSignal. The index is stored before
// the signal goes out, so a slot that asks for the current strip gets the new one, and the
// highlight afterwards uses whatever index is stored by then.
void TimeLineHeader::setCurrentStrip(int index, bool emitSignal)
{
  currentStripIndex = index;
  if (emitSignal)
    emit currentStripChanged(index);
  updateCurrentHighlight();
}

void TimeLineHeader::updateHeaders()
{
  rebuildMenu();
  matchTimeLineHeight();
}

// Takes the height the timeline reports. The menu and show paths call updateStripsHeight first, so
// that a changed visibility is counted.
void TimeLineHeader::matchTimeLineHeight()
{
  if (timeLine)
    setFixedHeight(timeLine->getStripsHeight());
}

void TimeLineHeader::showMenu()
{
  menu->popup(mapToGlobal(QPoint(0, optionsToolBarHeight)));
}

void TimeLineHeader::rebuildMenu()
{
  // The strip entries are children of the group, which the menu does not own: each rebuild replaces them.
  for (QAction *action : stripActionGroup->actions())
    if (action != allAction)
      delete action;
  // Clearing also deletes the old separator, which the menu owns; the All entry belongs to the
  // group, survives and is added again at the end.
  menu->clear();
  if (!timeLine)
    return;
  allAction->setChecked(timeLine->areAllStripsVisible());
  // Counting down puts the highest index at the top: two audio tracks and one animation row give
  // the entries 2, 1, 0. The index kept as data is valid only until strips are added, removed or
  // moved, hence the rebuild.
  for (int i = timeLine->countStrips(AudioStripKind) + timeLine->countStrips(AnimationStripKind) - 1; i >= 0; --i) {
    const TimeLineStrip *strip = timeLine->getStrip(i);
    auto *action = new QAction(strip->getName(), stripActionGroup);
    action->setCheckable(true);
    action->setChecked(TimeLine::isStripShown(strip));
    action->setData(i);
    menu->addAction(action);
  }
  menu->addSeparator();
  menu->addAction(allAction);
}

// Animation rows are stored by layer index less one, so the row with layer index 1 is kept under
// 0.
void TimeLineHeader::showStrip(TimeLineStrip *strip, bool shown)
{
  strip->setVisible(shown);
  // An audio strip's track keeps whether it is shown, for the file; the application keeps the animation rows'.
  if (auto *audio = qobject_cast<AudioStrip *>(strip))
    setAudioTrackShown(audio->getTrack(), shown);
  else
    TApp::instance()->setAnimationStripVisible(strip->getLayerIndex() - 1, shown);
}

void TimeLineHeader::onActionGroupTriggered(QAction *action)
{
  if (!timeLine)
    return;
  const bool checked = action->isChecked();
  const int data = action->data().toInt();
  const int stripCount = timeLine->countStrips(AudioStripKind) + timeLine->countStrips(AnimationStripKind);
  if (data == -1) {
    for (int i = 0; i < stripCount; ++i) {
      showStrip(timeLine->getStrip(i), checked);
    }
    // setChecked does not emit triggered, so ticking the entries here does not call this method
    // again.
    for (QAction *entry : menu->actions())
      entry->setChecked(checked);
  } else if (TimeLineStrip *strip = timeLine->getStrip(data)) {
    showStrip(strip, checked);
    allAction->setChecked(timeLine->areAllStripsVisible());
  }
  // The order matters: the timeline first works out its height from the new visibility, then the
  // column copies that height, and then the single headers are shown or hidden.
  timeLine->updateStripsHeight();
  matchTimeLineHeight();
  updateStripHeaders();
}

void TimeLineHeader::updateStripHeaders()
{
  if (!timeLine)
    return;
  // Only the difference is changed: surplus headers go from the end of the list, and missing ones
  // are added with the next number. With one header and a count of three, i runs over 2 and 3 and
  // adds "Anim 2" and "Anim 3", so list position k always holds number k + 1.
  const int m = timeLine->countStrips(AnimationStripKind);
  for (int i = int(animationHeaders.size()) - 1; i >= m; --i) {
    SimpleHeader *header = animationHeaders.takeAt(i);
    headerLayout->removeWidget(header);
    delete header;
  }
  for (int i = int(animationHeaders.size()) + 1; i <= m; ++i) {
    SimpleHeader *header = makeSimpleHeader(15, animationColor, tr("Anim ") + QString::number(i));
    // Right below the tool bar, so that higher layers stand above lower ones as their rows do.
    headerLayout->insertWidget(1, header);
    animationHeaders.append(header);
  }
  // The strips are walked in index order with one counter per kind, which pairs the first audio
  // strip with the first audio header and so on. A strip that has no header yet gets nullptr and
  // is skipped.
  int audio = 0;
  int animation = 0;
  for (int i = 0; i < timeLine->countStrips(AudioStripKind) + m; ++i) {
    const TimeLineStrip *strip = timeLine->getStrip(i);
    QWidget *header = nullptr;
    if (strip->getKind() == AudioStripKind)
      header = audioHeaders.value(audio++, nullptr);
    else if (strip->getKind() == AnimationStripKind)
      header = animationHeaders.value(animation++, nullptr);
    if (header)
      header->setVisible(TimeLine::isStripShown(strip));
  }
}

void TimeLineHeader::insertAudioHeader(int index)
{
  auto *strip = timeLine ? qobject_cast<AudioStrip *>(timeLine->getAudioStrip(index)) : nullptr;
  if (!strip)
    return;
  auto *header = new AudioHeader(this, strip, width(), 51);
  audioHeaders.insert(index, header);
  // With two animation rows, audio index 0 goes to layout position 0 + 2 + 3 = 5. The header must
  // be in the list before setCurrentStrip, which looks it up there to mark it.
  headerLayout->insertWidget(audioLayoutPosition(index), header);
  updateHeaders();
  setCurrentStrip(index, true);
}

void TimeLineHeader::removeAudioHeader(int index)
{
  if (index < 0 || index >= audioHeaders.size())
    return;
  AudioHeader *header = audioHeaders.takeAt(index);
  headerLayout->removeWidget(header);
  // The deletion waits for the event loop, so an event still being handled by this header can
  // finish; hiding it takes it off the screen at once.
  header->hide();
  header->deleteLater();
  updateHeaders();
}

void TimeLineHeader::audioMoved(int from, int to)
{
  if (from < 0 || from >= audioHeaders.size() || to < 0 || to >= audioHeaders.size())
    return;
  AudioHeader *header = audioHeaders.at(from);
  // Removing the header first closes the gap, so the target index is already the final one. Moving
  // 0 to 2 among three tracks without animation rows leaves the others at positions 3 and 4 and
  // inserts at 5, the end.
  headerLayout->removeWidget(header);
  headerLayout->insertWidget(audioLayoutPosition(to), header);
  audioHeaders.move(from, to);
  setCurrentStrip(to, true);
}

void TimeLineHeader::updateCurrentHighlight()
{
  cameraHeader->setCurrent(false);
  panelHeader->setCurrent(false);
  for (SimpleHeader *header : std::as_const(animationHeaders))
    header->setCurrent(false);
  for (AudioHeader *header : std::as_const(audioHeaders))
    header->setCurrent(false);
  // With two audio headers, 0 and 1 are tracks, 2 is the panel, 3 the camera and 4 the first
  // animation row, as 4 - 2 - 2 = 0. An index of -1, or one past the last row, marks nothing.
  const int n = int(audioHeaders.size());
  Header *current = nullptr;
  if (currentStripIndex >= 0 && currentStripIndex < n)
    current = audioHeaders.at(currentStripIndex);
  else if (currentStripIndex == n)
    current = panelHeader;
  else if (currentStripIndex == n + 1)
    current = cameraHeader;
  else if (currentStripIndex > n + 1)
    current = animationHeaders.value(currentStripIndex - n - 2, nullptr);
  if (current)
    current->setCurrent(true);
  update();
}

void TimeLineHeader::onHeaderClicked(Header *header)
{
  const int n = timeLine ? timeLine->countStrips(AudioStripKind) : 0;
  auto *simple = qobject_cast<SimpleHeader *>(header);
  auto *audio = qobject_cast<AudioHeader *>(header);
  // This is the reverse of the mapping in updateCurrentHighlight, and the two must change
  // together. A header found in none of the lists leaves -1, and the current strip stays as it is.
  int index = -1;
  if (header == cameraHeader)
    index = n + 1;
  else if (header == panelHeader)
    index = n;
  else if (simple && animationHeaders.contains(simple))
    index = n + 2 + int(animationHeaders.indexOf(simple));
  else if (audio && audioHeaders.contains(audio))
    index = int(audioHeaders.indexOf(audio));
  if (index >= 0)
    setCurrentStrip(index, true);
}

void TimeLineHeader::showEvent(QShowEvent *event)
{
  QWidget::showEvent(event);
  cameraHeader->setFixedWidth(width());
  panelHeader->setFixedWidth(width());
  if (timeLine) {
    timeLine->updateStripsHeight();
    matchTimeLineHeight();
  }
}
