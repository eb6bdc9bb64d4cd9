#include "richtext/RVRTFWriter.h"

#include <string>

#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVGrHandler.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

std::string Num(long long Value) { return std::to_string(Value); }

bool HasStyleSheet(const TCustomRVData& RVData) { return RVData.GetRVStyle() != nullptr; }

// Text meant for another format (HTML, DOCX code) is not written as RTF.
bool WrittenToRTF(const TCustomRVFontInfo& Font)
{
  const TRVTextOptions codes = Font.Options & (rvteoHTMLCode | rvteoRTFCode | rvteoDocXCode | rvteoDocXInRunCode);
  return codes == 0 || codes == rvteoRTFCode;
}

void AddColors(TCustomRVRTFTables& Tables, const TCustomRVFontInfo& Font)
{
  for (TColor c : {Font.Color, Font.BackColor, Font.HoverColor, Font.HoverBackColor, Font.UnderlineColor,
                   Font.HoverUnderlineColor})
    Tables.AddColor(c);
}

// The colour as RTF components (system colours resolved).
std::string ColorComponents(TColor Color)
{
  const TColor rgb = ColorToRGB(Color);
  return "\\red" + Num(rgb & 0xFF) + "\\green" + Num(rgb >> 8 & 0xFF) + "\\blue" + Num(rgb >> 16 & 0xFF) + ";";
}

// The walk of one document (or sub-document) into the stream.
class TRTFWriter {
public:
  TRTFWriter(TCustomRVData& RVData, qvx::TStream& Stream, int Level, TColor Color, TRVRTFSavingData& SavingData,
             TRVRTFDocType DocType, bool HiddenParent, const TRVRTFHeaderFooters& HeaderFooters)
    : FData(RVData), FStream(Stream), FLevel(Level), FColor(Color), FSaving(SavingData), FDocType(DocType),
      FHiddenParent(HiddenParent), FHF(HeaderFooters), FStyle(*RVData.GetRVStyle()),
      FEvents(RVData.GetRootEvents()), FOptions(RVData.GetRootProperties()->RTFOptions)
  {
  }

  void WriteHeader();
  void WriteBody();
  void Finish(bool CompleteDocument);

private:
  void Put(std::string_view Text) { FStream.WriteBytes(Text); }
  bool DuplicateUnicode() const { return FOptions & rvrtfDuplicateUnicode; }
  const TCustomRVRTFTables& Tables() const { return *FSaving.RTFTables; }
  std::string Extra(TRVRTFSaveArea Area, const void* Obj, int Index, bool InStyleSheet)
  {
    return FEvents ? FEvents->GetExtraRTFCode(Area, Obj, Index, -1, InStyleSheet) : std::string();
  }

  void WriteFontTable();
  void WriteColorTable();
  void WritePlainStyleSheet();
  void WriteHeaderFooterGroups();
  void WritePageBackground();

  std::string ParaProps(int ParaNo, bool InStyleSheet);
  std::string CharProps(int StyleNo, bool InStyleSheet);
  void StartParagraph(int ItemNo, TCustomRVItemInfo& Item);
  void WriteBookmark(const TRVCPInfo& Checkpoint);
  void OpenHyperlink(int ItemNo, TCustomRVItemInfo& Item);
  void CloseHyperlink();
  void WriteTextLike(int ItemNo, TCustomRVItemInfo& Item, int StyleNo);
  void WriteOther(int ItemNo, TCustomRVItemInfo& Item);
  void WriteItem(int ItemNo, TCustomRVItemInfo& Item);
  bool HookText(int ItemNo, TCustomRVItemInfo& Item);
  bool IsHypertext(const TCustomRVItemInfo& Item) const;

  TCustomRVData& FData;
  qvx::TStream& FStream;
  int FLevel;
  TColor FColor;
  TRVRTFSavingData& FSaving;
  TRVRTFDocType FDocType;
  bool FHiddenParent;
  const TRVRTFHeaderFooters& FHF;
  const TRVStyle& FStyle;
  TRVDataRootEvents* FEvents;
  TRVRTFOptions FOptions;

