#pragma once

// Pictures the program cannot read, made in a test that runs as root.

#include "filebytes.h"

#include <QFile>
#include <QTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// While it lives, files of mode 000 cannot be opened by this thread even when the tests run as root: it takes the
// capabilities that let root read any file out of the thread's effective set, and gives them back when it goes.
// With asOwnerOnly, root also acts on others' files as any user does: in a folder with the sticky bit, it may not
// remove or rename a file that another user owns there, and it may not give a file it makes to another user.
class WithoutReadOverride
{
public:
  explicit WithoutReadOverride(bool asOwnerOnly = false)
  {
    if (syscall(SYS_capget, &m_header, m_saved) != 0)
      return;
    __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (asOwnerOnly)
      reduced[0].effective &= ~((1u << CAP_FOWNER) | (1u << CAP_CHOWN));
    m_active = syscall(SYS_capset, &m_header, reduced) == 0;
  }
  ~WithoutReadOverride()
  {
    if (m_active)
      syscall(SYS_capset, &m_header, m_saved);
  }
  WithoutReadOverride(const WithoutReadOverride &) = delete;
  WithoutReadOverride &operator=(const WithoutReadOverride &) = delete;

private:
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_saved[2]{};
  bool m_active = false;
};

// Makes a picture one the program cannot read: bytes that do not decode, or a mode that lets nobody open it.
inline void makeUnreadable(const QString &picture, bool cannotOpen)
{
  if (cannotOpen)
    QVERIFY(QFile::setPermissions(picture, QFileDevice::Permissions()));
  else
    QVERIFY(FileBytes::write(picture, QByteArray("\x89PNG\r\n\x1a\n but not a picture this program can read")));
}
