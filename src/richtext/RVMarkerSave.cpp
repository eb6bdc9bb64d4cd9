// What list markers write of themselves: the RTF marker group with its list
// override, the override counts they add to the tables of an RTF save, their
// RVF record, and the numbering state of a marker list. The marker's table of
// virtual members lives here with its constructors, and the marker's text
// when an HTML page writes markers as text.
#include <algorithm>
#include <string>

#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVSymbolText.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

constexpr std::size_t kStateEntrySize = 17;
constexpr std::size_t kStateHeaderSize = 8;

// The list reference of a record: the list style's quoted name with
// rvfoUseStyleNames, else its number.
std::string ListReference(TCustomRVData& RVData, int ListNo)
{
  const TRVStyle* style = RVData.GetRVStyle();
  const TRVDataRootProperties* props = RVData.GetRootProperties();
  const bool byName = props && (props->RVFOptions & rvfoUseStyleNames);
  if (!byName || !style || ListNo < 0 || ListNo >= style->ListStyles().Count()) return std::to_string(ListNo);
  std::string name = qvx::StringToUtf8(style->ListStyles().Items(ListNo).StyleName);
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// A number, or a quoted name looked up among the list styles (an unknown name is 0).
bool ReadListReference(std::string_view& P, const TCustomRVData& RVData, int& ListNo)
{
  if (P.empty() || P.front() != '"') return ReadIntToken(P, ListNo);
  std::string name;
  if (!ReadQuotedToken(P, name)) return false;
  ListNo = 0;
  const TRVStyle* style = RVData.GetRVStyle();
  if (!style) return true;
  const String wanted = qvx::Utf8ToString(name);
  const TRVListInfos& lists = style->ListStyles();
  for (int i = 0; i < lists.Count(); ++i)
    if (lists.Items(i).StyleName == wanted) {
      ListNo = i;
      return true;
    }
  return true;
}

}  // namespace

// ---- the marker item

TRVMarkerItemInfo::TRVMarkerItemInfo(TCustomRVData* RVData, int AListNo, int ALevel, int AStartFrom, bool AReset)
  : TRVAssociatedStyleItem(RVData), ListNo(AListNo), Level(std::clamp(ALevel, 0, MaxMarkerLevel)),
    Reset(AReset), StartFrom(AStartFrom)
{
  if (ALevel < 0) Level = -1;
}

TRVMarkerItemInfo::~TRVMarkerItemInfo() = default;

// ---- RTF

void TRVMarkerItemInfo::FillRTFTables(TCustomRVRTFTables&, std::vector<int>* ListOverrideCountList,
                                      TCustomRVData& RVData)
{
  const TRVStyle* style = RVData.GetRVStyle();
  if (!ListOverrideCountList || !style || !TakesOwnListOverride(*this, *style)) return;
  if (ListNo < static_cast<int>(ListOverrideCountList->size())) ++(*ListOverrideCountList)[static_cast<std::size_t>(ListNo)];
}

void TRVMarkerItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool, TRVRTFDocType,
                                TRVRTFSavingData& SavingData, int, int)
{
  const TRVStyle& style = *RVData.GetRVStyle();
  const TRVListLevel* level = MarkerLevelInfo(*this, style);
  if (!level) return;
  const TRVRTFOptions options = RVData.GetRootProperties() ? RVData.GetRootProperties()->RTFOptions : 0;
  switch (level->ListType) {
    case rvlstPicture:
      WriteRTFPicture(Stream, style, level->Picture(), false, 0, options, level->ImageHeight, level->ImageWidth);
      return;
    case rvlstImageList:
    case rvlstImageListCounter:
      WriteRTFImageListPicture(Stream, level->ImageList, MarkerImageIndex(*this, *level), false, 0, options);
      return;
    default: break;
  }
  const bool complete = !SavingData.ListOverrideOffsetsList1.empty() && !SavingData.ListOverrideOffsetsList2.empty();
  std::string out = complete ? "{\\listtext\\pard\\plain" : "{\\pard\\plain";
  Stream.WriteBytes(out);
  if (SavingData.RTFTables) {
    WriteRTFMarkerFontProperties(Stream, level->FontOrDefault().AsFontRecord(), *SavingData.RTFTables, style);
  }
  const String& text = level->ListType == rvlstUnicodeBullet ? level->FormatStringW : DisplayString;
  out = " " + UnicodeToRTFString(text, RVData.GetDefaultCodePage(), options & rvrtfDuplicateUnicode, false, false,
                                 false) +
        "\\tab}";
  if (complete) {
    const int override = MarkerListOverride(*this, style, SavingData.ListOverrideOffsetsList1,
                                            SavingData.ListOverrideOffsetsList2);
    out += "\\ls" + std::to_string(override) + "\\ilvl" + std::to_string(Level) + " ";
  }
  Stream.WriteBytes(out);
}

