#pragma once

#include "activewindow.h"
#include "modalanswer.h"
#include "storyboardsettingspopup.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

// New in a shown main window (Ctrl+N), its storyboard settings answered with 24 frames a second and a canvas
// size. The shortcut is pressed once the window is active (a dialog that just closed, such as an opening's
// progress, gives the activation back through the event loop). True when the dialog came and the window is active
// again: the program gives the window back its activation when the dialog closes, and the helper makes sure of
// it, as the window tests under X need no other.
inline bool newStoryBoardInWindow(QWidget *window, const QSize &canvas = QSize(160, 120))
{
  if (!ActiveWindow::waitFor(window))
    return false;
  const ModalAnswer<StoryboardSettingsPopup> answer([&](StoryboardSettingsPopup *dialog) {
    dialog->findChild<QSpinBox *>(QStringLiteral("frameRateField"))->setValue(24);
    dialog->findChild<QLineEdit *>(QStringLiteral("widthField"))->setText(QString::number(canvas.width()));
    dialog->findChild<QLineEdit *>(QStringLiteral("heightField"))->setText(QString::number(canvas.height()));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
  });
  QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
  return ActiveWindow::waitFor(window) && answer.seen();
}
