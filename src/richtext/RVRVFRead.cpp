// The RVF reader: the rest of the stream in one buffer, parsed line by line
// into records; style tables and templates mapped or taken over, items
// inserted with their paragraph references resolved. Every length in the data
// is checked against what the buffer still holds before it is used.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVDocParams.h"
#include "richtext/RVIniFile.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVRVF.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// A malformed record: the read stops and answers false.
struct TRVFFormatError {};

constexpr int kUnicodeSeparator = 0x2029;
// Extra documents hold RVF of their own; they may not nest further.
constexpr int kMaxExtraDocumentDepth = 1;
// Style entries one read may build (a full text and a full paragraph table):
// a style table record of a few bytes can claim thousands of default entries.
constexpr int kMaxStylesPerRead = 2 * MaxIniStyles;

struct TRVFHeader {
  int StyleNo = 0;
  int ParaNo = 0;
  bool ParaByName = false;
  int ReadType = 0;
  int ExtraValue = 0;
  int DataCount = 0;
  int DataRead = 0;
  bool Unicode = true;  // text records: UTF-16 lines
  bool ListByName = false;  // a marker record named its list
  std::unique_ptr<TCustomRVItemInfo> Item;
  bool RaiseEvent = false;
  bool PersistentCheckpoint = false;
  TRVTag CheckpointTag;
  std::vector<std::string> Lines;  // special records' lines, kept until the record ends
};

struct TPendingCheckpoint {
  String Name;
  TRVTag Tag;
  bool RaiseEvent = false;
  bool Persistent = false;
};

class TRVFReader {
public:
  TRVFReader(TCustomRVData& RVData, std::string_view Data, int Index, bool WholeDocument, TColor& Color,
             TRVLayoutInfo* Layout, int Depth)
    : FData(RVData), FRest(Data), FIndex(Index), FWhole(WholeDocument), FColor(Color), FLayout(Layout),
      FDepth(Depth), FOptions(GetRVFOptions(RVData)), FStyle(RVData.GetRVStyle())
  {
    // An insertion moves the template links of the styles it reads to the
    // style sheet's templates; a whole read keeps the stream's ids.
    if (!FWhole) FTemplateIds.emplace();
  }

  // The paragraph the first item starts (-1: continue when possible); unset
  // keeps the record's own reference.
  std::optional<int> FirstParaNo;

  void Read()
  {
    while (!FRest.empty()) {
      std::string_view line = NextLine();
      if (line.empty() && FRest.empty()) break;
      if (line.empty()) continue;
      ReadRecord(line);
    }
    Finish();
  }

private:
  // ---- lines ----
  std::string_view NextLine()
  {
    std::size_t end = 0;
    while (end < FRest.size() && FRest[end] != '\r' && FRest[end] != '\n' && FRest[end] != '\0') ++end;
    const std::string_view line = FRest.substr(0, end);
    FLastEndedWithCRLF = end + 1 < FRest.size() && FRest[end] == '\r' && FRest[end + 1] == '\n';
    if (end < FRest.size()) {
      const char stop = FRest[end];
      ++end;
      if (stop == '\r' && end < FRest.size() && FRest[end] == '\n') ++end;
    }
    FRest.remove_prefix(end);
    return line;
  }

  // A 32-bit count and that many bytes, right after a CR LF.
  std::string_view NextBinaryBlock()
  {
    if (!FLastEndedWithCRLF || FRest.size() < 4) throw TRVFFormatError();
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(FRest[static_cast<std::size_t>(i)]);
    if (size > FRest.size() - 4) throw TRVFFormatError();
    const std::string_view block = FRest.substr(4, size);
    FRest.remove_prefix(4 + std::size_t{size});
    FLastEndedWithCRLF = false;
    return block;
  }

  // UTF-16 units up to U+2029, a zero unit or the end; the separator skipped.
  std::string_view NextUnicodeLine()
  {
    std::size_t end = 0;
    for (; end + 1 < FRest.size(); end += 2) {
      const int unit = static_cast<unsigned char>(FRest[end]) | static_cast<unsigned char>(FRest[end + 1]) << 8;
      if (unit == kUnicodeSeparator || unit == 0) break;
    }
    if (end + 1 >= FRest.size()) end = FRest.size();
    const std::string_view line = FRest.substr(0, end);
    FRest.remove_prefix(std::min(FRest.size(), end + 2));
    FLastEndedWithCRLF = false;
    return line;
  }

