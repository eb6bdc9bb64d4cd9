#pragma once
// The hook of event 13: after a run, the error entries of the run's log as
// HTML, each head line in red and one size larger, then its description lines
// and a rule. Every text from the log is escaped; the view loads nothing.
#include "Converter/Core/cmTask.h"
#include "gui/guiDialog.h"

class QPushButton;

namespace qvx {
class THtmlView;
}

namespace qvx::gui {

// The heading colour, a name every HTML colour parser reads.
constexpr char16_t kMailErrorHeadingColor[] = u"red";

// One entry of a log: its indented description lines, then the line that ends it.
struct TMessageInfo {
  String Description;  // HTML
  String Error;        // HTML
  // Reads the entry that starts at Lines[Pos] and moves Pos past it; true when
  // its ending line begins with "error" (any case).
  bool Read(const TStringList& Lines, std::size_t& Pos);
};

// The dialog's HTML for the error entries of a log's lines.
String MailErrorsHtml(const TStringList& Lines);

class TMailErrorGUIDialog final : public TCustomGUIDialog {
public:
  TMailErrorGUIDialog();

  THtmlView* View;
  QPushButton* btnClose;

protected:
  // 1 without a window when the log cannot be read or the global options
  // turn the log window off.
  std::int32_t Run(void* Sender, TGUIEventData* Data) override;
};

void RegisterMailErrorHook();

}  // namespace qvx::gui
