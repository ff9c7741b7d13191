#pragma once

#include <atomic>
#include <utility>

// Base of the reference-counted model objects. A new object starts with count 0; whoever stores a pointer
// adds a reference and releases it when it lets the pointer go; the last release destroys the object.
// The count is atomic because thumbnail and player workers hold references too.
class TSmartObject
{
public:
  TSmartObject() = default;
  TSmartObject(const TSmartObject &) : m_refCount(0) {}
  TSmartObject &operator=(const TSmartObject &) { return *this; }
  virtual ~TSmartObject() = default;

  void addRef() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
  void release() const
  {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
      destroy();
  }
  int getRefCount() const { return m_refCount.load(std::memory_order_acquire); }

protected:
  // Called by the last release. QObject-based objects override this to delete themselves on their own thread.
  // Defined out of line: inlined into callers that own a QObject-first subclass, GCC misreads the delete
  // through the secondary base as freeing a non-heap pointer.
  virtual void destroy() const;

private:
  mutable std::atomic<int> m_refCount{0};
};

// Intrusive counted pointer over a TSmartObject.
template <class T>
class TSmartPointerT
{
public:
  TSmartPointerT() = default;
  TSmartPointerT(T *p) : m_pointer(p)
  {
    if (m_pointer)
      m_pointer->addRef();
  }
  TSmartPointerT(const TSmartPointerT &other) : TSmartPointerT(other.m_pointer) {}
  TSmartPointerT(TSmartPointerT &&other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
  template <class U>
  TSmartPointerT(const TSmartPointerT<U> &other) : TSmartPointerT(other.getPointer())
  {
  }
  ~TSmartPointerT()
  {
    if (m_pointer)
      m_pointer->release();
  }

  TSmartPointerT &operator=(TSmartPointerT other) noexcept
  {
    std::swap(m_pointer, other.m_pointer);
    return *this;
  }

  T *getPointer() const { return m_pointer; }
  T *operator->() const { return m_pointer; }
  T &operator*() const { return *m_pointer; }
  explicit operator bool() const { return m_pointer != nullptr; }
  bool operator!() const { return m_pointer == nullptr; }
  bool operator==(const TSmartPointerT &o) const { return m_pointer == o.m_pointer; }
  bool operator!=(const TSmartPointerT &o) const { return m_pointer != o.m_pointer; }
  bool operator==(const T *p) const { return m_pointer == p; }
  bool operator!=(const T *p) const { return m_pointer != p; }

private:
  T *m_pointer = nullptr;
};
