#include "endingprogram.h"
#include "inputrefusal.h"
#include "overridecursors.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// Set in the environment of the program run by refusalsEndCleanlyAsTheProgramsStaticsGo: it then plays the ending
// program instead of running the tests.
const char *const endingProgram = "TAVORIN_REFUSAL_ENDING_PROGRAM";

// The shape of the cursor shown over all the program's windows; the arrow where none is.
Qt::CursorShape shownCursor()
{
  const QCursor *cursor = QGuiApplication::overrideCursor();
  return cursor ? cursor->shape() : Qt::ArrowCursor;
}

// Ends the program with the status where the busy pointer still shows, no work being under way.
void exitIfStillBusy(int status, const char *when)
{
  if (shownCursor() == Qt::WaitCursor) {
    std::fprintf(stderr, "the busy pointer stayed %s\n", when);
    std::fflush(stderr);
    std::_Exit(status);
  }
}

// Stands for the program's statics, made before its first refusal (the application object's handles and tools
// are made as the program starts) and destroyed as exit ends the program, after the statics that refusals make: a
// refusal one holds ends as it goes, and work of its own then refuses input as any work does.
struct StaticWork
{
  std::unique_ptr<InputRefusal> refusal;

  ~StaticWork()
  {
    refusal.reset();
    exitIfStillBusy(3, "after the work that ended as the statics went");
    for (int i = 0; i < 3; ++i) {
      const InputRefusal outer(nullptr);
      const InputRefusal inner(nullptr);
    }
    exitIfStillBusy(4, "after the work run as the statics went");
  }
};

// Ends through exit while a refusal stands, its application object still there, as Qt ends a program whose
// connection to the window system broke.
int runEndingProgram(int argc, char **argv)
{
  static StaticWork work;
  QApplication application(argc, argv);
  QWidget window;
  window.show();
  {
    const InputRefusal first(&window);
  }
  work.refusal = std::make_unique<InputRefusal>(&window);
  std::exit(0);
}
} // namespace

// The refusal of the user's input while work runs with the event loop turning: the busy pointer it shows over all
// the program's windows, the close it keeps for after the work, and its end as the program ends.
class TestInputRefusal : public QObject
{
  Q_OBJECT

private slots:
  void cleanup();
  void busyPointerShowsWhileInputIsRefused();
  void busyPointerGivesWayToAQuestionOfTheWork_data();
  void busyPointerGivesWayToAQuestionOfTheWork();
  void cursorsOfOtherPartsStayAsTheyStand_data();
  void cursorsOfOtherPartsStayAsTheyStand();
  void keysOfTheCloseAreTold();
  void refusalsEndCleanlyAsTheProgramsStaticsGo();
};

void TestInputRefusal::cleanup()
{
  while (QGuiApplication::overrideCursor())
    QGuiApplication::restoreOverrideCursor();
}

// From the refusal's first moment to its end, nested ones too, the pointer shows the program busy; after, the cursor
// is the windows' own again.
void TestInputRefusal::busyPointerShowsWhileInputIsRefused()
{
  QWidget window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  {
    const InputRefusal refusal(&window);
    QCOMPARE(shownCursor(), Qt::WaitCursor);
    {
      const InputRefusal nested(nullptr);
      QCOMPARE(shownCursor(), Qt::WaitCursor);
    }
    QCOMPARE(shownCursor(), Qt::WaitCursor);
    QCoreApplication::processEvents();
    QCOMPARE(shownCursor(), Qt::WaitCursor);
  }
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestInputRefusal::busyPointerGivesWayToAQuestionOfTheWork_data()
{
  QTest::addColumn<QString>("modal");
  QTest::addColumn<bool>("busy");
  // The progress of a load or save, modal to the whole program, whose input is refused too.
  QTest::newRow("the work's progress") << "progress" << true;
  // A question the work asks, or a message that comes meanwhile: it gets its input.
  QTest::newRow("a question opened during the work") << "question" << false;
  // The dialog the work was started from, whose input is refused with the rest.
  QTest::newRow("a dialog open before the work") << "before" << true;
}

// A modal window over everything: the pointer shows the program busy over the work's progress and the dialog the
// work was started from, and not over a question of the work's own, which gets its input; once that question goes,
// the pointer is busy again.
void TestInputRefusal::busyPointerGivesWayToAQuestionOfTheWork()
{
  QFETCH(QString, modal);
  QFETCH(bool, busy);
  QWidget window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QDialog dialog(&window);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (modal == QLatin1String("before")) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  }
  const InputRefusal refusal(modal == QLatin1String("progress") ? &dialog : &window);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QTRY_COMPARE(shownCursor(), busy ? Qt::WaitCursor : Qt::ArrowCursor);
  dialog.hide();
  QTRY_COMPARE(shownCursor(), Qt::WaitCursor);
}

void TestInputRefusal::cursorsOfOtherPartsStayAsTheyStand_data()
{
  QTest::addColumn<bool>("onBefore");
  QTest::addColumn<bool>("offDuring");
  QTest::newRow("put on before the work, taken off during it") << true << true;
  QTest::newRow("put on during the work, taken off after it") << false << false;
  QTest::newRow("put on and taken off during the work") << false << true;
  QTest::newRow("put on before the work, taken off after it") << true << false;
}

// Another part of the program (a tool's forbidden cursor) puts its cursor on and takes it off, by its shape, as the
// pointer comes and goes, whether a work's busy pointer stands or not: each takes off only its own cursor.
void TestInputRefusal::cursorsOfOtherPartsStayAsTheyStand()
{
  QFETCH(bool, onBefore);
  QFETCH(bool, offDuring);
  QWidget window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const auto putOn = [] { QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor); };
  const auto takeOff = [] { OverrideCursors::remove(Qt::ForbiddenCursor); };
  if (onBefore)
    putOn();
  {
    const InputRefusal refusal(&window);
    if (!onBefore)
      putOn();
    QCOMPARE(shownCursor(), onBefore ? Qt::WaitCursor : Qt::ForbiddenCursor);
    if (offDuring) {
      takeOff();
      QCOMPARE(shownCursor(), Qt::WaitCursor);
    }
  }
  QCOMPARE(shownCursor(), offDuring ? Qt::ArrowCursor : Qt::ForbiddenCursor);
  if (!offDuring)
    takeOff();
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// Quit's keys pressed while input is refused are told once each, and refused as any key; other keys are not told,
// nor the keys once the refusal is over.
void TestInputRefusal::keysOfTheCloseAreTold()
{
  QLineEdit window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  int told = 0;
  {
    InputRefusal refusal(&window);
    refusal.keepClose(&window, {QKeySequence(Qt::CTRL | Qt::Key_Q)}, [&told] { ++told; });
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Q);
    QCOMPARE(told, 0);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(told, 1);
    QCOMPARE(window.text(), QString());
  }
  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  QCOMPARE(told, 1);
}

// The program ends through exit while work refuses input, and work ends and runs as its statics go: each refusal ends
// cleanly, the busy pointer with it.
void TestInputRefusal::refusalsEndCleanlyAsTheProgramsStaticsGo()
{
  QCOMPARE(endingProgramStatus(endingProgram, QStringLiteral("inputrefusal")), 0);
}

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsSet(endingProgram))
    return runEndingProgram(argc, argv);
  QApplication app(argc, argv);
  TestInputRefusal test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_inputrefusal.moc"
