// The RTF processor's reading: the token loop, group states, the control-word
// table and its handlers, and the document's tables (fonts, colours, styles,
// lists), fields, headers and footers.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "Common/xBase64.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "import/base/htWordHelpers.h"
#include "import/htRTFProcessor.h"

namespace html {

namespace {

using TWalkStep = std::function<void()>;

String Px(std::int32_t Twips)
{
  return qvx::IntToStr(TwipsToPixels(Twips)) + u"px";
}

// The code page of a font charset; 0 when the charset has none.
int CharsetCodePage(std::int32_t Charset)
{
  static constexpr std::array<std::pair<std::int32_t, int>, 31> kCharsets{{
      {0, 1252},     {1, 0},        {2, 2},        {77, 10000},   {78, 10001},  {79, 10003},  {80, 10008}, {81, 10002},
      {83, 10005},   {84, 10004},   {85, 10006},   {86, 10081},   {87, 10021},  {88, 10029},  {89, 10007}, {128, 932},
      {129, 949},    {130, 1361},   {134, 936},    {136, 950},    {161, 1253},  {162, 1254},  {163, 1258}, {177, 1255},
      {178, 1256},   {186, 1257},   {204, 1251},   {222, 874},    {238, 1250},  {254, 437},   {255, 850},
  }};
  const auto it = std::lower_bound(kCharsets.begin(), kCharsets.end(), Charset,
                                   [](const auto& Row, std::int32_t Key) { return Row.first < Key; });
  return it != kCharsets.end() && it->first == Charset ? it->second : 0;
}

// The code page of a language id; 0 for ids outside the table and for the
// languages without an 8-bit code page, which keep the current one.
int LanguageCodePage(std::int32_t Lang)
{
  struct TRow {
    int CodePage;
    std::initializer_list<std::int32_t> Ids;
  };
  static const std::unordered_map<std::int32_t, int> kTable = [] {
    const TRow rows[] = {
        {1252, {1027, 1030, 1031, 1033, 1034, 1035, 1036, 1039, 1040, 1043, 1044, 1046, 1053, 1057, 1069, 1078, 1080,
                1086, 1089, 1110, 2055, 2057, 2058, 2060, 2064, 2067, 2068, 2070, 2077, 2110, 3079, 3081, 3084, 4103,
                4105, 4106, 4108, 5127, 5129, 5130, 5132, 6153, 6154, 6156, 7177, 7178, 8201, 8202, 9225, 9226,
                10249, 10250, 11273, 11274, 12297, 12298, 13321, 13322, 14346, 15370, 16393, 16394, 17418, 18442,
                19466, 20490}},
        {1250, {1029, 1038, 1045, 1048, 1050, 1051, 1052, 1060, 2074}},
        {1251, {1026, 1049, 1058, 1059, 1071, 1087, 1088, 1092, 1104, 2092, 2115, 3098}},
        {1253, {1032}},
        {1254, {1055, 1068, 1091}},
        {1255, {1037}},
        {1256, {1025, 1056, 1065, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 10241, 11265, 12289, 13313, 14337,
                15361, 16385}},
        {1257, {1061, 1062, 1063}},
        {1258, {1066}},
        {932, {1041}},
        {949, {1042}},
        {950, {1028}},
        {20936, {2052}},
    };
    std::unordered_map<std::int32_t, int> table;
    for (const TRow& row : rows)
      for (const std::int32_t id : row.Ids) table.emplace(id, row.CodePage);
    return table;
  }();
  const auto it = kTable.find(Lang);
  return it == kTable.end() ? 0 : it->second;
}

String Hex6(std::uint32_t Rgb)
{
  return ColorToCSSHex(0xFF000000u | Rgb);
}

// A field's character number: decimal or "0x" hexadecimal, 1 to 0x10FFFF.
std::int64_t SymbolNumber(StringView Text)
{
  int base = 10;
  if (Text.size() > 2 && Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X')) {
    base = 16;
    Text.remove_prefix(2);
  }
  if (Text.empty()) return 0;
  std::int64_t value = 0;
  for (const char16_t c : Text) {
    const int digit = qvx::HexDigitValue(c);
    if (digit < 0 || digit >= base) return 0;
    value = value * base + digit;
    if (value > 0x10FFFF) return 0;
  }
  return value;
}

}  // namespace

String RTFHalf(std::int64_t Value)
{
  String out = qvx::IntToStr(Value / 2);
  if (Value % 2 != 0) {
    if (Value < 0 && Value / 2 == 0) out = u"-0";
    out += u".5";
  }
  return out;
}

// ---------------------------------------------------------------- the words

struct TRTFWords {
  using THandler = void (*)(TRTFProcessor& P, std::int32_t Value);
  struct TWord {
    THandler Handler;
    std::int32_t Value;
    bool Formatting;  // character, paragraph or border formatting: styles carry it
  };

  static std::int32_t N(const TRTFProcessor& P) { return P.Tokens.Param; }
  static bool On(const TRTFProcessor& P) { return P.Tokens.Param != 0; }
  // A length in twips and a size in half-points, within the clamps of every
  // Word-family reader.
  static std::int32_t Twips(const TRTFProcessor& P) { return ClampedWordLength(P.Tokens.Param); }
  static std::int32_t HalfPoints(const TRTFProcessor& P) { return ClampedWordFontSize(P.Tokens.Param); }

