/*
 * Drives a TimeLineHeader next to a live timeline and checks that header column, timeline, tracks
 * and options menu stay in step. A new fixture is made for each test run and for each data row;
 * the test then calls build() to add animated layers and tracks, lay out both sides and show the
 * column. Input goes in as mouse, key and hover events on the real child widgets, and results are
 * read back from the tracks, the header getters and the menu. Animation row visibility and the
 * storyboard handle belong to the TApp singleton, so they are shared between runs: visibility is
 * cleared in cleanup(), and the modified flag is reset by the tests that read it.
 */
#include "camerastrip.h"
#include "hvsliderlineedit.h"
#include "soundtracksfixture.h"
#include "timelineheader.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

// The header column beside the timeline: one header per strip, the current strip marked and chosen by a
// click, the audio tracks muted, renamed and set louder or softer from their headers, and strips shown or
// hidden from the options menu.
class TestTimeLineHeader : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void currentIndexMarksItsHeaderAndClicksGiveIt_data();
  void currentIndexMarksItsHeaderAndClicksGiveIt();
  void speakerCornerTogglesMuteAndMakesCurrent();
  void volumeSliderSetsZeroToOne_data();
  void volumeSliderSetsZeroToOne();
  void renamingInPlaceUpdatesTheMenu();
  void longNameIsElidedButEditedWhole();
  void hidingStripsChangesTheHeights();
  void trackEditsMarkTheStoryboardModifiedWithoutUndo_data();
  void trackEditsMarkTheStoryboardModifiedWithoutUndo();
  void headersFollowAddedRemovedAndMovedTracks();

private:
  // Two tracks and three animation rows, with the column made before the tracks as the main window does.
  void build(int tracks, int animationRows);
  TimeLine *timeLine() const { return m_fixture->timeLine.get(); }
  AudioStrip *track(int i) const { return m_fixture->strip(i); }
  SoundTrackList *soundTracks() const { return m_fixture->tracks(); }
  // value() gives a null pointer for an index without a header, where at() would assert.
  AudioHeader *audioHeader(int i) const { return m_header->getAudioHeaders().value(i); }
  Header *headerOfRow(const QString &row) const;
  QStringList menuTexts() const;
  void clickSpeaker(AudioHeader *header);
  void rename(AudioHeader *header, const QString &name);

  // Declared before the header column so that it is destroyed after it: the column is built on the
  // fixture's timeline. cleanup() resets them in the same order.
  std::unique_ptr<SoundTracksFixture> m_fixture;
  std::unique_ptr<TimeLineHeader> m_header;
};

void TestTimeLineHeader::init()
{
  m_fixture = std::make_unique<SoundTracksFixture>(0);
}

void TestTimeLineHeader::cleanup()
{
  m_header.reset();
  m_fixture.reset();
  // The strip visibility lives in the application object and would otherwise leak into the next
  // test, whose menu texts and heights depend on it.
  TApp::instance()->clearAnimationStripVisibility();
}

// Fills the fixture and brings the column up to date. The QVERIFY at the end only returns from
// this helper, so a failure there is recorded but the calling test runs on.
void TestTimeLineHeader::build(int tracks, int animationRows)
{
  m_header = std::make_unique<TimeLineHeader>(m_fixture->timeLine.get());
  Sketch *sketch = m_fixture->panel(0)->getSketch();
  for (int i = 0; i < animationRows; ++i) {
    // Each layer gets an end placement of its own, at x 30, 31, 32 and so on, to give it a move
    // for an animation row to show.
    auto *layer = new Layer(QSize(10, 10), false);
    Placement end;
    end.posX = 30 + i;
    layer->setPlacement(end, EndMatrix);
    sketch->addLayer(layer);
  }
  for (int i = 0; i < tracks; ++i)
    soundTracks()->appendTrack(new SoundTrack(SoundTrack::defaultName(i)));
  // The timeline is laid out first, then the column's headers are updated from it. Tests that
  // change row visibility directly in TApp repeat these three calls in the same order.
  timeLine()->refresh(false);
  m_header->updateStripHeaders();
  m_header->updateHeaders();
  // Shown and exposed before any test goes on, because isVisible(), childAt() and simulated clicks
  // need a window that is really up.
  m_header->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_header.get(), 30000));
}

