#pragma once
// The base of the frame in the main window's preview pane: it shows the file
// the list reports, keeps its own settings under "Desktop\Info", and owns no
// splitter (the main form gives it the one between list and pane).
#include "Common/xXMLIni.h"
#include "gui/cmFrame.h"

class QSplitter;

namespace qvx::gui {

class TInfoFrame : public TCommonFrame {
public:
  using TCommonFrame::TCommonFrame;
  // Shows the file; an empty name clears the pane.
  virtual void FileChanged(const String& FileName) = 0;
  const String& FileName() const { return FFileName; }
  virtual void Load(IXMLIni& /*Ini*/) {}
  virtual void Save(IXMLIni& /*Ini*/) {}
  bool ExpandAttachments = true;

protected:
  String FFileName;
};

}  // namespace qvx::gui
