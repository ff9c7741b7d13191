#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QToolBar>
#include <QWidget>

class AudioHeader;
class AudioStrip;
class TimeLineStrip;
class HvSliderLineEdit;
class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QVBoxLayout;
class TimeLine;
class TimeLineHeader;

// The name of one strip on its colour, level with the strip; the base of the strip headers.
class Header : public QWidget
{
  Q_OBJECT

public:
  Header(QWidget *parent, int width, int height);

  virtual void setCurrent(bool on);
  virtual void setColor(const QColor &value);
  // False, changing nothing, for the text shown already.
  virtual bool setText(const QString &value);

  bool isCurrent() const { return current; }
  QColor getColor() const { return color; }
  QString getText() const { return text; }

protected:
  TimeLineHeader *owner;
  QString text;
  QColor color;
  bool current = false;
  bool editable = false;
  // Where the name stands, worked out at the first paint after the text changed.
  QRect textRect;
};

// A header that only shows a name: the camera, panel and animation rows, and the caption of an audio track,
// whose name it edits in place after a double click.
class SimpleHeader : public Header
{
  Q_OBJECT

public:
  SimpleHeader(QWidget *parent, int width, int height, AudioHeader *audioOwner = nullptr);
  ~SimpleHeader() override;

  QLineEdit *getEditor() const { return editor; }
  QRect getTextRect() const { return textRect; }
  // The name as painted: shortened with an ellipsis at the right to the header's width.
  QString elidedText() const;

public slots:
  void updateText();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  void computeTextRect(const QFontMetrics &metrics);

  AudioHeader *audioOwner;
  QLineEdit *editor;
  bool highlightCurrent = false;
};

// The tool bar of an audio header; the header under it handles the pointer's entering and leaving.
class AudioToolBar : public QToolBar
{
  Q_OBJECT

public:
  explicit AudioToolBar(QWidget *parent);

protected:
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
};

// The header of one sound track: its name (renamed with a double click), the speaker corner that mutes and
// unmutes it, and its volume slider. Every change goes through the track, which counts it as an edit of the
// storyboard.
class AudioHeader : public Header
{
  Q_OBJECT

public:
  AudioHeader(TimeLineHeader *parent, AudioStrip *strip, int width, int height);

  void setCurrent(bool on) override;
  void setColor(const QColor &value) override;
  bool setText(const QString &value) override;

  AudioStrip *getStrip() const { return strip; }
  SimpleHeader *getCaption() const { return caption; }
  HvSliderLineEdit *getVolumeSlider() const { return volumeSlider; }
  // The speaker picture shown now: 0 sound on, 1 muted, 2 muted under the pointer.
  int getSpeakerState() const { return speakerState; }

  void setEnabledLook(bool enabled);
  void toggleEnabled();
  // The caption's new name, taken by the track.
  void renameStrip(const QString &name);

public slots:
  void onVolumeSliderChanged(int value);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void showSpeaker(int state);

  QPointer<AudioStrip> strip;
  SimpleHeader *caption;
  AudioToolBar *toolBar;
  HvSliderLineEdit *volumeSlider;
  QLabel *speakerLabel;
  QPixmap speakerPixmap;
  QPixmap speakerOffPixmap;
  QPixmap speakerOffRolloverPixmap;
  int speakerState = 0;
};

// The narrow column left of the timeline: one header per strip, level with it, the current strip marked, and a
// menu that shows or hides the audio and animation strips. The current-strip index counts as the timeline's:
// the audio tracks from 0, then the panel strip, the camera strip and the animation rows.
class TimeLineHeader : public QWidget
{
  Q_OBJECT

public:
  // The header column of the given timeline; without one it shows no strips.
  explicit TimeLineHeader(TimeLine *timeLine, QWidget *parent = nullptr);

  void setCurrentStrip(int index, bool emitSignal);
  int getCurrentStrip() const { return currentStripIndex; }
  void updateHeaders();
  void updateStripHeaders();
  void matchTimeLineHeight();
  void rebuildMenu();
  void updateCurrentHighlight();
  void onHeaderClicked(Header *header);

  QMenu *getMenu() const { return menu; }
  QAction *getAllAction() const { return allAction; }
  SimpleHeader *getCameraHeader() const { return cameraHeader; }
  SimpleHeader *getPanelHeader() const { return panelHeader; }
  const QList<SimpleHeader *> &getAnimationHeaders() const { return animationHeaders; }
  const QList<AudioHeader *> &getAudioHeaders() const { return audioHeaders; }

signals:
  void currentStripChanged(int index);

public slots:
  void insertAudioHeader(int index);
  void removeAudioHeader(int index);
  void audioMoved(int from, int to);
  void showMenu();
  void onActionGroupTriggered(QAction *action);

protected:
  void showEvent(QShowEvent *event) override;

private:
  // Shows or hides a strip from the menu, and keeps the choice where it is stored.
  static void showStrip(TimeLineStrip *strip, bool shown);
  SimpleHeader *makeSimpleHeader(int height, const QColor &color, const QString &text);
  // The layout position of the audio header at an index: below the tool bar, the animation rows, the camera
  // and the panel headers.
  int audioLayoutPosition(int index) const { return index + int(animationHeaders.size()) + 3; }

  QPointer<TimeLine> timeLine;
  QToolBar *optionsToolBar;
  QActionGroup *stripActionGroup;
  QAction *allAction;
  QMenu *menu;
  QVBoxLayout *headerLayout;
  QList<SimpleHeader *> animationHeaders;
  QList<AudioHeader *> audioHeaders;
  int currentStripIndex = -1;
  SimpleHeader *cameraHeader;
  SimpleHeader *panelHeader;
};
