#include "gui/MountWatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QStorageInfo>

namespace qvx::gui {

namespace {

QStringList MountedRoots()
{
  QStringList roots;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) roots.push_back(volume.rootPath());
  roots.sort();
  return roots;
}

}  // namespace

TMountWatcher::TMountWatcher(QObject* Parent, TVolumeSource Source)
    : QObject(Parent), FSource(Source ? std::move(Source) : TVolumeSource(MountedRoots))
{
  FVolumes = FSource();
  FHandle = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (FHandle < 0) return;  // no procfs: mounts are then seen only when the tree is read again
  FNotifier = new QSocketNotifier(FHandle, QSocketNotifier::Exception, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { Check(); });
}

TMountWatcher::~TMountWatcher()
{
  delete FNotifier;
  if (FHandle >= 0) ::close(FHandle);
}

void TMountWatcher::Check()
{
  QStringList volumes = FSource();
  if (volumes == FVolumes) return;
  FVolumes = std::move(volumes);
  if (OnChange) OnChange();
}

}  // namespace qvx::gui
