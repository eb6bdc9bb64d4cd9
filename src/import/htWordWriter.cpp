#include "import/htWordWriter.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <set>
#include <unordered_set>

#include "Common/xBase64.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/dom/htColors.h"
#include "import/base/htWordHelpers.h"
#include "import/htWordCSS.h"
#include "import/htWordDocument.h"

namespace html {

namespace {

constexpr std::uint16_t kInTableCellEnd = 0x244B;
constexpr std::uint16_t kInnerRowEnd = 0x244C;
constexpr std::uint16_t kRowEnd = 0x2417;
constexpr std::uint16_t kOutlineLevel = 0x2640;
constexpr std::uint16_t kSymbol = 0x6A09;
constexpr std::uint16_t kDefTable = 0xD608;
constexpr std::uint16_t kShading80 = 0xD609;
constexpr std::uint16_t kShading = 0xD612;
constexpr std::uint16_t kInsideBorders = 0xD613;
constexpr std::uint16_t kVertMergeMark = 0xD62B;
constexpr std::uint16_t kListOverride = 0x460B;
constexpr std::uint16_t kListLevel = 0x260A;
constexpr std::uint16_t kFrameWidth = 0x841A;
constexpr std::uint16_t kFrameTop = 0x8419;

bool IsTag(const THtNode* Node, StringView Tag)
{
  return Node && Node->Tag() == Tag;
}

// Moves Node to the end of NewParent's children.
void MoveInto(THtNode& Node, THtNode& NewParent)
{
  if (Node.Parent() == &NewParent || !Node.Parent()) return;
  NewParent.AddNode(Node.Parent()->GetNodes().Extract(&Node));
}

bool IsBlank(StringView Text)
{
  return std::all_of(Text.begin(), Text.end(), [](char16_t c) { return c <= u' ' || c == u'\u00A0'; });
}

String Decimals2(double Value)
{
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.2f", Value);
  return String(buffer, buffer + std::char_traits<char>::length(buffer));
}

void AppendStyle(THtNode& Node, StringView Css)
{
  if (Css.empty()) return;
  Node.SetAttribute(u"style", Node.GetAttribute(u"style") + String(Css));
}

// Carriage returns, runs of blanks and NULs as a browser would otherwise lose them.
String KeepSpacing(const String& Text)
{
  String out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c == u'\r')
      out += u'\u00A0';
    else if (c == u'\0')
      out += u' ';
    else if (c == u' ' && i + 1 < Text.size() && Text[i + 1] == u' ') {
      out += u" \u00A0";
      ++i;
    } else
      out += c;
  }
  return out;
}

bool IsSpecial(char16_t c)
{
  return (c >= 1 && c <= 8) || (c >= 0x0A && c <= 0x15);
}

// The td children of a row, in order.
std::vector<THtNode*> CellsOf(const THtNode& Row)
{
  std::vector<THtNode*> cells;
  for (int i = 0; i < Row.Count(); ++i)
    if (IsTag(Row.GetNode(i), u"td")) cells.push_back(Row.GetNode(i));
  return cells;
}

std::vector<THtNode*> RowsOf(const THtNode& Table)
{
  std::vector<THtNode*> rows;
  for (int i = 0; i < Table.Count(); ++i)
    if (IsTag(Table.GetNode(i), u"tr")) rows.push_back(Table.GetNode(i));
  return rows;
}

// The edge within 2 px of X; -1 when none.
int EdgeAt(const std::vector<double>& Edges, double X)
{
  const auto it = std::lower_bound(Edges.begin(), Edges.end(), X - 2);
  return it != Edges.end() && *it <= X + 2 ? static_cast<int>(it - Edges.begin()) : -1;
}

String CellBorders(const RawByteString& Tc)
{
  const RawByteString top = WordSlice(Tc, 4, 4), left = WordSlice(Tc, 8, 4), bottom = WordSlice(Tc, 12, 4),
                      right = WordSlice(Tc, 16, 4);
  String css;
  if (top == left && top == bottom && top == right) {
    const String b = WordBorder80(top, true);
    if (!b.empty()) css += u"border: " + b + u";";
    return css;
  }
  const std::pair<StringView, const RawByteString*> sides[] = {
      {u"border-top: ", &top}, {u"border-right: ", &right}, {u"border-bottom: ", &bottom}, {u"border-left: ", &left}};
  for (const auto& [name, brc] : sides) {
    const String b = WordBorder80(*brc, true);
    if (!b.empty()) css += String(name) + b + u";";
  }
  return css;
}

}  // namespace

TWordHtmlWriter::TWordHtmlWriter(TWordDocument& Document) : FDoc(Document)
{
  Body = Root.AddChild(&CreateNodeOf<THtmlNode>);
  Body->SetTag(u"div");
  Body->SetAttribute(u"class", u"part docbody");
  CurrentNode = Body;
}

THtNode* TWordHtmlWriter::Open(StringView Tag)
{
  THtNode* node = CurrentNode->AddChild(&CreateNodeOf<THtmlNode>);
  node->SetTag(Tag);
  if (Tag == u"td") ++FCells;
  if (Tag == u"tr") ++FRows;
  if (Tag == u"table") ++FDepth;
  CurrentNode = node;
  return node;
}

void TWordHtmlWriter::Close()
{
  if (CurrentNode == Body || !CurrentNode->Parent()) return;
  if (IsTag(CurrentNode, u"td")) --FCells;
  if (IsTag(CurrentNode, u"tr")) --FRows;
  if (IsTag(CurrentNode, u"table")) --FDepth;
  CurrentNode = CurrentNode->Parent();
}

void TWordHtmlWriter::CloseTo(THtNode* Node)
{
  // Stops at the top of a detached tree (a header's holder) too.
  for (THtNode* last = nullptr; CurrentNode != Node && CurrentNode != Body && CurrentNode != last;) {
    last = CurrentNode;
    Close();
  }
}

void TWordHtmlWriter::WriteText(StringView Text)
{
  String kept = WordVisibleText(Text);
  if (kept.empty()) return;
  CurrentNode->AddChild(&CreateNodeOf<THtmlNode>)->SetContent(std::move(kept));
}

