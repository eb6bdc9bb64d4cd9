#include "Converter/Mail/msg/OutlookRTF.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xRTFLimits.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "Converter/Mail/msg/unitCharsetMap.h"

namespace qvx {

namespace {

constexpr StringView kStyleBlock =
  u"<STYLE>\r\n"
  u"pre {\r\n"
  u"white-space: pre-wrap; /* css-3 */\r\n"
  u"white-space: -moz-pre-wrap !important; /* Mozilla, since 1999 */\r\n"
  u"white-space: -pre-wrap; /* Opera 4-6 */\r\n"
  u"white-space: -o-pre-wrap; /* Opera 7 */\r\n"
  u"word-wrap: break-word; /* Internet Explorer 5.5+ */\r\n"
  u"}\r\n"
  u"</STYLE>\r\n";

bool IsDigit(char16_t c)
{
  return c >= u'0' && c <= u'9';
}

bool IsLetter(char16_t c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The number of the digits at pos (0 when there are none; capped, so that a
// forged run of digits cannot overflow).
int LeadingNumber(StringView text, std::size_t pos)
{
  int value = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) value = std::min(value * 10 + (text[pos] - u'0'), 1000000);
  return value;
}

// "\ansicpg" within the first 100 characters gives the document's code page; 0 for none.
int DocumentCodePage(StringView rtf)
{
  const std::size_t at = rtf.substr(0, 100).find(u"\\ansicpg");
  return at == StringView::npos ? 0 : LeadingNumber(rtf, at + 8);
}

// The font key at pos: "f" and its digits ("f1"); empty when none starts there.
String FontKeyAt(StringView rtf, std::size_t pos)
{
  if (pos >= rtf.size() || rtf[pos] != u'f') return {};
  std::size_t end = pos + 1;
  while (end < rtf.size() && IsDigit(rtf[end])) ++end;
  return end > pos + 1 ? String(rtf.substr(pos, end - pos)) : String();
}

// The code page of each font of the font table (in the first 1,000
// characters) that names a charset.
std::map<String, int> FontCodePages(StringView rtf)
{
  std::map<String, int> fonts;
  const StringView head = rtf.substr(0, 1000);
  const std::size_t start = head.find(u"{\\fonttbl");
  if (start == StringView::npos) return fonts;
  StringView table = head.substr(start + 9);
  table = table.substr(0, table.find(u"}}"));
  for (std::size_t at = table.find(u"{\\f"); at != StringView::npos; at = table.find(u"{\\f", at + 3)) {
    const String key = FontKeyAt(table, at + 2);
    const StringView entry = table.substr(at, table.find(u'}', at) - at);
    const std::size_t charset = entry.find(u"\\fcharset");
    if (key.empty() || charset == StringView::npos || !IsDigit(entry[std::min(charset + 9, entry.size() - 1)]))
      continue;
    fonts[key] = FontCharsetToCodePage(LeadingNumber(entry, charset + 9));
  }
  return fonts;
}

String DecodeBytes(std::string_view bytes, int codePage)
{
  return codePage > 0 ? DecodeText(bytes, codePage) : AnsiToString(bytes);
}

// Text of the RTF with its bytes collected and decoded in a code page that
// changes as the walk goes on.
class TRtfWalk {
protected:
  TRtfWalk(StringView rtf) : FRtf(rtf), FDefault(DocumentCodePage(rtf)), FFonts(FontCodePages(rtf)), FCurrent(FDefault)
  {
  }

  bool At(StringView word) const { return FRtf.substr(FPos).starts_with(word); }
  bool AtChar(std::size_t pos, char16_t c) const { return pos < FRtf.size() && FRtf[pos] == c; }
  // A byte of the text at the position, and the characters it takes: "\'" and
  // two hex digits, "\\", "\{" or "\}", or a byte of the data other than a group
  // mark, a backslash or a line break; -1 for none. A run of them is decoded
  // whole, so a double-byte character may end in 0x5C or a raw byte.
  int TextByteAt(std::size_t& length) const
  {
    const char16_t c = FRtf[FPos];
    if (c != u'\\') {
      length = 1;
      return c > 0xFF || c == u'{' || c == u'}' || c == u'\r' || c == u'\n' ? -1 : c;
    }
    const char16_t next = FPos + 1 < FRtf.size() ? FRtf[FPos + 1] : 0;
    if (next == u'\\' || next == u'{' || next == u'}') {
      length = 2;
      return next;
    }
    if (next != u'\'' || FPos + 3 >= FRtf.size()) return -1;
    const int high = HexDigitValue(FRtf[FPos + 2]);
    const int low = HexDigitValue(FRtf[FPos + 3]);
    length = 4;
    return high < 0 || low < 0 ? -1 : high * 16 + low;
  }
  void Flush()
  {
    if (FPending.empty()) return;
    FOut += DecodeBytes(FPending, FCurrent);
    FPending.clear();
  }
  void SelectFont(const String& key)
  {
    const auto found = FFonts.find(key);
    FCurrent = found == FFonts.end() ? FDefault : found->second;
  }
  void SkipDigits()
  {
    while (FPos < FRtf.size() && IsDigit(FRtf[FPos])) ++FPos;
  }
  void SkipBlank()
  {
    if (AtChar(FPos, u' ')) ++FPos;
  }
  // Up to the "}" that closes the group the position is in (left for the walk).
  void SkipToGroupEnd()
  {
    int depth = 0;
    for (; FPos < FRtf.size(); ++FPos) {
      if (FRtf[FPos] == u'{') {
        ++depth;
      } else if (FRtf[FPos] == u'}') {
        if (depth == 0) return;
        --depth;
      }
    }
  }
  // Skips a control word: the backslash, its letters, a sign and its digits.
  void SkipWord()
  {
    ++FPos;
    while (FPos < FRtf.size() && IsLetter(FRtf[FPos])) ++FPos;
    if (AtChar(FPos, u'-')) ++FPos;
    SkipDigits();
  }

  StringView FRtf;
  std::size_t FPos = 0;
  int FDefault;
  std::map<String, int> FFonts;
  int FCurrent;
  std::string FPending;
  String FOut;
};

class THtmlFromRtf : private TRtfWalk {
public:
  explicit THtmlFromRtf(StringView rtf) : TRtfWalk(rtf) {}

  String Run()
  {
    FPos = FRtf.find(u"{\\*\\htmltag");
    if (FPos == StringView::npos) return String(kStyleBlock);
    while (FPos < FRtf.size()) {
      const char16_t c = FRtf[FPos];
      std::size_t length = 0;
      if (const int byte = TextByteAt(length); byte >= 0) {
        FPending.push_back(static_cast<char>(byte));
        FPos += length;
        continue;
      }
      if (c == u'\r' || c == u'\n') {
        ++FPos;
        continue;
      }
      Flush();
      if (c == u'{' || c == u'}') {
        ++FPos;
      } else if (c == u'\\') {
        ControlWord();
      } else {
        FOut.push_back(c);
        ++FPos;
      }
    }
    Flush();
    return String(kStyleBlock) + EscapeNonAscii(FOut);
  }

private:
  void ControlWord()
  {
    if (At(u"\\*\\htmltag")) {
      FPos += 10;
      SkipDigits();
      SkipBlank();
      if (AtChar(FPos, u'}')) ++FPos;
    } else if (At(u"\\*\\mhtmltag")) {
      SkipToGroupEnd();
    } else if (At(u"\\par")) {
      Paragraph();
    } else if (At(u"\\tab")) {
      FOut += u"   ";
      FPos += 4;
      SkipBlank();
    } else if (At(u"\\line")) {
      FOut += u"<br>";
      FPos += 5;
    } else if (At(u"\\li") || At(u"\\fi-")) {
      SkipWord();
      SkipBlank();
    } else if (At(u"\\cbpat") || At(u"\\ri")) {
      SkipWord();
    } else if (At(u"\\\n")) {
      FOut += u"\r\n";
      FPos += 2;
    } else if (At(u"\\\t")) {
      FOut += u'\t';
      FPos += 2;
    } else if (At(u"\\u")) {
      if (!UnicodeCharacter()) Literal();
    } else if (At(u"\\rtlch") || At(u"\\ltrch")) {
      FOut += At(u"\\rtlch") ? u'\u200F' : u'\u200E';
      FPos += 6;
    } else if (At(u"\\plain") || At(u"\\intbl")) {
      FPos += 6;
    } else if (At(u"\\objattph")) {
      FPos += 9;
    } else if (At(u"\\qc") || At(u"\\qj") || At(u"\\ql") || At(u"\\qr")) {
      FPos += 3;
    } else if (At(u"\\pntext")) {
      FPos = std::min(FRtf.find(u'}', FPos), FRtf.size());
    } else if (At(u"\\htmlrtf")) {
      RtfOnlySpan();
    } else if (At(u"\\f") && !At(u"\\fi-")) {
      FPos = std::min(FRtf.find_first_of(u" \\", FPos + 1), FRtf.size());
    } else if (At(u"\\itap") || At(u"\\sb")) {
      SkipWord();
    } else if (const char16_t symbol = SymbolOfEscape(); symbol != 0) {
      FOut.push_back(symbol);
      FPos += 2;
    } else {
      Literal();
    }
  }

  // "\~", "\-" and "\_" at the position: the no-break space, the optional
  // hyphen and the non-breaking hyphen; 0 for anything else.
  char16_t SymbolOfEscape() const
  {
    if (FPos + 1 >= FRtf.size()) return 0;
    switch (FRtf[FPos + 1]) {
      case u'~': return u'\u00A0';
      case u'-': return u'\u00AD';
      case u'_': return u'\u2011';
      default: return 0;
    }
  }

  void Literal()
  {
    FOut.push_back(u'\\');
    ++FPos;
  }

  // A paragraph after a group is a line break of the page; inside the page's
  // style sheet it is only a line end, since markup there would break the
  // rule after it ("<br>p.MsoNormal{...}" drops every later rule). Longer
  // words that begin so, such as "\pard" (which resets the paragraph's
  // formatting), mark no paragraph: they and their delimiter are skipped.
  void Paragraph()
  {
    if (FPos + 4 < FRtf.size() && IsLetter(FRtf[FPos + 4])) {
      SkipWord();
      SkipBlank();
      return;
    }
    const bool afterGroup = FPos > 0 && FRtf[FPos - 1] == u'}' && !(FPos > 1 && FRtf[FPos - 2] == u'\\');
    FOut += u"\r\n";
    FPos += 4;
    if (AtChar(FPos, u' ')) {
      ++FPos;
      if (afterGroup && !InStyleSheet()) FOut += u"<br>";
    }
  }

  // Whether the HTML written so far has a "<style" open. The output is scanned
  // once, from where the last call stopped.
  bool InStyleSheet()
  {
    static constexpr StringView kOpen = u"<style";
    static constexpr StringView kClose = u"</style";
    for (; FStyleScan + kOpen.size() <= FOut.size(); ++FStyleScan) {
      if (FOut[FStyleScan] != u'<') continue;
      const StringView rest = StringView(FOut).substr(FStyleScan);
      if (SameTextAscii(rest.substr(0, kOpen.size()), kOpen)) FInStyle = true;
      if (SameTextAscii(rest.substr(0, kClose.size()), kClose)) FInStyle = false;
    }
    return FInStyle;
  }

  // "\u" with up to five signs and digits (blanks between them do not count)
  // and "?": the character of that 16-bit code.
  bool UnicodeCharacter()
  {
    std::size_t p = FPos + 2;
    String digits;
    while (p < FRtf.size() && digits.size() < 5 && (FRtf[p] == u' ' || FRtf[p] == u'-' || IsDigit(FRtf[p]))) {
      if (FRtf[p] != u' ') digits.push_back(FRtf[p]);
      ++p;
    }
    if (!AtChar(p, u'?')) return false;
    const bool negative = !digits.empty() && digits[0] == u'-';
    const std::size_t first = negative ? 1 : 0;
    if (first >= digits.size() || digits.find(u'-', first) != String::npos) return false;
    const int value = LeadingNumber(digits, first);
    FOut.push_back(static_cast<char16_t>(negative ? -value : value));
    FPos = p + 1;
    return true;
  }

  // "\htmlrtf" ... "\htmlrtf0" holds what only the RTF shows; the font it
  // starts with sets the code page of the bytes that follow.
  void RtfOnlySpan()
  {
    const std::size_t after = FPos + 8;
    SelectFont(AtChar(after, u'{') ? FontKeyAt(FRtf, after + 2) : String());
    const std::size_t end = FRtf.find(u"\\htmlrtf0", FPos);
    FPos = end == StringView::npos ? FRtf.size() : end + 9;
    if (At(u"\\~")) FPos += 2;
    if (AtChar(FPos, u' ')) {
      ++FPos;
      if (AtChar(FPos, u' ')) {
        FOut += u"&nbsp;";
        ++FPos;
      }
    }
  }

  std::size_t FStyleScan = 0;
  bool FInStyle = false;
};

// Groups whose text is never shown.
bool IsHiddenDestination(StringView word)
{
  static constexpr StringView kHidden[] = {
    u"fonttbl", u"colortbl", u"stylesheet", u"info", u"pict", u"object", u"header", u"headerl", u"headerr",
    u"headerf", u"footer", u"footerl", u"footerr", u"footerf", u"footnote", u"listtable", u"listoverridetable",
    u"rsidtbl", u"generator", u"xmlnstbl", u"themedata", u"colorschememapping", u"datastore", u"latentstyles",
    u"filetbl", u"revtbl", u"pntext", u"fldinst"};
  for (StringView hidden : kHidden)
    if (word == hidden) return true;
  return false;
}

class TTextFromRtf : private TRtfWalk {
public:
  explicit TTextFromRtf(StringView rtf) : TRtfWalk(rtf) {}

  String Run()
  {
    std::vector<TGroup> groups(1);
    groups[0].CodePage = FDefault;
    while (FPos < FRtf.size()) {
      const char16_t c = FRtf[FPos];
      TGroup& group = groups.back();
      std::size_t length = 0;
      if (const int byte = TextByteAt(length); byte >= 0) {
        FPos += length;
        Fallback(group, [&] { FPending.push_back(static_cast<char>(byte)); });
        continue;
      }
      if (c == u'\r' || c == u'\n') {
        ++FPos;
        continue;
      }
      Flush();
      ++FPos;
      if (c == u'{' && groups.size() > static_cast<std::size_t>(kMaxRTFGroupDepth)) {
        // Deeper groups are skipped whole, their "}" too.
        SkipToGroupEnd();
        if (FPos < FRtf.size()) ++FPos;
      } else if (c == u'{') {
        TGroup inner = group;
        inner.Skip = 0;
        groups.push_back(inner);
      } else if (c == u'}') {
        if (groups.size() > 1) groups.pop_back();
        FCurrent = groups.back().CodePage;
      } else if (c == u'\\') {
        ControlWord(group);
      } else {
        Fallback(group, [&] { FOut.push_back(c); });
      }
    }
    Flush();
    return FOut;
  }

private:
  struct TGroup {
    bool Hidden = false;
    int UnicodeSkip = 1;  // \ucN: characters that stand in for each \uN
    int Skip = 0;         // stand-in characters still to drop
    int CodePage = 0;
  };

  // A character of the text, unless it is hidden or a stand-in for \uN.
  template <class Add>
  void Fallback(TGroup& group, Add add)
  {
    if (group.Skip > 0) {
      --group.Skip;
    } else if (!group.Hidden) {
      add();
    }
  }

  void ControlWord(TGroup& group)
  {
    if (FPos >= FRtf.size()) return;
    const char16_t c = FRtf[FPos];
    if (!IsLetter(c)) {
      ++FPos;
      if (c == u'*') group.Hidden = true;
      if (group.Hidden) return;
      if (c == u'~') FOut.push_back(u'\u00A0');
      if (c == u'\r' || c == u'\n') FOut += u"\r\n";
      return;
    }
    const std::size_t start = FPos;
    while (FPos < FRtf.size() && IsLetter(FRtf[FPos])) ++FPos;
    const StringView word = FRtf.substr(start, FPos - start);
    const bool negative = AtChar(FPos, u'-');
    if (negative) ++FPos;
    const bool hasNumber = FPos < FRtf.size() && IsDigit(FRtf[FPos]);
    const int number = (negative ? -1 : 1) * LeadingNumber(FRtf, FPos);
    SkipDigits();
    SkipBlank();
    if (word == u"bin" && hasNumber) {
      // The bytes are data, never text, in a hidden group as in a shown one.
      FPos += static_cast<std::size_t>(RTFBinBytes(number, static_cast<std::int64_t>(FRtf.size() - FPos)));
      return;
    }
    if (IsHiddenDestination(word)) group.Hidden = true;
    if (word == u"uc" && hasNumber) group.UnicodeSkip = std::max(number, 0);
    if (word == u"f" && hasNumber) {
      SelectFont(u"f" + IntToStr(number));
      group.CodePage = FCurrent;
    }
    if (group.Hidden) return;
    if (word == u"u" && hasNumber) {
      FOut.push_back(static_cast<char16_t>(number));
      group.Skip = group.UnicodeSkip;
    } else if (word == u"par" || word == u"line" || word == u"sect" || word == u"page" || word == u"row") {
      FOut += u"\r\n";
    } else if (word == u"tab" || word == u"cell") {
      FOut.push_back(u'\t');
    } else if (word == u"emdash") {
      FOut.push_back(u'\u2014');
    } else if (word == u"endash") {
      FOut.push_back(u'\u2013');
    } else if (word == u"bullet") {
      FOut.push_back(u'\u2022');
    } else if (word == u"lquote" || word == u"rquote") {
      FOut.push_back(word == u"lquote" ? u'\u2018' : u'\u2019');
    } else if (word == u"ldblquote" || word == u"rdblquote") {
      FOut.push_back(word == u"ldblquote" ? u'\u201C' : u'\u201D');
    }
  }
};

TRtfDocumentConverter& Converter()
{
  static TRtfDocumentConverter converter;
  return converter;
}

std::string RtfBytes(StringView rtf)
{
  std::string bytes(rtf.size(), '\0');
  std::transform(rtf.begin(), rtf.end(), bytes.begin(), [](char16_t c) { return static_cast<char>(c); });
  return bytes;
}

}  // namespace

String ExtractHtmlFromRtf(StringView rtf)
{
  return THtmlFromRtf(rtf).Run();
}

String ExtractTextFromRtf(StringView rtf)
{
  return TTextFromRtf(rtf).Run();
}

void SetRtfDocumentConverter(TRtfDocumentConverter converter)
{
  Converter() = std::move(converter);
}

// A body converted on its own (a message read outside a conversion) is an
// input of its own; inside a conversion it shares the message's budget.
String RtfToText(StringView rtf)
{
  const TInputBudget budget(rtf.size());
  const auto& toText = Converter().ToText;
  return toText ? toText(RtfBytes(rtf)) : ExtractTextFromRtf(rtf);
}

String RtfToHtml(StringView rtf)
{
  const TInputBudget budget(rtf.size());
  const auto& toHtml = Converter().ToHtml;
  return toHtml ? toHtml(RtfBytes(rtf)) : String();
}

}  // namespace qvx
