/*
 * Cuts markup into tokens on demand: NextToken looks at the unit under the Parser cursor, picks a
 * reader by its class and leaves the result in the one shared Token, which the next call
 * overwrites. State kept between calls steers it. InTag decides whether blanks, quotes and "="
 * mean anything, the kind left in Token tells whether a name is a tag name, and CurrentTag tells
 * whether a ">" opens script or style content. A caller must therefore draw the tokens in order
 * and leave Token.CType alone between calls.
 */
#include "html/dom/htTokenizer.h"

#include <array>

#include "Common/xUnicode.h"
#include "html/dom/htEntities.h"

namespace html {

namespace {

// The order matters: ReadName ends a name at any class from ccBlank on, so classes that may
// continue a name belong before it. ccOther must stay zero, as the table starts out zero-filled.
enum TCharClass : std::uint8_t { ccOther, ccName, ccBlank, ccQuote, ccOpen, ccClose, ccSlash, ccEquals };

constexpr std::array<std::uint8_t, 256> MakeInTagClasses()
{
  std::array<std::uint8_t, 256> t{};
  for (char16_t c : StringView(u"#%-.:@_")) t[c] = ccName;
  for (int c = '0'; c <= '9'; ++c) t[c] = ccName;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = ccName;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = ccName;
  for (char16_t c : StringView(u"\t\n\r ")) t[c] = ccBlank;
  t['"'] = ccQuote;
  t['\''] = ccQuote;
  t['<'] = ccOpen;
  t['>'] = ccClose;
  t['/'] = ccSlash;
  t['='] = ccEquals;
  return t;
}

constexpr std::array<std::uint8_t, 256> kInTag = MakeInTagClasses();

// Outside a tag only "<" is special, so quotes, "=" and ">" in running text are plain text. The
// test against 255 comes first because the table has just 256 entries.
TCharClass ClassOf(char16_t c, bool InTag)
{
  if (c > 255) return ccOther;
  if (InTag) return static_cast<TCharClass>(kInTag[c]);
  return c == u'<' ? ccOpen : ccOther;
}

bool IsAsciiLetter(char16_t c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The text at q, folded to lower case (A-Z), starts with the lower-case Prefix.
bool MatchFolded(const char16_t* q, const char16_t* end, StringView Prefix)
{
  if (static_cast<std::size_t>(end - q) < Prefix.size()) return false;
  for (std::size_t i = 0; i < Prefix.size(); ++i)
    if (qvx::AsciiLowerChar(q[i]) != Prefix[i]) return false;
  return true;
}

StringView TrimBlankUnits(StringView s)
{
  while (!s.empty() && s.front() <= 32) s.remove_prefix(1);
  while (!s.empty() && s.back() <= 32) s.remove_suffix(1);
  return s;
}

// Every "<!--" goes, and as many "-->" as "<!--" went, the first ones first:
// the comment markers old pages wrap style sheets in.
String RemoveCommentMarkers(StringView s)
{
  // The openers are counted in advance, so a "-->" can be dropped even in front of the first
  // "<!--". With "<!--a-->b-->" the count is 1: the first "-->" goes, the second stays, and the
  // result is "ab-->".
  std::size_t opens = 0;
  for (std::size_t i = s.find(u"<!--"); i != StringView::npos; i = s.find(u"<!--", i + 4)) ++opens;
  if (opens == 0) return String(s);
  String out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 4, u"<!--") == 0) {
      i += 4;
    } else if (opens > 0 && s.compare(i, 3, u"-->") == 0) {
      i += 3;
      --opens;
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace

THTMLTokenizer::THTMLTokenizer(String Text, bool ACaseSensitive)
    : Parser(std::move(Text)), CaseSensitive(ACaseSensitive)
{
  Parser.SkipBlanks();
}

// For tokens of one unit: the name is that unit itself, and the cursor moves past it.
void THTMLTokenizer::SetSimple(THTMLTokenType Type)
{
  Token.CType = Type;
  Token.Name.assign(1, Parser.Current());
  Parser.Next();
}

bool THTMLTokenizer::NextToken(bool AllowString)
{
  for (;;) {
    if (Parser.Empty()) {
      EndOfText = true;
      return false;
    }
    Token.StartPos = Position();
    char16_t c = Parser.Current();
    if (Token.CType == htTagEnd && c != u'<') {
      ReadText(String());
      break;
    }
    // StartPos was taken above, so the skipped quotes still count as part of the token's range.
    if (InTag && !AllowString) {
      while (c == u'"' || c == u'\'') c = Parser.Next();
      if (Parser.Empty()) {
        EndOfText = true;
        return false;
      }
    }
    switch (ClassOf(c, InTag)) {
      case ccOther:
        if (InTag) ReadName();
        else ReadText(String());
        break;
      case ccName:
        if (Token.CType == htTagStart) ReadTagName();
        else ReadName();
        break;
      case ccBlank:
        Token.CType = htSpace;
        Token.Name.clear();
        Parser.SkipBlanks();
        Token.EndPos = Position();
        // When the blanks run to the end of the input the answer is false although Token holds a
        // blank token. EndOfText is set only by the next call, which finds nothing left.
        return !Parser.Empty();
      case ccQuote:
        ReadQuoted();
        break;
      case ccOpen: {
        const char16_t next = Parser.Peek(1);
        // The tests run from the special to the general: comments and CDATA sections also begin
        // with "<!" and would otherwise be read as declarations.
        if (next == u'!' && Parser.Peek(2) == u'-') {
          ReadComment();
        } else if (Parser.Rest().substr(1).starts_with(u"![CDA")) {
          ReadCData();
        } else if (next == u'!') {
          // An empty declaration gives no token, so the loop starts over with whatever follows it.
          if (!ReadDeclaration()) continue;
        } else if (next == u'?') {
          ReadDirective();
        } else if (next > 127 || next == u'-' || next == u'.' || next == u'/' || next == u':' || next == u'_' ||
                   IsAsciiLetter(next)) {
          SetSimple(htTagStart);
          InTag = true;
        } else if (XMLMode) {
          throw EHtmlParserException(u"Invalid tag name " + String(1, next) + u". Line " +
                                     qvx::IntToStr(Parser.Line()) + u" position " +
                                     qvx::IntToStr(static_cast<long long>(Parser.Offset()) + 1));
        } else {
          // A "<" that cannot start a tag is text. "a < b" comes out as two string tokens, "a "
          // and "< b", because the first one stops at the "<".
          Parser.Next();
          ReadText(u"<");
        }
        break;
      }
      case ccClose:
        SetSimple(htTagEnd);
        InTag = false;
        // Here the raw content replaces the ">" token, so the caller gets htScript or htStyle in
        // place of htTagEnd. After "</script" or "<script/" this does not happen, as the "/" has
        // cleared CurrentTag.
        if (!XMLMode && (qvx::SameTextAscii(CurrentTag, u"script") || qvx::SameTextAscii(CurrentTag, u"style")))
          ReadRawContent();
        break;
      case ccSlash:
        SetSimple(htTagClose);
        CurrentTag.clear();
        break;
      case ccEquals:
        SetSimple(htEq);
        break;
    }
    break;
  }
  Token.EndPos = Position();
  return true;
}

void THTMLTokenizer::ReadDecoded(String& Out, char16_t Stop)
{
  for (;;) {
    const StringView rest = Parser.Rest();
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != Stop && rest[n] != u'&') ++n;
    Out.append(rest.substr(0, n));
    Parser.Skip(static_cast<std::ptrdiff_t>(n));
    // Stop itself stays unread; ReadQuoted steps over it, while ReadText leaves the "<" for the
    // next token.
    if (n == rest.size() || rest[n] != u'&') return;
    Parser.Next();
    DecodeReference(Out);
  }
}

// A reference that cannot be decoded yields a bare "&" with the cursor left right behind it, so
// ReadDecoded takes the following units as ordinary text and nothing is lost.
void THTMLTokenizer::DecodeReference(String& Out)
{
  static constexpr struct {
    StringView Text;
    char16_t Unit;
  } kFast[] = {{u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}, {u"amp;", u'&'}};
  const char16_t* q = Parser.PTail();
  const StringView rest = Parser.Rest();
  for (const auto& fast : kFast)
    if (rest.starts_with(fast.Text)) {
      Out += fast.Unit;
      Parser.Skip(static_cast<std::ptrdiff_t>(fast.Text.size()));
      return;
    }
  // The one name accepted without its semicolon.
  if (rest.starts_with(u"nbsp")) {
    Out += u'\u00A0';
    Parser.Skip(rest.starts_with(u"nbsp;") ? 5 : 4);
    return;
  }
  // The search for the semicolon is bounded, so a stray "&" in long text costs at most 25 steps. A
  // blank or a zero unit ends it early.
  std::size_t n = 0;
  while (n < 25 && n < rest.size() && rest[n] != u' ' && rest[n] != u';' && rest[n] != 0) ++n;
  if (n >= rest.size() || rest[n] != u';') {
    Out += u'&';
    return;
  }
  const auto behindSemicolon = static_cast<std::ptrdiff_t>(n + 1);
  if (rest[0] == u'#') {
    Parser.Next();
    std::int64_t value;
    if (Parser.Current() == u'x') {
      Parser.Next();
      value = Parser.ReadHex();
    } else {
      value = Parser.ReadInt();
    }
    // Lands right behind the semicolon wherever the number reader stopped. For "&#65;"
    // behindSemicolon is 4; with "#65" read, 3 units are used up and 1 is skipped.
    Parser.Skip(behindSemicolon - (Parser.PTail() - q));
    AppendCodePoint(Out, value);
    return;
  }
  const std::uint32_t value = THtEntityDictionary::Instance().FindEntity(q, n);
  if (value == 0) {
    Out += u'&';
    return;
  }
  Parser.Skip(behindSemicolon);
  AppendCodePoint(Out, value);
}

void THTMLTokenizer::ReadText(String Prefix)
{
  Token.CType = htString;
  Token.Name = std::move(Prefix);
  ReadDecoded(Token.Name, u'<');
}

// Only the quote that opened the value closes it, so the other kind may stand inside. An unclosed
// value runs to the end of the input.
void THTMLTokenizer::ReadQuoted()
{
  const char16_t quote = Parser.Current();
  Parser.Next();
  Token.CType = htString;
  Token.Name.clear();
  ReadDecoded(Token.Name, quote);
  if (!Parser.Empty()) Parser.Next();
}

void THTMLTokenizer::ReadName()
{
  const StringView rest = Parser.Rest();
  // The first unit is taken unchecked, since NextToken has already chosen this reader by its
  // class.
  std::size_t n = 1;
  for (; n < rest.size() && rest[n] != 0; ++n) {
    const TCharClass k = ClassOf(rest[n], true);
    // A "/" belongs to the name unless ">" follows, which keeps unquoted paths whole: "a/b/>"
    // gives the name "a/b" and leaves "/>".
    if (k == ccSlash && Parser.Peek(n + 1) != u'>') continue;
    if (k >= ccBlank) break;
  }
  Token.CType = htIdent;
  Token.Name.assign(rest.substr(0, n));
  Parser.Skip(static_cast<std::ptrdiff_t>(n));
}

void THTMLTokenizer::ReadTagName()
{
  const StringView rest = Parser.Rest();
  bool upper = rest[0] >= u'A' && rest[0] <= u'Z';
  std::size_t n = 1;
  for (; n < rest.size(); ++n) {
    const char16_t c = rest[n];
    if (c >= u'a' && c <= u'z') continue;  // the common case first
    // Everything from "A" up continues the name, so the table below is indexed only with units
    // under 65. Units up to "Z" here are capitals and note that folding is needed.
    if (c >= 65) {
      upper = upper || c <= u'Z';
      continue;
    }
    if (kInTag[c] == ccName || (c == u'/' && Parser.Peek(n + 1) != u'>')) continue;
    break;
  }
  Token.CType = htIdent;
  Token.Name.assign(rest.substr(0, n));
  Parser.Skip(static_cast<std::ptrdiff_t>(n));
  if (upper && !CaseSensitive) Token.Name = qvx::AsciiLower(Token.Name);
  CurrentTag = Token.Name;
}

void THTMLTokenizer::ReadComment()
{
  Parser.Skip(4);
  const char16_t* start = Parser.PTail();
  const char16_t* end = start + Parser.Rest().size();
  // The look-back may reach into the opener's own dashes, so "<!-->" and "<!--->" are complete,
  // empty comments. In both q - 2 lies before start, which is why the end is clamped with max.
  const char16_t* q = start;
  while (q < end && !(*q == u'>' && q[-1] == u'-' && q[-2] == u'-')) ++q;
  Token.CType = htComment;
  Token.Name.assign(start, q < end ? std::max(start, q - 2) : end);
  Parser.Skip(q - start + (q < end ? 1 : 0));
}

void THTMLTokenizer::ReadCData()
{
  Parser.Skip(9);
  const StringView rest(Parser.PTail(), Parser.Rest().size());
  const std::size_t close = rest.find(u"]]>");
  Token.CType = htCData;
  Token.Name = String(rest.substr(0, close));
  Parser.Skip(static_cast<std::ptrdiff_t>(close == StringView::npos ? rest.size() : close + 3));
}

bool THTMLTokenizer::ReadDeclaration()
{
  Parser.Skip(2);
  const StringView rest(Parser.PTail(), Parser.Rest().size());
  const std::size_t close = rest.find(u'>');
  Token.CType = htCustom;
  Token.Name = String(rest.substr(0, close));
  Parser.Skip(static_cast<std::ptrdiff_t>(close == StringView::npos ? rest.size() : close + 1));
  return !Token.Name.empty();
}

void THTMLTokenizer::ReadDirective()
{
  Parser.Skip(2);
  const StringView rest(Parser.PTail(), Parser.Rest().size());
  const std::size_t close = rest.find(u'>');
  std::size_t end = close == StringView::npos ? rest.size() : close;
  // The "?" before ">" is part of the closing mark; a directive closed by ">" alone keeps its
  // whole text.
  if (close != StringView::npos && close > 0 && rest[close - 1] == u'?') end = close - 1;
  Token.CType = htDirective;
  Token.Name = String(rest.substr(0, end));
  Parser.Skip(static_cast<std::ptrdiff_t>(close == StringView::npos ? rest.size() : close + 1));
}

void THTMLTokenizer::ReadRawContent()
{
  const bool script = qvx::SameTextAscii(CurrentTag, u"script");
  const StringView endTag = script ? StringView(u"</script>") : StringView(u"</style>");
  const char16_t* start = Parser.PTail();
  const char16_t* end = start + Parser.Rest().size();
  // Without an end tag the content runs to the end of the input. Otherwise the cursor stays on the
  // "<" of the end tag, which is then read as ordinary tokens.
  const char16_t* q = start;
  while (q < end && !(*q == u'<' && MatchFolded(q, end, endTag))) ++q;
  const StringView content(start, static_cast<std::size_t>(q - start));
  Parser.Skip(q - start);
  if (script) {
    StringView trimmed = TrimBlankUnits(content);
    // Takes 4 units off the front and 3 off the back. The length test keeps size - 7, an unsigned
    // value, from wrapping around for shorter text.
    if (trimmed.starts_with(u"<!--"))
      trimmed = trimmed.size() >= 7 ? trimmed.substr(4, trimmed.size() - 7) : StringView();
    Token.CType = htScript;
    Token.Name = String(trimmed);
  } else {
    Token.CType = htStyle;
    Token.Name = RemoveCommentMarkers(content);
  }
}

}  // namespace html
