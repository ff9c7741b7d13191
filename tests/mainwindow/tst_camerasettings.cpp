/*
 * Drives the camera settings dialog through the main window's own action, then compares the
 * storyboard, the preferences and the resolution lists on disk with what the dialog should have
 * left. For every test function and data row, init() builds a new window on an unmodified 320x240
 * storyboard, and cleanup() resets the application-wide state that outlives the window. The tests
 * hand openCameraSettings() a callback that works on the open dialog. A failed check inside a
 * callback leaves only that callback, so tests with such checks also look at
 * QTest::currentTestFailed() afterwards.
 */
#include "camerapopup.h"
#include "mainwindow.h"
#include "modaldialog.h"
#include "msgbox.h"
#include "panelstoryboard.h"
#include "programfolders.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"
#include "ttool.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
StoryBoardHandle *handle()
{
  return TApp::instance()->getStoryBoardHandle();
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readFile(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches the whole text, including any "&", and returns the first hit among all nested children.
// Callers use the result directly, so the button has to exist.
QPushButton *button(QWidget *dialog, const QString &text)
{
  for (QPushButton *candidate : dialog->findChildren<QPushButton *>())
    if (candidate->text() == text)
      return candidate;
  return nullptr;
}

// Sends key events because setText() would bypass a validator and emit no textEdited(). The
// separate Backspace matters for an empty text: keyClicks() then sends nothing, and the old
// content would stay.
void typeInto(QLineEdit *field, const QString &text)
{
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

QStringList comboItems(const QComboBox *combo)
{
  QStringList items;
  for (int i = 0; i < combo->count(); ++i)
    items << combo->itemText(i);
  return items;
}
}

// The camera settings dialog reached through "&Camera Settings..." of the main window, with the resolution list
// of the program's folders.
class TestCameraSettings : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void listedResolutionIsApplied();
  void openingSelectsTheMatchingResolution_data();
  void openingSelectsTheMatchingResolution();
  void sizeOfZeroIsRefused_data();
  void sizeOfZeroIsRefused();
  void cancelAndEscapeApplyNothing();
  void storedCameraGoesToTheUserCopy();

private:
  bool openCameraSettings(const std::function<void(CameraPopup *)> &work);
  QString shippedList() const { return m_root.filePath(QStringLiteral("stuff/config/reslist.txt")); }
  QString userList() const;

  // Lives as long as the test object, so the shipped list is written once, while film.qsb in it is
  // written anew by each init().
  QTemporaryDir m_root;
  std::unique_ptr<MainWindow> m_window;
};

void TestCameraSettings::initTestCase()
{
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  QVERIFY(QDir().mkpath(QFileInfo(shippedList()).absolutePath()));
  QFile list(shippedList());
  QVERIFY(list.open(QIODevice::WriteOnly));
  // The entries are deliberately not in the form the dialog shows: the combo box is expected to
  // sort Full HD before PAL, to skip the "#" line and to turn 1.250 into 5/4.
  list.write("PAL, 720x576, 1.250\n# studio cameras\nFull HD, 1920x1080, 16/9\n");
}

// Derived from the settings file, so it follows whatever location QSettings currently uses.
QString TestCameraSettings::userList() const
{
  return QFileInfo(QSettings().fileName()).absolutePath() + QStringLiteral("/Tavorin 3.4/reslist.txt");
}

void TestCameraSettings::init()
{
  // Cleared before the window is constructed, so that it cannot pick up settings from an earlier
  // run.
  QSettings().clear();
  m_window.reset(new MainWindow);
  const QString path = m_root.filePath(QStringLiteral("film.qsb"));
  QVERIFY(PanelStoryBoard::write(path, {2}, QSize(320, 240)));
  QVERIFY(m_window->files().loadFile(path));
  // The baseline for the later isModified() checks: a modified flag seen there comes from the test
  // itself.
  QVERIFY(!handle()->isModified());
}

void TestCameraSettings::cleanup()
{
  // New storyboards take the camera preferences that OK stored.
  TApp::instance()->getPreferences() = Preferences();
  // The hook may refer to local variables of the finished test, so it must not survive it.
  setMsgBoxAnswerHook(MsgBoxAnswerHook());
  m_window.reset();
  handle()->setStoryBoard(nullptr);
  TApp::instance()->getToolHandle()->setTool(static_cast<TTool *>(nullptr));
  QSettings().clear();
}

bool TestCameraSettings::openCameraSettings(const std::function<void(CameraPopup *)> &work)
{
  return runModalDialog<CameraPopup>(findAction(m_window.get(), QStringLiteral("&Camera Settings...")), work);
}

// Follows one listed entry from the combo box through the fields and OK into both the storyboard
// and the preferences.
void TestCameraSettings::listedResolutionIsApplied()
{
  QVERIFY(openCameraSettings([](CameraPopup *dialog) {
    auto *cameras = dialog->findChild<QComboBox *>(QStringLiteral("cameraCombo"));
    QCOMPARE(comboItems(cameras), QStringList({"<custom>", "Full HD, 1920x1080, 16/9", "PAL, 720x576, 5/4"}));
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("widthField"))->text(), QStringLiteral("320"));
    // 320x240 is not in the list, so the dialog opens on "<custom>" at index 0.
    QCOMPARE(cameras->currentIndex(), 0);
    cameras->setCurrentIndex(1);
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("widthField"))->text(), QStringLiteral("1920"));
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("heightField"))->text(), QStringLiteral("1080"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("aspectRatioLabel"))->text(), QStringLiteral("1.77778"));
    dialog->findChild<QComboBox *>(QStringLiteral("fitCombo"))->setCurrentIndex(1);
    // The field holds a percentage: 50 arrives as 0.5.
    typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("defaultSizeField")), QStringLiteral("50"));
    button(dialog, QStringLiteral("OK"))->click();
  }));
  QVERIFY(!QTest::currentTestFailed());
  const Preferences &preferences = TApp::instance()->getPreferences();
  QCOMPARE(handle()->getCameraSize(), QSize(1920, 1080));
  // The stored ratio is the rounded 1.77778 of the label, not 16/9. The two differ by about
  // 2.2e-6, which is more than QCOMPARE tolerates for doubles.
  QCOMPARE(handle()->getStoryBoard()->getFieldAR(), 1.77778);
  QVERIFY(!handle()->isCameraVerticalFit());
  QCOMPARE(handle()->getDefaultCameraSize(), 0.5);
  QVERIFY(handle()->isModified());
  QCOMPARE(preferences.cameraSize, QSize(1920, 1080));
  QVERIFY(!preferences.cameraVerticalFit);
  QCOMPARE(preferences.defaultCameraSize, 0.5);
}

