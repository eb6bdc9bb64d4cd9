#pragma once
// The message pane of the main window, for now a read-only text view of the
// message's header fields and plain-text body; the message view with its
// panes takes its place.
#include "gui/frInfo.h"

class QPlainTextEdit;

namespace qvx::gui {

class TEMLInfoFrame : public TInfoFrame {
public:
  explicit TEMLInfoFrame(QWidget* Parent = nullptr);
  void FileChanged(const String& FileName) override;
  QPlainTextEdit& View() const { return *FView; }

private:
  QPlainTextEdit* FView;
};

// The text the pane shows for a message file: From, To, Cc, Date and Subject
// lines, a blank line and the plain body; a file that cannot be read gives the
// reader's error text.
String MessagePreviewText(const String& FileName);

// Registers "EMLInfo" in the class registry.
void RegisterInfoFrames();

}  // namespace qvx::gui
