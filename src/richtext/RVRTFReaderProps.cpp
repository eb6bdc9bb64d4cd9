#include "richtext/RVRTFReaderProps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Common/xDiagnostics.h"
#include "import/base/htWordHelpers.h"
#include "richtext/CRVData.h"
#include "richtext/RVMarker.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVSeqItem.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVSymbolText.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

void RefuseNegative(int Value)
{
  if (Value < 0) throw EVuzuDedeError(u"Value must not be negative");
}

StringView TrimmedCode(StringView s)
{
  while (!s.empty() && s.front() < 33) s.remove_prefix(1);
  while (!s.empty() && s.back() < 33) s.remove_suffix(1);
  return s;
}

bool StartsWithWord(StringView s, std::u16string_view word)
{
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if ((s[i] >= u'a' && s[i] <= u'z' ? s[i] - 32 : s[i]) != word[i]) return false;
  return true;
}

// A backslash before a backslash or a quote dropped, in one pass.
String Unescaped(StringView s)
{
  String out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) ++i;
    out += s[i];
  }
  return out;
}

// The value of a switch from At: quoted up to the next quote without a
// backslash before it, else up to the next space; At moves past it.
String SwitchValue(StringView s, std::size_t& At)
{
  std::size_t end;
  String value;
  if (At < s.size() && s[At] == u'"') {
    end = At + 1;
    while (end < s.size() && !(s[end] == u'"' && s[end - 1] != u'\\')) ++end;
    value = String(s.substr(At + 1, end - At - 1));
    ++end;
  } else {
    end = At;
    while (end < s.size() && s[end] != u' ') ++end;
    value = String(s.substr(At, end - At));
  }
  At = end;
  return value;
}

bool IsFullWidth(const TCustomRVItemInfo* Item) { return Item && Item->GetBoolValue(rvbpFullWidth); }

// A full-width item is a paragraph of its own, and so is what follows one.
void AdjustParagraph(const TCustomRVItemInfo* Prev, TCustomRVItemInfo* Item)
{
  if (!Prev || IsFullWidth(Prev) || IsFullWidth(Item))
    Item->ItemOptions = static_cast<TRVItemOptions>(Item->ItemOptions & ~(rvioSameAsPrev | rvioBR));
}

// Whether Item's text may go into Prev: a run of the same style, link and
// hint continuing its paragraph, with no page break of its own.
bool Joins(const TCustomRVItemInfo* Prev, const TCustomRVItemInfo* Item)
{
  return Prev && Item->StyleNo >= 0 && Item->SameAsPrev() && !Item->PageBreakBefore() && Prev->StyleNo == Item->StyleNo &&
         Prev->Tag == Item->Tag && Prev->Hint == Item->Hint;
}

// A relative link made absolute against the caller's base path.
String WithBasePath(const String& Target, const String& BasePath)
{
  if (BasePath.empty() || Target.empty() || Target.front() == u'#' || IsAbsoluteFilePath(Target)) return Target;
  const std::size_t colon = Target.find(u':');
  if (colon != String::npos && Target.find(u'/') > colon) return Target;  // a scheme
  return BasePath.back() == u'/' ? BasePath + Target : BasePath + u'/' + Target;
}

int ClampedLength(long double Value)
{
  if (!(Value > 0)) return 0;
  return Value >= static_cast<long double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                            : static_cast<int>(std::nearbyint(Value));
}

// One side of a picture's size (see RTFPictureImageSize).
int PictureSide(bool Scaled, int GoalTw, int Scale, int OwnPixels, const TRVStyle& Style)
{
  if (!Scaled && GoalTw <= 0) return 0;
  const TRVStyleLength own = Style.StandardPixelsToUnits(OwnPixels);
  const TRVStyleLength side = GoalTw > 0 ? Style.TwipsToUnits(GoalTw) : own;
  if (!Scaled && side == own) return 0;
  // A scale makes no side longer than a goal may be.
  return std::min(ClampedLength(static_cast<long double>(side) * Scale / 100),
                  static_cast<int>(Style.TwipsToUnits(html::kMaxWordLengthTw)));
}

}  // namespace

TRVPictureSize RTFPictureImageSize(const TRVRTFPicture* Picture, const TRVGraphic& Graphic, const TRVStyle& Style)
{
  const int scaleX = Picture ? Picture->FPicScaleX : 100, scaleY = Picture ? Picture->FPicScaleY : 100;
  const bool scaled = Graphic.Type == rvgtMetafile || scaleX != 100 || scaleY != 100;
  TRVPictureSize size;
  size.ImageWidth = PictureSide(scaled, Picture ? Picture->FPicWGoalTw : 0, scaleX, Graphic.Width, Style);
  size.ImageHeight = PictureSide(scaled, Picture ? Picture->FPicHGoalTw : 0, scaleY, Graphic.Height, Style);
  return size;
}

bool TRVRTFReaderProperties::ReadHyperlinkTarget(StringView FieldCode, bool PercentEncoded, String& Target, String& Hint)
{
  StringView code = TrimmedCode(FieldCode);
  if (!code.empty() && code.front() == u'\\') code.remove_prefix(1);
  Target.clear();
  Hint.clear();
  if (StartsWithWord(code, u"HYPERLINK")) {
    int start = 0, len = 0;
    const String argument = GetFieldCommandValueEx(code, start, len, true);
    Target = Unescaped(argument);
    String rest(code);
    if (len > 0) rest.erase(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len));
    const StringView switches = TrimmedCode(StringView(rest).substr(std::min<std::size_t>(rest.size(), 9)));
    for (std::size_t i = 0; i + 2 < switches.size();) {
      const char16_t kind = switches[i + 1];
      if (switches[i] == u'\\' && switches[i + 2] == u' ' && (kind == u'o' || kind == u'l')) {
        std::size_t at = i + 3;
        const String value = SwitchValue(switches, at);
        if (kind == u'o')
          Hint = value;
        else
          Target += (value.starts_with(u'#') ? u"" : u"#") + value;
        i = at;
      } else {
        ++i;
      }
    }
  } else if (StartsWithWord(code, u"REF") || StartsWithWord(code, u"PAGEREF")) {
    Target = u"#" + GetFieldCommandValue(code);
  } else {
    return false;
  }
  if (!PercentEncoded) Target = PercentDecodeURL(Target, false);
  return true;
}

