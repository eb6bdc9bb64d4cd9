#pragma once
// The attachment tape above the message body: the card of the attachment
// chosen in the header block, with Save, Save all and Print beside it.
#include <QFrame>
#include <functional>
#include <map>
#include <vector>

#include "Converter/Mail/MailMsgIntf.h"
#include "gui/TapeGrid.h"

class QAction;
class QToolBar;

namespace qvx::gui {

// The colours of format labels, by format (extension without its dot).
class TFormatColors {
public:
  // The colour labels every format of Exts; letter case does not matter.
  void AddFormat(const QColor& Color, const std::vector<String>& Exts);
  // The format's colour; #A9A9A9 for a format without one.
  QColor Color(const String& Format) const;

private:
  std::vector<QColor> FColors;
  std::map<String, std::size_t> FFormats;  // upper-cased format -> index into FColors
};

// Where Print sends a document: its title, bytes and MIME type.
using TAttachPrintSink = std::function<void(const String& Title, const TBytes& Data, const char* MimeType)>;

class TMailAttachmentTapeFrame : public QFrame {
public:
  explicit TMailAttachmentTapeFrame(QWidget* Parent = nullptr);

  // Shows the attachment's card (the only one) and the tape itself.
  void Build(const IMailAttachPtr& Attach);
  const IMailAttachPtr& Attach() const { return FAttach; }

  // The save dialog for the attachment.
  void miSaveClick();
  // The attachment to the program's printer when it is a PDF, a PNG, JPEG,
  // TIFF or GIF picture or text; otherwise "Can not print document". A
  // picture Qt reads goes as a page with the picture at its size.
  void miPrintClick();

  TTapeGrid* View;
  QWidget* pnToolbar;
  QToolBar* tbAttach;
  QAction* miSave;
  // Bound by the message view to its saving of every attachment.
  QAction* miSaveAll;
  QAction* miPrint;
  // The program's printer (CurrentPrinterSettings) through the print sink
  // (PrintPdf) unless set.
  TAttachPrintSink PrintSink;

private:
  TFormatColors FColors;
  IMailAttachPtr FAttach;
};

}  // namespace qvx::gui