  // Toggles and their values, by the table's value.
  static constexpr std::array<std::pair<const char16_t*, const char16_t*>, 6> kToggles{{
      {u"font-weight", u"bold"},
      {u"font-style", u"italic"},
      {u"text-decoration", u"line-through"},
      {u"text-decoration", u"underline"},
      {u"text-transform", u"uppercase"},
      {u"text-shadow", u"-1px -1px white"},
  }};
  static void Toggle(TRTFProcessor& P, std::int32_t V) { P.SetToggle(kToggles[V].first, kToggles[V].second); }
  static void UlNone(TRTFProcessor& P, std::int32_t) { P.SetCharPair(u"text-decoration", {}); }
  static void FontSize(TRTFProcessor& P, std::int32_t)
  {
    if (N(P) >= 0) P.SetCharPair(u"font-size", RTFHalf(HalfPoints(P)) + u"pt");
  }
  static void Font(TRTFProcessor& P, std::int32_t)
  {
    const auto it = P.Fonts.find(N(P));
    if (it == P.Fonts.end()) return;
    // A symbol font's text is read as the characters it shows, in the font
    // around it.
    if (it->second->Symbol == TSymbolFont::None) P.SetCharPair(u"font-family", u"'" + it->second->Name + u"'");
    P.Tokens.Font = P.State.Font = it->second.get();
  }
  static void Color(TRTFProcessor& P, std::int32_t V)
  {
    P.SetCharPair(V == 0 ? u"color" : u"background-color", P.ColorHex(N(P)));
  }
  static void SubSuper(TRTFProcessor& P, std::int32_t V)
  {
    const StringView word = V == 0 ? u"sub" : u"super";
    TCSSStyleSet& style = P.State.CharStyle;
    if (style.GetValue(u"vertical-align") == word) return;
    P.Flush();
    P.SavedVerticalAlign = style.GetValue(u"vertical-align");
    P.SavedFontSize = style.GetValue(u"font-size");
    style.SetValue(u"vertical-align", word);
    style.SetValue(u"font-size", u".83em");
  }
  static void NoSuperSub(TRTFProcessor& P, std::int32_t)
  {
    P.Flush();
    P.State.CharStyle.SetValue(u"font-size", P.SavedFontSize);
    P.State.CharStyle.SetValue(u"vertical-align", P.SavedVerticalAlign);
  }
  static void UpDown(TRTFProcessor& P, std::int32_t V)
  {
    P.Flush();
    const std::int64_t n = HalfPoints(P);
    P.State.CharStyle.SetValue(u"position", u"relative");
    P.State.CharStyle.SetValue(u"top", RTFHalf(V == 0 ? -n : n) + u"pt");
  }
  static void Direction(TRTFProcessor& P, std::int32_t V) { P.SetCharPair(u"direction", V ? u"rtl" : u""); }
  static void Plain(TRTFProcessor& P, std::int32_t)
  {
    P.Flush();
    P.SetCodePage(P.DocCodePage);
    P.State.CharStyle.Clear();
  }
  static void Lang(TRTFProcessor& P, std::int32_t)
  {
    if (const int codePage = LanguageCodePage(N(P)); codePage != 0) P.SetCodePage(codePage);
  }
  static void AnsiCodePage(TRTFProcessor& P, std::int32_t)
  {
    const std::int32_t n = N(P) == -1 ? 0 : N(P) < 0 ? (N(P) & 0xFFFF) : N(P);
    P.DocCodePage = n;
    P.SetCodePage(n);
  }
  static void Deleted(TRTFProcessor& P, std::int32_t) { P.State.Deleted = On(P); }

