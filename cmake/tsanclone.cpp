// Linked into every program of the ThreadSanitizer build (see the top CMakeLists.txt).
//
// Qt starts a QProcess's child with clone(CLONE_VM | CLONE_VFORK): until it execs, the child runs in the parent's
// memory and with the starting thread's own thread-local data. The sanitizer's clone runs its after-fork steps in
// such a child too, and they land on the parent: the thread that started the process stops counting its locks,
// hand-overs and accesses for the rest of the run, and every other thread is then reported as racing with what that
// thread wrote before. A child sharing the parent's memory is started here without those steps; one with memory of
// its own still goes through the sanitizer.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...)
{
  // The C library's clone reads the three arguments after argument only when flags ask for them.
  va_list rest;
  va_start(rest, argument);
  pid_t *parentTid = va_arg(rest, pid_t *);
  void *tls = va_arg(rest, void *);
  pid_t *childTid = va_arg(rest, pid_t *);
  va_end(rest);
  using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
  static const Clone sanitizers = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
  static const Clone system =
      reinterpret_cast<Clone>(dlsym(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD), "clone"));
  const Clone chosen = (flags & CLONE_VM) ? system : sanitizers;
  return chosen(function, stack, flags, argument, parentTid, tls, childTid);
}
