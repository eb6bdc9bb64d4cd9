/*
 * Stores the properties gathered while RTF is read and works out their final values. Keywords fill
 * characters, borders, markers, list levels, paragraphs, rows and cells piece by piece; Finalize
 * on a paragraph or row then blends shading into the colour and drops an entry that was still
 * being filled. Markers and list levels carry masks of what the file defined, and copying and
 * inheriting go by those masks. Fonts and styles are found by their number in the file, the first
 * entry with a number winning. For the style sheet, CalculateLinks should run before Adjust, since
 * it trims the names that Adjust matches.
 */
#include "richtext/RVRTFProps.h"

#include <algorithm>
#include <cstdint>

#include "richtext/RVUni.h"

namespace richtext {

namespace {

// One colour component: the byte of c that starts at bit Shift.
int Lo(TColor c, int Shift) { return static_cast<int>((c >> Shift) & 0xFF); }

// The paragraph or cell colour of a shading over a background.
TColor ApplyShading(TColor Back, TColor Fore, int Shading)
{
  // A colour with anything in its top byte is not plain RGB and cannot be blended, so the
  // background falls back to white and the foreground to black.
  if (Back == clNone || (Back & 0xFF000000u) != 0) Back = 0xFFFFFF;
  if ((Fore & 0xFF000000u) != 0) Fore = 0;
  // Shading is in hundredths of a percent: 0 keeps the background, 10000 gives the foreground.
  // Black at 2500 over white gives 7500 * 255 / 10000 = 191 in each component, or 0xBFBFBF.
  const int s = std::clamp(Shading, 0, 10000);
  TColor result = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    result |= static_cast<TColor>(((10000 - s) * Lo(Back, shift) + s * Lo(Fore, shift)) / 10000) << shift;
  return result;
}

}  // namespace

TColor RTFHighlightColor(int Index)
{
  // Red is in the low byte, so entry 2, 0xFF0000, is blue and entry 6, 0x0000FF, is red. Indexes
  // count from 1; 0 and numbers above 16 give clNone.
  static constexpr TColor kColors[16] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF,
                                         0x00FFFF, 0xFFFFFF, 0x800000, 0x808000, 0x008000, 0x800080,
                                         0x000080, 0x008080, 0x808080, 0xC0C0C0};
  return Index >= 1 && Index <= 16 ? kColors[Index - 1] : clNone;
}

// ---- character properties

void TRVRTFCharProperties::Reset(unsigned DefLanguage, int DefFontIndex)
{
  *this = TRVRTFCharProperties();
  FLanguage = DefLanguage;
  FFontIndex = DefFontIndex;
}

// The complex-script name also serves right-to-left text, while the size and style below look at
// FIsCS alone. An empty complex-script name falls back to the normal one.
const String& TRVRTFCharProperties::GetFontName() const
{
  if (!FFontNameCS.empty() && (FIsCS || FBiDiMode == rtf_bidi_RTL)) return FFontNameCS;
  return FFontNameDef;
}

int TRVRTFCharProperties::GetSizeDouble() const { return FIsCS && FSizeDoubleCS > 0 ? FSizeDoubleCS : FSizeDoubleNormal; }

unsigned TRVRTFCharProperties::GetStyle() const
{
  if (!FIsCS) return FStyleNormal;
  // The complex-script styles replace only the bits they define. With bold and italic set normally
  // and bold defined as off for complex script, the result is italic alone.
  return (FStyleNormal & ~FStyleCSDefined) | (FStyleCS & FStyleCSDefined);
}

void TRVRTFCharProperties::ChangeFontStyleNormal(unsigned Style, bool On)
{
  if (On)
    FStyleNormal |= Style;
  else
    FStyleNormal &= ~Style;
}

// ---- borders

