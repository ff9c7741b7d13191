#include "commandfixture.h"
#include "soundcommands.h"
#include "soundfixture.h"
#include "soundtrack.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "undoroundtrip.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace
{
// Whether no timeline widget exists: the sound is then edited, saved and mixed through the model alone.
bool noTimeLineWidget()
{
  const QWidgetList widgets = QApplication::allWidgets();
  return std::none_of(widgets.begin(), widgets.end(), [](const QWidget *widget) { return widget->inherits("TimeLine"); });
}

bool sameSamples(const TSoundTrackP &a, const TSoundTrackP &b)
{
  return a && b && a->getFormat() == b->getFormat() && a->getSampleCount() == b->getSampleCount() &&
         std::memcmp(a->rawData(), b->rawData(), size_t(a->getSampleCount()) * a->getSampleSize()) == 0;
}

// The visible spans of every track's clips: "10-25 25-40|50-60".
QString spans(const StoryBoard &board)
{
  QStringList tracks;
  const SoundTrackList *list = board.getSoundTracks();
  for (int t = 0; t < list->getTrackCount(); ++t) {
    QStringList clips;
    for (int i = 0; i < list->getTrack(t)->getSoundSequenceCount(); ++i) {
      const SoundSequence *clip = list->getTrack(t)->getSoundSequence(i);
      clips << QStringLiteral("%1-%2").arg(clip->getVisibleStart()).arg(clip->getVisibleEnd());
    }
    tracks << clips.join(QLatin1Char(' '));
  }
  return tracks.join(QLatin1Char('|'));
}

// The tracks' settings: "Voice 1 0.5|Music 0 1".
QString settings(const StoryBoard &board)
{
  QStringList tracks;
  const SoundTrackList *list = board.getSoundTracks();
  for (int t = 0; t < list->getTrackCount(); ++t) {
    const SoundTrack *track = list->getTrack(t);
    tracks << QStringLiteral("%1 %2 %3").arg(track->getName()).arg(track->isEnabled()).arg(track->getVolume());
  }
  return tracks.join(QLatin1Char('|'));
}

bool save(StoryBoard &board, const QString &path)
{
  StoryboardXmlWriter writer(&board, QFileInfo(path));
  return writer.saveToFile(true);
}

// Opens the file into a new storyboard installed in the application, as the main window opens a document.
bool open(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  auto *board = new StoryBoard;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  StoryboardXmlReader reader(board, QFileInfo(path));
  return reader.readStoryboard(&file);
}
}

// The storyboard's sound tracks with no timeline at all: opened from a file, edited through the sound commands,
// saved, opened again and mixed, by the model, the commands and the file code alone.
class TestSoundTracks : public QObject
{
  Q_OBJECT

private slots:
  void twoTracksOpenedEditedSavedReopenedAndMixed()
  {
    QTemporaryDir dir;
    MAKE_SOUND(voice, dir.path(), QStringLiteral("voice.wav"), 48000, 1, 16, 3.0, 300, 0.4);
    MAKE_SOUND(music, dir.path(), QStringLiteral("music.wav"), 44100, 2, 16, 2.0, 440, 0.3);
    CommandFixture f;
    f.install({{100, 100}});
    f.board().setFps(24);
    QVERIFY(noTimeLineWidget());

    // The document: a voice of 72 frames at 10 and music of 48 frames at 30 on a second track.
    SoundTrack *first = addAudioTrack(f.board().getSoundTracks(), 0);
    SoundTrack *second = addAudioTrack(f.board().getSoundTracks(), 1);
    QString message;
    QVERIFY2(importSoundFile(first, 10, voice, &message), qPrintable(message));
    QVERIFY2(importSoundFile(second, 30, music, &message), qPrintable(message));
    renameAudioTrack(first, QStringLiteral("Voice"), TApp::instance()->getStoryBoardHandle());
    const QString document = dir.filePath(QStringLiteral("talk.qsb"));
    QVERIFY(save(f.board(), document));
    f.stack.clear();

    QVERIFY(open(document));
    StoryBoard &board = f.board();
    SoundTrackList *tracks = board.getSoundTracks();
    QCOMPARE(tracks->getTrackCount(), 2);
    QCOMPARE(spans(board), QStringLiteral("10-82|30-78"));
    QCOMPARE(settings(board), QStringLiteral("Voice 1 1|Audio 2 1 1"));
    first = tracks->getTrack(0);
    second = tracks->getTrack(1);
    SoundSequence *voiceClip = first->getSoundSequence(0);
    SoundSequence *musicClip = second->getSoundSequence(0);

    VERIFY_ROUND_TRIP(f.stack, board, "Move Sound", [&] { SoundCmd::moveSound(first, voiceClip, 5); },
                      [&] { QCOMPARE(spans(board), QStringLiteral("15-87|30-78")); });
    VERIFY_ROUND_TRIP(
        f.stack, board, "Edit Audio Clip",
        [&] {
          // As the strip records a drag of the end edge: the trim applied, then recorded.
          musicClip->setEndOffset(8);
          resizeSound(second, musicClip, 0, 8);
        },
        [&] { QCOMPARE(spans(board), QStringLiteral("15-87|30-70")); });
    VERIFY_ROUND_TRIP(f.stack, board, "Split Audio Clip", [&] { splitSound(first, voiceClip, 40); },
                      [&] { QCOMPARE(spans(board), QStringLiteral("15-40 40-87|30-70")); });
    VERIFY_ROUND_TRIP(f.stack, board, "Move Sound", [&] { moveSoundToTrack(first, second, voiceClip, 60); },
                      [&] { QCOMPARE(spans(board), QStringLiteral("40-87|30-70 75-100")); });

    // Volume and mute are edits without an undo step that mark the document modified.
    StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
    handle->setModified(false);
    setAudioTrackVolume(first, 0.5, handle);
    QVERIFY(handle->isModified());
    handle->setModified(false);
    setAudioTrackEnabled(second, false, handle);
    QVERIFY(handle->isModified());
    QCOMPARE(settings(board), QStringLiteral("Voice 1 0.5|Audio 2 0 1"));
    const int steps = f.stack.count();
    const TSoundTrackP edited = tracks->mix(0, 120, 24);
    QVERIFY(edited);
    // The muted track adds nothing: the voice alone at half volume.
    setAudioTrackEnabled(second, true, handle);
    QVERIFY(!sameSamples(tracks->mix(0, 120, 24), edited));
    setAudioTrackEnabled(second, false, handle);
    QCOMPARE(f.stack.count(), steps);

    QVERIFY(save(board, document));
    QVERIFY(open(document));
    QCOMPARE(spans(f.board()), QStringLiteral("40-87|30-70 75-100"));
    QCOMPARE(settings(f.board()), QStringLiteral("Voice 1 0.5|Audio 2 0 1"));
    QVERIFY(sameSamples(f.board().getSoundTracks()->mix(0, 120, 24), edited));
    QVERIFY(noTimeLineWidget());
  }

