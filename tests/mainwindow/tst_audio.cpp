/*
 * Drives the window's sound, edit and file commands and reads the result back from the timeline,
 * the undo stack and the storyboard handle. Each test gets a new window, a new board and its own
 * temporary folder with two generated sounds, while the message hook stays installed for the whole
 * run. Imports go through importAt, which sets the place on the timeline and answers the file
 * dialog. Tests that save and open a board compare the text of audioSummary from before and after,
 * so a lost track, trim or sound shows up as a differing line.
 */
#include "audiostrip.h"
#include "windowprogram.h"
#include "basictools.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "newstoryboard.h"
#include "paintwarnings.h"
#include "soundcraft.h"
#include "soundfixture.h"
#include "soundselection.h"
#include "soundsequence.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "storyboardsettingspopup.h"
#include "tapp.h"
#include "timeline.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

// Sound through the real main window: the Audio menu's commands, the sound clipboard through the Edit actions,
// and storyboard files with audio tracks opened and saved by the window (its own timeline, no stand-in).
class TestAudio : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void fileKeepsTracksClipsAndScale();
  void importRefusesAFileNameInUse();
  void importRefusesAnImpossibleSampleRate_data();
  void importRefusesAnImpossibleSampleRate();
  void soundImportedInsideAClipOfAReopenedBoardKeepsItsFrame();
  void trackEditsMarkTheStoryboardModified_data();
  void trackEditsMarkTheStoryboardModified();
  void audioMenuAndEditActions();
  void missingSoundAndPictureAreToldOnceAndKept();

private:
  // The handle belongs to the application and outlives the window, so cleanup has to empty it
  // separately.
  StoryBoardHandle *handle() const { return TApp::instance()->getStoryBoardHandle(); }
  TimeLine *timeLine() const { return m_window->getTimeLine(); }
  // Looks the strip up by its present position, so the same number can mean another track after a
  // move or a removal; null when the strip there is no AudioStrip.
  AudioStrip *track(int i) const { return qobject_cast<AudioStrip *>(timeLine()->getAudioStrip(i)); }
  QUndoStack *stack() const { return m_window->getUndoStack(); }
  bool newStoryBoard();
  // Imports a file at a frame onto a track through the Audio menu.
  void importAt(const QString &path, int trackIndex, int frame);
  static QByteArray fileContent(const QString &path);
  static bool writeFile(const QString &path, const QByteArray &bytes);
  // The timeline's scale and every track with its clips, one line each.
  QStringList audioSummary() const;

  MainWindow *m_window = nullptr;
  QTemporaryDir *m_folder = nullptr;
  // Texts of the messages raised since the last clear, in order. Tests compare the whole list or
  // its size, so an unexpected message fails them too.
  QStringList m_messages;
  // Paths of the two generated sounds: at 24 frames a second the tone of 2 s fills 48 frames and
  // the voice of 1.5 s fills 36.
  QString m_tone, m_voice;
};

void TestAudio::initTestCase()
{
  PaintWarnings::failOnThem();
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("tst_mainwindow_audio"));
  // The hook records the text and answers 0, so no test has to click a message away.
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_messages << request.text;
    return 0;
  });
}

void TestAudio::init()
{
  if (!SoundFixture::haveSox())
    QSKIP("sox is not installed (scripts/setup.sh installs it)");
  // Drops the settings an earlier test left, such as a remembered folder, before the window is
  // made.
  QSettings().clear();
  m_messages.clear();
  m_folder = new QTemporaryDir;
  QDir().mkpath(m_folder->filePath(QStringLiteral("sounds")));
  m_tone =
      SoundFixture::make(m_folder->filePath(QStringLiteral("sounds")), QStringLiteral("tone.wav"), 44100, 2, 16, 2.0);
  m_voice =
      SoundFixture::make(m_folder->filePath(QStringLiteral("sounds")), QStringLiteral("voice.aiff"), 22050, 1, 8, 1.5);
  QVERIFY(!m_tone.isEmpty() && !m_voice.isEmpty());
  m_window = new MainWindow;
  m_window->show();
  QApplication::setActiveWindow(m_window);
  QVERIFY(QTest::qWaitForWindowActive(m_window));
  QVERIFY(newStoryBoard());
  // The sound commands act on the current track, and there is one only in a timeline layout.
  m_window->setTimelineLayout();
  QVERIFY(timeLine()->isVisible());
}

