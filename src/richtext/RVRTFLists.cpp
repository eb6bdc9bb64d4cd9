// Lists read from RTF: the list table mapped to list styles, and a list
// marker before the first item of each list paragraph.
#include <algorithm>

#include "richtext/CRVData.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

TRVListType ListTypeOf(TRVRTFParaListType Type)
{
  switch (Type) {
    case rtf_pn_DecimalLeadingZero: return rvlstDecimalLeadingZero;
    case rtf_pn_LowerLetter: return rvlstLowerAlpha;
    case rtf_pn_UpperLetter: return rvlstUpperAlpha;
    case rtf_pn_LowerRoman: return rvlstLowerRoman;
    case rtf_pn_UpperRoman: return rvlstUpperRoman;
    case rtf_pn_Bullet: return rvlstBullet;
    default: return rvlstDecimal;
  }
}

TRVMarkerAlignment AlignmentOf(TRVRTFAlignment Alignment)
{
  return Alignment == rtf_al_Right ? rvmaRight : Alignment == rtf_al_Center ? rvmaCenter : rvmaLeft;
}

TFontStyles FontStylesOf(unsigned RTFStyle)
{
  TFontStyles s = 0;
  if (RTFStyle & rtfBold) s |= fsBold;
  if (RTFStyle & rtfItalic) s |= fsItalic;
  if (RTFStyle & rtfUnderline) s |= fsUnderline;
  if (RTFStyle & rtfStrikeOut) s |= fsStrikeOut;
  return s;
}

String DoublePercent(StringView Text)
{
  String out;
  for (char16_t c : Text) out += c == u'%' ? StringView(u"%%") : StringView(&c, 1);
  return out;
}

}  // namespace

String RTFLevelTextToFormat(StringView LevelText, bool FirstForm)
{
  String out;
  for (std::size_t i = 1; i < LevelText.size(); ++i) {
    const char16_t c = LevelText[i];
    if (c == u'%')
      out += u"%%";
    else if (FirstForm && c == 0)
      out += u"%s";
    else if (c <= 9)
      out += u"%" + String(1, static_cast<char16_t>(u'0' + c)) + u":s";
    else
      out.push_back(c);
  }
  return out;
}

void TRVRTFReaderProperties::FillListLevelFromRTF(TRVListLevel& Level, const TRVRTFListLevel97& Source) const
{
  const TRVStyle& sheet = *Style();
  Level.ListType = ListTypeOf(Source.FListType);
  Level.FormatString = RTFLevelTextToFormat(Source.FText, true);
  Level.MarkerAlignment = AlignmentOf(Source.FAlignment);
  TRVMarkerFont& font = Level.Font();
  const TRVRTFFontList& fonts = FReader->FontTable();
  if (Source.FFontIndex >= 0 && Source.FFontIndex < fonts.Count()) {
    font.Name = fonts[Source.FFontIndex].Name;
    font.Charset = fonts[Source.FFontIndex].Charset;
  }
  font.Style = FontStylesOf(Source.FFontStyle);
  if (Source.FColor != rtfAutoColor) font.Color = Source.FColor;
  font.Size = std::clamp(Source.FFontSize, 1, 1638);
  Level.LeftIndent = sheet.TwipsToUnits(Source.FLeftIndentTw);
  Level.MarkerIndent = sheet.TwipsToUnits(Source.FFirstIndentTw + Source.FLeftIndentTw);
  Level.FirstIndent = Source.FTabPosTw > -1000 ? sheet.TwipsToUnits(Source.FTabPosTw - Source.FLeftIndentTw) : 0;
  Level.StartFrom = Source.FStart;
  if (Source.FNoRestart) Level.Options &= static_cast<TRVListLevelOptions>(~rvloLevelReset);
  if (Source.FLegal) Level.Options |= rvloLegalStyleNumbering;
  Level.SetPicture(nullptr);
}

namespace {

// An existing level matches a wanted one in what the file says of a marker;
// AltFormat is the other form of the wanted template.
bool LevelMatches(const TRVListLevel& Have, const TRVListLevel& Wanted, const String& AltFormat)
{
  if (Have.ListType != Wanted.ListType || Have.MarkerAlignment != Wanted.MarkerAlignment ||
      Have.LeftIndent != Wanted.LeftIndent || Have.MarkerIndent != Wanted.MarkerIndent ||
      Have.FirstIndent != Wanted.FirstIndent)
    return false;
  if (Wanted.HasNumbering() && (Have.StartFrom != Wanted.StartFrom || Have.Options != Wanted.Options)) return false;
  if (Wanted.UsesFont()) {
    const TRVMarkerFont a = Wanted.FontOrNull() ? *Wanted.FontOrNull() : TRVMarkerFont();
    const TRVMarkerFont b = Have.FontOrNull() ? *Have.FontOrNull() : TRVMarkerFont();
    if (a.Style != b.Style || a.Color != b.Color || a.Size != b.Size || !SameTextW(a.Name, b.Name)) return false;
    if (Have.FormatString != Wanted.FormatString && Have.FormatString != AltFormat) return false;
  }
  return Have.IsTheSamePicture(Wanted.Picture());
}

}  // namespace

