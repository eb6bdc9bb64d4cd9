#include "html/xml/htSAXXMLParser.h"

#include <algorithm>
#include <cstring>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/base/htTextUtils.h"
#include "html/dom/htEntities.h"

namespace html {

namespace {

// A reference name longer than this is no reference; the "&" stays as written.
constexpr std::size_t kMaxReferenceName = 25;

// Code points that are no character become U+FFFD.
void AppendCharacter(String& out, char32_t code)
{
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
  AppendCodePoint(out, code);
}

// Appends the text of the reference whose name (the text between "&" and ";")
// is given: "#n" and "#xh" character references and the predefined names lt,
// gt, amp, quot, apos and nbsp. False, appending nothing, for other names.
bool AppendXMLReference(String& out, StringView name)
{
  if (name.size() >= 2 && name[0] == u'#') {
    const bool hex = name[1] == u'x' || name[1] == u'X';
    const std::size_t first = hex ? 2 : 1;
    if (first >= name.size()) return false;
    char32_t code = 0;
    for (std::size_t i = first; i < name.size(); ++i) {
      const int d = hex ? qvx::HexDigitValue(name[i]) : (name[i] >= u'0' && name[i] <= u'9' ? name[i] - u'0' : -1);
      if (d < 0) return false;
      code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(d), 0x110000);
    }
    AppendCharacter(out, code);
    return true;
  }
  static constexpr std::pair<StringView, char16_t> kNames[] = {{u"lt", u'<'},   {u"gt", u'>'},    {u"amp", u'&'},
                                                               {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", 0xA0}};
  for (const auto& [n, c] : kNames) {
    if (n == name) {
      out += c;
      return true;
    }
  }
  return false;
}

bool IsBlockTag(StringView tag)
{
  return StrBeginsWith(tag, u"p") || StrBeginsWith(tag, u"td") || StrBeginsWith(tag, u"div") ||
         StrBeginsWith(tag, u"li");
}

void AddBreak(TFastString& FS)
{
  if (FS.LastChar() != u'\r') FS.AddChar(u'\r');
}

// Leading whitespace shrinks to its last character and is dropped after
// whitespace (or at the start); a blank run adds one blank.
void AppendRunText(TFastString& FS, StringView text)
{
  std::size_t lead = 0;
  while (lead < text.size() && text[lead] <= u' ') ++lead;
  const bool dropLead = FS.TotalLength() == 0 || FS.LastChar() <= u' ';
  if (lead == text.size()) {
    if (lead > 0 && !dropLead) FS.AddChar(u' ');
    return;
  }
  if (lead > 0 && !dropLead) FS.AddChar(text[lead - 1]);
  FS.Add(text.substr(lead));
}

}  // namespace

THtSAXXMLParser::THtSAXXMLParser(qvx::TStream& ASourceStream, THtmlEncoding AEncoding) : FStream(&ASourceStream)
{
  Start(AEncoding);
}

THtSAXXMLParser::THtSAXXMLParser(std::unique_ptr<qvx::TStream> AOwnStream, THtmlEncoding AEncoding)
    : FOwnStream(std::move(AOwnStream)), FStream(FOwnStream.get())
{
  Start(AEncoding);
}

std::unique_ptr<THtSAXXMLParser> THtSAXXMLParser::CreateFromFile(const String& AFileName, THtmlEncoding AEncoding)
{
  auto file = std::make_unique<qvx::TFileStream>(AFileName, qvx::fmOpenRead);
  return std::unique_ptr<THtSAXXMLParser>(new THtSAXXMLParser(std::move(file), AEncoding));
}

void THtSAXXMLParser::Start(THtmlEncoding AEncoding)
{
  FEncoding = AEncoding;
  FBuf.resize(kWindowSize);
  Refill();
  const std::string_view head(FBuf.data(), FBufEnd);
  if (head.size() > 5 && head.starts_with("\xEF\xBB\xBF")) {
    FEncoding = heUTF8;
    FDeclarationApplied = true;  // the mark outranks a declaration
    FBufStart = 3;
  } else if (head.size() > 5 && head.starts_with("\xFF\xFE")) {
    FBufStart = 2;
    ConvertUTF16(qvx::CP_UTF16LE);
  } else if (head.size() > 5 && head.starts_with("\xFE\xFF")) {
    FBufStart = 2;
    ConvertUTF16(qvx::CP_UTF16BE);
  } else if (AEncoding == heUTF16) {
    ConvertUTF16(qvx::CP_UTF16LE);
  }
}

// The byte scanners need an 8-bit form: the rest of the data is read whole and
// read on as UTF-8.
void THtSAXXMLParser::ConvertUTF16(int ACodePage)
{
  RawByteString bytes(FBuf.data() + FBufStart, FBufEnd - FBufStart);
  // Read to the end in pieces: a stream's stated size is not trusted to size the buffer.
  FBufStart = FBufEnd = 0;
  while (Refill() > 0) {
    bytes.append(FBuf.data(), FBufEnd);
    FBufEnd = 0;
  }
  FOwnStream = std::make_unique<qvx::TMemoryStream>(qvx::StringToUtf8(qvx::DecodeText(bytes, ACodePage)));
  FStream = FOwnStream.get();
  FBufStart = FBufEnd = 0;
  FBufPosition = 0;
  FEncoding = heUTF8;
  FDeclarationApplied = true;
  Refill();
}

std::size_t THtSAXXMLParser::Refill()
{
  const std::size_t unread = FBufEnd - FBufStart;
  if (FBufStart > 0) std::memmove(FBuf.data(), FBuf.data() + FBufStart, unread);
  FBufPosition += static_cast<std::int64_t>(FBufStart);
  FBufStart = 0;
  FBufEnd = unread;
  const std::size_t n = FStream->Read(FBuf.data() + FBufEnd, FBuf.size() - FBufEnd);
  FBufEnd += n;
  return n;
}

int THtSAXXMLParser::Peek(std::size_t offset)
{
  while (FBufStart + offset >= FBufEnd)
    if (Refill() == 0) return -1;
  return static_cast<unsigned char>(FBuf[FBufStart + offset]);
}

void THtSAXXMLParser::SkipBlanks()
{
  for (int c = Peek(0); c >= 0 && c <= ' '; c = Peek(0)) ++FBufStart;
}

void THtSAXXMLParser::AppendDecoded(String& out, std::string_view bytes) const
{
  if (bytes.empty()) return;
  switch (FEncoding) {
    case heUTF8: {
      const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
      if (ascii)
        out.append(bytes.begin(), bytes.end());
      else
        out += qvx::Utf8ToString(bytes);
      break;
    }
    case heANSI: out += qvx::DecodeText(bytes, FCodePage); break;
    default: out += qvx::AnsiToString(bytes); break;
  }
}

// Bytes are collected across refills and decoded at each reference and at the
// end, so a multi-byte character is never cut.
template <class TStop>
void THtSAXXMLParser::ReadRun(String& out, bool references, TStop stop)
{
  FRaw.clear();
  for (;;) {
    if (FBufStart >= FBufEnd && Refill() == 0) break;
    std::size_t i = FBufStart;
    while (i < FBufEnd) {
      const unsigned char c = static_cast<unsigned char>(FBuf[i]);
      if (stop(c) || (references && c == '&')) break;
      ++i;
    }
    FRaw.append(FBuf.data() + FBufStart, i - FBufStart);
    FBufStart = i;
    if (i == FBufEnd) continue;
    if (!references || FBuf[i] != '&') break;
    AppendDecoded(out, FRaw);
    FRaw.clear();
    ++FBufStart;
    ResolveReference(out);
  }
  AppendDecoded(out, FRaw);
}

// After "&": a name up to ";" within 25 bytes that is a character reference, a
// predefined entity or an HTML named reference is replaced; anything else
// leaves the "&" as written.
void THtSAXXMLParser::ResolveReference(String& out)
{
  String name;
  for (std::size_t k = 0; k <= kMaxReferenceName; ++k) {
    const int c = Peek(k);
    if (c <= ' ') break;
    if (c == ';') {
      if (!AppendXMLReference(out, name)) {
        const std::uint32_t code = THtEntityDictionary::Instance().FindEntity(name.data(), name.size());
        if (code == 0) break;
        AppendCodePoint(out, code);
      }
      FBufStart += k + 1;
      return;
    }
    name += static_cast<char16_t>(c);
  }
  out += u'&';
}

bool THtSAXXMLParser::Next()
{
  const int c = Peek(0);
  if (c < 0) return false;
  // Every event makes its tag, text and attributes anew: charged to the
  // thread's work budget a batch at a time, so a part of millions of empty
  // elements stops at its file's budget.
  if (++FUncharged == kEventBatch) {
    qvx::ChargeWork(kEventBatch * kUnitsPerEvent);
    FUncharged = 0;
  }
  if ((c == '/' || c == '?') && FLastEvent == seTagStart && Peek(1) == '>') {
    FBufStart += 2;
    FLastEvent = seTagEnd;
    --Level;
  } else if (c == '<' && Peek(1) == '/') {
    ReadEndTag();
  } else if (c == '<') {
    ReadStartTag();
  } else {
    FText.clear();
    ReadRun(FText, true, [](unsigned char b) { return b == '<'; });
    FLastEvent = seText;
  }
  return true;
}

void THtSAXXMLParser::ReadEndTag()
{
  FBufStart += 2;
  FTag.clear();
  ReadRun(FTag, false, [](unsigned char b) { return b <= ' ' || b == '"' || b == '/' || b == '>'; });
  const std::size_t colon = FTag.find(u':');
  FTagNS = colon == String::npos ? FTag : FTag.substr(colon + 1);
  for (int b = Peek(0); b >= 0; b = Peek(0)) {
    ++FBufStart;
    if (b == '>') break;
  }
  FLastEvent = seTagEnd;
  --Level;
}

void THtSAXXMLParser::ReadStartTag()
{
  ++FBufStart;
  FLastEvent = seTagStart;
  ++Level;
  FAttributes.Clear();
  FTag.clear();
  ReadRun(FTag, false, [](unsigned char b) { return b <= ' ' || b == '"' || b == '/' || b == '>'; });
  const std::size_t colon = FTag.find(u':');
  FTagNS = colon == String::npos ? FTag : FTag.substr(colon + 1);
  for (;;) {
    SkipBlanks();
    const int c = Peek(0);
    if (c < 0 || c == '/' || c == '>' || c == '?') break;
    String name;
    ReadRun(name, false, [](unsigned char b) { return b <= ' ' || b == '"' || b == '/' || b == '=' || b == '>'; });
    SkipBlanks();
    if (Peek(0) != '=') {
      if (name.empty()) ++FBufStart;  // a stray quote
      continue;                       // an attribute without a value is dropped
    }
    ++FBufStart;
    SkipBlanks();
    String value;
    const int quote = Peek(0);
    if (quote == '"' || quote == '\'') {
      ++FBufStart;
      ReadRun(value, true, [quote](unsigned char b) { return b == quote; });
      if (Peek(0) == quote) ++FBufStart;
    } else {
      ReadRun(value, true, [](unsigned char b) { return (b >= 8 && b <= ' ') || b == '"' || b == '>'; });
    }
    if (!name.empty()) FAttributes.Add(name, std::move(value));
  }
  if (Peek(0) == '>') ++FBufStart;
  if (FTag == u"?xml" && !FDeclarationApplied) ApplyDeclaration();
}

void THtSAXXMLParser::ApplyDeclaration()
{
  FDeclarationApplied = true;
  const int codePage = qvx::CharsetToCodePage(qvx::AsciiLower(GetAttr(u"encoding")));
  if (codePage == qvx::CP_UTF8) {
    FEncoding = heUTF8;
  } else if (codePage != 0 && codePage != qvx::CP_UTF16LE && codePage != qvx::CP_UTF16BE) {
    FEncoding = heANSI;
    FCodePage = codePage;
  }
}

String THtSAXXMLParser::GetAttr(StringView AttrName) const
{
  return FAttributes.GetAttribute(AttrName);
}

void THtSAXXMLParser::SkipLevel()
{
  const int level = Level;
  while (Next() && Level >= level) {
  }
}

void THtSAXXMLParser::ExtractText(TFastString& FS, const THtTextCallback& AOnText)
{
  bool inHead = false;
  while (Next()) {
    switch (FLastEvent) {
      case seTagStart:
      case seTagEnd:
        if (IsBlockTag(FTag)) AddBreak(FS);
        if (StrBeginsWith(FTag, u"head")) inHead = FLastEvent == seTagStart;
        break;
      case seText:
        if (!inHead) AppendRunText(FS, FText);
        if (AOnText && !AOnText(*this, FS)) return;
        break;
    }
  }
}

}  // namespace html