void TestAudio::cleanup()
{
  handle()->setModified(false);
  delete m_window;
  m_window = nullptr;
  handle()->setStoryBoard(nullptr);
  // The last import's hook still answers with a path in this test's folder; an empty function
  // takes it out before the folder goes.
  FileMenuCommands::setFileDialogHook(FileMenuCommands::FileDialogHook());
  delete m_folder;
  m_folder = nullptr;
}

bool TestAudio::newStoryBoard()
{
  return newStoryBoardInWindow(m_window);
}

// Gives an empty array for a file that cannot be opened as well as for an empty one, so callers
// check for content before they rely on it.
QByteArray TestAudio::fileContent(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestAudio::writeFile(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The import command takes no arguments: it reads the track and the frame from the timeline and
// the path from the file dialog. Both are therefore set before it runs, and the track must already
// exist. The hook holds its own copy of the path and stays in place until the next import or
// cleanup.
void TestAudio::importAt(const QString &path, int trackIndex, int frame)
{
  timeLine()->setCurrentStrip(trackIndex, true);
  timeLine()->setCurrentFrame(frame);
  FileMenuCommands::setFileDialogHook([path](bool, const QString &, const QString &, const QString &) { return path; });
  m_window->sound().importSound();
}

// Turns the audio state into text so that one QCOMPARE covers all of it. Clips are indented under
// their track, in the strip's own order, so a clip that changed its track or its place in the
// order makes a difference as well.
QStringList TestAudio::audioSummary() const
{
  QStringList lines{QStringLiteral("scale %1").arg(timeLine()->getScale())};
  for (int t = 0; t < timeLine()->countStrips(AudioStripKind); ++t) {
    AudioStrip *strip = track(t);
    lines << QStringLiteral("track \"%1\" shown %2 volume %3 enabled %4")
                 .arg(strip->getName())
                 .arg(strip->isVisible())
                 .arg(strip->getVolume())
                 .arg(strip->isEnabled());
    for (int i = 0; i < strip->getSoundSequenceCount(); ++i) {
      const SoundSequence *clip = strip->getSequence(i);
      // The last value is the sample count of the loaded sound, or -1 for a clip without one,
      // which keeps a missing sound apart from a sound with 0 samples.
      lines << QStringLiteral("  %1 at %2 trims %3 %4 length %5 sound %6")
                   .arg(clip->getFileName())
                   .arg(clip->getStartFrame())
                   .arg(clip->getStartOffset())
                   .arg(clip->getEndOffset())
                   .arg(clip->getLength())
                   .arg(clip->getSoundTrack() ? clip->getSoundTrack()->getSampleCount() : -1);
    }
  }
  return lines;
}

// Gives the tracks a split, a trim, a new name, a volume and a mute, so that values other than the
// defaults have to survive the file. The board is then saved and opened three times: as a new
// file, over itself and under another name.
void TestAudio::fileKeepsTracksClipsAndScale()
{
  m_window->sound().addTrack();
  m_window->sound().addTrack();
  QCOMPARE(timeLine()->countStrips(AudioStripKind), 2);
  importAt(m_tone, 0, 0);
  importAt(m_voice, 1, 10);
  importAt(m_voice, 1, 30); // refused: the name is in use
  QCOMPARE(m_messages.size(), 1);
  // The tone split at frame 20, its second half trimmed.
  timeLine()->setCurrentStrip(0, true);
  timeLine()->setCurrentFrame(20);
  m_window->sound().splitClip();
  track(0)->getSequence(1)->setEndOffset(4);
  track(1)->renameTrack(QStringLiteral("Voices"));
  track(1)->setVolume(0.5);
  track(0)->setTrackEnabled(false);
  timeLine()->setZoomFactor(5);
  const QStringList before = audioSummary();
  // One line for the scale, two for the tracks and three for the clips: the two halves of the tone
  // and the one voice that was let in.
  QCOMPARE(before.size(), 6);

  const QString file = m_folder->filePath(QStringLiteral("doc.qsb"));
  QVERIFY(m_window->files().saveFile(file));
  QVERIFY(QFileInfo::exists(m_folder->filePath(QStringLiteral("doc/tone.wav"))));
  QVERIFY(QFileInfo::exists(m_folder->filePath(QStringLiteral("doc/voice.aiff"))));
  QVERIFY(m_window->files().loadFile(file));
  QCOMPARE(audioSummary(), before);
  // After opening, the clip refers to the copy in the folder beside the document, no longer to the
  // file it was imported from.
  QCOMPARE(track(1)->getSequence(0)->getFilePath(), m_folder->filePath(QStringLiteral("doc/voice.aiff")));
  // Opening a document is no edit: it leaves the board unmodified and nothing to undo.
  QVERIFY(!handle()->isModified());
  QCOMPARE(stack()->count(), 0);

  // Saved again over itself and under another name by the window, then opened: the same tracks.
  QVERIFY(m_window->files().saveFile(file));
  QVERIFY(m_window->files().loadFile(file));
  QCOMPARE(audioSummary(), before);
  const QString copy = m_folder->filePath(QStringLiteral("copy.qsb"));
  QVERIFY(m_window->files().saveFile(copy));
  QVERIFY(m_window->files().loadFile(copy));
  QCOMPARE(audioSummary(), before);
  // Still just the message of the refused import, so no save or load raised one.
  QCOMPARE(m_messages.size(), 1);
}

// The window's own timeline with a board of another frame rate shown before the document is opened.
void TestAudio::soundImportedInsideAClipOfAReopenedBoardKeepsItsFrame()
{
  // The document is saved at 25 frames a second, and the new board shown in between has 24.
  // Opening the document must therefore bring the timeline back to 25 before clips are placed on
  // it.
  handle()->setFPS(25);
  m_window->sound().addTrack();
  importAt(m_tone, 0, 5);
  const QString file = m_folder->filePath(QStringLiteral("doc.qsb"));
  QVERIFY(m_window->files().saveFile(file));
  QVERIFY(newStoryBoard());
  QCOMPARE(handle()->getStoryBoard()->getFps(), 24);

  // At 25 frames a second the tone of 2 s fills 50 frames from frame 5, so frame 10 lies inside it
  // and the voice has to cut it.
  QVERIFY(m_window->files().loadFile(file));
  importAt(m_voice, 0, 10);
  // The tone is cut where the voice starts and goes on after it.
  QCOMPARE(track(0)->getSequence(0)->getVisibleEnd(), 10);
  QCOMPARE(track(0)->getSequence(1)->getFileName(), QStringLiteral("voice.aiff"));
  QCOMPARE(track(0)->getSequence(1)->getVisibleStart(), 10);
  const QStringList placed = audioSummary();
  QVERIFY(m_window->files().saveFile(file));
  QVERIFY(m_window->files().loadFile(file));
  QCOMPARE(audioSummary(), placed);
}

// The refusal goes by the file name alone: the second tone.wav comes from another folder and
// differs in rate, channels and length. Frame 100 lies well past the tone's 48 frames, so an
// overlap cannot be what stops the import.
void TestAudio::importRefusesAFileNameInUse()
{
  m_window->sound().addTrack();
  importAt(m_tone, 0, 0);
  QCOMPARE(track(0)->getSoundSequenceCount(), 1);
  QCOMPARE(stack()->undoText(), QStringLiteral("Import Audio Clip"));
  QCOMPARE(TApp::instance()->getImportSoundPath(), QFileInfo(m_tone).absolutePath());
  // Another file of the same name from another folder.
  const QString other = SoundFixture::make(m_folder->path(), QStringLiteral("tone.wav"), 8000, 1, 16, 1.0);
  // A refused import must leave no undo step behind, so the count from before is kept for both
  // refusals below.
  const int steps = stack()->count();
  importAt(other, 0, 100);
  QCOMPARE(track(0)->getSoundSequenceCount(), 1);
  QCOMPARE(stack()->count(), steps);
  QCOMPARE(m_messages, QStringList{QStringLiteral("It is not possible to import the audio file \"tone.wav\"\nbecause "
                                                  "it has been already imported before.\nIf you want to import it, "
                                                  "rename it before.")});
  // An unreadable file is reported by the track and adds nothing.
  const QString broken = m_folder->filePath(QStringLiteral("broken.wav"));
  QFile out(broken);
  QVERIFY(out.open(QIODevice::WriteOnly));
  out.write("RIFF....WAVEdata");
  // Closing writes the buffered bytes out, so that the import reads the whole file.
  out.close();
  importAt(broken, 0, 100);
  QCOMPARE(track(0)->getSoundSequenceCount(), 1);
  QCOMPARE(stack()->count(), steps);
  QVERIFY(m_messages.last().startsWith(QStringLiteral("It is not possible to load the broken.wav file.")));
}

// Four of the eight combinations, chosen so that each file form meets both codings and both rates,
// and each coding meets both rates. One rate lies below the 1000 Hz limit, the other above 768000
// Hz.
void TestAudio::importRefusesAnImpossibleSampleRate_data()
{
  QTest::addColumn<int>("form");
  QTest::addColumn<bool>("muLaw");
  QTest::addColumn<quint32>("rate");
  QTest::newRow("WAV PCM, 1 Hz") << int(SoundCraft::Wav) << false << 1u;
  QTest::newRow("WAV mu-law, 536878912 Hz") << int(SoundCraft::Wav) << true << 536878912u;
  QTest::newRow("AIFC mu-law, 1 Hz") << int(SoundCraft::Aifc) << true << 1u;
  QTest::newRow("AIFC PCM, 536878912 Hz") << int(SoundCraft::Aifc) << false << 536878912u;
}

// A sound file whose header gives a rate no sound has is refused by the import with the reason, naming the file,
// its rate and the rates that are read; the board is left as it was.
void TestAudio::importRefusesAnImpossibleSampleRate()
{
  QFETCH(int, form);
  QFETCH(bool, muLaw);
  QFETCH(quint32, rate);
  m_window->sound().addTrack();
  importAt(m_tone, 0, 0);
  // Importing the tone has modified the board; clearing the flag here lets the check at the end
  // speak for the refused import alone.
  handle()->setModified(false);
  const QString path = m_folder->filePath(QStringLiteral("sounds/rate.wav"));
  QVERIFY(SoundCraft::write(path, SoundCraft::file(SoundCraft::Form(form), muLaw, rate, SoundCraft::silence(200))));
  const QStringList before = audioSummary();
  const int steps = stack()->count();
  m_messages.clear();
  importAt(path, 0, 60);
  QCOMPARE(m_messages,
           QStringList{QStringLiteral("It is not possible to load the rate.wav file.\nThe sound has a sample rate of "
                                      "%1 Hz; only sounds of 1000 Hz to 768000 Hz are read.")
                           .arg(rate)});
  QCOMPARE(audioSummary(), before);
  QCOMPARE(stack()->count(), steps);
  QVERIFY(!handle()->isModified());
  // The name must stay free, or a later import of a proper rate.wav would be refused as already in
  // use.
  QVERIFY(!timeLine()->getSoundTracks()->isSoundFileUsed(QStringLiteral("rate.wav")));
}

void TestAudio::trackEditsMarkTheStoryboardModified_data()
{
  QTest::addColumn<QString>("edit");
  QTest::newRow("rename") << "rename";
  QTest::newRow("mute") << "mute";
  QTest::newRow("volume") << "volume";
}

// The row's text picks the edit, and volume is the branch taken for whatever is not named, so a
// new row needs a branch of its own.
void TestAudio::trackEditsMarkTheStoryboardModified()
{
  QFETCH(QString, edit);
  m_window->sound().addTrack();
  handle()->setModified(false);
  // Setting what the track already has is no change.
  track(0)->setVolume(1.0);
  track(0)->setTrackEnabled(true);
  track(0)->renameTrack(track(0)->getName());
  QVERIFY(!handle()->isModified());
  if (edit == QLatin1String("rename"))
    track(0)->renameTrack(QStringLiteral("Music"));
  else if (edit == QLatin1String("mute"))
    track(0)->setTrackEnabled(false);
  else
    track(0)->setVolume(0.25);
  QVERIFY(handle()->isModified());
}

void TestAudio::audioMenuAndEditActions()
{
  m_window->sound().addTrack();
  m_window->sound().addTrack();
  QCOMPARE(stack()->undoText(), QStringLiteral("Add Audio Track"));
  // The sound tracks are held by pointer because the numbers of the strips change when tracks are
  // moved or removed below.
  SoundTrack *first = track(0)->getTrack(), *second = track(1)->getTrack();
  importAt(m_tone, 0, 0); // 48 frames
  timeLine()->setCurrentFrame(12);
  m_window->sound().splitClip();
  QCOMPARE(stack()->undoText(), QStringLiteral("Split Audio Clip"));
  QCOMPARE(first->getSoundSequenceCount(), 2);

  // The clip from 12 on, selected, copied through the Edit menu and pasted on the second track at frame 60.
  SoundSelection *selection = timeLine()->getSoundSelection();
  selection->selectNone(false);
  selection->select(0, 1, true);
  // The Edit commands work on the current selection, so this one has to be made current before
  // each of them.
  selection->makeCurrent();
  m_window->edit().copy();
  timeLine()->setCurrentStrip(1, true);
  timeLine()->setCurrentFrame(60);
  m_window->edit().paste();
  QCOMPARE(stack()->undoText(), QStringLiteral("Paste Audio Clip"));
  QCOMPARE(second->getSoundSequenceCount(), 1);
  QCOMPARE(second->getSoundSequence(0)->getVisibleStart(), 60);
  // The copied clip runs from 12 to 48, which is 36 frames, so pasted at 60 it ends at 96.
  QCOMPARE(second->getSoundSequence(0)->getVisibleEnd(), 96);
  // Nothing is selected anew here: the cut takes the pasted clip because the paste left it
  // selected.
  selection->makeCurrent();
  m_window->edit().cut();
  QCOMPARE(stack()->undoText(), QStringLiteral("Cut Audio Clip"));
  QCOMPARE(second->getSoundSequenceCount(), 0);
  stack()->undo();
  QCOMPARE(second->getSoundSequenceCount(), 1);
  selection->selectNone(false);
  selection->select(1, 0, true);
  selection->makeCurrent();
  m_window->edit().deleteSelection();
  QCOMPARE(stack()->undoText(), QStringLiteral("Delete Audio Clip"));
  QCOMPARE(second->getSoundSequenceCount(), 0);

  // The track commands act on the current track.
  timeLine()->setCurrentStrip(1, true);
  // The second track moves up to position 0, which puts the first at position 1. The clear and the
  // remove that follow therefore both act on the first track.
  m_window->sound().moveTrackUp();
  QCOMPARE(track(0)->getTrack(), second);
  QCOMPARE(stack()->undoText(), QStringLiteral("Move Audio Track"));
  timeLine()->setCurrentStrip(1, true);
  m_window->sound().clearTrack();
  QCOMPARE(stack()->undoText(), QStringLiteral("Clear Audio Track"));
  QCOMPARE(first->getSoundSequenceCount(), 0);
  m_window->sound().removeTrack();
  QCOMPARE(stack()->undoText(), QStringLiteral("Remove Audio Track"));
  QCOMPARE(timeLine()->countStrips(AudioStripKind), 1);
  // The first undo brings the removed track back, still empty, and the second returns its two
  // clips. It must be the same track object as before.
  stack()->undo();
  stack()->undo();
  QCOMPARE(track(1)->getTrack(), first);
  QCOMPARE(first->getSoundSequenceCount(), 2);

  // Outside the timeline layouts there is no current track: the track commands do nothing.
  QTest::keyClick(m_window, Qt::Key_1, Qt::AltModifier);
  const int steps = stack()->count();
  m_window->sound().removeTrack();
  m_window->sound().clearTrack();
  QCOMPARE(stack()->count(), steps);
}

// The generated code needs only the class above, so a test function can still be defined after it.
QTEST_MAIN(TestAudio)
#include "tst_audio.moc"

// A document whose sound file and picture are missing opens with one message naming both; the clip stays on
// its track as a silent placeholder drawn as missing, a save keeps it, and with the files back it plays again.
void TestAudio::missingSoundAndPictureAreToldOnceAndKept()
{
  m_window->sound().addTrack();
  importAt(m_tone, 0, 5);
  // Trims other than 0 show whether the placeholder keeps the clip's own values, which it cannot
  // work out from a sound that is gone.
  track(0)->getSequence(0)->setStartOffset(2);
  track(0)->getSequence(0)->setEndOffset(3);
  const QString file = m_folder->filePath(QStringLiteral("doc.qsb"));
  QVERIFY(m_window->files().saveFile(file));
  const QString sound = m_folder->filePath(QStringLiteral("doc/tone.wav"));
  const QString picture = m_folder->filePath(QStringLiteral("doc/doc_1_1_1.png"));
  const QByteArray soundBytes = fileContent(sound), pictureBytes = fileContent(picture);
  QVERIFY(!soundBytes.isEmpty() && !pictureBytes.isEmpty());
  QVERIFY(QFile::remove(sound));
  QVERIFY(QFile::remove(picture));

  m_messages.clear();
  // Missing files do not make the load fail; they are only reported.
  QVERIFY(m_window->files().loadFile(file));
  QCOMPARE(m_messages.size(), 1);
  QVERIFY2(m_messages.first().contains(QStringLiteral("tone.wav")) &&
               m_messages.first().contains(QStringLiteral("doc_1_1_1.png")),
           qPrintable(m_messages.first()));
  QCOMPARE(track(0)->getSoundSequenceCount(), 1);
  SoundSequence *clip = track(0)->getSequence(0);
  QVERIFY(clip->isMissing());
  QVERIFY(!clip->getSoundTrack());
  QCOMPARE(clip->getFileName(), QStringLiteral("tone.wav"));
  QCOMPARE(clip->getStartFrame(), 5);
  QCOMPARE(clip->getStartOffset(), 2);
  QCOMPARE(clip->getEndOffset(), 3);
  // The strip draws the placeholder in its own colour.
  timeLine()->setCurrentFrame(0);
  // One pixel of exactly this colour is enough, and the search stops at the first.
  const QImage shown = track(0)->grab().toImage();
  bool marked = false;
  for (int y = 0; y < shown.height() && !marked; ++y)
    for (int x = 0; x < shown.width() && !marked; ++x)
      marked = shown.pixelColor(x, y) == QColor(238, 170, 170);
  QVERIFY(marked);

  QVERIFY(m_window->files().saveFile(file));
  // The save must not put a new picture in place of the missing one, so the old file can still be
  // returned under its name.
  QVERIFY(!QFileInfo::exists(picture));
  QVERIFY(writeFile(sound, soundBytes));
  QVERIFY(writeFile(picture, pictureBytes));
  m_messages.clear();
  QVERIFY(m_window->files().loadFile(file));
  QCOMPARE(m_messages, QStringList());
  QCOMPARE(track(0)->getSoundSequenceCount(), 1);
  // The clip is fetched again because the load has rebuilt the tracks, and the earlier pointer
  // belongs to the board before it.
  clip = track(0)->getSequence(0);
  QVERIFY(!clip->isMissing());
  QVERIFY(clip->getSoundTrack() && clip->getSoundTrack()->getSampleCount() > 0);
  QCOMPARE(clip->getStartFrame(), 5);
  QCOMPARE(clip->getStartOffset(), 2);
  QCOMPARE(clip->getEndOffset(), 3);
}
