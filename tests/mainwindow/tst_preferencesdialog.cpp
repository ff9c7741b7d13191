/*
 * Opens the preferences dialog from the main window's menu and checks what OK stores and what
 * Cancel leaves alone. The dialog is modal, so each test passes its steps as a callback that runs
 * while the dialog is open, and looks at the results after it has closed. The settings and the
 * application's preferences are shared between tests, so tests that change preferences put values
 * back at their end.
 */
#include "modaldialog.h"
#include "panelinfobar.h"
#include "panelviewswindow.h"
#include "preferencespopup.h"
#include "programfolders.h"
#include "timecodeformat.h"
#include "timewidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace
{
// Looks a button up by its object name, which therefore has to match the one set in the dialog;
// null when there is none.
QPushButton *button(QWidget *dialog, const char *name)
{
  return dialog->findChild<QPushButton *>(QLatin1String(name));
}

QVariant storedLanguage()
{
  // An invalid value means that no language was ever written, which differs from a stored
  // "English".
  return QSettings().value(QStringLiteral("Preferences/Language"));
}
}

// The preferences dialog reached through "&Preferences..." of the main window: the languages of the
// translation folders, what OK applies and the views show, and what Cancel leaves alone.
class TestPreferencesDialog : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void languagesComeFromTheTranslationFolders();
  void languageIsWrittenOnlyOnOk();
  void durationsFollowTheFormat();
  void cancelKeepsEveryPreference();
  void markerInterval_data();
  void markerInterval();

private:
  bool openPreferences(PanelViewsWindow &window, const std::function<void(PreferencesPopup *)> &work);

  // Holds the program folders for all tests and is deleted together with the test object.
  QTemporaryDir m_root;
};

void TestPreferencesDialog::initTestCase()
{
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  // Registers the icon resources by hand, which Qt needs when they are linked in from a static
  // library.
  Q_INIT_RESOURCE(icons);
  const QDir translations(m_root.filePath(QStringLiteral("stuff/config/loc")));
  QVERIFY(translations.mkpath(QStringLiteral("français")));
  QVERIFY(translations.mkpath(QStringLiteral("deutsch")));
  // A plain file beside the language folders: it must not turn up as a language.
  QFile file(translations.filePath(QStringLiteral("readme.txt")));
  QVERIFY(file.open(QIODevice::WriteOnly));
}

bool TestPreferencesDialog::openPreferences(PanelViewsWindow &window,
                                            const std::function<void(PreferencesPopup *)> &work)
{
  return runModalDialog<PreferencesPopup>(findAction(window.window.get(), QStringLiteral("&Preferences...")), work);
}

void TestPreferencesDialog::languagesComeFromTheTranslationFolders()
{
  PanelViewsWindow window;
  QStringList items;
  QVERIFY(openPreferences(window, [&items](PreferencesPopup *dialog) {
    auto *languages = dialog->findChild<QComboBox *>(QStringLiteral("languageCombo"));
    for (int i = 0; i < languages->count(); ++i)
      items << languages->itemText(i);
  }));
  // English heads the list although it has no folder; the two folders follow in alphabetical
  // order.
  QCOMPARE(items, QStringList({"English", "deutsch", "français"}));
}

void TestPreferencesDialog::languageIsWrittenOnlyOnOk()
{
  PanelViewsWindow window;
  // Returns the language shown on opening, read before the new one is picked. Each call thus
  // reports what the earlier ones stored.
  const auto choose = [&](const QString &language, const char *buttonName) {
    QString shown;
    const bool opened = openPreferences(window, [&](PreferencesPopup *dialog) {
      auto *languages = dialog->findChild<QComboBox *>(QStringLiteral("languageCombo"));
      shown = languages->currentText();
      languages->setCurrentText(language);
      button(dialog, buttonName)->click();
    });
    // A text that is no language makes the comparison fail with a telling message if the dialog
    // never opened.
    return opened ? shown : QStringLiteral("no dialog");
  };
  QCOMPARE(choose(QStringLiteral("français"), "cancelButton"), QStringLiteral("English"));
  QVERIFY(!storedLanguage().isValid());
  QCOMPARE(choose(QStringLiteral("français"), "okButton"), QStringLiteral("English"));
  QCOMPARE(storedLanguage().toString(), QStringLiteral("français"));
  QCOMPARE(choose(QStringLiteral("deutsch"), "cancelButton"), QStringLiteral("français"));
  QCOMPARE(storedLanguage().toString(), QStringLiteral("français"));
  // A stored name that is no translation folder shows English.
  QSettings().setValue(QStringLiteral("Preferences/Language"), QStringLiteral("../loc/deutsch"));
  // As a path, the stored name would lead to the existing deutsch folder. English must be shown
  // all the same, so the name has to match an entry of the list.
  QCOMPARE(choose(QStringLiteral("deutsch"), "cancelButton"), QStringLiteral("English"));
}