void TWordHtmlWriter::ReadFootnotes()
{
  const RawByteString& table = FDoc.TableBytes();
  const RawByteString refs = WordSlice(table, FDoc.Fib.Fc(wflPlcffndRef), FDoc.Fib.Lcb(wflPlcffndRef));
  const RawByteString texts = WordSlice(table, FDoc.Fib.Fc(wflPlcffndTxt), FDoc.Fib.Lcb(wflPlcffndTxt));
  const std::size_t n = refs.size() >= 4 ? (refs.size() - 4) / 6 : 0;
  const std::size_t textCps = texts.size() / 4;
  const auto ccpText = static_cast<std::int64_t>(FDoc.Fib.LongAt(0x4C));
  for (std::size_t i = 0; i < n && i + 1 < textCps; ++i) {
    const std::int64_t first = ccpText + WordLE32(texts, 4 * i) + 1;
    const std::int64_t last = ccpText + WordLE32(texts, 4 * (i + 1));
    String text;
    if (first <= last && last <= INT32_MAX)
      text = FDoc.Text.TextOfCpRange(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
    Footnotes.push_back({static_cast<std::int32_t>(WordLE32(refs, 4 * i)), std::move(text)});
  }
  std::stable_sort(Footnotes.begin(), Footnotes.end(),
                   [](const TWordFootnote& a, const TWordFootnote& b) { return a.RefCp < b.RefCp; });
}

void TWordHtmlWriter::WriteBody()
{
  ReadFootnotes();
  const auto& paras = FDoc.Formatting.Paragraphs;
  // The runs write at most a few characters per byte of the file.
  FBudget = 4 * FDoc.MainStream->Data().size() + 65536;
  const auto ccpText = static_cast<std::int64_t>(FDoc.Fib.LongAt(0x4C));
  std::size_t count = 0;
  while (count < paras.size() && count < static_cast<std::size_t>(FDoc.PageLimit) &&
         FDoc.Text.CpOfPosition(paras[count].FcLast) <= ccpText)
    ++count;
  if (count > 0) WriteParagraphs(0, count - 1);
  while (FDepth > 0) CloseTable();
  CurrentNode = Body;
}

void TWordHtmlWriter::WriteParagraphs(std::size_t First, std::size_t Last)
{
  const auto& paras = FDoc.Formatting.Paragraphs;
  FInFrame = false;
  for (std::size_t i = First; i <= Last && i < paras.size() && FBudget > 0; ++i) {
    --FBudget;
    WriteParagraph(paras[i]);
  }
}

void TWordHtmlWriter::WriteCpRange(std::int32_t CpFirst, std::int32_t CpLast)
{
  const auto& paras = FDoc.Formatting.Paragraphs;
  if (FParaCps.size() != paras.size()) {
    FParaCps.clear();
    for (const TWordPara& p : paras) FParaCps.push_back(FDoc.Text.CpOfPosition(p.FcFirst));
  }
  // The last paragraph starting at or before a position.
  const auto startingBy = [&](std::int32_t Cp) -> std::ptrdiff_t {
    return std::upper_bound(FParaCps.begin(), FParaCps.end(), Cp) - FParaCps.begin() - 1;
  };
  const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, startingBy(CpFirst));
  const std::ptrdiff_t last = startingBy(CpLast);
  if (last < first) return;
  // The table counters belong to one range.
  const int depth = FDepth, rows = FRows, cells = FCells;
  FDepth = FRows = FCells = 0;
  THtNode* const start = CurrentNode;
  WriteParagraphs(static_cast<std::size_t>(first), static_cast<std::size_t>(last));
  while (FDepth > 0) CloseTable();
  CurrentNode = start;
  FDepth = depth, FRows = rows, FCells = cells;
}

String TWordHtmlWriter::PageRule(std::size_t Section, int Story, THtHeaderFooterPageType Type,
                                 bool FirstStoryFilled) const
{
  if (Section == 0) {
    switch (Type) {
      case hfpFirst:
        return u" page:1;";
      case hfpEven:
        return u" page:even;";
      case hfpOdd:
        return u" page:odd;";
      default:
        return FirstStoryFilled ? u" page:2+;" : String();
    }
  }
  const String number = qvx::IntToStr(static_cast<long long>(Section) + 1);
  if (Story >= 4) return u" page:" + number + u";";
  const bool evenSection = Section % 2 == 0;
  if (Type == hfpDefault || Type == hfpFirst || (Type == hfpOdd && evenSection) || (Type == hfpEven && !evenSection))
    return u" page:" + number + u"+;";
  return u"page:0;";
}

