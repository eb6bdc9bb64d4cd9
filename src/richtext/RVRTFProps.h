#pragma once
// What the RTF reader knows about the text being read: character, paragraph,
// section, row and cell properties, borders, tabs, markers, lists, the font,
// colour and style-sheet tables and the document properties.
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/xRTFLimits.h"
#include "richtext/RVTypes.h"

namespace richtext {

constexpr TColor rtfAutoColor = clWindowText;

enum TRVRTFBiDiMode { rtf_bidi_Unspecified, rtf_bidi_LTR, rtf_bidi_RTL };
enum TRVRTFSScriptType { rtf_ss_Normal, rtf_ss_Subscript, rtf_ss_Superscript };
enum TRVRTFUnderlineType {
  rtf_rvut_Normal, rtf_rvut_Thick, rtf_rvut_Double, rtf_rvut_Dotted, rtf_rvut_ThickDotted,
  rtf_rvut_Dashed, rtf_rvut_ThickDashed, rtf_rvut_LongDashed, rtf_rvut_ThickLongDashed,
  rtf_rvut_DashDotted, rtf_rvut_ThickDashDotted, rtf_rvut_DashDotDotted, rtf_rvut_ThickDashDotDotted
};
enum TRVRTFBorderType {
  rtf_brdr_None, rtf_brdr_SingleThickness, rtf_brdr_DoubleThickness, rtf_brdr_Shadow, rtf_brdr_Double,
  rtf_brdr_Dot, rtf_brdr_Dash, rtf_brdr_Hairline, rtf_brdr_DashSmall, rtf_brdr_DotDash, rtf_brdr_DotDotDash,
  rtf_brdr_Triple, rtf_brdr_ThickThinSmall, rtf_brdr_ThinThickSmall, rtf_brdr_ThinThickThinSmall,
  rtf_brdr_ThickThinMed, rtf_brdr_ThinThickMed, rtf_brdr_ThinThickThinMed, rtf_brdr_ThickThinLarge,
  rtf_brdr_ThinThickLarge, rtf_brdr_ThinThickThinLarge, rtf_brdr_Wavy, rtf_brdr_DoubleWavy, rtf_brdr_Striped,
  rtf_brdr_Emboss, rtf_brdr_Engrave, rtf_brdr_Inset, rtf_brdr_Outset
};
enum TRVRTFAlignment { rtf_al_Left, rtf_al_Right, rtf_al_Center, rtf_al_Justify, rtf_al_Distribute };
enum TRVRTFSideEx { rtf_side_Left, rtf_side_Top, rtf_side_Right, rtf_side_Bottom, rtf_side_All };
enum TRVRTFParaWidowOrphanControl { rtf_woc_Default, rtf_woc_On, rtf_woc_Off };
enum TRVRTFTabAlign { rtf_tab_Left, rtf_tab_Right, rtf_tab_Center, rtf_tab_Decimal };
enum TRVRTFTabLeader { rtf_tl_None, rtf_tl_Dot, rtf_tl_MiddleDot, rtf_tl_Hyphen, rtf_tl_Underline, rtf_tl_EqualSign };
enum TRVRTFSectionBreakType { rtf_sbk_None, rtf_sbk_Column, rtf_sbk_Even, rtf_sbk_Odd, rtf_sbk_Page };
enum TRVRTFPageNumberType {
  rtf_pntDefault, rtf_pntDecimal, rtf_pntUpperRoman, rtf_pntLowerRoman, rtf_pntUpperAlpha, rtf_pntLowerAlpha,
  rtf_pntDecimalDash
};
enum TRVRTFSeqType { rtf_seqDecimal, rtf_seqLowerAlpha, rtf_seqUpperAlpha, rtf_seqLowerRoman, rtf_seqUpperRoman };
enum TRVRTFZoomKind { rtf_zk_None, rtf_zk_FullPage, rtf_zk_BestFit };
enum TRVRTFCellMerge { rtf_cm_None, rtf_cm_First, rtf_cm_Merged };
enum TRVRTFVAlign { rtf_val_Top, rtf_val_Bottom, rtf_val_Center };
enum TRVRTFCellTextFlow { rtf_ctf_Normal, rtf_ctf_TopDown, rtf_ctf_BottomUp };
enum TRVRTFParaListType {
  rtf_pn_Default, rtf_pn_Decimal, rtf_pn_DecimalLeadingZero, rtf_pn_LowerLetter, rtf_pn_UpperLetter,
  rtf_pn_LowerRoman, rtf_pn_UpperRoman, rtf_pn_Bullet
};
enum TRVRTFLevelFollow97 { rtf_lf_Tab, rtf_lf_Space, rtf_lf_None };
enum TRVRTFFontFamily {
  rtf_ff_Default, rtf_ff_Roman, rtf_ff_Swiss, rtf_ff_Modern, rtf_ff_Script, rtf_ff_Decorative, rtf_ff_Symbol, rtf_ff_BiDi
};
enum TRVRTFStyleSheetType { rtf_sst_Char, rtf_sst_Par, rtf_sst_Sect, rtf_sst_Table };

// Font style bits.
enum : unsigned { rtfBold = 1, rtfItalic = 2, rtfUnderline = 4, rtfStrikeOut = 8 };

// Bit sets of defined marker and list-level properties.
enum TRVRTFMarkerProp : unsigned {
  rtfmp_ListType = 1u << 0, rtfmp_Alignment = 1u << 1, rtfmp_Indent = 1u << 2, rtfmp_Space = 1u << 3,
  rtfmp_Start = 1u << 4, rtfmp_FontIndex = 1u << 5, rtfmp_Size = 1u << 6, rtfmp_Color = 1u << 7,
  rtfmp_Bold = 1u << 8, rtfmp_Italic = 1u << 9, rtfmp_Underline = 1u << 10, rtfmp_StrikeOut = 1u << 11
};
enum TRVRTFMarkerProp97 : unsigned {
  rtfmp_OldStyle = 1u << 0, rtfmp_Legal = 1u << 1, rtfmp_NoRestart = 1u << 2, rtfmp_Text = 1u << 3,
  rtfmp_Numbers = 1u << 4, rtfmp_Follow = 1u << 5, rtfmp_LeftIndent = 1u << 6, rtfmp_FirstIndent = 1u << 7,
  rtfmp_TabPos = 1u << 8, rtfmp_Graphic = 1u << 9
};

struct TRVRTFCharProperties {
  bool FHidden = false;
  bool FIsProtected = false;
  TRVRTFBiDiMode FBiDiMode = rtf_bidi_Unspecified;
  TColor FColor = rtfAutoColor;
  TColor FBackColor = clNone;
  TColor FUnderlineColor = clNone;
  TColor FBorderColor = clNone;
  int FSizeDoubleNormal = 24;
  int FSizeDoubleCS = 0;
  int FFontIndex = 0;
  int FCharScaleX = 100;
  int FVShiftPt = 0;
  int FCharSpacingTw = 0;
  int FSkipAnsiCount = 1;
  int FStyleSheetIndex = -1;
  int FBorderWidthEMU = 0;
  bool FHasHighlight = false;
  int FBorderSpacingTw = 0;
  unsigned FStyleNormal = 0, FStyleCS = 0, FStyleCSDefined = 0;
  bool FAllCaps = false;
  TRVRTFSScriptType FSScriptType = rtf_ss_Normal;
  unsigned FLanguage = 0;
  String FFontNameDef, FFontNameASCII, FFontNameHANSI, FFontNameEastAsia, FFontNameCS;
  TRVRTFUnderlineType FUnderlineType = rtf_rvut_Normal;
  TRVRTFBorderType FBorderType = rtf_brdr_None;
  bool FIsCS = false;

