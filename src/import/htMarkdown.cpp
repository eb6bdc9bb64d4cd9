#include "import/htMarkdown.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htTextUtils.h"
#include "html/dom/htSerialize.h"

namespace html {

namespace {

constexpr std::size_t npos = StringView::npos;
// Longer bracketed texts are never labels (CommonMark's bound), so a text full
// of brackets is never lower-cased and hashed at every opener.
constexpr std::size_t kMaxLabelLength = 999;
constexpr std::uint16_t kMaxLevel = std::numeric_limits<std::uint16_t>::max();
// HTML has six heading levels.
constexpr std::uint16_t kMaxHeading = 6;

std::uint16_t Saturated(std::size_t n) { return static_cast<std::uint16_t>(std::min<std::size_t>(n, kMaxLevel)); }

bool IsBlankChar(char16_t c) { return c == u' ' || c == u'\t'; }

// Only c and blanks, with at least one c.
bool IsLineOf(StringView s, char16_t c)
{
  bool seen = false;
  for (char16_t u : s) {
    if (u == c)
      seen = true;
    else if (!IsBlankChar(u))
      return false;
  }
  return seen;
}

bool IsFence(StringView Trimmed) { return Trimmed.starts_with(u"```") || Trimmed.starts_with(u"~~~"); }

// The ">" markers of a quoted line, each with up to three blanks after it.
StringView StripQuotes(StringView s, std::size_t& Level)
{
  Level = 0;
  std::size_t p = 0;
  while (p < s.size() && s[p] == u'>') {
    ++Level;
    ++p;
    for (int k = 0; k < 3 && p < s.size() && s[p] == u' '; ++k) ++p;
  }
  return s.substr(p);
}

StringView TrimTrailingBlanks(StringView s)
{
  while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

// The indentation that made a line code: one tab, or up to four blanks.
StringView StripCodeIndent(StringView s)
{
  if (!s.empty() && s[0] == u'\t') return s.substr(1);
  std::size_t p = 0;
  while (p < 4 && p < s.size() && s[p] == u' ') ++p;
  return s.substr(p);
}

// The first occurrence of a closer at or after a position, for positions asked
// in rising order: a found closer answers every later opener before it, and a
// missing one answers every later opener at once, so each unit of the text is
// read about once however many openers it holds.
class TCloserScan {
public:
  TCloserScan(StringView AText, StringView ANeedle) : FText(AText), FNeedle(ANeedle) {}

  std::size_t Find(std::size_t From)
  {
    if (FValid && From >= FFrom && From <= FFound) return FFound;
    FValid = true;
    FFrom = From;
    FFound = FText.find(FNeedle, From);
    return FFound;
  }

private:
  StringView FText;
  StringView FNeedle;
  bool FValid = false;
  std::size_t FFrom = 0;
  std::size_t FFound = npos;
};

void WriteEscapedAttr(TFastString& Out, StringView Name, StringView Value)
{
  Out.AddChar(u' ').Add(Name).Add(u"=\"").Add(EscapeXMLChars(Value)).AddChar(u'"');
}

// A stored link target: "<target>" or target, then an optional title after a
// blank, in double or single quotes or parentheses.
void SplitStoredTarget(StringView Stored, String& Target, String& Title, bool& HasTitle)
{
  StringView s = qvx::Trim(Stored);
  StringView rest;
  if (!s.empty() && s[0] == u'<' && s.find(u'>') != npos) {
    const std::size_t gt = s.find(u'>');
    Target = String(s.substr(1, gt - 1));
    rest = s.substr(gt + 1);
  } else {
    std::size_t blank = 0;
    while (blank < s.size() && !IsBlankChar(s[blank])) ++blank;
    Target = String(s.substr(0, blank));
    rest = s.substr(blank);
  }
  rest = qvx::Trim(rest);
  if (rest.size() >= 2 && ((rest.front() == u'"' && rest.back() == u'"') || (rest.front() == u'\'' && rest.back() == u'\'') ||
                           (rest.front() == u'(' && rest.back() == u')')))
    rest = rest.substr(1, rest.size() - 2);
  Title = String(rest);
  HasTitle = !Title.empty();
}

std::vector<TMDExtensionClass>& ExtensionClasses()
{
  static std::vector<TMDExtensionClass> classes;
  return classes;
}

std::mutex& ExtensionLock()
{
  static std::mutex lock;
  return lock;
}

}  // namespace

bool TMDExtension::ProcessLine(TMDParser&, std::size_t&) { return false; }

struct TMDParser::TInlineScan {
  explicit TInlineScan(StringView s)
      : Text(s), Tag(s, u">"), Bracket(s, u"]"), IdBracket(s, u"]"), Paren(s, u")"), Tick(s, u"`"), Ticks(s, u"``"),
        Comment(s, u"-->")
  {
  }
  StringView Text;
  // Each scan is asked from rising positions: the "]" of a text and the "]" of
  // the id after it are two streams of questions, so they scan apart.
  TCloserScan Tag, Bracket, IdBracket, Paren, Tick, Ticks, Comment;
};

void TMDParser::RegisterExtenstion(TMDExtensionClass AExtensionClass)
{
  std::lock_guard guard(ExtensionLock());
  ExtensionClasses().push_back(std::move(AExtensionClass));
}

TMDParser::TMDParser(StringView AText)
{
  {
    std::lock_guard guard(ExtensionLock());
    for (const TMDExtensionClass& make : ExtensionClasses()) FExtensions.push_back(make());
  }
  for (const String& line : qvx::SplitLines(AText)) AddLine(line);
  MarkTableHeaders();
}

TMDParser::~TMDParser() = default;

// ---- splitting and classifying ----

void TMDParser::AddLine(StringView Raw)
{
  TMDLine L;
  L.QuoteLevel = LastQuoteLevel;
  StringView text = Raw;
  const bool quoted = !Raw.empty() && Raw[0] == u'>';
  if (quoted) {
    std::size_t level = 0;
    text = StripQuotes(Raw, level);
    L.QuoteLevel = Saturated(level);
  }
  // Inside a fence the lines are code as they stand: nothing in them is Markdown.
  if (FInFence) {
    L.Text = String(Raw);
    if (IsFence(qvx::Trim(text)) && !text.empty() && !IsBlankChar(text[0])) {
      L.LType = mlCodeblock;
      FInFence = false;
    }
    Lines.push_back(std::move(L));
    return;
  }
  if (FInComment) {
    L.Text = String(Raw);
    L.LType = mlHTML;
    FInComment = Raw.find(u"-->") == npos;
    Lines.push_back(std::move(L));
    return;
  }
  if (quoted) LastQuoteLevel = L.QuoteLevel;
  if (IsBlank(text)) {
    L.LType = mlBlankLine;
    if (!quoted) LastQuoteLevel = 0;
    InHTMLBlock = false;
    Lines.push_back(std::move(L));
    return;
  }
  L.Text = String(text);
  if (InHTMLBlock) {
    L.LType = mlHTML;
    Lines.push_back(std::move(L));
    return;
  }
  ClassifyBlock(L, text);
}

void TMDParser::ClassifyBlock(TMDLine& L, StringView Text)
{
  // Each tab is a level; blanks make one at the first of each run of four.
  std::size_t ident = 0, blanks = 0, run = 0, p = 0;
  for (; p < Text.size() && IsBlankChar(Text[p]); ++p) {
    if (Text[p] == u'\t') {
      ++ident;
      run = 0;
      L.IndentHasTab = true;
    } else {
      if (run % 4 == 0) ++ident;
      ++run;
      ++blanks;
    }
  }
  L.Ident = Saturated(ident);
  L.IndentBlanks = Saturated(blanks);
  const StringView trimmed = qvx::Trim(Text);
  const bool previousBlank = Lines.empty() || Lines.back().LType == mlBlankLine;

  // A comment passes through as HTML up to its "-->", wherever it starts (up
  // to three blanks in): it is never text.
  if (blanks <= 3 && !L.IndentHasTab && trimmed.starts_with(u"<!--")) {
    L.LType = mlHTML;
    // "<!-->" and "<!--->" close themselves, as an HTML parser reads them.
    FInComment = trimmed.find(u"-->", 2) == npos;
    Lines.push_back(std::move(L));
    return;
  }

  // A tag at the start of a paragraph opens an HTML block, unless it is an
  // address ("<http://…>", "<a@b>"); a "<" that closes no tag is text.
  const std::size_t gt = Text[0] == u'<' && previousBlank ? Text.find(u'>') : npos;
  if (gt != npos) {
    const StringView inner = Text.substr(1, gt - 1);
    InHTMLBlock = inner.find(u':') == npos && inner.find(u'@') == npos;
    if (InHTMLBlock) {
      L.LType = mlHTML;
      Lines.push_back(std::move(L));
      return;
    }
  }

  if (ident == 0 && IsLineOf(Text, u'=') && !Lines.empty()) {
    FoldIntoPrevious(mlH1Line);
    return;
  }
  if (ident == 0 && IsFence(trimmed)) {
    L.LType = mlCodeblock;
    L.Lang = String(qvx::Trim(trimmed.substr(3)));
    FInFence = true;
  } else if (ident == 0 && IsLineOf(Text, u'-')) {
    if (!previousBlank) {
      FoldIntoPrevious(mlH2Line);
      return;
    }
    L.LType = mlHRuler;
  } else if (ident == 0 && (IsLineOf(Text, u'_') || IsLineOf(Text, u'*'))) {
    L.LType = mlHRuler;
  } else if (ident == 0 && trimmed[0] == u'#') {
    StringView h = trimmed;
    std::size_t level = 0;
    while (!h.empty() && h[0] == u'#') {
      ++level;
      h.remove_prefix(1);
    }
    while (!h.empty() && h.back() == u'#') h.remove_suffix(1);
    L.LType = mlHeader;
    L.Param = static_cast<std::uint16_t>(std::min<std::size_t>(level, kMaxHeading));
    L.Text = String(qvx::Trim(h));
  } else if (trimmed.starts_with(u"+ ") || trimmed.starts_with(u"* ") || trimmed.starts_with(u"- ")) {
    L.LType = mlList;
  } else {
    std::size_t q = 0;
    bool digit = false;
    for (; q < Text.size() && (IsBlankChar(Text[q]) || (Text[q] >= u'0' && Text[q] <= u'9')); ++q)
      digit = digit || !IsBlankChar(Text[q]);
    if (q >= 1 && q < Text.size() && Text[q] == u'.' && digit) {
      L.LType = mlOrderedList;
    } else if (ident == 0 && trimmed[0] == u'[' && trimmed.find(u"]:") != npos && AddLinkDefinition(trimmed)) {
      return;
    } else if (ident == 0 && Text[0] == u'|') {
      L.LType = Text.find(u"---") != npos ? mlTableHeader : mlTableRow;
    }
  }

  if (Text.ends_with(u"  ")) L.AddLineBreak = true;
  if (Text.back() == u'\\') {
    L.AddLineBreak = true;
    if (!L.Text.empty() && L.Text.back() == u'\\') L.Text.pop_back();
  }
  Lines.push_back(std::move(L));
}

bool TMDParser::AddLinkDefinition(StringView Trimmed)
{
  const std::size_t end = Trimmed.find(u"]:");
  if (end - 1 > kMaxLabelLength) return false;
  FLabelLengths[end - 1] = true;
  fLinks.emplace(qvx::AsciiLower(Trimmed.substr(1, end - 1)), String(qvx::Trim(Trimmed.substr(end + 2))));
  return true;
}

// The previous line becomes the heading; this line is dropped.
void TMDParser::FoldIntoPrevious(TMDLineType AType) { Lines.back().LType = AType; }

void TMDParser::MarkTableHeaders()
{
  TMDLineType following = mlNone;
  for (std::size_t i = Lines.size(); i-- > 0;) {
    if (Lines[i].LType == mlTableRow)
      Lines[i].IsTableHeader = following == mlTableHeader;
    else
      following = Lines[i].LType;
  }
}

// ---- rendering ----

void TMDParser::Render()
{
  OutStream = std::make_unique<TFastString>(65535);
  FInTable = FParaOpened = FInCode = false;
  fEM = fBold = fStrikeout = false;
  FQuote = 0;
  FLists.clear();
  for (std::size_t i = 0; i < Lines.size(); ++i) RenderLine(i);
  CloseAll();
}

void TMDParser::RenderLine(std::size_t& I)
{
  TFastString& Out = *OutStream;
  if (FInTable && Lines[I].LType != mlTableRow && Lines[I].LType != mlTableHeader) {
    Out.Add(u"</table>");
    FInTable = false;
  }
  for (const std::unique_ptr<TMDExtension>& extension : FExtensions) {
    if (extension->ProcessLine(*this, I)) return;
    if (I >= Lines.size()) return;
  }
  if (FoldWrappedText(I)) return;

  TMDLine& L = Lines[I];
  ChangeQuoteLevel(L.QuoteLevel);
  CloseListsForLine(L);
  const bool ordinary = L.LType == mlNone;
  if (ordinary && FQuote == 0 && !FParaOpened) OpenParagraph();
  const bool code = ordinary && IsCodeLine(L);
  if (code && !FInCode) {
    Out.Add(u"<pre><code>\r\n");
    FInCode = true;
  } else if (!code && FInCode) {
    Out.Add(u"</code></pre>\r\n");
    FInCode = false;
  }

  const bool lineBreak = L.AddLineBreak;
  switch (L.LType) {
    case mlNone:
      Out.Add(FInCode ? EncodeHTMLEntities(StripCodeIndent(L.Text)) : Escape(L.Text)).Add(u"\r\n");
      break;
    case mlHTML:
      Out.Add(L.Text).Add(u"\r\n");
      break;
    case mlBlankLine: {
      const bool nextOrdinary = I + 1 < Lines.size() && Lines[I + 1].LType == mlNone;
      if (nextOrdinary && !FInCode && FQuote == 0 && Lines[I + 1].QuoteLevel == 0 && FLists.empty()) {
        CloseParagraph();
        OpenParagraph();
      } else {
        Out.Add(u"\r\n");
      }
      break;
    }
    case mlH1Line:
    case mlH2Line:
    case mlHeader: {
      const int level = L.LType == mlH1Line ? 1 : L.LType == mlH2Line ? 2 : std::max<int>(L.Param, 1);
      CloseParagraph();
      Out.Add(u"<h").AddInt(level).AddChar(u'>').Add(Escape(L.Text)).Add(u"</h").AddInt(level).Add(u">\r\n");
      break;
    }
    case mlHRuler:
      Out.Add(u"<hr/>\r\n");
      break;
    case mlCodeblock:
      RenderCodeFence(I);
      break;
    case mlTableRow:
      RenderTableRow(L);
      break;
    case mlTableHeader:
      ReadTableAlignment(L);
      break;
    case mlList:
    case mlOrderedList:
      RenderListItem(L);
      break;
  }
  if (lineBreak) Out.Add(u"<br/>");
}

bool TMDParser::FoldWrappedText(std::size_t I)
{
  if (FInCode || I + 1 >= Lines.size()) return false;
  TMDLine& L = Lines[I];
  TMDLine& N = Lines[I + 1];
  if ((L.LType != mlNone && L.LType != mlList) || N.LType != mlNone || L.Ident != 0 || N.Ident != 0 ||
      L.QuoteLevel != N.QuoteLevel || L.AddLineBreak)
    return false;
  // The joined text moves on to the next line, so a long run of wrapped lines
  // is copied once, not once per line.
  String joined = std::move(L.Text);
  joined.resize(TrimTrailingBlanks(joined).size());
  joined.append(u" ").append(N.Text);
  N.Text = std::move(joined);
  N.LType = L.LType;
  L.Text.clear();
  return true;
}

void TMDParser::ChangeQuoteLevel(std::uint16_t Level)
{
  TFastString& Out = *OutStream;
  if (Level > FQuote) {
    CloseParagraph();
    for (std::uint16_t k = FQuote; k < Level; ++k) Out.Add(u"<blockquote>\r\n");
  } else if (Level < FQuote) {
    CloseParagraph();
    for (std::uint16_t k = Level; k < FQuote; ++k) Out.Add(u"</blockquote>\r\n");
    OpenParagraph();
  }
  FQuote = Level;
}

void TMDParser::CloseListsForLine(TMDLine& L)
{
  const bool item = L.LType == mlList || L.LType == mlOrderedList;
  if (L.LType != mlBlankLine && !item) {
    if (L.Ident == 0)
      CloseListsDeeperThan(0, true);
    else if (L.Ident < FLists.size())
      CloseListsDeeperThan(L.Ident, false);
  }
  if (item && L.Ident > FLists.size()) L.LType = mlNone;
}

void TMDParser::CloseListsDeeperThan(std::size_t Depth, bool WithItem)
{
  TFastString& Out = *OutStream;
  while (FLists.size() > Depth) {
    if (WithItem) Out.Add(u"</li>\r\n");
    Out.Add(FLists.back().Ordered ? u"</ol>\r\n" : u"</ul>\r\n");
    FLists.pop_back();
  }
}

// Deeper than the open lists and indented by a tab or four blanks per level, as
// CommonMark has it: one to three blanks stay a paragraph.
bool TMDParser::IsCodeLine(const TMDLine& L) const
{
  const std::size_t depth = FLists.size();
  return L.Ident > depth && (L.IndentHasTab || L.IndentBlanks >= 4 * (depth + 1));
}

void TMDParser::RenderCodeFence(std::size_t& I)
{
  TFastString& Out = *OutStream;
  const String lang = Lines[I].Lang;
  CloseParagraph();
  Out.Add(u"<pre><code>");
  String code;
  std::size_t k = I + 1;
  for (; k < Lines.size() && Lines[k].LType != mlCodeblock; ++k) code.append(Lines[k].Text).append(u"\r\n");
  const bool highlighted = OnSyntaxHighlight && !lang.empty() && OnSyntaxHighlight(code, lang);
  Out.Add(highlighted ? code : EncodeHTMLEntities(code)).Add(u"</code></pre>");
  // The closing fence is consumed; without one the code ran to the end.
  I = std::min(k, Lines.size() - 1);
}

void TMDParser::RenderTableRow(const TMDLine& L)
{
  TFastString& Out = *OutStream;
  if (!FInTable) {
    CloseParagraph();
    Out.Add(u"<table>");
    std::fill(std::begin(FTableAlign), std::end(FTableAlign), 0);
    FInTable = true;
  }
  const StringView tag = L.IsTableHeader ? u"th" : u"td";
  Out.Add(u"<tr>");
  StringView cells = TrimTrailingBlanks(StringView(L.Text).substr(1));
  // The bar that ends a row closes its last cell; it opens none.
  if (!cells.empty() && cells.back() == u'|') cells.remove_suffix(1);
  std::size_t column = 0;
  for (std::size_t start = 0;; ++column) {
    const std::size_t bar = cells.find(u'|', start);
    const StringView cell = cells.substr(start, bar == npos ? npos : bar - start);
    const std::uint8_t align = column < std::size(FTableAlign) ? FTableAlign[column] : 0;
    Out.AddChar(u'<').Add(tag);
    if (align == 1) Out.Add(u" align=\"right\"");
    if (align == 2) Out.Add(u" align=\"center\"");
    Out.AddChar(u'>').Add(Escape(qvx::Trim(cell))).Add(u"</").Add(tag).AddChar(u'>');
    if (bar == npos) break;
    start = bar + 1;
  }
  Out.Add(u"</tr>");
}

void TMDParser::ReadTableAlignment(const TMDLine& L)
{
  const StringView cells = StringView(L.Text).substr(1);
  std::size_t column = 0;
  for (std::size_t start = 0; column < std::size(FTableAlign); ++column) {
    const std::size_t bar = cells.find(u'|', start);
    const StringView cell = qvx::Trim(cells.substr(start, bar == npos ? npos : bar - start));
    const bool left = cell.starts_with(u":"), right = cell.size() > 1 && cell.ends_with(u":");
    FTableAlign[column] = left && right ? 2 : right ? 1 : 0;
    if (bar == npos) break;
    start = bar + 1;
  }
}

void TMDParser::RenderListItem(const TMDLine& L)
{
  TFastString& Out = *OutStream;
  const bool ordered = L.LType == mlOrderedList;
  StringView item;
  String number;
  if (ordered) {
    const std::size_t dot = L.Text.find(u'.');
    for (std::size_t k = 0; k < dot; ++k)
      if (!IsBlankChar(L.Text[k])) number += L.Text[k];
    item = qvx::Trim(StringView(L.Text).substr(dot + 1));
  } else {
    item = qvx::Trim(qvx::Trim(L.Text).substr(1));
  }
  std::size_t level = L.Ident;
  if (level + 1 == FLists.size() && FLists.back().Ordered != ordered) ++level;
  if (level + 1 > FLists.size()) {
    CloseParagraph();
    if (ordered)
      Out.Add(u"<ol start=\"").Add(number).Add(u"\">\r\n");
    else
      Out.Add(u"<ul>\r\n");
    FLists.push_back({ordered});
  } else {
    CloseListsDeeperThan(level + 1, false);
    Out.Add(u"</li>\r\n");
  }
  Out.Add(u"<li>").Add(Escape(item));
}

void TMDParser::OpenParagraph()
{
  OutStream->Add(u"\r\n<p>");
  FParaOpened = true;
}

void TMDParser::CloseParagraph()
{
  if (!FParaOpened) return;
  OutStream->Add(u"</p>\r\n");
  FParaOpened = false;
}

void TMDParser::CloseAll()
{
  TFastString& Out = *OutStream;
  if (FInCode) Out.Add(u"</code></pre>\r\n");
  if (FInTable) Out.Add(u"</table>");
  FInCode = FInTable = false;
  CloseListsDeeperThan(0, true);
  CloseParagraph();
  for (; FQuote > 0; --FQuote) Out.Add(u"</blockquote>\r\n");
}

// ---- inline rules ----

String TMDParser::Escape(StringView s)
{
  TFastString Out(s.size() + 16);
  TInlineScan scan(s);
  bool sup = false, sub = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    const char16_t next = i + 1 < s.size() ? s[i + 1] : 0;
    switch (c) {
      case u'&': {
        // An entity has at most six characters between "&" and ";".
        const std::size_t semi = s.substr(i + 1, 7).find(u';');
        if (semi != npos) {
          Out.Add(s.substr(i, semi + 2));
          i += semi + 2;
        } else {
          Out.Add(u"&amp;");
          ++i;
        }
        break;
      }
      case u'*':
      case u'_': {
        const std::size_t n = next == c ? 2 : 1;
        bool& state = n == 2 ? fBold : fEM;
        if (!state) {
          const char16_t after = i + n < s.size() ? s[i + n] : u'\n';
          const bool copy = after == u' ' || after == u'\r' || after == u'\n' || after == u'\u00A0' ||
                            (c == u'_' && i > 0 && u_isalnum(s[i - 1]));
          if (copy) {
            Out.Add(s.substr(i, n));
            i += n;
            break;
          }
        }
        state = !state;
        Out.Add(n == 2 ? (state ? u"<strong>" : u"</strong>") : (state ? u"<em>" : u"</em>"));
        i += n;
        break;
      }
      case u'<': {
        if (s.substr(i).starts_with(u"<!--")) {
          // A comment within the line passes through whole; an unclosed one is text.
          const std::size_t close = scan.Comment.Find(i + 2);
          Out.Add(close == npos ? StringView(u"&lt;") : s.substr(i, close + 3 - i));
          i = close == npos ? i + 1 : close + 3;
          break;
        }
        const std::size_t gt = next == u' ' ? npos : scan.Tag.Find(i + 1);
        if (gt == npos) {
          Out.Add(u"&lt;");
          ++i;
          break;
        }
        const StringView inner = s.substr(i + 1, gt - i - 1);
        if (inner.find(u'.') != npos) {
          Out.Add(u"<a");
          WriteEscapedAttr(Out, u"href", inner);
          Out.AddChar(u'>').Add(EncodeHTMLEntities(inner)).Add(u"</a>");
        } else {
          Out.Add(s.substr(i, gt - i + 1));
        }
        i = gt + 1;
        break;
      }
      case u'>':
        Out.Add(i > 0 && s[i - 1] == u' ' ? u"&gt;" : u">");
        ++i;
        break;
      case u'!':
      case u'[':
        if ((c == u'[' || next == u'[') && EscapeLink(scan, i, Out)) break;
        Out.AddChar(c);
        ++i;
        break;
      case u'\\': {
        if (i + 1 >= s.size()) {
          Out.AddChar(c);
          ++i;
          break;
        }
        const std::size_t n = i + 2 < s.size() && U16_IS_LEAD(s[i + 1]) && U16_IS_TRAIL(s[i + 2]) ? 2 : 1;
        Out.Add(EncodeHTMLEntities(s.substr(i + 1, n)));
        i += 1 + n;
        break;
      }
      case u'^':
        sup = !sup;
        Out.Add(sup ? u"<sup>" : u"</sup>");
        ++i;
        break;
      case u'~':
        if (next == u'~') {
          fStrikeout = !fStrikeout;
          Out.Add(fStrikeout ? u"<s>" : u"</s>");
          i += 2;
        } else {
          sub = !sub;
          Out.Add(sub ? u"<sub>" : u"</sub>");
          ++i;
        }
        break;
      case u'`': {
        const std::size_t n = next == u'`' ? 2 : 1;
        const std::size_t close = (n == 2 ? scan.Ticks : scan.Tick).Find(i + n);
        if (close == npos) {
          Out.Add(s.substr(i, n));
          i += n;
          break;
        }
        Out.Add(u"<code>").Add(EncodeHTMLEntities(s.substr(i + n, close - i - n))).Add(u"</code>");
        i = close + n;
        break;
      }
      default:
        Out.AddChar(c);
        ++i;
    }
  }
  return Out.ToString();
}

bool TMDParser::EscapeLink(TInlineScan& Scan, std::size_t& i, TFastString& Out)
{
  const StringView s = Scan.Text;
  const bool image = s[i] == u'!';
  const std::size_t open = image ? i + 1 : i;
  const std::size_t close = Scan.Bracket.Find(open + 1);
  if (close == npos) return false;
  const StringView text = s.substr(open + 1, close - open - 1);
  const std::size_t after = close + 1;
  String target, title;
  bool hasTitle = false;

  if (!image && !text.empty() && text[0] == u'^') {
    // A footnote mark: its note (a definition "[^id]: note") as the title.
    const StringView id = text.substr(1);
    String note = String(id);
    if (const String* found = FindDefinition(text)) note = *found;
    Out.Add(u"<a href=\"#\"");
    WriteEscapedAttr(Out, u"title", note);
    Out.Add(u">[").Add(EncodeHTMLEntities(id)).Add(u"]</a>");
    i = after;
    return true;
  }

  if (after < s.size() && s[after] == u'(') {
    const std::size_t paren = Scan.Paren.Find(after + 1);
    if (paren == npos) return false;
    const StringView inside = qvx::Trim(s.substr(after + 1, paren - after - 1));
    const std::size_t quote = inside.find(u'"');
    if (quote != npos && inside.size() - 1 > quote && inside.back() == u'"') {
      target = String(qvx::TrimRight(inside.substr(0, quote)));
      title = String(inside.substr(quote + 1, inside.size() - quote - 2));
      hasTitle = true;
    } else {
      target = String(inside);
    }
    WriteLink(image, text, target, title, hasTitle, Out);
    i = paren + 1;
    return true;
  }

  if (after < s.size() && s[after] == u'[') {
    const std::size_t close2 = Scan.IdBracket.Find(after + 1);
    if (close2 != npos) {
      const StringView id = s.substr(after + 1, close2 - after - 1);
      // An undefined id writes nothing.
      if (FindLink(id.empty() ? text : id, target, title, hasTitle)) WriteLink(image, text, target, title, hasTitle, Out);
      i = close2 + 1;
      return true;
    }
  }

  // A bracketed text alone is a link only when it names a definition; other
  // brackets stay text.
  if (!FindLink(text, target, title, hasTitle)) return false;
  WriteLink(image, text, target, title, hasTitle, Out);
  i = after;
  return true;
}

// Only a text as long as some label is lower-cased and looked up, so brackets
// that name nothing cost nothing.
const String* TMDParser::FindDefinition(StringView Label) const
{
  if (Label.size() >= FLabelLengths.size() || !FLabelLengths[Label.size()]) return nullptr;
  const auto found = fLinks.find(qvx::AsciiLower(Label));
  return found == fLinks.end() ? nullptr : &found->second;
}

bool TMDParser::FindLink(StringView Id, String& Target, String& Title, bool& HasTitle) const
{
  const String* stored = FindDefinition(Id);
  if (!stored) return false;
  SplitStoredTarget(*stored, Target, Title, HasTitle);
  return true;
}

void TMDParser::WriteLink(bool Image, StringView Text, StringView Target, StringView Title, bool HasTitle, TFastString& Out)
{
  if (Image) {
    Out.Add(u"<img");
    WriteEscapedAttr(Out, u"src", Target);
    WriteEscapedAttr(Out, u"alt", Text);
    if (HasTitle) WriteEscapedAttr(Out, u"title", Title);
    Out.Add(u"/>");
    return;
  }
  Out.Add(u"<a");
  WriteEscapedAttr(Out, u"href", Target);
  if (HasTitle) WriteEscapedAttr(Out, u"title", Title);
  Out.AddChar(u'>').Add(Escape(Text)).Add(u"</a>");
}

}  // namespace html
