#pragma once
// The style sheet of a rich-text document: text and paragraph styles with
// their borders, backgrounds and tab stops, the unit arithmetic of lengths and
// the find-or-add of styles that the RTF builder leans on.
#include <bitset>
#include <memory>
#include <unordered_map>
#include <vector>

#include "richtext/RVTypes.h"

namespace richtext {

class TRVStyle;
class TCustomRVInfos;
class TRVIniFile;
class TCustomRVRTFTables;
class TRVStyleTemplateCollection;
class TRVListInfos;

// ---- comparison helpers shared by all styles ----
int NumberSimilarity(std::int64_t A, std::int64_t B, int Weight);
// A colour as 0x00BBGGRR: system colours (0xFF0000nn) by the platform's default table.
TColor ColorToRGB(TColor C);
int ColorSimilarity(TColor Color1, TColor Color2, int Weight, int BrightnessWeight);
int UnitsPerPixel(TRVStyleUnits Units);

// ---- property identifiers ----
enum TRVFontInfoProperty {
  rvfiFontName, rvfiSize, rvfiCharset, rvfiUnicode, rvfiBold, rvfiItalic, rvfiUnderline, rvfiStrikeout,
  rvfiOverline, rvfiAllCaps, rvfiSubSuperScriptType, rvfiVShift, rvfiColor, rvfiBackColor, rvfiJump,
  rvfiHoverBackColor, rvfiHoverColor, rvfiHoverUnderline, rvfiJumpCursor, rvfiNextStyleNo, rvfiProtection,
  rvfiCharScale, rvfiBaseStyleNo, rvfiBiDiMode, rvfiCharSpacing, rvfiHTMLCode, rvfiRTFCode, rvfiDocXCode,
  rvfiHidden, rvfiUnderlineType, rvfiUnderlineColor, rvfiHoverUnderlineColor, rvfiEmptyWidth, rvfiCustom,
  rvfiCustom2, rvfiCustom3, rvfiCustom4, rvfiCustom5, rvfiCount
};
using TRVFontInfoProperties = std::bitset<rvfiCount>;

enum TRVParaInfoProperty {
  rvpiFirstIndent, rvpiLeftIndent, rvpiRightIndent, rvpiSpaceBefore, rvpiSpaceAfter, rvpiAlignment,
  rvpiLastLineAlignment, rvpiNextParaNo, rvpiDefStyleNo, rvpiLineSpacing, rvpiLineSpacingType,
  rvpiBackground_Color, rvpiBackground_Opacity, rvpiBackground_BO_Left, rvpiBackground_BO_Top,
  rvpiBackground_BO_Right, rvpiBackground_BO_Bottom, rvpiBorder_Color, rvpiBorder_Style, rvpiBorder_Width,
  rvpiBorder_InternalWidth, rvpiBorder_BO_Left, rvpiBorder_BO_Top, rvpiBorder_BO_Right, rvpiBorder_BO_Bottom,
  rvpiBorder_Vis_Left, rvpiBorder_Vis_Top, rvpiBorder_Vis_Right, rvpiBorder_Vis_Bottom, rvpiNoWrap,
  rvpiReadOnly, rvpiStyleProtect, rvpiDoNotWantReturns, rvpiKeepLinesTogether, rvpiKeepWithNext,
  rvpiWidowOrphanControl, rvpiTabs, rvpiBiDiMode, rvpiOutlineLevel, rvpiCustom, rvpiCustom2, rvpiCustom3,
  rvpiCustom4, rvpiCustom5, rvpiCount
};
using TRVParaInfoProperties = std::bitset<rvpiCount>;

// Page measures in document units (inches, centimetres...), held by a print layout.
enum TRVUnits { rvuInches, rvuCentimeters, rvuMillimeters, rvuPicas, rvuPixels, rvuPoints };
// How many of the units make an inch (pixels at PixelsPerInch).
long double GetUnitsPerInch(TRVUnits Units, int PixelsPerInch);

struct TRVUnitsRect {
  long double Left = 0, Right = 0, Top = 0, Bottom = 0;
  void SetAll(long double Value) { Left = Right = Top = Bottom = Value; }
  // Each value times f(NewUnits) / f(OldUnits), f being the units per inch.
  void ConvertToUnits(TRVUnits OldUnits, TRVUnits NewUnits, int PixelsPerInch);
};

// ---- small records ----
struct TRVRect {
  TRVStyleLength Left = 0, Top = 0, Right = 0, Bottom = 0;
  void SetAll(TRVStyleLength Value) { Left = Top = Right = Bottom = Value; }
  bool IsEqual(const TRVRect& Value) const;
  bool IsAllEqual(TRVStyleLength Value) const;
  bool IsEqualEx(const TRVRect& Value, bool IgnL, bool IgnT, bool IgnR, bool IgnB) const;
  void AssignValidProperties(const TRVRect& Source, bool ValL, bool ValT, bool ValR, bool ValB);
  int SimilarityValue(const TRVRect& Value, int Weight, int Divisor) const;
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits);
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern, bool L, bool T, bool R, bool B) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern);
};

struct TRVBooleanRect {
  bool Left = true, Top = true, Right = true, Bottom = true;
  TRVBooleanRect() = default;
  explicit TRVBooleanRect(bool DefValue) { SetAll(DefValue); }
  void SetAll(bool Value) { Left = Top = Right = Bottom = Value; }
  bool IsEqual(const TRVBooleanRect& Value) const;
  bool IsAllEqual(bool Value) const { return Left == Value && Top == Value && Right == Value && Bottom == Value; }
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern, bool L, bool T, bool R, bool B) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern);
};

// ---- borders, backgrounds, tab stops ----
enum TRVBorderStyle { rvbNone, rvbSingle, rvbDouble, rvbTriple, rvbThickInside, rvbThickOutside };

