/*
 * Drives the main window's style dialog over open storyboards and checks what reaches the caption
 * HTML, the undo stack and the modified flag. One data-driven test runs the dialog inside a
 * round-trip check on four panels; the other expects a message and an unchanged storyboard when no
 * panels are selected. Both open the dialog through applyItalic, and both depend on selections
 * reached through the TApp singleton, so the selection has to be set before the dialog opens.
 */
#include "modaldialog.h"
#include "panel.h"
#include "layerselection.h"
#include "panelselection.h"
#include "panelviewswindow.h"
#include "programfolders.h"
#include "stylepopup.h"
#include "undoroundtrip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QUndoStack>

namespace
{
// The format at the end position is that of the last character, so the end of the caption decides;
// for an empty text it is the format the paragraph carries.
bool isItalic(const QString &html)
{
  QTextDocument document;
  document.setHtml(html);
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  return cursor.charFormat().fontItalic();
}

// Clears the shared panel selection before filling it, so that indices from an earlier use do not
// stay. An empty set leaves the panel selection current but with nothing in it.
void selectPanels(const std::set<int> &indices)
{
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->selectNone(true);
  for (int index : indices)
    selection->select(index, true);
  selection->makeCurrent();
}
}

// The captions style dialog reached through "Set Captions &Style..." of the main window: italic captions for
// the selected panels or for all, one undo step, and a refusal to guess which panels were meant.
class TestCaptionsStyle : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void selectedPanelsOnly_data();
  void selectedPanelsOnly();
  void selectedPanelsWithoutSelection();

private:
  // Opens the dialog with only "Style:" ticked and "Italic" chosen, ticks "Apply Changes to Selected Panels" as
  // asked and presses OK; false when no dialog came or it stayed open.
  bool applyItalic(PanelViewsWindow &window, bool selectedOnly);

  QTemporaryDir m_root;
};

void TestCaptionsStyle::initTestCase()
{
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  Q_INIT_RESOURCE(icons);
}

bool TestCaptionsStyle::applyItalic(PanelViewsWindow &window, bool selectedOnly)
{
  bool closed = false;
  const bool shown = runModalDialog<StylePopup>(
      findAction(window.window.get(), QStringLiteral("Set Captions &Style...")), [&](StylePopup *dialog) {
        for (const char *name : {"fontCheckBox", "sizeCheckBox", "alignmentCheckBox", "colorCheckBox"})
          dialog->findChild<QCheckBox *>(QLatin1String(name))->setChecked(false);
        dialog->findChild<QComboBox *>(QStringLiteral("styleBox"))->setCurrentIndex(1);
        dialog->findChild<QCheckBox *>(QStringLiteral("selectedPanelsCheckBox"))->setChecked(selectedOnly);
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        closed = !dialog->isVisible();
      });
  return shown && closed;
}

void TestCaptionsStyle::selectedPanelsOnly_data()
{
  QTest::addColumn<bool>("selectedOnly");
  QTest::addColumn<QList<bool>>("italic");
  // Entries go by panel index, and the test selects 1 and 3: with the box ticked just these turn
  // italic, without it the same selection is ignored.
  QTest::newRow("selected panels") << true << QList<bool>({false, true, false, true});
  QTest::newRow("every panel") << false << QList<bool>({true, true, true, true});
}

void TestCaptionsStyle::selectedPanelsOnly()
{
  QFETCH(bool, selectedOnly);
  QFETCH(QList<bool>, italic);
  PanelViewsWindow window;
  QVERIFY(window.open({2, 2}));
  selectPanels({1, 3});
  StoryBoard *board = window.storyBoard();
  QUndoStack *stack = window.window->getUndoStack();
  window.handle()->setModified(false);
  VERIFY_ROUND_TRIP(
      *stack, *board, QStringLiteral("Set Captions Style"),
      [&] {
        QVERIFY(applyItalic(window, selectedOnly));
        QVERIFY(window.handle()->isModified());
      },
      [&] {
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < board->getCaptionTitleCount(); ++j) {
            const QString text = window.panel(i)->getCaption(j)->text;
            QVERIFY2(isItalic(text) == italic.at(i), qPrintable(QStringLiteral("panel %1 caption %2").arg(i).arg(j)));
            // The style change must keep the words: a caption with visible text still has to
            // contain its captionText(i, j).
            QVERIFY(QTextDocument(text).toPlainText().isEmpty() || text.contains(PanelStoryBoard::captionText(i, j)));
          }
      });
}

void TestCaptionsStyle::selectedPanelsWithoutSelection()
{
  PanelViewsWindow window;
  QVERIFY(window.open({3}));
  QStringList messages;
  setMsgBoxAnswerHook([&messages](const MsgBoxRequest &request) {
    messages << request.text;
    return 1;
  });
  window.handle()->setModified(false);
  // Neither an empty panel selection nor another kind of selection stands for every panel.
  for (bool panelSelection : {true, false}) {
    if (panelSelection)
      selectPanels({});
    else
      TApp::instance()->getLayerSelection()->makeCurrent();
    VERIFY_NO_CHANGE(*window.window->getUndoStack(), *window.storyBoard(),
                     [&] { QVERIFY(!applyItalic(window, true)); });
  }
  // The hook refers to the local list, so an empty hook takes its place before the list is
  // destroyed.
  setMsgBoxAnswerHook(MsgBoxAnswerHook());
  // applyItalic also returns false when no dialog came, so the count shows that each of the two
  // rounds brought one message.
  QCOMPARE(messages.size(), 2);
  QVERIFY(!window.handle()->isModified());
}

QTEST_MAIN(TestCaptionsStyle)
#include "tst_captionsstyle.moc"