void TRVRTFReaderProperties::Assign(const TRVRTFReaderProperties& Source)
{
  if (&Source == this) return;
  constexpr std::uint32_t kNotCopied =
      Bit(ConvertSymbolFonts) | Bit(IgnoreBookmarks) | Bit(UseCharsetForUnicode);
  FUnicodeMode = Source.FUnicodeMode;
  FTextStyleMode = Source.FTextStyleMode;
  FParaStyleMode = Source.FParaStyleMode;
  FTextStyleNo = Source.FTextStyleNo;
  FParaStyleNo = Source.FParaStyleNo;
  FConvertHighlight = Source.FConvertHighlight;
  FFlags = (FFlags & kNotCopied) | (Source.FFlags & ~kNotCopied);
}

void TRVRTFReaderProperties::SetTextStyleNo(int Value)
{
  RefuseNegative(Value);
  Set(FTextStyleNo, Value);
}

void TRVRTFReaderProperties::SetParaStyleNo(int Value)
{
  RefuseNegative(Value);
  Set(FParaStyleNo, Value);
}

void TRVRTFReaderProperties::SetFlag(TFlag F, bool Value)
{
  if (Flag(F) == Value) return;
  FFlags ^= Bit(F);
  Change();
}

int TRVRTFReaderProperties::HeaderFooterIndex(TRVRTFHeaderFooterType HFType)
{
  switch (HFType) {
    case rtf_hf_Header: return rvfhftNormalHeader;
    case rtf_hf_HeaderL: return rvfhftEvenPagesHeader;
    case rtf_hf_HeaderF: return rvfhftFirstPageHeader;
    case rtf_hf_Footer: return rvfhftNormalFooter;
    case rtf_hf_FooterL: return rvfhftEvenPagesFooter;
    case rtf_hf_FooterF: return rvfhftFirstPageFooter;
    default: return -1;
  }
}

TCustomRVData* TRVRTFReaderProperties::GetHFRVData(TRVRTFHeaderFooterType HFType) const
{
  const int index = HeaderFooterIndex(HFType);
  TRVDataRootProperties* root = FRVData ? FRVData->GetRootProperties() : nullptr;
  if (index < 0 || !root) return nullptr;
  return root->GetHeaderFooter(static_cast<TRVFullHeaderFooterType>(index));
}

void TRVRTFReaderProperties::SetHeader(TCustomRVData* Header, TRVHFType HeaderType)
{
  if (TRVDataRootProperties* root = FRVData ? FRVData->GetRootProperties() : nullptr) root->SetHeader(Header, HeaderType);
}

void TRVRTFReaderProperties::SetFooter(TCustomRVData* Footer, TRVHFType FooterType)
{
  if (TRVDataRootProperties* root = FRVData ? FRVData->GetRootProperties() : nullptr) root->SetFooter(Footer, FooterType);
}

// ---- one read

TRVStyle* TRVRTFReaderProperties::Style() const { return FCurrentRVData->GetRVStyle(); }

TRVRTFReaderProperties::~TRVRTFReaderProperties() = default;

void TRVRTFReaderProperties::PrepareHeadersFooters()
{
  TRVDataRootProperties* root = FTarget->GetRootProperties();
  if (!root) return;
  if (root->HasHeaderOrFooter())
    FReader->OnHeaderFooter = [this](TRVRTFHeaderFooterType HFType, bool Starting, bool& Supported) {
      HeaderFooter(HFType, Starting, Supported);
    };
  // Checked for every document before any is cleared, so a refused read changes nothing.
  for (int i = rvfhftFirstPageHeader; i <= rvfhftNormalFooter; ++i) {
    TCustomRVData* hf = root->GetHeaderFooter(static_cast<TRVFullHeaderFooterType>(i));
    if (!hf) continue;
    // Style templates live with the style sheet: sharing them is sharing the sheet.
    if (root->UseStyleTemplates && hf->GetRVStyle() != FTarget->GetRVStyle())
      throw EVuzuDedeError(u"Headers/footers must use StyleTemplates of the main document");
    const TRVDataRootProperties* hfRoot = hf->GetRootProperties();
    if (hfRoot && (hfRoot->UseStyleTemplates != root->UseStyleTemplates ||
                   (root->UseStyleTemplates && hfRoot->StyleTemplateInsertMode != root->StyleTemplateInsertMode)))
      throw EVuzuDedeError(
          u"Headers/footers and main document have mismatched values of UseStyleTemplates and/or StyleTemplateInsertMode");
  }
  for (int i = rvfhftFirstPageHeader; i <= rvfhftNormalFooter; ++i)
    if (TCustomRVData* hf = root->GetHeaderFooter(static_cast<TRVFullHeaderFooterType>(i))) hf->Clear();
}