  void Reset(unsigned DefLanguage, int DefFontIndex);
  const String& GetFontName() const;
  int GetSizeDouble() const;
  unsigned GetStyle() const;
  void ChangeFontStyleNormal(unsigned Style, bool On);
};

struct TRVRTFBorderSide {
  TRVRTFBorderType FBorderType = rtf_brdr_None;
  int FWidthEMU = 0;
  TColor FColor = rtfAutoColor;
  int FSpaceTw = 0;
  int GetTotalBorderWidthEMU() const;
  int GetAdditionalSpaceTw() const;
};

// Four sides, each made on first use.
class TRVRTFParaBorder {
public:
  TRVRTFBorderSide& GetSides(TRVRTFSideEx Side);
  const TRVRTFBorderSide* Side(TRVRTFSideEx Side) const { return FSides[Side].get(); }
  void Reset();
  void Assign(const TRVRTFParaBorder& Source);
  bool HasBorder() const;

private:
  std::array<std::unique_ptr<TRVRTFBorderSide>, 4> FSides;
};

struct TRVRTFTab {
  int FPositionTW = 0;
  TRVRTFTabAlign FAlign = rtf_tab_Left;
  TRVRTFTabLeader FLeader = rtf_tl_None;
  bool FIsListTab = false;
  bool FIsDeletedTab = false;
};

struct TRVRTFCustomMarkerProperties {
  TRVRTFParaListType FListType = rtf_pn_Default;
  int FFontIndex = -1;
  int FIndentTw = 0, FSpaceTw = 0, FStart = 0;
  unsigned FFontStyle = 0;
  TColor FColor = rtfAutoColor;
  TRVRTFAlignment FAlignment = rtf_al_Left;
  unsigned FDefinedProperties = 0;
  int FFontSize = 12;
  void AssignDefinedProperties(const TRVRTFCustomMarkerProperties& Source);
  void UpdateFrom(const TRVRTFCharProperties& CharProps);
  void SetStyle(unsigned Style, unsigned Prop, bool On);
};

struct TRVRTFMarkerProperties : TRVRTFCustomMarkerProperties {
  int FLevel = 0;
  bool FHanging = false;
  String FTextAfter, FTextBefore;
};

struct TRVRTFParaProperties {
  int FLeftIndentTw = 0, FRightIndentTw = 0, FFirstIndentTw = 0;
  int FMarkerTabTw = -1000;
  int FOutlineLevel = 0;
  bool FWordWrap = true;
  int FSpaceBeforeTw = 0, FSpaceAfterTw = 0;
  TRVRTFAlignment FAlignment = rtf_al_Left;
  TRVRTFBiDiMode FBiDiMode = rtf_bidi_Unspecified;
  std::unique_ptr<TRVRTFParaBorder> FBorder;
  std::unique_ptr<TRVRTFMarkerProperties> FMarkerProps;
  TRVRTFSideEx FCurBorderSide = rtf_side_Left;
  int FLineSpacing = 240;
  bool FLineSpacingMulti = true;
  bool FPageBreakBefore = false, FPageBreakPara = false;
  TColor FColor = clNone;
  int FNestingLevel = 1;
  bool FInTable = false;
  int Shading = 0;
  TColor ForeColor = 0;
  int FListOverrideIndex = -1;
  int FListLevel = 0;
  int FStyleSheetIndex = -1;
  bool FKeepLinesTogether = false, FKeepWithNext = false;
  bool NoTableEv = false, NoResetLev = false;
  TRVRTFParaWidowOrphanControl FWidowOrphanControl = rtf_woc_Default;
  std::unique_ptr<std::vector<TRVRTFTab>> FTabs;
  bool FTabsReady = false;