bool TRVRTFReaderProperties::ListMatches(const TRVListInfo& List, const TRVRTFList97& Source) const
{
  if (List.Levels().Count() < static_cast<int>(Source.Levels.size())) return false;
  for (std::size_t i = 0; i < Source.Levels.size(); ++i) {
    TRVListLevel wanted;
    FillListLevelFromRTF(wanted, Source.Levels[i]);
    if (!LevelMatches(List.Levels().Items(static_cast<int>(i)), wanted,
                      RTFLevelTextToFormat(Source.Levels[i].FText, false)))
      return false;
  }
  return true;
}

void TRVRTFReaderProperties::MapListTable()
{
  FListsMapped = true;
  FReader->CreateListsFromOverrides();
  TRVListInfos& lists = Style()->ListStyles();
  const int before = lists.Count();
  std::vector<bool> taken(static_cast<std::size_t>(before), false);
  for (const TRVRTFList97& source : FReader->ListTable()) {
    int found = -1;
    if ((Flag(CanReuseNumberedLists) && FInsertModeAsked) || !source.HasNumbering())
      for (int i = 0; i < before && found < 0; ++i)
        if (!taken[static_cast<std::size_t>(i)] && ListMatches(lists.Items(i), source)) found = i;
    if (found >= 0) {
      taken[static_cast<std::size_t>(found)] = true;
    } else {
      TRVListInfo& list = lists.Add();
      list.Standard = false;
      for (const TRVRTFListLevel97& level : source.Levels) FillListLevelFromRTF(list.Levels().Add(), level);
      found = lists.Count() - 1;
      FCurrentRVData->AfterAddStyle();
    }
    FListMap.push_back(found);
  }
}

bool TRVRTFReaderProperties::InsertListMarker(int ParaNo)
{
  if (!MakesLists() || !Style()) return false;
  const TRVRTFParaProperties& para = FReader->GetCurParaProps();
  std::vector<TRVRTFListOverride97>& overrides = FReader->ListOverrideTable();
  if (para.FListOverrideIndex < 0 || para.FListOverrideIndex >= static_cast<int>(overrides.size())) return false;
  if (!FListsMapped) MapListTable();
  TRVRTFListOverride97& entry = overrides[static_cast<std::size_t>(para.FListOverrideIndex)];
  const int listIndex = entry.FListIndex;
  if (listIndex < 0 || listIndex >= static_cast<int>(FListMap.size())) return false;
  const int level = para.FListLevel;
  // A level the list does not have is read as a plain paragraph.
  if (level < 0 || level >= static_cast<int>(FReader->ListTable()[static_cast<std::size_t>(listIndex)].Levels.size()))
    return false;
  int start = 1;
  bool reset = false;
  if (level < static_cast<int>(entry.Levels.size())) {
    TRVRTFListOverrideLevel97& o = entry.Levels[static_cast<std::size_t>(level)];
    if (!o.Used) {
      o.Used = true;
      start = o.FStart;
      reset = o.FUseStart;
    }
  }
  FMarkersMade = true;
  auto* marker = new TRVMarkerItemInfo(FCurrentRVData, FListMap[static_cast<std::size_t>(listIndex)], level, start, reset);
  marker->ParaNo = ParaNo;
  marker->BeforeLoading(FDocFormat);
  InsertReadItem(String(), marker, rtf_ts_NewPara);
  return true;
}

bool TRVRTFReaderProperties::PlaceListMarker(std::unique_ptr<TCustomRVItemInfo>& Item, const String& Text,
                                             TRVRTFPosition& Position)
{
  if (FPlacingMarkerText) return true;
  if (FReader->InMarkerText()) {
    FMarkerText.push_back({Text, std::move(Item), Position});
    return false;
  }
  if (FMarkerText.empty() && Position != rtf_ts_NewPara) return true;
  std::vector<TWaitingMarkerText> waiting = std::exchange(FMarkerText, {});
  const TRVRTFPosition start = waiting.empty() ? Position : waiting.front().Position;
  // The paragraph's properties follow the marker text: its items take them.
  if (!waiting.empty() && start == rtf_ts_NewPara) Item->ParaNo = ReadParaNo(rtf_ts_NewPara);
  if (start == rtf_ts_NewPara && (InsertListMarker(Item->ParaNo) || InsertOldStyleMarker(Item->ParaNo))) {
    if (Position == rtf_ts_NewPara) Position = rtf_ts_ContinuePara;
    return true;
  }
  // No list: the marker text stays, in the paragraph's style.
  FPlacingMarkerText = true;
  for (TWaitingMarkerText& w : waiting) {
    w.Item->ParaNo = Item->ParaNo;
    InsertReadItem(w.Text, w.Item.release(), w.Position);
  }
  FPlacingMarkerText = false;
  return true;
}

