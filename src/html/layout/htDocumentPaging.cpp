// Paged output of a document: the page size, orientation and margins from
// the "@page" rule (or the caller), then one layout and one recorded paint
// per page on a recording surface. Every flow lays out only what belongs on
// the current page (htLineLayout) and painting moves each flow's first run
// still to print on (htElementPaint), so a page continues where the one
// before it stopped.
#include <algorithm>
#include <array>
#include <cmath>
#include <cwctype>
#include <memory>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/base/htTextUtils.h"
#include "html/canvas/htMetaCanvas.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/css/htMeasure.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htPageBreakElement.h"
#include "html/layout/htPaintHelpers.h"

namespace html {

namespace {

struct TNamedPageSize {
  StringView Name;
  float WidthMM, HeightMM;
};

constexpr TNamedPageSize kNamedPageSizes[] = {
    {u"A5", 148, 210},     {u"A4", 210, 297},     {u"A3", 297, 420},    {u"A2", 420, 594},
    {u"B5", 176, 250},     {u"B4", 250, 353},     {u"letter", 216, 279}, {u"legal", 216, 356},
    {u"ledger", 279, 432}, {u"9x11", 229, 279},   {u"10x11", 254, 279}, {u"folio", 216, 330},
    {u"executive", 184, 267},
};

// PDF's largest page side, 14,400 pt.
constexpr float kMaxPageSideMM = 5080;
constexpr int kDefaultPageMargin = 15;

// A CSS length in CSS pixels; false when the word is no length.
bool ReadLengthPx(StringView Word, float& Px)
{
  if (Word.empty() || !(std::iswdigit(Word.front()) || Word.front() == u'.')) return false;
  TMeasure M;
  M.Init(nullptr);
  M.Parse(Word);
  if (M.GetAuto()) return false;
  Px = M.GetPx();
  return std::isfinite(Px);
}

// The page size a size text names: a named size or one or two lengths,
// then the orientation word (taken whatever it is). ToMM turns CSS pixels
// into millimetres. What remains after them is left in Text.
struct TPageSizeText {
  float WidthMM = 0, HeightMM = 0;
  bool HasSize = false;
  TCSSOrientation Orientation = coPortrait;
};

template <class FToMM>
TPageSizeText ReadPageSize(StringView& Text, FToMM ToMM)
{
  TPageSizeText Res;
  StringView Word = CutWord(Text);
  bool Pending = true;
  const auto Named = std::ranges::find(kNamedPageSizes, Word, &TNamedPageSize::Name);
  float Px = 0;
  if (Named != std::end(kNamedPageSizes)) {
    Res.WidthMM = Named->WidthMM;
    Res.HeightMM = Named->HeightMM;
    Res.HasSize = true;
    Pending = false;
  } else if (ReadLengthPx(Word, Px)) {
    Res.WidthMM = Res.HeightMM = ToMM(Px);
    StringView Rest = Text;
    if (ReadLengthPx(CutWord(Rest), Px)) {
      Res.HeightMM = ToMM(Px);
      Text = Rest;
    }
    Res.HasSize = true;
    Pending = false;
  }
  if (!Pending) Word = CutWord(Text);
  Res.Orientation = Word == u"landscape" ? coLandscape : coPortrait;
  // A side that is not positive or larger than a PDF page takes is ignored
  // with its partner, as if no size were given.
  const auto Usable = [](float MM) { return MM > 0 && MM <= kMaxPageSideMM; };
  if (Res.HasSize && !(Usable(Res.WidthMM) && Usable(Res.HeightMM))) Res = TPageSizeText{0, 0, false, Res.Orientation};
  return Res;
}

// The "@page" element whose computed style answers the page rule; it is in
// the document only while this object lives.
class TPageRuleElement {
public:
  explicit TPageRuleElement(THtDocument& ADocument) : Document(ADocument)
  {
    Element = static_cast<TElement*>(Document.AddNode(Document.CreateElement(kPageRuleTag)));
    try {
      Element->CalcStyle(Document.Styles);
    } catch (...) {
      Remove();
      throw;
    }
  }
  ~TPageRuleElement() { Remove(); }
  TPageRuleElement(const TPageRuleElement&) = delete;
  TPageRuleElement& operator=(const TPageRuleElement&) = delete;

  const TBaseElementStyle& Style() const { return *Element->Style(); }

