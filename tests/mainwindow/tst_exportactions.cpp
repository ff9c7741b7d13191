/*
 * Drives the Export menu of a real main window and checks which dialog each command brings up. A
 * data table gives the action text and the class, title and format number expected of its dialog.
 * The dialog is read in a callback while it is open, its values are copied to locals, and these
 * are compared once it has closed. A message box hook installed at the start answers 2, so no box
 * waits for a person; the CelAction test swaps in one that records the texts, then puts the plain
 * one back.
 */
#include "exportanimaticpopup.h"
#include "exportcelactionpopup.h"
#include "exportfinalcutpopup.h"
#include "exportimagepopup.h"
#include "exportquarvpopup.h"
#include "mainwindow.h"
#include "modaldialog.h"
#include "msgbox.h"
#include "panelviewswindow.h"
#include "tapp.h"

#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

// Every action of the Export menu opens its dialog, reset, as a modal dialog of the window.
class TestExportActions : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase()
  {
    QVERIFY(m_root.isValid());
    // Set before the application is set up, so the set-up and the windows after it can find the
    // root inside the temporary folder.
    qputenv("TAVORINROOT", QFile::encodeName(m_root.filePath(QStringLiteral("stuff"))));
    PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_exportactions"));
    setMsgBoxAnswerHook([](const MsgBoxRequest &) { return 2; });
  }

  void cleanupTestCase() { setMsgBoxAnswerHook({}); }

  void exportMenu()
  {
    PanelViewsWindow window;
    QVERIFY(window.open({2, 1}));
    QMenu *menu = nullptr;
    for (QMenu *candidate : window.window->findChildren<QMenu *>())
      if (candidate->title() == QStringLiteral("&Export"))
        menu = candidate;
    QVERIFY(menu);
    QStringList texts;
    for (QAction *action : menu->actions())
      texts << action->text();
    // The whole list is compared, so the order counts too, and a separator would fail the check by
    // adding an empty text.
    QCOMPARE(texts, (QStringList{"&Quicktime Animatic...", "&AVI Animatic...", "&Flash SWF Animatic...",
                                 "&Sketches...", "&Quarv Project...", "&CelAction2D...", "&Final Cut XML..."}));
  }

  void actionsOpenTheirDialogs_data()
  {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialogClass");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("format");
    // The format is the number the animatic dialog must come up with; -1 marks a dialog of another
    // class.
    QTest::newRow("quicktime") << "&Quicktime Animatic..." << "ExportAnimaticPopup" << "Export Animatic" << 0;
    QTest::newRow("avi") << "&AVI Animatic..." << "ExportAnimaticPopup" << "Export Animatic" << 2;
    QTest::newRow("flash") << "&Flash SWF Animatic..." << "ExportAnimaticPopup" << "Export Animatic" << 1;
    QTest::newRow("sketches") << "&Sketches..." << "ExportImagePopup" << "Export Sketches" << -1;
    QTest::newRow("quarv") << "&Quarv Project..." << "ExportQuarvPopup" << "Export Quarv Project" << -1;
    QTest::newRow("celaction") << "&CelAction2D..." << "ExportCelActionPopup" << "Export Cel Action" << -1;
    QTest::newRow("final cut") << "&Final Cut XML..." << "ExportFinalCutPopup" << "Export Final Cut XML" << -1;
  }

  void actionsOpenTheirDialogs()
  {
    QFETCH(QString, action);
    QFETCH(QString, dialogClass);
    QFETCH(QString, title);
    QFETCH(int, format);
    PanelViewsWindow window;
    QVERIFY(window.open({2, 1, 3}));
    FIND_ACTION(command, window.window.get(), action);
    QVERIFY(command->isEnabled());
    QString shownClass;
    QString shownTitle;
    QString to;
    int shownFormat = -1;
    // The callback just collects: a failing QCOMPARE returns from the function it stands in, which
    // would be the lambda and not the test.
    QVERIFY(runModalDialog<ExportPopup>(command, [&](ExportPopup *dialog) {
      shownClass = QString::fromLatin1(dialog->metaObject()->className());
      shownTitle = dialog->windowTitle();
      to = dialog->findChild<QLineEdit *>(QStringLiteral("toField"))->text();
      if (auto *animatic = qobject_cast<ExportAnimaticPopup *>(dialog))
        shownFormat = animatic->getFormat();
    }));
    QCOMPARE(shownClass, dialogClass);
    QCOMPARE(shownTitle, title);
    // {2, 1, 3} makes three scenes with six panels in all, so 3 shows that the range counts
    // scenes.
    QCOMPARE(to, QStringLiteral("3"));
    QCOMPARE(shownFormat, format);
  }

  // The CelAction command knows the open storyboard's file: an export named like it, whose side folder would be
  // the document's own, is refused and writes nothing.
  void celActionKeepsOutOfTheOpenDocument()
  {
    PanelViewsWindow window;
    QVERIFY(window.open({2, 1}));
    // Set before the command runs, so that the dialog can take the open storyboard's folder as its
    // destination.
    TApp::instance()->getPreferences().lastImageExportFolder = window.folder.path();
    QStringList warnings;
    setMsgBoxAnswerHook([&warnings](const MsgBoxRequest &request) {
      warnings << request.text;
      return 2;
    });
    QVERIFY(runModalDialog<ExportCelActionPopup>(findAction(window.window.get(), QStringLiteral("&CelAction2D...")),
                                                 [](ExportCelActionPopup *dialog) {
                                                   dialog->findChild<QLineEdit *>(QStringLiteral("fileNameField"))
                                                       ->setText(QStringLiteral("board"));
                                                   dialog->onExportClicked();
                                                 }));
    // Back to the plain answer before the comparisons, since a failing one leaves the function
    // while the recording hook refers to its local list.
    setMsgBoxAnswerHook([](const MsgBoxRequest &) { return 2; });
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(QStringLiteral("board.c2D")), qPrintable(warnings.first()));
    QVERIFY(!QFileInfo::exists(window.folder.filePath(QStringLiteral("board.c2D"))));
  }

private:
  QTemporaryDir m_root;
};

QTEST_MAIN(TestExportActions)
#include "tst_exportactions.moc"
