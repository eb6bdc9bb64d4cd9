#pragma once
// The base of the frames that show what the user browses. It turns focus
// changes into one delayed file-changed event, keeps check marks in step with
// the other browse frames over the bus ("file.checked"), and shows a busy
// spinner when a long operation on the window thread lasts more than a second.
#include <functional>
#include <memory>

#include "Common/MessageBusIntf.h"
#include "Common/Timers.h"
#include "Common/xFileList.h"
#include "Common/xXMLIni.h"
#include "Converter/Core/FileFilter.h"
#include "gui/cmFrame.h"

class QMenu;
class QPainter;
class QToolBar;

namespace qvx {
class TxmlNode;
}

namespace qvx::gui {

class TxInfiniteProgress;

enum TBrowseOptionType : unsigned { boOrder = 1u << 0, boNoCheck = 1u << 1 };
using TBrowseOptions = unsigned;  // a set of TBrowseOptionType

// The record of "file.checked": a file (1) or a folder (2) checked or unchecked.
struct TCheckFileData final : TBusData {
  int FType = 1;
  String FFileName;
  std::shared_ptr<TFilterProperties> FData;  // the filter settings of a folder
  bool FChecked = false;
  String FUID;
};

class TBrowseFrame : public TCommonFrame {
public:
  explicit TBrowseFrame(QWidget* Parent = nullptr);
  ~TBrowseFrame() override;

  bool Active() const { return FActive; }
  void SetActive(bool Value) { ActiveChanged(Value); }
  TBrowseOptions Options = 0;
  std::function<void(TBrowseFrame& Sender, const String& FileName)> OnFileChange;
  std::function<void(TBrowseFrame& Sender, const String& FileName, bool Checked)> OnFileCheckChanged;
  std::function<void(TBrowseFrame& Sender, const String& Folder)> OnFolderChange;

  // Reports the file at once, or 500 ms after the last of several quick calls.
  void SetFocusedFile(const String& FileName, bool Immediately);
  const String& FocusedFile() const { return FFileName; }
  // Raises OnFolderChange on a later turn of the event loop, never inside the caller.
  void NotifyFolderChange(const String& Folder);

  // Nested long operations; the spinner shows when one lasts 1000 ms ("BrowseProcess").
  void BeginProcess();
  void EndProcess();
  bool InProcess() const { return FProcessCounter > 0; }
  TxInfiniteProgress* ProcessIndicator() const { return FProcess; }
  // Lets the window process its events when more than Interval ms passed since the last time.
  void ProcessMessagesIfDue(std::int64_t Interval = 100);
  // Times ProcessMessagesIfDue.
  TTimerClock Clock = SteadyClockMSecs;

  // A submenu holding the toolbar's items, made once; the items are shared, so
  // their state (enabled, checked, picture) is the same in both places.
  QMenu& BuildEditItems(QToolBar& Toolbar);
  // The frame's toolbar as a submenu; a frame without a toolbar has none.
  virtual QMenu* EditSubitems() { return nullptr; }
  // A message in an empty list, grey and centred in the top 180 pixels (less
  // twice TopOffset) of Client.
  static void DrawEmptyListText(QPainter& Canvas, const QRect& Client, const String& Text, int TopOffset);

  // Around bulk check changes: "file.check.start" and "file.check.finish".
  void CheckStarting();
  void CheckFinished();

  // Reports a check change to OnFileCheckChanged and to the other frames.
  virtual void FileCheckChanged(const String& FileName, const String& UID, bool Checked);
  virtual void ActiveChanged(bool Value) { FActive = Value; }
  virtual QWidget* ActiveControl() = 0;
  // Fills a job's file list from the user's choice.
  virtual void PopulateList(TFileList& List) = 0;
  virtual void Save(IXMLIni& /*Ini*/) {}
  virtual void Load(IXMLIni& /*Ini*/) {}
  virtual void FilterChanged(const TFilterProperties* Filter) { FFilterProperties = Filter; }
  // Another frame checked or unchecked a file.
  virtual void CheckFile(const String& /*FileName*/, bool /*Check*/) {}
  // Reads the layout element's "options" ("order", "nocheck").
  virtual void Init(TxmlNode* Node);
  virtual int FileCount() const = 0;

protected:
  // A name unique to this frame for a timer of Prefix.
  String TimerName(const String& Prefix) const;

  const TFilterProperties* FFilterProperties = nullptr;
  // The frame is applying or announcing check changes itself.
  bool FIgnoreCheck = false;

private:
  void FocusTimer();
  void ShowProcess();

  const int FNumber;
  bool FActive = false;
  String FFileName;
  int FProcessCounter = 0;
  TxInfiniteProgress* FProcess = nullptr;
  std::int64_t FProcessTick = 0;
  std::unique_ptr<QMenu> FEditItems;
};

}  // namespace qvx::gui