  int FLastPara = -1;
  int FLastTextStyle = -1;
  int FLastBiDiPara = -1;
  bool FSkipPar = true;
  bool FPrevParaHasMarker = false;
  std::string FField;  // the open field's instruction; empty when none
  String FFieldTarget, FFieldAnchor, FFieldExtras;
};

// ---- header

void TRTFWriter::WriteFontTable()
{
  std::string out = "{\\fonttbl";
  const TRVRTFFontTable& fonts = FSaving.RTFTables->FontTable();
  for (int i = 0; i < fonts.Count(); ++i) {
    const TRVRTFFontTableItem& font = fonts.Get(i);
    out += "{\\f" + Num(i) + "\\fnil";
    if (font.Charset != DEFAULT_CHARSET) out += "\\fcharset" + Num(font.Charset);
    out += " " + UnicodeToRTFStringSimple(font.FontName, 0, DuplicateUnicode()) + ";}";
  }
  Put(out + "}");
}

void TRTFWriter::WriteColorTable()
{
  std::string out = "{\\colortbl;";
  const std::vector<TColor>& colors = FSaving.RTFTables->Colors();
  for (std::size_t i = 1; i < colors.size(); ++i) out += ColorComponents(colors[i]);
  Put(out + "}");
}

void TRTFWriter::WritePlainStyleSheet()
{
  const TParaInfos& paras = FStyle.ParaStyles();
  const TFontInfos& fonts = FStyle.TextStyles();
  const TRVCodePage codePage = FData.GetDefaultCodePage();
  std::string out = "{\\stylesheet";
  for (int i = 0; i < paras.Count(); ++i) {
    if (!paras.Items(i).Standard) continue;
    out += "{\\s" + Num(i) + ParaProps(i, true) +
           UnicodeToRTFStringSimple(paras.Items(i).StyleName, codePage, DuplicateUnicode()) + ";}";
  }
  for (int j = 0; j < fonts.Count(); ++j) {
    if (!fonts.Items(j).Standard) continue;
    out += "{\\*\\cs" + Num(j + paras.Count()) + CharProps(j, true) +
           UnicodeToRTFStringSimple(fonts.Items(j).StyleName, codePage, DuplicateUnicode()) + ";}";
  }
  Put(out + "}");
}

void TRTFWriter::WriteHeaderFooterGroups()
{
  const std::pair<TCustomRVData*, const char*> groups[] = {
      {FHF.Header, "header"},           {FHF.Footer, "footer"},           {FHF.FirstPageHeader, "headerf"},
      {FHF.FirstPageFooter, "footerf"}, {FHF.EvenPagesHeader, "headerl"}, {FHF.EvenPagesFooter, "footerl"}};
  for (const auto& [doc, keyword] : groups) {
    if (!doc) continue;
    Put(std::string("{\\") + keyword + " ");
    SaveRTFToStream(*doc, FStream, FLevel, clNone, FSaving, rvrtfdtHeaderFooter, false, false);
    Put("\\par}");
  }
}

void TRTFWriter::WritePageBackground()
{
  if (FColor == clWindow || FColor == clNone) return;
  Put("\\viewbksp1{\\*\\background {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0\\shpfhdr0"
      "\\shpbxmargin\\shpbxignore\\shpbymargin\\shpbyignore\\shpwr0\\shpwrk0\\shpfblwtxt1\\shpz0"
      "{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn fillColor}{\\sv " +
      Num(ColorToRGB(FColor)) +
      "}}{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}"
      "{\\sp{\\sn bWMode}{\\sv 9}}{\\sp{\\sn fBackground}{\\sv 1}}{\\sp{\\sn fLayoutInCell}{\\sv 1}}}}}\r\n");
}