  // ---- records ----
  void ReadRecord(std::string_view HeaderLine)
  {
    TRVFHeader h;
    ParseHeader(HeaderLine, h);
    for (h.DataRead = 0; h.DataRead < h.DataCount; ++h.DataRead) {
      // A count beyond the lines there are: the stream is cut.
      if (FRest.empty()) throw TRVFFormatError();
      const bool last = h.DataRead == h.DataCount - 1;
      std::string_view line;
      if (h.StyleNo >= 0 && h.ReadType != 3 && h.Unicode) line = NextUnicodeLine();
      else if (h.StyleNo < 0 && h.ReadType == 2 && last) line = NextBinaryBlock();
      else line = NextLine();
      DataLine(h, line);
    }
    EndRecord(h);
  }

  void ParseHeader(std::string_view P, TRVFHeader& h)
  {
    bool byName = false;
    if (!ReadRVFStyleReference(P, FData, true, h.StyleNo, byName)) throw TRVFFormatError();
    if (h.StyleNo == rvsVersionInfo) {
      if (!ReadIntToken(P, FVersion) || !ReadIntToken(P, FSubVersion)) throw TRVFFormatError();
      // The UTF-8 level that may follow: this reader takes every text line as UTF-8.
      return;
    }
    if (h.StyleNo >= 0 && !byName) h.StyleNo = MapStyle(FTextMap, h.StyleNo, true);
    if (!ReadIntToken(P, h.DataCount) || h.DataCount < 0) throw TRVFFormatError();
    if (!ReadRVFStyleReference(P, FData, false, h.ParaNo, h.ParaByName)) throw TRVFFormatError();
    const bool special = h.StyleNo == rvsCheckpoint || h.StyleNo == rvsBack || h.StyleNo == rvsDocProperty;
    if (!special) {
      TCustomRVItemInfo* made = h.StyleNo >= 0 ? TextItemClass()(&FData) : CreateItemByStyleNo(h.StyleNo, &FData);
      if (!made) throw TRVFFormatError();
      h.Item.reset(made);
      h.Item->StyleNo = h.StyleNo;
      h.Item->BeforeLoading(rvlfRVF);
    }
    int options = rvioUnicode;
    if (FVersion > 0 && FSubVersion > 1 && !ReadIntToken(P, options)) throw TRVFFormatError();
    if (h.Item) h.Item->ItemOptions = static_cast<TRVItemOptions>(h.StyleNo < 0 ? options | rvioUnicode : options);
    h.Unicode = options & rvioUnicode;
    if (!ReadIntToken(P, h.ReadType)) throw TRVFFormatError();
    std::string tag;
    TRVTag tagText;
    if (!P.empty() && P.front() == '"') {
      if (!ReadQuotedToken(P, tag)) throw TRVFFormatError();
      tagText = RVFTextLineToString(tag);
    } else if (!ReadWordToken(P, tag) || tag != "0") {
      throw TRVFFormatError();
    }
    if (h.ParaNo >= 0 && !h.ParaByName && !special) h.ParaNo = MapStyle(FParaMap, h.ParaNo, false);
    switch (h.StyleNo) {
      case rvsDocProperty:
        if (!ReadIntToken(P, h.ExtraValue)) throw TRVFFormatError();
        if (h.ExtraValue == 7 && LoadsDocProperties()) FData.GetRootProperties()->ResetDocParameters();
        return;
      case rvsCheckpoint: {
        int raise = 0, persistent = 0;
        if (ReadIntToken(P, raise)) ReadIntToken(P, persistent);
        h.CheckpointTag = tagText;
        h.RaiseEvent = raise != 0;
        h.PersistentCheckpoint = persistent != 0;
        return;
      }
      case rvsBack: {
        int backStyle = 0, color = 0;
        if (!ReadIntToken(P, backStyle) || !ReadIntToken(P, color)) throw TRVFFormatError();
        if (FWhole && (FOptions & rvfoLoadBack)) FColor = static_cast<TColor>(color);
        return;
      }
      default:
        h.Item->Tag = tagText;
        // A list named in the record is the style sheet's own: not mapped again.
        h.ListByName = h.StyleNo == rvsListMarker && !P.empty() && P.front() == '"';
        if (!h.Item->ReadRVFHeaderTail(P, FData)) throw TRVFFormatError();
    }
  }

