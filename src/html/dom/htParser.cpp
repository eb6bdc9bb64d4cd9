/*
 * Turns HTML text or raw bytes into a tree of nodes, repairing bad nesting on the way. The parser
 * groups tokens into items (a start or end tag with its attributes, a text, a comment, a script),
 * and InternalParse pulls them one at a time, recursing once for each open element. The parser
 * object is the state shared by all levels: current item, RepeatCurrent flag, depth and formatting
 * elements waiting to be reopened. When an item closes an outer element, the levels in between
 * return that element until its parent takes over. Encoding is settled from a byte-order mark, the
 * bytes themselves or a meta tag, and a late change decodes both the unread rest and the tree
 * built so far.
 */
#include "html/dom/htParser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <span>
#include <unordered_map>

#include "Common/xCodePage.h"
#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "html/base/htTextUtils.h"

namespace html {

namespace {

using TTagSet = std::span<const StringView>;

// An end tag that closes an outer element over one of these puts it on IncorrectStack, so that it
// opens again around the content that follows.
constexpr StringView kFormattingTags[] = {u"a",      u"b",     u"big",    u"code", u"em", u"font", u"i",
                                          u"nobr",   u"s",     u"small",  u"strike", u"strong", u"tt", u"u"};
// A start tag from this set ends a p that is still open, unless a table barrier lies between the
// two.
constexpr StringView kClosesP[] = {u"address", u"article", u"aside",  u"blockquote", u"center", u"details",
                                   u"dir",     u"div",     u"dl",     u"fieldset",   u"figcaption", u"figure",
                                   u"footer",  u"header",  u"hgroup", u"menu",       u"nav",    u"ol",
                                   u"p",       u"pre",     u"section", u"summary",   u"ul",     u"h1",
                                   u"h2",      u"h3",      u"h4",     u"h5",         u"h6"};
// Start tags that leave an open head open; the head check in FindParentForTag treats other tags as
// the end of the head.
constexpr StringView kInHead[] = {u"base",   u"basefont", u"bgsound", u"link",    u"meta",
                                  u"script", u"style",    u"title",   u"noscript"};
// Start tags that do not end the whole table when they turn up directly in a row.
constexpr StringView kInTr[] = {u"tr", u"tbody", u"thead", u"tfoot", u"caption", u"td", u"th", u"font"};
constexpr StringView kTableBarrier[] = {u"td", u"th", u"tr", u"table", u"tbody", u"thead"};
constexpr StringView kTableSections[] = {u"table", u"thead", u"tbody"};
constexpr StringView kRowParents[] = {u"thead", u"tbody", u"tfoot", u"table"};
// What may stay inside a table when it closes; anything else moves out before it.
constexpr StringView kTableParts[] = {u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th", u"caption", u"colgroup"};
// Elements that the end tag of anything outside this set cannot reach past: a stray </div> in a
// cell does not close a div around the table.
constexpr StringView kTableCells[] = {u"table", u"tr", u"td", u"th"};
constexpr StringView kCells[] = {u"td", u"th"};
constexpr StringView kLists[] = {u"ul", u"ol"};
// Blocks written straight into a row; they continue the row's last cell if it has one.
constexpr StringView kRowBlocks[] = {u"p", u"span", u"ul", u"div"};
constexpr StringView kTable[] = {u"table"};
constexpr StringView kTr[] = {u"tr"};
constexpr StringView kDl[] = {u"dl"};
constexpr StringView kDd[] = {u"dd"};
constexpr StringView kHead[] = {u"head"};
constexpr StringView kA[] = {u"a"};
constexpr StringView kP[] = {u"p"};
constexpr StringView kOption[] = {u"option"};
constexpr StringView kOptionLists[] = {u"select", u"datalist", u"optgroup"};

bool InSet(StringView tag, TTagSet set)
{
  return std::find(set.begin(), set.end(), tag) != set.end();
}

// Walking up from N (ARoot and above are not examined): the node visited
// just before the first one tagged from X; nil when that is N itself or none is.
THtNode* ChildBelow(THtNode* N, THtNode* ARoot, TTagSet X)
{
  // For a walk b, li, ul with X = kLists the answer is li, the list item that has to close before
  // a sibling can start. Starting at ul itself gives nil, so the new item simply nests there.
  THtNode* previous = nullptr;
  for (THtNode* m = N; m && m != ARoot; m = m->Parent()) {
    if (InSet(m->Tag(), X)) return previous;
    previous = m;
  }
  return nullptr;
}

// The first node tagged from X walking up from N; unless Cross, a table
// barrier ends the search.
THtNode* Nearest(THtNode* N, THtNode* ARoot, TTagSet X, bool Cross)
{
  for (THtNode* m = N; m && m != ARoot; m = m->Parent()) {
    // X is tested before the barrier, so a barrier tag that is itself in X is still found.
    if (InSet(m->Tag(), X)) return m;
    if (!Cross && InSet(m->Tag(), kTableBarrier)) return nullptr;
  }
  return nullptr;
}

THtmlNode& AsHtml(THtNode* node)
{
  auto* html = dynamic_cast<THtmlNode*>(node);
  QVX_ASSERT(html != nullptr, "an HTML tree holds HTML nodes");
  return *html;
}

// The single-byte decoding of a code page and its inverse. Bytes the code
// page leaves undefined read as U+0080..U+00FF of the same value, so that
// every unit read from a byte narrows back to that byte.
class TSingleByteTable {
public:
  explicit TSingleByteTable(int CodePage)
  {
    for (int b = 0; b < 256; ++b) {
      const String unit = qvx::DecodeText(std::string(1, static_cast<char>(b)), CodePage);
      // A byte that decodes to nothing, to several units or to the replacement character stands
      // for itself.
      char16_t c = unit.size() == 1 && unit[0] != 0xFFFD ? unit[0] : static_cast<char16_t>(b);
      // Narrow looks at the entries filled so far. A unit already claimed by a lower byte is not
      // given out twice, since it could then narrow back to only one of them.
      if (char taken; Narrow(c, taken)) c = static_cast<char16_t>(b);
      FDecode[static_cast<std::size_t>(b)] = c;
      if (c < FEncodeLow.size()) {
        if (FEncodeLow[c] < 0) FEncodeLow[c] = static_cast<std::int16_t>(b);
      } else {
        FEncode.emplace(c, static_cast<char>(b));
      }
    }
  }

  String Decode(std::string_view bytes) const
  {
    String text(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = FDecode[static_cast<unsigned char>(bytes[i])];
    return text;
  }
  bool Narrow(char16_t c, char& byte) const
  {
    if (c < FEncodeLow.size()) {
      // The byte is written even when there is none, so callers must test the result before using
      // it.
      byte = static_cast<char>(FEncodeLow[c]);
      return FEncodeLow[c] >= 0;
    }
    const auto it = FEncode.find(c);
    if (it == FEncode.end()) return false;
    byte = it->second;
    return true;
  }

  static const TSingleByteTable& ForCodePage(int CodePage)
  {
    static std::mutex lock;
    static std::map<int, std::unique_ptr<TSingleByteTable>> tables;
    // The lock covers both lookup and construction. Tables are never removed and sit behind
    // pointers, so the returned reference stays valid after the lock is gone, and reading a
    // finished table needs no lock.
    const std::lock_guard guard(lock);
    auto& table = tables[CodePage];
    if (!table) table = std::make_unique<TSingleByteTable>(CodePage);
    return *table;
  }

private:
  std::array<char16_t, 256> FDecode{};
  // The byte of each unit below 256, -1 for none: a whole document's rest is
  // narrowed unit by unit, and markup is nearly all ASCII.
  std::array<std::int16_t, 256> FEncodeLow = MakeNoBytes();
  std::unordered_map<char16_t, char> FEncode;  // the units from 256 on

  static std::array<std::int16_t, 256> MakeNoBytes()
  {
    std::array<std::int16_t, 256> none;
    none.fill(-1);
    return none;
  }
};

String DecodeIn(std::string_view bytes, int CodePage)
{
  return CodePage == qvx::CP_UTF8 ? qvx::Utf8ToString(bytes) : qvx::DecodeText(bytes, CodePage);
}

// Text read through the table, decoded again in CodePage: each run of units
// that came from bytes is decoded from those bytes; other units (from
// character references) stay.
String Redecode(StringView s, const TSingleByteTable& table, int CodePage)
{
  // Pure ASCII text is returned as it is, without the round trip through bytes.
  if (std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; })) return String(s);
  String out;
  std::string bytes;
  // Bytes are collected and decoded as a run because one character may span several units: U+00C3
  // U+00A9, read through Windows-1252, are the bytes C3 A9, which UTF-8 decodes to the single
  // U+00E9.
  const auto flush = [&] {
    out += DecodeIn(bytes, CodePage);
    bytes.clear();
  };
  for (const char16_t c : s) {
    char byte;
    if (table.Narrow(c, byte)) {
      bytes += byte;
    } else {
      // The pending bytes go out first to keep the text in order.
      flush();
      out += c;
    }
  }
  flush();
  return out;
}

// All or nothing: one unit without a byte gives false, and bytes then holds only the part before
// it.
bool NarrowAll(StringView s, const TSingleByteTable& table, std::string& bytes)
{
  bytes.clear();
  bytes.reserve(s.size());
  for (const char16_t c : s) {
    char byte;
    if (!table.Narrow(c, byte)) return false;
    bytes += byte;
  }
  return true;
}

bool HasHighByte(std::string_view bytes)
{
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

String WithoutLeadingMark(StringView s)
{
  // A text that consists of the mark alone is kept.
  if (s.size() > 1 && s[0] == 0xFEFF) s.remove_prefix(1);
  return String(s);
}

// A UTF-8 byte-order mark read as Windows-1251 text.
constexpr StringView kMarkAs1251 = u"\u043F\u00BB\u0457";

}  // namespace

// True needs at least one complete two- or three-byte sequence, so pure ASCII answers false. Bytes
// that end the scan early leave the answer at what was found before them.
bool IsUTF8Text(std::string_view Bytes)
{
  const auto at = [&](std::size_t i) -> unsigned {
    // Reading past the end gives 0, which is no continuation byte, so a sequence cut off at the
    // end fails without a separate length check.
    return i < Bytes.size() ? static_cast<unsigned char>(Bytes[i]) : 0;
  };
  const auto cont = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
  bool multiByte = false;
  for (std::size_t i = 0; i < Bytes.size();) {
    const unsigned b = at(i);
    if (b < 0x80) {
      ++i;
    } else if (b == 0xC0 || b == 0xC1) {
      return false;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!cont(at(i + 1))) return false;
      multiByte = true;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      const unsigned b1 = at(i + 1);
      // The second byte has a narrower range after two leads: E0 needs A0..BF, which rules out
      // overlong forms such as E0 80 80, and ED needs 80..9F, which rules out surrogates.
      const bool second = b == 0xE0 ? (b1 >= 0xA0 && b1 <= 0xBF) : b == 0xED ? (b1 >= 0x80 && b1 <= 0x9F) : cont(b1);
      if (!second || !cont(at(i + 2))) break;
      multiByte = true;
      i += 3;
    } else {
      break;
    }
  }
  return multiByte;
}

// Accepts a bare name or a whole content value: from "text/html; charset=windows-1251" it skips
// the 8 units of "charset=" and looks up "windows-1251". That prefix is matched in lower case
// only, so callers lower their text first.
int CharsettoCodepage(StringView Charset)
{
  StringView name = Charset;
  const std::size_t pos = name.find(u"charset=");
  if (pos != StringView::npos) name = name.substr(pos + 8);
  while (!name.empty() && (name.front() <= 32 || name.front() == u'"' || name.front() == u'\'')) name.remove_prefix(1);
  name = name.substr(0, name.find_first_of(u"; \t\r\n\"'>"));
  // The label iso-8859-1 is read as Windows-1252, as browsers do.
  if (qvx::SameTextAscii(name, u"iso-8859-1")) return qvx::CP_WINDOWS1252;
  return qvx::CharsetToCodePage(name);
}

// Judges by the first 4096 bytes, strongest evidence first: byte-order marks, the UTF-16 pattern,
// multi-byte sequences, then a written charset. ACodePage is 0 unless that last step finds one,
// and even then the result is heDefault. A file that cannot be opened throws.
THtmlEncoding GetFileEncoding(const String& AFileName, int& ACodePage)
{
  ACodePage = 0;
  std::ifstream file(qvx::StringToUtf8(AFileName), std::ios::binary);
  if (!file) throw qvx::EInOutError(u"Cannot open file \"" + AFileName + u"\"");
  std::string bytes(4096, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A short file fills only part of the buffer; the zeros left over would otherwise be searched as
  // content.
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (bytes.starts_with("\xEF\xBB\xBF")) return heUTF8;
  if (bytes.starts_with("\xFF\xFE")) return heUTF16;
  // UTF-16 without a mark: big-endian "<" is 00 3C, and in little-endian the zero comes from the
  // ASCII character before it. The explicit length is needed because the literal starts with a
  // zero byte.
  if (bytes.find(std::string_view("\0<", 2)) != std::string::npos) return heUTF16;
  if (IsUTF8Text(bytes)) return heUTF8;
  std::string lower = bytes;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  std::size_t i = lower.find("charset");
  if (i != std::string::npos) i = lower.find('=', i);
  if (i != std::string::npos) {
    ++i;
    while (i < lower.size() && (static_cast<unsigned char>(lower[i]) <= 32 || lower[i] == '"')) ++i;
    const std::size_t end = lower.find_first_of(std::string_view("\0\">", 3), i);
    ACodePage = CharsettoCodepage(qvx::AsciiToString(lower.substr(i, end == std::string::npos ? end : end - i)));
  }
  return heDefault;
}

// Looks for a meta tag that starts within the first 1000 bytes and more than 20 bytes before the
// end; shorter buffers give 0. In <meta charset="utf-8"> "char" is found at 6, "=" at 13, and the
// name runs from 15 to the closing quote.
int DetectMetaCharset(std::string_view Buffer)
{
  if (Buffer.size() < 20) return 0;
  const std::size_t limit = std::min<std::size_t>(1000, Buffer.size() - 20);
  for (std::size_t i = 0; i < limit; ++i) {
    const std::string_view at = Buffer.substr(i);
    if (!at.starts_with("<met") && !at.starts_with("<MET")) continue;
    const std::size_t close = Buffer.find('>', i + 5);
    // Cutting the view at ">" keeps the search inside this tag. A meta without a charset is passed
    // over and the scan goes on to the next one.
    const std::size_t found = Buffer.substr(0, close).find("char", i + 5);
    if (found == std::string_view::npos) continue;
    std::size_t j = Buffer.find('=', found + 7);
    if (j == std::string_view::npos) return 0;
    ++j;
    while (j < Buffer.size() && Buffer[j] == ' ') ++j;
    if (j < Buffer.size() && (Buffer[j] == '"' || Buffer[j] == '\'')) ++j;
    const std::size_t end = std::min(Buffer.find_first_of(" \"'>", j), Buffer.size());
    return CharsettoCodepage(qvx::AsciiLower(qvx::AsciiToString(Buffer.substr(j, end - j))));
  }
  return 0;
}

// ---------------------------------------------------------------- parser

THtmlParser::THtmlParser(StringView s, bool AXMLMode)
    : Tokenizer(WithoutLeadingMark(s), AXMLMode), FXMLMode(AXMLMode), FCaseSensitive(AXMLMode),
      FNarrowCodePage(qvx::FallbackCodePage())
{
  Tokenizer.XMLMode = AXMLMode;
  const StringView text = Tokenizer.Parser.Rest();
  // These three units show that the text was decoded as Windows-1251. The narrowing page has to be
  // set before ChangeEncoding, which relies on it to get the original bytes back from the rest.
  if (text.size() > 3 && text.starts_with(kMarkAs1251)) {
    FNarrowCodePage = 1251;
    Tokenizer.Parser.Skip(3);
    ChangeEncoding(heUTF8, 0);
  }
}

// A byte-order mark decides first; without one, bytes with high values that form valid UTF-8 are
// taken as UTF-8. Everything else, pure ASCII included, is read one unit per byte and stays open
// to a charset named later in a meta tag.
THtmlParser::THtmlParser(THtmlBytes Bytes, bool AXMLMode) : THtmlParser(StringView(), AXMLMode)
{
  std::string_view data = Bytes.Data;
  String text;
  if (data.starts_with("\xEF\xBB\xBF")) {
    text = qvx::Utf8ToString(data.substr(3));
    Encoding = heUTF8;
  } else if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF")) {
    text = qvx::DecodeText(data.substr(2), data[0] == '\xFF' ? qvx::CP_UTF16LE : qvx::CP_UTF16BE);
    Encoding = heUTF16;
  } else if (HasHighByte(data) && qvx::IsValidUtf8(data)) {
    text = qvx::Utf8ToString(data);
    Encoding = heUTF8;
  } else {
    text = TSingleByteTable::ForCodePage(FNarrowCodePage).Decode(data);
    // The original bytes are kept because a later charset declaration decodes the rest from them.
    // One unit per byte makes a text offset usable as a byte offset.
    FRawBytes = std::string(data);
    FHasRawBytes = true;
  }
  Tokenizer.Parser.Init(std::move(text));
  Tokenizer.Parser.SkipBlanks();
}

void THtmlParser::SetCaseSensitive(bool Value)
{
  FCaseSensitive = Value;
  Tokenizer.CaseSensitive = Value;
}

// Moves at least one token forward, then past those of the given types. False means the input
// ended.
bool THtmlParser::SkipTokens(std::initializer_list<THTMLTokenType> Types, bool AllowString)
{
  bool ok = Next(AllowString);
  while (ok && std::find(Types.begin(), Types.end(), Tokenizer.Token.CType) != Types.end()) ok = Next(AllowString);
  return ok;
}

bool THtmlParser::NextItem()
{
  // The same item is handed out once more with all fields untouched. An element that cannot hold a
  // start tag sets this flag and returns, and its parent then receives the tag as if just read.
  if (RepeatCurrent) {
    RepeatCurrent = false;
    return true;
  }
  Attributes.reset();
  Tag.clear();
  Value.clear();
  TagClosed = false;
  IsCloseTag = false;
  // A reference, so it shows the new token after each call of Next.
  const THTMLToken& token = Tokenizer.Token;
  if (!Next(true)) return false;
  for (;;) {
    const THTMLTokenType type = token.CType;
    if (type == htString || type == htScript || type == htStyle || type == htComment || type == htCData ||
        type == htDirective || type == htCustom) {
      TagType = type;
      Value = token.Name;
      TagClosed = true;
      StartPos = token.StartPos;
      return true;
    }
    if (type == htTagStart) {
      if (!Next(false)) return false;
      if (token.CType == htTagClose) {
        IsCloseTag = true;
        if (!Next(false)) return false;
      }
      if (token.CType == htIdent) {
        Tag = FCaseSensitive ? token.Name : qvx::AsciiLower(token.Name);
        TagType = htIdent;
        break;
      }
      // A "<" or "</" without a name after it is dropped; the token that followed is examined in
      // the next round, not skipped.
      IsCloseTag = false;
      continue;
    }
    if (!Next(true)) return false;
  }
  // A tag cut off by the end of the input yields no item.
  if (!ReadAttributes()) return false;
  if (!FXMLMode && !IsCloseTag && !TagClosed &&
      (qvx::SameTextAscii(Tag, u"script") || qvx::SameTextAscii(Tag, u"style")))
    ReadRawElement();
  // Done before another item is read, so that the text after this tag is already taken from the
  // newly decoded rest.
  if (!FXMLMode && !IsCloseTag && Tag == u"meta" && !IgnoreMetaEncoding && !FEncodingProcessed) ApplyMetaCharset();
  StartPos = token.StartPos;
  return true;
}

// Starts on the tag name and reads up to the end of the tag; false means the input ran out first.
// Attributes written in an end tag are read past and dropped.
bool THtmlParser::ReadAttributes()
{
  THTMLToken& token = Tokenizer.Token;
  bool ok = Next(false);
  while (ok) {
    switch (token.CType) {
      case htIdent: {
        if (IsCloseTag) {
          ok = Next(false);
          break;
        }
        const String name =
            FCaseSensitive || token.Name.find(u'{') != String::npos ? token.Name : qvx::AsciiLower(token.Name);
        ok = SkipTokens({htSpace, htComment, htDirective}, false);
        if (ok && token.CType == htEq) {
          ok = ReadAttributeValue(name);
        } else {
          if (!Attributes) Attributes = std::make_unique<THtAttributes>(FCaseSensitive);
          // An attribute without a value gets its own name as value: <input checked> stores
          // checked="checked".
          Attributes->SetAttribute(name, name);
        }
        break;  // the token after the attribute is still to be handled
      }
      case htTagStart:
        // An unclosed tag ends where the next one starts: give the "<" back.
        Tokenizer.Parser.Skip(token.StartPos - token.EndPos);
        // The state goes back with the cursor, so that the next read starts outside a tag and
        // meets the "<" as a new tag start.
        Tokenizer.InTag = false;
        token.CType = htUnknown;
        return true;
      case htTagEnd:
        return true;
      case htTagClose:
        TagClosed = true;
        ok = Next(false);
        break;
      // The tokenizer delivered the raw content together with the end of the tag. TagClosed also
      // keeps NextItem from calling ReadRawElement for it.
      case htScript:
      case htStyle:
        Value = token.Name;
        TagType = token.CType;
        TagClosed = true;
        return true;
      default:
        ok = Next(false);
    }
  }
  return false;
}

void THtmlParser::RaiseValueExpected(const String& Name) const
{
  throw EHtmlParserException(u"Attribute " + Name + u" value expected but " + Tokenizer.Token.Name + u" found. Line " +
                             qvx::IntToStr(Tokenizer.Parser.Line()) + u" position " +
                             qvx::IntToStr(static_cast<long long>(Tokenizer.Parser.Offset()) + 1));
}

// The cursor stands on "="; leaves the token after the value current and
// answers whether there is one.
bool THtmlParser::ReadAttributeValue(const String& Name)
{
  THTMLToken& token = Tokenizer.Token;
  bool ok = SkipTokens({htSpace, htComment}, true);
  if (!ok) return false;
  // XML mode accepts only a quoted value; anything else throws.
  if (FXMLMode && token.CType != htString) RaiseValueExpected(Name);
  String value;
  bool have = false;
  if (token.CType == htTagClose) {
    value = u"/";
    have = true;
    ok = Next(false);
  } else {
    while (ok && (token.CType == htSpace || token.CType == htComment || token.CType == htDirective)) ok = Next(true);
    if (ok && token.CType == htString) {
      value = token.Name;
      have = true;
      ok = Next(false);
    } else if (ok && token.CType == htIdent) {
      // An unquoted value runs to a blank, ">" or raw content: href=a/b=c.
      value = token.Name;
      have = true;
      for (ok = Next(true); ok; ok = Next(true)) {
        const THTMLTokenType type = token.CType;
        // A slash does not stop the value: <a href=x/> gives "x/" and leaves the element open.
        if (type == htSpace || type == htTagEnd || type == htScript || type == htStyle) break;
        value += type == htTagClose ? String(u"/") : token.Name;
      }
    }
  }
  if (have) {
    if (!Attributes) Attributes = std::make_unique<THtAttributes>(FCaseSensitive);
    // The first of several attributes with the same name wins.
    if (Attributes->Indexof(Name) < 0) Attributes->Add(Name, std::move(value));
  }
  return ok;
}

// Collects the content up to the name in the matching end tag and then reads through its ">". The
// tree builder therefore never sees that end tag, and gets the element as one closed item. If the
// input ends first, what was collected still counts.
void THtmlParser::ReadRawElement()
{
  THTMLToken& token = Tokenizer.Token;
  TagClosed = true;
  TagType = qvx::SameTextAscii(Tag, u"script") ? htScript : htStyle;
  bool ok = Next(true);
  while (ok && !(token.CType == htIdent && qvx::SameTextAscii(token.Name, Tag))) {
    if (token.CType == htString || token.CType == htStyle || token.CType == htCData) Value += token.Name;
    ok = Next(true);
  }
  while (ok && token.CType != htTagEnd) ok = Next(true);
}

void THtmlParser::ApplyMetaCharset()
{
  const auto attribute = [this](StringView name) { return Attributes ? Attributes->GetAttribute(name) : String(); };
  const String charset = qvx::AsciiLower(qvx::SameTextAscii(attribute(u"http-equiv"), u"content-type")
                                             ? attribute(u"content")
                                             : attribute(u"charset"));
  // A meta without a charset leaves FEncodingProcessed unset, so a later one can still decide.
  if (charset.empty()) return;
  FEncodingProcessed = true;
  if (charset.find(u"utf-8") != String::npos) {
    ChangeEncoding(heUTF8, 0);
    return;
  }
  const int codePage = CharsettoCodepage(charset);
  // A charset from the page does not override an encoding already established from the bytes.
  if (codePage == 0 || Encoding != heDefault) return;
  std::string bytes;
  if (!RestBytes(bytes)) return;
  RestartWith(DecodeIn(bytes, codePage));
  Encoding = heANSI;
  Codepage = codePage;
  // Text and attributes read before this tag were decoded with the old page too, and are brought
  // in line with the rest.
  RedecodeTree(Root, codePage);
}

void THtmlParser::ChangeEncoding(THtmlEncoding NewEncoding, int)
{
  // From any other encoding: the rest is decoded again when its bytes in the
  // single-byte code page are UTF-8; the parser reports UTF-8 either way.
  if (NewEncoding != heUTF8 || Encoding == heUTF8) return;
  std::string bytes;
  // A rest of pure ASCII fails the second test; it reads the same in both encodings.
  if (RestBytes(bytes) && IsUTF8Text(bytes)) {
    RestartWith(qvx::Utf8ToString(bytes));
    RedecodeTree(Root, qvx::CP_UTF8);
  }
  Encoding = heUTF8;
}

// The bytes behind the unread text. Without kept raw bytes each unit is narrowed back, which fails
// as soon as one has no byte in the code page.
bool THtmlParser::RestBytes(std::string& Bytes) const
{
  if (FHasRawBytes) {
    const std::size_t start = std::min(FRawBase + Tokenizer.Parser.Offset(), FRawBytes.size());
    Bytes = FRawBytes.substr(start);
    return true;
  }
  return NarrowAll(Tokenizer.Parser.Rest(), TSingleByteTable::ForCodePage(FNarrowCodePage), Bytes);
}

void THtmlParser::RestartWith(String Text)
{
  Tokenizer.Parser.Init(std::move(Text));
  // Offsets now count in the new text and no longer match the raw bytes, so RestBytes has to
  // narrow from here on.
  FHasRawBytes = false;
}

// Works from the text back to bytes in the fallback page and forward again in CodePage, for the
// node and everything below it. A null node is allowed.
void THtmlParser::RedecodeTree(THtNode* Node, int CodePage) const
{
  if (!Node) return;
  const TSingleByteTable& table = TSingleByteTable::ForCodePage(FNarrowCodePage);
  Node->FContent = Redecode(Node->FContent, table, CodePage);
  if (THtAttributes* attributes = Node->Attributes())
    for (int i = 0; i < attributes->Count(); ++i)
      attributes->SetValue(i, Redecode(attributes->GetValue(i), table, CodePage));
  if (THtChildNodeList* children = Node->ChildNodeList())
    for (THtNode* child : *children) RedecodeTree(child, CodePage);
}

// ---------------------------------------------------------------- tree builder

namespace {

// Runs a child's parse; the builder's depth drops again after it.
THtNode* ParseChild(THtNode* child, THtmlParser& HP)
{
  THtNode* result = AsHtml(child).InternalParse(HP);
  // InternalParse raises the level on entry and returns from several places, so the lowering is
  // done here for all of them.
  --HP.FStackLevel;
  return result;
}

// Creates an element that the source left out. It carries no attributes, and its parse must start
// with RepeatCurrent set, because the current item is its content and not its own start tag.
THtNode* AddImplied(THtNode* parent, StringView tag, THtNode* GlobalRoot)
{
  THtNode* node = parent->AddChildOfClass(parent->GetElementClass(tag, GlobalRoot));
  node->SetTag(tag);
  node->TagType = htIdent;
  return node;
}

void MoveToEnd(THtNode* node, THtNode* newParent)
{
  // Ownership passes from the old child list to the new one. The parent link is changed last,
  // since it is needed to find the old list.
  newParent->GetNodes().Add(node->Parent()->ChildNodeList()->Extract(node));
  node->SetParent(newParent);
}

// The element an end tag that is not N's own closes, walking up from N; nil
// when a barrier comes first (the end tag is then ignored).
THtNode* FindEndTagTarget(THtNode* N, THtmlParser& HP)
{
  const String& endTag = HP.Tag;
  // An end tag cancels a pending reopening: in <b><i>x</b></i> the </b> puts i on the stack and
  // the </i> takes it off, so no empty i follows.
  std::erase_if(HP.IncorrectStack, [&](THtNode* entry) { return entry->Tag() == endTag; });
  const std::size_t mark = HP.IncorrectStack.size();
  const bool rowEnd = endTag == u"tr" || endTag == u"td" || endTag == u"th" || endTag == u"p";
  const bool tableEnd = InSet(endTag, kTableCells);
  for (THtNode* m = N; m; m = m->Parent()) {
    if (rowEnd && m->Tag() == u"table") break;
    if (!tableEnd && InSet(m->Tag(), kTableCells)) break;
    // Tested before the match, so an end tag met further down never closes body or html.
    if (m->Tag() == u"body" || m->Tag() == u"html") break;
    if (endTag == u"span" && m->Tag() == u"div") break;
    if (endTag == u"table") {
      if (m->Tag() == u"tr" && m->Parent()) m = m->Parent();
      if (m->Tag() == u"tbody" && m->Parent()) m = m->Parent();
    }
    if (m->Tag() == endTag) return m;
    if (InSet(m->Tag(), kFormattingTags)) HP.IncorrectStack.push_back(m);
    if (m == HP.Root) break;  // the caller's tree above the fragment stays closed
  }
  // Nothing gets closed, so the formatting elements noted on this walk must not be reopened.
  HP.IncorrectStack.resize(mark);
  return nullptr;
}

}  // namespace

// Builds this element and its content. Nil means it ended at its own end tag or with the input, or
// had no content; a node means that this node is to be closed, and each level returns it until its
// parent is reached.
THtNode* THtmlNode::InternalParse(THtmlParser& HP)
{
  ++HP.FStackLevel;
  // Normally the current item is this element's start tag, which supplies tag and attributes. With
  // RepeatCurrent set the element is implied, reopened or resumed, and the item is its next
  // content.
  if (!HP.RepeatCurrent) {
    if (!HP.Tag.empty() && FTag.empty()) SetTag(HP.Tag);
    TagType = HP.TagType;
    ParseAttributes(HP);
    if (HP.TagClosed) return nullptr;
  }
  // A closed node whose parent is this element is one of its children, so reading goes on here;
  // otherwise this element is being closed as well.
  const auto unwinds = [this](THtNode* result) { return result && result->Parent() != this; };
  while (HP.NextItem()) {
    if (HP.IsCloseTag) {
      if (HP.Tag == FTag) {
        // Formatting elements noted inside this one end with it and must not reopen outside.
        std::erase_if(HP.IncorrectStack, [this](THtNode* entry) { return entry->HasAsParent(this); });
        // The node a fragment is parsed into stays where its caller put it.
        THtNode* parent = this == HP.Root ? nullptr : FParent;
        // Non-table content that ends up directly in a table moves to the table's parent; the next
        // branch does the same for anything but a cell in a row. This happens at the end tag, when
        // the element is complete.
        if (parent && parent->Tag() == u"table" && parent->Parent() && !InSet(FTag, kTableParts)) {
          MoveToEnd(this, parent->Parent());
        } else if (parent && parent->Tag() == u"tr" && !InSet(FTag, kCells)) {
          THtNode* table = UpTo(u"table");
          if (table && table->Parent()) MoveToEnd(this, table->Parent());
        }
        break;
      }
      if (THtNode* closed = FindEndTagTarget(this, HP)) {
        AfterParse();
        return closed;
      }
      continue;
    }

    if (!HP.IncorrectStack.empty()) {
      // A misnested formatting element opens again around what follows.
      HP.RepeatCurrent = true;
      // The walk noted inner elements first, so the last entry is the outermost. After
      // <b><i><u>x</b> the i reopens first and the u inside it, and only then is the waiting item
      // placed.
      THtNode* entry = HP.IncorrectStack.back();
      HP.IncorrectStack.pop_back();
      THtNodeClass nodeClass = GetElementClass(entry->Tag(), HP.GlobalRoot);
      if (!nodeClass) continue;
      THtNode* reopened = AddChildOfClass(nodeClass);
      reopened->SetTag(entry->Tag());
      reopened->TagType = htIdent;
      reopened->CopyAttributesFrom(*entry);
      THtNode* result = ParseChild(reopened, HP);
      if (unwinds(result)) {
        AfterParse();
        return result;
      }
      continue;
    }

    if (HP.TagType == htIdent) {
      const String& st = HP.Tag;
      THtNode* close = nullptr;
      // Void elements skip the closing rules below; marked as closed, they return from
      // InternalParse without reading content.
      if (IsVoidTag(st)) {
        HP.TagClosed = true;
      } else {
        // Implied wrappers need a level below this one; at the depth limit
        // the item is placed without them, or it would come back here forever.
        const bool roomForWrapper = HP.FStackLevel < 256;
        // A cell placed straight into a table or section gets the missing row, and the cell itself
        // is read again inside it.
        if (roomForWrapper && InSet(FTag, kTableSections) && InSet(st, kCells)) {
          HP.RepeatCurrent = true;
          THtNode* result = ParseChild(AddImplied(this, u"tr", HP.GlobalRoot), HP);
          if (unwinds(result)) {
            AfterParse();
            return result;
          }
          continue;
        }
        if (roomForWrapper && InSet(FTag, kTableSections) && st == u"p") {
          HP.RepeatCurrent = true;
          THtNode* result = ParseChild(AddImplied(AddImplied(this, u"tr", HP.GlobalRoot), u"td", HP.GlobalRoot), HP);
          if (unwinds(result)) {
            AfterParse();
            return result;
          }
          continue;
        }
        if (st == u"tr" && FTag == u"tr") {
          close = this;
        } else if (FTag == u"tr" && InSet(st, kRowBlocks)) {
          // The row's last cell takes the block, though its end tag was already seen. In a row
          // without a cell the block is added to the row and leaves the table at its own end tag.
          THtNode* cell = nullptr;
          for (THtNode* child : GetNodes())
            if (InSet(child->Tag(), kCells)) cell = child;
          if (cell && roomForWrapper) {
            HP.RepeatCurrent = true;
            ParseChild(cell, HP);
            continue;
          }
        } else {
          close = FindParentForTag(st, HP.Root);
        }
        // Past the depth limit every start tag closes two levels.
        if (!close && HP.FStackLevel > 256) close = FParent;
        // In <ul><li>a<li>b the second li arrives while the first is current. The first returns
        // itself, ul recognises its own child, reads the repeated li and adds it as a sibling.
        if (close) {
          HP.RepeatCurrent = true;
          return close;
        }
      }
    } else if (HP.TagType != htString) {
      // Scripts, styles, comments, directives and CDATA become leaves: their content is already in
      // Value, so no recursion follows.
      StringView tag;
      switch (HP.TagType) {
        case htScript:
        case htStyle:
          tag = HP.Tag;
          break;
        case htComment:
          tag = u"!";
          break;
        case htDirective:
          tag = u"?";
          break;
        case htCData:
          break;
        default:
          continue;  // declarations are not part of the tree
      }
      // CDATA uses the class for comments but keeps an empty tag.
      THtNodeClass nodeClass = GetElementClass(HP.TagType == htCData ? StringView(u"!") : tag, HP.GlobalRoot);
      if (!nodeClass) continue;
      THtNode* node = AddChildOfClass(nodeClass);
      node->SetTag(tag);
      node->TagType = HP.TagType;
      node->SetContent(HP.Value);
      AsHtml(node).ParseAttributes(HP);
      continue;
    }

    // Text and start tags.
    THtNodeClass nodeClass = GetElementClass(HP.Tag, HP.GlobalRoot);
    if (!nodeClass) continue;
    THtNode* node;
    // Applies only to closed elements: in <table><tbody><br> the br is inserted just before the
    // table.
    if (HP.TagClosed && !HP.Tag.empty() && HP.Tag != u"tr" && FTag == u"tbody" && FParent && FParent->Parent()) {
      // Content of a table section without a cell goes before the table.
      THtNode* table = FParent;
      THtChildNodeList& outer = table->Parent()->GetNodes();
      const int at = std::max(outer.IndexOf(table), 0);
      std::unique_ptr<THtNode> created = nodeClass();
      // The plain pointer is taken before ownership moves into the list.
      node = created.get();
      outer.Insert(at, std::move(created));
      node->SetParent(table->Parent());
    } else {
      node = AddChildOfClass(nodeClass);
    }
    if (HP.Tag.empty()) {
      node->SetContent(HP.Value);
      continue;
    }
    node->SetTag(HP.Tag);
    // RepeatCurrent is off here, so the child takes its attributes from the current item before it
    // reads its own content.
    THtNode* result = ParseChild(node, HP);
    if (unwinds(result)) {
      AfterParse();
      return result;
    }
  }
  AfterParse();
  return nullptr;
}

// Answers the open element that the start tag ST closes, or nil when it can simply nest. ARoot is
// never answered, so a fragment cannot close the node it is parsed into. The tests depend on their
// order, as the later ones assume that the earlier did not apply.
THtNode* THtmlNode::FindParentForTag(StringView ST, THtNode* ARoot)
{
  // Content that does not belong in a row ends the whole table, so the search may cross barriers.
  // InternalParse handles the blocks of kRowBlocks before it asks here.
  if (FTag == u"tr" && !InSet(ST, kInTr)) return Nearest(this, ARoot, kTable, true);
  // Closes whatever is open directly below the nearest table, such as the previous section. A
  // nested table stops the walk, so the outer one is not affected.
  if (ST == u"thead" || ST == u"tbody") return ChildBelow(this, ARoot, kTable);
  if (ST == u"tr") {
    if (THtNode* below = ChildBelow(this, ARoot, kRowParents)) return below;
    // Standing directly in a table or section, the row just nests. With no such parent around, the
    // nearest open row closes.
    return InSet(FTag, kRowParents) ? nullptr : Nearest(this, ARoot, kTr, true);
  }
  if (ST == u"td" || ST == u"th") return ChildBelow(this, ARoot, kTr);
  if (ST == u"table" && FTag == u"table") return this;
  // The remaining tags with this initial, such as title, textarea and tt, close nothing.
  if (ST.starts_with(u't')) return nullptr;
  if (ST == u"li") return ChildBelow(this, ARoot, kLists);
  // An option (or a group) closes the option still open in its list.
  if (ST == u"option" || ST == u"optgroup") {
    THtNode* below = ChildBelow(this, ARoot, kOptionLists);
    // Another element open below the list is left open.
    return below && InSet(below->Tag(), kOption) ? below : nullptr;
  }
  if (ST == u"dt") return ChildBelow(this, ARoot, kDl);
  if (ST == u"dd") {
    // Without a dl around, a dd still closes the dd before it.
    if (THtNode* below = ChildBelow(this, ARoot, kDl)) return below;
    return Nearest(this, ARoot, kDd, false);
  }
  if (ST == u"body") return Nearest(this, ARoot, kHead, false);
  if (ST == u"a") return Nearest(this, ARoot, kA, false);
  // The head itself is answered, so its parent receives the tag that ended it.
  if (FTag == u"head") return InSet(ST, kInHead) ? nullptr : Nearest(this, ARoot, kHead, false);
  if (InSet(ST, kClosesP)) return Nearest(this, ARoot, kP, false);
  return nullptr;
}

void THtmlNode::ParseAttributes(THtmlParser& HP)
{
  // Takes over ownership and leaves the parser without attributes. With none read, those the node
  // already has stay.
  if (HP.Attributes) FAttributes = std::move(HP.Attributes);
}

void THtmlNode::ParseAttributes(StringView s)
{
  // The text is read as the attributes of a made-up element, and only the attributes are kept.
  THtmlParser parser(u"<x " + String(s) + u"/>", false);
  if (parser.NextItem()) ParseAttributes(parser);
}

// Replaces the children with the parsed text. Text must not point into the old children, which are
// removed before it is read.
void THtmlNode::Parse(StringView Text)
{
  DeleteAllChildren();
  THtmlParser parser(Text, false);
  parser.GlobalRoot = Root();
  parser.SetCaseSensitive(false);
  if (parser.NextItem()) {
    // The first item is content of this node, not its start tag.
    parser.RepeatCurrent = true;
    InternalParse(parser);
  }
  // A top node without body or html below it becomes the body itself: parsing <p>x gives a body
  // with a p in it.
  if (!FParent && !NodebyName(u"body") && !NodebyName(u"html")) SetTag(u"body");
}

namespace {

// Parses Text into a temporary "div" child of Node and moves what it built
// into Node at the child's place; answers the first moved node.
THtNode* ParseFragment(THtmlNode& Node, StringView Text, bool Wrapped)
{
  THtNode* holder = AddImplied(&Node, u"div", nullptr);
  // With Wrapped the first item is the added <div>, which the holder takes as its own start tag.
  // Without it the first item is already content, hence the opposite RepeatCurrent below.
  THtmlParser parser(Wrapped ? u"<div>" + String(Text) + u"</div>" : String(Text), false);
  parser.Root = holder;
  parser.GlobalRoot = Node.Root();
  auto* root = dynamic_cast<THtmlNode*>(parser.GlobalRoot);
  parser.SetCaseSensitive(root && !root->QuirksMode());
  if (parser.NextItem()) {
    parser.RepeatCurrent = !Wrapped;
    AsHtml(holder).InternalParse(parser);
  }
  // Taken before the move, which empties the holder; nil when the text produced no nodes. The
  // holder can be deleted only after its children have left it.
  THtNode* first = holder->Count() > 0 ? holder->GetNode(0) : nullptr;
  AsHtml(holder).MoveChildrentoParent(true);
  Node.DeleteChild(holder);
  return first;
}

}  // namespace

String THtmlNode::HTMLtoText(StringView Text)
{
  THtmlNode node;
  node.Parse(Text);
  return node.GetInnerText();
}

void THtmlNode::SetInnerHTML(StringView Value)
{
  DeleteAllChildren();
  ParseFragment(*this, Value, true);
}

// Appends to the existing children, and answers the first node added or nil.
THtNode* THtmlNode::AddHTML(StringView Text)
{
  return ParseFragment(*this, Text, false);
}

// The first element in Value becomes this node: its tag, attributes and content replace the old
// ones, and the node keeps its place in the tree. Text after that element's end tag is not read.
void THtmlNode::SetOuterHTML(StringView Value)
{
  DeleteAllChildren();
  FAttributes.reset();
  THtmlParser parser(Value, false);
  parser.Root = this;
  parser.GlobalRoot = Root();
  bool ok = parser.NextItem();
  // Declarations such as a doctype, and the blank text after them, would otherwise be taken for
  // the element.
  while (ok && parser.TagType == htCustom) {
    ok = parser.NextItem();
    if (ok && parser.TagType == htString && IsBlank(parser.Value)) ok = parser.NextItem();
  }
  if (!ok) return;
  // InternalParse adopts the tag from the source only while the node has none.
  SetTag(u"");
  InternalParse(parser);
}

}  // namespace html
