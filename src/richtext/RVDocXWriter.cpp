// The WordprocessingML body writer: paragraphs with their properties, runs
// with theirs, line and page breaks, symbols, bookmarks, hyperlinks sharing
// one element, direction runs and the section properties.
#include "richtext/RVDocXWriter.h"

#include <optional>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVDocXParts.h"
#include "richtext/RVDocXStyles.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRTFSave.h"

namespace richtext {

namespace {

// The result names both the opening and the closing tag of the part. Values that are neither
// header nor footer fall through to the main document's name.
const char* RootElementName(TRVDocXPart Part)
{
  switch (Part) {
    case rvdocxpHeader:
    case rvdocxpHeader1:
    case rvdocxpHeaderEven:
      return "hdr";
    case rvdocxpFooter:
    case rvdocxpFooter1:
    case rvdocxpFooterEven:
      return "ftr";
    default:
      return "document";
  }
}

// The break element of a line break, with the clearing the item asks for.
std::string OOXMLBreak(const TCustomRVItemInfo& Item)
{
  const bool left = Item.ClearLeft(), right = Item.ClearRight();
  if (!left && !right) return "<w:br/>";
  return std::string("<w:br w:type=\"textWrapping\" w:clear=\"") +
         (left && right ? "all"
          : left        ? "left"
                        : "right") +
         "\"/>";
}

// Writes one part or one sub-document body in a single walk over the items. Text collects in FOut
// while flags remember which paragraph, hyperlink and direction run are still open, because an
// item can continue what the previous one began. Items that write themselves go straight to
// FStream, so Flush has to come before each such call. FSaving is the caller's and carries state
// from one writer to the next: bookmark numbers, hyperlink targets and the pending page break.
class TDocXWriter {
public:
  TDocXWriter(TCustomRVData& RVData, qvx::TStream& Stream, const String& Path, bool RootDocument, bool InCell,
              bool HiddenParent, TRVDocXSavingData& SavingData)
      : FData(RVData),
        FStream(Stream),
        FPath(Path),
        FRoot(RootDocument),
        FInCell(InCell),
        FHiddenParent(HiddenParent),
        FSaving(SavingData),
        FStyle(*RVData.GetRVStyle()),
        FEvents(RVData.GetRootEvents()),
        FStyles(RVData)
  {
  }

  void WritePart(TColor Color);
  void WriteItems();

private:
  void Put(std::string_view Text) { FOut += Text; }
  // Items write to the stream themselves: what is collected goes first.
  void Flush()
  {
    FStream.WriteBytes(FOut);
    FOut.clear();
  }
  std::string Extra(TRVDocXSaveArea Area, const void* Obj, int Index1, int Index2)
  {
    return FEvents ? FEvents->GetExtraDocXCode(Area, Obj, Index1, Index2) : std::string();
  }
  // A sub-document is written while CurPart may still be the main part, so the root flag is needed
  // to keep the body frame, section properties and progress start out of it.
  bool MainPart() const { return FRoot && FSaving.CurPart == rvdocxpMain; }

  void WriteItem(int ItemNo, TCustomRVItemInfo& Item);
  void WritePageBreak(int ItemNo, TCustomRVItemInfo& Item);
  void StartParagraph(int ItemNo, TCustomRVItemInfo& Item);
  void CloseParagraph();
  void WriteParaProps(int ItemNo, const TCustomRVItemInfo& Item);
  bool IsLoneEmptyText(int ItemNo, const TCustomRVItemInfo& Item) const;
  std::string RunProps(int StyleNo, int ItemNo, bool Symbol, std::string_view Additional);
  void WriteTextRun(int ItemNo, TCustomRVItemInfo& Item, const TFontInfo& Font, int StyleNo);
  void WriteOtherRun(int ItemNo, TCustomRVItemInfo& Item, int StyleNo);
  bool HookText(int ItemNo, std::string& Text);
  std::string TextContent(int ItemNo, const TCustomRVItemInfo& Item, const TFontInfo& Font);