void TWordHtmlWriter::WriteHeadersFooters()
{
  const RawByteString plc = WordSlice(FDoc.TableBytes(), FDoc.Fib.Fc(wflPlcfHdd), FDoc.Fib.Lcb(wflPlcfHdd));
  const std::size_t cps = plc.size() / 4;
  const std::int64_t base =
      static_cast<std::int64_t>(FDoc.Fib.LongAt(0x4C)) + static_cast<std::int64_t>(FDoc.Fib.LongAt(0x50));
  const auto storyRange = [&](std::size_t Index, std::int64_t& First, std::int64_t& Last) {
    First = base + WordLE32(plc, 4 * Index) + 1;
    Last = base + WordLE32(plc, 4 * (Index + 1));
    return Index + 1 < cps && First <= Last && Last <= INT32_MAX;
  };
  const auto storyText = [&](std::size_t Index) {
    std::int64_t first = 0, last = 0;
    if (!storyRange(Index, first, last)) return String();
    // Stories may name the same text over and over: each reading is charged.
    const auto length = static_cast<std::size_t>(last - first + 1);
    if (length > FBudget) {
      FBudget = 0;
      return String();
    }
    FBudget -= length;
    String text = FDoc.Text.TextOfCpRange(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
    std::replace(text.begin(), text.end(), u'\r', u' ');
    return String(qvx::Trim(text));
  };
  const auto& sections = FDoc.Sections;
  for (std::size_t s = 0; s < sections.size() && 6 + 6 * s + 6 < cps + 1 && FBudget > 0; ++s) {
    const std::size_t at = 6 + 6 * s;
    std::array<bool, 6> filled{};
    for (int i = 0; i < 6; ++i) filled[i] = !storyText(at + i).empty();
    for (int i = 0; i < 6; ++i) {
      if (!filled[i] || (i >= 4 && !sections[s].TitlePage)) continue;
      const bool header = i == 0 || i == 1 || i == 4;
      THtHeaderFooterPageType type = hfpFirst;
      if (i == 0 || i == 2)
        type = hfpEven;
      else if (i == 1 || i == 3)
        type = filled[i - 1] ? hfpOdd : hfpDefault;
      auto item = std::make_unique<TWordPageHeaderFooter>(FDoc);
      item->IsHeader = header;
      item->PageType = type;
      const TWordSection& page = sections[s];
      String style = PageRule(s, i, type, filled[header ? 4 : 5]);
      if (header)
        style += u"margin-top:" + qvx::IntToStr(page.HeaderDistance) + u"px;";
      else
        style += u"margin-bottom:" + qvx::IntToStr(page.FooterDistance) + u"px;min-height:" +
                 qvx::IntToStr(page.Bottom) + u"px;";
      style += u"padding-left:" + qvx::IntToStr(page.Left) + u"px;padding-right:" + qvx::IntToStr(page.Right) + u"px;";
      THtmlNode holder;
      THtNode* div = holder.AddChild(&CreateNodeOf<THtmlNode>);
      div->SetTag(u"div");
      div->SetAttribute(u"class", header ? u"pageheader" : u"pagefooter");
      div->SetAttribute(u"style", style);
      THtNode* const saved = CurrentNode;
      CurrentNode = div;
      InFooter = !header;
      std::int64_t first = 0, last = 0;
      storyRange(at + i, first, last);
      WriteCpRange(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
      InFooter = false;
      CurrentNode = saved;
      // Fields left open in the story end with it.
      ForgetNodesUnder({&holder});
      item->Html = holder.GetInnerHTML();
      (header ? HeaderList : FooterList).push_back(std::move(item));
    }
  }
}

String TWordHtmlWriter::OutputHTML()
{
  String html;
  for (const auto* list : {&HeaderList, &FooterList})
    for (const auto& item : *list) html += item->GetHTML();
  return html + BodyHTML();
}

void TWordHtmlWriter::WriteParagraph(const TWordPara& Para)
{
  const String text = FDoc.Text.TextOfRange(Para.FcFirst, Para.FcLast);
  if (text.empty() || !Para.Style) return;
  const TWordPropertyList& list = Para.Style->Effective;
  const bool cellEnd = text.back() == u'\u0007' || FindProperty(list, kInTableCellEnd);
  const bool innerRowEnd = PropertyFlag(list, kInnerRowEnd);
  const bool rowEnd = PropertyFlag(list, kRowEnd);
  const int depth = std::clamp(TableDepth(list), 0, kMaxTableDepth);
  const int depthBefore = FDepth;
  WriteTableStructure(depth, cellEnd, innerRowEnd || rowEnd);
  if (FDepth < depthBefore && text == u"\r") return;
  if (innerRowEnd) {
    CloseRow(list);
    if (rowEnd) CloseRow(list);
    return;
  }
  if (rowEnd) {
    CloseRow(list);
    return;
  }
  if (FCells < depth) {
    WriteText(u"\r\n");
    Open(u"td");
  }
  FrameStep(list);
  if (InFooter && text == u"\r") return;
  TCSSStyleSet style;
  const TWordCSSContext context{FDoc.Fonts, FDoc.StyleSheet};
  CharacterCSS(list, style, context);
  const String css = ParagraphCSS(list, IsTag(CurrentNode, u"td"));
  if (!cellEnd) Open(u"div");
  THtNode& block = *CurrentNode;
  // The paragraph ends where it began, even with fields left open in it.
  THtNode* const blockNode = &block;
  ListStep(list);
  // A paragraph that is no list item after a list stands behind the lists.
  if ((IsTag(block.Parent(), u"ol") || IsTag(block.Parent(), u"ul")) && IsTag(&block, u"div") && !IsBlank(text)) {
    THtNode* outermost = ListStack.empty() ? block.Parent() : ListStack.front().List;
    if (outermost->Parent()) MoveInto(block, *outermost->Parent());
    ListStack.clear();
  }
  // Headings by outline level: heading styles become h elements, others are
  // marked for a table of contents.
  if (const TWordProperty* outline = FindProperty(list, kOutlineLevel)) {
    const int level = OperandByte(*outline);
    if (level < 6 && !IsBlank(text) && text.front() != u'\u0013') {
      if (IsTag(&block, u"div") && list.Istd >= 1 && list.Istd <= 9)
        block.SetTag(u"h" + qvx::IntToStr(level + 1));
      else
        block.SetAttribute(u"_toc_level", qvx::IntToStr(level + 1));
    }
  }
  SetClassAndStyle(block, style, css);
  TCSSStyleSet lastStyle;
  WriteRuns(Para, lastStyle);
  if (cellEnd && !IsTag(CurrentNode, u"td"))
    if (THtNode* cell = CurrentNode->UpTo(u"td")) CloseTo(cell);
  if (!cellEnd && CurrentNode->HasAsParent(blockNode)) CloseTo(blockNode);
  if (IsTag(CurrentNode, u"td") && IsBlank(static_cast<THtmlNode*>(CurrentNode)->GetInnerText())) {
    if (FindProperty(list, kVertMergeMark))
      CurrentNode->SetAttribute(u"vmerge", u"1");
    else if (lastStyle.Count() > 0) {
      THtNode* span = Open(u"span");
      SetClassAndStyle(*span, lastStyle, {});
      WriteText(u"\u00A0");
      Close();
    } else
      WriteText(u"\u00A0");
  }
  Close();
}

void TWordHtmlWriter::SetClassAndStyle(THtNode& Node, TCSSStyleSet Style, StringView Css)
{
  String css(Css);
  if (Style.Count() > 0) {
    const String cls = StyleIndexer.IndexTextStyle(Style);
    if (!cls.empty()) Node.SetAttribute(u"class", cls);
    css += Style.AsString();
  }
  AppendStyle(Node, css);
}

void TWordHtmlWriter::WriteTableStructure(int Depth, bool CellEnd, bool RowEnd)
{
  if (Depth < FDepth) {
    CloseTable();
    return;
  }
  if (Depth > FDepth) {
    if (IsTag(CurrentNode, u"table")) Open(u"tr");
    if (IsTag(CurrentNode, u"tr")) Open(u"td");
    while (FDepth < Depth) {
      Open(u"table");
      Open(u"tr");
      Open(u"td");
    }
    return;
  }
  if (Depth > 0 && FRows < Depth) {
    Open(u"tr");
    Open(u"td");
  } else if (CellEnd && Depth >= 1 && !RowEnd) {
    WriteText(u"\r\n");
    if (IsTag(CurrentNode, u"tr")) Open(u"td");
  }
}

void TWordHtmlWriter::CloseTable()
{
  THtNode* table = IsTag(CurrentNode, u"table") ? CurrentNode : CurrentNode->UpTo(u"table");
  if (!table) {
    FDepth = 0;
    return;
  }
  CloseTo(table);
  NormaliseTable(*table);
  Close();
}

void TWordHtmlWriter::CloseRow(const TWordPropertyList& List)
{
  THtNode* row = IsTag(CurrentNode, u"tr") ? CurrentNode : CurrentNode->UpTo(u"tr");
  if (!row) return;
  CloseTo(row);
  ApplyRowProperties(*row, List);
  Close();
}

void TWordHtmlWriter::ApplyRowProperties(THtNode& Row, const TWordPropertyList& List)
{
  const std::vector<THtNode*> cells = CellsOf(Row);
  const String rowCss = RowCSS(List);
  if (const TWordProperty* def = FindProperty(List, kDefTable)) {
    const std::size_t columns = OperandByte(*def);
    const std::size_t tcAt = 1 + 2 * (columns + 1);
    for (std::size_t j = 0; j < cells.size() && j < columns; ++j) {
      THtNode& cell = *cells[j];
      const RawByteString tc = WordSlice(def->Data, tcAt + 20 * j, 20);
      const std::uint16_t flags = WordLE16(tc, 0);
      String css = CellBorders(tc);
      static constexpr StringView kAlign[] = {u"top", u"middle", u"bottom", u"top"};
      css += u" vertical-align: " + String(kAlign[(flags >> 7) & 3]) + u";";
      AppendStyle(cell, css);
      if (((flags >> 5) & 3) == 3)
        cell.SetAttribute(u"rowspan", u"f");
      else if (((flags >> 5) & 3) == 1)
        cell.SetAttribute(u"rowspan", u"s");
      if (flags & 2)
        cell.SetAttribute(u"colspan", u"f");
      else if ((flags & 3) == 1)
        cell.SetAttribute(u"colspan", u"s");
      const int width = OperandInt16(*def, 1 + 2 * (j + 1)) - OperandInt16(*def, 1 + 2 * j);
      cell.SetAttribute(u"width", Decimals2(TwipsToPixelsFloat(width)));
    }
  }
  if (const TWordProperty* inside = FindProperty(List, kInsideBorders)) {
    const String h = WordBorder(WordSlice(inside->Data, 32, 8));
    const String v = WordBorder(WordSlice(inside->Data, 40, 8));
    String css;
    if (h != v) {
      if (!h.empty()) css += u"border-top: " + h + u"; border-bottom: " + h + u";";
      if (!v.empty()) css += u"border-left: " + v + u"; border-right: " + v + u";";
    } else if (!h.empty())
      css = u"border: " + h + u";";
    for (THtNode* cell : cells) AppendStyle(*cell, css);
  }
  static constexpr std::pair<std::uint16_t, StringView> kBorderColors[] = {
      {0xD61A, u"top"}, {0xD61B, u"left"}, {0xD61C, u"bottom"}, {0xD61D, u"right"}};
  for (const auto& [code, side] : kBorderColors)
    if (const TWordProperty* colors = FindProperty(List, code))
      for (std::size_t j = 0; j < cells.size() && 4 * j + 3 < colors->Data.size(); ++j) {
        const std::uint32_t c = OperandDWord(*colors, 4 * j);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        AppendStyle(*cells[j], u"border-" + String(side) + u"-color:#" + String(hex, hex + 6) + u";");
      }
  const TWordProperty* shading80 = FindProperty(List, kShading80);
  const TWordProperty* shading = FindProperty(List, kShading);
  for (std::size_t j = 0; j < cells.size(); ++j) {
    String css = rowCss;
    // Automatic shading has no colour and writes nothing.
    const auto addBackground = [&css](const String& Color) {
      if (!Color.empty()) css += u"background: " + Color + u";";
    };
    if (const TWordProperty* shd = shading80; shd && 2 * j + 1 < shd->Data.size()) {
      const std::uint16_t value = OperandWord(*shd, 2 * j);
      for (const int ico : {value & 31, (value >> 5) & 31})
        if (ico != 31) addBackground(WordIcoColor(ico));
    }
    if (const TWordProperty* shd = shading; shd && 10 * j + 9 < shd->Data.size())
      addBackground(WordShadingColor(WordSlice(shd->Data, 10 * j, 10)));
    if (!css.empty()) cells[j]->SetAttribute(u"style", css + cells[j]->GetAttribute(u"style"));
  }
}

void TWordHtmlWriter::FrameStep(const TWordPropertyList& List)
{
  const TWordProperty* width = FindProperty(List, kFrameWidth);
  const TWordProperty* top = FindProperty(List, kFrameTop);
  if (!width && !top) {
    if (FInFrame && IsTag(CurrentNode, u"div") && CurrentNode->Parent() == Body) Close();
    FInFrame = false;
    return;
  }
  const std::int32_t w = width ? OperandWord(*width) : -1;
  std::int32_t y = top ? OperandWord(*top) : -1;
  if (y >= 65516) y = 0;
  if (FInFrame && w == FFrameWidth && y == FFrameTop) return;
  if (FInFrame && IsTag(CurrentNode, u"div")) Close();
  FInFrame = true;
  FFrameWidth = w;
  FFrameTop = y;
  TWordFrameContext context;
  if (!FDoc.Sections.empty()) context.Page = FDoc.Sections.front();
  context.InFooter = InFooter;
  const String css = FrameCSS(List, context);
  if (IsTag(CurrentNode, u"td")) {
    if (THtNode* table = CurrentNode->UpTo(u"table")) AppendStyle(*table, css);
  } else {
    Open(u"div")->SetAttribute(u"style", css);
  }
}

void TWordHtmlWriter::ForgetNodesUnder(const std::unordered_set<const THtNode*>& Nodes)
{
  if (Nodes.empty()) return;
  const auto under = [&](const THtNode* n) {
    for (; n; n = n->Parent())
      if (Nodes.count(n)) return true;
    return false;
  };
  std::erase_if(FieldStack, [&](const TWordFieldItem& f) { return under(f.Node); });
  std::erase_if(ListStack, [&](const TWordListStackItem& l) { return under(l.List); });
}

void TWordHtmlWriter::ListStep(const TWordPropertyList& List)
{
  if (List.Istd >= 1 && List.Istd <= 9) return;
  if (const TWordProperty* outline = FindProperty(List, kOutlineLevel); outline && OperandByte(*outline) <= 5) return;
  const TWordProperty* ilfoProp = FindProperty(List, kListOverride);
  if (!ilfoProp) return;
  int ilfo = OperandWord(*ilfoProp);
  if (ilfo == 0 || ilfo == 0xF801) return;
  if (ilfo >= 0xF802) ilfo = -static_cast<std::int16_t>(ilfo);
  const TWordProperty* ilvlProp = FindProperty(List, kListLevel);
  const int ilvl = ilvlProp ? OperandByte(*ilvlProp) : 0;
  // Levels past the nine a list has index nothing.
  auto& overrides = FDoc.Lists.Overrides;
  if (ilvl > 8 || ilfo < 1 || static_cast<std::size_t>(ilfo) > overrides.size()) return;
  TWordListOverride& over = overrides[static_cast<std::size_t>(ilfo) - 1];
  if (over.Format < 0) return;
  const TWordListLevel* level = FDoc.Lists.LevelOf(static_cast<std::size_t>(ilfo) - 1, ilvl);
  const bool numbered = level && !level->IsBullet();
  THtNode* li = IsTag(CurrentNode, u"div") ? CurrentNode : Open(u"li");
  li->SetTag(u"li");
  if (level) li->SetAttribute(u"style", ParagraphCSS(level->Props, false));
  ++over.Counters[ilvl];
  for (std::size_t k = static_cast<std::size_t>(ilvl) + 1; k < over.Counters.size(); ++k) over.Counters[k] = 0;
  if (!ListStack.empty() && ListStack.back().Ilfo == ilfo && ListStack.back().Ilvl == ilvl) return;
  THtNode* candidate = li->Parent();
  THtNode* list = nullptr;
  while (!ListStack.empty()) {
    const TWordListStackItem top = ListStack.back();
    if (top.Ilfo == ilfo && top.Ilvl <= ilvl) {
      if (top.Ilvl == ilvl)
        list = top.List;
      else
        candidate = top.List;
      break;
    }
    candidate = top.List->Parent();
    ListStack.pop_back();
  }
  if (!list) {
    THtNode* parent = candidate && CurrentNode->HasAsParent(candidate) ? candidate : li->Parent();
    list = parent->AddChild(&CreateNodeOf<THtmlNode>);
    list->SetTag(numbered ? u"ol" : u"ul");
    const std::int32_t startAt = level ? level->StartAt() : 1;
    if (startAt != 1) list->SetAttrI(u"start", startAt);
    if (numbered && level)
      list->SetAttribute(u"style", u"list-style-type:" + ListStyleType(level->NumberFormat()) + u";");
    list->SetAttribute(u"class", u"lfm" + qvx::IntToStr(ilfo) + u"_" + qvx::IntToStr(ilvl));
    if (over.Counters[ilvl] > 1)
      list->SetAttrI(u"start", static_cast<std::int32_t>(static_cast<std::int64_t>(over.Counters[ilvl]) + startAt - 1));
    list->SetAttrI(u"id", ilfo);
    list->SetAttrI(u"level", ilvl);
    ListStack.push_back({list, ilfo, ilvl});
  }
  MoveInto(*li, *list);
}

void TWordHtmlWriter::NormaliseTable(THtNode& Table)
{
  const std::vector<THtNode*> rows = RowsOf(Table);
  // Column edges: the running sums of the cell widths, merged within 2 px.
  std::set<double> edgeSet{0};
  for (THtNode* row : rows) {
    double x = 0;
    for (THtNode* cell : CellsOf(*row)) {
      x += cell->GetAttrF(u"width", 0);
      const auto near = edgeSet.lower_bound(x - 2);
      if (near == edgeSet.end() || *near > x + 2) edgeSet.insert(x);
    }
  }
  const std::vector<double> edges(edgeSet.begin(), edgeSet.end());
  for (THtNode* row : rows) {
    double x = 0;
    for (THtNode* cell : CellsOf(*row)) {
      const int left = EdgeAt(edges, x);
      x += cell->GetAttrF(u"width", 0);
      const int right = EdgeAt(edges, x);
      if (left >= 0 && right - left > 1) cell->SetAttrI(u"colspan", right - left);
    }
  }
  // Horizontal merges: the cells a merge takes in are removed below, all at once.
  std::unordered_set<const THtNode*> doomed;
  std::vector<std::vector<THtNode*>> rowCells;
  for (THtNode* row : rows) {
    const std::vector<THtNode*> cells = CellsOf(*row);
    std::vector<THtNode*>& kept = rowCells.emplace_back();
    for (std::size_t j = 0; j < cells.size(); ++j) {
      kept.push_back(cells[j]);
      const String mark = cells[j]->GetAttribute(u"colspan");
      if (mark == u"f") cells[j]->SetAttribute(u"colspan", u"1");
      if (mark != u"s") continue;
      std::size_t k = j + 1;
      while (k < cells.size() && cells[k]->GetAttribute(u"colspan") == u"f") doomed.insert(cells[k++]);
      cells[j]->SetAttrI(u"colspan", static_cast<std::int32_t>(k - j));
      j = k - 1;
    }
  }
  // Vertical merges, by column (counting colspans). Every merged cell is
  // looked at by at most the one cell that starts its merge.
  std::vector<std::vector<std::int64_t>> rowColumns;  // each cell's first column
  for (const auto& cells : rowCells) {
    std::vector<std::int64_t>& columns = rowColumns.emplace_back();
    std::int64_t col = 0;
    for (THtNode* cell : cells) {
      columns.push_back(col);
      col += std::max(1, cell->GetAttrI(u"colspan", 1));
    }
  }
  const auto cellAtColumn = [&](std::size_t Row, std::int64_t Column) -> THtNode* {
    const auto& columns = rowColumns[Row];
    const auto it = std::lower_bound(columns.begin(), columns.end(), Column);
    return it != columns.end() && *it == Column ? rowCells[Row][static_cast<std::size_t>(it - columns.begin())]
                                                : nullptr;
  };
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rowCells[r].size(); ++c) {
      THtNode* cell = rowCells[r][c];
      const String mark = cell->GetAttribute(u"rowspan");
      if (mark == u"s") doomed.insert(cell);
      if (mark != u"f") continue;
      std::size_t k = r + 1;
      for (; k < rows.size(); ++k) {
        const THtNode* below = cellAtColumn(k, rowColumns[r][c]);
        if (!below || below->GetAttribute(u"rowspan") != u"s") break;
      }
      cell->SetAttrI(u"rowspan", static_cast<std::int32_t>(k - r));
    }
  ForgetNodesUnder(doomed);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (THtNode* cell : rowCells[r])
      if (cell->Attributes()) cell->Attributes()->ClearAttr(u"width");
    if (doomed.empty()) continue;
    // The row's children taken out from the end and put back without the
    // removed cells: linear in the row.
    THtNode& row = *rows[r];
    std::vector<std::unique_ptr<THtNode>> children;
    while (row.Count() > 0) children.push_back(row.GetNodes().Extract(row.Count() - 1));
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (!doomed.count(it->get())) row.AddNode(std::move(*it));
  }
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    THtNode* col = Table.AddChild(&CreateNodeOf<THtmlNode>);
    col->SetTag(u"col");
    col->SetAttribute(u"width", Decimals2(edges[i + 1] - edges[i]));
  }
}

