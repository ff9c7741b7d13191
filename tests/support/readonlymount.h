#pragma once

// A folder made read-only for real while this lives: the folder is bound over itself and the binding remounted
// read-only, as a snapshot, an archive disc or a read-only share are. It needs a test that may mount (root); where
// it may not, isValid() is false and the test skips.

#include <QProcess>
#include <QString>
#include <QStringList>

class ReadOnlyMount
{
public:
  explicit ReadOnlyMount(const QString &folder) : m_folder(folder)
  {
    if (!run({QStringLiteral("--bind"), m_folder, m_folder}))
      return;
    m_bound = true;
    m_valid = run({QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), m_folder});
  }
  ~ReadOnlyMount()
  {
    if (m_bound)
      QProcess::execute(QStringLiteral("umount"), {m_folder});
  }
  ReadOnlyMount(const ReadOnlyMount &) = delete;
  ReadOnlyMount &operator=(const ReadOnlyMount &) = delete;

  bool isValid() const { return m_valid; }

private:
  static bool run(const QStringList &arguments)
  {
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels);
    mount.start(QStringLiteral("mount"), arguments);
    return mount.waitForFinished(60000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
  }

  QString m_folder;
  bool m_bound = false;
  bool m_valid = false;
};