// Turns a row name from the test data into its header. An empty or unknown name gives null, which
// the caller reads as "no header is current".
Header *TestTimeLineHeader::headerOfRow(const QString &row) const
{
  if (row == QLatin1String("camera"))
    return m_header->getCameraHeader();
  if (row == QLatin1String("panel"))
    return m_header->getPanelHeader();
  // Only the last character is the number, so names work up to one digit. Tracks count from 0 and
  // animation rows from 1: "audio1" is the second track, "anim3" is element 2 of the animation
  // headers.
  const int number = row.mid(row.size() - 1).toInt();
  if (row.startsWith(QLatin1String("audio")))
    return audioHeader(number);
  if (row.startsWith(QLatin1String("anim")))
    return m_header->getAnimationHeaders().value(number - 1);
  return nullptr;
}

// Gives the menu as one string per entry, " +" for checked and " -" for unchecked, so one
// comparison covers order, names and check marks. Separators are left out, so positions here can
// differ from those in actions().
QStringList TestTimeLineHeader::menuTexts() const
{
  QStringList texts;
  for (QAction *action : m_header->getMenu()->actions())
    if (!action->isSeparator())
      texts << action->text() + (action->isChecked() ? QStringLiteral(" +") : QStringLiteral(" -"));
  return texts;
}

void TestTimeLineHeader::clickSpeaker(AudioHeader *header)
{
  // The press reaches the header through the speaker picture and the tool bar under it.
  const QPoint corner(5, header->height() - 5);
  QWidget *under = header->childAt(corner);
  QVERIFY(under);
  QVERIFY(qobject_cast<QLabel *>(under));
  // The click goes to the child widget itself, so the corner is converted to that child's
  // coordinates.
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(header, corner));
}

// Renames a track the way a user does: double click on the name, type, Return. It also checks that
// the editor opens with the track's full name and closes afterwards.
void TestTimeLineHeader::rename(AudioHeader *header, const QString &name)
{
  SimpleHeader *caption = header->getCaption();
  // repaint() paints at once, where update() would wait for the event loop, so the caption has
  // been painted with its current name before its text rectangle is read.
  caption->repaint();
  QVERIFY(caption->getTextRect().isValid());
  QTest::mouseDClick(caption, Qt::LeftButton, Qt::NoModifier, caption->getTextRect().center());
  QLineEdit *editor = caption->getEditor();
  QVERIFY(editor->isVisible());
  QCOMPARE(editor->text(), header->getStrip()->getName());
  editor->setText(name);
  QTest::keyClick(editor, Qt::Key_Return);
  QVERIFY(!editor->isVisible());
}

void TestTimeLineHeader::currentIndexMarksItsHeaderAndClicksGiveIt_data()
{
  // With two tracks and three animation rows the strip indices run tracks 0 and 1, panel 2, camera
  // 3, animation rows 4 to 6. Index 7 therefore belongs to no header.
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("row");
  QTest::newRow("first track") << 0 << "audio0";
  QTest::newRow("second track") << 1 << "audio1";
  QTest::newRow("panel") << 2 << "panel";
  QTest::newRow("camera") << 3 << "camera";
  QTest::newRow("animation 1") << 4 << "anim1";
  QTest::newRow("animation 3") << 6 << "anim3";
  QTest::newRow("beyond the last") << 7 << "";
}

