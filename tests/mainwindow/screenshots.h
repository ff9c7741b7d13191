#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

// Saves the widget's picture under name in the folder that TAVORIN_SCREENSHOTS names, when it names one, for a
// person to look at what a layout test measured.
inline void keepScreenshot(QWidget *widget, const QString &name)
{
  const QString folder = qEnvironmentVariable("TAVORIN_SCREENSHOTS");
  if (folder.isEmpty())
    return;
  QDir().mkpath(folder);
  QVERIFY(widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}
