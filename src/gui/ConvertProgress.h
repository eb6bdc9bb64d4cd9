#pragma once
// The progress of a conversion run on the main window's status bar: the run's
// caption, a bar of the files done and, for the double style, a second bar
// for the current file. The run happens on the window thread, so each step
// repaints the view at once instead of waiting for the event loop.
#include <QWidget>

#include "Converter/Core/ConvMan.h"

class QLabel;
class QProgressBar;

namespace qvx::gui {

class TConvertProgressView final : public QWidget {
public:
  explicit TConvertProgressView(QWidget* Parent = nullptr);

  // Shows the view for a run of Total files with the convert's progress settings.
  void Start(const TProgressProperties& Progress, int Total);
  // File Index (0-based) of Total is being converted.
  void FileProgress(int Index, int Total);
  // The current file's own progress, 0 to 100; a negative value is no news.
  void TaskProgress(int Percent);
  void Stop();
  // "Caption: n of m", the text the tray icon shows as its tool tip.
  QString StatusText() const;

  QLabel* lbCaption;
  QProgressBar* pbFiles;
  QProgressBar* pbFile;

private:
  void Step();
  QString FCaption;
};

}  // namespace qvx::gui
