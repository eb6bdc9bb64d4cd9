#pragma once
// The dialog that shows a long folder enumeration on the window thread: the
// folder being read, the number of files found, a spinner and Cancel. It
// appears only when the enumeration is still running after half a second, and
// it keeps the window responsive by pumping its events at most every 200 ms.

#include "Common/Timers.h"
#include "Common/xTypes.h"
#include "gui/cmDialog.h"

class QLabel;
class QPushButton;

namespace qvx {
class IFileEnum;
class TFileList;
}  // namespace qvx

namespace qvx::gui {

class TxInfiniteProgress;

// Count with thousands separators of the user's locale and at least two digits,
// a space and the translation of "files found".
String FormatFilesFound(std::int64_t Count);

class TCustomEnumerateProgressDialog : public TCommonDialog {
public:
  // While the dialog shows, the rest of the program (MainWindow, its parent, may be none)
  // takes no input; Clock times the pumping.
  explicit TCustomEnumerateProgressDialog(QWidget* MainWindow, TTimerClock Clock = SteadyClockMSecs);
  ~TCustomEnumerateProgressDialog() override;

  // bCancel is set when the user asked to stop.
  void ShowProgress(const String& Folder, std::int64_t Count, bool& bCancel);

  QPushButton* CancelButton() const { return btnCancel; }
  QLabel* FoundLabel() const { return lbFound; }
  QLabel* FolderLabel() const { return lbFolder; }
  // The spinner; none until the dialog first shows.
  TxInfiniteProgress* Spinner() const { return Progress; }

protected:
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;

private:
  void ShowDelayed();

  TTimerClock FClock;
  QWidget* pnBkgnd;
  QLabel* lbProcessing;
  QLabel* lbFolder;
  QLabel* lbFound;
  QWidget* pnProgress;
  QPushButton* btnCancel;
  TxInfiniteProgress* Progress = nullptr;
  bool FCancel = false;
  std::int64_t FLastTick = 0;
};

class TEnumerateFilesProgressDialog final : public TCustomEnumerateProgressDialog {
public:
  explicit TEnumerateFilesProgressDialog(QWidget* MainWindow, TTimerClock Clock = SteadyClockMSecs);
  // Reports the number of files in List (not owned) on each of Enum's progress calls.
  void Open(const TFileList* List, IFileEnum& Enum);
  void EnumProgress(const String& Folder, bool& bCancel);

private:
  const TFileList* FList = nullptr;
};

}  // namespace qvx::gui