void TRVRTFReaderProperties::AfterReading()
{
  try {
    UpdateLastMarker(rtf_ump_All);
  } catch (const std::exception&) {
    // The marker keeps its list as placed.
  }
  FLastMarker = {};
  FTables.clear();
  FKeptRow.reset();
  FSubDataList.clear();
  FCurrentRVData = FTarget;
  FHFType = rtf_hf_MainText;
  if (FMarkersMade) RecalcMarkers(*FTarget->GetAbsoluteRootData());
  if (FSequencesMade) RecalcSequences(*FTarget);
  FListMap.clear();
  FListsMapped = FMarkersMade = FSequencesMade = false;
}

void TRVRTFReaderProperties::EndParsing()
{
  if (FInsertFlag || FEditFlag) return;
  const TRVRTFDocProperties& doc = FReader->DocProps();
  if (Flag(ReadDocParameters))
    if (TRVDocParameters* p = FTarget->GetAbsoluteRootData()->GetDocParameters(true)) {
      p->PageWidth = p->FromTwips(doc.FPaperWidthTw);
      p->PageHeight = p->FromTwips(doc.FPaperHeightTw);
      p->LeftMargin = p->FromTwips(doc.FLeftMarginTw);
      p->RightMargin = p->FromTwips(doc.FRightMarginTw);
      p->TopMargin = p->FromTwips(doc.FTopMarginTw);
      p->BottomMargin = p->FromTwips(doc.FBottomMarginTw);
      p->ZoomPercent = doc.FViewScale;
      p->FacingPages = doc.FFacingPages;
      p->MirrorMargins = doc.FMirrorMargins;
      p->ZoomMode = doc.FZoomKind == rtf_zk_FullPage ? rvzmFullPage : doc.FZoomKind == rtf_zk_BestFit ? rvzmPageWidth : rvzmCustom;
      p->Author = doc.FAuthor;
      p->Title = doc.FTitle;
      p->Comments = doc.FComments;
      p->Orientation = doc.FLandscape ? poLandscape : poPortrait;
      const TRVRTFSectionProperties& sect = FReader->GetCurSectProps();
      if (sect.FFooterYTw >= 0) p->FooterY = p->FromTwips(sect.FFooterYTw);
      if (sect.FHeaderYTw >= 0) p->HeaderY = p->FromTwips(sect.FHeaderYTw);
      p->TitlePage = sect.FHasTitlePage;
    }
  TRVStyle* style = FTarget->GetRVStyle();
  if (Flag(IgnoreNotes) || !style) return;
  style->SetBool(rvsbpFootnotePageReset, doc.FFootnotePageRestart);
  if (Flag(ReadNoteNumberingType)) {
    style->SetNumbering(rvsntpFootnote, static_cast<TRVSeqType>(doc.FFootnoteNumbering));
    style->SetNumbering(rvsntpEndnote, static_cast<TRVSeqType>(doc.FEndnoteNumbering));
  }
}

void TRVRTFReaderProperties::HeaderFooter(TRVRTFHeaderFooterType HFType, bool Starting, bool& Supported)
{
  if (Starting) {
    TCustomRVData* hf = FHFType == rtf_hf_MainText && FSubDataList.empty() ? GetHFRVData(HFType) : nullptr;
    Supported = hf != nullptr;
    if (!hf) return;
    hf->Clear();
    FLastRun = nullptr;
    FCurrentRVData = hf;
    FHFType = HFType;
  } else if (FHFType != rtf_hf_MainText) {
    FCurrentRVData = FTarget;
    FHFType = rtf_hf_MainText;
  }
}

void TRVRTFReaderProperties::TranslateKeyword(const std::string&, int, bool, std::string&, bool&) {}

// ---- the sub-document stack

bool TRVRTFReaderProperties::PushSubData(TCustomRVData* SubData)
{
  if (FSubDataList.size() >= static_cast<std::size_t>(MaxRTFSubDocumentDepth)) return false;
  FSubDataList.push_back(
      {FCurrentRVData, FCurrentRow, FCurrentCol, FLastMarker, FParaStyleTemplate, FRTFParaStyleTemplate});
  FCurrentRow = FCurrentCol = -1;
  FLastMarker = {};
  FCurrentRVData = SubData;
  return true;
}

void TRVRTFReaderProperties::PopSubData()
{
  if (FSubDataList.empty()) return;
  const TSubDataInfo& top = FSubDataList.back();
  FCurrentRVData = top.PrevRVData;
  FCurrentRow = top.CurrentRow;
  FCurrentCol = top.CurrentCol;
  FLastMarker = top.LastMarker;
  FParaStyleTemplate = top.ParaStyleTemplate;
  FRTFParaStyleTemplate = top.RTFParaStyleTemplate;
  FSubDataList.pop_back();
}

// ---- items

TRVRTFPosition TRVRTFReaderProperties::PositionOf(TRVRTFPosition Position) const
{
  return Position == rtf_ts_NewLine && Flag(LineBreaksAsParagraphs) ? rtf_ts_NewPara : Position;
}

bool TRVRTFReaderProperties::SkipsHidden() const { return Flag(SkipHiddenText) && FReader->GetCurCharProps().FHidden; }

TCustomRVItemInfo* TRVRTFReaderProperties::ItemBeforeInsertion() const
{
  if (!IsTarget()) return FCurrentRVData->Items().Last();
  return FInsertPoint > 0 ? FTarget->GetItem(FInsertPoint - 1) : nullptr;
}

int TRVRTFReaderProperties::ReadParaNo(TRVRTFPosition Position)
{
  if (Position == rtf_ts_NewPara) {
    TRVStyle* style = Style();
    return style && FReader ? NewParaStyleNo(*style) : 0;
  }
  const TCustomRVItemInfo* before = ItemBeforeInsertion();
  return before ? before->ParaNo : 0;
}