void TestPreferencesDialog::durationsFollowTheFormat()
{
  PanelViewsWindow window;
  QVERIFY(window.open({3}));
  TApp *app = TApp::instance();
  // Starts from a format other than the one picked below, so that a change can be seen.
  app->setTimeCodeFormat(2);
  app->getPreferences().defaultPanelDuration = 30;
  QString shownBeforeOk;
  QVERIFY(openPreferences(window, [&](PreferencesPopup *dialog) {
    auto *duration = dialog->findChild<TimeWidget *>(QStringLiteral("defaultDurationField"));
    QCOMPARE(duration->text(), TimeCode::toText(30, 12, 2, TimeCode::Field));
    dialog->findChild<QComboBox *>(QStringLiteral("timeCodeCombo"))->setCurrentIndex(3);
    // Read before OK: the field in the dialog follows the chosen format at once.
    shownBeforeOk = duration->text();
    dialog->findChild<QRadioButton *>(QStringLiteral("topButton"))->setChecked(true);
    button(dialog, "okButton")->click();
  }));
  // A failed check inside the callback leaves only the callback, so the failure has to be picked
  // up here to stop the test.
  QVERIFY(!QTest::currentTestFailed());
  QCOMPARE(shownBeforeOk, TimeCode::toText(30, 12, 3, TimeCode::Field));
  QCOMPARE(app->getTimeCodeFormat(), 3);
  QCOMPARE(app->getPreferences().animaticLabelPosition, qint16(1));
  for (int k = 0; k < 3; ++k) {
    Halvern::Panel *panel = window.panel(k);
    QCOMPARE(window.view(k)->getBar()->timeWidget->text(),
             TimeCode::toText(panel->getDuration(), 12, 3, TimeCode::Field));
  }
  // The next opening shows what OK stored.
  QVERIFY(openPreferences(window, [](PreferencesPopup *dialog) {
    QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("timeCodeCombo"))->currentIndex(), 3);
    QVERIFY(dialog->findChild<QRadioButton *>(QStringLiteral("topButton"))->isChecked());
  }));
  // These preferences belong to the application and not to the window, so they would carry over
  // into the tests that follow.
  app->setTimeCodeFormat(2);
  app->getPreferences().animaticLabelPosition = 0;
  app->getPreferences().defaultPanelDuration = 5;
}

void TestPreferencesDialog::cancelKeepsEveryPreference()
{
  PanelViewsWindow window;
  TApp *app = TApp::instance();
  // Has to be a copy. A reference, like the one taken after the dialog, would compare the
  // preferences with themselves.
  const Preferences before = app->getPreferences();
  QVERIFY(openPreferences(window, [](PreferencesPopup *dialog) {
    dialog->findChild<QComboBox *>(QStringLiteral("timeCodeCombo"))->setCurrentIndex(0);
    dialog->findChild<QComboBox *>(QStringLiteral("sceneNumberingCombo"))->setCurrentIndex(3);
    dialog->findChild<QSpinBox *>(QStringLiteral("undoLevelsField"))->setValue(3);
    dialog->findChild<QCheckBox *>(QStringLiteral("exportObjectBox"))->setChecked(true);
    dialog->findChild<QLineEdit *>(QStringLiteral("markerIntervalField"))->setText(QStringLiteral("7"));
    // Leaves with Escape, which has to discard the edits just as the cancel button does.
    QTest::keyClick(dialog, Qt::Key_Escape);
  }));
  const Preferences &after = app->getPreferences();
  QCOMPARE(after.timeCode, before.timeCode);
  QCOMPARE(after.sceneNumbering, before.sceneNumbering);
  QCOMPARE(after.undoLevels, before.undoLevels);
  QCOMPARE(after.exportObject, before.exportObject);
  QCOMPARE(after.markerInterval, before.markerInterval);
  QVERIFY(!storedLanguage().isValid());
}

void TestPreferencesDialog::markerInterval_data()
{
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("stored");
  // Input that gives no usable interval keeps the previous value, which the test sets to 12; 0
  // counts as such input, while 100 is still accepted.
  QTest::newRow("emptied") << "" << 12;
  QTest::newRow("zero") << "0" << 12;
  QTest::newRow("in range") << "25" << 25;
  QTest::newRow("largest") << "100" << 100;
}

void TestPreferencesDialog::markerInterval()
{
  QFETCH(QString, typed);
  QFETCH(int, stored);
  PanelViewsWindow window;
  TApp::instance()->getPreferences().markerInterval = 12;
  QVERIFY(openPreferences(window, [&typed](PreferencesPopup *dialog) {
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("markerIntervalField"));
    QCOMPARE(field->text(), QStringLiteral("12"));
    field->selectAll();
    // The field is emptied with a key and filled by typing, so the input passes through the
    // field's own checks as a user's would. In the first row nothing is typed after that, and OK
    // meets an empty field.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    button(dialog, "okButton")->click();
  }));
  QVERIFY(!QTest::currentTestFailed());
  QCOMPARE(TApp::instance()->getPreferences().markerInterval, stored);
  TApp::instance()->getPreferences().markerInterval = 10;
}

QTEST_MAIN(TestPreferencesDialog)
#include "tst_preferencesdialog.moc"
