#pragma once

// Makes Qt's warnings of a window repainted inside its own paint fail the test under way: "QWidget::repaint:
// Recursive repaint detected" and "QBackingStore::endPaint() called with active painter". Call it once the test
// run has started (in initTestCase): Qt Test installs its own message handler as it starts, and this one hands every
// message on to it. Outside a test function (a benchmark) it only hands them on.

#include <QString>
#include <QTest>
#include <QtGlobal>

namespace PaintWarnings
{
inline QtMessageHandler &handedOnTo()
{
  static QtMessageHandler previous = nullptr;
  return previous;
}

inline void failOnThem()
{
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  handedOnTo() = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (handedOnTo())
      handedOnTo()(type, context, text);
    if (type == QtWarningMsg && QTest::currentTestFunction() && (text.contains(QLatin1String("Recursive repaint")) ||
                                 text.contains(QLatin1String("endPaint() called with active painter"))))
      QTest::qFail(qPrintable(text), context.file ? context.file : __FILE__, context.file ? context.line : __LINE__);
  });
}
} // namespace PaintWarnings