  TRVRTFParaProperties() = default;
  TRVRTFParaProperties(const TRVRTFParaProperties& Source) { Assign(Source); }
  TRVRTFParaProperties& operator=(const TRVRTFParaProperties& Source) { Assign(Source); return *this; }
  void Reset();
  void Assign(const TRVRTFParaProperties& Source);
  void Finalize();
  TRVRTFParaBorder& Border();
  std::vector<TRVRTFTab>& Tabs();
  bool HasBorder() const { return FBorder && FBorder->HasBorder(); }
  bool HasMarker() const { return FMarkerProps != nullptr; }
  bool HasTabs() const { return FTabs && !FTabs->empty(); }
};

struct TRVRTFSectionProperties {
  int FColumnCount = 1;
  TRVRTFSectionBreakType FSectionBreakType = rtf_sbk_Page;
  int FPageNumberXTw = 720, FPageNumberYTw = 720;
  TRVRTFPageNumberType FPageNumberType = rtf_pntDecimal;
  int FHeaderYTw = 720, FFooterYTw = 720;
  std::shared_ptr<std::array<TRVRTFMarkerProperties, 11>> FDefMarkerPropsList;
  bool FHasTitlePage = false;
  void Reset() { *this = TRVRTFSectionProperties(); }
};

struct TRVRTFDocProperties {
  int FPaperWidthTw = 12240, FPaperHeightTw = 15840;
  int FLeftMarginTw = 1800, FRightMarginTw = 1800, FTopMarginTw = 1440, FBottomMarginTw = 1440;
  int FPageNumberStart = 1;
  bool FFacingPages = false, FMirrorMargins = false, FLandscape = false;
  int FViewScale = 100;
  TRVRTFZoomKind FZoomKind = rtf_zk_None;
  bool FFootnotePageRestart = false;
  String FAuthor, FComments, FTitle;
  TRVRTFSeqType FFootnoteNumbering = rtf_seqDecimal;
  TRVRTFSeqType FEndnoteNumbering = rtf_seqLowerRoman;
  void Reset() { *this = TRVRTFDocProperties(); }
};

struct TRVRTFCellProperties {
  TRVRTFCellMerge FHMerge = rtf_cm_None, FVMerge = rtf_cm_None;
  bool InvertWidth = false;
  int FBestWidth = 0;
  TColor FColor = clNone;
  TRVRTFVAlign FVAlign = rtf_val_Top;
  TRVRTFParaBorder FBorder;
  TRVRTFSideEx FCurBorderSide = rtf_side_Left;
  int FRightBoundaryTw = 0;
  TColor ForeColor = 0;
  TRVRTFCellTextFlow FTextFlow = rtf_ctf_Normal;
  int Shading = 0;
  int FColSpan = 1;
  int BestHeightTw = 0;
  TRVRTFCellProperties() = default;
  TRVRTFCellProperties(const TRVRTFCellProperties& S) { *this = S; }
  TRVRTFCellProperties& operator=(const TRVRTFCellProperties& S);
};

struct TRVRTFRowProperties {
  bool InvertWidth = false, FHeading = false, FLastRow = false, FAlignmentDefined = false, FKeepTogether = false,
       FExactHeight = false, NewCellProps = true, FAutoFit = false;
  int FGapHTw = 0, FLeftTw = 0, FHeightTw = 0, FBestWidth = 0;
  TRVRTFParaBorder FBorder;
  TRVRTFSideEx FCurBorderSide = rtf_side_Left;
  std::vector<TRVRTFCellProperties> FCellProps{1};
  TRVRTFAlignment FAlignment = rtf_al_Left;
  TColor FColor = clNone;
  bool VuzuDedeSpecial = false;
  std::array<int, 4> FPaddingTw{}, FSpacingTw{};
  std::array<bool, 4> FUsePadding{}, FUseSpacing{};
  bool AssumedLastCell = true;

