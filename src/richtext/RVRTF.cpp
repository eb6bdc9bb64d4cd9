#include "richtext/RVRTF.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "import/base/htRTFShared.h"
#include "richtext/RVFloatingBox.h"
#include "richtext/RVRTFKeywords.h"
#include "richtext/RVUni.h"

namespace richtext {

using namespace rtfkw;

namespace {

constexpr std::size_t kInputBlock = 4096;
constexpr std::size_t kPictureBlock = 65536;

bool IsHexDigit(unsigned char c) { return qvx::HexDigitValue(c) >= 0; }

std::uint32_t LE32At(const std::string& Bytes, std::size_t At)
{
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && At + i < Bytes.size(); ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + i])) << (8 * i);
  return value;
}

// Where the pixels of a bitmap file begin, for a DIB given a 14-byte file
// header: after the information header, its colour masks and its palette
// (entries of three bytes after a core header, of four after later ones).
// Cut to the data, so a hostile palette count only makes the pixels short.
std::uint32_t DibPixelOffset(const std::string& File)
{
  constexpr std::uint32_t kFileHeader = 14, kCoreHeader = 12, kInfoHeader = 40, kBitFields = 3;
  const std::uint32_t headerSize = LE32At(File, kFileHeader);
  const bool core = headerSize == kCoreHeader;
  const std::uint32_t bitCount = LE32At(File, kFileHeader + (core ? 10 : 14)) & 0xFFFF;
  std::uint64_t colors = core ? 0 : LE32At(File, kFileHeader + 32);
  if (colors == 0 && bitCount <= 8) colors = std::uint64_t{1} << bitCount;
  std::uint64_t offset = std::uint64_t{kFileHeader} + headerSize + colors * (core ? 3 : 4);
  if (headerSize == kInfoHeader && LE32At(File, kFileHeader + 16) == kBitFields) offset += 12;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, File.size()));
}

// Characters below 33 trimmed at both ends.
String Trimmed(StringView s)
{
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] < 33) ++b;
  while (e > b && s[e - 1] < 33) --e;
  return String(s.substr(b, e - b));
}

StringView TrimmedView(StringView s)
{
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] < 33) ++b;
  while (e > b && s[e - 1] < 33) --e;
  return s.substr(b, e - b);
}

String Upper(StringView s)
{
  String r(s);
  for (char16_t& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

// A whole decimal number (an optional sign, digits); false for anything else.
bool ParseDecimal(StringView s, int& Value)
{
  std::string a;
  for (char16_t c : s) {
    if (c > 127) return false;
    a += static_cast<char>(c);
  }
  if (a.empty()) return false;
  const auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), Value);
  return ec == std::errc() && end == a.data() + a.size();
}

bool ParseNumber(StringView s, double& Value)
{
  std::string a;
  for (char16_t c : s) {
    if (c > 127) return false;
    a += static_cast<char>(c);
  }
  if (a.empty()) return false;
  const auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), Value);
  return ec == std::errc() && end == a.data() + a.size() && std::isfinite(Value);
}

// The Windows-1252 byte for bytes 128..255 of code page 437 (charset 254).
unsigned char Pc437To1252(unsigned char b)
{
  static constexpr unsigned char kTable[128] = {
      0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 80
      0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, '?',  0x83,  // 90
      0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, '?',  0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A0
      '?',  '?',  '?',  '|',  '+',  '+',  '+',  '+',  '+',  '+',  '|',  '+',  '+',  '+',  '+',  '+',   // B0
      '+',  '+',  '+',  '+',  '-',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '-',  '+',  '+',   // C0
      '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '?',  '?',  '?',  '?',  '?',   // D0
      '?',  0xDF, '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',   // E0
      '?',  0xB1, '?',  '?',  '?',  '?',  0xF7, '?',  0xB0, 0xB7, 0xB7, '?',  'n',  0xB2, '?',  0xA0};  // F0
  return b < 128 ? b : kTable[b - 128];
}

// The Windows-1252 byte for bytes 128..255 of Macintosh Roman (charset 77).
unsigned char MacTo1252(unsigned char b)
{
  static constexpr unsigned char kTable[128] = {
      0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,  // 80
      0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,  // 90
      0x86, 0xB0, 0xA2, 0xA3, 0xA7, 0x95, 0xB6, 0xDF, 0xAE, 0xA9, 0x99, 0xB4, 0xA8, '?',  0xC6, 0xD8,  // A0
      '?',  0xB1, '?',  '?',  0xA5, 0xB5, '?',  '?',  '?',  '?',  '?',  0xAA, 0xBA, '?',  0xE6, 0xF8,  // B0
      0xBF, 0xA1, 0xAC, '?',  0x83, '?',  '?',  0xAB, 0xBB, 0x85, 0xA0, 0xC0, 0xC3, 0xD5, 0x8C, 0x9C,  // C0
      0x96, 0x97, 0x93, 0x94, 0x91, 0x92, 0xF7, '?',  0xFF, 0x9F, '/',  0xA4, 0x8B, 0x9B, '?',  '?',   // D0
      0x87, 0xB7, 0x82, 0x84, 0x89, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,  // E0
      '?',  0xD2, 0xDA, 0xDB, 0xD9, 'I',  0x88, 0x98, 0xAF, '?',  0xB7, '?',  '?',  0xB8, '?',  '?'};  // F0
  return b < 128 ? b : kTable[b - 128];
}

// The error of a handler call: an exception becomes Aborted.
template <class F>
TRVRTFErrorCode Guarded(F&& Call)
{
  try {
    Call();
    return rtf_ec_OK;
  } catch (...) {
    return rtf_ec_Aborted;
  }
}

}  // namespace

// ---- state

void TRVRTFReaderState::Reset()
{
  FDefLanguage = 0;
  FCharProps.Reset(0, 0);
  FFieldTextCharProps.reset();
  FParaProps.Reset();
  FSectProps.Reset();
  FRowProps.reset();
  FFieldCode.Clear();
  FCurrentBorderType = rtf_bt_Para;
  FHFType = rtf_hf_MainText;
  FFieldInserted = FFieldNeedCollectText = false;
  FInMarkerText = false;
  FInNote = false;
  FInTextBox = false;
  rds = rdsNorm;
  ris = risNorm;
}

void TRVRTFReaderState::Assign(const TRVRTFReaderState& S)
{
  FParaProps = S.FParaProps;
  FCharProps = S.FCharProps;
  FSectProps = S.FSectProps;
  FFieldTextCharProps = S.FFieldTextCharProps ? std::make_unique<TRVRTFCharProperties>(*S.FFieldTextCharProps) : nullptr;
  FDefLanguage = S.FDefLanguage;
  FRowProps = S.FRowProps;
  rds = S.rds;
  ris = S.ris;
  FCurrentBorderType = S.FCurrentBorderType;
  FHFType = S.FHFType;
  FFieldCode = S.FFieldCode;
  FFieldInserted = S.FFieldInserted;
  FFieldNeedCollectText = S.FFieldNeedCollectText;
  FInMarkerText = S.FInMarkerText;
  FInNote = S.FInNote;
  FInTextBox = S.FInTextBox;
}

TRVRTFRowProperties& TRVRTFReaderState::GetRowProps()
{
  if (!FRowProps)
    FRowProps = std::make_shared<TRVRTFRowProperties>();
  else if (FRowProps.use_count() > 1)
    FRowProps = std::make_shared<TRVRTFRowProperties>(*FRowProps);
  return *FRowProps;
}

// ---- base reader

bool TCustomRVMSWordReader::GetWidowOrphanControl(const TRVRTFParaProperties& P) const
{
  if (P.FWidowOrphanControl == rtf_woc_On) return true;
  if (P.FWidowOrphanControl == rtf_woc_Off) return false;
  return FWidowOrphanControl;
}

void TCustomRVMSWordReader::Clear()
{
  FStyleSheet.Clear();
  ClearLists();
  ClearListOverrides();
  FDocProps.Reset();
  FWidowOrphanControl = false;
}

namespace {

// The index of a table whose last entry (Last) changes its key from Old to
// New, the first entry of a key winning: Old leaves the index only when it
// named Last (then no earlier entry has it), and New names Last only when no
// earlier entry has it.
void RekeyLast(std::unordered_map<int, int>& Index, int Last, int Old, int New)
{
  if (const auto it = Index.find(Old); it != Index.end() && it->second == Last) Index.erase(it);
  Index.try_emplace(New, Last);
}

}  // namespace

int TCustomRVMSWordReader::FindList(int Id) const
{
  const auto it = FListById.find(Id);
  return it == FListById.end() ? -1 : it->second;
}

int TCustomRVMSWordReader::FindListOverride(int Number) const
{
  const auto it = FOverrideByNumber.find(Number);
  return it == FOverrideByNumber.end() ? -1 : it->second;
}

TRVRTFList97& TCustomRVMSWordReader::AddList(TRVRTFList97 List)
{
  TRVRTFList97& list = FListTable.emplace_back(std::move(List));
  FListById.try_emplace(list.FId, static_cast<int>(FListTable.size()) - 1);
  return list;
}

TRVRTFListOverride97& TCustomRVMSWordReader::AddListOverride()
{
  TRVRTFListOverride97& o = FListOverrideTable.emplace_back();
  FOverrideByNumber.try_emplace(o.FNumber, static_cast<int>(FListOverrideTable.size()) - 1);
  return o;
}

void TCustomRVMSWordReader::SetLastListId(int Id)
{
  if (FListTable.empty()) return;
  RekeyLast(FListById, static_cast<int>(FListTable.size()) - 1, FListTable.back().FId, Id);
  FListTable.back().FId = Id;
}

void TCustomRVMSWordReader::SetLastOverrideNumber(int Number)
{
  if (FListOverrideTable.empty()) return;
  RekeyLast(FOverrideByNumber, static_cast<int>(FListOverrideTable.size()) - 1, FListOverrideTable.back().FNumber,
            Number);
  FListOverrideTable.back().FNumber = Number;
}

void TCustomRVMSWordReader::ClearLists()
{
  FListTable.clear();
  FListById.clear();
}

void TCustomRVMSWordReader::ClearListOverrides()
{
  FListOverrideTable.clear();
  FOverrideByNumber.clear();
}

void TCustomRVMSWordReader::CreateListsFromOverrides()
{
  for (TRVRTFListOverride97& o : FListOverrideTable) {
    if (!o.HasFormatOverride() || o.FListIndex < 0 || o.FListIndex >= static_cast<int>(FListTable.size())) continue;
    TRVRTFList97 copy = FListTable[static_cast<std::size_t>(o.FListIndex)];
    for (std::size_t i = 0; i < o.Levels.size() && i < copy.Levels.size(); ++i)
      if (o.Levels[i].FOverrideFormat && o.Levels[i].FListLevel)
        copy.Levels[i].AssignDefinedProperties97(*o.Levels[i].FListLevel);
    AddList(std::move(copy));
    o.FListIndex = static_cast<int>(FListTable.size()) - 1;
  }
}

String GetFieldCommandValueEx(StringView s, int& StartIndex, int& Len, bool IgnorePrefixes)
{
  StartIndex = Len = 0;
  std::size_t i = 1;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (!IgnorePrefixes && s[i - 1] == u' ' && c == u'\\' && i + 1 < s.size() && s[i + 1] != u'\\' && s[i + 1] != u'"')
      return String();
    if (c != u' ' && c != u'\\' && s[i - 1] == u' ') break;
  }
  if (i >= s.size()) return String();
  std::size_t end = i + 1;
  if (s[i] == u'"') {
    while (end < s.size() && !(s[end] == u' ' && end - 1 > i && s[end - 1] == u'"' && s[end - 2] != u'\\')) ++end;
  } else {
    while (end < s.size() && s[end] != u' ') ++end;
  }
  StartIndex = static_cast<int>(i) + 1;
  Len = static_cast<int>(end - i);
  const StringView value = s.substr(i, end - i);
  if (value.size() >= 2 && value[0] == u'"') return String(value.substr(1, value.size() - 2));
  return String(value);
}

String GetFieldCommandValue(StringView s)
{
  int start, len;
  return GetFieldCommandValueEx(s, start, len, true);
}

// ---- reader

// A shape being read: its rectangle in twips and the properties that make its
// box, turned into the reported box when its text starts.
struct TRVRTFReader::TShape {
  // Names and values longer than this are no property the box uses.
  static constexpr std::size_t kMaxText = 64;
  std::string Text, Name;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int SizeRelH = -1, PctHoriz = 0, SizeRelV = -1, PctVert = 0;
  bool FitToText = false, Filled = true, HasFillColor = false, Line = true, TextRead = false;
  TColor FillColor = clNone, LineColor = 0;  // black
  int LineStyle = 0, LineWidth = 9525;
  TRVRTFTextBox Box;

  void SetProperty(std::string_view Key, int Value);
  // The rectangle and the collected properties into Box.
  void Finish();
};

namespace {

// By a shape's lineStyle.
constexpr TRVRTFBoxBorderType kLineStyle[] = {rvrtfbbtSingle, rvrtfbbtDouble, rvrtfbbtThickOutside,
                                              rvrtfbbtThickInside, rvrtfbbtTriple};

int ClampedEMU(std::int64_t Twips)
{
  return static_cast<int>(std::clamp<std::int64_t>(Twips * 635, INT32_MIN, INT32_MAX));
}

int ClampedHundredfold(int Value)
{
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{Value} * 100, INT32_MIN, INT32_MAX));
}

constexpr int kEMUPerPixel = 9525;  // at 96 pixels per inch

// A shape property's value as a number (blanks before it allowed).
bool ShapeNumber(std::string_view Text, int& Value)
{
  const char* first = Text.data();
  const char* last = first + Text.size();
  while (first != last && *first == ' ') ++first;
  return std::from_chars(first, last, Value).ec == std::errc();
}

}  // namespace

void TRVRTFPicture::SetProperty(std::string_view Name, const String& Value)
{
  if (Name == "wzDescription") {
    FAlt = Value;
    return;
  }
  int v = 0;
  if (!ShapeNumber(qvx::StringToUtf8(Value), v)) return;
  if (Name == "dxWrapDistLeft") FMarginLeftEMU = v;
  else if (Name == "dyWrapDistTop") FMarginTopEMU = v;
  else if (Name == "dxWrapDistRight") FMarginRightEMU = v;
  else if (Name == "dyWrapDistBottom") FMarginBottomEMU = v;
  else if (Name == "posh") FAlign = v == 1 || v == 4 ? rtf_pa_Left : v == 3 || v == 5 ? rtf_pa_Right : rtf_pa_Inline;
  else if (Name == "fHorizRule") FHorizRule = v != 0;
  else if (Name == "fNoshadeHR") FHorizRuleFlat = v != 0;
  else if (Name == "fillColor") FHorizRuleColor = static_cast<TColor>(v & 0xFFFFFF);
}