void TRTFWriter::WriteHeader()
{
  const int language = FontCharsetToLanguage(FStyle.TextStyles().Items(0).Charset);
  Put("{\\rtf1\\fbidis\\ansi\\ansicpg" + Num(RealCodePage(FStyle.DefCodePage())) + "\\uc" +
      Num(DuplicateUnicode() ? 1 : 0) + "\\deff0\\deflang" + Num(language) + "\\deflangfe" + Num(language) +
      "\\notvatxbx");
  if (FData.GetBiDiMode() == rvbdLeftToRight) Put("\\ltrdoc");
  if (FData.GetBiDiMode() == rvbdRightToLeft) Put("\\rtldoc");
  if (FOptions & rvrtfSaveDocParameters) {
    if (const TRVDocParameters* params = FData.GetDocParameters(false))
      Put(params->SaveToRTF(DuplicateUnicode()));
    else
      Put("\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440\r\n");
  }
  WriteFontTable();
  WriteColorTable();
  if (FOptions & rvrtfSaveStyleSheet) WritePlainStyleSheet();
  // The list table: the style sheet has no list styles.
  Put("\r\n");
  FSaving.ListOverrideOffsetsList2 = FSaving.ListOverrideOffsetsList1;
  WriteHeaderFooterGroups();
  WritePageBackground();
  Put(Extra(rv_rtfs_Doc, nullptr, -1, false) + "\r\n");
}

// ---- formatting

std::string TRTFWriter::ParaProps(int ParaNo, bool InStyleSheet)
{
  std::string out;
  const TParaInfo& para = FStyle.ParaStyles().Items(ParaNo);
  if (!InStyleSheet) {
    if ((FOptions & rvrtfSaveStyleSheet) && para.Standard) out += "\\s" + Num(ParaNo);
    FLastPara = ParaNo;
  }
  para.SaveRTFToStream(out, Tables(), 0, {}, FStyle);
  if (!InStyleSheet) {
    out += FLevel == 1 ? std::string("\\intbl") : "\\itap" + Num(FLevel);
    if (FSaving.SavePageBreakBeforePara) {
      out += "\\pagebb";
      FSaving.SavePageBreakBeforePara = false;
    }
  }
  out += Extra(rv_rtfs_ParaStyle, &para, ParaNo, InStyleSheet) + " ";
  return out;
}

std::string TRTFWriter::CharProps(int StyleNo, bool InStyleSheet)
{
  std::string out;
  const TFontInfos& fonts = FStyle.TextStyles();
  const TFontInfo& font = fonts.Items(StyleNo);
  if (!InStyleSheet && (FOptions & rvrtfSaveStyleSheet) && font.Standard)
    out += "\\cs" + Num(StyleNo + FStyle.ParaStyles().Count());
  const std::vector<int>& styleToFont = FSaving.StyleToFont;
  out += "\\f" + Num(static_cast<std::size_t>(StyleNo) < styleToFont.size() ? styleToFont[StyleNo] : 0);
  font.SaveRTFToStream(out, Tables(), FStyle, false);
  if (!InStyleSheet && FHiddenParent && !(font.Options & rvteoHidden)) out += "\\v ";
  out += Extra(rv_rtfs_TextStyle, &font, StyleNo, InStyleSheet) + " ";
  return out;
}

// ---- body

void TRTFWriter::StartParagraph(int ItemNo, TCustomRVItemInfo& Item)
{
  Put("\r\n");
  const bool fullWidth = Item.GetBoolValue(rvbpFullWidth);
  if (fullWidth && Item.PageBreakBefore()) {
    CloseHyperlink();
    Put("\\page ");
    if (Item.StyleNo == rvsTable && ItemNo > 0 && FData.GetItem(ItemNo - 1)->StyleNo == rvsTable) Put("\\par ");
  }
  if (Item.BR()) {
    CloseHyperlink();
    Put("\\line ");
    return;
  }
  if (!FSkipPar) {
    CloseHyperlink();
    Put("\\par ");
    if (FPrevParaHasMarker) {
      Put("\\plain");
      FLastTextStyle = -1;
    }
  }
  if (!fullWidth && Item.PageBreakBefore()) Put("\\page ");
  const bool marker = Item.StyleNo == rvsListMarker;
  if (Item.ParaNo != FLastPara || marker != FPrevParaHasMarker) Put("\\pard" + ParaProps(Item.ParaNo, false));
  FPrevParaHasMarker = marker;
}

