#pragma once
// The parts of the shown message served as pictures to its body. The HTML may
// name one part by many spellings (names match ignoring letter case and "%"
// escapes): the part is read once, whatever the spelling. The documents keep
// one picture per source they name, so each source served counts against the
// message's budget once; past it, pictures show as missing.
#include <cstddef>
#include <map>

#include "Common/xTypes.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx::gui {

// What the view hands out as pictures of one message.
inline constexpr std::size_t kMaxMessagePictureBytes = std::size_t{256} << 20;

class TMessagePictures {
public:
  // Forgets the parts: the next message names its own.
  void Clear();
  // The bytes of the first part of the list the source names; empty for none,
  // for a part without contents, and past the budget.
  TBytes Get(IMailAttachList& List, const String& Source);
  // The bytes of the parts read.
  std::size_t HeldBytes() const { return FHeld; }

  std::size_t Budget = kMaxMessagePictureBytes;

private:
  TBytes Serve(int Part) const;

  std::map<int, RawByteString> FParts;  // by index in the attachment list
  // Every source answered: its part, or kNone.
  std::map<String, int> FSources;
  std::size_t FServed = 0, FHeld = 0;
  static constexpr int kNone = -1;
};

}  // namespace qvx::gui
