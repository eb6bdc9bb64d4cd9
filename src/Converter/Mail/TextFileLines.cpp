/*
 * Turns the bytes of a text file into a string, cutting off the byte-order mark that names the
 * encoding, and splits text into lines.
 */
#include "TextFileLines.h"

#include "xCodePage.h"
#include "xUnicode.h"

namespace qvx {

String DecodeTextFile(std::string_view bytes)
{
  if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToString(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return DecodeText(bytes.substr(2), CP_UTF16LE);
  if (bytes.starts_with("\xFE\xFF")) return DecodeText(bytes.substr(2), CP_UTF16BE);
  return AnsiToString(bytes);
}

TStringList SplitTextLines(StringView text)
{
  TStringList lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == StringView::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    // CR LF is one break: in "a\r\nb" end moves from 1 to 2 and the next line starts at 3.
    if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
  return lines;
}

}  // namespace qvx