  // A stored style number through the mapping of the style table read so far,
  // checked against the style sheet.
  int MapStyle(const std::vector<int>& Map, int StyleNo, bool TextStyle)
  {
    if (StyleNo == RV_DEFAULT_STYLE_NO) return StyleNo;
    if (!Map.empty()) StyleNo = StyleNo < static_cast<int>(Map.size()) ? Map[static_cast<std::size_t>(StyleNo)] : -1;
    const int count = FStyle ? (TextStyle ? FStyle->TextStyles().Count() : FStyle->ParaStyles().Count()) : 0;
    if (StyleNo >= 0 && StyleNo < count) return StyleNo;
    AddRVFWarning(FData, rvfwConvUnknownStyles);
    if (!(FOptions & rvfoConvUnknownStylesToZero)) throw TRVFFormatError();
    return 0;
  }

  void DataLine(TRVFHeader& h, std::string_view Line)
  {
    if (h.StyleNo >= 0) {
      ReadTextLine(h, Line);
      return;
    }
    switch (h.StyleNo) {
      case rvsCheckpoint:
        if (h.DataRead == 0)
          FPending = TPendingCheckpoint{RVFTextLineToString(Line), h.CheckpointTag, h.RaiseEvent,
                                        h.PersistentCheckpoint};
        return;
      case rvsBack:
        return;  // the background picture: the model keeps none
      case rvsDocProperty:
        h.Lines.emplace_back(Line);
        return;
      default:
        if (!h.Item->ReadRVFDataLine(Line, FData, h.DataRead, h.DataCount, h.ReadType)) throw TRVFFormatError();
    }
  }

  void ReadTextLine(TRVFHeader& h, std::string_view Line)
  {
    String text;
    const TCustomRVItemInfo& model = h.DataRead == 0 ? *h.Item : *FLastRecordItem;
    if (!(model.ItemOptions & rvioUnicode)) {
      text = AnsiToUnicodeCP(FData.GetStyleCodePage(h.StyleNo == RV_DEFAULT_STYLE_NO ? 0 : h.StyleNo), Line);
      AddRVFWarning(FData, rvfwConvToUnicode);
    } else if (h.ReadType == 3) {
      std::string bytes;
      // A bad digit ends the text; an odd-length line is not decoded.
      HexToBytes(Line, bytes);
      text = RawToUnicode(bytes);
    } else {
      text = RawToUnicode(Line);
    }
    // Each line is an item; lines after the first start paragraphs of the record's style.
    std::unique_ptr<TCustomRVItemInfo> item;
    if (h.DataRead == 0) item = std::move(h.Item);
    else {
      item.reset(FLastRecordItem->CreateSame(&FData));
      item->Assign(*FLastRecordItem);
      item->Tag = FLastRecordItem->Tag;
      item->ItemOptions &= static_cast<TRVItemOptions>(~(rvioSameAsPrev | rvioBR));
    }
    const int paraNo = h.DataRead == 0 ? h.ParaNo : FLastRecordItem->ParaNo;
    FLastRecordItem = item.get();
    InsertItem(std::move(item), text, paraNo);
  }

  void EndRecord(TRVFHeader& h)
  {
    if (h.StyleNo == rvsDocProperty) {
      SpecialRecord(h);
      return;
    }
    if (h.StyleNo < 0 && h.Item) {
      if (auto* marker = dynamic_cast<TRVMarkerItemInfo*>(h.Item.get())) MapMarkerList(*marker, h.ListByName);
      const String name = h.Item->ItemText;
      InsertItem(std::move(h.Item), name, h.ParaNo);
    }
  }

