#pragma once
// Mounts appearing and disappearing. The kernel marks /proc/self/mountinfo
// with an exceptional condition (POLLPRI) whenever the mount table changes;
// procfs sends no inotify events, so a QFileSystemWatcher on it would stay
// silent, and polling would only add a delay. On each mark the volumes Qt
// reports (QStorageInfo::mountedVolumes) are compared with the last ones.
#include <QObject>
#include <QStringList>
#include <functional>

class QSocketNotifier;

namespace qvx::gui {

class TMountWatcher final : public QObject {
public:
  // The root paths of the mounted volumes, sorted.
  using TVolumeSource = std::function<QStringList()>;
  // Source: the volumes to compare; the default asks QStorageInfo.
  explicit TMountWatcher(QObject* Parent = nullptr, TVolumeSource Source = {});
  ~TMountWatcher() override;

  // Compares the volumes with the last ones; OnChange runs when they differ.
  void Check();
  std::function<void()> OnChange;

private:
  TVolumeSource FSource;
  QStringList FVolumes;
  int FHandle = -1;
  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace qvx::gui
