#pragma once
// The message view the program uses: it reads the message of a file (the main
// window's selected message, or an attached message or contact card), loads
// attachment contents only when they are asked for, shows contact cards, and
// shows a message file dropped on it.
#include <memory>
#include <vector>

#include "gui/frMailInfo.h"

namespace qvx {
class TContactInfo;
}

namespace qvx::gui {

class TEMLInfoFrame : public TMailInfoFrame {
public:
  explicit TEMLInfoFrame(QWidget* Parent = nullptr);
  ~TEMLInfoFrame() override;
  // Reads and shows the file; an empty name or a folder clears the view, and
  // so does a file that cannot be read.
  void FileChanged(const String& FileName) override;
  // Files dropped on the view, in order: the first the project accepts is
  // shown; a folder ends the drop.
  void DropFiles(const std::vector<String>& Items);
  // Reads the file again with its attachment contents, once per message.
  void EnsureAttachesLoaded() override;

protected:
  void ShowContact() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  std::unique_ptr<TContactInfo> FContactInfo;
};

// Registers "EMLInfo" in the class registry.
void RegisterInfoFrames();

}  // namespace qvx::gui
