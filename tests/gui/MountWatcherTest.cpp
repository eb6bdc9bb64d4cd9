#include <gtest/gtest.h>

#include "gui/MountWatcher.h"

namespace qvx::gui {
namespace {

TEST(MountWatcher, ReportsOnlyAChangedSetOfMounts)
{
  QStringList volumes{"/", "/home"};
  int changes = 0;
  TMountWatcher watcher(nullptr, [&volumes] { return volumes; });
  watcher.OnChange = [&changes] { ++changes; };
  const struct {
    QStringList Volumes;
    int Changes;
  } steps[] = {
      {{"/", "/home"}, 0},                // the table was touched, the volumes are the same
      {{"/", "/home", "/media/usb"}, 1},  // a stick was mounted
      {{"/", "/home", "/media/usb"}, 1},
      {{"/", "/home"}, 2},  // and unmounted
  };
  for (const auto& step : steps) {
    volumes = step.Volumes;
    watcher.Check();
    EXPECT_EQ(changes, step.Changes) << volumes.join(' ').toStdString();
  }
}

TEST(MountWatcher, StartsFromTheVolumesQtReports)
{
  // Without a source of its own it asks QStorageInfo, which always knows the root.
  int changes = 0;
  TMountWatcher watcher;
  watcher.OnChange = [&changes] { ++changes; };
  watcher.Check();
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace qvx::gui