void TRVRTFReader::TShape::SetProperty(std::string_view Key, int Value)
{
  TRVRTFBoxProperties& B = Box.BoxProperties;
  TRVRTFBoxPosition& P = Box.BoxPosition;
  constexpr TRVHorizontalAnchor kPosRelH[] = {rvhanMainTextArea, rvhanPage,        rvhanMainTextArea, rvhanCharacter,
                                              rvhanLeftMargin,   rvhanRightMargin, rvhanInnerMargin,  rvhanOuterMargin};
  constexpr TRVVerticalAnchor kPosRelV[] = {rvvanMainTextArea, rvvanPage,        rvvanParagraph,
                                            rvvanLine,         rvvanTopMargin,   rvvanBottomMargin};
  const auto in = [Value](std::size_t Count) { return Value >= 0 && static_cast<std::size_t>(Value) < Count; };
  if (Key == "dxTextLeft") B.PaddingLeftEMU = Value;
  else if (Key == "dyTextTop") B.PaddingTopEMU = Value;
  else if (Key == "dxTextRight") B.PaddingRightEMU = Value;
  else if (Key == "dyTextBottom") B.PaddingBottomEMU = Value;
  else if (Key == "sizerelh") SizeRelH = Value;
  else if (Key == "pctHoriz") PctHoriz = Value;
  else if (Key == "sizerelv") SizeRelV = Value;
  else if (Key == "pctVert") PctVert = Value;
  else if (Key == "fFitShapeToText") FitToText = Value != 0;
  else if (Key == "fLayoutInCell") P.RelativeToCell = Value != 0;
  else if (Key == "fBehindDocument") P.PositionInText = Value ? rvpitBelowText : rvpitAboveText;
  else if (Key == "posrelh" && in(std::size(kPosRelH))) P.HorizontalAnchor = kPosRelH[Value];
  else if (Key == "posrelv" && in(std::size(kPosRelV))) P.VerticalAnchor = kPosRelV[Value];
  else if (Key == "posh") {
    P.HorizontalPositionKind = Value > 0 ? rvfpkAlignment : rvfpkAbsPosition;
    P.HorizontalAlignment = Value == 2 ? rvfphalCenter : Value == 3 || Value == 5 ? rvfphalRight : rvfphalLeft;
  } else if (Key == "posv") {
    P.VerticalPositionKind = Value > 0 ? rvfpkAlignment : rvfpkAbsPosition;
    P.VerticalAlignment = Value == 2 ? rvfpvalCenter : Value == 3 ? rvfpvalBottom : rvfpvalTop;
  } else if (Key == "pctHorizPos") {
    P.HorizontalPositionKind = rvfpkPercentPosition;
    P.HorizontalOffset = ClampedHundredfold(Value);
  } else if (Key == "pctVertPos") {
    P.VerticalPositionKind = rvfpkPercentPosition;
    P.VerticalOffset = ClampedHundredfold(Value);
  } else if (Key == "fFilled") Filled = Value != 0;
  else if (Key == "fillColor") {
    HasFillColor = true;
    FillColor = static_cast<TColor>(Value & 0xFFFFFF);
  } else if (Key == "fLine") Line = Value != 0;
  else if (Key == "lineStyle" && in(std::size(kLineStyle))) LineStyle = Value;
  else if (Key == "lineColor") LineColor = static_cast<TColor>(Value & 0xFFFFFF);
  else if (Key == "lineWidth") LineWidth = std::max(Value, 0);
  else if (Key == "anchorText") B.VAlign = Value == 1 || Value == 4 ? rvbvaCenter : Value == 2 || Value == 5 ? rvbvaBottom : rvbvaTop;
}

void TRVRTFReader::TShape::Finish()
{
  TRVRTFBoxProperties& B = Box.BoxProperties;
  TRVRTFBoxPosition& P = Box.BoxPosition;
  constexpr TRVBoxWidthType kWidthRel[] = {rvbwtRelMainTextArea, rvbwtRelPage,        rvbwtRelLeftMargin,
                                           rvbwtRelRightMargin,  rvbwtRelInnerMargin, rvbwtRelOuterMargin};
  constexpr TRVBoxHeightType kHeightRel[] = {rvbhtRelMainTextArea, rvbhtRelPage, rvbhtRelTopMargin,
                                             rvbhtRelBottomMargin};
  if (P.HorizontalPositionKind == rvfpkAbsPosition) P.HorizontalOffset = ClampedEMU(Left);
  if (P.VerticalPositionKind == rvfpkAbsPosition) P.VerticalOffset = ClampedEMU(Top);
  if (SizeRelH >= 0 && SizeRelH < static_cast<int>(std::size(kWidthRel)) && PctHoriz > 0) {
    B.WidthType = kWidthRel[SizeRelH];
    B.Width = ClampedHundredfold(PctHoriz);
  } else if (Right > Left) {
    B.WidthType = rvbwtAbsolute;
    B.Width = ClampedEMU(std::int64_t{Right} - Left);
  }
  if (FitToText) {
    B.HeightType = rvbhtAuto;
  } else if (SizeRelV >= 0 && SizeRelV < static_cast<int>(std::size(kHeightRel)) && PctVert > 0) {
    B.HeightType = kHeightRel[SizeRelV];
    B.Height = ClampedHundredfold(PctVert);
  } else if (Bottom > Top) {
    B.HeightType = rvbhtAbsolute;
    B.Height = ClampedEMU(std::int64_t{Bottom} - Top);
  }
  B.Color = Filled && HasFillColor ? FillColor : clNone;
  B.BorderType = Line && LineWidth > 0 ? kLineStyle[LineStyle] : rvrtfbbtNone;
  B.BorderColor = LineColor;
  B.BorderWidthEMU = LineWidth;
}

TRVRTFReader::TRVRTFReader() = default;
TRVRTFReader::~TRVRTFReader() = default;

void TRVRTFReader::Clear()
{
  TCustomRVMSWordReader::Clear();
  (void)SortedKeywordTable();
  FTmpString.clear();
  FFontTable.Clear();
  FColorTable.Clear();
  SaveList.clear();
  FRTFState.Reset();
  Text.clear();
  TextW.clear();
  Position = rtf_ts_NewPara;
  UseLastChar = false;
  FPicture.reset();
  FObject.reset();
  FMarkerProps.reset();
  FShape.reset();
  FCodePage = FFieldCodePage = DefCodePage;
  SkipNext = cGroup = CurrentNestingLevel = 0;
  cbBin = 0;
  fSkipDestIfUnk = false;
  ForceEvenEmptyNewLine = ShpPictInserted = ObjectInserted = AfterTableRow = FSpltPgPar = false;
  DefFontNumber = 0;
  DefFontIndex = -1;
  FBmkStartName.clear();
  FFieldPictureIncluded = false;
  FInvalidFieldPicture.reset();
  FFieldResultText.clear();
  FWarnings.clear();
  FDeepGroupWarned = false;
  if (PixelsPerInch == 0) PixelsPerInch = 96;
}

void TRVRTFReader::Warn(std::string Message) { FWarnings.push_back(std::move(Message)); }

bool TRVRTFReader::ReadFromStream(qvx::TStream& AStream)
{
  Stream = &AStream;
  StreamInitialPosition = AStream.Position();
  StreamSize = AStream.Size();
  Clear();
  InputString.assign(kInputBlock, '\0');
  InputStringLength = kInputBlock;
  InputStringIndex = kInputBlock;  // used up: the first GetChar reads
  const bool reporting = OnProgress && StreamSize - StreamInitialPosition > 20480;
  FCallProgress = reporting;
  FProgress = 0;
  FProgressCounter = 500;
  if (reporting) OnProgress(rvprtfprStarting, 0);
  try {
    FErrorCode = ParseRTF();
  } catch (...) {
    FErrorCode = rtf_ec_Exception;
  }
  InputString.clear();
  InputString.shrink_to_fit();
  if (reporting) OnProgress(rvprtfprEnding, 0);
  Stream = nullptr;
  return FErrorCode == rtf_ec_OK;
}

bool TRVRTFReader::ReadFromFile(const String& AFileName)
{
  FErrorCode = rtf_ec_FileOpenError;
  std::unique_ptr<qvx::TFileStream> file;
  try {
    file = std::make_unique<qvx::TFileStream>(AFileName, qvx::fmOpenRead);
  } catch (const qvx::Exception&) {
    return false;
  }
  return ReadFromStream(*file);
}

bool TRVRTFReader::GetChar(unsigned char& c)
{
  if (UseLastChar) {
    UseLastChar = false;
    c = LastChar;
    return true;
  }
  if (InputStringIndex >= InputStringLength) {
    if (FCallProgress && --FProgressCounter <= 0) {
      FProgressCounter = 500;
      const std::int64_t span = StreamSize - StreamInitialPosition;
      const int percent = span > 0 ? static_cast<int>((Stream->Position() - StreamInitialPosition) * 100 / span) : 0;
      if (percent != FProgress) {
        FProgress = percent;
        OnProgress(rvprtfprRunning, percent);
      }
    }
    InputStringLength = Stream->Read(InputString.data(), kInputBlock);
    InputStringIndex = 0;
    if (InputStringLength == 0) return false;
  }
  c = static_cast<unsigned char>(InputString[InputStringIndex++]);
  LastChar = c;
  return true;
}

bool TRVRTFReader::IsEndOfStream()
{
  return !UseLastChar && InputStringIndex >= InputStringLength && Stream->Position() >= StreamSize;
}

TRVRTFErrorCode TRVRTFReader::ParseRTF()
{
  int hexDigits = 0, hexValue = 0;
  unsigned char c;
  while (!IsEndOfStream()) {
    if (!GetChar(c)) break;
    if (cGroup < 0) return rtf_ec_StackUnderflow;
    TRVRTFErrorCode ec = rtf_ec_OK;
    if (FRTFState.ris == risBin) {
      ec = ParseChar(c);
      if (ec != rtf_ec_OK) return ec;
      continue;
    }
    switch (c) {
      case '\r':
      case '\n': continue;
      case '\\': ec = ReadControlWord(); break;
      case '{':
        SkipNext = 0;
        if (cGroup >= qvx::kMaxRTFGroupDepth)  // deeper groups are skipped whole
          SkipDeepGroup();
        else
          ec = PushState();
        break;
      case '}':
        SkipNext = 0;
        ec = PopState();
        if (ec == rtf_ec_OK && cGroup == 0) goto ending;
        break;
      default:
        if (FRTFState.ris == risNorm) {
          if (SkipNext > 0)
            --SkipNext;
          else
            ec = ParseChar(c);
        } else if (FRTFState.ris == risHex) {
          if (!IsHexDigit(c)) return rtf_ec_InvalidHex;
          hexValue = hexValue * 16 + qvx::HexDigitValue(c);
          if (++hexDigits == 2) {
            const auto b = static_cast<unsigned char>(hexValue);
            hexDigits = hexValue = 0;
            FRTFState.ris = risNorm;
            if (SkipNext > 0)
              --SkipNext;
            else
              ec = ParseChar(b);
          }
        } else {
          return rtf_ec_Assertion;
        }
    }
    if (ec != rtf_ec_OK) return ec;
  }
ending:
  UpdateMarker();
  for (int i = CurrentNestingLevel; i > 0; --i) {
    bool processed = true;
    if (OnTable) OnTable(rvf_tbl_TableForcedEnd, processed);
  }
  CurrentNestingLevel = 0;
  FColorTable.DeleteLastColor();
  if (cGroup < 0) return rtf_ec_StackUnderflow;
  if (cGroup > 0) {
    // A body cut short keeps its last run too: its builder keeps what was read.
    if (!Text.empty() || !TextW.empty()) (void)AddChar(0, false, false);
    return rtf_ec_UnmatchedBrace;
  }
  if (!Text.empty()) return AddChar(0, true, true);
  return rtf_ec_OK;
}

void TRVRTFReader::SkipDeepGroup()
{
  if (!FDeepGroupWarned) {
    Warn("Groups nested deeper than 512 levels were skipped");
    FDeepGroupWarned = true;
  }
  int depth = 1;
  unsigned char c;
  while (depth > 0 && GetChar(c)) {
    if (c == '\\') {
      if (!GetChar(c)) break;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    }
  }
}

TRVRTFErrorCode TRVRTFReader::PushState()
{
  FlushDestinationBytes();
  auto saved = std::make_unique<TRVRTFReaderState>();
  saved->Assign(FRTFState);
  SaveList.push_back(std::move(saved));
  FRTFState.ris = risNorm;
  ++cGroup;
  if (FRTFState.rds == rdsStyleSheet) {
    FStyleSheet.AddParaEntry(0);
    FRTFState.rds = rdsStyleSheetEntry;
    FTmpString.clear();
  }
  return rtf_ec_OK;
}

TRVRTFErrorCode TRVRTFReader::PopState()
{
  if (SaveList.empty()) return rtf_ec_StackUnderflow;
  FlushDestinationBytes();
  TRVRTFReaderState& saved = *SaveList.back();
  TRVRTFReaderState& cur = FRTFState;
  const bool outermost = SaveList.size() == 1;
  if (cur.rds == rdsStyleSheetEntry && saved.rds == rdsStyleSheet && !FStyleSheet.Empty()) {
    FStyleSheet.Last().FParaProps = cur.FParaProps;
    FStyleSheet.Last().FCharProps = cur.FCharProps;
  }
  if (cur.rds == rdsFldInst) {
    const StringView code = TrimmedView(cur.FFieldCode.Get());
    if (saved.rds == rdsFldInst || IsHyperlinkField(code) || IsMergeField(code)) saved.FFieldCode = cur.FFieldCode;
    saved.FFieldInserted = cur.FFieldInserted;
  }
  const bool noteEnds = cur.FInNote && !saved.FInNote;
  const bool boxEnds = cur.FInTextBox && !saved.FInTextBox;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (cur.rds == rdsNorm || cur.rds == rdsHTMLTag) {
    if (noteEnds || boxEnds) {
      ec = AddChar(13, false, false);
      Position = rtf_ts_ContinuePara;
    } else if (ProcessFinalPar && outermost) {
      ec = AddChar(13, false, false);
    } else {
      ec = AddChar(0, false, false);
    }
    if (ec != rtf_ec_OK) return ec;
  }
  if (outermost) {
    UpdateMarker();
    if (OnEndParsing) OnEndParsing();
  }
  if (cur.rds != saved.rds) {
    ec = EndGroupAction(cur.rds, saved);
    if (ec != rtf_ec_OK) return ec;
  }
  if (cur.FHFType != saved.FHFType && cur.FHFType != rtf_hf_MainText && OnHeaderFooter) {
    for (; CurrentNestingLevel > 0; --CurrentNestingLevel)
      if (!DoTableEvent(rvf_tbl_TableEnd)) break;
    CurrentNestingLevel = 0;
    bool supported = true;
    OnHeaderFooter(cur.FHFType, false, supported);
  }
  if (cur.rds == rdsFldInst || (cur.rds == rdsFldTextFromResult && saved.rds == rdsFldTextFromResult)) {
    if (cur.FFieldInserted) saved.FFieldInserted = true;
    if (cur.FFieldNeedCollectText) {
      saved.FFieldNeedCollectText = true;
      saved.FFieldCode = cur.FFieldCode;
    }
    if (saved.rds == cur.rds && !saved.FFieldTextCharProps && cur.FFieldTextCharProps)
      saved.FFieldTextCharProps = std::make_unique<TRVRTFCharProperties>(*cur.FFieldTextCharProps);
  }
  const TRTFrds closing = cur.rds;
  cur.Assign(saved);
  if (noteEnds || boxEnds) {
    for (; CurrentNestingLevel > 0; --CurrentNestingLevel) {
      bool processed = true;
      if (OnTable) OnTable(rvf_tbl_TableForcedEnd, processed);
      if (!processed) break;
    }
    CurrentNestingLevel = cur.FParaProps.FInTable ? cur.FParaProps.FNestingLevel : 0;
    if (noteEnds && OnNote) OnNote(rtf_ne_End, Position);
    if (boxEnds && OnTextBox) OnTextBox(rtf_tbe_End, Position, FShape ? FShape->Box : TRVRTFTextBox());
  }
  if (closing == rdsPN && FMarkerProps) {
    cur.FParaProps.FMarkerProps = std::move(FMarkerProps);
  }
  SaveList.pop_back();
  --cGroup;
  return rtf_ec_OK;
}