void TRVRTFReaderProperties::NewText(const String& RunText, TRVRTFPosition Position)
{
  if (SkipsHidden()) return;
  Position = PositionOf(Position);
  const int paraNo = ReadParaNo(Position);
  String symbolFont;
  const int styleNo = ReadTextStyleNo(false, paraNo, symbolFont);
  const String converted = symbolFont.empty() ? String() : FontTextToUnicode(RunText, symbolFont);
  const String& Text = symbolFont.empty() ? RunText : converted;
  const TRVStyle* style = Style();
  if (style && style->SpacesInTab() == 0 && Text == u"\t") {
    TCustomRVItemInfo* tab = CreateItemByStyleNo(rvsTab, FCurrentRVData);
    tab->SetAssociatedTextStyleNo(styleNo);
    tab->ParaNo = paraNo;
    InsertReadItem(String(), tab, Position);
    return;
  }
  const TRVDataRootEvents* events = FCurrentRVData->GetRootEvents();
  const bool handled = events && (events->IsOnReadHyperlinkAssigned() || events->IsOnReadMergeFieldAssigned());
  std::shared_ptr<const String> link = CurrentLink();
  TCustomRVItemInfo* prev = ItemBeforeInsertion();
  // A run that continues the last one in the same link joins it without an
  // item of its own: a long target is neither copied nor compared per run.
  if (link && !handled && prev && prev == FLastRun && link == FLastRunLink && Position == rtf_ts_ContinuePara &&
      prev->StyleNo == styleNo && FBookmarkName.empty() && !(FPageBreak && FPageBreakRVData == FCurrentRVData)) {
    prev->ItemText += Text.find(u'\t') == String::npos ? Text : FCurrentRVData->ReplaceTabs(Text);
    return;
  }
  TCustomRVItemInfo* item = CreateTextItem(Text, paraNo, styleNo);
  const String text = item->ItemText;
  InsertReadItem(text, item, Position);
  FLastRun = ItemBeforeInsertion();
  FLastRunLink = std::move(link);
}

TCustomRVItemInfo* TRVRTFReaderProperties::CreateTextItem(const String& Text, int ParaNo, int StyleNo)
{
  std::unique_ptr<TCustomRVItemInfo> item(TextItemClass()(FCurrentRVData));
  item->BeforeLoading(FDocFormat);
  String text = Text.find(u'\t') == String::npos ? Text : FCurrentRVData->ReplaceTabs(Text);
  ApplyHyperlink(text, StyleNo, item->Tag, item->Hint, true);
  item->StyleNo = StyleNo;
  item->ParaNo = ParaNo;
  item->ItemText = std::move(text);
  return item.release();
}

std::shared_ptr<const String> TRVRTFReaderProperties::CurrentLink()
{
  const TRVRTFFieldCode* field = FReader->CurHypertextField();
  if (!field) return nullptr;
  if (field->Shared() != FLink.Code) {
    // Every run of a link's result asks again: the code is parsed once (the
    // reader shares one code among its group states, so the pointer tells).
    FLink.Code = field->Shared();
    FLink.IsLink =
        ReadHyperlinkTarget(field->Get(), FCurrentRVData->GetOptions() & rvoPercentEncodedURL, FLink.Target, FLink.Hint);
    if (FLink.IsLink && Flag(BasePathLinks)) FLink.Target = WithBasePath(FLink.Target, FBasePath);
  }
  return FLink.IsLink ? FLink.Code : nullptr;
}

void TRVRTFReaderProperties::ApplyHyperlink(const String& Text, int& StyleNo, TRVTag& Tag, String& Hint,
                                            bool MergeFields)
{
  TRVDataRootEvents* events = FCurrentRVData->GetRootEvents();
  if (CurrentLink()) {
    const String& target = FLink.Target;
    Hint = FLink.Hint;
    int style = StyleNo;
    String name = Text;
    if (events)
      events->ReadHyperlink(FCurrentRVData, target, Hint, rvsfRTF, style, Tag, name);
    else
      Tag = target;
    if (style >= 0 || StyleNo < 0) StyleNo = style;
  }
  if (!MergeFields || !events || !events->IsOnReadMergeFieldAssigned()) return;
  const String& mergeCode = FReader->GetCurMergeFieldCode();
  if (mergeCode.empty()) return;
  int style = StyleNo;
  String name = Text;
  events->ReadMergeField(GetFieldCommandValue(mergeCode), String(), rvsfRTF, style, Tag, name);
  if (style >= 0 || StyleNo < 0) StyleNo = style;
}

void TRVRTFReaderProperties::InsertNonTextItem(TCustomRVItemInfo* Item, TRVRTFPosition Position, bool CheckHyperlink)
{
  std::unique_ptr<TCustomRVItemInfo> item(Item);
  item->BeforeLoading(FDocFormat);
  if (CheckHyperlink) {
    int style = item->StyleNo;
    ApplyHyperlink(String(), style, item->Tag, item->Hint, false);
    item->StyleNo = style;
  }
  InsertReadItem(String(), item.release(), Position);
}