void TRTFWriter::WriteBookmark(const TRVCPInfo& Checkpoint)
{
  if (Checkpoint.Name.empty()) return;
  const std::string name =
      UnicodeToRTFStringSimple(MakeRTFBookmarkName(Checkpoint.Name), FData.GetDefaultCodePage(), DuplicateUnicode());
  if (name.empty()) return;
  Put("{\\*\\bkmkstart " + name + "}{\\*\\bkmkend " + name + "}");
}

void TRTFWriter::CloseHyperlink()
{
  if (!FField.empty()) Put("}}");
  FField.clear();
  FFieldTarget.clear();
  FFieldAnchor.clear();
  FFieldExtras.clear();
  FLastTextStyle = -1;
}

void TRTFWriter::OpenHyperlink(int ItemNo, TCustomRVItemInfo& Item)
{
  if (!IsHypertext(Item)) {
    if (!FField.empty()) CloseHyperlink();
    return;
  }
  String target, extras, anchor;
  if (FEvents) FEvents->WriteHyperlink(&FData, ItemNo, rvsfRTF, target, extras);
  if (!(FData.GetOptions() & rvoPercentEncodedURL)) target = EncodeURLSpecialChars(target);
  SplitLinkTarget(target, anchor);
  if (!FField.empty() && target == FFieldTarget && anchor == FFieldAnchor && extras == FFieldExtras) return;
  if (!FField.empty()) CloseHyperlink();
  FFieldTarget = target;
  FFieldAnchor = anchor;
  FFieldExtras = extras;
  const TRVCodePage codePage = FData.GetDefaultCodePage();
  std::string instruction;
  const auto join = [&instruction](const std::string& Piece) {
    if (!instruction.empty()) instruction += ' ';
    instruction += Piece;
  };
  if (!target.empty()) join("\"" + UnicodeToRTFFieldString(target, codePage, DuplicateUnicode()) + "\"");
  if (!anchor.empty()) join(" \\\\l \"" + UnicodeToRTFFieldString(anchor, codePage, DuplicateUnicode()) + "\"");
  if (!target.empty() && !extras.empty()) join(UnicodeToRTFString(extras, codePage, DuplicateUnicode(), false, false, false));
  if (instruction.empty()) return;
  Put("{\\field{\\*\\fldinst HYPERLINK " + instruction + "}{\\fldrslt ");
  FField = instruction;
  FLastTextStyle = -1;
}

bool TRTFWriter::IsHypertext(const TCustomRVItemInfo& Item) const
{
  if (Item.StyleNo < 0) return Item.GetBoolValueEx(rvbpJump, &FStyle);
  const int styleNo = Item.GetActualTextStyleNo(&FStyle);
  return styleNo >= 0 && styleNo < FStyle.TextStyles().Count() && FStyle.TextStyles().Items(styleNo).Jump;
}

bool TRTFWriter::HookText(int ItemNo, TCustomRVItemInfo& Item)
{
  (void)Item;
  String text;
  if (!FEvents || !FEvents->SaveItemToFile(FSaving.Path, &FData, ItemNo, rvsfRTF, text)) return false;
  WriteRTFUnicodeText(FStream, text, 0, DuplicateUnicode(), false, false, false, false, false);
  return true;
}