class TRVBorder {
public:
  TColor Color = clWindowText;
  TRVBorderStyle Style = rvbNone;
  TRVStyleLength Width = 1;
  TRVStyleLength InternalWidth = 1;
  TRVBooleanRect VisibleBorders;
  TRVRect BorderOffsets;

  void Reset() { *this = TRVBorder(); }
  bool IsEqual(const TRVBorder& Value) const;
  bool IsEqual_Para(const TRVBorder& Value, const TRVParaInfoProperties& IgnoreList) const;
  void AssignValidProperties(const TRVBorder& Source, const TRVParaInfoProperties& ValidProperties);
  TRVStyleLength GetTotalWidth() const;
  int SimilarityValue(const TRVBorder& Value, int Wht) const;
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits);
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern, const TRVParaInfoProperties& Properties) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern);
};

class TRVBackgroundRect {
public:
  TRVRect BorderOffsets;
  TColor Color = clNone;
  int Opacity = 100000;

  void Reset() { *this = TRVBackgroundRect(); }
  bool IsEqual(const TRVBackgroundRect& Value) const;
  bool IsEqual_Para(const TRVBackgroundRect& Value, const TRVParaInfoProperties& IgnoreList) const;
  void AssignValidProperties(const TRVBackgroundRect& Source, const TRVParaInfoProperties& ValidProperties);
  bool IsSemitransparent() const { return Color != clNone && Opacity >= 1 && Opacity <= 99999; }
  int SimilarityValue(const TRVBackgroundRect& Value, int Wht) const;
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits);
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern, const TRVParaInfoProperties& Properties) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern);
};

enum TRVTabAlign { rvtaLeft, rvtaRight, rvtaCenter, rvtaDecimal };

class TRVTabInfos;

class TRVTabInfo {
public:
  TRVStyleLength Position() const { return FPosition; }
  // Keeps the owning collection sorted by position.
  void SetPosition(TRVStyleLength Value);
  String Leader;
  TRVTabAlign Align = rvtaLeft;

  void Assign(const TRVTabInfo& Source);
  bool IsEqual(const TRVTabInfo& Value) const;
  int SimilarityValue(const TRVTabInfo& Value, int Wht) const;
  String GetDisplayName() const;

private:
  friend class TRVTabInfos;
  TRVTabInfos* FOwner = nullptr;
  TRVStyleLength FPosition = 0;
};

// Tab stops of one paragraph read from a settings file stop here (word processors allow 64).
constexpr int MaxIniTabs = 64;

class TRVTabInfos {
public:
  TRVTabInfos() = default;
  TRVTabInfos(const TRVTabInfos& Source) { Assign(Source); }
  TRVTabInfos& operator=(const TRVTabInfos& Source) { Assign(Source); return *this; }
  void Assign(const TRVTabInfos& Source);

  int Count() const { return static_cast<int>(FItems.size()); }
  TRVTabInfo& Items(int Index) { return *FItems.at(static_cast<std::size_t>(Index)); }
  const TRVTabInfo& Items(int Index) const { return *FItems.at(static_cast<std::size_t>(Index)); }
  // A new stop at position 0, appended at the end.
  TRVTabInfo& Add();
  void Delete(int Index);
  void Clear() { FItems.clear(); }
  void SortTabs();
  // The index of the stop at exactly Position, -1 when there is none.
  int Find(TRVStyleLength Position) const;
  bool IsEqual(const TRVTabInfos& Value) const;
  void Intersect(const TRVTabInfos& Value);
  void AddFrom(const TRVTabInfos& Source);
  void DeleteList(const std::vector<int>& Positions);
  int SimilarityValue(const TRVTabInfos& Value, int Wht) const;
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits);
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern);

private:
  std::vector<std::unique_ptr<TRVTabInfo>> FItems;
};

// ---- style entries ----
class TCustomRVInfo {
public:
  explicit TCustomRVInfo(TCustomRVInfos* Collection = nullptr) : FCollection(Collection) {}
  virtual ~TCustomRVInfo() = default;
  TCustomRVInfo(const TCustomRVInfo&) = delete;
  TCustomRVInfo& operator=(const TCustomRVInfo&) = delete;

  int BaseStyleNo = -1;
  String StyleName;
  bool Standard = true;

  virtual String GetDefaultStyleName() const { return {}; }
  virtual void Assign(const TCustomRVInfo& Source);
  virtual bool IsSimpleEqual(const TCustomRVInfo& Value, bool IgnoreReferences, bool IgnoreID) const;
  virtual bool IsSimpleEqualEx(const TCustomRVInfo& Value, const std::vector<int>& Mapping) const;
  virtual int SimilarityValue(const TCustomRVInfo& Value) const;
  virtual void Reset() { BaseStyleNo = -1; }
  virtual void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits) = 0;
  // The next-style reference merges and renumbering rewrite (-1 for none).
  virtual int NextStyleReference() const { return -1; }
  virtual void SetNextStyleReference(int) {}

  TCustomRVInfos* Collection() const { return FCollection; }
  int Index() const;
  virtual TRVStyle* GetRVStyle() const;
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern, const String& DefName);

private:
  friend class TCustomRVInfos;
  TCustomRVInfos* FCollection;
};

class TCustomFontOrParaRVInfo : public TCustomRVInfo {
public:
  using TCustomRVInfo::TCustomRVInfo;
  int StyleTemplateId = -1;
  void Assign(const TCustomRVInfo& Source) override;
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern, const String& DefName);
};