void TestCameraSettings::openingSelectsTheMatchingResolution_data()
{
  QTest::addColumn<double>("fieldAR");
  QTest::addColumn<int>("selected");
  // 16/9 is 1.777777..., about 2.2e-6 away from 1.77778 and so a match; 1.7 is off by about 0.078
  // and falls back to "<custom>", although the size is the same.
  QTest::newRow("within 1e-4") << 1.77778 << 1;
  QTest::newRow("another aspect") << 1.7 << 0;
}

void TestCameraSettings::openingSelectsTheMatchingResolution()
{
  QFETCH(double, fieldAR);
  QFETCH(int, selected);
  handle()->getStoryBoard()->setCameraSize(QSize(1920, 1080));
  handle()->getStoryBoard()->setFieldAR(fieldAR);
  // Neither row expects -1, so a callback that never ran cannot pass for a selection.
  int index = -1;
  QVERIFY(openCameraSettings([&index](CameraPopup *dialog) {
    index = dialog->findChild<QComboBox *>(QStringLiteral("cameraCombo"))->currentIndex();
  }));
  QCOMPARE(index, selected);
}

// An empty field counts like 0, and the accepted rows cover both ends, 1 and 9999.
void TestCameraSettings::sizeOfZeroIsRefused_data()
{
  QTest::addColumn<QString>("width");
  QTest::addColumn<QString>("height");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("width 0") << "0"
                           << "240" << false;
  QTest::newRow("height 0") << "320"
                            << "0" << false;
  QTest::newRow("width empty") << ""
                               << "240" << false;
  QTest::newRow("height empty") << "320"
                                << "" << false;
  QTest::newRow("smallest") << "1"
                            << "1" << true;
  QTest::newRow("largest") << "9999"
                           << "9999" << true;
}

void TestCameraSettings::sizeOfZeroIsRefused()
{
  QFETCH(QString, width);
  QFETCH(QString, height);
  QFETCH(bool, accepted);
  QVERIFY(openCameraSettings([&](CameraPopup *dialog) {
    typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("widthField")), width);
    typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("heightField")), height);
    QPushButton *ok = button(dialog, QStringLiteral("OK"));
    QCOMPARE(ok->isEnabled(), accepted);
    QCOMPARE(button(dialog, QStringLiteral("+"))->isEnabled(), accepted);
    // Return in a field does not get round the disabled button either.
    QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("heightField")), Qt::Key_Return);
    // In the accepted rows Return may already have closed the dialog. In the refused rows click()
    // on the disabled button does nothing.
    if (dialog->isVisible())
      ok->click();
  }));
  QVERIFY(!QTest::currentTestFailed());
  const QSize expected = accepted ? QSize(width.toInt(), height.toInt()) : QSize(320, 240);
  QCOMPARE(handle()->getCameraSize(), expected);
  QCOMPARE(handle()->isModified(), accepted);
}