  void UpdateHyperlink(int ItemNo, TCustomRVItemInfo& Item, int StyleNo);
  void CloseHyperlink();
  void SwitchBdo(std::string_view Direction);
  bool IsHypertext(const TCustomRVItemInfo& Item, int StyleNo) const;

  void WriteSectionProps();

  TCustomRVData& FData;
  qvx::TStream& FStream;
  const String& FPath;
  bool FRoot, FInCell, FHiddenParent;
  TRVDocXSavingData& FSaving;
  const TRVStyle& FStyle;
  TRVDataRootEvents* FEvents;
  // The cache belongs to this writer, so another writer works its styles out afresh.
  TRVDocXStyleProps FStyles;
  std::string FOut;

  bool FParaOpen = false;
  bool FLinkOpen = false;
  // What the open hyperlink was written with. The next item is compared with these three to see
  // whether it can stay in the same element.
  String FLinkTarget, FLinkAnchor, FLinkExtras;
  std::string FBdo;  // the open direction run: "", "ltr" or "rtl"
  int FProgress = 0;
};

// ---- the part frame

void TDocXWriter::WritePart(TColor Color)
{
  const std::string root = RootElementName(FSaving.CurPart);
  Put(kOOXMLDeclaration);
  // mc:Ignorable may name only declared prefixes, so "mc" and "wp14" have to stay in the namespace
  // list.
  Put("<w:" + root + " " +
      GetOOXMLNamespaceDecls({"o", "r", "m", "v", "wp", "w10", "w", "wp14", "w14", "wne", "wps", "mc"}) +
      " mc:Ignorable=\"wp14\">");
  if (MainPart()) {
    // The page background is a child of the document element and has to precede w:body.
    if (Color != clNone && Color != clWindow) Put("<w:background w:color=\"" + ColorToHexOrAuto(Color, true) + "\"/>");
    Put("<w:body>");
  }
  WriteItems();
  if (MainPart()) {
    // The section properties of the last section are the last child of w:body, so they follow all
    // the items.
    WriteSectionProps();
    Put("</w:body>");
  }
  Put("</w:" + root + ">");
  // WriteItems has flushed its own text; this sends the closing tags added after it.
  Flush();
}

void TDocXWriter::WriteSectionProps()
{
  const TRVDataRootProperties* props = FData.GetRootProperties();
  const TRVDocParameters* params =
      props && (props->RTFOptions & rvrtfSaveDocParameters) ? FData.GetDocParameters(false) : nullptr;
  // The handler is asked before the test below, and its answer is kept, so it is called once
  // whether or not the element gets written.
  const std::string extra = Extra(rv_docxs_SectProps, nullptr, -1, -1);
  // The element is left out only if all four sources have nothing to say: document parameters,
  // collected properties, the handler and changed note settings.
  if (!params && FSaving.SectProps.empty() && extra.empty() && !HasOOXMLChangedNoteProperties(FData)) return;
  Put("<w:sectPr>" + FSaving.SectProps);
  if (params) Put(params->SaveOOXMLSectionProperties());
  Put(SaveOOXMLNoteProperties(FData, false) + extra + "</w:sectPr>");
}

// ---- the walk

void TDocXWriter::WriteItems()
{
  const int count = FData.ItemCount();
  // Only the main part asks whether progress is wanted. The answer is stored in the shared saving
  // data, where the loop reads it.
  if (MainPart()) FSaving.CallProgress = FData.SaveProgressInit(FProgress, count, rvloDocXWrite);
  for (int i = 0; i < count; ++i) {
    WriteItem(i, *FData.GetItem(i));
    if (FSaving.CallProgress) FData.SaveProgressRun(FProgress, i + 1, count, rvloDocXWrite);
  }
  // The walk closes a paragraph only when something new begins, so the last one is still open
  // here.
  CloseParagraph();
  // WordprocessingML requires a cell to end with a paragraph. A run item has already given one; a
  // block such as a nested table has not. Under a hidden parent the added paragraph mark is hidden
  // too, so it takes no visible line. A cell without items gets nothing here.
  if (FInCell && count > 0 && !FData.GetItem(count - 1)->GetBoolValue(rvbpDocXInRun))
    Put(FHiddenParent ? "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr></w:p>" : "<w:p/>");
  Flush();
}

void TDocXWriter::WriteItem(int ItemNo, TCustomRVItemInfo& Item)
{
  // The first item of a part begins a page anyway, so its break would only add an empty page. The
  // first item of a sub-document is not exempt.
  if (Item.PageBreakBefore() && !(FRoot && ItemNo == 0)) WritePageBreak(ItemNo, Item);
  // A block stands between paragraphs, not inside one. The open paragraph is ended and sent first,
  // since the item writes straight to the stream.
  if (!Item.GetBoolValue(rvbpDocXInRun)) {
    CloseParagraph();
    Flush();
    Item.SaveOOXML(FStream, FData, ItemNo, FSaving, FHiddenParent);
    return;
  }
  // After a block no paragraph is open: a run continuing the line starts one.
  if (ItemNo == 0 || !FParaOpen || (!Item.SameAsPrev() && !Item.BR())) StartParagraph(ItemNo, Item);
  // Stays -1 for an item that neither is text nor has an associated text style; no run properties
  // are then taken from the style sheet.
  int styleNo = -1;
  if (Item.StyleNo >= 0 || Item.GetAssociatedTextStyleNo() >= 0) styleNo = Item.GetActualTextStyleNo(&FData);
  // Link and direction are settled first, so that the line break, the bookmark and the run below
  // all land inside them.
  UpdateHyperlink(ItemNo, Item, styleNo);
  if (Item.BR()) Put("<w:r>" + OOXMLBreak(Item) + "</w:r>");
  if (Item.Checkpoint) Put(GetOOXMLCheckpointStr(Item.Checkpoint, FSaving));
  const TFontInfos& fonts = FStyle.TextStyles();
  // A damaged document can hold a style number beyond the sheet. The test guards the Items call
  // below, and the other branch gets -1 instead of the bad number.
  const bool validStyle = styleNo >= 0 && styleNo < fonts.Count();
  // Text holding code for another format goes to WriteOtherRun, which writes a run without the
  // item's text unless the save-item handler supplies some.
  if (Item.StyleNo >= 0 && validStyle && IsWrittenToDocX(fonts.Items(styleNo)))
    WriteTextRun(ItemNo, Item, fonts.Items(styleNo), styleNo);
  else
    WriteOtherRun(ItemNo, Item, validStyle ? styleNo : -1);
}

void TDocXWriter::WritePageBreak(int ItemNo, TCustomRVItemInfo& Item)
{
  CloseParagraph();
  Put("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
  // WriteItem does not start a paragraph for a line-break item while one is open. Since the old
  // one was just closed, a bare paragraph is opened here for the item to continue in. Other items
  // find none open and start their own, with properties.
  if (Item.BR() && ItemNo > 0) {
    Put("<w:p>");
    FParaOpen = true;
  }
}

void TDocXWriter::StartParagraph(int ItemNo, TCustomRVItemInfo& Item)
{
  CloseParagraph();
  Put("<w:p>");
  FParaOpen = true;
  // w:pPr must be the first child of w:p, so it comes before the clearing break and any run.
  WriteParaProps(ItemNo, Item);
  // Clearing floating objects at the start of a paragraph needs a break in a run of its own. Its
  // size of half a point keeps the extra line almost without height.
  if (Item.ClearLeft() || Item.ClearRight())
    Put("<w:r><w:rPr><w:sz w:val=\"1\"/></w:rPr>" + OOXMLBreak(Item) + "</w:r>");
}

void TDocXWriter::CloseParagraph()
{
  if (!FParaOpen) return;
  // A direction run can be open without a hyperlink, and CloseHyperlink returns at once in that
  // case, so the run is ended here explicitly.
  SwitchBdo("");
  CloseHyperlink();
  Put("</w:p>");
  FParaOpen = false;
}

bool TDocXWriter::IsLoneEmptyText(int ItemNo, const TCustomRVItemInfo& Item) const
{
  if (Item.StyleNo < 0 || !Item.ItemText.empty()) return false;
  // The text is alone if it is the last item or the next one starts a paragraph. That it also
  // begins its own paragraph, or follows only the marker, is up to the caller.
  return ItemNo + 1 >= FData.ItemCount() || FData.GetItem(ItemNo + 1)->ParaStart(false);
}

void TDocXWriter::WriteParaProps(int ItemNo, const TCustomRVItemInfo& Item)
{
  // A list paragraph takes its indents and numbering from its level.
  const auto* marker = Item.StyleNo == rvsListMarker ? static_cast<const TRVMarkerItemInfo*>(&Item) : nullptr;
  // A marker whose level cannot be found leaves this null, and the paragraph is then written like
  // an ordinary one, without w:numPr.
  const TRVListLevel* level = marker ? MarkerLevelInfo(*marker, FStyle) : nullptr;
  std::string props;
  if (level) {
    // The limit is where the first line starts. A left indent of 48 with a first indent of -24
    // gives 24, and tab stops before that are dropped.
    props = FStyles.ListParaProps(Item.ParaNo, level->FirstIndent + level->LeftIndent);
    const int numId = MarkerListOverride(*marker, FStyle, FSaving.ListOverrideOffsetsList1,
                                         FSaving.ListOverrideOffsetsList2);
    props += "<w:numPr><w:ilvl w:val=\"" + std::to_string(marker->Level) + "\"/><w:numId w:val=\"" +
             std::to_string(numId) + "\"/></w:numPr>";
  } else {
    props = FStyles.ParaProps(Item.ParaNo);
  }
  // A request for a single paragraph: the first one to get its properties takes it and clears the
  // flag, so later paragraphs do not break the page again.
  if (FSaving.SavePageBreakBeforePara) {
    props += "<w:pageBreakBefore/>";
    FSaving.SavePageBreakBeforePara = false;
  }
  // After a marker, the paragraph may still be one empty text.
  const int textNo = marker && ItemNo + 1 < FData.ItemCount() && !FData.GetItem(ItemNo + 1)->ParaStart(false)
                         ? ItemNo + 1
                         : ItemNo;
  // For a marker at item 4 followed by an empty text at item 5, textNo is 5, and the paragraph
  // mark takes the style of that text, not the marker's.
  const bool lone = IsLoneEmptyText(textNo, *FData.GetItem(textNo));
  // The mark of a lone empty run carries that run's properties, hidden ones
  // included, so the mark's w:rPr is written once.
  if (!lone && (FHiddenParent || FData.IsHiddenParaEnd(ItemNo))) props += "<w:rPr><w:vanish/></w:rPr>";
  props += Extra(rv_docxs_ParaStyle, &FData, Item.ParaNo, ItemNo);
  if (lone) props += RunProps(FData.GetItem(textNo)->GetActualTextStyleNo(&FData), textNo, false, {});
  if (lone || !props.empty()) Put("<w:pPr>" + props + "</w:pPr>");
}

std::string TDocXWriter::RunProps(int StyleNo, int ItemNo, bool Symbol, std::string_view Additional)
{
  std::string props(Additional);
  // Without a text style neither style properties nor w:vanish are added; only what the item
  // itself supplied remains. If that is empty too, no w:rPr is written at all.
  if (StyleNo >= 0) {
    props += FStyles.TextProps(StyleNo, Symbol);
    if (FHiddenParent || FData.IsHiddenItem(ItemNo)) props += "<w:vanish/>";
  }
  return props.empty() ? props : "<w:rPr>" + props + "</w:rPr>";
}

bool TDocXWriter::HookText(int ItemNo, std::string& Text)
{
  String text;
  // False leaves Text untouched, and the caller writes the item's own content. True replaces that
  // content even if the handler returned an empty string.
  if (!FEvents || !FEvents->SaveItemToFile(FPath, &FData, ItemNo, rvsfDocX, text)) return false;
  Text = qvx::StringToUtf8(text);
  return true;
}

std::string TDocXWriter::TextContent(int ItemNo, const TCustomRVItemInfo& Item, const TFontInfo& Font)
{
  std::string text;
  // The handler's text takes precedence and is passed on without escaping here, so the handler has
  // to deliver it ready for XML.
  if (HookText(ItemNo, text)) return text;
  // Text marked as DOCX code is markup itself; escaping it would turn its tags into visible
  // characters.
  if (Font.Options & (rvteoDocXCode | rvteoDocXInRunCode)) return qvx::StringToUtf8(Item.ItemText);
  return EncodeXmlUtf8Text(Item.ItemText);
}

void TDocXWriter::WriteTextRun(int ItemNo, TCustomRVItemInfo& Item, const TFontInfo& Font, int StyleNo)
{
  if (Font.Options & rvteoDocXCode) {
    Put(TextContent(ItemNo, Item, Font));
    return;
  }
  // In-run code is markup even in a symbol font, so it must not be turned into w:sym elements.
  const bool symbol = !(Font.Options & rvteoDocXInRunCode) && Font.IsSymbolCharset();
  Put("<w:r>" + RunProps(StyleNo, ItemNo, symbol, {}));
  // In-run code takes the place of w:t: a text of <w:tab/> becomes a run with the style's
  // properties followed by that tab element.
  if (Font.Options & rvteoDocXInRunCode) {
    Put(TextContent(ItemNo, Item, Font));
  } else if (symbol) {
    Put(OOXMLSymbolChars(Font.FontName, Item.ItemText));
  } else {
    Put(OOXMLTextElement("w:t", TextContent(ItemNo, Item, Font)));
  }
  Put("</w:r>");
}

void TDocXWriter::WriteOtherRun(int ItemNo, TCustomRVItemInfo& Item, int StyleNo)
{
  const bool associated = Item.StyleNo < 0 && Item.GetAssociatedTextStyleNo() >= 0;
  // List markers and items with an associated text style depend on that style. If it is missing,
  // or holds code for another format, the whole item is left out, with its parts before and after
  // the run.
  if ((Item.StyleNo == rvsListMarker || associated) &&
      !(StyleNo >= 0 && IsWrittenToDocX(FStyle.TextStyles().Items(StyleNo))))
    return;
  Flush();
  Item.SaveOOXMLBeforeRun(FStream, FData, ItemNo, FSaving, FHiddenParent);
  // Such items write all they have outside a run, so an empty w:r between the two calls is
  // avoided.
  if (!Item.GetBoolValue(rvbpDocXOnlyBeforeAfter)) {
    Put("<w:r>" + RunProps(StyleNo, ItemNo, false, Item.GetAdditionalOOXMLRunProperties(FData, ItemNo, FSaving)));
    std::string text;
    // The handler replaces only the inside of the run. A page field still gets its field element
    // around it, because that comes from the calls before and after.
    if (HookText(ItemNo, text)) {
      Put(text);
      Flush();
    } else {
      Flush();
      if (Item.StyleNo < 0) Item.SaveOOXML(FStream, FData, ItemNo, FSaving, FHiddenParent);
    }
    Put("</w:r>");
    // The closing tag has to reach the stream before SaveOOXMLAfterRun writes there directly.
    Flush();
  }
  Item.SaveOOXMLAfterRun(FStream, FData, ItemNo, FSaving, FHiddenParent);
}

// ---- hyperlinks and direction

bool TDocXWriter::IsHypertext(const TCustomRVItemInfo& Item, int StyleNo) const
{
  if (Item.StyleNo < 0) return Item.GetBoolValueEx(rvbpJump, &FStyle);
  // Text is a link if its style says so. The range test comes first, because this is also called
  // with numbers that have not been checked against the sheet.
  return StyleNo >= 0 && StyleNo < FStyle.TextStyles().Count() && FStyle.TextStyles().Items(StyleNo).Jump;
}

void TDocXWriter::CloseHyperlink()
{
  if (!FLinkOpen) return;
  // Direction does not carry over the end of a link. UpdateHyperlink calls SwitchBdo again for the
  // next item, which reopens the direction run if that item needs one.
  SwitchBdo("");
  Put("</w:hyperlink>");
  FLinkOpen = false;
  FLinkTarget.clear();
  FLinkAnchor.clear();
  FLinkExtras.clear();
}

void TDocXWriter::SwitchBdo(std::string_view Direction)
{
  // Neighbouring items of one direction share a single element. Going from "ltr" to "rtl" closes
  // the first before opening the second, so direction runs are not nested in each other, and an
  // empty direction only closes.
  if (Direction == FBdo) return;
  if (!FBdo.empty()) Put("</w:bdo>");
  if (!Direction.empty()) Put("<w:bdo w:val=\"" + std::string(Direction) + "\">");
  FBdo = Direction;
}

void TDocXWriter::UpdateHyperlink(int ItemNo, TCustomRVItemInfo& Item, int StyleNo)
{
  if (IsHypertext(Item, StyleNo)) {
    String target, anchor, extras;
    // Targets come from the events object alone. Without one both strings stay empty, and the item
    // is written as plain content.
    if (FEvents) FEvents->WriteHyperlink(&FData, ItemNo, rvsfDocX, target, extras);
    SplitLinkTarget(target, anchor);
    if (target.size() > 1 && target[1] == u':') target = u"file:///" + target;
    // Consecutive items with equal target, anchor and extras stay in one element. A difference in
    // any of them ends the old link, and a new one opens only if there is a target or an anchor.
    if (!FLinkOpen || target != FLinkTarget || anchor != FLinkAnchor || extras != FLinkExtras) {
      CloseHyperlink();
      if (!target.empty() || !anchor.empty()) {
        std::string open = "<w:hyperlink";
        if (!target.empty()) {
          std::vector<String>& links = FSaving.CurCatalog().Hyperlinks;
          // The id is the position after adding, counted from 1, so the first link of a part is
          // hrId1. The relationships of that part must number the list the same way. A target used
          // again later is added again, under a new number.
          links.push_back(target);
          open += " r:id=\"hrId" + std::to_string(links.size()) + "\"";
        }
        // The extras are inserted as they are, so they must be complete attributes in XML form.
        if (!extras.empty()) open += " " + qvx::StringToUtf8(extras);
        if (!anchor.empty())
          open += " w:anchor=\"" + EncodeHyperlinkTarget(anchor, FData.GetOptions() & rvoPercentEncodedURL) + "\"";
        Put(open + ">");
        FLinkOpen = true;
        FLinkTarget = target;
        FLinkAnchor = anchor;
        FLinkExtras = extras;
      }
    }
  } else {
    CloseHyperlink();
  }
  // An item without a valid text style counts as unspecified, which ends any open direction run.
  TRVBiDiMode mode = rvbdUnspecified;
  if (StyleNo >= 0 && StyleNo < FStyle.TextStyles().Count()) mode = FStyle.TextStyles().Items(StyleNo).BiDiMode;
  SwitchBdo(mode == rvbdLeftToRight ? "ltr" : mode == rvbdRightToLeft ? "rtl" : "");
}

}  // namespace

std::string GetOOXMLCheckpointStr(const TRVCPInfo* Checkpoint, TRVDocXSavingData& SavingData)
{
  // A nameless checkpoint returns before the counter is touched, so it uses up no bookmark number.
  if (!Checkpoint || Checkpoint->Name.empty()) return {};
  // Start and end must carry the same id, so the counter is read once. It lives in the shared
  // saving data, which keeps ids distinct across all writers using that data.
  const std::string id = std::to_string(SavingData.BookmarkIndex++);
  return "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"" + EncodeXmlUtf8Value(MakeRTFBookmarkName(Checkpoint->Name)) +
         "\"/><w:bookmarkEnd w:id=\"" + id + "\"/>";
}

void SaveOOXMLDocumentToStream(TCustomRVData& RVData, qvx::TStream& Stream, const String& Path, bool RootDocument,
                               bool InCell, bool HiddenParent, TColor Color, TRVDocXSavingData& SavingData)
{
  // This has to come before the writer is constructed, because its initialisers dereference the
  // style sheet.
  if (!RVData.GetRVStyle()) throw EVuzuDedeError(u"No style sheet to save with");
  TDocXWriter writer(RVData, Stream, Path, RootDocument, InCell, HiddenParent, SavingData);
  if (RootDocument)
    writer.WritePart(Color);
  else
    writer.WriteItems();
}

}  // namespace richtext