  // ---- paragraphs
  static void Pard(TRTFProcessor& P, std::int32_t)
  {
    P.State.ParaStyle.Clear();
    if (!P.RowDefinition) {
      P.State.InTable = false;
      P.State.TableDepth = 0;
    }
    P.RowDefinition = false;
    P.State.ListLevel = P.State.ListOverride = 0;
    ClearBorderWidths(P.State.Border);
    P.SetCodePage(P.DocCodePage);
    P.PardSeen = true;
    P.BulletMarker = -1;
  }
  static void Par(TRTFProcessor& P, std::int32_t)
  {
    P.CurrentPara();
    if (P.Destination != &P.HTMLDest) P.ClosePara();
  }
  static void Align(TRTFProcessor& P, std::int32_t V)
  {
    static constexpr const char16_t* kAlign[] = {u"left", u"center", u"right", u"justify"};
    P.State.ParaStyle.SetValue(u"text-align", kAlign[V]);
  }
  static void Margin(TRTFProcessor& P, std::int32_t V)
  {
    static constexpr const char16_t* kNames[] = {u"margin-left", u"margin-top", u"margin-bottom"};
    P.State.ParaStyle.SetValue(kNames[V], Px(Twips(P)));
  }
  static void FirstIndent(TRTFProcessor& P, std::int32_t)
  {
    P.State.ParaStyle.SetValue(u"text-indent", qvx::IntToStr(Twips(P) / 20) + u"pt");
  }
  static void LineSpacing(TRTFProcessor& P, std::int32_t)
  {
    const std::int64_t n = Twips(P);
    String value;
    if (n == 0 || n == 240 || n == 1000)
      value = u"normal";
    else if (n < 0)
      value = qvx::IntToStr(-n * 100 / 240) + u"%";
    else
      value = qvx::IntToStr(std::max<std::int64_t>(100, n * 100 / 240)) + u"%";
    P.State.ParaStyle.SetValue(u"line-height", value);
  }
  static void TabStop(TRTFProcessor& P, std::int32_t)
  {
    // The value grows by one stop per \tx at most, each at least four bytes
    // of the source; a stop already there is not added again.
    const String stop = Px(Twips(P));
    String value = P.State.ParaStyle.GetValue(u"tab-stops");
    for (std::size_t at = 0; at <= value.size();) {
      const std::size_t end = std::min(value.find(u' ', at), value.size());
      if (StringView(value).substr(at, end - at) == stop) return;
      at = end + 1;
    }
    P.State.ParaStyle.SetValue(u"tab-stops", value.empty() ? stop : value + u" " + stop);
  }
  static void ParaBackground(TRTFProcessor& P, std::int32_t)
  {
    P.State.ParaStyle.SetValue(u"background-color", P.ColorHex(N(P)));
  }
  static void Page(TRTFProcessor& P, std::int32_t) { P.State.ParaStyle.SetValue(u"page-break-after", u"always"); }
  static void Style(TRTFProcessor& P, std::int32_t)
  {
    const auto it = P.Styles.find(u"s" + qvx::IntToStr(N(P)));
    if (it == P.Styles.end()) return;
    P.State.ParaStyle.Assign(it->second->ParaStyle);
    CopyBorder(P.State.Border, it->second->Border);
  }
  static void ListOverride(TRTFProcessor& P, std::int32_t) { P.State.ListOverride = N(P); }
  static void ListLevel(TRTFProcessor& P, std::int32_t)
  {
    P.State.ListLevel = std::clamp<std::int32_t>(N(P), 0, TRTFProcessor::kMaxListLevel);
  }
  static void ListText(TRTFProcessor& P, std::int32_t) { P.SetDestination(P.ListDest); }
  // Groups whose role the RTF readers share (import/base/htRTFShared.h).
  static void GroupByRole(TRTFProcessor& P, std::int32_t)
  {
    switch (RTFGroupRole(P.Tokens.Text)) {
      case TRTFGroupRole::MarkerText:
        P.MarkerText.clear();
        P.SetDestination(P.MarkerDest);
        break;
      case TRTFGroupRole::Note:
        // Notes in notes, headers, footers or fields, and past the cap, and
        // a group too deep to restore, are left out.
        if (P.Destination != &P.Main || P.InNote() || P.NoteCount >= kMaxRTFNotes || P.FDepth > P.FStack.Count())
          P.SkipGroup();
        else
          P.BeginNote();
        break;
      case TRTFGroupRole::OlderCopy:
      case TRTFGroupRole::Other: P.SkipGroup(); break;
    }
  }
  // \chftn: in a note its own number, elsewhere the number of the next note.
  static void NoteNumber(TRTFProcessor& P, std::int32_t)
  {
    P.Destination->AddText(qvx::IntToStr(P.InNote() ? P.NoteCount : P.NoteCount + 1));
  }
  static void BulletList(TRTFProcessor& P, std::int32_t) { P.BulletMarker = 23; }

  // ---- borders
  static void BorderSide(TRTFProcessor& P, std::int32_t V) { P.State.BorderSide = static_cast<std::uint8_t>(V); }
  static void BorderKind(TRTFProcessor& P, std::int32_t V)
  {
    // V: width * 4 + style (0 none, 1 solid, 2 dotted, 3 dashed)
    static constexpr const char16_t* kStyles[] = {u"", u"solid", u"dotted", u"dashed"};
    TRTFBorder& border = P.State.Border;
    border.Widths[P.State.BorderSide] = V / 4;
    border.Styles[P.State.BorderSide] = kStyles[V % 4];
  }
  static void BorderWidth(TRTFProcessor& P, std::int32_t)
  {
    const std::int64_t n = std::max<std::int32_t>(0, Twips(P));
    P.State.Border.Widths[P.State.BorderSide] = static_cast<std::int32_t>((n + 14) / 15);
  }
  static void BorderColor(TRTFProcessor& P, std::int32_t)
  {
    if (N(P) >= 0 && static_cast<std::size_t>(N(P)) < P.Colors.size())
      P.State.Border.Colors[P.State.BorderSide] = 0xFF000000u | P.Colors[static_cast<std::size_t>(N(P))];
  }

