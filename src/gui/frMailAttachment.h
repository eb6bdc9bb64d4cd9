#pragma once
// The page of one attachment in the message view: when it is first shown it
// chooses a pane by the attachment's name (PDF, attached message or contact
// card, documents the converters read) and hands it the attachment, or says
// "Can not preview attachment".
#include "Converter/Mail/MailMsgIntf.h"
#include "gui/cmFrame.h"

class QLabel;

namespace qvx::gui {

class TInfoFrame;

class TMailAttachmentFrame : public TCommonFrame {
public:
  explicit TMailAttachmentFrame(QWidget* Parent = nullptr);
  // Deletes the temporary copy.
  ~TMailAttachmentFrame() override;

  // Shows the attachment; a page is opened once.
  void Open(const IMailAttachPtr& Attach);
  // True once opened.
  bool IsLoaded() const { return FIsLoaded; }
  // The pane in use; none when no pane took the attachment.
  TInfoFrame* InfoFrame() const { return FInfoFrame; }
  // The temporary copy of the contents; empty when none was written.
  const String& TempFile() const { return FTempFile; }

  QLabel* lbError;

private:
  // Chooses, creates and fills a pane; false when none fits.
  bool SelectInfoFrame(const IMailAttachPtr& Attach);
  // Writes the contents into a new file of the private temporary folder, once.
  void SaveTempFile();
  void DeleteTempFile();
  // The panes' request to open the attachment with its program: a copy that
  // outlives the page and the run (the user may save edits in it).
  void OpenCopy();
  void ShowError();

  TInfoFrame* FInfoFrame = nullptr;
  String FTempFile;
  bool FIsLoaded = false;
  IMailAttachPtr FAttach;
};

}  // namespace qvx::gui
