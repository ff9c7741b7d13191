#include "docknote.h"
#include "hvlineedit.h"
#include "hvtextedit.h"
#include "hvtoolbox.h"
#include "panel.h"
#include "panelinfobar.h"
#include "actionlookup.h"
#include "panelviewswindow.h"
#include "storyboard.h"
#include "timewidget.h"

#include <QAction>
#include <QTextDocument>
#include <QUndoStack>

namespace
{
QString plainText(const QString &html)
{
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}
} // namespace

// Text typed into the fields of the real main window (a panel's notes and duration, a caption, the note pad) and
// never confirmed with Return: a save writes it, and quitting asks first whether to keep it.
class TestTypedEdits : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void typedTextReachesTheFile_data();
  void typedTextReachesTheFile();
  void fieldKeepsTheFocusThroughTheSave();
  void notePadFilledByAFileIsNoEdit();

private:
  // Focuses the field of the first panel view that the kind names and types into it; returns the widget typed into,
  // null without the note pad's action.
  QWidget *typeInto(const QString &field);
  // What the field shows in the storyboard as it is now.
  QString typedValue(const QString &field) const;

  std::unique_ptr<PanelViewsWindow> m_fixture;
  QStringList m_questions;
  QList<int> m_answers;
};

void TestTypedEdits::initTestCase()
{
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_typededits"));
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_questions << request.text;
    return m_answers.isEmpty() ? 0 : m_answers.takeFirst();
  });
}

void TestTypedEdits::init()
{
  m_questions.clear();
  m_answers.clear();
  m_fixture = std::make_unique<PanelViewsWindow>();
  QVERIFY(m_fixture->open({2, 1}));
  QVERIFY(m_fixture->waitForSketches());
  QVERIFY(QTest::qWaitForWindowActive(m_fixture->window.get()));
}

void TestTypedEdits::cleanup()
{
  m_fixture.reset();
}

QWidget *TestTypedEdits::typeInto(const QString &field)
{
  PanelViewsWindow &f = *m_fixture;
  Bar *bar = f.view(0)->getBar();
  if (field == QLatin1String("note pad")) {
    QAction *notepad = findAction(f.window.get(), QStringLiteral("&Notepad"));
    if (!notepad)
      return nullptr;
    notepad->trigger();
    HvTextEdit *pad = f.window->getDockNote()->getEditor();
    QApplication::setActiveWindow(f.window->getDockNote());
    pad->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(pad, QStringLiteral("Shot list"));
    return pad;
  }
  if (field == QLatin1String("caption")) {
    auto *caption = qobject_cast<HvTextEdit *>(f.view(0)->getCaptionBox()->getItemWidget(1));
    caption->setFocus(Qt::MouseFocusReason);
    caption->moveCursor(QTextCursor::End);
    QTest::keyClicks(caption, QStringLiteral(" rain"));
    return caption;
  }
  HvLineEdit *edit = field == QLatin1String("note 1")   ? bar->note1Edit
                     : field == QLatin1String("note 2") ? bar->note2Edit
                                                        : bar->timeWidget;
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  QTest::keyClicks(edit, field == QLatin1String("duration") ? QStringLiteral("50") : QStringLiteral("close-up"));
  return edit;
}

QString TestTypedEdits::typedValue(const QString &field) const
{
  const Halvern::Panel *panel = m_fixture->panel(0);
  if (field == QLatin1String("note 1"))
    return panel->getNote1();
  if (field == QLatin1String("note 2"))
    return panel->getNote2();
  if (field == QLatin1String("duration"))
    return QString::number(panel->getDuration());
  if (field == QLatin1String("caption"))
    return plainText(panel->getCaption(1)->text);
  return plainText(m_fixture->window->getNotesHtml());
}

void TestTypedEdits::typedTextReachesTheFile_data()
{
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("wayOut");
  QTest::addColumn<QString>("expected");
  const QString caption = PanelStoryBoard::captionText(0, 1) + QStringLiteral(" rain");
  const QList<std::pair<const char *, QString>> fields = {{"note 1", QStringLiteral("close-up")},
                                                          {"note 2", QStringLiteral("close-up")},
                                                          {"duration", QStringLiteral("50")},
                                                          {"caption", caption},
                                                          {"note pad", QStringLiteral("Shot list")}};
  for (const auto &[field, expected] : fields)
    for (const char *wayOut : {"save", "quit"})
      QTest::addRow("%s, %s", field, wayOut) << QString::fromLatin1(field) << QString::fromLatin1(wayOut) << expected;
}

// The text is typed and the storyboard saved or closed at once, as a user does with Ctrl+S or Ctrl+Q (the note
// pad, a window of its own, through the main window's menu).
void TestTypedEdits::typedTextReachesTheFile()
{
  QFETCH(QString, field);
  QFETCH(QString, wayOut);
  QFETCH(QString, expected);
  PanelViewsWindow &f = *m_fixture;
  f.handle()->setModified(false);
  QVERIFY(typedValue(field) != expected);
  QWidget *typed = typeInto(field);
  QVERIFY(typed);
  QVERIFY(QTest::qWaitFor([typed] { return QApplication::focusWidget() == typed; }));

  const bool pad = field == QLatin1String("note pad");
  if (wayOut == QLatin1String("save")) {
    if (pad)
      TRIGGER_ACTION(f.window.get(), QStringLiteral("&Save"));
    else
      QTest::keyClick(typed, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(m_questions.isEmpty());
  } else {
    m_answers = {1};
    if (pad)
      TRIGGER_ACTION(f.window.get(), QStringLiteral("&Quit"));
    else
      QTest::keyClick(typed, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions.first(), QStringLiteral("You modified the current storyboard.\nDo you want to save changes?"));
    QVERIFY(!f.window->isVisible());
  }
  QVERIFY(!f.handle()->isModified());
  QCOMPARE(typedValue(field), expected);

  QVERIFY(f.window->files().loadFile(f.path));
  QCOMPARE(typedValue(field), expected);
}

// Saving takes in the note as Return would, but the user goes on typing in the same field.
void TestTypedEdits::fieldKeepsTheFocusThroughTheSave()
{
  PanelViewsWindow &f = *m_fixture;
  QWidget *typed = typeInto(QStringLiteral("note 1"));
  QVERIFY(typed);
  QVERIFY(QTest::qWaitFor([typed] { return QApplication::focusWidget() == typed; }));
  QTest::keyClick(typed, Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), typed);
  QTest::keyClicks(typed, QStringLiteral(" wide"));
  QTest::keyClick(typed, Qt::Key_Return);
  QCOMPARE(f.panel(0)->getNote1(), QStringLiteral("close-up wide"));
  QVERIFY(f.handle()->isModified());
}

// Notes put into the pad by opening a file or by New are the document's own: nothing to ask about.
void TestTypedEdits::notePadFilledByAFileIsNoEdit()
{
  PanelViewsWindow &f = *m_fixture;
  QVERIFY(typeInto(QStringLiteral("note pad")));
  QApplication::setActiveWindow(f.window.get());
  QVERIFY(f.window->files().saveFile(f.path));
  QVERIFY(f.window->files().loadFile(f.path));
  QCOMPARE(typedValue(QStringLiteral("note pad")), QStringLiteral("Shot list"));
  QVERIFY(!f.handle()->isModified());
  QVERIFY(f.window->close());
  QVERIFY(m_questions.isEmpty());
}

QTEST_MAIN(TestTypedEdits)
#include "tst_typededits.moc"