void TWordHtmlWriter::WriteRuns(const TWordPara& Para, TCSSStyleSet& LastStyle)
{
  const auto& runs = FDoc.Formatting.Runs;
  const TWordCSSContext context{FDoc.Fonts, FDoc.StyleSheet};
  std::int64_t pos = Para.FcFirst;
  while (pos <= Para.FcLast && FBudget > 0) {
    // The run covering pos, else the gap up to the next run.
    auto next = std::upper_bound(runs.begin(), runs.end(), pos,
                                 [](std::int64_t p, const TWordPara& r) { return p < r.FcFirst; });
    const TWordPara* run = next != runs.begin() && std::prev(next)->FcLast >= pos ? &*std::prev(next) : nullptr;
    std::int64_t end = Para.FcLast;
    if (run)
      end = std::min<std::int64_t>(end, run->FcLast);
    else if (next != runs.end())
      end = std::min<std::int64_t>(end, static_cast<std::int64_t>(next->FcFirst) - 1);
    // Runs out of order in the file still move the walk on.
    end = std::max(end, pos);
    String text = FDoc.Text.TextOfRange(static_cast<std::int32_t>(pos), static_cast<std::int32_t>(end));
    TCSSStyleSet style;
    if (run && run->Style) {
      CharacterCSS(run->Style->Own, style, context);
      if (const TWordProperty* symbol = FindProperty(run->Style->Own, kSymbol))
        text = String(1, OperandWord(*symbol, 2));
    }
    FBudget -= std::min(FBudget, text.size() + 1);
    FRunProperties = run && run->Style ? &run->Style->Own : nullptr;
    const std::int32_t cpFirst = FDoc.Text.CpOfPosition(static_cast<std::int32_t>(pos)) - 1;
    const std::int32_t cpLast = FDoc.Text.CpOfPosition(static_cast<std::int32_t>(end)) - 1;
    WritePiece(KeepSpacing(text), cpFirst, style);
    LastStyle = style;
    // A footnote goes after the piece holding its reference.
    while (FNextFootnote < Footnotes.size() && Footnotes[FNextFootnote].RefCp <= cpLast) {
      if (Footnotes[FNextFootnote].RefCp >= cpFirst) {
        THtNode* note = Open(u"span");
        note->SetAttribute(u"style", u"float:footnote");
        WriteText(Footnotes[FNextFootnote].Text);
        Close();
      }
      ++FNextFootnote;
    }
    pos = end + 1;
  }
}