  // The size declaration's words joined by blanks; empty without one.
  String SizeText() const
  {
    String Res;
    if (const TCSSValue* V = Style().GetOwnProp(cspSize))
      for (const TCSSToken& T : V->Tokens) Res += T.Name + u" ";
    return String(TrimmedBlanks(Res));
  }

private:
  void Remove()
  {
    if (!Element) return;
    std::unique_ptr<THtNode> Owned = Document.ChildNodeList()->Extract(Element);
    Element = nullptr;
  }

  THtDocument& Document;
  TElement* Element = nullptr;
};

}  // namespace

void THtDocument::AddRunningElement(TElement* E)
{
  if (!E || E->Style()->Float() == fFootNote) return;
  if (std::ranges::find(RunningElements, E) == RunningElements.end()) RunningElements.push_back(E);
}

void THtDocument::AddFootNote(TElement* E)
{
  if (!E || !FFootNoteSet.insert(E).second) return;
  FFootNotes.push_back(E);
  // The rest of the page's content ends above the footnotes.
  const float H = std::nearbyint(E->CalcHeight());
  PageMargins[2] += static_cast<int>(H);
  PageBottom -= H;
}

// A section member, kept with the paging state it sets.
void TPageBreakElement::BecomeCurrent(int AFirstPage)
{
  if (!WasCurrent) {
    WasCurrent = true;
    if (Document->CurrentSection != this) PreviousBreak = Document->CurrentSection;
    FirstPage = AFirstPage;
  }
  Document->CurrentSection = this;
}

TCSSOrientation THtDocument::Orientation()
{
  return FOrientation;
}

void THtDocument::GetPageBounds(TCSSOrientation CustomOrientation, StringView CustomPageSize)
{
  if (Media != cmPrint) {
    Media = cmPrint;
    Paged = true;
    RecalcStyles();
  }
  const TPageRuleElement Rule(*this);
  const String RuleSize = Rule.SizeText();
  if (!RuleSize.empty() || !CustomPageSize.empty()) {
    StringView Text = CustomPageSize.empty() ? StringView(RuleSize) : CustomPageSize;
    const float S = Surface->ScaleFactor;
    const float SurfaceDPI = static_cast<float>(Surface->DPI);
    const TPageSizeText Size = ReadPageSize(Text, [&](float Px) { return Px * 25.4f * S / SurfaceDPI; });
    if (Size.HasSize) {
      PageWidthMM = Size.WidthMM;
      PageHeightMM = Size.HeightMM;
    }
    FOrientation = Size.Orientation;
    if (TrimmedBlanks(Text) == u"fit") FitInOnePage = true;
  }
  if (CustomOrientation != coDefault) FOrientation = CustomOrientation;
  if (FOrientation == coLandscape) std::swap(PageWidthMM, PageHeightMM);
}

void THtDocument::ApplyPageSize(StringView SizeText)
{
  const float SurfaceDPI = static_cast<float>(Surface->DPI);
  const TPageSizeText Size =
      ReadPageSize(SizeText, [&](float Px) { return std::nearbyint(Px * 25.4f / SurfaceDPI); });
  if (Size.HasSize) {
    PageWidthMM = Size.WidthMM;
    PageHeightMM = Size.HeightMM;
  }
  FOrientation = Size.Orientation;
}

namespace {

// A section's "margins": four lengths, top, right, bottom, left, in whole
// pixels; false unless all four are lengths no larger than a page can be.
bool ReadSectionMargins(StringView Text, std::array<int, 4>& Margins)
{
  constexpr float kMaxMarginPx = kMaxPageSideMM * 96 / 25.4f;
  std::array<int, 4> Read{};
  for (int& Side : Read) {
    float Px = 0;
    if (!ReadLengthPx(CutWord(Text), Px) || Px > kMaxMarginPx) return false;
    Side = static_cast<int>(std::nearbyint(Px));
  }
  Margins = Read;
  return true;
}

}  // namespace

void THtDocument::CalcPageMargins()
{
  // The margins start again, and with them the page's footnotes (a layout
  // before the first page adds some too).
  ClearFootNotes();
  const TPageRuleElement Rule(*this);
  for (int Side = 0; Side < 4; ++Side) {
    const TMeasure M = Rule.Style().Margin(Side);
    PageMargins[static_cast<std::size_t>(Side)] =
        M.Flags.Has(mfInitial) ? kDefaultPageMargin : static_cast<int>(std::nearbyint(M.GetPx()));
  }
  // The section current when the page starts governs it, also when another
  // one becomes current while the page paints.
  PageSection = CurrentSection;
  if (PageSection) ReadSectionMargins(PageSection->GetAttribute(u"margins"), PageMargins);
  if (RunningElements.empty()) return;
  float H = 0, F = 0;
  for (const auto [E, AtTop] : PageRunningElements()) {
    LayOutRunning(*E);
    float& Side = AtTop ? H : F;
    Side = std::max(Side, RunningHeight(*E));
  }
  PageMargins[0] = std::max(PageMargins[0], static_cast<int>(std::nearbyint(H)));
  PageMargins[2] = std::max(PageMargins[2], static_cast<int>(std::nearbyint(F)));
}

void THtDocument::GeneratePagesForPrint(float APageWidthMM, float APageHeightMM, bool AFitInOnePage, int ATopOffset)
{
  BeginPaging(APageWidthMM, APageHeightMM, AFitInOnePage, ATopOffset);
  while (NextPage(0)) {
  }
  EndPaging();
}

void THtDocument::BeginPaging(float APageWidthMM, float APageHeightMM, bool AFitInOnePage, int)
{
  if (!CanvasClass->RecordsPages())
    throw EHtPagingError(u"A document is paged only on a recording canvas class");
  EnableAnimations = false;
  Media = cmPrint;
  FitInOnePage = AFitInOnePage;
  Page = -1;
  FPageCapReached = false;
  ForcedPage = ForcedPageCount = 0;
  PageWidthMM = APageWidthMM;
  PageHeightMM = APageHeightMM;
  ParseStyles(u".footnote:before {display: inline}");
  const auto Width = static_cast<std::int64_t>(ClientWidth);
  Styles.TestMediaSets(cmPrint, Width, Width);
  CurrentSection = nullptr;
  // The class is compared, not cast to: the walk meets every node of a long
  // body, and the section class has no subclasses.
  for (THtNode* N = NextNode(); N; N = N->NextNode())
    if (N->NodeClass() == &CreateNodeOf<TPageBreakElement>) {
      static_cast<TPageBreakElement*>(N)->BecomeCurrent(0);
      break;
    }
  GetPageBounds(coDefault, CurrentSection ? CurrentSection->GetAttribute(u"size") : String());
  if (APageWidthMM != 0) {
    PageWidthMM = APageWidthMM;
    PageHeightMM = APageHeightMM;
    if (FOrientation == coLandscape) std::swap(PageWidthMM, PageHeightMM);
  }
  if (PageWidthMM == 0 || PageHeightMM == 0) {
    PageWidthMM = FOrientation == coLandscape ? 297 : 210;
    PageHeightMM = FOrientation == coLandscape ? 210 : 297;
  }
  const float S = Surface->ScaleFactor;
  PageWidthPixels = std::nearbyint(static_cast<float>(DPI) * PageWidthMM / (25.4f * S));
  PageHeightPixels = std::nearbyint(static_cast<float>(DPI) * PageHeightMM / (25.4f * S));
  Paged = true;
  // The layout width of the first pass already leaves the page rule's margins out.
  CalcPageMargins();
  const auto [Top, Right, Bottom, Left] = PageMargins;
  ClientWidth = std::nearbyint(PageWidthPixels - static_cast<float>(Right + Left));
  ClientHeight = std::nearbyint(PageHeightPixels - static_cast<float>(Top + Bottom));
  RecalcStyles();
  const auto Scaled = [this](float Px) { return static_cast<int>(std::nearbyint(Px * static_cast<float>(DPI) / 96)); };
  CalcSize(TRect{0, 0, Scaled(ClientWidth), Scaled(ClientHeight)});
  Surface->BeginPaging(PageWidthMM, PageHeightMM, DPI, FOrientation);
  PageWidthPixels = static_cast<float>(Surface->PageWidthPixels()) / S;
  PageHeightPixels = static_cast<float>(Surface->PageHeightPixels()) / S;
  if (FitInOnePage) {
    const TRect PageRect{0, 0, Scaled(PageWidthPixels), Scaled(PageHeightPixels)};
    CalcSize(PageRect);
    // At most 14 steps: 0.95 to the 14th is below 0.5. The content's
    // extent decides, since the document's box is the page.
    while (ContentScale > 0.5f && static_cast<float>(DocumentHeight) * 25.4f / static_cast<float>(Surface->DPI) >
                                      PageHeightMM) {
      ContentScale *= 0.95f;
      RecalcStyles();
      CalcSize(PageRect);
    }
  }
  PageOrientation = coDefault;
  ViewPortRect.Top = Style()->MarginTopPx();
  ViewPortRect.Bottom = ClientHeight + ViewPortRect.Top;
  // The first layout computed the styles for this media and width; only a
  // change since then restyles (every text of a long body would get the
  // same values again).
  const auto StyleWidth = static_cast<std::int64_t>(ClientWidth);
  if (Styles.TestMediaSets(Media, StyleWidth, StyleWidth) || Changed) CalcStyle(Styles);
  if (RootFlow)
    RootFlow->Reset();
  else
    RootFlow = std::make_unique<TFlow>(*this);
  const std::lock_guard<std::recursive_mutex> Lock(LayoutLock);
  FInnerWidth = PageWidthPixels - OuterDeltaX() - InnerDeltaX() - static_cast<float>(Right + Left);
  FInnerHeight = PageHeightPixels - OuterDeltaY() - InnerDeltaY() - static_cast<float>(Top + Bottom);
  CalcBoxes(RootFlow.get());
  BeforeCalcLayout();
}

bool THtDocument::NextPage(int TopOffset)
{
  const int Next = Page + 1;
  // The page cap ends paging as a refusing OnNewPage does, before the page
  // exists; content was left, so the caller learns that the pages are cut.
  if (Next >= MaxPageCount) {
    FPageCapReached = true;
    return false;
  }
  if (OnNewPage && !OnNewPage(this, Next)) return false;
  Page = Next;
  const float S = Surface->ScaleFactor;
  if (Page > 0) {
    Surface->SetPageWidthMM(PageWidthMM);
    Surface->SetPageHeightMM(PageHeightMM);
    Surface->NewPage(PageOrientation);
    PageWidthPixels = static_cast<float>(Surface->PageWidthPixels()) / S;
    PageHeightPixels = static_cast<float>(Surface->PageHeightPixels()) / S;
    PageWidthMM = Surface->PageWidthMM();
    PageHeightMM = Surface->PageHeightMM();
  }
  CalcPageMargins();
  PageMargins[2] += TopOffset;
  const auto [Top, Right, Bottom, Left] = PageMargins;
  ClientWidth = std::nearbyint(PageWidthPixels - static_cast<float>(Right + Left));
  ClientHeight = std::nearbyint(PageHeightPixels);
  RestoreCompleteness();
  PageOverflow = false;
  {
    const std::lock_guard<std::recursive_mutex> Lock(LayoutLock);
    const float ContentW = PageWidthPixels - static_cast<float>(Right + Left);
    const float ContentH = PageHeightPixels - static_cast<float>(Top + Bottom);
    FInnerWidth = ContentW - OuterDeltaX() - InnerDeltaX();
    FInnerHeight = ContentH - OuterDeltaY() - InnerDeltaY();
    OuterRect = TRectF{0, 0, ContentW, ContentH};
    CalcRects();
    SetContainer(this);
    FDocOffsetX = FDocOffsetY = 0;
    PageBottom = ContentH - BottomDelta();
    CalcLayout();
    FixedRects.clear();
    CalcOutOfFlowPositions();
    // Content wider than the page on any page counts, not only on the first.
    DocumentWidth = std::max(DocumentWidth, LaidOutWidth());
  }
  Changed = false;
  NeedRecalc = false;
  const int PageW = static_cast<int>(std::nearbyint(PageWidthPixels));
  const int PageH = static_cast<int>(std::nearbyint(PageHeightPixels));
  Draw(nullptr, TRect{Left, Top, PageW - Right, PageH - Bottom},
       TRect{0, 0, static_cast<int>(std::nearbyint(PageWidthPixels * S)),
             static_cast<int>(std::nearbyint(PageHeightPixels * S))},
       0, 0, 0);
  if (Flags.Has(efCompletelyDrawn) || !PageOverflow) return false;
  // A page whose margins leave no room ends the run.
  if (PageH < Bottom) return false;
  ForcedPage = ForcedPageCount;
  return true;
}

float THtDocument::LastPageHeight() const
{
  const auto Top = static_cast<float>(PageMargins[0]);
  if (!BodyElement || !BodyElement->SelfFlow || BodyElement->SelfFlow->Lines.empty()) return Top;
  const THtLineInfo& Last = BodyElement->SelfFlow->Lines.back();
  return Top + Last.Y + Last.Height;
}

bool THtDocument::Print(const THtPrintSettings* Settings, bool APrintAsBitmap)
{
  if (!Paged) GeneratePagesForPrint(0, 0, false, 0);
  Surface->PrintAsBitmap = APrintAsBitmap;
  return Surface->Print(Settings, Title);
}

const THtMetaTextRec* THtDocument::GetMetaTextRecAt(int APage, float X, float Y)
{
  auto* Recorder = dynamic_cast<THtMetaCanvas*>(Surface.get());
  if (!Recorder || APage < 0 || APage >= Recorder->GetPageCount()) return nullptr;
  return FindTextRecAt(*Recorder->GetMetaPage(APage).Meta, TPointF{X, Y});
}

// ---------------------------------------------------------------- print preview

namespace {

String Px(double V) { return FormatFloatInvariant(u"0.##", V); }

String PageImage(int Index)
{
  const String I = qvx::IntToStr(Index);
  return u"<img id=\"pageimage" + I + u"\" class=\"pageimage\" page=\"" + I + u"\" src=\"" + I + u"\"/>";
}

// Rows x Columns pages per sheet, in a table.
String PreviewSheets(int PageCount, int Rows, int Columns)
{
  String Res;
  const int PerSheet = Rows * Columns;
  for (int Sheet = 0, First = 0; First < PageCount; ++Sheet, First += PerSheet) {
    const String N = qvx::IntToStr(Sheet + 1);
    Res += u"<div id=\"page" + N + u"\" page=\"" + qvx::IntToStr(Sheet) + u"\" class=\"page\"><div class=\"pagenum\">" +
           N + u"</div><table cellspacing=\"0\" cellpadding=\"0\" style=\"width:100%;height:100%\">";
    for (int Row = 0; Row < Rows; ++Row) {
      Res += u"<tr>";
      for (int Column = 0; Column < Columns; ++Column) {
        const int Index = First + Row * Columns + Column;
        Res += u"<td style=\"border: solid #ea5 1px\">" + (Index < PageCount ? PageImage(Index) : String()) + u"</td>";
      }
      Res += u"</tr>";
    }
    Res += u"</table></div>";
  }
  return Res;
}

}  // namespace

String GeneratePrintPreviewTemplate(THtDocument* PrintDoc, int Zoom, int HPages, int VPages, bool ColumnView)
{
  if (!PrintDoc || !PrintDoc->Surface || PrintDoc->Surface->GetPageCount() == 0) return {};
  THtCanvas& Pages = *PrintDoc->Surface;
  const int Kind = HPages + VPages;
  double W = Pages.GetPage(0).WidthPx, H = Pages.GetPage(0).HeightPx;
  if (Kind == 3 || Kind == 5) std::swap(W, H);
  const double Z = Zoom / 100.0;
  const int M = std::max(4, static_cast<int>(std::nearbyint(Zoom * 12 / 100.0)));
  const String MS = qvx::IntToStr(M);
  String Res = u"<style> body {margin: " + qvx::IntToStr(static_cast<int>(std::nearbyint(1.5 * M))) + u"px " + MS +
               u"px} .page {width: " + qvx::IntToStr(static_cast<int>(std::nearbyint(W * Z))) + u"px; height: " +
               qvx::IntToStr(static_cast<int>(std::nearbyint(H * Z))) + u"px; margin: " + MS + u"px " + MS +
               u"px; } .pageimage {width: 100%; display: block;  } td {vertical-align: top}  .title {text-align: "
               u"center; color: #fe9; font-size: 18px; font-family: Arial; padding-top: 5px;}</style><body class=\"" +
               (ColumnView ? u"column" : u"row") +
               u"\"><div class=\"title\" id=\"title\"></div><div id=\"container\" class=\"sortable\">";
  const int Count = Pages.GetPageCount();
  switch (Kind) {
    case 3:
      Res += HPages == 2 ? PreviewSheets(Count, 2, 1) : PreviewSheets(Count, 1, 2);
      break;
    case 4:
      Res += PreviewSheets(Count, 2, 2);
      break;
    case 5:
      Res += VPages == 3 ? PreviewSheets(Count, 2, 3) : PreviewSheets(Count, 3, 2);
      break;
    default:
      for (int i = 0; i < Count; ++i) {
        const THtPage& P = Pages.GetPage(i);
        const String N = qvx::IntToStr(i + 1);
        Res += u"<div class=\"page\" id=\"page" + N + u"\" page=\"" + qvx::IntToStr(i) + u"\" style=\"width:" +
               Px(Z * P.WidthPx) + u"px;height:" + Px(Z * P.HeightPx) + u"px\">" + PageImage(i) +
               u"<div class=\"pagenum\">" + N + u"</div></div>";
      }
      break;
  }
  return Res + u"</div>";
}

}  // namespace html