void TRVRTFReaderProperties::InsertReadItem(const String& Text, TCustomRVItemInfo* Item, TRVRTFPosition Position)
{
  std::unique_ptr<TCustomRVItemInfo> item(Item);
  Position = PositionOf(Position);
  if (MakesLists() && item->StyleNo != rvsListMarker && !PlaceListMarker(item, Text, Position)) return;
  if (Position == rtf_ts_ContinuePara)
    item->ItemOptions |= rvioSameAsPrev;
  else if (Position == rtf_ts_NewLine)
    item->ItemOptions |= rvioBR;
  if (item->StyleNo < 0 && item->StyleNo != rvsTable) {
    const TRVRTFCharProperties& chars = FReader->GetCurCharProps();
    if (chars.FHidden) item->SetExtraIntProperty(rvepHidden, 1);
    if (chars.FIsProtected) item->SetExtraIntProperty(rvepDeleteProtect, 1);
  }
  if (FPageBreak && FPageBreakRVData == FCurrentRVData) {
    item->SetPageBreakBefore(true);
    FPageBreak = false;
  }
  StyleMarkerParagraph(*item, Position);
  if (IsTarget())
    InsertIntoTarget(Text, item.release());
  else
    AppendToCurrent(Text, item.release());
}

// Marker text read as text usually comes before the paragraph's own properties
// ("\pard{\pntext 1.\tab}\fi-360\li720 One"; Word's "{\listtext 1.\tab}\pard..."
// even before its \pard), so the paragraph takes its style from the first item
// after the marker text, and the marker's items take it too.
void TRVRTFReaderProperties::StyleMarkerParagraph(TCustomRVItemInfo& Item, TRVRTFPosition Position)
{
  TCustomRVData* doc = IsTarget() ? FTarget : FCurrentRVData;
  const int at = IsTarget() ? FInsertPoint : doc->ItemCount();
  if (Position == rtf_ts_NewPara) {
    FMarkerPara = {};
    // The first item of an inserting read continues the paragraph at the insertion point.
    if (FReader->InMarkerText() && !(IsTarget() && FInsertFlag && FFirstTime)) FMarkerPara = {doc, at};
    return;
  }
  if (!FMarkerPara.Doc || FReader->InMarkerText()) return;
  const auto marker = std::exchange(FMarkerPara, {});
  if (marker.Doc != doc) return;
  const int paraNo = ReadParaNo(rtf_ts_NewPara);
  Item.ParaNo = paraNo;
  for (int i = marker.First; i < std::min(at, doc->ItemCount()); ++i) doc->GetItem(i)->ParaNo = paraNo;
}

void TRVRTFReaderProperties::AttachBookmark(TCustomRVData* Doc, TCustomRVItemInfo* Item, bool Appending)
{
  if (FBookmarkName.empty()) return;
  if (Appending)
    Doc->AddCheckpoint(FBookmarkName);  // taken by the item appended next
  else
    Doc->SetCheckpointInfo(Doc->GetItemNo(Item), TRVTag(), FBookmarkName, false);
  FBookmarkName.clear();
}

void TRVRTFReaderProperties::AppendToCurrent(const String& Text, TCustomRVItemInfo* Item)
{
  std::unique_ptr<TCustomRVItemInfo> item(Item);
  TCustomRVData* doc = FCurrentRVData;
  TCustomRVItemInfo* prev = doc->Items().Last();
  AdjustParagraph(prev, item.get());
  // Runs join as they arrive, so closing the document needs no pass over it.
  if (FBookmarkName.empty() && Joins(prev, item.get())) {
    prev->ItemText += Text;
    return;
  }
  AttachBookmark(doc, item.get(), true);
  TCustomRVItemInfo* added = item.release();
  doc->AddItemAsIs(Text, added);
  if (FHFType != rtf_hf_MainText) added->AfterLoading(FDocFormat);
  doc->DoOnAddSpecialItem(doc->ItemCount() - 1);
  if (added->StyleNo == rvsListMarker) FLastMarker = {doc, doc->ItemCount() - 1};
}

void TRVRTFReaderProperties::InsertIntoTarget(const String& Text, TCustomRVItemInfo* Item)
{
  std::unique_ptr<TCustomRVItemInfo> item(Item);
  TCustomRVData* doc = FTarget;
  TCustomRVItemInfo* prev = ItemBeforeInsertion();
  if (FFirstTime) {
    FFirstTime = false;
    if (!FEditFlag) AdjustParagraph(prev, item.get());
    const String bookmark = std::exchange(FBookmarkName, String());
    String text = Text;
    int index = FInsertPoint, newListNo = -1;
    TCustomRVItemInfo* handed = item.release();
    if (!doc->InsertFirstRVFItem(index, text, handed, FEditFlag, FFullReformat, newListNo)) {
      delete handed;
      FFailedBecauseOfProtect = true;
      throw TAbort{};
    }
    if (!handed) {
      FFirstTime = true;
      return;
    }
    handed->AfterLoading(FDocFormat);
    FBookmarkName = bookmark;
    AttachBookmark(doc, handed, false);
    FIndex = FInsertPoint++;
    if (handed->StyleNo == rvsListMarker) FLastMarker = {doc, index};
    return;
  }
  AdjustParagraph(prev, item.get());
  if (FBookmarkName.empty() && FInsertPoint > 0 && Joins(prev, item.get())) {
    prev->ItemText += Text;
    return;
  }
  TCustomRVItemInfo* added = item.release();
  if (FInsertPoint == doc->ItemCount()) {
    AttachBookmark(doc, added, true);
    doc->AddItemAsIs(Text, added);
    doc->DoOnAddSpecialItem(FInsertPoint);
  } else {
    String text = Text;
    int index = FInsertPoint, newListNo = -1;
    bool fullReformat = false;
    doc->InsertFirstRVFItem(index, text, added, FEditFlag, fullReformat, newListNo);
    AttachBookmark(doc, added, false);
  }
  added->AfterLoading(FDocFormat);
  if (added->StyleNo == rvsListMarker) FLastMarker = {doc, FInsertPoint};
  ++FInsertPoint;
  FNonFirstItemsAdded = true;
}

