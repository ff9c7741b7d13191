#pragma once

#include "threadgate.h"
#include "tthreadpools.h"

#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

// Holds threads of a pool with tasks of its own, as work of a busy program would, until they are let go (all of
// them at the latest when the hold goes). A thread still held 30 s on tells that the test waited for it.
class HeldPoolThreads
{
public:
  HeldPoolThreads(QThreadPool *pool, int threads) : m_threads(threads)
  {
    for (int i = 0; i < threads; ++i)
      TThreadPools::start(pool, [state = m_state] {
        ++state->holding;
        if (!state->gate.tryAcquire(30000))
          state->heldTooLong = true;
      });
  }
  ~HeldPoolThreads() { letGo(m_threads - m_letGo); }
  HeldPoolThreads(const HeldPoolThreads &) = delete;
  HeldPoolThreads &operator=(const HeldPoolThreads &) = delete;

  // Whether every thread is held, waited for 30 s at most.
  bool held() const
  {
    return QTest::qWaitFor([this] { return m_state->holding.load() == m_threads; }, 30000);
  }
  void letGo(int threads)
  {
    for (int i = 0; i < threads; ++i)
      m_state->gate.release();
    m_letGo += threads;
  }
  int threads() const { return m_threads; }
  bool heldTooLong() const { return m_state->heldTooLong.load(); }

private:
  struct State
  {
    ThreadGate gate;
    std::atomic<int> holding{0};
    std::atomic<bool> heldTooLong{false};
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
  int m_threads;
  int m_letGo = 0;
};