void TestTimeLineHeader::currentIndexMarksItsHeaderAndClicksGiveIt()
{
  QFETCH(int, index);
  QFETCH(QString, row);
  build(2, 3);
  QCOMPARE(m_header->getAnimationHeaders().size(), 3);
  QCOMPARE(m_header->getAnimationHeaders().at(2)->getText(), QStringLiteral("Anim 3"));
  QSignalSpy spy(m_header.get(), &TimeLineHeader::currentStripChanged);
  m_header->setCurrentStrip(index, false);
  // With false as second argument the current strip changes without the signal. The later count of
  // 1 relies on this, as the spy also sees the silent change to -1.
  QCOMPARE(spy.count(), 0);
  QList<Header *> all{m_header->getCameraHeader(), m_header->getPanelHeader()};
  for (SimpleHeader *header : m_header->getAnimationHeaders())
    all << header;
  for (AudioHeader *header : m_header->getAudioHeaders())
    all << header;
  Header *expected = headerOfRow(row);
  // When no header is expected the comparison is with null, so every header must be unmarked.
  for (Header *header : all)
    QCOMPARE(header->isCurrent(), header == expected);
  if (!expected)
    return;
  // A click on that header from another current strip gives the index back, announced.
  m_header->setCurrentStrip(-1, false);
  // An audio header also holds the speaker and the volume slider, so the click is aimed at its
  // caption, near the top right corner.
  QWidget *target = expected;
  if (auto *audio = qobject_cast<AudioHeader *>(expected))
    target = audio->getCaption();
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(target->width() - 5, 5));
  QCOMPARE(m_header->getCurrentStrip(), index);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).toInt(), index);
  QVERIFY(expected->isCurrent());
}

void TestTimeLineHeader::speakerCornerTogglesMuteAndMakesCurrent()
{
  build(2, 0);
  AudioHeader *second = audioHeader(1);
  m_header->setCurrentStrip(0, false);
  clickSpeaker(second);
  QVERIFY(!track(1)->isEnabled());
  QCOMPARE(m_header->getCurrentStrip(), 1);
  QCOMPARE(second->getColor(), QColor(140, 140, 140));
  QCOMPARE(second->getCaption()->getColor(), QColor(140, 140, 140));
  QVERIFY(!second->getVolumeSlider()->isEnabled());
  // The speaker states seen here are 0 for an audible track, 1 for a muted one and 2 for a muted
  // one under the pointer.
  QCOMPARE(second->getSpeakerState(), 1);
  // A click elsewhere on a muted header only makes it current.
  m_header->setCurrentStrip(0, false);
  // Sent to the header itself, not to the child at that point, unlike clickSpeaker().
  QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(second->width() - 3, second->height() - 3));
  QVERIFY(!track(1)->isEnabled());
  QCOMPARE(m_header->getCurrentStrip(), 1);
  // The pointer over a muted header shows the rollover picture, and the muted one when it leaves.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), second->mapToGlobal(QPointF(5, 5)));
  // sendEvent() delivers before it returns, so the state can be checked on the next line without
  // running the event loop.
  QApplication::sendEvent(second, &enter);
  QCOMPARE(second->getSpeakerState(), 2);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(second, &leave);
  QCOMPARE(second->getSpeakerState(), 1);
  // The corner again unmutes it.
  clickSpeaker(second);
  QVERIFY(track(1)->isEnabled());
  QCOMPARE(second->getColor(), QColor(225, 200, 59));
  QVERIFY(second->getVolumeSlider()->isEnabled());
  QCOMPARE(second->getSpeakerState(), 0);
  // The first track must have stayed audible through all the clicks on the second.
  QVERIFY(track(0)->isEnabled());
}

void TestTimeLineHeader::volumeSliderSetsZeroToOne_data()
{
  QTest::addColumn<QString>("input");
  QTest::addColumn<double>("volume");
  // The slider counts in percent and starts at 100, so one step down is 99, or 0.99, and a page of
  // ten is 90, or 0.9.
  QTest::newRow("slider to the start") << "Home" << 0.0;
  QTest::newRow("slider to the end") << "End" << 1.0;
  QTest::newRow("slider a step down") << "Left" << 0.99;
  QTest::newRow("slider a page down") << "PageDown" << 0.9;
}