void TWordHtmlWriter::WritePiece(const String& Text, std::int32_t CpFirst, TCSSStyleSet& Style)
{
  std::size_t from = 0;
  for (std::size_t i = 0; i <= Text.size(); ++i) {
    if (i < Text.size() && !IsSpecial(Text[i])) continue;
    if (i > from) WriteRun(Text.substr(from, i - from), Style);
    if (i < Text.size()) WriteSpecial(Text[i], CpFirst + static_cast<std::int32_t>(i), Style);
    from = i + 1;
  }
}

void TWordHtmlWriter::WriteSpecial(char16_t Ch, std::int32_t Cp, const TCSSStyleSet& Style)
{
  switch (Ch) {
    case u'\u000B':
      Open(u"br");
      Close();
      break;
    case u'\u000C': {
      // A manual page break breaks the page; the mark that ends a section
      // moves on to the next section, on a new page when there is one.
      const auto& sections = FDoc.Sections;
      if (SectionIndex < 0 || static_cast<std::size_t>(SectionIndex) >= sections.size()) break;
      if (static_cast<std::int64_t>(Cp) + 1 == sections[SectionIndex].CpLim &&
          static_cast<std::size_t>(++SectionIndex) == sections.size())
        break;
      Open(u"div")->SetAttribute(u"style", u"page-break-after:always");
      Close();
      break;
    }
    case u'\u0013':
      if (FieldStack.size() >= kMaxOpenFields) {
        ++FIgnoredFieldStarts;
        break;
      }
      FieldStack.push_back({Open(u"span"), {}, true});
      SetClassAndStyle(*CurrentNode, Style, {});
      break;
    case u'\u0014': {
      if (FIgnoredFieldStarts > 0 || FieldStack.empty()) break;
      TWordFieldItem& field = FieldStack.back();
      field.InInstruction = false;
      const String instruction(qvx::Trim(field.Instruction));
      if (instruction.starts_with(u"HYPERLINK ") && instruction.size() >= 12) {
        field.Node->SetTag(u"a");
        field.Node->SetAttribute(u"href", instruction.substr(11, instruction.size() - 12));
      } else if (instruction.starts_with(u"PAGEREF ") && FieldStack.size() >= 2) {
        AppendStyle(*FieldStack[FieldStack.size() - 2].Node, u"border-bottom: dotted gray 1px");
      }
      break;
    }
    case u'\u0015':
      if (FIgnoredFieldStarts > 0) {
        --FIgnoredFieldStarts;
        break;
      }
      if (FieldStack.empty()) break;
      if (THtNode* parent = FieldStack.back().Node->Parent(); parent && CurrentNode->HasAsParent(parent))
        CurrentNode = parent;
      FieldStack.pop_back();
      break;
    case u'\u0001':
      WriteInlinePicture();
      break;
    case u'\u0008':
      WriteDrawnObject(Cp);
      break;
    default:
      break;
  }
}