enum TRVUnderlineType {
  rvutNormal, rvutThick, rvutDouble, rvutDotted, rvutThickDotted, rvutDashed, rvutThickDashed, rvutLongDashed,
  rvutThickLongDashed, rvutDashDotted, rvutThickDashDotted, rvutDashDotDotted, rvutThickDashDotDotted
};
enum TRVSubSuperScriptType { rvsssNormal, rvsssSubscript, rvsssSuperScript };
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
enum TRVFontStyle { rvfsOverline = 1, rvfsAllCaps = 2 };
enum TRVHoverEffect { rvheUnderline = 1 };
enum TRVTextOption { rvteoHTMLCode = 1, rvteoRTFCode = 2, rvteoDocXCode = 4, rvteoDocXInRunCode = 8, rvteoHidden = 16 };
enum TRVProtectOption {
  rvprStyleProtect, rvprStyleSplitProtect, rvprModifyProtect, rvprDeleteProtect, rvprConcateProtect,
  rvprRVFInsertProtect, rvprDoNotAutoSwitch, rvprParaStartProtect, rvprSticking, rvprSticking2, rvprSticking3,
  rvprStickToTop, rvprStickToBottom
};
// Bit sets of the enumerations above (protection: bit n is option n).
using TFontStyles = std::uint8_t;
using TRVFontStyles = std::uint8_t;
using TRVHoverEffects = std::uint8_t;
using TRVTextOptions = std::uint8_t;
using TRVProtectOptions = std::uint16_t;
constexpr TRVProtectOptions RVProtect(TRVProtectOption o) { return static_cast<TRVProtectOptions>(1u << o); }

constexpr int DEFAULT_CHARSET = 1;
constexpr int SYMBOL_CHARSET = 2;

class TCustomRVFontInfo : public TCustomFontOrParaRVInfo {
public:
  explicit TCustomRVFontInfo(TCustomRVInfos* Collection = nullptr);

  TRVBiDiMode BiDiMode = rvbdUnspecified;
  int JumpCursor = 101;
  String FontName = u"Arial";
  int SizeDouble = 20;
  TColor Color = clWindowText;
  TColor BackColor = clNone;
  TColor HoverColor = clNone;
  TColor HoverBackColor = clNone;
  TColor UnderlineColor = clNone;
  TColor HoverUnderlineColor = clNone;
  TRVUnderlineType UnderlineType = rvutNormal;
  TRVHoverEffects HoverEffects = 0;
  TFontStyles Style = 0;
  TRVFontStyles StyleEx = 0;
  int VShift = 0;
  int Charset = DEFAULT_CHARSET;
  TRVProtectOptions Protection = 0;
  TRVTextOptions Options = 0;
  int CharScale = 100;
  TRVStyleLength CharSpacing = 0;
  TRVStyleLength EmptyWidth = 0;
  TRVSubSuperScriptType SubSuperScriptType = rvsssNormal;
  int ParaStyleTemplateId = -1;

  int Size() const { return SizeDouble / 2; }
  void SetSize(int Points) { SizeDouble = Points * 2; }

  String GetDefaultStyleName() const override { return u"Font Style"; }
  void Assign(const TCustomRVInfo& Source) override;
  void AssignSelectedProperties(const TCustomRVFontInfo& Source, const TRVFontInfoProperties& Props);
  void Reset() override;
  void ResetMainProperties();
  void ResetHoverProperties();
  virtual bool IsEqual(const TCustomRVFontInfo& Value, const TRVFontInfoProperties& IgnoreList) const;
  bool IsSimpleEqual(const TCustomRVInfo& Value, bool IgnoreReferences, bool IgnoreID) const override;
  int SimilarityValue(const TCustomRVInfo& Value) const override;
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits) override;
  bool IsSymbolCharset() const;
  // CSS declarations of the style (RVStyleCSS.cpp). Declarations equal to
  // Base's are left out; Multiline puts each on a line of its own after
  // Indent, else they follow each other separated by Indent.
  void SaveCSSToStream(std::string& Out, const TCustomRVFontInfo* Base, bool Multiline, bool Jump,
                       TRVHTMLEncoding Encoding, std::string_view Indent) const;
  // "10pt", "10.5pt" from SizeDouble; "16px" for sizes in pixels (SizeDouble <= 0).
  std::string GetCSSFontSize() const;
  std::string GetCSSTextDecoration(bool Hover) const;
  std::string GetCSSUnderlineBorder(bool Hover) const;
  // RTF character-formatting words of the style (RVStyleRTF.cpp); colours
  // numbered by Tables. InheritedStyle leaves out the default size.
  void SaveRTFToStream(std::string& Out, const TCustomRVRTFTables& Tables, const TRVStyle& ARVStyle,
                       bool InheritedStyle) const;
  // WordprocessingML run properties (the content of w:rPr) of the
  // identifiers in Properties (RVStyleOOXML.cpp).
  std::string GetOOXMLStr(const TRVStyle& ARVStyle, const TRVFontInfoProperties& Properties) const;
  // The identifiers of PossibleProps whose property differs from Source's,
  // respectively from a new style's.
  virtual TRVFontInfoProperties CalculateModifiedProperties(const TCustomRVFontInfo& Source,
                                                            const TRVFontInfoProperties& PossibleProps) const;
  virtual TRVFontInfoProperties CalculateModifiedProperties2(const TRVFontInfoProperties& PossibleProps) const;
  virtual void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern, const TRVFontInfoProperties& Properties) const;
  virtual void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern, bool JumpByDefault, int DefJumpCursor);
  // Hash of the properties every all-properties comparison looks at; equal
  // styles hash equal (font names folded as they are compared).
  virtual std::size_t EqualityHash() const;
};

class TFontInfo : public TCustomRVFontInfo {
public:
  using TCustomRVFontInfo::TCustomRVFontInfo;
  bool Unicode = true;
  bool Jump = false;
  int NextStyleNo = -1;
  TRVFontInfoProperties ModifiedProperties;

