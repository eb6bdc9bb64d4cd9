#pragma once
// The document pane of an attachment: the engine's document converters turn
// it into HTML (word processing, spreadsheets, presentations, PDF, text...)
// and an HTML panel shows it.
#include <memory>

#include "Converter/Mail/MailMsgIntf.h"
#include "gui/frInfo.h"

class QLabel;

namespace html {
class IHtDocumentConverter;
}

namespace qvx {
class THtPanel;
}

namespace qvx::gui {

// The large grey "Can not preview attachment" filling the parent, hidden.
QLabel* NewErrorLabel(QWidget& Parent);

class TMailAttachmentHCLFrame : public TInfoFrame {
public:
  explicit TMailAttachmentHCLFrame(QWidget* Parent = nullptr);

  // The converter of the file's extension; only a name without extension
  // has its content asked for its format. None when there is none.
  static std::shared_ptr<html::IHtDocumentConverter> FindConverter(const String& AFileName, TStream& AStream);
  // Shows the attachment's contents as the converter's HTML, or "Can not
  // preview attachment".
  void Open(const IMailAttachPtr& Attach, html::IHtDocumentConverter& Converter);
  void ShowError();

  QLabel* lbError;
  THtPanel* FView;
};

}  // namespace qvx::gui