void TWordHtmlWriter::WriteRun(String Text, const TCSSStyleSet& Style)
{
  if (!FieldStack.empty() && FieldStack.back().InInstruction) {
    FieldStack.back().Instruction += Text;
    return;
  }
  if (Style.Count() == 0 && Text.find(u'\t') == String::npos) {
    WriteText(Text);
    return;
  }
  TCSSStyleSet style;
  style.Assign(Style);
  const String family = style.GetValue(u"font-family");
  if (family == u"'Symbol'" || family == u"Symbol") {
    style.SetValue(u"font-family", u"Cambria");
    Text = SymbolCharToUnicode(Text);
  }
  THtNode* span = Open(u"span");
  if (style.Count() > 0) {
    const String cls = StyleIndexer.IndexTextStyle(style);
    if (!cls.empty()) {
      span->SetAttribute(u"class", cls);
      if (IsTag(span->Parent(), u"li") && span->Parent()->Count() == 1) span->Parent()->SetAttribute(u"class", cls);
    }
    AppendStyle(*span, style.AsString());
  }
  WriteText(Text);
  Close();
}

String TWordHtmlWriter::FirstHeadingText()
{
  for (int i = 0; i < Body->Count(); ++i) {
    auto* child = static_cast<THtmlNode*>(Body->GetNode(i));
    if (child->Tag().starts_with(u"h")) {
      // The paragraph mark was written as a no-break space.
      String text = child->GetInnerText();
      while (!text.empty() && text.back() == u'\u00A0') text.pop_back();
      return String(qvx::Trim(text));
    }
    if (child->Tag() == u"table" && !qvx::Trim(child->GetInnerText()).empty()) break;
  }
  return {};
}