  void Assign(const TCustomRVInfo& Source) override;
  void Reset() override;
  bool IsEqual(const TCustomRVFontInfo& Value, const TRVFontInfoProperties& IgnoreList) const override;
  bool IsSimpleEqual(const TCustomRVInfo& Value, bool IgnoreReferences, bool IgnoreID) const override;
  bool IsSimpleEqualEx(const TCustomRVInfo& Value, const std::vector<int>& Mapping) const override;
  int SimilarityValue(const TCustomRVInfo& Value) const override;
  int NextStyleReference() const override { return NextStyleNo; }
  void SetNextStyleReference(int Value) override { NextStyleNo = Value; }
  TRVFontInfoProperties CalculateModifiedProperties(const TCustomRVFontInfo& Source,
                                                    const TRVFontInfoProperties& PossibleProps) const override;
  TRVFontInfoProperties CalculateModifiedProperties2(const TRVFontInfoProperties& PossibleProps) const override;
  void IncludeModifiedProperties(const TCustomRVFontInfo& Source, const TRVFontInfoProperties& PossibleProps)
  {
    ModifiedProperties |= CalculateModifiedProperties(Source, PossibleProps);
  }
  void IncludeModifiedProperties2(const TRVFontInfoProperties& PossibleProps)
  {
    ModifiedProperties |= CalculateModifiedProperties2(PossibleProps);
  }
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern, const TRVFontInfoProperties& Properties) const override;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern, bool JumpByDefault, int DefJumpCursor) override;
  std::size_t EqualityHash() const override;
};

// The entry answered for an invalid text style index.
class TErrFontInfo : public TFontInfo {
public:
  explicit TErrFontInfo(TRVStyle* RVStyle) : FRVStyle(RVStyle) {}
  TRVStyle* GetRVStyle() const override { return FRVStyle; }
private:
  TRVStyle* FRVStyle;
};

enum TRVAlignment { rvaLeft, rvaRight, rvaCenter, rvaJustify, rvaDistribute };
enum TRVLastLineAlignment { rvllaDefault, rvllaLeft, rvllaRight, rvllaCenter, rvllaJustify };
enum TRVLineSpacingType { rvlsPercent, rvlsSpaceBetween, rvlsLineHeightAtLeast, rvlsLineHeightExact };
enum TRVParaOption {
  rvpaoNoWrap, rvpaoReadOnly, rvpaoStyleProtect, rvpaoDoNotWantReturns, rvpaoKeepLinesTogether,
  rvpaoKeepWithNext, rvpaoWidowOrphanControl
};
using TRVParaOptions = std::uint8_t;
constexpr TRVParaOptions RVParaOption(TRVParaOption o) { return static_cast<TRVParaOptions>(1u << o); }

class TCustomRVParaInfo : public TCustomFontOrParaRVInfo {
public:
  explicit TCustomRVParaInfo(TCustomRVInfos* Collection = nullptr);

  TRVStyleLength FirstIndent = 0;
  TRVStyleLength LeftIndent = 0;
  TRVStyleLength RightIndent = 0;
  TRVStyleLength SpaceBefore() const { return FSpaceBefore; }
  TRVStyleLength SpaceAfter() const { return FSpaceAfter; }
  // Negative spaces are stored as 0.
  void SetSpaceBefore(TRVStyleLength Value) { FSpaceBefore = Value < 0 ? 0 : Value; }
  void SetSpaceAfter(TRVStyleLength Value) { FSpaceAfter = Value < 0 ? 0 : Value; }
  int LineSpacing = 100;
  TRVLineSpacingType LineSpacingType = rvlsPercent;
  TRVAlignment Alignment = rvaLeft;
  TRVLastLineAlignment LastLineAlignment = rvllaDefault;
  TRVBorder Border;
  TRVBackgroundRect Background;
  TRVParaOptions Options = 0;
  TRVBiDiMode BiDiMode = rvbdUnspecified;
  int OutlineLevel = 0;
  TRVTabInfos Tabs;

  String GetDefaultStyleName() const override { return u"Paragraph Style"; }
  void Assign(const TCustomRVInfo& Source) override;
  void AssignSelectedProperties(const TCustomRVParaInfo& Source, const TRVParaInfoProperties& Props);
  void Reset() override;
  void ResetMainProperties();
  bool IsHeading(int MaxLevel) const { return OutlineLevel >= 1 && OutlineLevel <= MaxLevel; }
  virtual bool IsEqual(const TCustomRVParaInfo& Value, const TRVParaInfoProperties& IgnoreList) const;
  bool IsSimpleEqual(const TCustomRVInfo& Value, bool IgnoreReferences, bool IgnoreID) const override;
  int SimilarityValue(const TCustomRVInfo& Value) const override;
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits) override;
  TRVParaInfoProperties CalculateModifiedProperties(const TCustomRVParaInfo& Source,
                                                    const TRVParaInfoProperties& PossibleProps) const;
  TRVParaInfoProperties CalculateModifiedProperties2(const TRVParaInfoProperties& PossibleProps) const;
  TRVStyleLength GetOuterSpaceBefore() const;
  // CSS declarations of the style (RVStyleCSS.cpp), laid out as the text
  // style's; IgnoreStartIndents leaves out text-indent and the start margin.
  void SaveCSSToStream(std::string& Out, const TCustomRVParaInfo* Base, bool Multiline, bool IgnoreLeftAlignment,
                       bool IgnoreStartIndents, TRVBiDiMode MainBiDiMode, std::string_view Indent) const;
  TRVStyleLength GetOuterSpaceAfter() const;
  // RTF paragraph-formatting words (RVStyleRTF.cpp): FILIText (a list level's
  // indents) replaces the indents, and tab stops up to MinAllowedTabPos are left out.
  void SaveRTFToStream(std::string& Out, const TCustomRVRTFTables& Tables, TRVStyleLength MinAllowedTabPos,
                       std::string_view FILIText, const TRVStyle& ARVStyle) const;
  // WordprocessingML paragraph properties (the content of w:pPr) of the
  // identifiers in Properties (RVStyleOOXML.cpp). Tab stops up to
  // MinAllowedTabPos are cleared; ParentTabs are the inherited template's.
  std::string GetOOXMLStr(const TRVStyle& ARVStyle, TRVStyleLength MinAllowedTabPos, const TRVTabInfos* ParentTabs,
                          const TRVParaInfoProperties& Properties) const;
  virtual void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern, const TRVParaInfoProperties& Properties) const;
  virtual void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern);
  virtual std::size_t EqualityHash() const;

