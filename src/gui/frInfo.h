#pragma once
// The base of every preview pane: the message view of the main window and the
// panes of attachments. A host tells it which file to show (FileChanged) and
// lets it keep its own settings under "Desktop\Info"; it may fill the hidden
// toolbar panel in the pane's top right corner.
#include <functional>
#include <utility>

#include "Common/xXMLIni.h"
#include "gui/cmFrame.h"

class QSplitter;

namespace qvx::gui {

class TInfoFrame : public TCommonFrame {
public:
  explicit TInfoFrame(QWidget* Parent = nullptr);
  // Shows the file; an empty name means nothing is to be shown. The base
  // keeps the name.
  virtual void FileChanged(const String& FileName) { FFileName = FileName; }
  // The host's folder changed.
  virtual void FolderChanged() {}
  virtual void Save(IXMLIni& /*Ini*/) {}
  virtual void Load(IXMLIni& /*Ini*/) {}
  // The file shown; empty when none.
  const String& FileName() const { return FFileName; }
  // The name the pane shows for the file when the file is a copy (an
  // attachment's temporary file); empty: the file's own name.
  void SetDisplayName(String Value) { FDisplayName = std::move(Value); }
  const String& DisplayName() const { return FDisplayName; }

  // Hidden until a host puts a toolbar into it; kept in the top right corner.
  QWidget* pnToolbar;
  // The splitter between the list and the pane when the main window's layout
  // makes the pane sizeable; the main window owns it. Null otherwise.
  QSplitter* Splitter = nullptr;
  // The user asked to open the shown file with its default program.
  std::function<void(TInfoFrame& Sender)> OnOpenFile;

protected:
  void DoOpenFile();
  // Keeps pnToolbar flush with the right edge at the top, in front.
  void FrameResize();
  void resizeEvent(QResizeEvent* Event) override;

private:
  String FFileName, FDisplayName;
};

}  // namespace qvx::gui