  // ---- tables
  static TRTFCellProp* CurrentCell(TRTFProcessor& P)
  {
    TRTFPara* row = P.RowParaAt(P.RowLevel());
    if (!row || P.CellCount >= static_cast<std::size_t>(qvx::kMaxRTFCellsPerRow)) return nullptr;
    if (row->Cells.size() <= P.CellCount) row->Cells.resize(P.CellCount + 1);
    return &row->Cells[P.CellCount];
  }
  static void RowDefine(TRTFProcessor& P, std::int32_t)
  {
    // The words up to the first \cellx are the cell's, not the paragraph's
    // before: a list item's indents stay out of the table.
    if (P.Para) P.ClosePara();
    P.State.ParaStyle.Clear();
    P.RowDefinition = true;
    P.CellCount = 0;
    if (!P.RowParaAt(P.RowLevel())) P.OpenRowPara(P.RowLevel());
  }
  static void InTable(TRTFProcessor& P, std::int32_t)
  {
    P.State.InTable = true;
    if (P.State.TableDepth == 0) P.State.TableDepth = 1;
    if (!P.RowParaAt(P.RowLevel())) P.OpenRowPara(P.RowLevel());
  }
  static void TableDepth(TRTFProcessor& P, std::int32_t)
  {
    // A depth beyond the rows open is one below the deepest of them.
    const std::int32_t depth = std::min(RTFTableNesting(N(P)), P.OpenRowLevels() + 1);
    P.State.InTable = depth > 0;
    P.State.TableDepth = depth;
    if (depth > 0 && !P.RowParaAt(depth)) P.OpenRowPara(depth);
  }
  static void CellX(TRTFProcessor& P, std::int32_t)
  {
    TRTFCellProp* cell = CurrentCell(P);
    if (!cell) return;
    cell->Right = static_cast<std::int32_t>(TwipsToPixels(Twips(P)));
    if (P.RowDefinition) {
      cell->Style.Assign(P.State.ParaStyle);
      cell->Border = P.State.Border;
      P.State.ParaStyle.Clear();
    }
    ++P.CellCount;
  }
  static void CellWidth(TRTFProcessor& P, std::int32_t V)
  {
    if (TRTFCellProp* cell = CurrentCell(P)) (V == 0 ? cell->Width : cell->Unit) = V == 0 ? Twips(P) : N(P);
  }
  static void CellMerge(TRTFProcessor& P, std::int32_t)
  {
    if (TRTFCellProp* cell = CurrentCell(P)) cell->Merged = true;
  }
  static void CellShading(TRTFProcessor& P, std::int32_t V)
  {
    if (V == 0 && !P.State.ParaStyle.GetValue(u"background-color").empty()) return;
    if (N(P) > 0 && static_cast<std::size_t>(N(P)) < P.Colors.size())
      P.State.ParaStyle.SetValue(u"background-color", Hex6(P.Colors[static_cast<std::size_t>(N(P))]));
  }
  static void RowAlign(TRTFProcessor& P, std::int32_t V)
  {
    static constexpr const char16_t* kAlign[] = {u"left", u"center", u"right"};
    if (TRTFPara* row = P.RowParaAt(P.RowLevel())) row->RowAlign = kAlign[V];
  }
  // \cell and \nestcell: the paragraph's depth tells the two apart.
  static void Cell(TRTFProcessor& P, std::int32_t)
  {
    P.State.CellEnd = true;
    P.CurrentPara();
    P.ClosePara();
    P.State.CellEnd = false;  // the next paragraph of the row is not the cell's end
  }
  // \row (V 0) ends the outermost row, \nestrow (V 1) the row at the
  // paragraph's depth; the cell around a nested table goes on.
  static void Row(TRTFProcessor& P, std::int32_t V)
  {
    const bool nested = V != 0;
    P.EndRowsFrom(nested ? P.RowLevel() : 1);
    P.State.RowEnd = true;
    if (P.Para) {
      P.ClosePara();
    } else if (!P.Destination->Paras.empty() && P.Destination->Paras.back()->State) {
      P.Destination->Paras.back()->State->RowEnd = true;
    }
    P.State.RowEnd = false;
    if (!nested) {
      P.State.InTable = false;
      P.State.TableDepth = 0;
    }
    P.RowDefinition = false;
  }
  // Word writes a row's definition before its cells and again after them: the
  // table ends after the row whose definition says it is the last.
  static void LastRow(TRTFProcessor& P, std::int32_t)
  {
    if (TRTFPara* row = P.RowParaAt(P.RowLevel())) row->LastRow = true;
  }
  // \nesttableprops holds a nested row's definition; it is read as the body.
  static void NestedRowDefinition(TRTFProcessor&, std::int32_t) {}

  // ---- destinations
  static void FontTable(TRTFProcessor& P, std::int32_t) { P.ReadFontTable(); }
  static void ColorTable(TRTFProcessor& P, std::int32_t) { P.ReadColorTable(); }
  static void StyleSheet(TRTFProcessor& P, std::int32_t) { P.ReadStyleSheet(); }
  static void ListTable(TRTFProcessor& P, std::int32_t V)
  {
    if (V == 0)
      P.ReadListTable();
    else
      P.ReadListOverrideTable();
  }
  static void Info(TRTFProcessor& P, std::int32_t) { P.SetDestination(P.Info); }
  static void HTMLTag(TRTFProcessor& P, std::int32_t) { P.SetDestination(P.HTMLDest); }
  static void HeaderFooter(TRTFProcessor& P, std::int32_t) { P.HeaderFooter(P.Tokens.Text); }
  static void FieldInstruction(TRTFProcessor& P, std::int32_t) { P.ReadField(); }
  static void FieldResult(TRTFProcessor& P, std::int32_t)
  {
    if (!P.SkipFieldResult) return;
    P.SkipFieldResult = false;
    P.SkipGroup();
  }
  static void Picture(TRTFProcessor& P, std::int32_t V) { P.ReadPictureGroup(V != 0); }
  static void ShapeInstance(TRTFProcessor& P, std::int32_t)
  {
    P.ShapeStyle.Clear();
    P.SetDestination(P.Shape);
  }
  static void ShapeEdge(TRTFProcessor& P, std::int32_t V)
  {
    const std::int64_t px = TwipsToPixels(Twips(P));
    TCSSStyleSet& style = P.ShapeStyle;
    switch (V) {
      case 0: style.SetValue(u"left", qvx::IntToStr(px) + u"px"); break;
      case 1: style.SetValue(u"top", qvx::IntToStr(px) + u"px"); break;
      case 2: style.SetValue(u"width", qvx::IntToStr(px - std::lround(style.GetPx(u"left"))) + u"px"); break;
      default: style.SetValue(u"height", qvx::IntToStr(px - std::lround(style.GetPx(u"top"))) + u"px"); break;
    }
  }
  static void ShapeProperty(TRTFProcessor& P, std::int32_t) { P.ReadShapeProperty(); }
  static void Background(TRTFProcessor& P, std::int32_t) { P.ReadBackground(); }
  static void EmbeddedObject(TRTFProcessor& P, std::int32_t) { P.Destination->AddHTML(u"<img src=\"_embedded\"/>"); }
  static void UnicodeCount(TRTFProcessor& P, std::int32_t)
  {
    P.State.SkipCount = P.Tokens.SkipCount = std::max<std::int32_t>(0, N(P));
  }
  static void DefaultFont(TRTFProcessor& P, std::int32_t) { P.DefaultFont = N(P); }
  static void PageMargin(TRTFProcessor& P, std::int32_t V)
  {
    const auto px = static_cast<std::int32_t>(std::max<std::int64_t>(TwipsToPixels(Twips(P)), 0));
    std::int32_t* margins[] = {&P.Page.MarginLeft, &P.Page.MarginRight, &P.Page.MarginTop, &P.Page.MarginBottom};
    *margins[V] = px;
  }