private:
  TRVStyleLength FSpaceBefore = 0;
  TRVStyleLength FSpaceAfter = 0;
};

class TParaInfo : public TCustomRVParaInfo {
public:
  using TCustomRVParaInfo::TCustomRVParaInfo;
  int NextParaNo = -1;
  int DefStyleNo = -1;
  TRVParaInfoProperties ModifiedProperties;

  void Assign(const TCustomRVInfo& Source) override;
  void Reset() override;
  bool IsEqual(const TCustomRVParaInfo& Value, const TRVParaInfoProperties& IgnoreList) const override;
  bool IsSimpleEqual(const TCustomRVInfo& Value, bool IgnoreReferences, bool IgnoreID) const override;
  bool IsSimpleEqualEx(const TCustomRVInfo& Value, const std::vector<int>& Mapping) const override;
  void IncludeModifiedProperties(const TCustomRVParaInfo& Source, const TRVParaInfoProperties& PossibleProps)
  {
    ModifiedProperties |= CalculateModifiedProperties(Source, PossibleProps);
  }
  void IncludeModifiedProperties2(const TRVParaInfoProperties& PossibleProps)
  {
    ModifiedProperties |= CalculateModifiedProperties2(PossibleProps);
  }
  int NextStyleReference() const override { return NextParaNo; }
  void SetNextStyleReference(int Value) override { NextParaNo = Value; }
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern, const TRVParaInfoProperties& Properties) const override;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern) override;
  std::size_t EqualityHash() const override;
};

class TErrParaInfo : public TParaInfo {
public:
  explicit TErrParaInfo(TRVStyle* RVStyle) : FRVStyle(RVStyle) {}
  TRVStyle* GetRVStyle() const override { return FRVStyle; }
private:
  TRVStyle* FRVStyle;
};

// ---- collections ----
// Style counts read from a settings file (which comes from outside) stop here.
constexpr int MaxIniStyles = 4096;

enum TRVStyleMergeMode { rvs_merge_SmartMerge, rvs_merge_Map, rvs_merge_Append };

class TCustomRVData;

class TCustomRVInfos {
public:
  explicit TCustomRVInfos(TRVStyle* Owner) : FOwner(Owner) {}
  virtual ~TCustomRVInfos() = default;
  TCustomRVInfos(const TCustomRVInfos&) = delete;
  TCustomRVInfos& operator=(const TCustomRVInfos&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TRVStyle* Owner() const { return FOwner; }
  // Appends a new entry with the defaults of the collection's class.
  TCustomRVInfo& AddEntry();
  void Delete(int Index);
  void Clear();
  // Copies every entry of Source (same class).
  void Assign(const TCustomRVInfos& Source);
  TCustomRVInfo& Entry(int Index);
  const TCustomRVInfo& Entry(int Index) const { return *FItems.at(static_cast<std::size_t>(Index)); }
  int IndexOf(const TCustomRVInfo* Item) const;
  std::vector<String> StyleNames() const;

  void MergeWith(const TCustomRVInfos& Styles, TRVStyleMergeMode Mode, std::vector<int>& Mapping,
                 const std::vector<int>* TextStyleMapping, TCustomRVData* RVData);
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits);
  // The first other entry equal to entry Index in all properties, or -1.
  virtual int FindDuplicate(int Index) const { (void)Index; return -1; }

protected:
  virtual std::unique_ptr<TCustomRVInfo> NewEntry() = 0;
  // Candidate filter of the map mode (text styles keep links apart).
  virtual bool SameMapGroup(const TCustomRVInfo&, const TCustomRVInfo&) const { return true; }
  virtual bool HasMapGroups() const { return false; }
  // The entry at Index may change: the find index looks at it again.
  void Touch(int Index);
  void TouchAll();
  // The entry IsEqualTo accepts: BaseStyle first, then the others in index
  // order. An all-properties search (Indexed) takes its candidates from the
  // hash index, bucketed by Hash; any other search compares every entry.
  template <class Equal>
  int FindEqual(int BaseStyle, bool Indexed, std::size_t Hash, Equal&& IsEqualTo);
  // Appends a copy of Style that is not a standard style; its index.
  int AddNonStandardCopy(const TCustomRVInfo& Style);
  void IndexAppended(int Index, std::size_t Hash);
  virtual std::size_t HashOf(int Index) const = 0;

  std::vector<std::unique_ptr<TCustomRVInfo>> FItems;

private:
  void RebuildIndexIfNeeded();
  TRVStyle* FOwner;
  std::unordered_map<std::size_t, std::vector<int>> FIndex;
  std::vector<std::size_t> FHashes;  // per entry, as indexed
  std::vector<int> FDirty;           // entries handed out for change since indexing
  bool FIndexStale = true;
};

// The plain description of a font that FindStyleWithFont matches: what a
// font object of the display layer would carry, without a canvas.
struct TRVFontRecord {
  String Name;
  int Size = 10;
  TFontStyles Style = 0;
  int Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
};