int TRVRTFReaderProperties::FindOrAddOldStyleList(const TRVRTFMarkerProperties& Marker)
{
  const int slot = std::clamp(Marker.FLevel, 1, 11) - 1;
  if (slot < 10 && FOldStyleLists[static_cast<std::size_t>(slot)] >= 0) return FOldStyleLists[static_cast<std::size_t>(slot)];
  const TRVStyle& sheet = *Style();
  const TRVRTFParaProperties& para = FReader->GetCurParaProps();
  TRVListLevel wanted;
  wanted.ListType = Marker.FLevel == 11 || (Marker.FLevel == 10 && Marker.FListType == rtf_pn_Default) ||
                            Marker.FListType == rtf_pn_DecimalLeadingZero
                        ? rvlstBullet
                        : ListTypeOf(Marker.FListType);
  const bool bullet = wanted.ListType == rvlstBullet;
  const String percentBefore = DoublePercent(Marker.FTextBefore);
  const String percentAfter = DoublePercent(Marker.FTextAfter);
  wanted.FormatString = bullet ? percentBefore : percentBefore + u"%s" + percentAfter;
  const String altFormat = bullet ? percentBefore : percentBefore + u"%0:s" + percentAfter;
  wanted.MarkerAlignment = Marker.FLevel == 11 ? rvmaLeft : AlignmentOf(Marker.FAlignment);
  const int left = para.FLeftIndentTw, first = para.FFirstIndentTw;
  const int indent = Marker.FIndentTw, space = Marker.FSpaceTw;
  const int firstIndent = Marker.FHanging ? std::max(first + indent, space) : std::max(0, std::max(indent, space) + first);
  wanted.LeftIndent = sheet.TwipsToUnits(left);
  wanted.MarkerIndent = sheet.TwipsToUnits(left + first);
  wanted.FirstIndent = sheet.TwipsToUnits(firstIndent);
  if (wanted.MarkerAlignment == rvmaRight)
    wanted.MarkerIndent = wanted.FirstIndent + wanted.LeftIndent;
  else if (wanted.MarkerAlignment == rvmaCenter)
    wanted.MarkerIndent = (wanted.FirstIndent + wanted.LeftIndent + wanted.MarkerIndent) / 2;
  wanted.StartFrom = Marker.FDefinedProperties & rtfmp_Start ? Marker.FStart : 1;
  TRVMarkerFont& font = wanted.Font();
  const TRVRTFFontList& fonts = FReader->FontTable();
  if (Marker.FFontIndex >= 0 && Marker.FFontIndex < fonts.Count()) {
    font.Name = fonts[Marker.FFontIndex].Name;
    font.Charset = fonts[Marker.FFontIndex].Charset;
  }
  font.Size = std::clamp(Marker.FFontSize, 1, 1638);
  font.Style = FontStylesOf(Marker.FFontStyle);
  if (Marker.FColor != rtfAutoColor) font.Color = Marker.FColor;
  TRVListInfos& lists = Style()->ListStyles();
  int found = -1;
  for (int i = 0; i < lists.Count() && found < 0; ++i)
    if (lists.Items(i).Levels().Count() > 0 && LevelMatches(lists.Items(i).Levels().Items(0), wanted, altFormat))
      found = i;
  if (found < 0) {
    TRVListInfo& list = lists.Add();
    list.Standard = false;
    list.Levels().Add().Assign(wanted);
    found = lists.Count() - 1;
    FCurrentRVData->AfterAddStyle();
  }
  FOldStyleLists[static_cast<std::size_t>(slot)] = found;
  return found;
}

bool TRVRTFReaderProperties::InsertOldStyleMarker(int ParaNo)
{
  TRVRTFParaProperties& para = FReader->GetCurParaProps();
  if (!para.HasMarker() || para.FMarkerProps->FLevel <= 0) {
    FOldStyleLists.fill(-1);
    return false;
  }
  TRVRTFMarkerProperties& marker = *para.FMarkerProps;
  marker.UpdateFrom(FReader->GetCurCharProps());
  if (!FReader->IsMarkerValid(marker)) return false;
  const int slot = std::clamp(marker.FLevel, 1, 11) - 1;
  const bool reset = FOldStyleLists[static_cast<std::size_t>(slot)] < 0;
  const int list = FindOrAddOldStyleList(marker);
  if (list < 0) return false;
  FMarkersMade = true;
  const int start = marker.FDefinedProperties & rtfmp_Start ? marker.FStart : 1;
  auto* item = new TRVMarkerItemInfo(FCurrentRVData, list, 0, start, reset);
  item->ParaNo = ParaNo;
  item->BeforeLoading(FDocFormat);
  InsertReadItem(String(), item, rtf_ts_NewPara);
  return true;
}

}  // namespace richtext