  void SpecialRecord(const TRVFHeader& h)
  {
    const auto payload = [&](std::size_t Line) -> std::string {
      if (h.Lines.size() <= Line) return {};
      if (h.ReadType == 2) return h.Lines[Line];
      std::string bytes;
      HexToBytes(h.Lines[Line], bytes);
      return bytes;
    };
    switch (h.ExtraValue) {
      case 1: ReadStyleTable(payload(1), true); return;
      case 2: ReadStyleTable(payload(1), false); return;
      case 4: ReadListStyles(payload(1)); return;
      case 3:
        if ((FOptions & rvfoLoadLayout) && FLayout) {
          std::string bytes = payload(1);
          // The binary block's own count is the layout's total size.
          FLayout->LoadFromBytes(bytes);
        }
        return;
      case 5:
        if (LoadsDocProperties())
          for (const std::string& line : h.Lines) FData.GetRootProperties()->DocProperties().push_back(RVFTextLineToString(line));
        return;
      case 7:
        if (LoadsDocProperties())
          for (const std::string& line : h.Lines)
            FData.GetRootProperties()->DocParameters().ReadProperyFromString(line, true, FData.GetDefaultCodePage());
        return;
      case 6: ReadNumberingState(h); return;
      case 10: ReadStyleTemplates(payload(1)); return;
      case 11: ReadStyleTemplateNames(h.Lines); return;
      case 12: ReadDocObjects(payload(1)); return;
      case 8: ReadExtraDocument(h.Lines.empty() ? std::string() : h.Lines[0], payload(1)); return;
      case 9:
        if (!h.Lines.empty()) ReadUnits(h.Lines[0]);
        return;
      case 13:
        return;  // the stored resolution steers only controls, which this model has none of
      default:
        return;  // kinds of records this reader does not know
    }
  }

  bool LoadsDocProperties() const
  {
    return FWhole && (FOptions & rvfoLoadDocProperties) && FData.GetRootProperties() &&
           FData.GetAbsoluteRootData() == &FData;
  }

  void ReadUnits(std::string_view Line)
  {
    int units = 0;
    if (!ReadIntToken(Line, units) || units < rvstuPixels || units > rvstuEMU) throw TRVFFormatError();
    FStoredUnits = static_cast<TRVStyleUnits>(units);
    if (FStyle && FWhole && (FOptions & rvfoCanChangeUnits) && FStyle->Units() != FStoredUnits) {
      const TRVStyleUnits old = FStyle->Units();
      FStyle->TextStyles().ConvertToDifferentUnits(*FStyle, old, FStoredUnits);
      FStyle->ParaStyles().ConvertToDifferentUnits(*FStyle, old, FStoredUnits);
      FData.ConvertToDifferentUnits(old, FStoredUnits, true);
      FStyle->SetUnits(FStoredUnits);
    }
  }

  bool UnitsDiffer() const { return FStyle && FStoredUnits != FStyle->Units(); }

  template <class TTable>
  void TakeStyleTable(TTable& Read, TTable& Target, std::vector<int>& Map, TRVFReaderStyleMode Mode,
                      const std::vector<int>* TextMap)
  {
    if (UnitsDiffer()) {
      Read.ConvertToDifferentUnits(*FStyle, FStoredUnits, FStyle->Units());
      AddRVFWarning(FData, rvfwConvUnits);
    }
    Map.clear();
    if (FWhole) {
      Target.Assign(Read);
      return;
    }
    if (Mode == rvf_sIgnore) return;
    Target.MergeWith(Read, Mode == rvf_sInsertMap ? rvs_merge_Map : rvs_merge_SmartMerge, Map, TextMap, &FData);
  }

  void ReadStyleTable(const std::string& IniText, bool TextStyles)
  {
    if (!FStyle) return;
    TRVIniFile ini;
    ini.LoadFromText(IniText);
    CountStylesRead(ini.ReadInteger(u"Styles", TextStyles ? u"FontsCount" : u"ParasCount", TextStyles ? 6 : 2));
    const TRVDataRootProperties* props = FData.GetRootProperties();
    if (TextStyles) {
      TFontInfos read(FStyle);
      read.LoadFromINI(ini, u"Styles", TFontInfo(nullptr).JumpCursor);
      LinkToTemplates(read);
      TakeStyleTable(read, FStyle->TextStyles(), FTextMap, props ? props->RVFTextStylesReadMode : rvf_sInsertMerge,
                     nullptr);
    } else {
      TParaInfos read(FStyle);
      read.LoadFromINI(ini, u"Styles");
      LinkToTemplates(read);
      TakeStyleTable(read, FStyle->ParaStyles(), FParaMap, props ? props->RVFParaStylesReadMode : rvf_sInsertMerge,
                     FTextMap.empty() ? nullptr : &FTextMap);
    }
  }