TRVRTFErrorCode TRVRTFReader::ReadControlWord()
{
  lParam = 0;
  if (IsEndOfStream()) return rtf_ec_EndOfFile;
  unsigned char c;
  if (!GetChar(c)) return rtf_ec_EndOfFile;
  if (!std::isalpha(c)) return TranslateKeyword(std::string(1, static_cast<char>(c)), 0, false);
  std::string keyword(1, static_cast<char>(c));
  bool more = GetChar(c);
  while (more && std::isalpha(c)) {
    if (keyword.size() < 64) keyword += static_cast<char>(c);  // longer words are unknown anyway
    more = GetChar(c);
  }
  bool negative = false, fParam = false, overflow = false;
  std::int64_t value = 0;
  if (more && c == '-') {
    negative = true;
    more = GetChar(c);
  }
  while (more && std::isdigit(c)) {
    fParam = true;
    value = value * 10 + (c - '0');
    if (value > 0x7FFFFFFF) {
      overflow = true;
      value = 0;
    }
    more = GetChar(c);
  }
  if (more && c != ' ') UngetChar();
  int param = overflow ? 0 : static_cast<int>(value);
  if (negative) param = -param;
  lParam = param;
  return TranslateKeyword(keyword, param, fParam);
}

TRVRTFErrorCode TRVRTFReader::TranslateKeyword(const std::string& Keyword, int Param, bool fParam)
{
  if (OnTranslateKeyword) {
    std::string text;
    bool doDefault = true;
    OnTranslateKeyword(Keyword, Param, fParam, text, doDefault);
    for (char b : text)
      if (auto ec = ParseChar(static_cast<unsigned char>(b)); ec != rtf_ec_OK) return ec;
    if (!doDefault) return rtf_ec_OK;
  }
  const TRVRTFsymbol* sym = FindKeyword(Keyword);
  if (!sym) {
    if (fSkipDestIfUnk) FRTFState.rds = rdsSkip;
    fSkipDestIfUnk = false;
    return rtf_ec_OK;
  }
  if (sym->Kwd != rtf_kwd_Dest) fSkipDestIfUnk = false;
  const TRTFrds rds = FRTFState.rds;
  switch (sym->Kwd) {
    case rtf_kwd_Char:
      if (SkipNext > 0) {
        --SkipNext;
        return rtf_ec_OK;
      }
      return ParseChar(static_cast<unsigned char>(sym->Idx));
    case rtf_kwd_WideChar:
      if (SkipNext > 0) {
        --SkipNext;
        return rtf_ec_OK;
      }
      if (((rds == rdsNorm || rds == rdsHTMLTag) && OnNewUnicodeText) || rds == rdsFldInst ||
          rds == rdsFldTextFromResult)
        return ParseWideChar(static_cast<char16_t>(sym->DefValue));
      if (sym->Idx != 0) return ParseChar(static_cast<unsigned char>(sym->Idx));
      return rtf_ec_OK;
    case rtf_kwd_Dest: {
      const auto ec = ChangeDestination(sym->Idx, Param);
      fSkipDestIfUnk = false;
      return ec;
    }
    case rtf_kwd_Prop: {
      const int value = StoredValue(*sym, sym->UseDef || !fParam ? static_cast<int>(sym->DefValue) : Param);
      if (rds == rdsNorm && (sym->AffectTo == rtf_af_CharProp || sym->AffectTo == rtf_af_BothProp)) {
        SyncTableNesting(false);
        if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
      }
      return ApplyPropChange(sym->Idx, value);
    }
    case rtf_kwd_Spec: return ParseSpecialKeyword(sym->Idx);
  }
  return rtf_ec_BadTable;
}

TRVRTFErrorCode TRVRTFReader::ParseSpecialKeyword(int Action)
{
  const TRTFrds rds = FRTFState.rds;
  if ((rds == rdsSkip || rds == rdsUpr) && Action != sBin) return rtf_ec_OK;
  switch (Action) {
    case sBin:
      if (lParam > 0) {
        FRTFState.ris = risBin;
        cbBin = static_cast<int>(qvx::RTFBinBytes(lParam, qvx::kMaxRTFBinBytes));
      }
      return rtf_ec_OK;
    case sHex: FRTFState.ris = risHex; return rtf_ec_OK;
    case sSkipDest: fSkipDestIfUnk = true; return rtf_ec_OK;
    default: return rtf_ec_BadTable;
  }
}

// ---- destinations and text

String TRVRTFReader::AnsiToUnicode(std::string_view s, int CodePage) const { return AnsiToUnicodeCP(CodePage, s); }

int TRVRTFReader::GetCurrentCodePage() const
{
  const int index = FRTFState.FCharProps.FFontIndex;
  if (index >= 0 && index < FFontTable.Count()) {
    const int cp = FontCharsetToCodePage(FFontTable[index].Charset);
    if (cp != 0) return cp;
  }
  return FCodePage;
}

void TRVRTFReader::FlushTmpTo(String& Target, int CodePage)
{
  Target += AnsiToUnicode(FTmpString, CodePage);
  FTmpString.clear();
}

// A field instruction's and a marker text's bytes are gathered and decoded
// together, as body text is: a double-byte character comes as two escapes,
// and its second byte may be 0x5C. A group inside takes the bytes so far
// (a field's result may hold another field).
void TRVRTFReader::FlushDestinationBytes()
{
  if (FTmpString.empty()) return;
  TRVRTFReaderState& st = FRTFState;
  switch (st.rds) {
    case rdsFldTextFromResult: FlushTmpTo(FFieldResultText, FCodePage); return;
    case rdsFldInst: st.FFieldCode.Append(AnsiToUnicode(FTmpString, FFieldCodePage)); break;
    case rdsPNTextAfter:
    case rdsPNTextBefore:
      if (FMarkerProps)
        (st.rds == rdsPNTextAfter ? FMarkerProps->FTextAfter : FMarkerProps->FTextBefore) +=
            AnsiToUnicode(FTmpString, GetCurrentCodePage());
      break;
    default: return;
  }
  FTmpString.clear();
}

TRVRTFListLevel97* TRVRTFReader::CurrentListLevel()
{
  if (FRTFState.rds == rdsListLevel || FRTFState.rds == rdsListLevelText || FRTFState.rds == rdsListLevelNumbers) {
    if (FListTable.empty() || FListTable.back().Levels.empty()) return nullptr;
    return &FListTable.back().Levels.back();
  }
  TRVRTFListOverrideLevel97* o = CurrentOverrideLevel();
  return o ? &o->GetListLevel() : nullptr;
}

TRVRTFListOverrideLevel97* TRVRTFReader::CurrentOverrideLevel()
{
  if (FListOverrideTable.empty() || FListOverrideTable.back().Levels.empty()) return nullptr;
  return &FListOverrideTable.back().Levels.back();
}

TRVRTFErrorCode TRVRTFReader::ShapeDestination(int Target)
{
  TRVRTFReaderState& st = FRTFState;
  const TRTFrds rds = st.rds;
  if (rds == rdsShp && Target == dShpInst) {
    st.rds = rdsShpInst;
  } else if (rds == rdsShp && Target == dShpRslt) {
    // The result repeats the text of a box already read.
    st.rds = FShape->TextRead ? rdsSkip : rdsNorm;
  } else if (rds == rdsShpInst && Target == dSp) {
    // the property's name and value follow
  } else if (rds == rdsShpInst && (Target == dSn || Target == dSv)) {
    st.rds = Target == dSn ? rdsShpName : rdsShpValue;
    FShape->Text.clear();
  } else if (rds == rdsShpInst && Target == dShpTxt && !FShape->TextRead) {
    return StartTextBox();
  } else {
    st.rds = rdsSkip;  // pictures of properties, groups of shapes, drawing objects
  }
  return rtf_ec_OK;
}

TRVRTFErrorCode TRVRTFReader::PicturePropertyDestination(int Target)
{
  TRVRTFReaderState& st = FRTFState;
  if (st.rds == rdsPicProp && Target == dSp) {
    // the property's name and value follow
  } else if (st.rds == rdsPicProp && (Target == dSn || Target == dSv)) {
    st.rds = Target == dSn ? rdsPicPropName : rdsPicPropValue;
    FTmpString.clear();
    (Target == dSn ? FPicPropName : FPicPropValue).clear();
  } else {
    st.rds = rdsSkip;  // pictures and groups inside properties
  }
  return rtf_ec_OK;
}

TRVRTFErrorCode TRVRTFReader::StartTextBox()
{
  TRVRTFReaderState& st = FRTFState;
  FShape->TextRead = true;
  FShape->Finish();
  OnTextBox(rtf_tbe_Start, Position, FShape->Box);
  StartSubDocumentText();
  st.FInTextBox = true;
  return rtf_ec_OK;
}

void TRVRTFReader::StartSubDocumentText()
{
  TRVRTFReaderState& st = FRTFState;
  Position = rtf_ts_NewPara;
  st.rds = rdsNorm;
  st.FFieldCode.Clear();
  st.FParaProps.FInTable = false;
  st.FParaProps.FNestingLevel = 0;
  CurrentNestingLevel = 0;
}

void TRVRTFReader::ApplyShapeProp(int Prop, int Value)
{
  TShape& shape = *FShape;
  TRVRTFBoxPosition& position = shape.Box.BoxPosition;
  switch (Prop) {
    case pShpLeft: shape.Left = Value; break;
    case pShpTop: shape.Top = Value; break;
    case pShpRight: shape.Right = Value; break;
    case pShpBottom: shape.Bottom = Value; break;
    case pShpBx: position.HorizontalAnchor = static_cast<TRVHorizontalAnchor>(Value); break;
    case pShpBy: position.VerticalAnchor = static_cast<TRVVerticalAnchor>(Value); break;
    case pShpFBlwTxt: position.PositionInText = Value ? rvpitBelowText : rvpitAboveText; break;
    default: break;
  }
}