// ---- fields, lines, pictures

void TRVRTFReaderProperties::DoField(const String& FieldCode, TRVRTFPosition& Position, bool FirstTime,
                                     TRVRTFFieldResultMode& Mode)
{
  TRVDataRootEvents* events = FCurrentRVData->GetRootEvents();
  Position = PositionOf(Position);
  TRVFieldContext context;
  context.FirstTime = FirstTime;
  context.ParaNo = ReadParaNo(Position);
  String result;
  bool doDefault = true;
  events->ReadField(String(TrimmedCode(FieldCode)), context, rvsfRTF, result, doDefault);
  if (doDefault) {
    Mode = rtf_frm_Insert;
    return;
  }
  Mode = rtf_frm_Skip;
  // The handler's text, one run per line, later lines in paragraphs of their own.
  TRVRTFPosition position = Position;
  for (std::size_t start = 0;;) {
    const std::size_t end = result.find(u"\r\n", start);
    const String line = result.substr(start, end == String::npos ? String::npos : end - start);
    const int paraNo = ReadParaNo(position);
    TCustomRVItemInfo* item = CreateTextItem(line, paraNo, ReadTextStyleNo(paraNo));
    const String text = item->ItemText;
    InsertReadItem(text, item, position);
    if (end == String::npos) break;
    start = end + 2;
    position = rtf_ts_NewPara;
  }
}

void TRVRTFReaderProperties::NewHorizontalLine(TColor Color, bool ThreeD, int WidthEMU)
{
  if (SkipsHidden()) return;
  const TRVStyle* style = Style();
  auto* item = new TRVBreakItemInfo(FCurrentRVData, style ? style->EMUToUnits(WidthEMU) : 1, ThreeD ? rvbs3d : rvbsLine,
                                    Color);
  item->ParaNo = ReadParaNo(rtf_ts_NewLine);
  InsertNonTextItem(item, rtf_ts_NewLine, false);
}

TCustomRVItemInfo* TRVRTFReaderProperties::CreatePictureItem(int StyleNo, std::unique_ptr<TRVGraphic> Graphic)
{
  if (StyleNo == rvsHotPicture) return new TRVHotGraphicItemInfo(FCurrentRVData, std::move(Graphic));
  return new TRVGraphicItemInfo(FCurrentRVData, std::move(Graphic));
}

namespace {

// The distances the text keeps (half the sum of each pair of sides), the
// description and the side a picture floats at.
void ApplyPictureProperties(const TRVRTFPicture& Picture, const TRVStyle& Style, TCustomRVItemInfo& Item)
{
  const auto half = [&Style](int A, int B) {
    return static_cast<int>((std::int64_t{Style.EMUToUnits(std::max(A, 0))} + Style.EMUToUnits(std::max(B, 0))) / 2);
  };
  if (const int h = half(Picture.FMarginLeftEMU, Picture.FMarginRightEMU); h > 0)
    Item.SetExtraIntProperty(rvepOuterHSpacing, h);
  if (const int v = half(Picture.FMarginTopEMU, Picture.FMarginBottomEMU); v > 0)
    Item.SetExtraIntProperty(rvepOuterVSpacing, v);
  if (!Picture.FAlt.empty()) Item.SetExtraStrProperty(rvespAlt, Picture.FAlt);
  if (Picture.FAlign != rtf_pa_Inline)
    Item.SetExtraIntProperty(rvepVAlign, Picture.FAlign == rtf_pa_Left ? rvvaLeft : rvvaRight);
}

}  // namespace

void TRVRTFReaderProperties::NewPicture(TRVRTFPicture* Picture, std::unique_ptr<TRVGraphic> Graphic,
                                        TRVRTFPosition Position, const String&, bool& Inserted)
{
  Inserted = false;
  if (SkipsHidden()) return;
  Position = PositionOf(Position);
  const TRVStyle* style = Style();
  if (!style) return;
  if (!Graphic) {
    if (Picture && Picture->FShpPict) return;
    Graphic = LoadGraphicFromData(style->InvalidPicture());
    if (!Graphic) return;
  }
  const TRVPictureSize size = RTFPictureImageSize(Picture, *Graphic, *style);
  int styleNo = rvsPicture;
  TRVTag tag;
  String hint;
  ApplyHyperlink(String(), styleNo, tag, hint, true);
  std::unique_ptr<TCustomRVItemInfo> item(CreatePictureItem(styleNo, std::move(Graphic)));
  if (!item) return;
  item->StyleNo = styleNo;
  item->Tag = tag;
  item->Hint = hint;
  if (size.ImageWidth > 0) item->SetExtraIntProperty(rvepImageWidth, size.ImageWidth);
  if (size.ImageHeight > 0) item->SetExtraIntProperty(rvepImageHeight, size.ImageHeight);
  const TRVRTFCharProperties& chars = FReader->GetCurCharProps();
  if (Picture) ApplyPictureProperties(*Picture, *style, *item);
  // An inline picture takes the run's background and character border.
  const bool inlined = !Picture || Picture->FAlign == rtf_pa_Inline;
  if (inlined && chars.FBackColor != clNone) item->SetExtraIntProperty(rvepColor, static_cast<int>(chars.FBackColor));
  if (chars.FBorderType != rtf_brdr_None && chars.FBorderWidthEMU > 0) {
    item->SetExtraIntProperty(rvepBorderWidth, style->EMUToUnits(chars.FBorderWidthEMU));
    item->SetExtraIntProperty(rvepBorderColor, static_cast<int>(chars.FBorderColor));
    item->SetExtraIntProperty(rvepSpacing, style->TwipsToUnits(chars.FBorderSpacingTw));
  }
  item->ParaNo = ReadParaNo(Position);
  item->BeforeLoading(FDocFormat);
  InsertReadItem(String(), item.release(), Position);
  Inserted = true;
}

