#pragma once
// Emoji in a page's text become inline colour pictures: img elements with
// Base64 data URLs of the program's own pictures (the generated resource
// "EMOJIPICTURES"), so that every renderer shows them alike.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "Common/xHash.h"
#include "Common/xStreams.h"
#include "Rendering/Html/StreamReplace.h"

namespace qvx {

// At most this many emoji of one page become pictures; the rest stay text.
// A picture tag takes kilobytes where the emoji took 4 bytes.
constexpr std::size_t kMaxEmojiPictures = 2000;

// The written forms of the emoji that have a picture ("&#128512", "&#X1F600",
// "&#55357;&#56832;", the UTF-8 bytes...), each to its code point in decimal.
// Made on first use from the generated data file.
const TStringStringHash& EmojiKeys();

// The PNG bytes of the code point's picture; indexed on first use.
std::optional<std::string_view> EmojiPicture(std::uint32_t CodePoint);

class THTMLGoogleEmo {
public:
  explicit THTMLGoogleEmo(bool Bmp) : FBmp(Bmp) {}

  // The bytes of Stream, from its start, with their emoji replaced, in a new
  // stream positioned at 0. Raises when a picture cannot be read or decoded.
  static std::unique_ptr<TMemoryStream> SetEmoIcons(TStream& Stream, bool bBMP);

  // The replace callback: a match that is a registered written form becomes
  // the picture tag, and the semicolon after a single reference goes with it.
  void EmojiReplaceProc(TReplaceInfo& Info, RawByteString& NewPattern);

  // Pictures this page has encoded: each distinct emoji once, however often it occurs.
  std::size_t PicturesEncoded() const { return FEncoded; }

private:
  // The img tag of the code point (decimal text), encoded once per object.
  RawByteString PictureTag(const RawByteString& CodePoint);

  TStringStringHash FImages{kcIgnoreCase};
  std::size_t FPictures = 0;
  std::size_t FEncoded = 0;
  bool FBmp;
};

}  // namespace qvx