// Font names are held as UTF-16 already; both directions copy unchanged.
inline String FontNameToUnicode(const String& Name) { return Name; }
inline String FontNameFromUnicode(const String& Name) { return Name; }

// A text run as it is measured and painted: capitals for the all-capitals
// effect, soft hyphens shown as "-" at a line end (or as U+00AC when ShowSpecial,
// which the caller sets only while special characters are shown), non-breaking
// hyphens as "-"; with RemoveInvisible the remaining soft hyphens go and Pos1 and
// Pos2 (positions from 1) move left for each one removed before them. NoChange
// answers Text as it is.
String PrepareTextForDisplay(StringView Text, const TCustomRVFontInfo& TextStyle, bool IsLastInLine, int& Pos1,
                             int& Pos2, bool NoChange, bool RemoveInvisible, bool ShowSpecial);
String PrepareTextForDisplay(StringView Text, const TCustomRVFontInfo& TextStyle, bool IsLastInLine, bool NoChange,
                             bool RemoveInvisible, bool ShowSpecial);

class TFontInfos : public TCustomRVInfos {
public:
  using TCustomRVInfos::TCustomRVInfos;
  TFontInfo& Add() { return static_cast<TFontInfo&>(AddEntry()); }
  TFontInfo& AddFont(const String& Name, int Size, TColor Color, TColor BackColor, TFontStyles Style);
  TFontInfo& AddFontEx(const String& Name, int Size, TColor Color, TColor BackColor, TFontStyles Style, int Charset);
  // The entry; an invalid index answers the placeholder (white on red).
  TFontInfo& Items(int Index);
  const TFontInfo& Items(int Index) const;
  int FindSuchStyle(int BaseStyle, const TCustomRVFontInfo& Style, const TRVFontInfoProperties& Mask);
  int FindSuchStyleEx(int BaseStyle, const TCustomRVFontInfo& Style, const TRVFontInfoProperties& Mask);
  int FindStyleWithFont(int BaseStyle, const TRVFontRecord& Font);
  int FindStyleWithFontSize(int BaseStyle, int Size);
  int FindStyleWithColor(int BaseStyle, TColor Color, TColor BackColor);
  int FindStyleWithFontName(int BaseStyle, const String& FontName);
  int FindStyleWithCharset(int BaseStyle, int Charset);
  int FindStyleWithFontStyle(int BaseStyle, TFontStyles Value, TFontStyles Mask);
  int FindDuplicate(int Index) const override;
  void SaveToINI(TRVIniFile& Ini, const String& Section) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, int DefJumpCursor);
  int PixelsPerInch = 0;

protected:
  std::unique_ptr<TCustomRVInfo> NewEntry() override { return std::make_unique<TFontInfo>(this); }
  bool SameMapGroup(const TCustomRVInfo& A, const TCustomRVInfo& B) const override;
  bool HasMapGroups() const override { return true; }
  std::size_t HashOf(int Index) const override;

private:
  template <class Wanted>
  int FindStyleWith(int BaseStyle, const TRVFontInfoProperties& Ignore, Wanted&& HasWanted);
  mutable std::unique_ptr<TErrFontInfo> FInvalidItem;
};

class TParaInfos : public TCustomRVInfos {
public:
  using TCustomRVInfos::TCustomRVInfos;
  TParaInfo& Add() { return static_cast<TParaInfo&>(AddEntry()); }
  TParaInfo& Items(int Index);
  const TParaInfo& Items(int Index) const;
  int FindSuchStyle(int BaseStyle, const TCustomRVParaInfo& Style, const TRVParaInfoProperties& Mask);
  int FindSuchStyleEx(int BaseStyle, const TCustomRVParaInfo& Style, const TRVParaInfoProperties& Mask);
  int FindStyleWithAlignment(int BaseStyle, TRVAlignment Alignment);
  int FindDuplicate(int Index) const override;
  void SaveToINI(TRVIniFile& Ini, const String& Section) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section);

protected:
  std::unique_ptr<TCustomRVInfo> NewEntry() override { return std::make_unique<TParaInfo>(this); }
  std::size_t HashOf(int Index) const override;

private:
  mutable std::unique_ptr<TErrParaInfo> FInvalidItem;
};

// ---- the style sheet ----
enum TRVStyleColorProperty {
  rvscpBackgroundColor, rvscpHoverColor, rvscpCurrentItemColor, rvscpSelColor, rvscpSelTextColor,
  rvscpInactiveSelColor, rvscpInactiveSelTextColor, rvscpCheckpointColor, rvscpCheckpointEvColor,
  rvscpPageBreakColor, rvscpSoftPageBreakColor, rvscpLiveSpellingColor, rvscpFloatingLineColor,
  rvscpSpecialCharactersColor, rvscpGridColor, rvscpGridReadOnlyColor, rvscpFieldHighlightColor,
  rvscpDisabledFontColor, rvscpColorCount
};
enum TRVSeqType { rvseqDecimal, rvseqLowerAlpha, rvseqUpperAlpha, rvseqLowerRoman, rvseqUpperRoman };
enum TRVStyleNumberingTypeProperty { rvsntpFootnote, rvsntpEndnote, rvsntpSidenote, rvsntpCount };
enum TRVStyleBooleanProperty { rvsbpDefaultUnicodeStyles, rvsbpFullRedraw, rvsbpUseSound, rvsbpFootnotePageReset, rvsbpCount };
enum TRVSelectionMode { rvsmChar, rvsmWord, rvsmParagraph };
enum TRVSelectionStyle { rvssItems, rvssLines };
enum TRVTextBackgroundKind { rvtbkItems, rvtbkSimple };
enum TRVFieldHighlightType { rvfhNever, rvfhCurrent, rvfhAlways };
enum TRVLineWrapMode { rvWrapAnywhere, rvWrapSimple, rvWrapNormal };
enum TRVSelectionHandleKind { rvshkWedge, rvshkCircle };
enum TRVTextEngine { rvteWindows, rvteUniscribe };