namespace {

// Widths come from the file: sums are made in 64 bits and kept to the 32-bit range.
int Saturated(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Turns one line's width into the width of the whole border, gaps included. A triple border counts
// as five widths, three lines and two gaps: 9525 EMU gives 47625.
int TRVRTFBorderSide::GetTotalBorderWidthEMU() const
{
  const std::int64_t w = FWidthEMU;
  switch (FBorderType) {
    case rtf_brdr_None:
    case rtf_brdr_DoubleWavy: return 0;
    case rtf_brdr_DoubleThickness:
    case rtf_brdr_ThickThinMed:
    case rtf_brdr_ThinThickMed: return Saturated(2 * w);
    case rtf_brdr_Double:
    case rtf_brdr_ThinThickThinMed: return Saturated(3 * w);
    case rtf_brdr_Hairline: return 1;
    case rtf_brdr_Triple: return Saturated(5 * w);
    case rtf_brdr_ThickThinSmall:
    case rtf_brdr_ThinThickSmall: return Saturated(w + 30);
    case rtf_brdr_ThinThickThinSmall: return Saturated(w + 38100);
    case rtf_brdr_ThickThinLarge:
    case rtf_brdr_ThinThickLarge: return Saturated(w + 680);
    case rtf_brdr_ThinThickThinLarge: return Saturated(2 * w + 38100);
    default: return FWidthEMU;
  }
}

int TRVRTFBorderSide::GetAdditionalSpaceTw() const
{
  // There are 635 EMU in a twip. A triple border of 9525 EMU takes 47625 / 635 = 75 twips, and
  // with a space of 20 the result is 95. The sum is made in 64 bits because both parts come from
  // the file.
  return FBorderType == rtf_brdr_None ? 0 : Saturated(std::int64_t(GetTotalBorderWidthEMU()) / 635 + FSpaceTw);
}

TRVRTFBorderSide& TRVRTFParaBorder::GetSides(TRVRTFSideEx Side)
{
  // rtf_side_All has no slot of its own and uses the left one. Sides are created on first use, so
  // a null slot means a side nobody asked for.
  auto& slot = FSides[Side == rtf_side_All ? rtf_side_Left : Side];
  if (!slot) slot = std::make_unique<TRVRTFBorderSide>();
  return *slot;
}

void TRVRTFParaBorder::Reset()
{
  // The objects are reset in place, not freed, so references from GetSides stay valid here; Assign
  // replaces the objects and ends them.
  for (auto& side : FSides)
    if (side) *side = TRVRTFBorderSide();
}

void TRVRTFParaBorder::Assign(const TRVRTFParaBorder& Source)
{
  for (std::size_t i = 0; i < FSides.size(); ++i)
    FSides[i] = Source.FSides[i] ? std::make_unique<TRVRTFBorderSide>(*Source.FSides[i]) : nullptr;
}

bool TRVRTFParaBorder::HasBorder() const
{
  // A side may exist with type rtf_brdr_None, since GetSides creates it before its type is known,
  // so existence alone is no border.
  return std::any_of(FSides.begin(), FSides.end(), [](const auto& s) { return s && s->FBorderType != rtf_brdr_None; });
}

// ---- markers and list levels

void TRVRTFCustomMarkerProperties::SetStyle(unsigned Style, unsigned Prop, bool On)
{
  if (On)
    FFontStyle |= Style;
  else
    FFontStyle &= ~Style;
  // Switching a style off defines it too: a marker with bold off stays that way beside bold text,
  // because UpdateFrom skips defined properties.
  FDefinedProperties |= Prop;
}

void TRVRTFCustomMarkerProperties::AssignDefinedProperties(const TRVRTFCustomMarkerProperties& Source)
{
  const unsigned d = Source.FDefinedProperties;
  // The mask is replaced, not merged. If this object had a size and Source defines only a colour,
  // the old size value remains but no longer counts as defined, and UpdateFrom may overwrite it.
  FDefinedProperties = d;
  if (d & rtfmp_ListType) FListType = Source.FListType;
  if (d & rtfmp_Alignment) FAlignment = Source.FAlignment;
  if (d & rtfmp_Indent) FIndentTw = Source.FIndentTw;
  if (d & rtfmp_Space) FSpaceTw = Source.FSpaceTw;
  if (d & rtfmp_Start) FStart = Source.FStart;
  if (d & rtfmp_FontIndex) FFontIndex = Source.FFontIndex;
  if (d & rtfmp_Size) FFontSize = Source.FFontSize;
  if (d & rtfmp_Color) FColor = Source.FColor;
  static constexpr std::pair<unsigned, unsigned> kStyles[] = {
      {rtfmp_Bold, rtfBold}, {rtfmp_Italic, rtfItalic}, {rtfmp_Underline, rtfUnderline}, {rtfmp_StrikeOut, rtfStrikeOut}};
  // Each style shares FFontStyle with the others, so only the bit of a defined style is exchanged.
  for (auto [prop, style] : kStyles)
    if (d & prop) FFontStyle = (FFontStyle & ~style) | (Source.FFontStyle & style);
}

// Fills in from the text what the marker leaves open. The defined bits are not set, so a later
// call with other character properties can fill the same fields again.
void TRVRTFCustomMarkerProperties::UpdateFrom(const TRVRTFCharProperties& CharProps)
{
  if (!(FDefinedProperties & rtfmp_Color)) FColor = CharProps.FColor;
  if (!(FDefinedProperties & rtfmp_FontIndex)) FFontIndex = CharProps.FFontIndex;
  if (!(FDefinedProperties & rtfmp_Size)) FFontSize = CharProps.GetSizeDouble() / 2;
  const unsigned style = CharProps.GetStyle();
  // Underline is left out, so a marker does not take it from the text.
  static constexpr std::pair<unsigned, unsigned> kStyles[] = {
      {rtfmp_Bold, rtfBold}, {rtfmp_Italic, rtfItalic}, {rtfmp_StrikeOut, rtfStrikeOut}};
  for (auto [prop, bit] : kStyles)
    if (!(FDefinedProperties & prop)) FFontStyle = (FFontStyle & ~bit) | (style & bit);
}

void TRVRTFListLevel97::AssignDefinedProperties97(const TRVRTFListLevel97& Source)
{
  AssignDefinedProperties(Source);
  const unsigned d = Source.FDefinedProperties97;
  FDefinedProperties97 = d;
  if (d & rtfmp_OldStyle) FOldStyle = Source.FOldStyle;
  if (d & rtfmp_Legal) FLegal = Source.FLegal;
  if (d & rtfmp_NoRestart) FNoRestart = Source.FNoRestart;
  if (d & rtfmp_Text) FText = Source.FText;
  if (d & rtfmp_Numbers) FNumbers = Source.FNumbers;
  if (d & rtfmp_Follow) FFollow = Source.FFollow;
  if (d & rtfmp_TabPos) FTabPosTw = Source.FTabPosTw;
  if (d & rtfmp_LeftIndent) FLeftIndentTw = Source.FLeftIndentTw;
  if (d & rtfmp_FirstIndent) FFirstIndentTw = Source.FFirstIndentTw;
  // The name belongs to the font index, so it follows the bit in the shared mask and not one in
  // FDefinedProperties97.
  if (Source.FDefinedProperties & rtfmp_FontIndex) FFontName = Source.FFontName;
  FIndentsUpdated = Source.FIndentsUpdated;
}

TRVRTFListLevel97& TRVRTFList97::AddNew()
{
  // At the cap no level is added and the last one is returned, so callers get a usable level in
  // either case.
  if (Levels.size() >= MaxRTFListLevels) return Levels.back();
  return Levels.emplace_back();
}

// Works for any index: it is clamped to the allowed range and missing levels are made up from the
// last one, each 720 twips further in. With a single level at 360, Get(2) adds levels at 1080 and
// 1800.
TRVRTFListLevel97& TRVRTFList97::Get(int Index)
{
  Index = std::clamp(Index, 0, MaxRTFListLevels - 1);
  if (Levels.empty()) Levels.emplace_back();
  while (static_cast<int>(Levels.size()) <= Index) {
    TRVRTFListLevel97 next = Levels.back();
    next.FLeftIndentTw += 720;
    // The copied indent has just changed, so the copied flag no longer holds for it.
    next.FIndentsUpdated = false;
    Levels.push_back(std::move(next));
  }
  return Levels[static_cast<std::size_t>(Index)];
}

bool TRVRTFList97::HasNumbering() const
{
  return std::any_of(Levels.begin(), Levels.end(), [](const auto& l) { return l.IsNumbered(); });
}

TRVRTFListLevel97& TRVRTFListOverrideLevel97::GetListLevel()
{
  if (!FListLevel) FListLevel = std::make_unique<TRVRTFListLevel97>();
  return *FListLevel;
}

bool TRVRTFListOverride97::HasFormatOverride() const
{
  return std::any_of(Levels.begin(), Levels.end(), [](const auto& l) { return l.FOverrideFormat; });
}

// ---- paragraph properties

void TRVRTFParaProperties::Reset()
{
  // Saved before the assignment below wipes them, so a paragraph can keep its place in a table
  // through a reset. NoResetLev itself is not carried over.
  const bool keepLevel = NoResetLev;
  const int level = FNestingLevel;
  const bool inTable = FInTable;
  *this = TRVRTFParaProperties();
  if (keepLevel) {
    FNestingLevel = level;
    FInTable = inTable;
  }
}

void TRVRTFParaProperties::Assign(const TRVRTFParaProperties& S)
{
  // Needed for correctness, not just speed: on self-assignment the new empty border below would
  // replace the source before it was copied.
  if (this == &S) return;
  FLeftIndentTw = S.FLeftIndentTw;
  FRightIndentTw = S.FRightIndentTw;
  FFirstIndentTw = S.FFirstIndentTw;
  FMarkerTabTw = S.FMarkerTabTw;
  FOutlineLevel = S.FOutlineLevel;
  FWordWrap = S.FWordWrap;
  FSpaceBeforeTw = S.FSpaceBeforeTw;
  FSpaceAfterTw = S.FSpaceAfterTw;
  FAlignment = S.FAlignment;
  FBiDiMode = S.FBiDiMode;
  if (S.FBorder) {
    FBorder = std::make_unique<TRVRTFParaBorder>();
    FBorder->Assign(*S.FBorder);
  } else {
    FBorder.reset();
  }
  // Markers, borders and tabs are owned through pointers and copied deeply, so two paragraphs do
  // not share them. A field added to the class has to be added to this list as well.
  FMarkerProps = S.FMarkerProps ? std::make_unique<TRVRTFMarkerProperties>(*S.FMarkerProps) : nullptr;
  FCurBorderSide = S.FCurBorderSide;
  FLineSpacing = S.FLineSpacing;
  FLineSpacingMulti = S.FLineSpacingMulti;
  FPageBreakBefore = S.FPageBreakBefore;
  FPageBreakPara = S.FPageBreakPara;
  FColor = S.FColor;
  FNestingLevel = S.FNestingLevel;
  FInTable = S.FInTable;
  Shading = S.Shading;
  ForeColor = S.ForeColor;
  FListOverrideIndex = S.FListOverrideIndex;
  FListLevel = S.FListLevel;
  FStyleSheetIndex = S.FStyleSheetIndex;
  FKeepLinesTogether = S.FKeepLinesTogether;
  FKeepWithNext = S.FKeepWithNext;
  NoTableEv = S.NoTableEv;
  NoResetLev = S.NoResetLev;
  FWidowOrphanControl = S.FWidowOrphanControl;
  FTabs = S.FTabs ? std::make_unique<std::vector<TRVRTFTab>>(*S.FTabs) : nullptr;
  FTabsReady = S.FTabsReady;
}

TRVRTFParaBorder& TRVRTFParaProperties::Border()
{
  if (!FBorder) FBorder = std::make_unique<TRVRTFParaBorder>();
  return *FBorder;
}

std::vector<TRVRTFTab>& TRVRTFParaProperties::Tabs()
{
  if (!FTabs) FTabs = std::make_unique<std::vector<TRVRTFTab>>();
  return *FTabs;
}

// May be called again for the same paragraph, as happens before each picture; the steps below mark
// themselves done.
void TRVRTFParaProperties::Finalize()
{
  if (Shading != 0) {
    FColor = ApplyShading(FColor, ForeColor, Shading);
    // Without this a second call would shade the result again: black at 5000 over white gives 127,
    // and then 63.
    Shading = 0;
  }
  if (FTabs && !FTabs->empty() && !FTabsReady) {
    // The last entry is the tab still being filled, not a real stop. FTabsReady keeps a later call
    // from removing a real one.
    FTabs->pop_back();  // the pending tab
    // Walking backwards lets the first list tab win: with list tabs at 360 and 720 the marker tab
    // ends as 360. It has to happen before the list tabs are erased.
    for (auto it = FTabs->rbegin(); it != FTabs->rend(); ++it)
      if (it->FIsListTab) FMarkerTabTw = it->FPositionTW;
    std::erase_if(*FTabs, [](const TRVRTFTab& t) { return t.FIsListTab; });
    FTabsReady = true;
  }
}

// ---- rows and cells

TRVRTFCellProperties& TRVRTFCellProperties::operator=(const TRVRTFCellProperties& S)
{
  if (this == &S) return *this;
  FHMerge = S.FHMerge;
  FVMerge = S.FVMerge;
  InvertWidth = S.InvertWidth;
  FBestWidth = S.FBestWidth;
  FColor = S.FColor;
  FVAlign = S.FVAlign;
  // The border has its own deep copy, so the fields are copied one by one; a new field must be
  // added here too.
  FBorder.Assign(S.FBorder);
  FCurBorderSide = S.FCurBorderSide;
  FRightBoundaryTw = S.FRightBoundaryTw;
  ForeColor = S.ForeColor;
  FTextFlow = S.FTextFlow;
  Shading = S.Shading;
  FColSpan = S.FColSpan;
  BestHeightTw = S.BestHeightTw;
  return *this;
}

TRVRTFRowProperties& TRVRTFRowProperties::operator=(const TRVRTFRowProperties& S)
{
  if (this == &S) return *this;
  InvertWidth = S.InvertWidth;
  FHeading = S.FHeading;
  FLastRow = S.FLastRow;
  FAlignmentDefined = S.FAlignmentDefined;
  FKeepTogether = S.FKeepTogether;
  FExactHeight = S.FExactHeight;
  NewCellProps = S.NewCellProps;
  FAutoFit = S.FAutoFit;
  FGapHTw = S.FGapHTw;
  FLeftTw = S.FLeftTw;
  FHeightTw = S.FHeightTw;
  FBestWidth = S.FBestWidth;
  FBorder.Assign(S.FBorder);
  FCurBorderSide = S.FCurBorderSide;
  // Copies the cells along with the row, including one that is still open; AssumedLastCell below
  // has to travel with it or Finalize would keep that cell.
  FCellProps = S.FCellProps;
  FAlignment = S.FAlignment;
  FColor = S.FColor;
  VuzuDedeSpecial = S.VuzuDedeSpecial;
  FPaddingTw = S.FPaddingTw;
  FSpacingTw = S.FSpacingTw;
  FUsePadding = S.FUsePadding;
  FUseSpacing = S.FUseSpacing;
  AssumedLastCell = S.AssumedLastCell;
  return *this;
}

void TRVRTFRowProperties::Finalize()
{
  // The cell opened by LastCell was never completed if the flag is still set, so it is dropped
  // before shading is worked out.
  if (AssumedLastCell) {
    if (!FCellProps.empty()) FCellProps.pop_back();
    AssumedLastCell = false;
  }
  // Limits the shading pass to rows whose cells have changed; zeroing Shading keeps a cell from
  // being blended twice.
  if (NewCellProps) {
    for (auto& cell : FCellProps)
      if (cell.Shading != 0) {
        cell.FColor = ApplyShading(cell.FColor, cell.ForeColor, cell.Shading);
        cell.Shading = 0;
      }
    NewCellProps = false;
  }
}

// Gives the cell now being described, opening one if none is open. At the limit of cells in a row
// nothing is added and the last cell is returned.
TRVRTFCellProperties& TRVRTFRowProperties::LastCell()
{
  if (!AssumedLastCell && static_cast<int>(FCellProps.size()) < qvx::kMaxRTFCellsPerRow) {
    FCellProps.emplace_back();
    AssumedLastCell = true;
  }
  return FCellProps.back();
}

// ---- fonts and colours

TRVRTFFont& TRVRTFFontList::Add(int Number)
{
  // Count() is taken before the item is added, so it is the new item's index. A repeated number
  // keeps its first index: added at 1 and again at 4, it is still found at 1, though the reference
  // returned is to the new entry.
  FByNumber.try_emplace(Number, Count());
  TRVRTFFont& font = FItems.emplace_back();
  font.Number = Number;
  return font;
}

int TRVRTFFontList::Find(int Number) const
{
  const auto it = FByNumber.find(Number);
  return it == FByNumber.end() ? -1 : it->second;
}

// Tries the number, then the default, then settles for 0. That is returned for an empty list as
// well, so the result does not prove that an entry exists.
int TRVRTFFontList::GetFontIndex(int Number, int Default) const
{
  int index = Find(Number);
  if (index < 0) index = Find(Default);
  return index < 0 ? 0 : index;
}

void TRVRTFFontList::RemoveCharsetSuffixes()
{
  static constexpr std::pair<int, std::u16string_view> kSuffixes[] = {
      {161, u" greek"},    {162, u" tur"},    {163, u" (vietnamese)"}, {177, u" (hebrew)"},
      {178, u" (arabic)"}, {186, u" baltic"}, {204, u" cyr"},          {238, u" ce"}};
  for (TRVRTFFont& font : FItems)
    for (auto [charset, suffix] : kSuffixes) {
      // A suffix goes only when the charset agrees, so "Arial CYR" with charset 204 becomes
      // "Arial" and with another charset stays whole. The length test keeps a name from being
      // emptied.
      if (font.Charset != charset || font.Name.size() <= suffix.size()) continue;
      // Only this copy is lowered for the comparison; the rest of the name keeps its case.
      String tail = font.Name.substr(font.Name.size() - suffix.size());
      for (char16_t& c : tail)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      if (tail == suffix) font.Name.resize(font.Name.size() - suffix.size());
    }
}

void TRVRTFColorList::SetLastComponent(int Shift, int Value)
{
  if (FItems.empty()) return;
  TColor& c = FItems.back();
  // The automatic colour is a marker, not a mixture, so it is cleared before the first component.
  // An entry that gets no components stays automatic.
  if (c == rtfAutoColor) c = 0;
  c |= static_cast<TColor>(std::clamp(Value, 0, 255)) << Shift;
}

// ---- style sheet

int TRVRTFStyleSheetEntry::GetOutlineLevelFromName() const
{
  // The length of 9 admits one digit only: "heading 3" gives 3, while "heading 10" and "heading 7"
  // give 0. The match is case-sensitive.
  if (FName.size() == 9 && FName.starts_with(u"heading ") && FName[8] >= u'1' && FName[8] <= u'6') return FName[8] - u'0';
  return 0;
}

TRVRTFStyleSheetEntry& TRVRTFStyleSheet::AddParaEntry(int Number)
{
  // The index is rebuilt at the next lookup, when the entry has its number. Changing FNumber after
  // that would go unnoticed.
  FIndexDirty = true;
  TRVRTFStyleSheetEntry& e = FItems.emplace_back();
  e.FNumber = Number;
  return e;
}

void TRVRTFStyleSheet::Reindex() const
{
  if (!FIndexDirty) return;
  FFirstByNumber.clear();
  // try_emplace keeps the first entry when a style number is repeated.
  for (int i = 0; i < static_cast<int>(FItems.size()); ++i) FFirstByNumber.try_emplace(FItems[static_cast<std::size_t>(i)].FNumber, i);
  FIndexDirty = false;
}

int TRVRTFStyleSheet::GetEntry(int Number) const
{
  if (Number < 0) return -1;
  Reindex();
  const auto it = FFirstByNumber.find(Number);
  return it == FFirstByNumber.end() ? -1 : it->second;
}

int TRVRTFStyleSheet::GetTypedEntry(int Number, TRVRTFStyleSheetType, int& Cache)
{
  // The cached index is trusted only after its number is compared, so a run of text in one style
  // avoids the map. A failed search leaves the cache as it was.
  if (Cache >= 0 && Cache < Count() && FItems[static_cast<std::size_t>(Cache)].FNumber == Number) return Cache;
  const int index = GetEntry(Number);
  if (index >= 0) Cache = index;
  return index;
}

int TRVRTFStyleSheet::GetParaEntry(int Number) { return GetTypedEntry(Number, rtf_sst_Par, FLastParaIndex); }
int TRVRTFStyleSheet::GetCharEntry(int Number) { return GetTypedEntry(Number, rtf_sst_Char, FLastCharIndex); }

void TRVRTFStyleSheet::CalculateLinks()
{
  for (TRVRTFStyleSheetEntry& e : FItems) {
    // Cuts spaces and control characters from both ends, which the exact length test in
    // GetOutlineLevelFromName depends on.
    std::size_t b = 0, end = e.FName.size();
    while (b < end && e.FName[b] < 33) ++b;
    while (end > b && e.FName[end - 1] < 33) --end;
    e.FName = e.FName.substr(b, end - b);
    // Done once all entries are present, since a style may refer to one defined later. A number
    // that is negative or not found gives -1.
    e.FBasedOnIndex = GetEntry(e.FBasedOnNumber);
    e.FNextIndex = GetEntry(e.FNextNumber);
    e.FLinkIndex = GetEntry(e.FLinkNumber);
  }
}

void TRVRTFStyleSheet::Adjust()
{
  for (TRVRTFStyleSheetEntry& e : FItems)
    if (e.FStyleType == rtf_sst_Par) {
      const int level = e.GetOutlineLevelFromName();
      // The name overrides an outline level read from the file; styles with other names keep
      // theirs.
      if (level > 0) e.FParaProps.FOutlineLevel = level;
    }
}

}  // namespace richtext