void TestTimeLineHeader::volumeSliderSetsZeroToOne()
{
  QFETCH(QString, input);
  QFETCH(double, volume);
  build(1, 0);
  HvSliderLineEdit *slider = audioHeader(0)->getVolumeSlider();
  // In the header itself, not in the overflow of its tool bar.
  QVERIFY(slider->slider()->isVisible());
  QVERIFY(audioHeader(0)->rect().contains(
      slider->slider()->geometry().translated(slider->mapTo(audioHeader(0), QPoint()))));
  QCOMPARE(slider->minimum(), 0);
  QCOMPARE(slider->maximum(), 100);
  QCOMPARE(slider->value(), 100);
  // The slider already stands at 100, where End would change nothing and the test would prove
  // nothing. Starting from 50 makes the key do real work.
  if (input == QLatin1String("End")) {
    track(0)->setVolume(0.5);
    slider->setValue(50);
  }
  const QMap<QString, Qt::Key> keys{{QStringLiteral("Home"), Qt::Key_Home},
                                    {QStringLiteral("End"), Qt::Key_End},
                                    {QStringLiteral("Left"), Qt::Key_Left},
                                    {QStringLiteral("PageDown"), Qt::Key_PageDown}};
  QTest::keyClick(slider->slider(), keys.value(input));
  QCOMPARE(track(0)->getVolume(), volume);
}