// ---------------------------------------------------------------- lists
// The list table mapped to list styles, and a list marker before the first
// item of each list paragraph.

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
  // A level that says no start counts from 1.
  Level.StartFrom = Source.FDefinedProperties & rtfmp_Start ? Source.FStart : 1;
  if (Source.FNoRestart) Level.Options &= static_cast<TRVListLevelOptions>(~rvloLevelReset);
  if (Source.FLegal) Level.Options |= rvloLegalStyleNumbering;
  Level.SetPicture(nullptr);
}

namespace {

// Two levels define the same marker: its kind, texts, start and font;
// AltFormat is the other form of the wanted template.
bool SameMarker(const TRVListLevel& Have, const TRVListLevel& Wanted, const String& AltFormat)
{
  if (Have.ListType != Wanted.ListType) return false;
  if (Wanted.HasNumbering() && (Have.StartFrom != Wanted.StartFrom || Have.Options != Wanted.Options)) return false;
  if (Wanted.UsesFont()) {
    const TRVMarkerFont a = Wanted.FontOrNull() ? *Wanted.FontOrNull() : TRVMarkerFont();
    const TRVMarkerFont b = Have.FontOrNull() ? *Have.FontOrNull() : TRVMarkerFont();
    if (a.Style != b.Style || a.Color != b.Color || a.Size != b.Size || !SameTextW(a.Name, b.Name)) return false;
    if (Have.FormatString != Wanted.FormatString && Have.FormatString != AltFormat) return false;
  }
  return Have.IsTheSamePicture(Wanted.Picture());
}

// An existing level matches a wanted one in what the file says of a marker.
bool LevelMatches(const TRVListLevel& Have, const TRVListLevel& Wanted, const String& AltFormat)
{
  return Have.MarkerAlignment == Wanted.MarkerAlignment && Have.LeftIndent == Wanted.LeftIndent &&
         Have.MarkerIndent == Wanted.MarkerIndent && Have.FirstIndent == Wanted.FirstIndent &&
         SameMarker(Have, Wanted, AltFormat);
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
  FListStylesBefore = before;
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
  const int listNo = FListMap[static_cast<std::size_t>(listIndex)];
  const TRVListInfos& lists = Style()->ListStyles();
  const TRVListLevelCollection* levels = listNo < lists.Count() ? &lists.Items(listNo).Levels() : nullptr;
  const TRVStyleLength firstIndent = levels && level < levels->Count() ? levels->Items(level).FirstIndent : 0;
  InsertMarker(new TRVMarkerItemInfo(FCurrentRVData, listNo, level, start, reset), ParaNo, true, firstIndent);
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

int TRVRTFReaderProperties::FindOrAddOldStyleList(const TRVRTFMarkerProperties& Marker, bool& Restarts)
{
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
  // Older writers repeat the marker's definition on each paragraph of a list:
  // the same definition continues the level's list, another one starts a list.
  // Bullets find their list by their indents too.
  int& slotList = FOldStyleLists[static_cast<std::size_t>(std::clamp(Marker.FLevel, 1, 11) - 1)];
  Restarts = slotList < 0 || slotList >= lists.Count() || lists.Items(slotList).Levels().Count() == 0 ||
             !SameMarker(lists.Items(slotList).Levels().Items(0), wanted, altFormat);
  if (!Restarts && Marker.FLevel < 11) return slotList;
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
  slotList = found;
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
  bool reset = true;
  const int list = FindOrAddOldStyleList(marker, reset);
  if (list < 0) return false;
  const int start = marker.FDefinedProperties & rtfmp_Start ? marker.FStart : 1;
  InsertMarker(new TRVMarkerItemInfo(FCurrentRVData, list, 0, start, reset), ParaNo, false, 0);
  return true;
}

void TRVRTFReaderProperties::InsertMarker(TRVMarkerItemInfo* Marker, int ParaNo, bool FromListTable,
                                          TRVStyleLength FirstIndent)
{
  FMarkersMade = true;
  Marker->ParaNo = ParaNo;
  Marker->BeforeLoading(FDocFormat);
  InsertReadItem(String(), Marker, rtf_ts_NewPara);
  FLastMarker.FromListTable = FromListTable;
  FLastMarker.FirstIndent = FirstIndent;
}

// Word writes a list level's indents and the marker's font on each list
// paragraph rather than in the list table, so a list this read made takes
// them from the first paragraph of each level; a list the document already
// had keeps its own. An old-style marker found its list when it was placed.
void TRVRTFReaderProperties::UpdateLastMarker(TRVUpdateMarkerParts Parts)
{
  if (FLastMarker.Index < 0) return;
  TCustomRVData* doc = FLastMarker.Doc;
  // A marker left behind in a header or footer that has closed is dropped.
  if (doc != FCurrentRVData || FLastMarker.Index >= doc->ItemCount() ||
      doc->GetItem(FLastMarker.Index)->StyleNo != rvsListMarker || !FReader || !Style()) {
    FLastMarker = {};
    return;
  }
  CompleteListTableMarker(static_cast<const TRVMarkerItemInfo&>(*doc->GetItem(FLastMarker.Index)), Parts);
  RestyleParagraph(*doc, FLastMarker.Index);
  FLastMarker = {};
}

void TRVRTFReaderProperties::CompleteListTableMarker(const TRVMarkerItemInfo& Marker, TRVUpdateMarkerParts Parts)
{
  if (!FLastMarker.FromListTable) return;
  TRVRTFParaProperties& para = FReader->GetCurParaProps();
  const std::vector<TRVRTFListOverride97>& overrides = FReader->ListOverrideTable();
  if (para.FListOverrideIndex < 0 || para.FListOverrideIndex >= static_cast<int>(overrides.size())) return;
  const int listIndex = overrides[static_cast<std::size_t>(para.FListOverrideIndex)].FListIndex;
  TRVListInfos& lists = Style()->ListStyles();
  // Only the list and level the marker was placed with: the paragraph may have changed since.
  if (listIndex < 0 || listIndex >= static_cast<int>(FListMap.size()) ||
      FListMap[static_cast<std::size_t>(listIndex)] != Marker.ListNo || Marker.ListNo >= lists.Count())
    return;
  para.Finalize();
  TRVRTFList97& source = FReader->ListTable()[static_cast<std::size_t>(listIndex)];
  TRVListLevelCollection& levels = lists.Items(Marker.ListNo).Levels();
  if (Marker.Level < 0 || Marker.Level >= static_cast<int>(source.Levels.size()) || Marker.Level >= levels.Count())
    return;
  TRVRTFListLevel97& rtfLevel = source.Levels[static_cast<std::size_t>(Marker.Level)];
  TRVListLevel& level = levels.Items(Marker.Level);
  const bool madeByRead = Marker.ListNo >= FListStylesBefore;
  // Once per level: later paragraphs of the level do not move it again.
  if (!rtfLevel.FIndentsUpdated) {
    if (madeByRead && (Parts & rtf_ump_Indents)) UpdateLevelIndents(level, FLastMarker.FirstIndent);
    rtfLevel.FIndentsUpdated = true;
  }
  if (!rtfLevel.FFontSizeDefined) {
    if (madeByRead) UpdateLevelFont(level, rtfLevel, Parts);
    rtfLevel.FFontSizeDefined = true;
  }
}

namespace {

TRVStyleLength ClampLength(std::int64_t Value)
{
  return static_cast<TRVStyleLength>(std::clamp<std::int64_t>(Value, std::numeric_limits<TRVStyleLength>::min(),
                                                              std::numeric_limits<TRVStyleLength>::max()));
}

}  // namespace

void TRVRTFReaderProperties::UpdateLevelIndents(TRVListLevel& Level, TRVStyleLength& FirstIndent) const
{
  const TRVStyle& sheet = *Style();
  const TRVRTFParaProperties& para = FReader->GetCurParaProps();
  const std::int64_t leading = para.FBiDiMode == rtf_bidi_RTL ? para.FRightIndentTw : para.FLeftIndentTw;
  const std::int64_t first = para.FFirstIndentTw;
  std::int64_t markerTab = para.FMarkerTabTw;
  // A hanging paragraph without a list tab puts its text at the leading indent.
  if (first < 0 && markerTab <= -1000) markerTab = leading;
  const std::int64_t oldLeft = Level.LeftIndent, oldFirst = Level.FirstIndent, oldMarker = Level.MarkerIndent;
  Level.MarkerIndent = sheet.TwipsToUnits(ClampLength(leading + first));
  Level.LeftIndent = sheet.TwipsToUnits(ClampLength(leading));
  Level.FirstIndent = markerTab > -1000
                          ? ClampLength(std::int64_t{sheet.TwipsToUnits(ClampLength(markerTab))} - Level.LeftIndent)
                          : ClampLength(oldLeft + oldFirst + Level.MarkerIndent - oldMarker - Level.LeftIndent);
  FirstIndent = Level.FirstIndent;
}

void TRVRTFReaderProperties::UpdateLevelFont(TRVListLevel& Level, TRVRTFListLevel97& Source,
                                             TRVUpdateMarkerParts Parts) const
{
  const TRVRTFCharProperties& chars = FReader->GetCurCharProps();
  TRVMarkerFont& font = Level.Font();
  if (Parts & rtf_ump_FontSize) {
    font.Size = std::clamp(chars.GetSizeDouble() / 2, 1, 1638);
    Source.FFontSize = font.Size;
  }
  static constexpr std::pair<unsigned, unsigned> kStyles[] = {{rtf_ump_Bold, rtfBold},
                                                              {rtf_ump_Italic, rtfItalic},
                                                              {rtf_ump_Underline, rtfUnderline},
                                                              {rtf_ump_StrikeOut, rtfStrikeOut}};
  const unsigned style = chars.GetStyle();
  for (auto [part, bit] : kStyles)
    if ((Parts & part) && (style & bit)) font.Style |= FontStylesOf(bit);
  if (Parts & rtf_ump_Color) font.Color = chars.FColor == rtfAutoColor ? clWindowText : chars.FColor;
}

// The marker's paragraph takes the style its properties give at its end (a
// list-table marker's first indent included).
void TRVRTFReaderProperties::RestyleParagraph(TCustomRVData& Doc, int From)
{
  const int paraNo = ReadParaNo(rtf_ts_NewPara);
  if (Doc.GetItem(From)->ParaNo == paraNo) return;
  const int end = &Doc == FTarget ? std::min(FInsertPoint, Doc.ItemCount()) : Doc.ItemCount();
  for (int i = From; i < end; ++i) {
    TCustomRVItemInfo* item = Doc.GetItem(i);
    if (i > From && !item->SameAsPrev() && !item->BR()) break;
    item->ParaNo = paraNo;
  }
}

}  // namespace richtext
