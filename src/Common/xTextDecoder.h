#pragma once
// A text that arrives in pieces (a file read in chunks), decoded through one
// converter: a character cut at the end of a piece (a UTF-8 or double-byte
// sequence, a UTF-16 surrogate pair or a lone byte of one) is kept and
// completed by the next piece, so no character is split at a boundary.
#include <string>
#include <string_view>

#include "Common/xTypes.h"

namespace qvx {

class TTextDecoder {
public:
  // An unknown code page reads as the fallback code page (as DecodeText does).
  explicit TTextDecoder(int codePage);
  ~TTextDecoder();
  TTextDecoder(const TTextDecoder&) = delete;
  TTextDecoder& operator=(const TTextDecoder&) = delete;

  int CodePage() const { return FCodePage; }
  // Appends the characters of Bytes to Out. Bytes that do not decode become
  // U+FFFD; with Last, so does a sequence still cut at the end.
  void Decode(std::string_view Bytes, bool Last, String& Out);

private:
  int FCodePage;
  void* FConverter;      // the iconv descriptor; null when iconv cannot open it
  std::string FPending;  // the cut sequence at the end of the last piece
};

}  // namespace qvx