String TWordHtmlWriter::BodyHTML()
{
  return Root.GetInnerHTML();
}

// ---------------------------------------------------------------- drawings
// Inline pictures, text boxes and floating shapes at their anchor characters.

namespace {

constexpr std::uint16_t kPictureLocation = 0x6A03;
constexpr std::uint16_t kFData = 0x0806;
constexpr std::uint16_t kFSpec = 0x0855;
constexpr std::size_t kPicfSize = 68;
constexpr std::uint16_t kShapeFileMapping = 0x0066;
// Floating shapes whose left edge lies past this float right.
constexpr std::int64_t kFloatRightFrom = 200;

String Int(std::int64_t Value)
{
  return qvx::IntToStr(Value);
}

String Px(std::int64_t Value)
{
  return Int(Value) + u"px";
}

// Twips as px, within the shapes' coordinate range.
int TwipsPx(std::int32_t Twips)
{
  return static_cast<int>(std::clamp<std::int64_t>(TwipsToPixels(Twips), -TOfficeArtShape::kMaxCoordinate,
                                                   TOfficeArtShape::kMaxCoordinate));
}

bool AnchoredToPage(const TOfficeArtShape& Shape)
{
  const TShapeVPositionAnchor anchor = Shape.VPositionAnchor();
  return anchor == TShapeVPositionAnchor::vaPage || anchor == TShapeVPositionAnchor::vaTopMargin;
}

// The picture as a data URL; the type name lower-cased as MIME types are.
String PictureDataURL(const TOfficeArtPicture& Picture)
{
  const std::string_view raw(reinterpret_cast<const char*>(Picture.Bytes.data()), Picture.Bytes.size());
  return u"data:image/" + qvx::AsciiLower(Picture.Kind) + u";base64," + qvx::Utf8ToString(qvx::EncodeBase64(raw));
}

}  // namespace

void TWordHtmlWriter::AddRawHTML(StringView Html)
{
  if (!qvx::Trim(Html).empty()) static_cast<THtmlNode*>(CurrentNode)->AddHTML(Html);
}

bool TWordHtmlWriter::InShapeField() const
{
  return std::any_of(FieldStack.begin(), FieldStack.end(),
                     [](const TWordFieldItem& f) { return qvx::Trim(f.Instruction).starts_with(u"SHAPE"); });
}

void TWordHtmlWriter::WriteInlinePicture()
{
  if (!FRunProperties || PropertyFlag(*FRunProperties, kFData)) return;
  const TWordProperty* location = FindProperty(*FRunProperties, kPictureLocation);
  // Once the picture budget is spent, no more pictures are read.
  if (!location || FDoc.PictureBytesLeft <= 0) return;
  qvx::TMemoryStream& data = FDoc.DataStreamRef();
  const std::int64_t start = OperandDWord(*location);
  if (start + static_cast<std::int64_t>(kPicfSize) > data.Size()) return;
  const RawByteString picf = WordSlice(data.Data(), static_cast<std::size_t>(start), kPicfSize);
  const std::int64_t end = std::min<std::int64_t>(data.Size(), start + WordLE32(picf, 0));
  std::int64_t at = start + static_cast<std::int64_t>(kPicfSize);
  if (WordLE16(picf, 6) == kShapeFileMapping) at += 1 + WordByte(data.Data(), static_cast<std::size_t>(at));
  data.SetPosition(std::min(at, data.Size()));
  TOfficeArtRecordHeader h;
  if (data.Position() + 8 > end || !ReadOfficeArtHeader(data, h) || h.Type != kOfficeArtSpContainer) return;
  const std::int64_t shapeEnd = std::min(OfficeArtBodyEnd(data, h), end);
  // Every picture character may name the same shape again: its bytes are
  // charged to the picture budget as a picture's are.
  if (!FDoc.ChargePicture(shapeEnd - data.Position())) return;
  auto owned = std::make_unique<TOfficeArtShape>(&FDoc, false);
  TOfficeArtShape& shape = *owned;
  shape.LoadFromStream(data, shapeEnd);
  FDoc.Shapes.push_back(std::move(owned));
  FDoc.StorePicturesOff = true;
  const String shapeHtml = shape.AsHTML(FDoc.PatternCounter, std::nullopt, u"position: absolute;");
  FDoc.StorePicturesOff = false;
  if (!qvx::Trim(shapeHtml).empty()) {
    Open(u"div")->SetAttribute(u"style", u"position: relative");
    AddRawHTML(shapeHtml);
    Close();
  }
  data.SetPosition(shapeEnd);
  if (data.Position() + 8 > end || !ReadOfficeArtHeader(data, h) || h.Type != kOfficeArtFBSE) return;
  const TWordPicture where{&data, data.Position()};
  TOfficeArtStoreEntry entry;
  if (!ReadOfficeArtStoreEntry(data, entry)) return;
  const TWordPictureBox box =
      InlinePictureBox(static_cast<std::int16_t>(WordLE16(picf, 28)), static_cast<std::int16_t>(WordLE16(picf, 30)),
                       WordLE16(picf, 32), WordLE16(picf, 34), shape.Properties);
  TOfficeArtPicture picture;
  ReadOfficeArtRecord(entry, data, picture);
  if (picture.Bytes.empty()) return;
  const String name = u"P" + Int(static_cast<std::int64_t>(FDoc.InlinePictures.size()));
  FDoc.InlinePictures.push_back(where);
  WritePicture(picture, box, name);
}

