#pragma once

// The rows of a long test table shared among ctest entries that run side by side. A test whose source holds a line
// "// ctest groups <n>" is registered as n entries, <folder>.<feature>.1 to .<n> (tests/CMakeLists.txt), each
// running the test with TAVORIN_TEST_GROUP=<k>/<n>; its table keeps the rows of group k. Run by hand without the
// variable, the test keeps every row.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace TestGroup
{
// Whether this run keeps the table's row of that index (from 0): every n-th row, from the (k - 1)-th.
inline bool keepsRow(int row)
{
  const QByteArray group = qgetenv("TAVORIN_TEST_GROUP");
  if (group.isEmpty())
    return true;
  const QList<QByteArray> parts = group.split('/');
  bool kOk = false, nOk = false;
  const int k = parts.value(0).toInt(&kOk);
  const int n = parts.value(1).toInt(&nOk);
  if (parts.size() != 2 || !kOk || !nOk || n < 1 || k < 1 || k > n)
    qFatal("TAVORIN_TEST_GROUP is \"%s\", not <k>/<n> with 1 <= k <= n", group.constData());
  return row % n == k - 1;
}
} // namespace TestGroup
