/*
 * Picks the decoder of a text file by its first two or three bytes.
 */
#include "Common/TextFileLines.h"

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"

namespace qvx {

String DecodeTextFile(std::string_view bytes)
{
  // The mark is cut off before decoding.
  if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToString(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return DecodeText(bytes.substr(2), CP_UTF16LE);
  if (bytes.starts_with("\xFE\xFF")) return DecodeText(bytes.substr(2), CP_UTF16BE);
  return AnsiToString(bytes);
}

}  // namespace qvx