// The scalar settings of a style sheet; style sheets that share a main style
// sheet share its storage.
struct TRVStylePropertyStorage {
  TRVStylePropertyStorage();
  TColor Colors[rvscpColorCount];
  TRVSeqType NumberingTypes[rvsntpCount];
  bool Booleans[rvsbpCount];
  TRVTextEngine TextEngine = rvteUniscribe;
  int JumpCursor = 101;
  int LineSelectCursor = 106;
  int SpacesInTab = 0;
  TRVStyleLength DefTabWidth = 48;
  TRVFieldHighlightType FieldHighlightType = rvfhCurrent;
  int DefUnicodeStyle = -1;
  TRVCodePage DefCodePage = 0;
  TRVSelectionMode SelectionMode = rvsmWord;
  TRVSelectionStyle SelectionStyle = rvssItems;
  TRVTextBackgroundKind TextBackgroundKind = rvtbkItems;
  int GridStyle = 2;          // dotted pen
  int GridReadOnlyStyle = 5;  // clear pen
  TRVLineWrapMode LineWrapMode = rvWrapNormal;
  TRVStyleUnits Units = rvstuPixels;
  int UnitsPixelsPerInch = 96;
  int FontQuality = 0;
  int SelOpacity = 100000;
  TRVSelectionHandleKind SelectionHandleKind = rvshkWedge;
  // Made on first use by TRVStyle::StyleTemplates (RVStyleTemplate.cpp); a
  // copy of the storage starts without templates of its own.
  std::shared_ptr<TRVStyleTemplateCollection> StyleTemplates;
};

// Each of the comma-separated selectors with Scope in front.
std::string ScopedSelectors(std::string_view Scope, std::string_view Selectors);

enum TRVSaveCSSOption : std::uint8_t {
  rvcssOnlyDifference = 1, rvcssIgnoreLeftAlignment = 2, rvcssNoDefCSSStyle = 4, rvcssDefault0Style = 8,
  rvcssMarkersAsText = 16
};
using TRVSaveCSSOptions = std::uint8_t;

class TRVStyle {
public:
  TRVStyle();
  ~TRVStyle();
  TRVStyle(const TRVStyle&) = delete;
  TRVStyle& operator=(const TRVStyle&) = delete;

  TFontInfos& TextStyles() { return FTextStyles; }
  const TFontInfos& TextStyles() const { return FTextStyles; }
  TParaInfos& ParaStyles() { return FParaStyles; }
  const TParaInfos& ParaStyles() const { return FParaStyles; }
  void SetTextStyles(const TFontInfos& Value);
  void SetParaStyles(const TParaInfos& Value);
  // The list styles (RVListStyle.h).
  TRVListInfos& ListStyles() { return *FListStyles; }
  const TRVListInfos& ListStyles() const { return *FListStyles; }

  void ResetTextStyles();
  void ResetParaStyles();
  int AddTextStyle();
  void DeleteTextStyle(int Index);
  // The index of a style equal in every property; appended (not Standard) when missing.
  virtual int FindTextStyle(const TCustomRVFontInfo& TextStyle);
  virtual int FindParaStyle(const TCustomRVParaInfo& ParaStyle);
  // The style templates (RVStyleTemplate.cpp): the main style sheet's when
  // there is one.
  TRVStyleTemplateCollection& StyleTemplates();
  // Copies Value; raises on a style sheet that has a main style sheet.
  void SetStyleTemplates(const TRVStyleTemplateCollection& Value);
  // Each style's ModifiedProperties against its templates.
  void UpdateModifiedProperties();

  // The storage in effect (the main style sheet's when there is one).
  TRVStylePropertyStorage& Storage();
  const TRVStylePropertyStorage& Storage() const;
  TRVStyle* MainRVStyle() const { return FMainRVStyle; }
  void SetMainRVStyle(TRVStyle* Value);

  TColor GetColor(TRVStyleColorProperty P) const { return Storage().Colors[P]; }
  void SetColor(TRVStyleColorProperty P, TColor Value) { Storage().Colors[P] = Value; }
  bool GetBool(TRVStyleBooleanProperty P) const { return Storage().Booleans[P]; }
  void SetBool(TRVStyleBooleanProperty P, bool Value) { Storage().Booleans[P] = Value; }
  TRVSeqType GetNumbering(TRVStyleNumberingTypeProperty P) const { return Storage().NumberingTypes[P]; }
  void SetNumbering(TRVStyleNumberingTypeProperty P, TRVSeqType Value) { Storage().NumberingTypes[P] = Value; }
  bool UseSound() const { return GetBool(rvsbpUseSound); }
  void SetUseSound(bool Value) { SetBool(rvsbpUseSound, Value); }
  TRVStyleUnits Units() const { return Storage().Units; }
  void SetUnits(TRVStyleUnits Value) { Storage().Units = Value; }
  int UnitsPixelsPerInch() const { return Storage().UnitsPixelsPerInch; }
  void SetUnitsPixelsPerInch(int Value) { Storage().UnitsPixelsPerInch = Value; }
  int SpacesInTab() const { return Storage().SpacesInTab; }
  void SetSpacesInTab(int Value) { Storage().SpacesInTab = Value; }
  TRVStyleLength DefTabWidth() const { return Storage().DefTabWidth; }
  int DefUnicodeStyle() const { return Storage().DefUnicodeStyle; }
  void SetDefUnicodeStyle(int Value) { Storage().DefUnicodeStyle = Value; }
  TRVCodePage DefCodePage() const { return Storage().DefCodePage; }
  void SetDefCodePage(TRVCodePage Value) { Storage().DefCodePage = Value; }
  int JumpCursor() const { return Storage().JumpCursor; }