// ---- RVF

bool TRVMarkerItemInfo::SetExtraIntProperty(TRVExtraItemProperty Prop, int Value)
{
  if (Prop != rvepNoHTMLImageSize) return TRVAssociatedStyleItem::SetExtraIntProperty(Prop, Value);
  NoHTMLImageSize = Value != 0;
  return true;
}

bool TRVMarkerItemInfo::GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const
{
  if (Prop != rvepNoHTMLImageSize) return TRVAssociatedStyleItem::GetExtraIntProperty(Prop, Value);
  Value = NoHTMLImageSize ? 1 : 0;
  return true;
}

int TRVMarkerItemInfo::GetRVFExtraPropertyCount() const
{
  return TRVAssociatedStyleItem::GetRVFExtraPropertyCount() + (NoHTMLImageSize ? 1 : 0);
}

void TRVMarkerItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  TRVAssociatedStyleItem::SaveRVFExtraProperties(Stream);
  if (NoHTMLImageSize) WriteRVFExtraIntProperty(Stream, rvepNoHTMLImageSize, 1);
}

std::string TRVMarkerItemInfo::GetRVFHeaderTail(TCustomRVData& RVData) const
{
  return ListReference(RVData, ListNo) + " " + std::to_string(Level) + " " + std::to_string(StartFrom) + " " +
         (Reset ? "1" : "0");
}

bool TRVMarkerItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData)
{
  int list = 0, level = 0, start = 0, reset = 0;
  if (!ReadListReference(Tail, RVData, list) || !ReadIntToken(Tail, level) || !ReadIntToken(Tail, start) ||
      !ReadIntToken(Tail, reset))
    return false;
  ListNo = list;
  Level = level < 0 ? -1 : std::min(level, MaxMarkerLevel);
  StartFrom = start;
  Reset = reset != 0;
  return true;
}

// ---- the numbering state

std::string TRVMarkerList::SaveToBytes(int ACount, bool IncludeSize) const
{
  ACount = std::clamp(ACount, 0, Count());
  std::string out;
  if (IncludeSize) AppendRVFInt32(out, static_cast<std::int32_t>(ACount * kStateEntrySize + kStateHeaderSize));
  AppendRVFInt32(out, 0);
  AppendRVFInt32(out, ACount);
  for (int i = 0; i < ACount; ++i) {
    const TRVMarkerItemInfo& m = *Items(i);
    AppendRVFInt32(out, m.ListNo);
    AppendRVFInt32(out, m.Level);
    out += static_cast<char>(m.Reset ? 1 : 0);
    AppendRVFInt32(out, m.StartFrom);
    AppendRVFInt32(out, m.Counter);
  }
  return out;
}

std::string TRVMarkerList::SaveText(int ACount) const { return BytesToHex(SaveToBytes(ACount, false)); }

void TRVMarkerList::LoadBinary(std::string_view Data, TCustomRVData* RVData)
{
  TakeRVFInt32(Data);
  const std::int32_t count = TakeRVFInt32(Data);
  // The count claims no more markers than the data holds.
  if (count < 0 || static_cast<std::size_t>(count) > Data.size() / kStateEntrySize)
    throw EVuzuDedeError(u"Invalid RVF format");
  FItems.clear();
  FOwned.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t list = TakeRVFInt32(Data);
    const std::int32_t level = TakeRVFInt32(Data);
    const bool reset = Data.front() != 0;
    Data.remove_prefix(1);
    const std::int32_t start = TakeRVFInt32(Data);
    // Levels stay in the range RVF marker records keep them in.
    auto marker = std::make_unique<TRVMarkerItemInfo>(RVData, list, level < 0 ? -1 : std::min(level, MaxMarkerLevel),
                                                      start, reset);
    marker->Counter = TakeRVFInt32(Data);
    Add(marker.get());
    FOwned.push_back(std::move(marker));
  }
}