TRVRTFErrorCode TRVRTFReader::ChangeDestination(int Target, int)
{
  TRVRTFReaderState& st = FRTFState;
  const TRTFrds rds = st.rds;
  if (rds == rdsSkip || rds == rdsFldTextFromResult || rds == rdsHTMLTag) return rtf_ec_OK;
  if (rds == rdsUpr) {
    if (Target == dUd)
      for (auto it = SaveList.rbegin(); it != SaveList.rend(); ++it)
        if ((*it)->rds != rdsUpr) {
          st.rds = (*it)->rds;
          break;
        }
    return rtf_ec_OK;
  }
  if (rds == rdsShp || rds == rdsShpInst || rds == rdsShpName || rds == rdsShpValue) return ShapeDestination(Target);
  if (rds == rdsPicProp || rds == rdsPicPropName || rds == rdsPicPropValue) return PicturePropertyDestination(Target);
  auto headerFooter = [&](TRVRTFHeaderFooterType kind) {
    if (FHFRead[kind]) {
      st.rds = rdsSkip;
      return;
    }
    st.FHFType = kind;
    FHFRead[kind] = true;
    bool supported = true;
    if (OnHeaderFooter) OnHeaderFooter(kind, true, supported);
    if (!OnHeaderFooter || !supported) st.rds = rdsSkip;
  };
  switch (Target) {
    case dShp:
      // Only text boxes of the body's flow are read as boxes; a shape inside
      // one keeps to what a reader without shapes does.
      if (!OnTextBox || rds != rdsNorm || st.FInTextBox || FShape) break;
      if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
      FShape = std::make_unique<TShape>();
      st.rds = rdsShp;
      break;
    case dShpInst: st.rds = rdsSkip; break;
    case dShpTxt:
    case dShpRslt:
    case dSp:
    case dSn:
    case dSv: break;  // outside a shape read as text, as unknown groups are
    case dShpPict: st.rds = rds == rdsFldInst ? rdsSkip : rdsShpPict; break;
    case dNonShpPict: st.rds = rds == rdsFldInst || ShpPictInserted ? rdsSkip : rdsNorm; break;
    case dPict:
      if (rds == rdsFldInst) {
        st.rds = rdsSkip;
        break;
      }
      if (FPicture) return rtf_ec_InvalidPicture;
      if (OnNewPicture) {
        FPicture = std::make_unique<TRVRTFPicture>();
        FPicture->FShpPict = rds == rdsShpPict;
      }
      st.rds = rdsPict;
      PicHexStrt = false;
      PicHexVal = 0;
      break;
    case dFontTbl: FFontTable.Clear(); st.rds = rdsFontTable; break;
    case dStyleSheet:
      FStyleSheet.Clear();
      st.rds = OnStyleSheet ? rdsStyleSheet : rdsSkip;
      break;
    case dColorTbl:
      FColorTable.Clear();
      FColorTable.Add(rtfAutoColor);
      st.rds = rdsColorTable;
      break;
    case dBkmkStart:
      if (rds == rdsNorm)
        if (auto ec = AddChar(0, true, true); ec != rtf_ec_OK) return ec;
      FBmkStartName.clear();
      st.rds = rdsBmkStart;
      FTmpString.clear();
      break;
    case dInfo: st.rds = rdsInfo; break;
    case dAuthor:
    case dTitle:
    case dPicProp: st.rds = rds == rdsPict && FPicture ? rdsPicProp : rdsSkip; break;
    case dDocComm:
      if (rds == rdsInfo) {
        st.rds = Target == dAuthor ? rdsAuthor : Target == dTitle ? rdsTitle : rdsDocComm;
        FTmpString.clear();
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dField:
      if (rds == rdsNorm)
        if (auto ec = AddChar(0, true, true); ec != rtf_ec_OK) return ec;
      st.rds = rdsField;
      break;
    case dFldInst:
      if (rds == rdsField) {
        st.FFieldCode.Clear();
        st.FFieldInserted = false;
        FFieldPictureIncluded = false;
        FInvalidFieldPicture.reset();
        st.rds = rdsFldInst;
        FTmpString.clear();
        FFieldCodePage = FFontTable.Empty() ? FCodePage : GetCurrentCodePage();
      }
      break;
    case dFldRslt:
      if (st.FFieldInserted) {
        st.FFieldInserted = false;
        st.rds = rdsSkip;
      } else if (st.FFieldNeedCollectText) {
        st.FFieldNeedCollectText = false;
        st.rds = rdsFldTextFromResult;
        FTmpString.clear();
        FFieldResultText.clear();
      } else {
        st.rds = rdsNorm;
      }
      break;
    case dNestTableProps: st.rds = rdsNorm; break;
    case dHeader:
    case dHeaderR: headerFooter(rtf_hf_Header); break;
    case dFooter:
    case dFooterR: headerFooter(rtf_hf_Footer); break;
    case dHeaderL: headerFooter(rtf_hf_HeaderL); break;
    case dFooterL: headerFooter(rtf_hf_FooterL); break;
    case dHeaderF: headerFooter(rtf_hf_HeaderF); break;
    case dFooterF: headerFooter(rtf_hf_FooterF); break;
    case dFootnote:
      if (!OnNote || st.FInNote || st.FHFType != rtf_hf_MainText) {
        st.rds = rdsSkip;
        break;
      }
      if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
      OnNote(rtf_ne_Start, Position);
      StartSubDocumentText();
      st.FInNote = true;
      break;
    case dPnTxta:
    case dPnTxtb:
      st.rds = rds != rdsPN ? rdsSkip : Target == dPnTxta ? rdsPNTextAfter : rdsPNTextBefore;
      FTmpString.clear();
      break;
    case dMarkerText:
      // The marker as the writer drew it ("\'b7\tab", "1.\tab"). No list markers
      // are built from \pn or \ls yet, so it is read as text of the paragraph, as
      // a reader that does not interpret lists must, and the bullet or number stays.
      st.FInMarkerText = true;
      break;
    case dPn:
      st.rds = rdsPN;
      FMarkerProps = std::make_unique<TRVRTFMarkerProperties>();
      break;
    case dListTable: ClearLists(); st.rds = rdsListTable; break;
    case dList:
      if (rds == rdsListTable) {
        qvx::ChargeWork(1);  // a step of the list tables' loop
        AddList();
        st.rds = rdsList;
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dListName:
      if (rds == rdsList) st.rds = rdsListName;
      break;
    case dListLevel:
      // A list table opened inside a list empties the table the list was in.
      if (rds == rdsList && !FListTable.empty()) {
        FListTable.back().AddNew();
        st.rds = rdsListLevel;
      } else if (rds == rdsLOLevel) {
        st.rds = rdsLOListLevel;
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dLevelText:
    case dLevelNumbers:
      if (rds == rdsListLevel || rds == rdsLOListLevel) {
        TRVRTFListLevel97* level = CurrentListLevel();
        if (level) level->FDefinedProperties97 |= Target == dLevelText ? rtfmp_Text : rtfmp_Numbers;
        if (Target == dLevelText) {
          if (level) level->FText.clear();
          st.rds = rds == rdsListLevel ? rdsListLevelText : rdsLOListLevelText;
        } else {
          if (level) level->FNumbers.clear();
          st.rds = rds == rdsListLevel ? rdsListLevelNumbers : rdsLOListLevelNumbers;
        }
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dLOTable: ClearListOverrides(); st.rds = rdsLOTable; break;
    case dLO:
      if (rds == rdsLOTable) {
        qvx::ChargeWork(1);  // a step of the list tables' loop
        AddListOverride();
        st.rds = rdsLO;
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dLFOLevel:
      if (rds == rdsLO && !FListOverrideTable.empty() && FListOverrideTable.back().Levels.size() < MaxRTFListLevels) {
        FListOverrideTable.back().Levels.emplace_back();
        st.rds = rdsLOLevel;
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dObject:
      if (OnNewObject) {
        FObject = std::make_unique<TRVRTFObject>();
        st.rds = rdsObject;
      } else {
        st.rds = rdsNorm;
      }
      break;
    case dObjData:
      if (rds == rdsObject) {
        st.rds = rdsObjData;
        ObjectInserted = false;
        PicHexStrt = false;
        PicHexVal = 0;
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dResult: st.rds = ObjectInserted ? rdsSkip : rdsNorm; break;
    case dUpr: st.rds = rdsUpr; break;
    default: st.rds = rdsSkip; break;  // \htmltag and the destinations this reader does not keep
  }
  return rtf_ec_OK;
}

TRVRTFErrorCode TRVRTFReader::ParseChar(unsigned char b)
{
  TRVRTFReaderState& st = FRTFState;
  const bool binary = st.ris == risBin;
  if (binary && --cbBin < 1) st.ris = risNorm;
  switch (st.rds) {
    case rdsNorm:
      if (OnUpdateMarker && (b == 10 || b == 13)) {
        UpdateMarker();
        const auto ec = AddChar(b, true, true);
        UpdateMarker();
        return ec;
      }
      return AddChar(b, true, true);
    case rdsHTMLTag: return AddChar(b, true, true);
    case rdsFontTable:
      if (b != ';' && !FFontTable.Empty()) FTmpString += static_cast<char>(b);
      return rtf_ec_OK;
    case rdsColorTable:
      if (b == ';' && FColorTable.Count() < qvx::kMaxRTFColors) FColorTable.Add(rtfAutoColor);
      return rtf_ec_OK;
    case rdsStyleSheetEntry:
      if (b != ';') FTmpString += static_cast<char>(b);
      return rtf_ec_OK;
    case rdsPict:
      if (!FPicture) return rtf_ec_OK;
      if (binary) {
        FPicture->FData += static_cast<char>(b);
        return rtf_ec_OK;
      }
      return ReadPictureHex(b);
    case rdsObjData:
      if (!FObject) return rtf_ec_OK;
      if (binary) {
        FObject->FData += static_cast<char>(b);
        return rtf_ec_OK;
      }
      if (!IsHexDigit(b)) return rtf_ec_InvalidPicture;
      if (PicHexStrt) {
        FObject->FData += static_cast<char>(PicHexVal * 16 + qvx::HexDigitValue(b));
        PicHexStrt = false;
      } else {
        PicHexVal = static_cast<unsigned char>(qvx::HexDigitValue(b));
        PicHexStrt = true;
      }
      return rtf_ec_OK;
    case rdsFldTextFromResult:
      if (!st.FFieldTextCharProps) st.FFieldTextCharProps = std::make_unique<TRVRTFCharProperties>(st.FCharProps);
      [[fallthrough]];
    case rdsBmkStart:
    case rdsAuthor:
    case rdsTitle:
    case rdsDocComm:
    case rdsPicPropName:
    case rdsPicPropValue: FTmpString += static_cast<char>(b); return rtf_ec_OK;
    case rdsFldInst:
      FTmpString += static_cast<char>(b);
      if (!st.FFieldTextCharProps) st.FFieldTextCharProps = std::make_unique<TRVRTFCharProperties>(st.FCharProps);
      return rtf_ec_OK;
    case rdsPNTextAfter:
    case rdsPNTextBefore: FTmpString += static_cast<char>(b); return rtf_ec_OK;
    case rdsListName:
      if (!FListTable.empty()) FListTable.back().FName += static_cast<char>(b);
      return rtf_ec_OK;
    case rdsListLevelText:
    case rdsLOListLevelText:
      if (TRVRTFListLevel97* level = CurrentListLevel())
        level->FText += AnsiToUnicode(std::string(1, static_cast<char>(b)), GetCurrentCodePage());
      return rtf_ec_OK;
    case rdsListLevelNumbers:
    case rdsLOListLevelNumbers:
      if (TRVRTFListLevel97* level = CurrentListLevel()) level->FNumbers += static_cast<char>(b);
      return rtf_ec_OK;
    case rdsShpName:
    case rdsShpValue:
      if (FShape->Text.size() < TShape::kMaxText) FShape->Text += static_cast<char>(b);
      return rtf_ec_OK;
    default: return rtf_ec_OK;
  }
}

TRVRTFErrorCode TRVRTFReader::ReadPictureHex(unsigned char First)
{
  std::string block;
  bool high = true, any = false;
  unsigned char value = 0;
  unsigned char c = First;
  bool have = true;
  for (;;) {
    if (!have) break;
    if (c == ' ' || c == '\r' || c == '\n') {
      // spaces and line ends inside a run
    } else if (IsHexDigit(c)) {
      any = true;
      if (high) {
        value = static_cast<unsigned char>(qvx::HexDigitValue(c) << 4);
      } else {
        block += static_cast<char>(value | qvx::HexDigitValue(c));
        if (block.size() == kPictureBlock) {
          FPicture->FData += block;
          block.clear();
        }
      }
      high = !high;
    } else {
      UngetChar();
      break;
    }
    if (IsEndOfStream()) return rtf_ec_OK;  // the read ends as an unmatched brace
    have = GetChar(c);
  }
  FPicture->FData += block;
  return any ? rtf_ec_OK : rtf_ec_InvalidPicture;
}

TRVRTFErrorCode TRVRTFReader::ParseWideChar(char16_t c)
{
  TRVRTFReaderState& st = FRTFState;
  switch (st.rds) {
    case rdsNorm:
    case rdsHTMLTag:
      SyncTableNesting(true);
      if ((FSkipHiddenText && st.FCharProps.FHidden) || !OnNewUnicodeText) return rtf_ec_OK;
      if (!Text.empty())
        if (auto ec = FlushText(-1); ec != rtf_ec_OK) return ec;
      if (c != 0) TextW += c;
      return rtf_ec_OK;
    case rdsFontTable:
      if (c != u';' && !FFontTable.Empty()) {
        FlushTmpTo(FFontTable.Last().Name, FCodePage);
        FFontTable.Last().Name += c;
      }
      return rtf_ec_OK;
    case rdsStyleSheetEntry:
      if (!FStyleSheet.Empty()) {
        FlushTmpTo(FStyleSheet.Last().FName, FCodePage);
        FStyleSheet.Last().FName += c;
      }
      return rtf_ec_OK;
    case rdsBmkStart: FlushTmpTo(FBmkStartName, FCodePage); FBmkStartName += c; return rtf_ec_OK;
    case rdsAuthor: FlushTmpTo(FDocProps.FAuthor, FCodePage); FDocProps.FAuthor += c; return rtf_ec_OK;
    case rdsTitle: FlushTmpTo(FDocProps.FTitle, FCodePage); FDocProps.FTitle += c; return rtf_ec_OK;
    case rdsDocComm: FlushTmpTo(FDocProps.FComments, FCodePage); FDocProps.FComments += c; return rtf_ec_OK;
    case rdsPicPropName: FlushTmpTo(FPicPropName, FCodePage); FPicPropName += c; return rtf_ec_OK;
    case rdsPicPropValue: FlushTmpTo(FPicPropValue, FCodePage); FPicPropValue += c; return rtf_ec_OK;
    case rdsFldInst: FlushDestinationBytes(); st.FFieldCode.Append(StringView(&c, 1)); return rtf_ec_OK;
    case rdsFldTextFromResult: FlushTmpTo(FFieldResultText, FCodePage); FFieldResultText += c; return rtf_ec_OK;
    case rdsPNTextAfter:
    case rdsPNTextBefore:
      FlushDestinationBytes();
      if (FMarkerProps) (st.rds == rdsPNTextAfter ? FMarkerProps->FTextAfter : FMarkerProps->FTextBefore) += c;
      return rtf_ec_OK;
    case rdsListLevelText:
    case rdsLOListLevelText:
      if (TRVRTFListLevel97* level = CurrentListLevel()) level->FText += c;
      return rtf_ec_OK;
    default: return rtf_ec_OK;
  }
}

TRVRTFErrorCode TRVRTFReader::AddChar(unsigned char ch, bool CanCloseTables, bool Sync)
{
  if (Sync) SyncTableNesting(CanCloseTables);
  if (ch == 10) qvx::ChargeWork(1);  // a step per paragraph read
  if (FSkipHiddenText && FRTFState.FCharProps.FHidden) return rtf_ec_OK;
  if (FTabAsSeparateChar && ch == 9) {
    if (auto ec = FlushText(-1); ec != rtf_ec_OK) return ec;
    Text += '\t';
    return FlushText(-1);
  }
  if (ch == 0 || ch == 10 || ch == 13) {
    const int requested = ch == 10 ? rtf_ts_NewPara : ch == 13 ? rtf_ts_NewLine : -1;
    const auto ec = FlushText(requested);
    if (requested >= 0) Position = static_cast<TRVRTFPosition>(requested);
    return ec;
  }
  if (!TextW.empty())
    if (auto ec = FlushText(-1); ec != rtf_ec_OK) return ec;
  Text += static_cast<char>(ch);
  return rtf_ec_OK;
}

TRVRTFErrorCode TRVRTFReader::FlushText(int Requested)
{
  if (Text.empty() && TextW.empty() && !ForceEvenEmptyNewLine) {
    if (Position == rtf_ts_ContinuePara || Requested < 0) return rtf_ec_OK;
  }
  FRTFState.FParaProps.Finalize();
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (OnNewUnicodeText && !TextW.empty()) {
    ec = Guarded([&] { OnNewUnicodeText(TextW, Position); });
  } else if (OnNewText) {
    const int font = FRTFState.FCharProps.FFontIndex;
    if (font >= 0 && font < FFontTable.Count() && (FFontTable[font].Charset == 254 || FFontTable[font].Charset == 77)) {
      const bool pc = FFontTable[font].Charset == 254;
      for (char& b : Text) b = static_cast<char>(pc ? Pc437To1252(static_cast<unsigned char>(b)) : MacTo1252(static_cast<unsigned char>(b)));
    }
    if (!Text.empty() || Position != rtf_ts_ContinuePara) ec = Guarded([&] { OnNewText(Text, Position); });
  }
  Text.clear();
  TextW.clear();
  AfterTableRow = false;
  Position = rtf_ts_ContinuePara;
  return ec;
}

// ---- group ends, pictures, fields, tables

TRVRTFErrorCode TRVRTFReader::EndGroupAction(TRTFrds Closing, TRVRTFReaderState& Saved)
{
  switch (Closing) {
    case rdsShp: FShape.reset(); return rtf_ec_OK;
    case rdsShpName: FShape->Name = FShape->Text; return rtf_ec_OK;
    case rdsShpValue: {
      int value = 0;
      if (ShapeNumber(FShape->Text, value)) FShape->SetProperty(FShape->Name, value);
      return rtf_ec_OK;
    }
    case rdsFontTable:
      if (!FFontTable.Empty()) FlushTmpTo(FFontTable.Last().Name, FCodePage);
      FTmpString.clear();
      FFontTable.RemoveCharsetSuffixes();
      // Text that names no font is in the default one; no \f before the
      // table could name one.
      DefFontIndex = FFontTable.GetFontIndex(DefFontNumber, DefFontNumber);
      for (const auto& state : SaveList) state->FCharProps.FFontIndex = DefFontIndex;
      return rtf_ec_OK;
    case rdsStyleSheet:
      FStyleSheet.CalculateLinks();
      FStyleSheet.Adjust();
      if (OnStyleSheet) OnStyleSheet();
      return rtf_ec_OK;
    case rdsStyleSheetEntry:
      if (!FStyleSheet.Empty()) FlushTmpTo(FStyleSheet.Last().FName, FCodePage);
      FTmpString.clear();
      return rtf_ec_OK;
    case rdsPict: return PictureEnd();
    case rdsObject: FObject.reset(); return rtf_ec_OK;
    case rdsObjData: {
      SyncTableNesting(false);
      if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
      TRVRTFErrorCode ec = rtf_ec_OK;
      if (OnNewObject && FObject) {
        FRTFState.FParaProps.Finalize();
        ec = Guarded([&] { OnNewObject(*FObject, Position, ObjectInserted); });
        Position = rtf_ts_ContinuePara;
      }
      AfterTableRow = false;
      return ec;
    }
    case rdsBmkStart:
      FlushTmpTo(FBmkStartName, FCodePage);
      if (OnBookmarkStart) OnBookmarkStart(FBmkStartName);
      FBmkStartName.clear();
      return rtf_ec_OK;
    case rdsAuthor: FlushTmpTo(FDocProps.FAuthor, FCodePage); return rtf_ec_OK;
    case rdsTitle: FlushTmpTo(FDocProps.FTitle, FCodePage); return rtf_ec_OK;
    case rdsDocComm: FlushTmpTo(FDocProps.FComments, FCodePage); return rtf_ec_OK;
    case rdsPicPropName: FlushTmpTo(FPicPropName, FCodePage); return rtf_ec_OK;
    case rdsPicPropValue:
      FlushTmpTo(FPicPropValue, FCodePage);
      if (FPicture) FPicture->SetProperty(qvx::StringToUtf8(FPicPropName), FPicPropValue);
      return rtf_ec_OK;
    case rdsField: return FieldEnd();
    case rdsFldInst: return ProcessFieldInstruction();
    case rdsFldTextFromResult:
      if (OnField) {
        FlushTmpTo(FFieldResultText, FCodePage);
        if (FRTFState.FFieldTextCharProps) FRTFState.FCharProps = *FRTFState.FFieldTextCharProps;
        TRVRTFFieldResultMode mode = rtf_frm_Insert;
        OnField(FRTFState.FFieldCode.Get(), FFieldResultText, Position, false, mode);
      }
      FFieldResultText.clear();
      FTmpString.clear();
      return rtf_ec_OK;
    case rdsListLevelText:
    case rdsLOListLevelText:
      if (TRVRTFListLevel97* level = CurrentListLevel(); level && !level->FText.empty())
        level->FText.resize(std::min<std::size_t>(level->FText.size(), 1 + level->FText[0]));
      return rtf_ec_OK;
    default: (void)Saved; return rtf_ec_OK;
  }
}

std::unique_ptr<TRVGraphic> TRVRTFReader::LoadPictureGraphic()
{
  TRVRTFPicture& p = *FPicture;
  std::unique_ptr<TRVGraphic> g;
  switch (p.FType) {
    case rtf_pict_WMF:
      // Kept as the metafile bytes; its size comes from the picture's own fields.
      if (p.FPicW > 0 && p.FPicH > 0) {
        const double unit = p.FMetafileMapMode == 1 ? PixelsPerInch : 2540.0;
        p.SuggestedWidthTw = static_cast<int>(std::lround(p.FPicW / unit * 1440));
        p.SuggestedHeightTw = static_cast<int>(std::lround(p.FPicH / unit * 1440));
        g = std::make_unique<TRVGraphic>();
        g->Type = rvgtMetafile;
        g->Bytes = p.FData;
        g->Width = static_cast<int>(std::lround(p.SuggestedWidthTw / 15.0));
        g->Height = static_cast<int>(std::lround(p.SuggestedHeightTw / 15.0));
        // A metafile that only wraps a bitmap is replaced by that bitmap.
        if (ExtractMetafileBitmaps)
          if (auto bitmap = ExtractBitmapFromMetafile(p.FData)) g = std::move(bitmap);
      }
      break;
    case rtf_pict_DIB:
      if (p.FData.size() > 14) {
        std::string& d = p.FData;
        const auto size = static_cast<std::uint32_t>(d.size());
        d[0] = 'B';
        d[1] = 'M';
        for (int i = 0; i < 4; ++i) d[2 + i] = static_cast<char>(size >> (8 * i));
        std::fill(d.begin() + 6, d.begin() + 10, '\0');
        const std::uint32_t pixels = DibPixelOffset(d);
        for (int i = 0; i < 4; ++i) d[10 + i] = static_cast<char>(pixels >> (8 * i));
        g = LoadGraphicFromData(d);
        if (g && g->Type != rvgtBitmap) g.reset();
      }
      break;
    case rtf_pict_MacPict: g = PictAsSvg(p.FData, p.FPicW, p.FPicH); break;
    case rtf_pict_DDB:
      g = DeviceBitmapOf(p.FData, p.FPicW, p.FPicH, p.FWBMBitsPixel, p.FWBMPlanes, p.FWBMWidthBytes);
      break;
    case rtf_pict_EMF:
    case rtf_pict_PNG:
    case rtf_pict_JPEG: {
      g = LoadGraphicFromData(p.FData);
      const TRVGraphicType want = p.FType == rtf_pict_PNG ? rvgtPNG : p.FType == rtf_pict_JPEG ? rvgtJPEG : rvgtMetafile;
      if (g && g->Type != want) g.reset();
      break;
    }
    default: break;
  }
  if (p.FPicWGoalTw != 0 && p.FPicHGoalTw != 0) {
    p.SuggestedWidthTw = p.FPicWGoalTw;
    p.SuggestedHeightTw = p.FPicHGoalTw;
  }
  return g;
}

TRVRTFErrorCode TRVRTFReader::InsertPicture(std::unique_ptr<TRVGraphic> Graphic)
{
  bool inserted = false;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (FPicture && FPicture->FHorizRule && OnNewHorizontalLine) {
    // Word's horizontal rule: a line as high as the picture, in its fill.
    const TRVRTFPicture& p = *FPicture;
    const std::int64_t heightTw = std::int64_t{p.FPicHGoalTw} * p.FPicScaleY / 100;
    const int widthEMU = heightTw > 0 ? ClampedEMU(heightTw) : kEMUPerPixel;
    FRTFState.FParaProps.Finalize();
    SyncTableNesting(true);
    ec = Guarded([&] { OnNewHorizontalLine(p.FHorizRuleColor, !p.FHorizRuleFlat, widthEMU); });
    if (p.FShpPict) ShpPictInserted = true;
    Position = rtf_ts_NewPara;
    return ec;
  }
  if (OnNewPicture) {
    FRTFState.FParaProps.Finalize();
    SyncTableNesting(true);
    ec = Guarded([&] { OnNewPicture(FPicture.get(), std::move(Graphic), Position, String(), inserted); });
    if (FPicture && FPicture->FShpPict) ShpPictInserted = inserted;
    if (inserted) Position = rtf_ts_ContinuePara;
  }
  if (ec == rtf_ec_OK && !inserted && OnNewPicture && FInvalidFieldPicture) {
    FRTFState.FParaProps.Finalize();
    bool took = false;
    OnNewPicture(nullptr, std::move(FInvalidFieldPicture), Position, String(), took);
    Position = rtf_ts_ContinuePara;
  }
  return ec;
}

TRVRTFErrorCode TRVRTFReader::PictureEnd()
{
  SyncTableNesting(false);
  if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (!FFieldPictureIncluded) {
    if (!FPicture) {
      if (OnNewPicture) return rtf_ec_InvalidPicture;
      return rtf_ec_OK;
    }
    std::unique_ptr<TRVGraphic> graphic;
    if (FPicture->FType != rtf_pict_PmMetafile) {
      graphic = LoadPictureGraphic();
      // An unreadable shape picture is left to the builder, which drops it
      // for the plain picture written beside it.
      if (!graphic && !FPicture->FShpPict) {
        Warn("A picture that could not be read was replaced by the invalid-picture image");
        graphic = CreateInvalidPicture();
      }
    }
    ec = InsertPicture(std::move(graphic));
  }
  FPicture.reset();
  FInvalidFieldPicture.reset();
  AfterTableRow = false;
  return ec;
}

TRVRTFErrorCode TRVRTFReader::FieldEnd()
{
  if (OnNewPicture && FInvalidFieldPicture) {
    FRTFState.FParaProps.Finalize();
    SyncTableNesting(true);
    bool inserted = false;
    OnNewPicture(nullptr, std::move(FInvalidFieldPicture), Position, String(), inserted);
    Position = rtf_ts_ContinuePara;
  }
  FRTFState.FFieldCode.Clear();
  FFieldPictureIncluded = false;
  FInvalidFieldPicture.reset();
  AfterTableRow = false;
  return rtf_ec_OK;
}

TRVRTFErrorCode TRVRTFReader::ProcessFieldInstruction()
{
  const String code = Trimmed(FRTFState.FFieldCode.Get());
  FFieldError = rtf_ec_OK;
  (void)(ReadIncludePictureField(code) || ReadSymbolField(code) || ReadSeqField(code) || ReadPageField(code) ||
         ReadDocPropertyField(code) || ReadTOCField(code) || ReadOtherField(code));
  return FFieldError;
}

bool TRVRTFReader::ReadIncludePictureField(const String& Code)
{
  if (!OnNewPicture) return false;
  StringView c = Code;
  if (!c.empty() && c[0] == u'\\') c.remove_prefix(1);
  const String upper = Upper(c);
  if (!upper.starts_with(u"INCLUDEPICTURE") && !upper.starts_with(u"IMPORT")) return false;
  String name = GetFieldCommandValue(c);
  for (std::size_t at = name.find(u"\\\\"); at != String::npos; at = name.find(u"\\\\", at + 1)) name.erase(at, 1);
  // No file is opened for a name the message gives: only a handler may answer.
  std::unique_ptr<TRVGraphic> graphic;
  bool invalid = false;
  if (OnImportPicture) {
    try {
      OnImportPicture(name, graphic, invalid);
    } catch (...) {
      graphic.reset();
    }
  }
  if (graphic && graphic->Width == 0 && graphic->Height == 0) graphic.reset();
  if (!graphic) return false;
  if (invalid) {
    FInvalidFieldPicture = std::move(graphic);
    return false;
  }
  SyncTableNesting(true);
  FRTFState.FParaProps.Finalize();
  bool inserted = false;
  OnNewPicture(nullptr, std::move(graphic), Position, name, inserted);
  AfterTableRow = false;
  Position = rtf_ts_ContinuePara;
  FFieldPictureIncluded = true;
  FRTFState.FFieldInserted = true;
  return true;
}

bool TRVRTFReader::ReadSymbolField(const String& Code)
{
  if (!Code.starts_with(u"SYMBOL")) return false;
  const String rest = Trimmed(StringView(Code).substr(std::min<std::size_t>(7, Code.size())));
  const std::size_t space = rest.find(u' ');
  if (space == String::npos) return false;
  int code = 0;
  // A code or size that is no number leaves the field to its result.
  if (!ParseDecimal(StringView(rest).substr(0, space), code) || code < 0) return false;
  String fontName;
  if (const std::size_t f = rest.find(u"\\f "); f != String::npos) {
    std::size_t at = f + 3;
    while (at < rest.size() && rest[at] == u' ') ++at;
    if (at < rest.size() && rest[at] == u'"') {
      const std::size_t close = rest.find(u'"', at + 1);
      if (close == String::npos) return false;
      fontName = rest.substr(at + 1, close - at - 1);
    } else {
      const std::size_t end = rest.find(u' ', at);
      fontName = rest.substr(at, end == String::npos ? String::npos : end - at);
    }
  }
  const bool unicode = rest.find(u"\\u") != String::npos;
  int sizeDouble = -1;
  if (const std::size_t s = rest.find(u"\\s "); s != String::npos) {
    std::size_t at = s + 3;
    while (at < rest.size() && rest[at] == u' ') ++at;
    const std::size_t end = std::min(rest.find(u' ', at), rest.size());
    double points = 0;
    if (!ParseNumber(StringView(rest).substr(at, end - at), points) || points < 0 || points > 1e6) return false;
    sizeDouble = static_cast<int>(std::nearbyint(points * 2));
  }
  TRVRTFCharProperties& cp = FRTFState.FCharProps;
  const TRVRTFCharProperties keep = cp;
  if (sizeDouble > 0) cp.FSizeDoubleNormal = sizeDouble;
  if (!fontName.empty()) cp.FFontNameDef = fontName;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (unicode) {
    TRTFrds target = rdsNorm;
    for (auto it = SaveList.rbegin(); it != SaveList.rend(); ++it)
      if ((*it)->rds != rdsField && (*it)->rds != rdsFldInst) {
        target = (*it)->rds;
        break;
      }
    const TRTFrds here = FRTFState.rds;
    FRTFState.rds = target;
    if (code <= 0xFFFF) {
      ec = ParseWideChar(static_cast<char16_t>(code));
    } else if (code <= 0x10FFFF) {
      ec = ParseWideChar(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      if (ec == rtf_ec_OK) ec = ParseWideChar(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
    if (ec == rtf_ec_OK) ec = AddChar(0, true, true);
    FRTFState.rds = here;
  } else if (code <= 255) {
    const TRTFrds here = FRTFState.rds;
    FRTFState.rds = rdsNorm;
    ec = AddChar(static_cast<unsigned char>(code), true, true);
    if (ec == rtf_ec_OK) ec = AddChar(0, true, true);
    FRTFState.rds = here;
  }
  cp.FSizeDoubleNormal = keep.FSizeDoubleNormal;
  cp.FFontNameDef = keep.FFontNameDef;
  cp.FIsCS = keep.FIsCS;
  // The character is the field's text: its result (the same character as the
  // writer drew it) is skipped.
  if (unicode ? code <= 0x10FFFF : code <= 255) FRTFState.FFieldInserted = true;
  FFieldError = ec;
  return true;
}

bool TRVRTFReader::ReadSeqField(const String& Code)
{
  if (!Code.starts_with(u"SEQ")) return false;
  int start, len;
  String id = GetFieldCommandValueEx(Code, start, len, true);
  String rest = Code.substr(3);
  if (len > 0) rest = Code.substr(3, static_cast<std::size_t>(start - 1 - 3)) + Code.substr(static_cast<std::size_t>(start - 1 + len));
  TRVRTFSeqType type = rtf_seqDecimal;
  static constexpr std::pair<std::u16string_view, TRVRTFSeqType> kTypes[] = {{u"alphabetic", rtf_seqLowerAlpha},
                                                                            {u"ALPHABETIC", rtf_seqUpperAlpha},
                                                                            {u"roman", rtf_seqLowerRoman},
                                                                            {u"ROMAN", rtf_seqUpperRoman}};
  bool found = false;
  for (const char16_t* prefix : {u"\\* ", u"\\*"}) {
    for (auto [word, t] : kTypes)
      if (rest.find(String(prefix) + String(word)) != String::npos) {
        type = t;
        found = true;
        break;
      }
    if (found) break;
  }
  bool reset = false;
  int startFrom = 0;
  if (const std::size_t r = rest.find(u"\\r "); r != String::npos) {
    std::size_t at = r + 3;
    while (at < rest.size() && rest[at] == u' ') ++at;
    std::size_t end = at;
    while (end < rest.size() && end - at < 9 && rest[end] >= u'0' && rest[end] <= u'9') ++end;
    if (end > at) {
      reset = true;
      ParseDecimal(StringView(rest).substr(at, end - at), startFrom);
    }
  }
  if (!OnNewSeq) return false;
  FRTFState.FParaProps.Finalize();
  OnNewSeq(Position, id, type, reset, startFrom);
  Position = rtf_ts_ContinuePara;
  FRTFState.FFieldInserted = true;
  AfterTableRow = false;
  return true;
}

bool TRVRTFReader::ReadPageField(const String& Code)
{
  if (Code.starts_with(u"PAGEREF")) return false;
  bool count;
  String rest;
  if (Code.starts_with(u"NUMPAGES")) {
    count = true;
    rest = Code.substr(8);
  } else if (Code.starts_with(u"PAGE")) {
    count = false;
    rest = Code.substr(4);
  } else {
    return false;
  }
  TRVRTFPageNumberType type = rtf_pntDefault;
  static constexpr std::pair<std::u16string_view, TRVRTFPageNumberType> kTypes[] = {
      {u"ROMAN", rtf_pntUpperRoman},      {u"roman", rtf_pntLowerRoman},   {u"ALPHABETIC", rtf_pntUpperAlpha},
      {u"alphabetic", rtf_pntLowerAlpha}, {u"ArabicDash", rtf_pntDecimalDash}, {u"Arabic", rtf_pntDecimal}};
  bool found = false;
  for (const char16_t* prefix : {u"\\* ", u"\\*"}) {
    for (auto [word, t] : kTypes)
      if (rest.find(String(prefix) + String(word)) != String::npos) {
        type = t;
        found = true;
        break;
      }
    if (found) break;
  }
  const auto& event = count ? OnNewPageCount : OnNewPageNumber;
  if (!event) return false;
  FRTFState.FParaProps.Finalize();
  event(Position, type);
  Position = rtf_ts_ContinuePara;
  FRTFState.FFieldInserted = true;
  AfterTableRow = false;
  return true;
}

bool TRVRTFReader::ReadTOCField(const String& Code)
{
  if (!OnNewTOC || !(Code == u"TOC" || Code.starts_with(u"TOC "))) return false;
  // \o "1-N" lists outline levels 1 to N; without it Word lists 1 to 9.
  int maxLevel = 9;
  if (const std::size_t o = Code.find(u"\\o \""); o != String::npos) {
    const std::size_t dash = Code.find(u'-', o);
    const std::size_t close = Code.find(u'"', o + 4);
    if (dash != String::npos && close != String::npos && dash < close && dash + 1 < close &&
        Code[dash + 1] >= u'1' && Code[dash + 1] <= u'9')
      maxLevel = Code[dash + 1] - u'0';
  }
  FRTFState.FParaProps.Finalize();
  OnNewTOC(Position, maxLevel);
  Position = rtf_ts_ContinuePara;
  FRTFState.FFieldInserted = true;
  AfterTableRow = false;
  return true;
}

bool TRVRTFReader::ReadDocPropertyField(const String& Code)
{
  if (!Code.starts_with(u"DOCPROPERTY") || GetFieldCommandValue(Code) != u"Pages" || !OnNewPageCount) return false;
  FRTFState.FParaProps.Finalize();
  OnNewPageCount(Position, rtf_pntDecimal);
  Position = rtf_ts_ContinuePara;
  FRTFState.FFieldInserted = true;
  AfterTableRow = false;
  return true;
}

bool TRVRTFReader::ReadOtherField(const String& Code)
{
  if (!OnField) return false;
  TRVRTFReaderState& st = FRTFState;
  const TRVRTFCharProperties keep = st.FCharProps;
  if (st.FFieldTextCharProps) st.FCharProps = *st.FFieldTextCharProps;
  TRVRTFFieldResultMode mode = rtf_frm_Insert;
  OnField(Code, String(), Position, true, mode);
  st.FCharProps = keep;
  if (mode == rtf_frm_Skip) {
    st.FFieldInserted = true;
    AfterTableRow = false;
  } else if (mode == rtf_frm_CollectText) {
    st.FFieldNeedCollectText = true;
  }
  return true;
}

void TRVRTFReader::SyncTableNesting(bool CanCloseTables)
{
  const TRVRTFParaProperties& p = FRTFState.FParaProps;
  const int target = p.FInTable ? html::RTFTableNesting(p.FNestingLevel) : 0;
  while (CurrentNestingLevel < target) {
    DoTableEvent(rvf_tbl_TableStart);
    ++CurrentNestingLevel;
  }
  if (CanCloseTables && !p.NoTableEv)
    while (CurrentNestingLevel > target) {
      if (!DoTableEvent(rvf_tbl_TableEnd)) break;
      --CurrentNestingLevel;
    }
}

bool TRVRTFReader::DoTableEvent(TRVRTFTableEventKind Kind)
{
  UpdateMarker();
  bool processed = true;
  if (OnTable) OnTable(Kind, processed);
  AfterTableRow = Kind == rvf_tbl_TableEnd || Kind == rvf_tbl_TableForcedEnd || Kind == rvf_tbl_RowEnd;
  return processed;
}

TRVRTFErrorCode TRVRTFReader::CellOrRowEnd(bool Row)
{
  if (Row) {
    FRTFState.GetRowProps().Finalize();
    SyncTableNesting(true);
    Text.clear();
    TextW.clear();
    DoTableEvent(rvf_tbl_RowEnd);
    return rtf_ec_OK;
  }
  SyncTableNesting(true);
  FEndingCell = true;
  const auto ec = AddChar(13, true, false);
  FEndingCell = false;
  Position = rtf_ts_NewPara;
  DoTableEvent(rvf_tbl_CellEnd);
  return ec;
}

void TRVRTFReader::UpdateMarker()
{
  if (!OnUpdateMarker) return;
  if (FRTFState.FParaProps.FMarkerProps) FRTFState.FParaProps.FMarkerProps->UpdateFrom(FRTFState.FCharProps);
  OnUpdateMarker(rtf_ump_All);
}

// ---- queries

const TRVRTFRowProperties& TRVRTFReader::GetCurRowProps()
{
  if (!FRTFState.FRowProps) FRTFState.FRowProps = std::make_shared<TRVRTFRowProperties>();
  return *FRTFState.FRowProps;
}

bool TRVRTFReader::IsHyperlinkField(StringView Code)
{
  return Code.starts_with(u"HYPERLINK") || Code.starts_with(u"REF") || Code.starts_with(u"PAGEREF");
}

bool TRVRTFReader::IsMergeField(StringView Code) { return Code.starts_with(u"MERGEFIELD"); }

void TRVRTFFieldCode::Append(StringView Text)
{
  if (!FText)
    FText = std::make_shared<String>();
  else if (FText.use_count() > 1)
    FText = std::make_shared<String>(*FText);  // shared with a saved state: unshare first
  FText->append(Text);
}

const String& TRVRTFFieldCode::EmptyText()
{
  static const String empty;
  return empty;
}

namespace {

// The innermost state whose field code passes Is.
template <class F>
const TRVRTFFieldCode* InnermostField(const TRVRTFReaderState& Current,
                                      const std::vector<std::unique_ptr<TRVRTFReaderState>>& Saved, F Is)
{
  if (Is(TrimmedView(Current.FFieldCode.Get()))) return &Current.FFieldCode;
  for (auto it = Saved.rbegin(); it != Saved.rend(); ++it)
    if (Is(TrimmedView((*it)->FFieldCode.Get()))) return &(*it)->FFieldCode;
  return nullptr;
}

}  // namespace

const TRVRTFFieldCode* TRVRTFReader::CurHypertextField() const
{
  return InnermostField(FRTFState, SaveList, [](StringView Code) { return IsHyperlinkField(Code); });
}

const TRVRTFFieldCode* TRVRTFReader::CurMergeField() const
{
  return InnermostField(FRTFState, SaveList, [](StringView Code) { return IsMergeField(Code); });
}

const String& TRVRTFReader::GetCurHypertextFieldCode() const
{
  const TRVRTFFieldCode* field = CurHypertextField();
  return field ? field->Get() : TRVRTFFieldCode().Get();
}

const String& TRVRTFReader::GetCurMergeFieldCode() const
{
  const TRVRTFFieldCode* field = CurMergeField();
  return field ? field->Get() : TRVRTFFieldCode().Get();
}

void TRVRTFReader::GetFontFromCharProps(const TRVRTFCharProperties& CharProps, String& FontName, int& Charset) const
{
  const int index = std::max(CharProps.FFontIndex, 0);
  const bool inTable = index < FFontTable.Count();
  FontName = !CharProps.GetFontName().empty() || !inTable ? CharProps.GetFontName() : FFontTable[index].Name;
  if (FontName.empty()) FontName = u"Times New Roman";
  Charset = inTable ? FFontTable[index].Charset : 1;
}

bool TRVRTFReader::IsMarkerValid(const TRVRTFMarkerProperties& Marker) const
{
  return Marker.FFontIndex >= 0 && Marker.FFontIndex < FFontTable.Count() && Marker.FLevel > 0;
}

// ---- properties

TColor TRVRTFReader::ColorOf(int Index, bool& Valid) const
{
  Valid = FColorTable.Valid(Index);
  return Valid ? FColorTable[Index] : clNone;
}

TRVRTFBorderSide* TRVRTFReader::GetCurBorderSide()
{
  TRVRTFReaderState& st = FRTFState;
  switch (st.FCurrentBorderType) {
    case rtf_bt_Para:
      if (st.FParaProps.FCurBorderSide == rtf_side_All) return nullptr;
      return &st.FParaProps.Border().GetSides(st.FParaProps.FCurBorderSide);
    case rtf_bt_Row: {
      TRVRTFRowProperties& r = st.GetRowProps();
      return r.FCurBorderSide == rtf_side_All ? nullptr : &r.FBorder.GetSides(r.FCurBorderSide);
    }
    case rtf_bt_Cell: {
      TRVRTFCellProperties& c = st.GetRowProps().LastCell();
      return c.FCurBorderSide == rtf_side_All ? nullptr : &c.FBorder.GetSides(c.FCurBorderSide);
    }
    default: return nullptr;
  }
}

void TRVRTFReader::SetAllBorders(const std::function<void(TRVRTFBorderSide&)>& Change)
{
  TRVRTFReaderState& st = FRTFState;
  TRVRTFParaBorder* border = nullptr;
  if (st.FCurrentBorderType == rtf_bt_Para) border = &st.FParaProps.Border();
  if (!border) return;
  for (TRVRTFSideEx side : {rtf_side_Left, rtf_side_Top, rtf_side_Right, rtf_side_Bottom}) Change(border->GetSides(side));
}

void TRVRTFReader::ApplyBorderProp(int Prop, int Value)
{
  TRVRTFReaderState& st = FRTFState;
  TRVRTFCharProperties& c = st.FCharProps;
  TRVRTFBorderSide* side = GetCurBorderSide();
  switch (Prop) {
    case pBorderType: {
      const auto type = static_cast<TRVRTFBorderType>(Value);
      if (side && side->FBorderType == rtf_brdr_None) {
        side->FBorderType = type;
        if (side->FWidthEMU == 0 && type != rtf_brdr_None) side->FWidthEMU = 6350;
      } else if (st.FCurrentBorderType == rtf_bt_Char) {
        c.FBorderType = type;
        if (c.FBorderWidthEMU == 0) c.FBorderWidthEMU = 6350;
      } else {
        SetAllBorders([type](TRVRTFBorderSide& s) {
          s.FBorderType = type;
          if (s.FWidthEMU == 0 && type != rtf_brdr_None) s.FWidthEMU = 6350;
        });
      }
      break;
    }
    case pBrdrW: {
      const int emu = static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(Value) * 635, INT32_MIN, INT32_MAX));
      if (side)
        side->FWidthEMU = emu;
      else if (st.FCurrentBorderType == rtf_bt_Char)
        c.FBorderWidthEMU = emu;
      else
        SetAllBorders([emu](TRVRTFBorderSide& s) { s.FWidthEMU = emu; });
      break;
    }
    case pBrdrCf: {
      bool valid;
      const TColor color = ColorOf(Value, valid);
      if (!valid) break;
      if (side)
        side->FColor = color;
      else if (st.FCurrentBorderType == rtf_bt_Char)
        c.FBorderColor = color;
      else
        SetAllBorders([color](TRVRTFBorderSide& s) { s.FColor = color; });
      break;
    }
    case pBrsp:
      if (side)
        side->FSpaceTw = Value;
      else if (st.FCurrentBorderType == rtf_bt_Char)
        c.FBorderSpacingTw = Value;
      else
        SetAllBorders([Value](TRVRTFBorderSide& s) { s.FSpaceTw = Value; });
      break;
    default: break;
  }
}

void TRVRTFReader::ResetProperties(int Which)
{
  TRVRTFReaderState& st = FRTFState;
  switch (Which) {
    case pPard: st.FParaProps.Reset(); break;
    case pPlain: {
      if (DefFontIndex < 0) DefFontIndex = FFontTable.GetFontIndex(DefFontNumber, DefFontNumber);
      const int skip = st.FCharProps.FSkipAnsiCount;
      st.FCharProps.Reset(st.FDefLanguage, DefFontIndex);
      st.FCharProps.FSkipAnsiCount = skip;
      break;
    }
    case pSectd: st.FSectProps.Reset(); break;
    case pTRowD: st.GetRowProps().Reset(); break;
    default: break;
  }
}

TRVRTFErrorCode TRVRTFReader::ApplyHidden(bool Hidden)
{
  TRVRTFCharProperties& c = FRTFState.FCharProps;
  if (Hidden == c.FHidden || FRTFState.rds == rdsStyleSheetEntry) {
    c.FHidden = Hidden;
    return rtf_ec_OK;
  }
  if (Hidden) ForceEvenEmptyNewLine = true;
  if (Hidden && Text.empty() && TextW.empty()) c.FHidden = true;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (!AfterTableRow) ec = AddChar(0, false, false);
  ForceEvenEmptyNewLine = false;
  c.FHidden = Hidden;
  return ec;
}

TRVRTFErrorCode TRVRTFReader::ApplyUnicode(int Value)
{
  const auto unit = static_cast<char16_t>(static_cast<unsigned>(Value) & 0xFFFF);
  const int skip = FRTFState.FCharProps.FSkipAnsiCount;
  switch (FRTFState.rds) {
    case rdsNorm:
    case rdsHTMLTag:
      if (!OnNewUnicodeText) return rtf_ec_OK;
      SkipNext = skip;
      return ParseWideChar(unit);
    case rdsFontTable:
    case rdsStyleSheetEntry:
    case rdsBmkStart:
    case rdsAuthor:
    case rdsTitle:
    case rdsDocComm:
    case rdsFldInst:
    case rdsFldTextFromResult:
    case rdsPNTextAfter:
    case rdsPNTextBefore:
    case rdsListLevelText:
    case rdsLOListLevelText:
    case rdsPicPropName:
    case rdsPicPropValue:
      SkipNext = skip;
      return ParseWideChar(unit);
    case rdsSkip:
    case rdsUpr:
    case rdsColorTable:
    case rdsPict:
    case rdsObject:
    case rdsObjData:
    case rdsPN:
    case rdsPNSecLvl:
    case rdsListTable:
    case rdsList:
    case rdsListLevel:
    case rdsListName:
    case rdsListLevelNumbers:
    case rdsLOTable:
    case rdsLO:
    case rdsLOLevel:
    case rdsLOListLevel:
    case rdsLOListLevelNumbers: return rtf_ec_OK;
    default: {
      if (skip < 1) return rtf_ec_OK;
      SkipNext = skip;
      for (char b : UnicodeToAnsiCP(FCodePage, StringView(&unit, 1)))
        if (auto ec = ParseChar(static_cast<unsigned char>(b)); ec != rtf_ec_OK) return ec;
      return rtf_ec_OK;
    }
  }
}

bool TRVRTFReader::ApplyStyleSheetEntryProp(int Prop, int Value)
{
  if (FStyleSheet.Empty()) return false;
  TRVRTFStyleSheetEntry& e = FStyleSheet.Last();
  switch (Prop) {
    case pStyleS:
    case pStyleCS:
    case pStyleDS:
    case pStyleTS:
      e.FNumber = Value;
      e.FStyleType = Prop == pStyleS ? rtf_sst_Par : Prop == pStyleCS ? rtf_sst_Char : Prop == pStyleDS ? rtf_sst_Sect : rtf_sst_Table;
      FStyleSheet.NumbersChanged();
      FTmpString.clear();
      return true;
    case pSBasedOn: e.FBasedOnNumber = Value; return true;
    case pSNext: e.FNextNumber = Value; return true;
    case pSLink: e.FLinkNumber = Value; return true;
    case pAdditive: e.FAdditive = true; return true;
    case pSHidden: e.FHidden = true; return true;
    case pSqFormat: e.FQuickAccess = true; return true;
    default: return false;
  }
}

void TRVRTFReader::ApplyMarkerProp(TRVRTFMarkerProperties& M, int Prop, int Value)
{
  switch (Prop) {
    case pPnLvl: {
      const auto* defaults = FRTFState.FSectProps.FDefMarkerPropsList.get();
      if (defaults && Value >= 1 && Value <= 11) M = (*defaults)[static_cast<std::size_t>(Value - 1)];
      M.FLevel = Value;
      break;
    }
    case pPnHang: M.FHanging = Value != 0; break;
    case pPnType:
      M.FListType = static_cast<TRVRTFParaListType>(Value);
      M.FDefinedProperties |= rtfmp_ListType;
      break;
    case pPnB: M.SetStyle(rtfBold, rtfmp_Bold, Value != 0); break;
    case pPnI: M.SetStyle(rtfItalic, rtfmp_Italic, Value != 0); break;
    case pPnUl: M.SetStyle(rtfUnderline, rtfmp_Underline, Value != 0); break;
    case pPnUlNone: M.SetStyle(rtfUnderline, rtfmp_Underline, false); break;
    case pPnStrike: M.SetStyle(rtfStrikeOut, rtfmp_StrikeOut, Value != 0); break;
    case pPnCf: {
      bool valid;
      const TColor c = ColorOf(Value, valid);
      if (valid) {
        M.FColor = c;
        M.FDefinedProperties |= rtfmp_Color;
      }
      break;
    }
    case pPnF:
      M.FFontIndex = FFontTable.GetFontIndex(Value, DefFontNumber);
      M.FDefinedProperties |= rtfmp_FontIndex;
      break;
    case pPnFs:
      M.FFontSize = static_cast<int>(std::nearbyint(Value / 2.0));
      M.FDefinedProperties |= rtfmp_Size;
      break;
    case pPnIndent: M.FIndentTw = Value; M.FDefinedProperties |= rtfmp_Indent; break;
    case pPnSp: M.FSpaceTw = Value; M.FDefinedProperties |= rtfmp_Space; break;
    case pPnAlign: M.FAlignment = static_cast<TRVRTFAlignment>(Value); M.FDefinedProperties |= rtfmp_Alignment; break;
    case pPnStart: M.FStart = Value; M.FDefinedProperties |= rtfmp_Start; break;
    default: break;
  }
}

void TRVRTFReader::ApplyLevelProp(TRVRTFListLevel97& L, int Prop, int Value)
{
  switch (Prop) {
    case pBold: L.SetStyle(rtfBold, rtfmp_Bold, Value != 0); break;
    case pItalic: L.SetStyle(rtfItalic, rtfmp_Italic, Value != 0); break;
    case pStrike: L.SetStyle(rtfStrikeOut, rtfmp_StrikeOut, Value != 0); break;
    case pUnderline: L.SetStyle(rtfUnderline, rtfmp_Underline, Value != 0); break;
    case pFontSize:
      L.FFontSize = static_cast<int>(std::nearbyint(Value / 2.0));
      L.FFontSizeDefined = true;
      L.FDefinedProperties |= rtfmp_Size;
      break;
    case pColor: {
      bool valid;
      const TColor c = ColorOf(Value, valid);
      if (valid) {
        L.FColor = c;
        L.FDefinedProperties |= rtfmp_Color;
      }
      break;
    }
    case pLeftInd: L.FLeftIndentTw = Value; L.FDefinedProperties97 |= rtfmp_LeftIndent; break;
    case pFirstInd: L.FFirstIndentTw = Value; L.FDefinedProperties97 |= rtfmp_FirstIndent; break;
    case pFont:
      L.FFontIndex = FFontTable.GetFontIndex(Value, DefFontNumber);
      L.FDefinedProperties |= rtfmp_FontIndex;
      break;
    case pAFont:
      if (!(L.FDefinedProperties & rtfmp_FontIndex)) L.FFontIndex = FFontTable.GetFontIndex(Value, DefFontNumber);
      break;
    case pTx: L.FTabPosTw = Value; L.FDefinedProperties97 |= rtfmp_TabPos; break;
    case pLevelStartAt: L.FStart = Value; L.FDefinedProperties |= rtfmp_Start; break;
    case pLevelNfc: {
      TRVRTFParaListType t = rtf_pn_Decimal;
      switch (Value) {
        case 1: t = rtf_pn_UpperRoman; break;
        case 2: t = rtf_pn_LowerRoman; break;
        case 3: t = rtf_pn_UpperLetter; break;
        case 4: t = rtf_pn_LowerLetter; break;
        case 22: t = rtf_pn_DecimalLeadingZero; break;
        case 23: t = rtf_pn_Bullet; break;
        default: break;
      }
      L.FListType = t;
      L.FDefinedProperties |= rtfmp_ListType;
      break;
    }
    case pLevelJc:
      L.FAlignment = Value == 1 ? rtf_al_Center : Value == 2 ? rtf_al_Right : rtf_al_Left;
      L.FDefinedProperties |= rtfmp_Alignment;
      break;
    case pLevelOld: L.FOldStyle = Value != 0; L.FDefinedProperties97 |= rtfmp_OldStyle; break;
    case pLevelLegal: L.FLegal = Value != 0; L.FDefinedProperties97 |= rtfmp_Legal; break;
    case pLevelNoRestart: L.FNoRestart = Value != 0; L.FDefinedProperties97 |= rtfmp_NoRestart; break;
    case pLevelIndent: L.FIndentTw = Value; L.FDefinedProperties |= rtfmp_Indent; break;
    case pLevelSpace: L.FSpaceTw = Value; L.FDefinedProperties |= rtfmp_Space; break;
    case pLevelFollow:
      L.FFollow = Value == 1 ? rtf_lf_Space : Value == 2 ? rtf_lf_None : rtf_lf_Tab;
      L.FDefinedProperties97 |= rtfmp_Follow;
      break;
    default: break;
  }
}

void TRVRTFReader::ApplyListProp(int Prop, int Value)
{
  switch (FRTFState.rds) {
    case rdsList:
      if (FListTable.empty()) break;
      if (Prop == pListId) SetLastListId(Value);
      if (Prop == pListSimple) FListTable.back().FSimple = Value != 0;
      break;
    case rdsListLevel:
    case rdsLOListLevel:
      if (TRVRTFListLevel97* level = CurrentListLevel()) ApplyLevelProp(*level, Prop, Value);
      break;
    case rdsLO:
      if (FListOverrideTable.empty()) break;
      if (Prop == pListId) FListOverrideTable.back().FListIndex = FindList(Value);
      if (Prop == pLOCount) FListOverrideTable.back().FOverrideCount = Value;
      if (Prop == pLS) SetLastOverrideNumber(Value);
      break;
    case rdsLOLevel:
      if (TRVRTFListOverrideLevel97* o = CurrentOverrideLevel()) {
        if (Prop == pLevelStartAt) o->FStart = Value;
        if (Prop == pLOStartAt) o->FUseStart = Value != 0;
        if (Prop == pLOFormat) o->FOverrideFormat = Value != 0;
      }
      break;
    default: break;
  }
}

void TRVRTFReader::ApplyPictureProp(int Prop, int Value)
{
  if (FRTFState.rds == rdsObject) {
    if (!FObject) return;
    if (Prop == pObjType) FObject->FType = static_cast<TRVRTFObjectType>(Value);
    if (Prop == pObjW) FObject->FWidthTw = Value;
    if (Prop == pObjH) FObject->FHeightTw = Value;
    return;
  }
  if (!FPicture) return;
  TRVRTFPicture& p = *FPicture;
  switch (Prop) {
    case pPicW: p.FPicW = Value; break;
    case pPicH: p.FPicH = Value; break;
    case pPicWGoal: p.FPicWGoalTw = Value; break;
    case pPicHGoal: p.FPicHGoalTw = Value; break;
    case pPicScaleX: p.FPicScaleX = Value; break;
    case pPicScaleY: p.FPicScaleY = Value; break;
    case pWbmBitsPixel: p.FWBMBitsPixel = Value; break;
    case pWbmPlanes: p.FWBMPlanes = Value; break;
    case pWbmWidthBytes: p.FWBMWidthBytes = Value; break;
    case pPicBmp: p.FMetafileWithBitmap = Value != 0; break;
    case pWMetafile:
      p.FType = rtf_pict_WMF;
      p.FMetafileMapMode = Value >= 2 && Value <= 8 ? Value : 1;
      break;
    case pPicType:
      p.FType = static_cast<TRVRTFPictureType>(Value);
      // room for the bitmap file header written when the picture ends
      if (p.FType == rtf_pict_DIB && p.FData.size() < 14) p.FData.resize(14, '\0');
      break;
    default: break;
  }
}

TRVRTFErrorCode TRVRTFReader::ApplyPropChange(int Prop, int Value)
{
  TRVRTFReaderState& st = FRTFState;
  if (st.rds == rdsStyleSheetEntry && ApplyStyleSheetEntryProp(Prop, Value)) return rtf_ec_OK;
  switch (st.rds) {
    case rdsSkip:
    case rdsUpr: return rtf_ec_OK;
    case rdsColorTable:
      if (Prop == pRed) FColorTable.SetLastComponent(0, Value);
      if (Prop == pGreen) FColorTable.SetLastComponent(8, Value);
      if (Prop == pBlue) FColorTable.SetLastComponent(16, Value);
      return rtf_ec_OK;
    case rdsPict:
    case rdsObject: ApplyPictureProp(Prop, Value); return rtf_ec_OK;
    case rdsPN:
      if (FMarkerProps) ApplyMarkerProp(*FMarkerProps, Prop, Value);
      return rtf_ec_OK;
    case rdsPNSecLvl: {
      auto& list = st.FSectProps.FDefMarkerPropsList;
      if (FCurPNSecLvl < 1 || FCurPNSecLvl > 11) return rtf_ec_OK;
      if (!list)
        list = std::make_shared<std::array<TRVRTFMarkerProperties, 11>>();
      else if (list.use_count() > 1)
        list = std::make_shared<std::array<TRVRTFMarkerProperties, 11>>(*list);
      ApplyMarkerProp((*list)[static_cast<std::size_t>(FCurPNSecLvl - 1)], Prop, Value);
      return rtf_ec_OK;
    }
    case rdsList:
    case rdsListLevel:
    case rdsLO:
    case rdsLOLevel:
    case rdsLOListLevel: ApplyListProp(Prop, Value); return rtf_ec_OK;
    case rdsShp:
    case rdsShpInst: ApplyShapeProp(Prop, Value); return rtf_ec_OK;
    case rdsShpName:
    case rdsShpValue: return rtf_ec_OK;
    case rdsHTMLTag:
      if (Prop == pUC) st.FCharProps.FSkipAnsiCount = Value;
      if (Prop == pUnicode) return ApplyUnicode(Value);
      return rtf_ec_OK;
    default: return ApplyGeneralProp(Prop, Value);
  }
}

TRVRTFErrorCode TRVRTFReader::ApplyGeneralProp(int Prop, int Value)
{
  TRVRTFReaderState& st = FRTFState;
  TRVRTFCharProperties& C = st.FCharProps;
  TRVRTFParaProperties& P = st.FParaProps;
  TRVRTFSectionProperties& S = st.FSectProps;
  TRVRTFDocProperties& D = FDocProps;
  const TRTFrds rds = st.rds;
  bool valid = false;
  auto tab = [&]() -> TRVRTFTab& {
    auto& tabs = P.Tabs();
    if (tabs.empty()) tabs.emplace_back();
    P.FTabsReady = false;
    return tabs.back();
  };
  auto side = [](int v) { return static_cast<std::size_t>(std::clamp(v, 0, 3)); };
  switch (Prop) {
    case pProtect: C.FIsProtected = Value != 0; break;
    case pBold: C.ChangeFontStyleNormal(rtfBold, Value != 0); break;
    case pItalic: C.ChangeFontStyleNormal(rtfItalic, Value != 0); break;
    case pStrike: C.ChangeFontStyleNormal(rtfStrikeOut, Value != 0); break;
    case pUnderline:
    case pUlNone:
      C.ChangeFontStyleNormal(rtfUnderline, Value != 0);
      C.FUnderlineType = rtf_rvut_Normal;
      break;
    case pUlType:
      C.ChangeFontStyleNormal(rtfUnderline, Value != 0);
      if (Value > 0 && Value <= rtf_rvut_ThickDashDotDotted) C.FUnderlineType = static_cast<TRVRTFUnderlineType>(Value);
      break;
    case pUlColor: {
      const TColor c = ColorOf(Value, valid);
      if (valid) C.FUnderlineColor = c;
      break;
    }
    case pCharBiDi: C.FBiDiMode = static_cast<TRVRTFBiDiMode>(Value); break;
    case pCharScaleX: C.FCharScaleX = Value; break;
    case pExpndtw: C.FCharSpacingTw = Value; break;
    case pSScript: C.FSScriptType = static_cast<TRVRTFSScriptType>(Value); break;
    case pUp: C.FVShiftPt = Value; break;
    case pDn: C.FVShiftPt = -Value; break;
    case pCaps: C.FAllCaps = Value != 0; break;
    case pFontSize: C.FSizeDoubleNormal = Value; break;
    case pColor: {
      const TColor c = ColorOf(Value, valid);
      if (valid) C.FColor = c;
      break;
    }
    case pCharBack: {
      const TColor c = ColorOf(Value, valid);
      if (valid && !C.FHasHighlight) C.FBackColor = c == rtfAutoColor ? clNone : c;
      break;
    }
    case pHighlight:
      C.FHasHighlight = Value > 0;
      if (ConvertHighlight == rtf_hl_FixedColors) {
        C.FBackColor = RTFHighlightColor(Value);
      } else if (ConvertHighlight == rtf_hl_ColorTable) {
        const TColor c = ColorOf(Value, valid);
        if (valid) C.FBackColor = c == rtfAutoColor ? clNone : c;
      }
      break;
    case pLang: C.FLanguage = static_cast<unsigned>(Value); break;
    case pDefLang: st.FDefLanguage = static_cast<unsigned>(Value); break;
    case pPlain:
    case pPard:
    case pSectd:
    case pTRowD: ResetProperties(Prop); break;
    case pFont:
      switch (rds) {
        case rdsNorm:
        case rdsStyleSheetEntry:
        case rdsBmkStart:
        case rdsFldInst:
        case rdsFldTextFromResult:
        case rdsListLevelText:
        case rdsLOListLevelText:
          C.FFontIndex = FFontTable.GetFontIndex(Value, DefFontNumber);
          if (rds == rdsFldInst && C.FFontIndex < FFontTable.Count()) {
            FlushDestinationBytes();
            const int cp = FontCharsetToCodePage(FFontTable[C.FFontIndex].Charset);
            FFieldCodePage = cp != 0 ? cp : FCodePage;
          }
          break;
        case rdsFontTable:
          if (!FFontTable.Empty()) FlushTmpTo(FFontTable.Last().Name, FCodePage);
          FFontTable.Add(Value);
          FTmpString.clear();
          break;
        default: break;
      }
      break;
    case pAFont: break;
    case pDefFont:
      if (rds == rdsNorm || rds == rdsFldInst || rds == rdsFldTextFromResult) DefFontNumber = Value;
      break;
    case pFontFamily:
      if (rds == rdsFontTable && !FFontTable.Empty()) FFontTable.Last().Family = static_cast<TRVRTFFontFamily>(Value);
      break;
    case pFontCharset:
      if (rds == rdsFontTable && !FFontTable.Empty()) FFontTable.Last().Charset = Value >= 0 && Value < 256 ? Value : 77;
      break;
    case pHidden: return ApplyHidden(Value != 0);
    case pUC: C.FSkipAnsiCount = std::clamp(Value, 0, 16); break;
    case pUnicode: return ApplyUnicode(Value);
    case pAnsiCpg: FCodePage = Value; break;
    case pSL: P.FLineSpacing = Value; P.FLineSpacingMulti = false; break;
    case pSLMult: P.FLineSpacingMulti = Value != 0; break;
    case pPageBB: P.FPageBreakBefore = true; break;
    case pLeftInd: P.FLeftIndentTw = Value; break;
    case pRightInd: P.FRightIndentTw = Value; break;
    case pFirstInd: P.FFirstIndentTw = Value; break;
    case pSpaceBefore: P.FSpaceBeforeTw = Value; break;
    case pSpaceAfter: P.FSpaceAfterTw = Value; break;
    case pJust: P.FAlignment = static_cast<TRVRTFAlignment>(Value); break;
    case pParaBiDi: P.FBiDiMode = static_cast<TRVRTFBiDiMode>(Value); break;
    case pParaWidow: P.FWidowOrphanControl = static_cast<TRVRTFParaWidowOrphanControl>(Value); break;
    case pKeep: P.FKeepLinesTogether = true; break;
    case pKeepN: P.FKeepWithNext = true; break;
    case pOutlineLevel: P.FOutlineLevel = Value >= 0 && Value < 9 ? Value + 1 : 0; break;
    case pParaBack: {
      const TColor c = ColorOf(Value, valid);
      if (valid) P.FColor = c == rtfAutoColor ? clNone : c;
      break;
    }
    case pParaFore: {
      const TColor c = ColorOf(Value, valid);
      if (valid) P.ForeColor = c;
      break;
    }
    case pShading: P.Shading = std::clamp(Value, 0, 10000); break;
    case pStyleS:
      P.FStyleSheetIndex = FStyleSheet.GetParaEntry(Value);
      if (P.FStyleSheetIndex >= 0) P.FOutlineLevel = FStyleSheet[P.FStyleSheetIndex].FParaProps.FOutlineLevel;
      break;
    case pStyleCS: C.FStyleSheetIndex = FStyleSheet.GetCharEntry(Value); break;
    case pLS: P.FListOverrideIndex = FindListOverride(Value); break;
    case pILvl: P.FListLevel = std::clamp(Value, 0, MaxRTFListLevels - 1); break;
    case pInTbl:
      P.FInTable = true;
      if (P.FNestingLevel == 0) P.FNestingLevel = 1;
      break;
    case pItap:
      P.FNestingLevel = html::RTFTableNesting(Value);
      if (Value > 0) P.FInTable = true;
      break;
    case pAbsNoOvrlp: P.NoTableEv = true; break;
    case pPage:
      if (OnRequiredPageBreak) {
        if (rds == rdsNorm)
          if (auto ec = AddChar(0, true, true); ec != rtf_ec_OK) return ec;
        OnRequiredPageBreak();
      }
      P.FPageBreakPara = FSpltPgPar;
      break;
    case pSpltPgPar: FSpltPgPar = true; break;
    case pTx: {
      TRVRTFTab& pending = tab();
      pending.FPositionTW = Value;
      if (P.Tabs().size() < 1024) P.Tabs().emplace_back();
      break;
    }
    case pTabAlign: tab().FAlign = static_cast<TRVRTFTabAlign>(Value); break;
    case pTabLeader: tab().FLeader = static_cast<TRVRTFTabLeader>(Value); break;
    case pJcListTab: tab().FIsListTab = true; break;
    case pChBrdr: st.FCurrentBorderType = rtf_bt_Char; break;
    case pBrdrSide:
      st.FCurrentBorderType = rtf_bt_Para;
      P.FCurBorderSide = static_cast<TRVRTFSideEx>(Value);
      break;
    case pTrBrdr:
      st.FCurrentBorderType = rtf_bt_Row;
      st.GetRowProps().FCurBorderSide = static_cast<TRVRTFSideEx>(Value);
      break;
    case pTrBrdrOther: st.FCurrentBorderType = rtf_bt_Other; break;
    case pClBrdr:
      st.FCurrentBorderType = rtf_bt_Cell;
      st.GetRowProps().LastCell().FCurBorderSide = static_cast<TRVRTFSideEx>(Value);
      break;
    case pBorderType:
    case pBrdrW:
    case pBrdrCf:
    case pBrsp: ApplyBorderProp(Prop, Value); break;
    case pCols: S.FColumnCount = Value; break;
    case pSectBreak: S.FSectionBreakType = static_cast<TRVRTFSectionBreakType>(Value); break;
    case pPgnX: S.FPageNumberXTw = Value; break;
    case pPgnY: S.FPageNumberYTw = Value; break;
    case pPgnFormat: S.FPageNumberType = static_cast<TRVRTFPageNumberType>(Value); break;
    case pHeaderY: S.FHeaderYTw = Value; break;
    case pFooterY: S.FFooterYTw = Value; break;
    case pTitlePg: S.FHasTitlePage = true; break;
    case pPaperW: D.FPaperWidthTw = Value; break;
    case pPaperH: D.FPaperHeightTw = Value; break;
    case pMargL: D.FLeftMarginTw = Value; break;
    case pMargR: D.FRightMarginTw = Value; break;
    case pMargT: D.FTopMarginTw = Value; break;
    case pMargB: D.FBottomMarginTw = Value; break;
    case pPgnStart: D.FPageNumberStart = Value; break;
    case pFacingP: D.FFacingPages = true; break;
    case pMargMirror: D.FMirrorMargins = true; break;
    case pLandscape: D.FLandscape = true; break;
    case pViewScale: D.FViewScale = Value; break;
    case pViewZK: D.FZoomKind = Value == 1 ? rtf_zk_FullPage : Value == 2 ? rtf_zk_BestFit : rtf_zk_None; break;
    case pWidowCtrl: FWidowOrphanControl = true; break;
    case pSftnRestart: D.FFootnotePageRestart = Value != 0; break;
    case pSftnNum: D.FFootnoteNumbering = static_cast<TRVRTFSeqType>(Value); break;
    case pSaftnNum: D.FEndnoteNumbering = static_cast<TRVRTFSeqType>(Value); break;
    case pLastRow: st.GetRowProps().FLastRow = true; break;
    case pTrAlign: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.FAlignment = Value == 1 ? rtf_al_Right : Value == 2 ? rtf_al_Center : rtf_al_Left;
      R.FAlignmentDefined = true;
      break;
    }
    case pTrGapH: st.GetRowProps().FGapHTw = Value; break;
    case pTrLeft: st.GetRowProps().FLeftTw = Value; break;
    case pTrRH: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.FExactHeight = Value < 0;
      R.FHeightTw = Value == INT32_MIN ? INT32_MAX : std::abs(Value);
      break;
    }
    case pTrHdr: st.GetRowProps().FHeading = true; break;
    case pTrKeep: st.GetRowProps().FKeepTogether = true; break;
    case pTrAutofit: st.GetRowProps().FAutoFit = Value != 0; break;
    case pTrPaddL:
    case pTrPaddT:
    case pTrPaddR:
    case pTrPaddB: st.GetRowProps().FPaddingTw[side(Prop - pTrPaddL)] = Value; break;
    case pTrPaddFL:
    case pTrPaddFT:
    case pTrPaddFR:
    case pTrPaddFB: st.GetRowProps().FUsePadding[side(Prop - pTrPaddFL)] = Value == 3; break;
    case pTrSpdL:
    case pTrSpdT:
    case pTrSpdR:
    case pTrSpdB: st.GetRowProps().FSpacingTw[side(Prop - pTrSpdL)] = Value; break;
    case pTrSpdFL:
    case pTrSpdFT:
    case pTrSpdFR:
    case pTrSpdFB: st.GetRowProps().FUseSpacing[side(Prop - pTrSpdFL)] = Value == 3; break;
    case pTrwWidth: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.FBestWidth = R.InvertWidth ? -Value : Value;
      break;
    }
    case pTrftsWidth: {
      TRVRTFRowProperties& R = st.GetRowProps();
      if (Value == 2) {
        R.InvertWidth = true;
        R.FBestWidth = -R.FBestWidth;
      } else if (Value != 3) {
        R.FBestWidth = 0;
      }
      break;
    }
    case pClVMerge: {
      TRVRTFCellProperties& L = st.GetRowProps().LastCell();
      if (L.FVMerge != rtf_cm_First) L.FVMerge = static_cast<TRVRTFCellMerge>(Value);
      break;
    }
    case pClHMerge: {
      TRVRTFCellProperties& L = st.GetRowProps().LastCell();
      if (L.FHMerge != rtf_cm_First) L.FHMerge = static_cast<TRVRTFCellMerge>(Value);
      break;
    }
    case pClTextFlow: st.GetRowProps().LastCell().FTextFlow = static_cast<TRVRTFCellTextFlow>(Value); break;
    case pClwWidth: {
      TRVRTFCellProperties& L = st.GetRowProps().LastCell();
      L.FBestWidth = L.InvertWidth ? -Value : Value;
      break;
    }
    case pClftsWidth: {
      TRVRTFCellProperties& L = st.GetRowProps().LastCell();
      if (Value == 2) {
        L.InvertWidth = true;
        L.FBestWidth = -L.FBestWidth;
      } else if (Value != 3) {
        L.FBestWidth = 0;
      }
      break;
    }
    case pClCbPat: {
      const TColor c = ColorOf(Value, valid);
      if (valid) st.GetRowProps().LastCell().FColor = c == rtfAutoColor ? clNone : c;
      break;
    }
    case pClCfPat: {
      const TColor c = ColorOf(Value, valid);
      if (valid) st.GetRowProps().LastCell().ForeColor = c;
      break;
    }
    case pClShdng: st.GetRowProps().LastCell().Shading = std::clamp(Value, 0, 10000); break;
    case pClVertAl: st.GetRowProps().LastCell().FVAlign = static_cast<TRVRTFVAlign>(Value); break;
    case pCellX: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.LastCell().FRightBoundaryTw = Value;
      if (static_cast<int>(R.FCellProps.size()) < qvx::kMaxRTFCellsPerRow) R.FCellProps.emplace_back();
      R.AssumedLastCell = true;
      break;
    }
    case pVdCbw:
    case pVdCbwTw: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.LastCell().FBestWidth = Prop == pVdCbwTw || Value < 1 ? Value : Value * 15;
      R.VuzuDedeSpecial = true;
      break;
    }
    case pVdCbh:
    case pVdCbhTw: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.LastCell().BestHeightTw = Prop == pVdCbhTw ? Value : Value * 15;
      R.VuzuDedeSpecial = true;
      break;
    }
    case pVdTbw:
    case pVdTbwTw: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.FBestWidth = Prop == pVdTbwTw || Value < 1 ? Value : Value * 15;
      R.VuzuDedeSpecial = true;
      break;
    }
    case pCell:
    case pNestCell: return CellOrRowEnd(false);
    case pRow:
    case pNestRow: return CellOrRowEnd(true);
    case pPnSecLvl:
      FCurPNSecLvl = Value;
      st.rds = rdsPNSecLvl;
      break;
    case pChFtn:
      if (OnNote) {
        SyncTableNesting(false);
        if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
        P.Finalize();
        OnNote(rtf_ne_Character, Position);
        Position = rtf_ts_ContinuePara;
      }
      break;
    case pFtnAlt:
      if (OnNote && st.FInNote) OnNote(rtf_ne_EndNote, Position);
      break;
    case pObjAttPh:
      if (OnAttachmentPosition) {
        String text;
        OnAttachmentPosition(text);
        for (char16_t c : text)
          if (auto ec = ParseWideChar(c); ec != rtf_ec_OK) return ec;
        SkipNext = 1;
      }
      break;
    default: break;  // picture, list and marker keywords outside their destinations
  }
  return rtf_ec_OK;
}

}  // namespace richtext