  // ---- special characters
  static void Line(TRTFProcessor& P, std::int32_t) { P.Destination->AddHTML(u"<br>"); }
  static void Tab(TRTFProcessor& P, std::int32_t)
  {
    if (P.TextOnly())
      P.Destination->AddText(u"\t");
    else
      P.Destination->AddHTML(u"<span style=\"font-family: Arial\">\t</span>");
  }
  static void Character(TRTFProcessor& P, std::int32_t V)
  {
    const char16_t c = static_cast<char16_t>(V);
    P.Destination->AddText(StringView(&c, 1));
  }

  static const std::unordered_map<String, TWord>& Table()
  {
    // Filled once, by the first conversion; C++ makes the other threads wait.
    static const std::unordered_map<String, TWord> table = [] {
      struct TRow {
        const char16_t* Word;
        THandler Handler;
        std::int32_t Value;
        bool Formatting;
      };
      const TRow rows[] = {
          {u"b", Toggle, 0, true},          {u"i", Toggle, 1, true},           {u"strike", Toggle, 2, true},
          {u"ul", Toggle, 3, true},         {u"caps", Toggle, 4, true},        {u"embo", Toggle, 5, true},
          {u"ulnone", UlNone, 0, true},     {u"fs", FontSize, 0, true},        {u"f", Font, 0, true},
          {u"cf", Color, 0, true},          {u"highlight", Color, 1, true},    {u"sub", SubSuper, 0, true},
          {u"super", SubSuper, 1, true},    {u"nosupersub", NoSuperSub, 0, true}, {u"up", UpDown, 0, true},
          {u"dn", UpDown, 1, true},         {u"ltrch", Direction, 0, true},    {u"rtlch", Direction, 1, true},
          {u"plain", Plain, 0, true},       {u"lang", Lang, 0, true},          {u"ansicpg", AnsiCodePage, 0, false},
          {u"deleted", Deleted, 0, true},
          {u"pard", Pard, 0, true},         {u"par", Par, 0, false},           {u"ql", Align, 0, true},
          {u"qc", Align, 1, true},          {u"qr", Align, 2, true},           {u"qj", Align, 3, true},
          {u"li", Margin, 0, true},         {u"sb", Margin, 1, true},          {u"sa", Margin, 2, true},
          {u"fi", FirstIndent, 0, true},    {u"sl", LineSpacing, 0, true},     {u"tx", TabStop, 0, true},
          {u"cbpat", ParaBackground, 0, true}, {u"page", Page, 0, true},       {u"s", Style, 0, false},
          {u"ls", ListOverride, 0, true},   {u"ilvl", ListLevel, 0, true},     {u"pn", ListText, 0, false},
          {u"pnlvlblt", BulletList, 0, false}, {u"pntext", GroupByRole, 0, false},
          {u"listtext", GroupByRole, 0, false}, {u"nonshppict", GroupByRole, 0, false},
          {u"nonesttables", GroupByRole, 0, false}, {u"footnote", GroupByRole, 0, false},
          {u"chftn", NoteNumber, 0, false},
          {u"brdrt", BorderSide, rbsTop, true},    {u"clbrdrt", BorderSide, rbsTop, true},
          {u"brdrr", BorderSide, rbsRight, true},  {u"clbrdrr", BorderSide, rbsRight, true},
          {u"brdrb", BorderSide, rbsBottom, true}, {u"clbrdrb", BorderSide, rbsBottom, true},
          {u"brdrl", BorderSide, rbsLeft, true},   {u"clbrdrl", BorderSide, rbsLeft, true},
          {u"brdrs", BorderKind, 1 * 4 + 1, true},  {u"brdrth", BorderKind, 2 * 4 + 1, true},
          {u"brdrdb", BorderKind, 2 * 4 + 1, true}, {u"brdrdot", BorderKind, 1 * 4 + 2, true},
          {u"brdrdash", BorderKind, 1 * 4 + 3, true}, {u"brdrdashsm", BorderKind, 1 * 4 + 3, true},
          {u"brdrdashd", BorderKind, 1 * 4 + 3, true}, {u"brdrdashdd", BorderKind, 1 * 4 + 3, true},
          {u"brdrnone", BorderKind, 0, true}, {u"brdrnil", BorderKind, 0, true}, {u"brdrtbl", BorderKind, 0, true},
          {u"brdrw", BorderWidth, 0, true}, {u"brdrcf", BorderColor, 0, true},
          {u"trowd", RowDefine, 0, false},  {u"intbl", InTable, 0, false},     {u"cellx", CellX, 0, false},
          {u"clwWidth", CellWidth, 0, false}, {u"clftsWidth", CellWidth, 1, false}, {u"clvmrg", CellMerge, 0, false},
          {u"clcbpat", CellShading, 0, false}, {u"clcfpat", CellShading, 1, false}, {u"trql", RowAlign, 0, false},
          {u"trqc", RowAlign, 1, false},    {u"trqr", RowAlign, 2, false},     {u"cell", Cell, 0, false},
          {u"row", Row, 0, false},          {u"lastrow", LastRow, 0, false},
          {u"itap", TableDepth, 0, false},  {u"nestcell", Cell, 0, false},    {u"nestrow", Row, 1, false},
          {u"nesttableprops", NestedRowDefinition, 0, false},
          {u"fonttbl", FontTable, 0, false}, {u"colortbl", ColorTable, 0, false}, {u"stylesheet", StyleSheet, 0, false},
          {u"listtable", ListTable, 0, false}, {u"listoverridetable", ListTable, 1, false},
          {u"info", Info, 0, false},        {u"htmltag", HTMLTag, 0, false},
          {u"header", HeaderFooter, 0, false},  {u"headerr", HeaderFooter, 0, false},
          {u"headerl", HeaderFooter, 0, false}, {u"headerf", HeaderFooter, 0, false},
          {u"footer", HeaderFooter, 0, false},  {u"footerr", HeaderFooter, 0, false},
          {u"footerl", HeaderFooter, 0, false}, {u"footerf", HeaderFooter, 0, false},
          {u"fldinst", FieldInstruction, 0, false}, {u"fldrslt", FieldResult, 0, false},
          {u"pict", Picture, 0, false},     {u"shppict", Picture, 1, false},   {u"shpinst", ShapeInstance, 0, false},
          {u"shpleft", ShapeEdge, 0, false}, {u"shptop", ShapeEdge, 1, false}, {u"shpright", ShapeEdge, 2, false},
          {u"shpbottom", ShapeEdge, 3, false}, {u"sp", ShapeProperty, 0, false}, {u"background", Background, 0, false},
          {u"objattph", EmbeddedObject, 0, false}, {u"uc", UnicodeCount, 0, false}, {u"deff", DefaultFont, 0, false},
          {u"margl", PageMargin, 0, false}, {u"margr", PageMargin, 1, false},  {u"margt", PageMargin, 2, false},
          {u"margb", PageMargin, 3, false},
          {u"line", Line, 0, false},        {u"tab", Tab, 0, false},           {u"bullet", Character, 0x2022, false},
          {u"emdash", Character, 0x2014, false}, {u"endash", Character, 0x2013, false},
          {u"lquote", Character, 0x2018, false}, {u"rquote", Character, 0x2019, false},
          {u"ldblquote", Character, 0x201C, false}, {u"rdblquote", Character, 0x201D, false},
      };
      std::unordered_map<String, TWord> words;
      words.reserve(511);
      for (const TRow& row : rows) words.emplace(row.Word, TWord{row.Handler, row.Value, row.Formatting});
      return words;
    }();
    return table;
  }
};

// ---------------------------------------------------------------- the token loop

TRTFProcessor::TRTFProcessor(THtOfficeDocument& ADocument, RawByteString Bytes)
    : Document(ADocument), Tokens(std::move(Bytes))
{
  State.Destination = &Main;
}

void TRTFProcessor::Parse()
{
  (void)TRTFWords::Table();
  Destination = State.Destination = &Main;
  while (Tokens.NextToken()) {
    if (Tokens.Kind == rtkGroupEnd && FDepth == 0) break;  // the document's group is closed
    if (Tokens.Kind == rtkGroupStart)
      GroupStart();
    else
      ParseTokens();
  }
  EndNote();  // a note the data ends in
  ClosePara();
}

// The current token, which is no group start.
void TRTFProcessor::ParseTokens()
{
  switch (Tokens.Kind) {
    case rtkGroupEnd: PopGroup(); break;
    case rtkControlWord: RunWord(); break;
    case rtkControlSymbol: ControlSymbol(); break;
    case rtkText: case rtkEscapedText: case rtkSemicolon: Destination->AddText(Tokens.Text); break;
    case rtkGroupStart: break;
  }
}

void TRTFProcessor::GroupStart()
{
  // "{{{" opens groups without a word, one after the other (no recursion).
  bool starred = false;
  for (;;) {
    if (!Tokens.NextToken()) return;
    if (Tokens.Kind == rtkControlSymbol && Tokens.Text == u"*") {
      starred = true;
      continue;
    }
    if (Tokens.Kind != rtkGroupStart) break;
    PushGroup({});
    starred = false;
  }
  if (Tokens.Kind == rtkControlWord) {
    const auto& table = TRTFWords::Table();
    const auto it = table.find(Tokens.Text);
    if (it == table.end() && starred) {
      SkipToGroupEnd();  // an optional destination this reader does not know
      return;
    }
    PushGroup(Tokens.Text);
    if (it != table.end()) it->second.Handler(*this, it->second.Value);
    return;
  }
  PushGroup({});
  ParseTokens();
}

bool TRTFProcessor::RunWord(bool FormattingOnly)
{
  const auto& table = TRTFWords::Table();
  const auto it = table.find(Tokens.Text);
  if (it == table.end() || (FormattingOnly && !it->second.Formatting)) return false;
  it->second.Handler(*this, it->second.Value);
  return true;
}

void TRTFProcessor::ControlSymbol()
{
  if (Tokens.Text == u"\r" || Tokens.Text == u"\n")
    Destination->AddHTML(u"<br/>");
  else if (Tokens.Text == u"~")
    Destination->AddText(u"\u00A0");
}

void TRTFProcessor::SetCharPair(StringView Name, StringView Value)
{
  TCSSStyleSet& style = State.CharStyle;
  if (style.GetValue(Name) == Value) return;
  Flush();
  style.SetValue(Name, Value);
}

void TRTFProcessor::SetToggle(StringView Name, StringView Value)
{
  SetCharPair(Name, Tokens.Param != 0 ? Value : StringView());
}

void TRTFProcessor::SetCodePage(std::int32_t CodePage)
{
  State.CodePage = Tokens.CodePage = CodePage;
}

String TRTFProcessor::ColorHex(std::int32_t Index) const
{
  if (Index <= 0 || static_cast<std::size_t>(Index) >= Colors.size()) return {};
  const std::uint32_t rgb = Colors[static_cast<std::size_t>(Index)];
  return rgb == 0 ? String() : Hex6(rgb);
}

std::int32_t TRTFProcessor::RowLevel() const
{
  return State.InTable ? std::max<std::int32_t>(1, State.TableDepth) : 1;
}

TRTFPara* TRTFProcessor::RowParaAt(std::int32_t Depth) const
{
  const auto at = static_cast<std::size_t>(Depth - 1);
  return Depth >= 1 && at < RowParas.size() ? RowParas[at] : nullptr;
}

void TRTFProcessor::OpenRowPara(std::int32_t Depth)
{
  if (Para) ClosePara();
  auto row = std::make_unique<TRTFPara>();
  row->State = std::make_unique<TRTFState>(State);
  row->State->InTable = true;
  row->State->TableDepth = Depth;
  // A row is no list item, whatever paragraph came before it.
  row->State->ListOverride = row->State->ListLevel = 0;
  row->Row = true;
  const auto at = static_cast<std::size_t>(std::clamp<std::int32_t>(Depth, 1, kMaxRTFTableNesting) - 1);
  if (RowParas.size() <= at) RowParas.resize(at + 1, nullptr);
  RowParas[at] = &Destination->AddPara(std::move(row));
}

void TRTFProcessor::EndRowsFrom(std::int32_t Depth)
{
  const auto from = static_cast<std::size_t>(std::max<std::int32_t>(Depth, 1) - 1);
  if (from < RowParas.size()) RowParas.resize(from);
}

std::int32_t TRTFProcessor::OpenRowLevels() const
{
  std::int32_t levels = 0;
  while (static_cast<std::size_t>(levels) < RowParas.size() && RowParas[static_cast<std::size_t>(levels)]) ++levels;
  return levels;
}

void TRTFProcessor::ReadFontTable()
{
  while (Tokens.NextToken()) {
    if (Tokens.Kind == rtkGroupEnd) break;
    if (Tokens.Kind == rtkGroupStart) {
      ReadFontEntry(true);
    } else if (Tokens.Kind == rtkControlWord) {
      ReadFontEntry(false);  // one font without a group of its own, up to the table's end
      break;
    }
  }
  PopGroup();
}

void TRTFProcessor::ReadFontEntry(bool InGroup)
{
  auto font = std::make_unique<TRTFFont>();
  std::int32_t number = -1;
  String name;
  const auto onToken = [&] {
    if (Tokens.Kind == rtkText || Tokens.Kind == rtkEscapedText) {
      name += Tokens.Text;
    } else if (Tokens.IsWord(u"f")) {
      number = Tokens.Param;
    } else if (Tokens.IsWord(u"fcharset")) {
      font->CodePage = CharsetCodePage(Tokens.Param);
    }
  };
  if (!InGroup) onToken();
  WalkGroup(onToken, [&] { SkipToGroupEnd(); });
  std::erase(name, u';');
  font->Name = String(qvx::Trim(name));
  font->Symbol = SymbolFontByName(font->Name);
  if (font->Symbol != TSymbolFont::None) font->CodePage = kRTFSymbolCodePage;
  if (number >= 0 && Fonts.size() < static_cast<std::size_t>(qvx::kMaxRTFFonts)) Fonts.try_emplace(number, std::move(font));
}

void TRTFProcessor::ReadColorTable()
{
  std::uint32_t red = 0, green = 0, blue = 0;
  bool words = false;
  const auto component = [&] { return static_cast<std::uint32_t>(std::clamp<std::int32_t>(Tokens.Param, 0, 255)); };
  WalkGroup(
      [&] {
        if (Tokens.Kind == rtkControlWord) {
          words = true;
          if (Tokens.Text == u"red") red = component();
          if (Tokens.Text == u"green") green = component();
          if (Tokens.Text == u"blue") blue = component();
        } else if (Colors.size() >= static_cast<std::size_t>(qvx::kMaxRTFColors)) {
          return;
        } else if (!words) {
          Colors.push_back(0);  // the "auto" colour
        } else if (Tokens.Kind == rtkSemicolon) {
          Colors.push_back(red << 16 | green << 8 | blue);
        }
      },
      [&] { SkipToGroupEnd(); });
  PopGroup();
}

void TRTFProcessor::ReadStyleSheet()
{
  WalkGroup([] {},
      [&] {
        // One style: its formatting builds up in a state of its own.
        const TRTFState outer = State;
        State.ParaStyle.Clear();
        State.CharStyle.Clear();
        String key;
        WalkGroup(
            [&] {
              if (Tokens.Kind != rtkControlWord) return;
              if (Tokens.Text == u"s" || Tokens.Text == u"cs" || Tokens.Text == u"ts")
                key = Tokens.Text + qvx::IntToStr(Tokens.Param);
              else
                RunWord(true);
            },
            [&] { SkipToGroupEnd(); });
        if (!key.empty() && !Styles.contains(key)) Styles.emplace(key, std::make_unique<TRTFState>(State));
        State = outer;
        Tokens.CodePage = State.CodePage;
        Tokens.Font = State.Font;
      });
  Pending.clear();
  PopGroup();
}

void TRTFProcessor::ReadListTable()
{
  String word;
  WalkGroup([] {},
            [&] {
              if (!EnterGroup(word)) return;
              if (word == u"list")
                ReadList();
              else
                SkipToGroupEnd();
            });
  Pending.clear();
  PopGroup();
}

void TRTFProcessor::ReadList()
{
  auto list = std::make_unique<TRTFList>();
  String word;
  WalkGroup(
      [&] {
        const std::int32_t n = Tokens.Param;
        if (Tokens.IsWord(u"listid")) list->Id = n;
        else if (Tokens.IsWord(u"listtemplateid")) list->TemplateId = n;
        else if (Tokens.IsWord(u"listsimple")) list->Simple = n == 1;
        else if (Tokens.IsWord(u"liststyleid")) list->StyleId = n;
      },
      [&] {
        if (!EnterGroup(word)) return;
        if (word != u"listlevel") {
          SkipToGroupEnd();
          return;
        }
        TRTFListLevel& level = list->Levels.emplace_back();
        WalkGroup(
            [&] {
              const std::int32_t n = Tokens.Param;
              if (Tokens.IsWord(u"levelstartat")) level.StartAt = n;
              else if (Tokens.IsWord(u"levelnfc") || Tokens.IsWord(u"levelnfcn")) level.NumberFormat = n;
              else if (Tokens.IsWord(u"leveljc")) level.Justify = n;
              else if (Tokens.IsWord(u"levelfollow")) level.Follow = n;
              else if (Tokens.IsWord(u"levelpicture")) level.Picture = n;
            },
            [&] { SkipToGroupEnd(); });
      });
  Lists.try_emplace(list->Id, std::move(list));
}

void TRTFProcessor::ReadListOverrideTable()
{
  String word;
  WalkGroup([] {},
            [&] {
              if (!EnterGroup(word)) return;
              auto entry = std::make_unique<TRTFListOverride>();
              bool numbered = false;
              const auto onToken = [&] {
                if (Tokens.IsWord(u"listid")) entry->List = FindList(Lists, Tokens.Param);
                if (Tokens.IsWord(u"ls")) {
                  entry->Id = Tokens.Param;
                  numbered = true;
                }
              };
              onToken();
              WalkGroup(onToken, [&] { SkipToGroupEnd(); });
              if (numbered) ListOverrides.try_emplace(entry->Id, std::move(entry));
            });
  Pending.clear();
  PopGroup();
}

void TRTFProcessor::ReadField()
{
  // An instruction inside an instruction is plain text of the outer one: its
  // fields are not read again, so nesting needs no recursion.
  if (dynamic_cast<TRTFPlainDestination*>(Destination)) return;
  FieldInstructions.push_back(std::make_unique<TRTFPlainDestination>(*this));
  TRTFPlainDestination& instruction = *FieldInstructions.back();
  SetDestination(instruction);
  const std::size_t depth = FDepth;
  while (FDepth >= depth && Tokens.NextToken()) {
    if (Tokens.Kind == rtkGroupStart)
      GroupStart();
    else
      ParseTokens();
  }
  const String text = String(qvx::Trim(instruction.Text));
  const StringView view = text;
  if (view.starts_with(u"SYMBOL")) {
    const StringView rest = view.size() > 7 ? view.substr(7) : StringView();
    const std::int64_t code = SymbolNumber(rest.substr(0, rest.find(u' ')));
    if (code == 0) return;
    if (TextOnly()) {
      String character;
      if (code < 0x10000) {
        character.push_back(static_cast<char16_t>(code));
      } else {
        character.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        character.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
      }
      Destination->AddText(character);
    } else {
      Destination->AddHTML(u"<span style=\"font-family: Symbol\">&#" + qvx::IntToStr(code) + u";</span>");
    }
  } else if (view.starts_with(u"HYPERLINK")) {
    String target = view.size() > 10 ? String(view.substr(10)) : String();
    for (std::size_t at = target.find(u" \\l "); at != String::npos; at = target.find(u" \\l ", at))
      target.replace(at, 4, u"#");
    std::erase(target, u'"');
    Destination->AddHTML(u"<a href=\"" + EscapeXMLChars(String(qvx::Trim(target))) + u"\">");
    HyperlinkOpen = !TextOnly();
  } else if (view.starts_with(u"PAGE")) {
    Destination->AddHTML(u"<span class=\"pagenum\"></span>");
    SkipFieldResult = true;
  } else if (view.starts_with(u"NUMPAGES")) {
    Destination->AddHTML(u"<span class=\"pagecount\"></span>");
    SkipFieldResult = true;
  }
}

void TRTFProcessor::HeaderFooter(StringView Word)
{
  ClosePara();
  const bool header = Word.starts_with(u"header");
  if (Word == u"headerf" || Word == u"footerf") {
    auto& dest = header ? FirstHeader : FirstFooter;
    if (!dest) dest = std::make_unique<TRTFMainDestination>(*this);
    SetDestination(*dest);
    return;
  }
  auto& dest = *HeaderFooters.emplace_back(std::make_unique<TRTFMainDestination>(*this));
  dest.Name = (header ? u"header" : u"footer") + qvx::IntToStr(static_cast<std::int64_t>(HeaderFooters.size() - 1));
  SetDestination(dest);
  if (TextOnly()) return;
  // One section marker names a header and a footer; another of either kind
  // starts the next section.
  bool& named = header ? FMarkerHasHeader : FMarkerHasFooter;
  if (!FSectionMarker || named) {
    auto marker = std::make_unique<TRTFPara>();
    marker->State = std::make_unique<TRTFState>();
    marker->Raw = true;
    marker->Text = u"<doc-section></doc-section>";
    FSectionMarker = &Main.AddPara(std::move(marker));
    FMarkerHasHeader = FMarkerHasFooter = false;
  }
  named = true;
  const String element = (header ? u"<header ref=\"" : u"<footer ref=\"") + dest.Name + u"\"/>";
  FSectionMarker->Text.insert(FSectionMarker->Text.size() - std::size(u"</doc-section>") + 1, element);
}

}  // namespace html