void TRTFWriter::WriteTextLike(int ItemNo, TCustomRVItemInfo& Item, int StyleNo)
{
  const TFontInfo& font = FStyle.TextStyles().Items(StyleNo);
  const bool group = font.SubSuperScriptType != rvsssNormal;
  if (group) Put("{");
  const TRVBiDiMode paraBiDi = FData.GetParaBiDiMode(Item.ParaNo);
  const auto direction = [](TRVBiDiMode Mode) { return Mode == rvbdRightToLeft ? "\\rtlch " : "\\ltrch "; };
  if (StyleNo != FLastTextStyle) {
    Put("\\plain " + CharProps(StyleNo, false));
    if (!group) FLastTextStyle = StyleNo;
    FLastBiDiPara = -1;
    if (font.BiDiMode == rvbdUnspecified && paraBiDi != rvbdUnspecified) {
      Put(direction(paraBiDi));
      FLastBiDiPara = Item.ParaNo;
    }
  } else if (Item.ParaNo != FLastBiDiPara && font.BiDiMode == rvbdUnspecified) {
    const TRVBiDiMode last = FLastBiDiPara < 0 ? rvbdUnspecified : FData.GetParaBiDiMode(FLastBiDiPara);
    if (FLastBiDiPara < 0 || last != paraBiDi) {
      if (paraBiDi != rvbdUnspecified)
        Put(direction(paraBiDi));
      else if (FLastBiDiPara >= 0)
        Put("\\ltrch ");
    }
    FLastBiDiPara = Item.ParaNo;
  }
  if (!HookText(ItemNo, Item)) {
    if (Item.StyleNo < 0)
      Item.SaveRTF(FStream, FData, FHiddenParent, FDocType, FSaving, FLevel, ItemNo);
    else
      WriteRTFUnicodeText(FStream, Item.ItemText, FData.GetStyleCodePage(StyleNo), DuplicateUnicode(), false,
                          font.Options & rvteoRTFCode, false, false, false);
  }
  if (group) Put("}");
}

void TRTFWriter::WriteOther(int ItemNo, TCustomRVItemInfo& Item)
{
  const bool rtl = FLastPara >= 0 && FStyle.ParaStyles().Items(FLastPara).BiDiMode == rvbdRightToLeft;
  if (rtl) Put("\\ltrpar");
  if (!HookText(ItemNo, Item)) Item.SaveRTF(FStream, FData, FHiddenParent, FDocType, FSaving, FLevel, ItemNo);
  if (rtl) Put("\\rtlpar");
  FLastTextStyle = -1;
}

void TRTFWriter::WriteItem(int ItemNo, TCustomRVItemInfo& Item)
{
  if (!Item.SameAsPrev()) StartParagraph(ItemNo, Item);
  FSkipPar = false;
  if (Item.Checkpoint) WriteBookmark(*Item.Checkpoint);
  OpenHyperlink(ItemNo, Item);
  int styleNo = -1;
  if (Item.StyleNo >= 0 || Item.GetAssociatedTextStyleNo() >= 0) styleNo = Item.GetActualTextStyleNo(&FData);
  const TFontInfos& fonts = FStyle.TextStyles();
  if (styleNo >= 0 && styleNo < fonts.Count() && WrittenToRTF(fonts.Items(styleNo)))
    WriteTextLike(ItemNo, Item, styleNo);
  else
    WriteOther(ItemNo, Item);  // text meant for another format writes only what the hook gives
  if (FData.State & rvstRTFSkipPar) {
    FData.State &= ~TRVStates{rvstRTFSkipPar};
    FSkipPar = true;
  }
}

void TRTFWriter::WriteBody()
{
  for (int i = 0; i < FData.ItemCount(); ++i) {
    WriteItem(i, *FData.GetItem(i));
  }
  if (const TRVCPInfo* last = FData.NotAddedCP()) WriteBookmark(*last);
  CloseHyperlink();
}

void TRTFWriter::Finish(bool CompleteDocument)
{
  if (CompleteDocument) Put("\\par}");
}

}  // namespace

void MakeFontTable(const TCustomRVData& RVData, TCustomRVRTFTables& Tables, std::vector<int>* StyleToFont)
{
  Tables.ClearFonts();
  if (StyleToFont) StyleToFont->clear();
  const TFontInfos& fonts = RVData.GetRVStyle()->TextStyles();
  for (int i = 0; i < fonts.Count(); ++i) {
    const int index = Tables.AddFontFromStyle(fonts.Items(i));
    if (StyleToFont) StyleToFont->push_back(index);
  }
}

