/*
 * Checks the reference counting of TSmartObject and TSmartPointerT, by the count an object reports
 * and by a counter its destructor raises. Each test keeps that counter in a local int declared
 * before the pointers, so it outlives the objects that write to it.
 */
#include "tsmartobject.h"

#include <QTest>

#include <utility>
#include <vector>

namespace
{
class Counted : public TSmartObject
{
public:
  explicit Counted(int *destroyed) : m_destroyed(destroyed) {}
  ~Counted() override { ++*m_destroyed; }

private:
  // Not owned; a copied object shares its source's counter.
  int *m_destroyed;
};

class Derived : public Counted
{
public:
  using Counted::Counted;
};

using CountedP = TSmartPointerT<Counted>;
}

class TestSmartObject : public QObject
{
  Q_OBJECT

private slots:
  void newObjectStartsAtZero()
  {
    int destroyed = 0;
    Counted *object = new Counted(&destroyed);
    QCOMPARE(object->getRefCount(), 0);
    object->addRef();
    object->addRef();
    QCOMPARE(object->getRefCount(), 2);
    object->release();
    QCOMPARE(destroyed, 0);
    // Takes the count from 1 to 0, which deletes the object, so only the counter may be read
    // afterwards.
    object->release();
    QCOMPARE(destroyed, 1);
  }

  void copiesAndMovesCount()
  {
    int destroyed = 0;
    {
      CountedP a(new Counted(&destroyed));
      QCOMPARE(a->getRefCount(), 1);
      CountedP b = a;
      QCOMPARE(a->getRefCount(), 2);
      QVERIFY(a == b);
      CountedP c = std::move(b);
      QVERIFY(!b);
      QCOMPARE(a->getRefCount(), 2);
      CountedP d;
      d = c;
      QCOMPARE(a->getRefCount(), 3);
      d = std::move(c);
      QVERIFY(!c);
      QCOMPARE(a->getRefCount(), 2);
      // Self-assignment must neither drop nor add a reference.
      d = d;
      QCOMPARE(a->getRefCount(), 2);
      // Four copies on top of a and d: 2 + 4 = 6.
      std::vector<CountedP> list(4, a);
      QCOMPARE(a->getRefCount(), 6);
      list.clear();
      QCOMPARE(a->getRefCount(), 2);
      // The moves emptied b and c, so a and d drop the last two references as the scope ends.
      QCOMPARE(destroyed, 0);
    }
    QCOMPARE(destroyed, 1);
  }

  void reassignReleasesTheOldObject()
  {
    int destroyedA = 0;
    int destroyedB = 0;
    CountedP p(new Counted(&destroyedA));
    p = new Counted(&destroyedB);
    QCOMPARE(destroyedA, 1);
    QCOMPARE(p->getRefCount(), 1);
    p = CountedP();
    QCOMPARE(destroyedB, 1);
    QVERIFY(p.getPointer() == nullptr);
  }

  void lastReleaseThroughBaseDestroysDerived()
  {
    int destroyed = 0;
    TSmartPointerT<Derived> derived(new Derived(&destroyed));
    CountedP base = derived;
    QCOMPARE(base->getRefCount(), 2);
    QVERIFY(base == derived.getPointer());
    // The base pointer still holds one of the two references, so the object survives.
    derived = TSmartPointerT<Derived>();
    QCOMPARE(destroyed, 0);
    base = CountedP();
    QCOMPARE(destroyed, 1);
  }

  void copiedObjectHasItsOwnCount()
  {
    int destroyed = 0;
    CountedP a(new Counted(&destroyed));
    // Were the count copied too, b would start at 2 and its reset would destroy nothing.
    CountedP b(new Counted(*a));
    QCOMPARE(a->getRefCount(), 1);
    QCOMPARE(b->getRefCount(), 1);
    b = CountedP();
    QCOMPARE(destroyed, 1);
    QCOMPARE(a->getRefCount(), 1);
  }
};

QTEST_GUILESS_MAIN(TestSmartObject)
#include "tst_smartobject.moc"