void TestTimeLineHeader::renamingInPlaceUpdatesTheMenu()
{
  build(2, 0);
  const QString before = track(1)->getName();
  // The menu lists the tracks from last to first, with "All" at the end.
  QCOMPARE(menuTexts(), QStringList({before + " +", track(0)->getName() + " +", "All +"}));
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  // Cleared after build(), so that only the renames below can set it.
  handle->setModified(false);
  // The same name changes nothing.
  rename(audioHeader(1), before);
  QCOMPARE(track(1)->getName(), before);
  QVERIFY(!handle->isModified());
  rename(audioHeader(1), QStringLiteral("Voices"));
  QCOMPARE(track(1)->getName(), QStringLiteral("Voices"));
  QCOMPARE(audioHeader(1)->getText(), QStringLiteral("Voices"));
  QCOMPARE(audioHeader(1)->getCaption()->getText(), QStringLiteral("Voices"));
  QCOMPARE(menuTexts(), QStringList({"Voices +", track(0)->getName() + " +", "All +"}));
  // A double click outside the name opens no editor.
  SimpleHeader *caption = audioHeader(1)->getCaption();
  QTest::mouseDClick(caption, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  QVERIFY(!caption->getEditor()->isVisible());
  // The camera's name is not editable.
  SimpleHeader *camera = m_header->getCameraHeader();
  QTest::mouseDClick(camera, Qt::LeftButton, Qt::NoModifier, camera->rect().center());
  QVERIFY(!camera->getEditor()->isVisible());
}

void TestTimeLineHeader::longNameIsElidedButEditedWhole()
{
  build(1, 0);
  const QString longName = QStringLiteral("A very long name for a sound track");
  // The track and the header are set separately here, because this test is about how the caption
  // shows a long name, not how a rename reaches it.
  track(0)->renameTrack(longName);
  audioHeader(0)->setText(longName);
  SimpleHeader *caption = audioHeader(0)->getCaption();
  caption->repaint();
  // U+2026 is the single ellipsis character, not three dots.
  QVERIFY(caption->elidedText().endsWith(QChar(0x2026)));
  QVERIFY(caption->elidedText().size() < longName.size());
  // The double-click area is the whole name's, wider than the header.
  const QRect area = caption->getTextRect();
  // QRect::right() is left() + width() - 1, so this difference is one less than the width: a text
  // 200 pixels wide gives 205 here and a width() of 206.
  QCOMPARE(area.right() - area.left(), caption->fontMetrics().horizontalAdvance(longName) + 5);
  QVERIFY(area.width() > caption->width());
}

void TestTimeLineHeader::hidingStripsChangesTheHeights()
{
  build(2, 2);
  // Rows are hidden until made visible in TApp, and the timeline has to be refreshed to take the
  // change in.
  TApp::instance()->setAnimationStripVisible(0, true);
  TApp::instance()->setAnimationStripVisible(1, true);
  timeLine()->refresh(false);
  m_header->updateStripHeaders();
  m_header->updateHeaders();
  // 102 for the ruler, the camera, the panels and the scroll bar; 51 a track, 15 an animation row.
  QCOMPARE(timeLine()->height(), 102 + 2 * 51 + 2 * 15);
  QCOMPARE(m_header->height(), timeLine()->height());
  QCOMPARE(menuTexts(), QStringList({"Animation 2 +", "Animation 1 +", track(1)->getName() + " +",
                                     track(0)->getName() + " +", "All +"}));

  // "All" unchecked hides every track and row and unchecks every entry.
  QAction *all = m_header->getAllAction();
  all->trigger();
  QVERIFY(!all->isChecked());
  QCOMPARE(menuTexts(), QStringList({"Animation 2 -", "Animation 1 -", track(1)->getName() + " -",
                                     track(0)->getName() + " -", "All -"}));
  QCOMPARE(timeLine()->height(), 102);
  QCOMPARE(m_header->height(), 102);
  // isHidden() tells whether the widget itself was hidden, whatever the state of its parents,
  // which isVisible() would mix in.
  for (AudioHeader *header : m_header->getAudioHeaders())
    QVERIFY(header->isHidden());
  for (SimpleHeader *header : m_header->getAnimationHeaders())
    QVERIFY(header->isHidden());
  QVERIFY(!TApp::instance()->isAnimationStripVisible(0));
  QVERIFY(!TApp::instance()->isAnimationStripVisible(1));

  // One entry shows its strip alone; the menu keeps "All" unchecked.
  QAction *secondTrack = m_header->getMenu()->actions().at(2);
  // Entry 2 is the second track: the menu order is Animation 2, Animation 1, second track, first
  // track. By the same order entry 1, used further down, is the first animation row.
  secondTrack->trigger();
  QVERIFY(!track(1)->isHidden());
  QCOMPARE(timeLine()->height(), 102 + 51);
  QCOMPARE(m_header->height(), 102 + 51);
  QVERIFY(!audioHeader(1)->isHidden());
  QVERIFY(audioHeader(0)->isHidden());
  QVERIFY(!all->isChecked());
  QAction *firstRow = m_header->getMenu()->actions().at(1);
  firstRow->trigger();
  QVERIFY(TApp::instance()->isAnimationStripVisible(0));
  // 102 + 51 + 15 = 168: one track and one row are showing.
  QCOMPARE(m_header->height(), 102 + 51 + 15);
  QVERIFY(!m_header->getAnimationHeaders().at(0)->isHidden());
  // The rows' visibility outlives a relayout of the timeline.
  timeLine()->refresh(false);
  QVERIFY(!timeLine()->getAnimationStrip(0)->isHidden());
  QVERIFY(timeLine()->getAnimationStrip(1)->isHidden());

  // Checked again, everything shows.
  all->trigger();
  QVERIFY(all->isChecked());
  QCOMPARE(m_header->height(), 102 + 2 * 51 + 2 * 15);
  QVERIFY(!menuTexts().join(QLatin1Char(',')).contains(QLatin1String(" -")));
}

void TestTimeLineHeader::trackEditsMarkTheStoryboardModifiedWithoutUndo_data()
{
  QTest::addColumn<QString>("edit");
  QTest::newRow("rename") << "rename";
  QTest::newRow("mute") << "mute";
  QTest::newRow("volume") << "volume";
}

void TestTimeLineHeader::trackEditsMarkTheStoryboardModifiedWithoutUndo()
{
  QFETCH(QString, edit);
  build(1, 0);
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  handle->setModified(false);
  // build() may have left steps on the stack, so the count is compared with this one and not with
  // zero.
  const int steps = m_fixture->stack.count();
  // Only the track changed: no view is told to rebuild itself, not even at every tick of a volume drag.
  QSignalSpy changed(handle, &StoryBoardHandle::storyBoardChanged);
  if (edit == QLatin1String("rename")) {
    rename(audioHeader(0), QStringLiteral("Music"));
    QCOMPARE(track(0)->getName(), QStringLiteral("Music"));
    QCOMPARE(audioHeader(0)->getCaption()->getText(), QStringLiteral("Music"));
    QCOMPARE(menuTexts(), QStringList({"Music +", "All +"}));
  } else if (edit == QLatin1String("mute")) {
    clickSpeaker(audioHeader(0));
    QVERIFY(!track(0)->isEnabled());
    QCOMPARE(audioHeader(0)->getColor(), QColor(140, 140, 140));
  } else {
    QSlider *slider = audioHeader(0)->getVolumeSlider()->slider();
    // Marks the slider as held, as in a mouse drag, while ten single steps take it from 100 to 90.
    slider->setSliderDown(true);
    for (int tick = 0; tick < 10; ++tick)
      QTest::keyClick(slider, Qt::Key_Left);
    slider->setSliderDown(false);
    QCOMPARE(track(0)->getVolume(), 0.9);
  }
  QVERIFY(handle->isModified());
  QCOMPARE(changed.count(), 0);
  QCOMPARE(m_fixture->stack.count(), steps);
}

void TestTimeLineHeader::headersFollowAddedRemovedAndMovedTracks()
{
  build(2, 1);
  QSignalSpy spy(m_header.get(), &TimeLineHeader::currentStripChanged);
  // indexOf() gives -1 for a widget that is not in the layout, so these checks also prove that the
  // header was put there.
  auto layoutIndex = [this](QWidget *header) { return m_header->layout()->indexOf(header); };
  // Tool bar, one animation row, camera, panel, then the tracks.
  QCOMPARE(layoutIndex(m_header->getAnimationHeaders().at(0)), 1);
  QCOMPARE(layoutIndex(m_header->getCameraHeader()), 2);
  QCOMPARE(layoutIndex(m_header->getPanelHeader()), 3);
  QCOMPARE(layoutIndex(audioHeader(0)), 4);
  // A track added after the last one stands at the bottom and becomes current.
  soundTracks()->insertTrack(2, new SoundTrack(QStringLiteral("Third"), true, true, 0.3));
  QCOMPARE(m_header->getAudioHeaders().size(), 3);
  QCOMPARE(audioHeader(2)->getText(), QStringLiteral("Third"));
  QCOMPARE(audioHeader(2)->getVolumeSlider()->value(), 30);
  // Tracks start at layout place 4, so the third one stands at 4 + 2 = 6. The hidden animation row
  // still takes up place 1.
  QCOMPARE(layoutIndex(audioHeader(2)), 6);
  QCOMPARE(m_header->getCurrentStrip(), 2);
  QCOMPARE(spy.last().at(0).toInt(), 2);
  QCOMPARE(menuTexts().first(), QStringLiteral("Animation 1 -"));
  QVERIFY(menuTexts().contains(QStringLiteral("Third +")));
  QCOMPARE(m_header->height(), timeLine()->height());

  // Moved up, its header follows and it stays current.
  AudioHeader *third = audioHeader(2);
  soundTracks()->moveTrack(2, 0);
  // The same header object is moved, not made anew: it goes from layout place 6 to 4, and the
  // current index follows it from 2 to 0.
  QCOMPARE(audioHeader(0), third);
  QCOMPARE(layoutIndex(third), 4);
  QCOMPARE(m_header->getCurrentStrip(), 0);

  // Removed, its header goes and the column shrinks with the timeline.
  QPointer<AudioHeader> gone = third;
  soundTracks()->removeTrack(soundTracks()->getTrack(0));
  QCOMPARE(m_header->getAudioHeaders().size(), 2);
  // The pointer is only compared here, never followed, as its header may already be deleted.
  QVERIFY(!m_header->getAudioHeaders().contains(third));
  QCOMPARE(m_header->height(), timeLine()->height());
  // The header need not be deleted at once: QTRY_VERIFY runs the event loop until the QPointer
  // turns null, which leaves room for a deferred deletion.
  QTRY_VERIFY(gone.isNull());
  // An index no header has is ignored.
  m_header->removeAudioHeader(5);
  QCOMPARE(m_header->getAudioHeaders().size(), 2);
}

QTEST_MAIN(TestTimeLineHeader)
#include "tst_timelineheader.moc"