  // The reopened board's clips count at its own rate, and a board open beside it at another rate keeps its own.
  void soundImportedInsideAClipOfAReopenedBoardKeepsItsFrame()
  {
    QTemporaryDir dir;
    MAKE_SOUND(knock, dir.path(), QStringLiteral("knock.wav"), 44100, 1, 16, 1.0, 300, 0.4);
    MAKE_SOUND(speech, dir.path(), QStringLiteral("speech.wav"), 44100, 1, 16, 7.0, 440, 0.3);
    CommandFixture f;
    f.install({{100, 100}});
    f.board().setFps(25);
    QVERIFY(noTimeLineWidget());
    QString message;
    QVERIFY2(importSoundFile(addAudioTrack(f.board().getSoundTracks(), 0), 5, knock, &message), qPrintable(message));
    const QString document = dir.filePath(QStringLiteral("scene.qsb"));
    QVERIFY(save(f.board(), document));
    f.stack.clear();
    StoryBoard other;
    other.setFps(12);
    other.getSoundTracks()->appendTrack(new SoundTrack);
    other.getSoundTracks()->getTrack(0)->insertSequence(0, other.getSoundTracks()->loadClip(0, knock, 0, 0).getPointer());

    // Reopened, the knock is heard over frames 5 to 30; the speech placed at 10 cuts it there.
    QVERIFY(open(document));
    SoundTrack *track = f.board().getSoundTracks()->getTrack(0);
    QVERIFY2(importSoundFile(track, 10, speech, &message), qPrintable(message));
    const QString placed = spans(f.board());
    QCOMPARE(track->getSoundSequenceCount(), 2);
    QCOMPARE(track->getSoundSequence(0)->getVisibleEnd(), 10);
    QCOMPARE(track->getSoundSequence(1)->getVisibleStart(), 10);
    QVERIFY(save(f.board(), document));
    QVERIFY(open(document));
    QCOMPARE(spans(f.board()), placed);
    QCOMPARE(spans(other), QStringLiteral("0-12"));
  }

  void trackCommandsRoundTrip()
  {
    CommandFixture f;
    f.install({{50}});
    SoundTrackList *tracks = f.board().getSoundTracks();
    SoundTrack *added = nullptr;
    VERIFY_ROUND_TRIP(f.stack, f.board(), "Add Audio Track", [&] { added = addAudioTrack(tracks, 0); },
                      [&] { QCOMPARE(tracks->getTrack(0)->getName(), QStringLiteral("Audio 1")); });
    addAudioTrack(tracks, 1);
    VERIFY_ROUND_TRIP(f.stack, f.board(), "Move Audio Track", [&] { moveAudioTrackDown(added); },
                      [&] { QCOMPARE(tracks->getTrack(1), added); });
    VERIFY_ROUND_TRIP(f.stack, f.board(), "Remove Audio Track", [&] { removeAudioTrack(added); },
                      [&] { QCOMPARE(tracks->getTrackCount(), 1); });
    VERIFY_NO_CHANGE(f.stack, f.board(), [&] {
      moveAudioTrackUp(tracks->getTrack(0));
      moveAudioTrackDown(tracks->getTrack(0));
      removeAudioTrack(added);
    });
  }
};

QTEST_MAIN(TestSoundTracks)
#include "tst_soundtracks.moc"