  // List styles go with the paragraph styles' read mode. Every list and level
  // claimed counts against the styles one read may build.
  void ReadListStyles(const std::string& IniText)
  {
    if (!FStyle) return;
    TRVIniFile ini;
    ini.LoadFromText(IniText);
    const int lists = std::clamp(ini.ReadInteger(u"Styles", u"ListCount", 0), 0, MaxIniStyles);
    FStylesRead += lists;
    for (int i = 0; i < lists && FStylesRead <= kMaxStylesPerRead; ++i)
      FStylesRead += std::clamp(ini.ReadInteger(u"Styles", u"List" + qvx::Utf8ToString(std::to_string(i)) + u"LevelsCount", 0), 0, 256);
    if (FStylesRead > kMaxStylesPerRead) throw TRVFFormatError();
    const TRVDataRootProperties* props = FData.GetRootProperties();
    TRVListInfos read(FStyle);
    read.LoadFromINI(ini, u"Styles");
    TakeStyleTable(read, FStyle->ListStyles(), FListMap, props ? props->RVFParaStylesReadMode : rvf_sInsertMerge,
                   nullptr);
  }

  // A marker's list through the mapping of the list styles read (unless the
  // record named it); one outside the style sheet's lists becomes 0, or -1
  // without lists.
  void MapMarkerList(TRVMarkerItemInfo& Marker, bool ListByName)
  {
    int list = Marker.ListNo;
    if (list < 0) return;
    if (!FListMap.empty() && !ListByName)
      list = list < static_cast<int>(FListMap.size()) ? FListMap[static_cast<std::size_t>(list)] : -1;
    const int count = FStyle ? FStyle->ListStyles().Count() : 0;
    if (list < 0 || list >= count) {
      AddRVFWarning(FData, rvfwConvUnknownStyles);
      list = count > 0 ? 0 : -1;
    }
    Marker.ListNo = list;
  }

  // The stream's templates are taken when the document uses templates and,
  // for an insertion, both style tables merge and the insert mode does not
  // ignore the source's templates.
  bool TakesTemplates() const
  {
    const TRVDataRootProperties* props = FData.GetRootProperties();
    if (!FStyle || !props || !props->UseStyleTemplates) return false;
    return FWhole || (props->RVFTextStylesReadMode == rvf_sInsertMerge &&
                      props->RVFParaStylesReadMode == rvf_sInsertMerge &&
                      props->StyleTemplateInsertMode != rvstimIgnoreSourceStyleTemplates);
  }

  void CountStylesRead(int Claimed)
  {
    FStylesRead += std::clamp(Claimed, 0, MaxIniStyles);
    if (FStylesRead > kMaxStylesPerRead) throw TRVFFormatError();
  }

  // A whole read replaces the style sheet's templates, keeping their ids; an
  // insertion merges them by name and notes where each id of the stream went.
  void ReadStyleTemplates(const std::string& IniText)
  {
    if (!TakesTemplates()) return;
    TRVIniFile ini;
    ini.LoadFromText(IniText);
    CountStylesRead(ini.ReadInteger(u"Styles", u"STItemCount", 0));
    TRVStyleTemplateCollection read(nullptr);
    read.LoadFromINI(ini, u"Styles");
    read.UpdateReferences();
    if (UnitsDiffer()) read.ConvertToDifferentUnits(*FStyle, FStoredUnits, FStyle->Units());
    TRVStyleTemplateCollection& templates = FStyle->StyleTemplates();
    FTemplatesRead = true;
    if (!FTemplateIds) {
      templates.AssignStyleTemplates(read, true);
      return;
    }
    std::vector<int> map;
    templates.MergeWith(read, &map);
    for (int i = 0; i < read.Count(); ++i)
      (*FTemplateIds)[read.Items(i).Id()] = templates.Items(map[static_cast<std::size_t>(i)]).Id();
  }

