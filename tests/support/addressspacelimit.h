#pragma once

#include "sanitizedbuild.h"

#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

// Lets the process map at most headroom bytes more than it maps now, while the object lives: an allocation past
// that fails as on a machine short of memory.
class AddressSpaceLimit
{
public:
  explicit AddressSpaceLimit(qint64 headroom)
  {
#if defined(SANITIZED_BUILD)
    // A sanitizer maps its shadow memory and keeps freed memory aside: the address space says nothing of what a
    // read needs, and a limit on it makes the sanitizer's own allocations fail.
    Q_UNUSED(headroom);
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (getrlimit(RLIMIT_AS, &m_saved) != 0 || !statm.open(QIODevice::ReadOnly))
      return;
    const qint64 mapped = statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
    rlimit limit = m_saved;
    limit.rlim_cur = rlim_t(mapped + headroom);
    m_active = mapped > 0 && (m_saved.rlim_max == RLIM_INFINITY || limit.rlim_cur <= m_saved.rlim_max) &&
               setrlimit(RLIMIT_AS, &limit) == 0;
#endif
  }
  ~AddressSpaceLimit()
  {
    if (m_active)
      setrlimit(RLIMIT_AS, &m_saved);
  }
  AddressSpaceLimit(const AddressSpaceLimit &) = delete;
  AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

  bool isActive() const { return m_active; }

private:
  rlimit m_saved{};
  bool m_active = false;
};