void TRVMarkerList::LoadText(std::string_view Text, TCustomRVData* RVData)
{
  std::string bytes;
  if (!HexToBytes(Text, bytes)) throw EVuzuDedeError(u"Invalid RVF format");
  LoadBinary(bytes, RVData);
}

// ---- HTML, markers as text

namespace {

// The span around a marker's text: its style sheet class when the sheet has
// its CSS, else the CSS inline. A hidden marker is not shown.
std::string MarkerTextSpan(const std::string& CSS, bool Hidden, const TRVHTMLSavingData& SavingData)
{
  const int k = SavingData.ListBullets.Find(CSS);
  if (k >= 0)
    return "<span class=" + SavingData.AttrValue("bullet" + std::to_string(k)) +
           (Hidden ? " style=\"display: none;\"" : "") + ">";
  if (!Hidden) return "<span style=\"" + CSS + "\">";
  std::string css = CSS;
  static constexpr std::string_view inlineBlock = "display: inline-block; ";
  if (const auto at = css.find(inlineBlock); at != std::string::npos) css.erase(at, inlineBlock.size());
  return "<span style=\"" + css + "display: none;\">";
}

// The img tag of a picture or image-list marker: its picture saved once for
// the page, at the picture's (or the list's) size unless sizes are left out;
// in a span as wide as the marker's room when it has room.
std::string MarkerPictureToHTML(const TRVMarkerItemInfo& Marker, const TRVListLevel& Level, const TRVStyle& Style,
                                bool Hidden, TRVHTMLSavingData& SavingData)
{
  const TRVGraphic* picture = MarkerPicture(Marker, Level);
  if (!picture) return {};
  const bool fromList = Level.ListType != rvlstPicture;
  const String location = SavingData.SharedImages.SaveSharedImage(
      fromList ? Level.ImageList : nullptr, MarkerImageIndex(Marker, Level), fromList ? nullptr : picture,
      SavingData.CurrentFileColor, SavingData.Path, SavingData.ImagesPrefix, SavingData.ImgSaveNo,
      SavingData.ImageOptions & rvhtmlsioOverrideImages, SavingData.ImageOptions & rvhtmlsioInlineImages, rvsfHTML);
  if (location.empty()) return {};
  std::string tag = "<img";
  if (!Marker.NoHTMLImageSize) {
    const int width = fromList ? Level.ImageList->Width : picture->Width;
    const int height = fromList ? Level.ImageList->Height : picture->Height;
    tag += " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
  }
  const String src = location.starts_with(u"data:") ? location : EncodeURLSpecialChars(location);
  tag += " src=\"" + SavingData.EncodeHTMLText(src, Style) + "\"" + SavingData.EndingSlash() + ">";
  const TRVStyleLength room = Level.LeftIndent + Level.FirstIndent - Level.MarkerIndent;
  if (room <= 0) return tag;
  return "<span style=\"width : " + Style.GetCSSSize(room) + "; text-indent : 0;" +
         (Hidden ? " display : none;" : " display : inline-block;") + "\">" + tag + "</span>";
}

}  // namespace

// Markers shown as list items write nothing of their own (the li is the
// marker); written as text, a text level writes its text in a span of the
// marker font's CSS, a picture level its picture. A marker is hidden with the
// text of its line.
void TRVMarkerItemInfo::SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo)
{
  if (SavingData.ListMarkerSavingType != rvhtmlmstAsText) return;
  const TRVStyle* style = RVData.GetRVStyle();
  const TRVListLevel* level = style ? MarkerLevelInfo(*this, *style) : nullptr;
  if (!level) return;
  if (!level->UsesFont()) {
    Out += MarkerPictureToHTML(*this, *level, *style, RVData.IsHiddenItem(ItemNo), SavingData);
    return;
  }
  const String& text = level->ListType == rvlstUnicodeBullet ? level->FormatStringW : DisplayString;
  THtmlTextOptions options;
  options.NextFromSpace = NextItemFromSpace(RVData, ItemNo);
  options.FromNewLine = RVData.IsFromNewLine(ItemNo);
  options.LineEnd = RVData.IsLineEnd(ItemNo);
  const TRVMarkerFont font = level->FontOrDefault();
  Out += MarkerTextSpan(level->GetMarkerTextCSS(*style, SavingData.Encoding), RVData.IsHiddenItem(ItemNo), SavingData);
  Out += TextToHtmlForFont(text, options, SavingData.Encoding == rvhtmleUTF8, font.Name);
  Out += "</span>";
}

}  // namespace richtext