  // Names with the stream's ids: the style sheet's templates of those names
  // stand for them, and a name it lacks becomes a template of its own. The
  // style sheet's ids differ from the stream's, so even a whole read maps them.
  void ReadStyleTemplateNames(const std::vector<std::string>& Lines)
  {
    if (!TakesTemplates()) return;
    if (Lines.size() % 2 != 0 || Lines.size() / 2 > MaxIniStyles) throw TRVFFormatError();
    CountStylesRead(static_cast<int>(Lines.size() / 2));
    if (!FTemplateIds) FTemplateIds.emplace();
    TRVStyleTemplateCollection& templates = FStyle->StyleTemplates();
    for (std::size_t i = 0; i < Lines.size(); i += 2) {
      std::string_view idText = Lines[i + 1];
      int id = 0;
      if (!ReadIntToken(idText, id)) throw TRVFFormatError();
      const String name = RVFTextLineToString(Lines[i]);
      TRVStyleTemplate* t = templates.FindItemByName(name);
      if (!t) {
        t = &templates.Add();
        t->SetName(name);
      }
      (*FTemplateIds)[id] = t->Id();
    }
    FTemplatesRead = true;
  }

  // The template links of the styles read, moved to the style sheet's
  // templates; a link to a template the stream did not bring is dropped.
  template <class TTable>
  void LinkToTemplates(TTable& Read)
  {
    if (!FTemplateIds) return;
    const auto mapped = [this](int Id) {
      const auto it = Id > 0 ? FTemplateIds->find(Id) : FTemplateIds->end();
      return it == FTemplateIds->end() ? -1 : it->second;
    };
    for (int i = 0; i < Read.Count(); ++i) {
      auto& style = Read.Items(i);
      style.StyleTemplateId = mapped(style.StyleTemplateId);
      if constexpr (std::is_same_v<TTable, TFontInfos>) style.ParaStyleTemplateId = mapped(style.ParaStyleTemplateId);
    }
  }

  // The markers up to a saved range, with the layout: their lists mapped as
  // the markers of the items are.
  void ReadNumberingState(const TRVFHeader& h)
  {
    if (!(FOptions & rvfoLoadLayout) || !FLayout || h.Lines.size() < 2) return;
    TRVMarkerList& markers = FLayout->PrevMarkers;
    if (h.ReadType == 2) markers.LoadBinary(h.Lines[1], &FData);
    else markers.LoadText(h.Lines[1], &FData);
    for (int i = 0; i < markers.Count(); ++i) MapMarkerList(*markers.Items(i), false);
  }

  // The root's document objects, replaced by the stream's.
  void ReadDocObjects(const std::string& IniText)
  {
    TRVDocObjectCollection* objects = FData.GetDocObjects();
    if (!(FOptions & rvfoLoadDocObjects) || !objects) return;
    TRVIniFile ini;
    ini.LoadFromText(IniText);
    objects->LoadFromINI(ini, u"DocObjects");
  }

  void ReadExtraDocument(const std::string& NameLine, const std::string& Data)
  {
    TRVDataRootProperties* props = FData.GetRootProperties();
    if (FDepth >= kMaxExtraDocumentDepth || !props || !props->GetExtraDocuments()) return;
    const String name = RVFTextLineToString(NameLine);
    for (const auto& [docName, doc] : *props->GetExtraDocuments()) {
      if (docName != name || !doc || doc == &FData) continue;
      doc->Clear();
      TColor color = clNone;
      TRVFReader inner(*doc, Data, 0, true, color, nullptr, FDepth + 1);
      inner.Read();
      return;
    }
  }

