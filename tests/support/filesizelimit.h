#pragma once

// Limits the size of every file the process writes while it lives, so that a write past the limit fails as on a
// full disk ("File too large"), the limit coming midway through whatever the test writes.

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    // Without this the write past the limit would end the process instead of failing.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
  rlimit saved{};
};