void TWordHtmlWriter::WritePicture(const TOfficeArtPicture& Picture, const TWordPictureBox& Box, StringView Name)
{
  if (!FDoc.ChargePicture(static_cast<std::int64_t>(Picture.Bytes.size()))) return;
  if (IsMetafilePicture(Picture)) {
    AddRawHTML(MetafilePictureHTML(Picture, TRect{0, 0, static_cast<int>(Box.Width), static_cast<int>(Box.Height)}));
    return;
  }
  if (!FDoc.GetImages()) return;
  const TRect& crop = Box.Crop;
  const bool cropped = crop != TRect{};
  if (cropped)
    Open(u"div")->SetAttribute(u"style", u"position:relative;display:inline-block;overflow:hidden;width:" +
                                             Px(Box.Width) + u";height:" + Px(Box.Height) + u";");
  THtNode* img = Open(u"img");
  if (cropped)
    img->SetAttribute(
        u"style", u"position:absolute;left:" + Px(-std::int64_t{crop.Left}) + u";top:" + Px(-std::int64_t{crop.Top}));
  img->SetAttribute(u"width", Int(Box.Width + crop.Left + crop.Right));
  img->SetAttribute(u"height", Int(Box.Height + crop.Top + crop.Bottom));
  if (FDoc.EmbedImages || Name.empty()) {
    img->SetAttribute(u"src", PictureDataURL(Picture));
  } else {
    img->SetAttribute(u"loading", u"lazy");
    img->SetAttribute(u"src", FDoc.ImagePrefix + String(Name));
  }
  Close();
  if (cropped) Close();
}

void TWordHtmlWriter::WriteDrawnObject(std::int32_t Cp)
{
  if (const TWordTextBox* box = FDoc.TextBoxAt(Cp); box && !FInTextBox) {
    WriteTextBox(*box);
    return;
  }
  if (!FRunProperties || !PropertyFlag(*FRunProperties, kFSpec)) return;
  if (const TWordFloatPic* anchor = FDoc.FloatPicAt(Cp)) WriteFloatingShape(*anchor);
}

bool TWordHtmlWriter::WriteTextBox(const TWordTextBox& Box)
{
  TCSSStyleSet style;
  style.SetValue(u"display", u"inline-block");
  style.SetValue(u"resize", u"both");
  style.SetValue(u"draggable", u"true");
  style.SetValue(u"width", Px(std::int64_t{TwipsPx(Box.Right)} - TwipsPx(Box.Left)));
  style.SetValue(u"height", Px(std::int64_t{TwipsPx(Box.Bottom)} - TwipsPx(Box.Top)));
  const TWordSection* page = FDoc.Sections.empty() ? nullptr : &FDoc.Sections.front();
  if (InFooter && page) {
    style.SetValue(u"position", u"absolute");
    style.SetValue(u"top", Px(std::int64_t{TwipsPx(Box.Top)} + page->FooterDistance + page->Bottom - page->PageHeight));
    style.SetValue(u"left", Px(std::int64_t{TwipsPx(Box.Left)} + page->Left));
  }
  const TOfficeArtShape* shape = FDoc.FindShape(Box.ShapeId);
  if (shape) {
    if (!InFooter && AnchoredToPage(*shape)) {
      style.SetValue(u"display", u"");
      style.SetValue(u"position", u"absolute");
      style.SetValue(u"top", Px(std::int64_t{TwipsPx(Box.Top)} - FDoc.Margins[1]));
      style.SetValue(u"left", Px(TwipsPx(Box.Left)));
    }
    const std::uint32_t color = OfficeArtLineColor(shape->Properties);
    if (color != 0 || !OfficeArtLineStyle(shape->Properties).empty())
      style.SetValue(u"border", u"solid #" + ColorToHex6(OfficeColorToARGB(color & 0xFFFFFF)) + u" 1px");
  }
  THtNode* div = Open(u"div");
  div->SetAttribute(u"style", style.AsString());
  const TWordPropertyList* const runProperties = FRunProperties;
  FInTextBox = true;
  WriteCpRange(Box.CpFirst, Box.CpLast);
  FInTextBox = false;
  FRunProperties = runProperties;
  CurrentNode = div;
  Close();
  return shape != nullptr;
}

void TWordHtmlWriter::WriteFloatingShape(const TWordFloatPic& Anchor)
{
  TOfficeArtShape* shape = FDoc.FindShape(Anchor.ShapeId);
  if (!shape || !FDrawnShapes.insert(shape).second) return;
  TRect rect{TwipsPx(Anchor.Left), TwipsPx(Anchor.Top), TwipsPx(Anchor.Right), TwipsPx(Anchor.Bottom)};
  const bool inShapeField = InShapeField();
  if (Anchor.Wrap == 3 && !inShapeField) {
    if (AnchoredToPage(*shape)) {
      rect.Top -= FDoc.Margins[1];
      rect.Bottom -= FDoc.Margins[1];
      AddRawHTML(shape->AsHTML(FDoc.PatternCounter, rect, u"position: absolute;"));
      return;
    }
    Open(u"div")->SetAttribute(u"style", u"position:relative");
    AddRawHTML(shape->AsHTML(FDoc.PatternCounter, rect, u"position: absolute;"));
    Close();
    return;
  }
  if (Anchor.Wrap == 1 || Anchor.Wrap == 3) {
    Open(u"div")->SetAttribute(u"style", u"position:relative; display: inline-block;");
    AddRawHTML(shape->AsHTML(FDoc.PatternCounter, rect, u"position: relative;"));
    Close();
    return;
  }
  String style = rect.Left <= kFloatRightFrom ? u"float: left;margin: 10px;" : u"float: right;margin: 10px;";
  style += Anchor.WrapSide == 3   ? u"clear: both;"
           : Anchor.WrapSide == 1 ? u"clear: left;"
           : Anchor.WrapSide == 2 ? u"clear: right;"
                                  : u"";
  Open(u"div")->SetAttribute(u"style", style);
  rect = {0, rect.Top, rect.Right - rect.Left, rect.Bottom};
  AddRawHTML(shape->AsHTML(FDoc.PatternCounter, rect, u"position: relative;"));
  Close();
}

}  // namespace html