  TColor GetHoverColor(int StyleNo) const;
  // The PNG shown for pictures that cannot be loaded (32 x 32, the resource
  // RV_BAD_PICTUREPNG that InitRichTextUnits registers); empty before that.
  std::string_view InvalidPicture() const;

  // ---- conversions from the style sheet's units ----
  int GetAsPixels(TRVStyleLength v, int PixelsPerInch, int MinNonZeroValue) const;
  int GetAsHTMLPixels(TRVStyleLength v) const;
  int GetAsStandardPixels(TRVStyleLength v) const;
  int GetAsTwips(TRVStyleLength v) const { return GetAsTwipsEx(v, Units()); }
  int GetAsEMU(TRVStyleLength v) const { return GetAsEMUEx(v, Units()); }
  int GetAsTwipsEx(TRVStyleLength v, TRVStyleUnits AUnits) const;
  int GetAsEMUEx(TRVStyleLength v, TRVStyleUnits AUnits) const;
  int GetAsStandardPixelsEx(TRVStyleLength v, TRVStyleUnits AUnits, int MinNonZeroValue) const;
  double GetAsPoints(TRVStyleLength v) const;
  int GetAsDifferentUnits(TRVStyleLength v, TRVStyleUnits AUnits) const;
  int GetAsDifferentUnitsEx(TRVStyleLength v, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits) const;
  double GetAsRVUnits(TRVStyleLength v, TRVUnits RVUnits) const;

  // ---- conversions into the style sheet's units ----
  TRVStyleLength TwipsToUnits(int v) const { return TwipsToUnitsEx(v, Units()); }
  TRVStyleLength EMUToUnits(int v) const { return EMUToUnitsEx(v, Units()); }
  TRVStyleLength PixelsToUnits(int v, int PixelsPerInch) const { return PixelsToUnitsEx(v, PixelsPerInch, Units()); }
  TRVStyleLength HTMLPixelsToUnits(int v) const { return PixelsToUnits(v, 96); }
  TRVStyleLength StandardPixelsToUnits(int v) const;
  TRVStyleLength TwipsToUnitsEx(int v, TRVStyleUnits AUnits) const;
  TRVStyleLength EMUToUnitsEx(int v, TRVStyleUnits AUnits) const;
  TRVStyleLength PixelsToUnitsEx(int v, int PixelsPerInch, TRVStyleUnits AUnits) const;
  static TRVStyleLength TwipsToUnitsExEx(int v, TRVStyleUnits AUnits, int AUnitsPixelsPerInch);
  static TRVStyleLength EMUToUnitsExEx(int v, TRVStyleUnits AUnits, int AUnitsPixelsPerInch);
  TRVStyleLength DifferentUnitsToUnits(int v, TRVStyleUnits AUnits) const;
  TRVStyleLength RVUnitsToUnits(TRVUnits RVUnits, int ARVUnitsPixelsPerInch, double Value) const;

  int StandardPixelsToPixels(int v, int PixelsPerInch) const;
  int PixelsToStandardPixels(int v, int PixelsPerInch) const;
  int StandardPixelsToHTMLPixels(int v) const { return StandardPixelsToPixels(v, 96); }
  int HTMLPixelsToStandardPixels(int v) const { return PixelsToStandardPixels(v, 96); }
  int StandardPixelsToTwips(int v) const;
  int StandardPixelsToEMU(int v) const;
  int TwipsToStandardPixels(int v) const;
  int EMUToStandardPixels(int v) const;

  void ConvertToDifferentUnits(TRVStyleUnits NewUnits);
  void ConvertToTwips() { ConvertToDifferentUnits(rvstuTwips); }
  void ConvertToPixels() { ConvertToDifferentUnits(rvstuPixels); }
  void ConvertToEMU() { ConvertToDifferentUnits(rvstuEMU); }

  // The style sheet's CSS rules (RVStyleSheetCSS.cpp): text styles as span.rvtsN
  // (style 0 also as the body rule), paragraph styles as .rvpsN (0 as p,ul,ol),
  // each against its base, then the list styles. Indent goes before the hover
  // blocks' lines. Scope (a selector and a space, or empty) goes before every
  // selector, so that the rules hold only inside that element.
  void SaveCSSToStream(std::string& Out, TRVSaveCSSOptions Options, TRVHTMLEncoding Encoding,
                       std::string_view Indent, std::string_view Scope = {}) const;
  bool SaveCSS(const String& FileName, TRVSaveCSSOptions Options, TRVHTMLEncoding Encoding) const;

  // CSS lengths ("12px", "13.5pt").
  std::string GetCSSSize(TRVStyleLength v) const;
  String GetCSSSizeW(TRVStyleLength v) const;
  std::string GetCSSSizeInPoints(TRVStyleLength v) const;

  // Settings files.
  void SaveToINI(TRVIniFile& Ini, const String& Section) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section);
  bool SaveINI(const std::string& FileName, const String& Section) const;
  bool LoadINI(const std::string& FileName, const String& Section);
  // There is no registry: both answer false.
  bool SaveReg(const String&) const { return false; }
  bool LoadReg(const String&) { return false; }

private:
  std::unique_ptr<TRVStylePropertyStorage> FPropertyStorage;
  TRVStyle* FMainRVStyle = nullptr;
  std::vector<TRVStyle*> FDependents;
  TFontInfos FTextStyles{this};
  TParaInfos FParaStyles{this};
  std::unique_ptr<TRVListInfos> FListStyles;
};

// Rounding of the unit arithmetic; results saturate to the 32-bit range.
int RVRoundNearest(double v);
int RVRoundNearest32(double v);
int RVMulDiv(std::int64_t a, std::int64_t b, std::int64_t c);

}  // namespace richtext