  // ---- items ----
  void InsertItem(std::unique_ptr<TCustomRVItemInfo> Item, String Text, int ParaNo)
  {
    if (FirstParaNo && !FInsertedAny) {
      ParaNo = *FirstParaNo;
      if (ParaNo >= 0) Item->ItemOptions &= static_cast<TRVItemOptions>(~rvioSameAsPrev);
    }
    // Text records mark a continued paragraph by the reference -1, other
    // kinds by their option byte beside their paragraph's style.
    const TCustomRVItemInfo* prev = FIndex > 0 ? FData.GetItem(FIndex - 1) : nullptr;
    const bool continues = ParaNo < 0 || (Item->ItemOptions & rvioSameAsPrev);
    if (continues && prev && !prev->GetBoolValue(rvbpFullWidth) && !Item->GetBoolValue(rvbpFullWidth)) {
      Item->ItemOptions |= rvioSameAsPrev;
      Item->ParaNo = prev->ParaNo;
    } else {
      Item->ItemOptions &= static_cast<TRVItemOptions>(~rvioSameAsPrev);
      Item->ParaNo = ParaNo < 0 ? 0 : ParaNo;
    }
    // A text style made for another paragraph template is made again for this one.
    if (Item->StyleNo >= 0 && Item->StyleNo != RV_DEFAULT_STYLE_NO)
      Item->StyleNo = FData.GetStyleFromStyleTemplate(Item->StyleNo, Item->ParaNo);
    if (Item->StyleNo < 0) {
      const int associated = Item->GetAssociatedTextStyleNo();
      if (associated >= 0 && associated != RV_DEFAULT_STYLE_NO)
        Item->SetAssociatedTextStyleNo(MapStyle(FTextMap, associated, true));
      if (UnitsDiffer()) {
        Item->ConvertToDifferentUnits(*FStyle, FStoredUnits, FStyle->Units(), true);
        AddRVFWarning(FData, rvfwConvUnits);
      }
    }
    Item->UpdatePaletteInfo();
    TCustomRVItemInfo* raw = Item.release();
    bool fullReformat = false;
    int newListNo = -1;
    const int at = FIndex;
    FData.InsertFirstRVFItem(FIndex, Text, raw, false, fullReformat, newListNo);
    ++FIndex;
    FInsertedAny = true;
    FLastInserted = raw;
    if (FPending) {
      FData.SetCheckpointInfo(at, FPending->Tag, FPending->Name, FPending->RaiseEvent);
      if (raw->Checkpoint) raw->Checkpoint->Persistent = FPending->Persistent;
      FPending.reset();
    }
    raw->AfterLoading(rvlfRVF);
  }

  void Finish()
  {
    const bool atEnd = FIndex == FData.ItemCount();
    // A list marker that ends its paragraph gets an empty text after it.
    if (FLastInserted && FLastInserted->StyleNo == rvsListMarker &&
        (atEnd || FData.GetItem(FIndex)->ParaStart(false))) {
      std::unique_ptr<TCustomRVItemInfo> empty(TextItemClass()(&FData));
      empty->StyleNo = 0;
      empty->ItemOptions = rvioUnicode | rvioSameAsPrev;
      const int paraNo = FLastInserted->ParaNo;
      FirstParaNo.reset();
      InsertItem(std::move(empty), String(), -1);
      FData.GetItem(FIndex - 1)->ParaNo = paraNo;
    }
    if (FPending && atEnd) {
      FData.AddCheckpoint(FPending->Name, FPending->RaiseEvent, FPending->Tag);
      if (TRVCPInfo* cp = FData.NotAddedCP()) cp->Persistent = FPending->Persistent;
    }
    if (FTemplatesRead && FDepth == 0)
      if (TRVDataRootEvents* events = FData.GetRootEvents()) events->ExecuteStyleTemplatesChange();
  }

  TCustomRVData& FData;
  std::string_view FRest;
  int FIndex;
  bool FWhole;
  TColor& FColor;
  TRVLayoutInfo* FLayout;
  int FDepth;
  TRVFOptions FOptions;
  TRVStyle* FStyle;
  int FVersion = 0, FSubVersion = 0;
  bool FLastEndedWithCRLF = false;
  bool FInsertedAny = false;
  // Where the stream's template ids went; unset while they stay as read.
  std::optional<std::unordered_map<int, int>> FTemplateIds;
  bool FTemplatesRead = false;
  int FStylesRead = 0;
  TRVStyleUnits FStoredUnits = rvstuPixels;
  std::vector<int> FTextMap, FParaMap, FListMap;
  std::optional<TPendingCheckpoint> FPending;
  const TCustomRVItemInfo* FLastRecordItem = nullptr;
  const TCustomRVItemInfo* FLastInserted = nullptr;
};