  TRVRTFRowProperties() = default;
  TRVRTFRowProperties(const TRVRTFRowProperties& S) { *this = S; }
  TRVRTFRowProperties& operator=(const TRVRTFRowProperties& S);
  void Reset() { *this = TRVRTFRowProperties(); }
  void Finalize();
  // The cell the next \cellx closes, which cell words describe. A row end drops
  // that assumed cell; a cell word after it (before any \trowd) starts a new one.
  TRVRTFCellProperties& LastCell();
};

struct TRVRTFListLevel97 : TRVRTFCustomMarkerProperties {
  unsigned FDefinedProperties97 = 0;
  bool FOldStyle = false, FLegal = false, FNoRestart = false;
  String FText;
  std::string FNumbers;
  TRVRTFLevelFollow97 FFollow = rtf_lf_Tab;
  int FLeftIndentTw = 0, FFirstIndentTw = 0, FTabPosTw = -1000;
  String FFontName;
  bool FFontSizeDefined = false, FIndentsUpdated = false;
  bool IsNumbered() const { return FListType != rtf_pn_Bullet; }
  void AssignDefinedProperties97(const TRVRTFListLevel97& Source);
};

// Levels a list may hold: RTF lists have nine.
constexpr int MaxRTFListLevels = 9;

struct TRVRTFList97 {
  std::vector<TRVRTFListLevel97> Levels;
  int FId = 0, FTemplateId = 0;
  bool FSimple = false;
  std::string FName;
  TRVRTFListLevel97& AddNew();
  // Index clamped to 0..8; missing levels are made from the last one.
  TRVRTFListLevel97& Get(int Index);
  bool HasNumbering() const;
};

struct TRVRTFListOverrideLevel97 {
  bool FUseStart = false, FOverrideFormat = false;
  int FStart = 1;
  std::unique_ptr<TRVRTFListLevel97> FListLevel;
  bool Used = false;
  TRVRTFListLevel97& GetListLevel();
};

struct TRVRTFListOverride97 {
  std::vector<TRVRTFListOverrideLevel97> Levels;
  int FListIndex = -1, FNumber = 0, FOverrideCount = 0;
  bool HasFormatOverride() const;
};

struct TRVRTFFont {
  int Number = 0;
  String Name;
  TRVRTFFontFamily Family = rtf_ff_Default;
  int Charset = 1;
};

class TRVRTFFontList {
public:
  void Clear() { FItems.clear(); FByNumber.clear(); }
  TRVRTFFont& Add(int Number);
  int Count() const { return static_cast<int>(FItems.size()); }
  TRVRTFFont& operator[](int i) { return FItems[static_cast<std::size_t>(i)]; }
  const TRVRTFFont& operator[](int i) const { return FItems[static_cast<std::size_t>(i)]; }
  bool Empty() const { return FItems.empty(); }
  TRVRTFFont& Last() { return FItems.back(); }
  // Never negative: the default font's index, then 0, stand for unknown numbers.
  int GetFontIndex(int Number, int Default) const;
  void RemoveCharsetSuffixes();

private:
  int Find(int Number) const;
  std::vector<TRVRTFFont> FItems;
  std::unordered_map<int, int> FByNumber;
};

class TRVRTFColorList {
public:
  void Clear() { FItems.clear(); }
  void Add(TColor C) { FItems.push_back(C); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TColor operator[](int i) const { return FItems[static_cast<std::size_t>(i)]; }
  bool Valid(int i) const { return i >= 0 && i < Count(); }
  // A component of the last entry, clamped to 0..255.
  void SetLastComponent(int Shift, int Value);
  void DeleteLastColor() { if (!FItems.empty()) FItems.pop_back(); }

private:
  std::vector<TColor> FItems;
};

struct TRVRTFStyleSheetEntry {
  TRVRTFParaProperties FParaProps;
  TRVRTFCharProperties FCharProps;
  bool FAdditive = false, FHidden = false, FQuickAccess = false;
  TRVRTFStyleSheetType FStyleType = rtf_sst_Par;
  String FName;
  int FBasedOnIndex = -1, FNextIndex = -1, FLinkIndex = -1;
  int FNumber = 0, FBasedOnNumber = -1, FNextNumber = -1, FLinkNumber = -1;
  // "heading 1" to "heading 6" name their outline level.
  int GetOutlineLevelFromName() const;
};

class TRVRTFStyleSheet {
public:
  void Clear() { FItems.clear(); FLastParaIndex = FLastCharIndex = -1; FIndexDirty = true; }
  // Call after changing an entry's number.
  void NumbersChanged() { FIndexDirty = true; }
  TRVRTFStyleSheetEntry& AddParaEntry(int Number);
  int Count() const { return static_cast<int>(FItems.size()); }
  TRVRTFStyleSheetEntry& operator[](int i) { return FItems[static_cast<std::size_t>(i)]; }
  const TRVRTFStyleSheetEntry& operator[](int i) const { return FItems[static_cast<std::size_t>(i)]; }
  TRVRTFStyleSheetEntry& Last() { return FItems.back(); }
  bool Empty() const { return FItems.empty(); }
  int GetEntry(int Number) const;
  int GetParaEntry(int Number);
  int GetCharEntry(int Number);
  void CalculateLinks();
  void Adjust();

private:
  int GetTypedEntry(int Number, TRVRTFStyleSheetType Type, int& Cache);
  void Reindex() const;
  std::vector<TRVRTFStyleSheetEntry> FItems;
  mutable std::unordered_map<int, int> FFirstByNumber;
  mutable bool FIndexDirty = true;
  int FLastParaIndex = -1, FLastCharIndex = -1;
};

// Pixels of the fixed highlight colours 1..16; other values give clNone.
TColor RTFHighlightColor(int Index);

}  // namespace richtext