void MakeRTFTables(const TCustomRVData& RVData, TCustomRVRTFTables* Tables, std::vector<int>* ListOverrideCountList,
                   bool AddDefColors)
{
  if (ListOverrideCountList) ListOverrideCountList->clear();
  if (!Tables) return;
  Tables->ClearColors();
  if (AddDefColors) Tables->AddColor(clWindowText);
  const TRVStyle& style = *RVData.GetRVStyle();
  for (int i = 0; i < style.TextStyles().Count(); ++i) AddColors(*Tables, style.TextStyles().Items(i));
  for (int i = 0; i < style.ParaStyles().Count(); ++i) {
    const TParaInfo& para = style.ParaStyles().Items(i);
    if (para.Border.Style != rvbNone) Tables->AddColor(para.Border.Color);
    Tables->AddColor(para.Background.Color);
  }
}

void FillRTFTables(TCustomRVData& RVData, TCustomRVRTFTables& Tables, std::vector<int>* ListOverrideCountList)
{
  for (int i = 0; i < RVData.ItemCount(); ++i) {
    TCustomRVItemInfo* item = RVData.GetItem(i);
    if (item->StyleNo < 0) item->FillRTFTables(Tables, ListOverrideCountList, RVData);
  }
}

bool SaveRTFToStream(TCustomRVData& RVData, qvx::TStream& Stream, int Level, TColor Color,
                     TRVRTFSavingData& SavingData, TRVRTFDocType DocType, bool CompleteDocument, bool HiddenParent,
                     const TRVRTFHeaderFooters& HeaderFooters)
{
  if (!HasStyleSheet(RVData) || RVData.ItemCount() == 0) return HasStyleSheet(RVData);
  const bool top = Level == 0 && CompleteDocument;
  try {
    if (top) {
      SavingData.RTFTables = std::make_unique<TRVRTFTables>();
      TRVRTFTables& tables = *SavingData.RTFTables;
      MakeFontTable(RVData, tables, &SavingData.StyleToFont);
      MakeRTFTables(RVData, &tables, &SavingData.ListOverrideOffsetsList1, true);
      for (TCustomRVData* doc : {HeaderFooters.Header, HeaderFooters.Footer, HeaderFooters.FirstPageHeader,
                                 HeaderFooters.FirstPageFooter, HeaderFooters.EvenPagesHeader,
                                 HeaderFooters.EvenPagesFooter})
        if (doc) FillRTFTables(*doc, tables, &SavingData.ListOverrideOffsetsList1);
      FillRTFTables(RVData, tables, &SavingData.ListOverrideOffsetsList1);
      if (Color != clWindow) tables.AddColor(Color);
    }
    if (!SavingData.RTFTables) SavingData.RTFTables = std::make_unique<TRVRTFTables>();
    TRTFWriter writer(RVData, Stream, Level, Color, SavingData, DocType, HiddenParent, HeaderFooters);
    if (top) writer.WriteHeader();
    writer.WriteBody();
    writer.Finish(top);
  } catch (...) {
    if (top) SavingData.RTFTables.reset();
    return false;
  }
  if (top) SavingData.RTFTables.reset();
  return true;
}

bool SaveRTF(TCustomRVData& RVData, const String& FileName, TColor Color)
{
  try {
    qvx::TMemoryStream stream;
    TRVRTFSavingData saving;
    saving.Path = GetFileFolder(FileName);
    if (!SaveRTFToStream(RVData, stream, 0, Color, saving, rvrtfdtMain, true, false)) return false;
    stream.SaveToFile(FileName);
    return true;
  } catch (...) {
    return false;
  }
}

bool RTFDuplicatesUnicode(TCustomRVData& RVData)
{
  const TRVDataRootProperties* props = RVData.GetRootProperties();
  return props && (props->RTFOptions & rvrtfDuplicateUnicode);
}

}  // namespace richtext