bool ReadRVF(TCustomRVData& RVData, qvx::TStream& Stream, int Index, bool WholeDocument, TColor& Color,
             TRVLayoutInfo* Layout, std::optional<int> FirstParaNo)
{
  if (TRVDataRootProperties* props = RVData.GetRootProperties()) {
    props->RVFWarnings = 0;
    if (WholeDocument && RVData.GetAbsoluteRootData() == &RVData) {
      props->ClearDocProperties();
      if (auto* extra = props->GetExtraDocuments())
        for (auto& [name, doc] : *extra)
          if (doc && doc != &RVData) doc->Clear();
    }
  }
  try {
    const std::string data = Stream.ReadRest();
    TRVFReader reader(RVData, data, Index, WholeDocument, Color, Layout, 0);
    reader.FirstParaNo = FirstParaNo;
    reader.Read();
    return true;
  } catch (const TRVFFormatError&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool InsertRVFFromStream(TCustomRVData& RVData, qvx::TStream& Stream, int Index, TColor& Color,
                         TRVLayoutInfo* Layout, bool AllowReplaceStyles)
{
  if (Index < 0 || Index > RVData.ItemCount()) return false;
  return ReadRVF(RVData, Stream, Index, AllowReplaceStyles, Color, Layout, std::nullopt);
}

bool AppendRVFFromStream(TCustomRVData& RVData, qvx::TStream& Stream, int ParaNo, TColor& Color)
{
  return ReadRVF(RVData, Stream, RVData.ItemCount(), false, Color, nullptr, ParaNo);
}

bool LoadRVFFromStream(TCustomRVData& RVData, qvx::TStream& Stream, TColor& Color, TRVLayoutInfo* Layout)
{
  RVData.Clear();
  return ReadRVF(RVData, Stream, 0, true, Color, Layout, std::nullopt);
}

bool LoadRVF(TCustomRVData& RVData, const String& FileName, TColor& Color, TRVLayoutInfo* Layout)
{
  try {
    qvx::TFileStream file(FileName, qvx::fmOpenRead);
    return LoadRVFFromStream(RVData, file, Color, Layout);
  } catch (const std::exception&) {
    return false;
  }
}

void ReadRVFSubDocWithSize(TCustomRVData& RVData, qvx::TStream& Stream)
{
  unsigned char prefix[4];
  Stream.ReadBuffer(prefix, 4);
  // Little-endian, as the writer puts it.
  const std::uint32_t size = prefix[0] | prefix[1] << 8 | prefix[2] << 16 | std::uint32_t{prefix[3]} << 24;
  // Read what the stream holds, in pieces: the count alone allocates nothing.
  std::string data;
  constexpr std::size_t kPiece = 64 * 1024;
  while (data.size() < size) {
    const std::size_t want = std::min<std::size_t>(kPiece, size - data.size());
    const std::size_t at = data.size();
    data.resize(at + want);
    const std::size_t got = Stream.Read(data.data() + at, want);
    data.resize(at + got);
    if (got < want) throw qvx::EReadError(u"Error in reading RVF subdocument");
  }
  qvx::TMemoryStream memory(std::move(data));
  TColor color = clNone;
  TRVLayoutInfo layout;
  if (!LoadRVFFromStream(RVData, memory, color, &layout)) throw qvx::EReadError(u"Error in reading RVF subdocument");
  if (!layout.Loaded) return;
  RVData.State &= ~(rvstFirstParaAborted | rvstLastParaAborted);
  if (layout.FirstParaAborted) {
    RVData.State |= rvstFirstParaAborted;
    RVData.SetFirstParaList(layout.FirstMarkerListNo, layout.FirstMarkerLevel);
  } else {
    RVData.SetFirstParaList(-1, -1);
  }
  if (layout.LastParaAborted) RVData.State |= rvstLastParaAborted;
}

}  // namespace richtext