void TestCameraSettings::cancelAndEscapeApplyNothing()
{
  // Both rounds share one window and storyboard, so the second also starts from what the first
  // left behind.
  for (bool escape : {false, true}) {
    QVERIFY(openCameraSettings([escape](CameraPopup *dialog) {
      // PAL and the other fit both differ from the starting state, so an applied change would show
      // below.
      dialog->findChild<QComboBox *>(QStringLiteral("cameraCombo"))->setCurrentIndex(2);
      dialog->findChild<QComboBox *>(QStringLiteral("fitCombo"))->setCurrentIndex(1);
      if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
      else
        button(dialog, QStringLiteral("Cancel"))->click();
      QVERIFY(!dialog->isVisible());
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(handle()->getCameraSize(), QSize(320, 240));
    QVERIFY(handle()->isCameraVerticalFit());
    QVERIFY(!handle()->isModified());
    QCOMPARE(TApp::instance()->getPreferences().cameraSize, QSize(320, 240));
  }
}

void TestCameraSettings::storedCameraGoesToTheUserCopy()
{
  const QByteArray shipped = readFile(shippedList());
  QStringList questions;
  // Records the questions in order and answers 1 to each, which here lets both the replacement and
  // the deletion go ahead.
  setMsgBoxAnswerHook([&questions](const MsgBoxRequest &request) {
    questions << request.text;
    return 1;
  });
  const QString stored = QStringLiteral("Écran, 2000x1000, 2");
  QVERIFY(openCameraSettings([&](CameraPopup *dialog) {
    typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("widthField")), QStringLiteral("2000"));
    typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("heightField")), QStringLiteral("1000"));
    QPushButton *plus = button(dialog, QStringLiteral("+"));
    // The first round adds the camera; the second meets the same name and replaces it after a
    // question, so the list still holds it once.
    for (int round = 0; round < 2; ++round) {
      // Must be queued before the click, which does not return until the name dialog closes. The
      // timer fires in that dialog's event loop and fills it in.
      QTimer::singleShot(0, [] {
        auto *name = qobject_cast<ResolutionNamePopup *>(QApplication::activeModalWidget());
        QVERIFY(name);
        QTest::keyClicks(name->findChild<QLineEdit *>(), QStringLiteral("Écran"));
        name->accept();
      });
      // A real click gives the button the focus first.
      // Offscreen, the closed name dialog keeps the activation.
      QApplication::setActiveWindow(dialog);
      QTest::mouseClick(plus, Qt::LeftButton);
    }
    auto *cameras = dialog->findChild<QComboBox *>(QStringLiteral("cameraCombo"));
    QCOMPARE(cameras->currentText(), stored);
    // The user's copy is UTF-8 in byte order, so the accented name comes last.
    QCOMPARE(readFile(userList()), QByteArray("Full HD, 1920x1080, 16/9\nPAL, 720x576, 5/4\n\xc3\x89"
                                              "cran, 2000x1000, 2\n"));
    // Deletes the selected camera, the one just stored, and the selection returns to "<custom>".
    button(dialog, QStringLiteral("-"))->click();
    QCOMPARE(cameras->currentIndex(), 0);
    QVERIFY(!comboItems(cameras).contains(stored));
  }));
  QVERIFY(!QTest::currentTestFailed());
  // Exactly two questions: adding a new name in the first round asks nothing.
  QCOMPARE(questions, QStringList({"A camera with the same name already exist.\nDo you want to replace it?.",
                                   "You are deleting the camera " + stored + ".\nAre you sure?"}));
  QCOMPARE(readFile(shippedList()), shipped);
  // Deleting rewrites the user's copy with the remaining entries, in the normalised form with 5/4,
  // while the shipped list keeps its 1.250 and its "#" line.
  QCOMPARE(readFile(userList()), QByteArray("Full HD, 1920x1080, 16/9\nPAL, 720x576, 5/4\n"));
}

QTEST_MAIN(TestCameraSettings)
#include "tst_camerasettings.moc"
