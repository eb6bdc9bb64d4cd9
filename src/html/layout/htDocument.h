#pragma once
// One HTML document of the engine: the root of its element tree and at the
// same time its root element. It owns what belongs to the whole document: the
// drawing surface and its font collection, the merged author style sheet,
// the settings its callers set, and the events through which resources and
// notifications reach the host. Callers create it with a canvas class, load
// the content once (Parse, LoadfromFile, LoadfromStream or SetInnerHTML),
// then lay it out and paint or page it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "Common/xStreams.h"
#include "html/canvas/htCanvas.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/canvas/htCanvasClass.h"
#include "html/layout/htElement.h"
#include "html/layout/htLayoutPool.h"
#include "html/layout/htMouseEvent.h"
#include "html/layout/htScriptAdapter.h"
#include "html/layout/htUrlResolver.h"

namespace html {

// A document laid out without a width limit (CalcSize with width 0) is as
// wide as its widest unbroken content, but no wider than this (px).
inline constexpr int kMaxUnlimitedWidth = 32000;

class TAbstractAnimation;
class TDocSelection;
class TBaseAnimationTimer;
class THtDocument;
class IHtHostControl;  // html/layout/htHostControl.h
class IHtControl;
class TFormValuesList;  // html/layout/htFormValues.h
class THtMetaTextRec;
class TPageBreakElement;

QVX_DECLARE_EXCEPTION(EHtPagingError, Exception);

enum THtQuirksMode { qmAuto, qmDocType, qmQuirks };
enum THtDocumentOption { hoAddColMarks, hoAddRowMarks };
using THtDocumentOptions = TEnumSet<THtDocumentOption>;

// The document's events; an empty function means not handled.
using TNotifyEvent = std::function<void(TElement* Sender)>;
using TElementNotifyEvent = std::function<void(TElement* Element)>;
using TAniNotifyEvent = std::function<void(THtDocument* Document, TAbstractAnimation* Animation)>;
using TGetUrlEvent = std::function<String(THtDocument* Document, const String& Url, TElement* Element)>;
// The image goes to the document's image cache.
using TGetImageObject =
    std::function<std::unique_ptr<THtImage>(THtDocument* Document, const String& Url, TElement* Element)>;
using TGetImageEvent = std::function<TBytes(THtDocument* Document, const String& Url, TElement* Element)>;
using THtDragEndEvent = std::function<void(TElement* Element, TPoint Point)>;
using THtTableColumnMoveEvent = std::function<void(TElement* Table, int OldIndex, int NewIndex)>;
using TSpellCheckEvent = std::function<bool(TElement* Element, const String& Word)>;
// False stops paging.
using TNewPageEvent = std::function<bool(THtDocument* Document, int Page)>;
using TAfterImageLoadedEvent = std::function<void(THtImage* Image)>;
using THtGetParamEvent = std::function<String(TElement* Element, const String& Param)>;
using THtSceneNotifyEvent = std::function<void(THtDocument* Document, THtCanvasScene& Scene)>;
// The control a control element shows; the element owns it. Nil: none.
using THtCreateControlEvent = std::function<std::unique_ptr<IHtControl>(THtDocument* Sender, TElement* Element)>;
using TAfterControlCreated = std::function<void(TElement* Element, IHtControl* Control)>;

class THtDocument : public TElement {
public:
  // ACanvasClass nil takes the default canvas class; without either the
  // document cannot exist. AThreaded gives the document a font collection of
  // its own; a document made off the window thread always gets one, so that
  // documents of different threads share no font cache.
  THtDocument(const THtCanvasClass* ACanvasClass, bool AThreaded);
  ~THtDocument() override;

  // ---- settings ----
  const THtCanvasClass* CanvasClass;
  int DPI = 96;
  int PrintDPI = 96;
  TCSSMedia Media = cmScreen;
  THtDocumentOptions Options;
  // Style texts and the elements' inline styles go through the process's
  // sheet cache (StyleSheetCache).
  bool SharedStyles = true;
  bool Active = true;
  bool EnableAnimations = true;
  bool EnableResize = true;
  bool EnableSelection = false;
  bool ShowImages = true;
  bool DocVisible = true;  // the Visible setting; Visible() is the element's own test
  bool NeedRecalc = true;  // layout must be recomputed before the next paint
  float Opacity = 1;
  bool DoubleBuffered;
  THtmlEncoding Encoding = heUTF16;  // the parser's after Parse
  int Codepage = 0;
  int MaxNonBreakPart = 10;
  String DefaultFontName = u"Times New Roman";
  float DefaultFontSize = 16;  // re-applied on every style reset; 0 keeps the style's
  std::uint32_t DefaultTextColor = 0xFF000000;
  std::uint32_t DefaultBackgroundColor = 0x00FFFFFF;
  THAlign DefaultTextAlign = thStart;
  std::uint32_t HighlightTextColor = 0xFFFFEF80;
  float ContentScale = 1;  // on font sizes and replaced-element sizes

  // ---- state ----
  TElement* BodyElement;  // the body; the document itself until parsing finds one
  std::unique_ptr<THtCanvas> Surface;
  // The document's fonts: its own collection, or the canvas class's shared
  // one (use it under SharedFontCollectionLock, as GetFont does).
  THtFontCollection* FontCollection;
  TCSSStyleSheet Styles;                       // the merged author style sheet
  std::unordered_set<String> DocumentClasses;  // class names in use
  TCSSWeightList ElementWeights, BeforeWeights, AfterWeights;  // cascade scratch lists
  String Title;
  String CurrentFile;
  // The declarations before the content ("<!DOCTYPE html>"), in order.
  std::vector<String> ProcessingInstructins;
  float ClientWidth = 0, ClientHeight = 0;  // the viewport
  IHtHostControl* Control = nullptr;        // the window showing the document; not owned
  float FDocOffsetX = 0, FDocOffsetY = 0;
  bool HasFixedAttachment = false;  // some element is fixed
  bool Painting = false;
  bool NeedRepaint = false;
  bool Changed = false;  // styles must be recomputed
  bool Destroying = false;
  bool InCalculation = false;
  std::recursive_mutex LayoutLock;  // held by style application and layout
  // Where the elements' line-block lists take their memory (each list keeps
  // it alive).
  const std::shared_ptr<THtLayoutPool> LineBlockPool = std::make_shared<THtLayoutPool>();
  std::recursive_mutex EventsLock;  // the queue of script events

  // ---- events ----
  TNotifyEvent OnClick, OnRepaint, BeforePaint, OnSizeChanged, OnControlMouseUp;
  TAniNotifyEvent OnAnimationEnd;
  TElementNotifyEvent OnURLEnter, OnURLExit, OnElementEnter, OnElementExit, OnElementResizeEnd, OnElementDeleted,
      OnShowResizeHint, BeforeElementDraw;
  TGetUrlEvent OnGetUrl;
  TGetImageObject OnGetImageObject;
  TGetImageEvent OnGetImage;
  THtDragEndEvent OnElementDragEnd, OnElementDragMoved;
  THtTableColumnMoveEvent AfterTableColumnMoved;
  TSpellCheckEvent OnSpellCheck;
  TNewPageEvent OnNewPage;
  TAfterImageLoadedEvent AfterImageLoaded, OnImageLoadedFailed;
  THtGetParamEvent OnGetParam;
  THtSceneNotifyEvent BeforeBeginScene, BeforeEndScene;
  THtCreateControlEvent OnCreateControl;
  TAfterControlCreated AfterControlCreated;

  // ---- the element factory ----
  // A new element of the tag's class, not attached to the tree.
  std::unique_ptr<TElement> CreateElement(StringView ATag);
  // A new text element holding AContent, not attached to the tree.
  std::unique_ptr<TElement> CreateTextNode(StringView AContent);
  // Appends a "style" ("script") element holding the text to the head child,
  // or to the document when there is none.
  TElement* AddStyleElement(StringView StyleContent);
  TElement* AddScriptElement(StringView ScriptContent);
  // The head element; made when the document has none.
  TElement* Head();
  // All "style" elements.
  IHtNodeList StyleSheets();

  // ---- loading: one of these, once ----
  // Raises EHtmlParserException when the document already has content.
  virtual void Parse(StringView HTML, THtmlEncoding AEncoding, int ACodePage);
  void LoadfromFile(const String& FileName);
  // Reads from the stream's position to its end.
  void LoadfromStream(qvx::TStream& AStream, THtmlEncoding AEncoding, int ACodePage);
  void SetInnerHTML(StringView Value) override;
  void SetOuterHTML(StringView Value) override;

  // ---- styles ----
  // Adds the rules of the text to Styles.
  void ParseStyles(StringView StyleText) override;
  // The cascade over the whole tree; true when a computed style changed.
  // Does nothing while the document paints.
  bool CalcStyle(TCSSStyleSheet& AStyles) override;
  void RecalcStyles();
  void ResetStyle(bool ResetLast) override;
  // Writes the CSS of presentational attributes into the style attributes
  // and removes those attributes.
  void ConvertAttributesToStyle();
  bool QuirksMode() override { return FQuirksMode; }
  THtQuirksMode QuirksModeSelector() const { return FQuirksModeSelector; }
  void SetQuirksModeSelector(THtQuirksMode Value);

  // Drops every reference the document holds to an element that goes.
  void ForgetElement(const TElement& Element);

  // ---- fonts ----
  // A font of the document's collection, taken under the shared lock when the
  // collection is shared between documents.
  THtFont& GetFont(const String& Family, THtFontStyles Style, const std::vector<String>& FeatureSettings,
                   float Height);

  // Attributes and embedded resources
  // Where the document's resources come from. A mail document's creator
  // sets a THtMailUrlResolver, which then alone answers; without a resolver
  // OnGetUrl does.
  std::shared_ptr<IHtUrlResolver> UrlResolver;
  // Receives the scripts of the content and runs those of event attributes;
  // none unless the host sets one.
  std::shared_ptr<THtScriptAdapter> ScriptAdapter;
  // The text behind Url (style sheets and their imports): the resolver's
  // bytes read as UTF-8, else in the fallback code page; else what OnGetUrl
  // answers; empty when nothing answers.
  String GetURL(StringView Url, TElement* Element, THtResourceKind Kind = hrkOther);
  // The document's images; made on first use.
  std::unique_ptr<THtImages> Images;
  // Pictures are fetched and decoded by the engine's loader thread: an image
  // is handed out empty (ilsLoading) and filled later, the document then
  // repainted. Only on the window thread; elsewhere pictures load at once.
  bool BackgroundImageLoading = false;
  // How deep the document sits inside SVG pictures and inline frames; the
  // top document is 0. Pictures and frames of a document at
  // kMaxNestingLevel are not made (self-inclusion must end).
  int NestingLevel = 0;
  static constexpr int kMaxNestingLevel = 4;
  // The nested documents (SVG pictures', frames') a top document makes in
  // all, at every level: a picture that holds many pictures of itself would
  // otherwise multiply them level by level.
  static constexpr int kMaxNestedDocuments = 64;
  // This document may hold one more nested document: it sits above
  // kMaxNestingLevel and its top document has budget left.
  bool CanNest() const;
  // A new document of the class nested in this one: one level deeper, taking
  // one of the top document's kMaxNestedDocuments; nil when CanNest is false.
  std::unique_ptr<THtDocument> MakeNestedDocument(const THtCanvasClass* Class);
  // The image behind Url, cached per document (elements refer to it; the
  // cache owns it): a data: address (SVG drawn as a vector image), a
  // virtual source ("_resource/LOGO:PNG"); then, with a resolver, only what
  // it serves; else the host's image object, the host's bytes, a file
  // inside the folder of CurrentFile, or GetURL's text. With background
  // loading everything but data: addresses and virtual sources comes from
  // the loader. Bytes the canvas cannot decode give a failed image; an
  // address that gave nothing stays nil and is not asked for again.
  THtImage* GetImage(StringView Url, TElement* Element);
  // Draws the SVG markup on a temporary recording document (300 x 150
  // viewport) and makes Image a vector image of its content size, 1000 for
  // a side that is 0; a failed image when CanNest is false.
  void RenderSVGImage(THtImage& Image, StringView Markup);
  // The elements forget their pictures, then the cache is emptied (running
  // background loads are cancelled first). A top document's budget of
  // nested documents starts anew: its pictures are made again.
  void ClearSharedImages();
  // No picture is still on its way from the loader.
  bool AllImagesLoaded() const;
  // Every img element whose picture holds bytes is written with a data:
  // source from then on ("data:image/png;base64," and the bytes).
  void EmbedAllImages();
  // Another canvas class: between a class and its recording class the
  // images and fonts stay; any other switch drops both (and every element's
  // pictures). Raises EHtmlParserException while pictures load.
  void SetCanvasClass(const THtCanvasClass& Value);
  // The script adapter; nil when none is set or the resolver allows no
  // scripts (mail documents), so nothing of such a document ever runs.
  THtScriptAdapter* GetScriptAdapter() const;
  // Installs the @font-face fonts of Styles in the document's own font
  // collection (made first when it used the shared one), each under a
  // generated name (kept in the sheet's record) when the font service exists,
  // else under its family: a virtual source's bytes, a data: source, what
  // the resolver serves, or a file inside the folder of CurrentFile, as WOFF
  // or SFNT through the font service. A font that fails is skipped.
  void LoadCustomFonts();
  // The name an @font-face family was installed under; else Name.
  String ResolveFontFamily(StringView Name) const;
  // The window thread's timer that steps the document's animations, set by
  // the host. Without one, or when animations are off or the document is
  // paged, no animation runs: AddAnimation answers false.
  TBaseAnimationTimer* AnimationTimer = nullptr;
  // Takes over a running animation and subscribes the document to the timer;
  // false when the document runs no animations: a transition is then not
  // started and the new value shows at once.
  virtual bool AddAnimation(std::unique_ptr<TAbstractAnimation> Animation);
  // Drops the running animation of the transition.
  virtual void RemoveAnimation(const TCSSTransition& Transition);
  // Drops every animation of E (its element or a transition of its style).
  void DeleteElementAnimations(const TStyledHTMLNode& E);
  // One step of Step ms (the timer's): animated images in view move on, and
  // an animation that wrote a value asks for a repaint, and for layout or a
  // restyle when it affects them; one that ended leaves the list and is
  // reported once (OnAnimationEnd) after the walk.
  virtual void Animate(int Step);
  bool HasAnimations() const { return !FAnimations.empty(); }
  // Style application
  bool NeedFullRecalc = false;  // styles and layout are both redone on the next refresh
  bool Paged = false;
  int Page = 0;  // the page being laid out, from 0; -1 before the first
  // Paged output, kept by the pager: the lowest document y at which content
  // may end on the current page, the page's height, and whether the page
  // has received content yet.
  float PageBottom = 0;
  float PageHeightPixels = 0;
  bool PageOverflow = false;
  TElement* DragElement = nullptr;
  // The element the user is resizing and the content size it would take,
  // whole CSS px (0: that side is not resized).
  TElement* SizingElement = nullptr;
  std::int32_t PendingUserWidth = 0, PendingUserHeight = 0;
  // The handle being dragged: 0 none; 1 top-left, 2 top, 3 top-right, 4 left,
  // 5 right, 6 bottom-left, 7 bottom, 8 bottom-right.
  int SizingHandle = 0;
  // The resize of an image crops it (started with Shift held) instead of
  // scaling it.
  bool ImageCrop = false;
  // The running elements of paged output (headers and footers), once each.
  std::vector<TElement*> RunningElements;
  virtual void AddRunningElement(TElement* E);
  // The footnotes of the current page, in the order their lines were kept;
  // each one raises the bottom margin (and lowers PageBottom) by its height.
  const std::vector<TElement*>& FootNotes() const { return FFootNotes; }
  bool HasFootNote(const TElement* E) const { return FFootNoteSet.contains(E); }
  void AddFootNote(TElement* E);
  // The height of the footnotes painted on the current page; 0 outside the
  // page's paint pass.
  float FootNotesHeight = 0;
  // Paged output: some of E's content waits for the next page, so E (with
  // Up its ancestors, with Down its descendants) is not completely drawn.
  // The next page starts them complete again, walking only what was marked.
  void LoseCompleteness(TElement& E, bool Up, bool Down);
  // The "doc-section" governing the pages; the first one when paging starts.
  TPageBreakElement* CurrentSection = nullptr;

  // ---- paged output ----
  // Page sizes in millimetres and CSS pixels; margins in whole CSS pixels,
  // top, right, bottom, left.
  float PageWidthMM = 0, PageHeightMM = 0;
  float PageWidthPixels = 0;
  std::array<int, 4> PageMargins{15, 15, 15, 15};
  TCSSOrientation PageOrientation = coDefault;  // asked of the surface for the next page
  bool FitInOnePage = false;
  int ForcedPage = 0;       // forced breaks taken before the current page
  int ForcedPageCount = 0;  // the same, counted while the current page is laid out
  // Paging stops after this many pages, as if OnNewPage had refused the next.
  int MaxPageCount = 10000;
  // The last paging stopped at MaxPageCount with content left: the pages hold
  // only the first part of the document.
  bool PageCapReached() const { return FPageCapReached; }
  // Pages the document onto its surface: BeginPaging, NextPage while it
  // answers true, EndPaging. 0 mm leaves the size to the "@page" rule.
  virtual void GeneratePagesForPrint(float APageWidthMM, float APageHeightMM, bool AFitInOnePage, int ATopOffset);
  // Raises EHtPagingError unless the surface records pages.
  virtual void BeginPaging(float APageWidthMM, float APageHeightMM, bool AFitInOnePage, int ATopOffset);
  // Lays out and records one page; true when another follows. TopOffset
  // is added to the page's bottom margin.
  bool NextPage(int TopOffset);
  void EndPaging() { Surface->EndPaging(); }
  // The page size and orientation from the "@page" rule, or from
  // CustomPageSize when given; coDefault leaves the orientation to them.
  void GetPageBounds(TCSSOrientation CustomOrientation, StringView CustomPageSize);
  // A section's size text: whole millimetres, orientation set directly.
  void ApplyPageSize(StringView SizeText);
  // The orientation the page rule names (read once after parsing).
  TCSSOrientation Orientation();
  // The margins of the current page: 15 px, the page rule's, then those of
  // the running header and footer.
  void CalcPageMargins();
  // The height of the last page's content, top margin included.
  float LastPageHeight() const;
  // Pages the document unless it is paged, then prints the surface's pages.
  bool Print(const THtPrintSettings* Settings, bool APrintAsBitmap);
  // The HTML paged onto a temporary document of the class's recording class
  // and saved through the exporter registered as "PDF". A nil class takes
  // the default class; without either EHtPagingError is raised.
  static TBytes HTMLtoPDF(StringView AHTML, StringView AStyles, const THtCanvasClass* ACanvasClass,
                          bool AThreaded = false);
  // The same, saved into the file (created or truncated).
  static void HTMLtoPDFFile(StringView AHTML, const String& FileName, const THtCanvasClass* ACanvasClass,
                            bool AThreaded = false);
  // The running elements shown on the current page and whether each stands
  // at its top: the header and footer of the page's section; without one,
  // last added first, of the footers only the last added, of every other
  // running name too.
  struct TPageRunning {
    TElement* E;
    bool AtTop;
  };
  std::vector<TPageRunning> PageRunningElements();
  // The section whose header, footer and margins the current page has.
  TPageBreakElement* PageSection = nullptr;
  // Paints the shown running elements at the top (the "heading") or the
  // bottom of the page; the paint pass calls it while paged.
  void DrawRunningElements();
  // Stacks the page's footnotes at the bottom of its content area and
  // empties the list; the paint pass calls it before the running elements.
  void DrawFootNotes();
  // The text record drawn at (X, Y) of a recorded page; nil when none.
  const THtMetaTextRec* GetMetaTextRecAt(int APage, float X, float Y);
  // Tree editing and style hooks
  // Document order: whole numbers come from IndexCounter, which stays above
  // every index of the tree; NeedReindex asks for a renumbering.
  int IndexCounter = 0;
  bool NeedReindex = false;
  int GenIndex() { return IndexCounter++; }
  // Every element gets a new whole number in document order, the document 0.
  void RecalcIndexes();
  // Text and line blocks
  // Flows and line layout
  // Box sizes and block layout
  // The flow the document's own run goes into.
  std::unique_ptr<TFlow> RootFlow;
  // Fixed boxes and filtered boxes of the last layout, for the painter.
  struct TOverlayRegion {
    bool Fixed = false;
    TRectF R;
  };
  std::vector<TOverlayRegion> FixedRects;
  // Layout and painting entry
  // The viewport in CSS pixels: its size multiplied by 96 / DPI.
  TRectF ViewPortRect;
  // Extent of the laid-out document. Paged, the width is the widest of the
  // pages' layouts: each page lays out only its own window of the flows.
  int DocumentWidth = 0, DocumentHeight = 0;
  bool Calculating = false;
  int PaintCount = 0;   // paint passes so far
  int LayoutCount = 0;  // layouts for a viewport (CalcSize) so far
  // The last layout read the viewport's height: a length in vh, a percentage
  // of a box the viewport sizes, a fixed box, the root box that is at least
  // the viewport tall. Set where those reads happen, cleared by CalcSize.
  bool ReadViewportHeight = false;
  // The box starts as tall as the viewport: the root and the elements from
  // it down to the body.
  bool SizedByViewport(const TElement& Box) const;
  // Base is the viewport height or the content height of a box the viewport
  // sizes: a length resolved against it reads the viewport height.
  void NoteHeightBase(const float* Base);
  // The last layout would come out the same for a viewport as wide and
  // Height device pixels tall: it read no viewport height and its content
  // reaches below that height.
  bool LayoutHoldsForHeight(int Height) const;
  // The off-screen bitmap of double buffering, sized to the clip.
  std::unique_ptr<THtCanvasBitmap> B;
  // Selected text paints into these when BlendedSelection is on; the pass
  // draws them as one translucent overlay at its end.
  bool BlendedSelection = false;
  std::vector<TRectF> SelectionRects;
  bool HideSelection = false;      // selected text shows no background
  bool SpellChecking = false;      // runs the spelling handler rejected get a wavy line
  bool DefaultColorOnly = false;   // joined runs keep the first run's colour
  // Found text shown with HighlightTextColor behind it; kept lower-cased, as
  // matches ignore case.
  const String& HighlightText() const { return FHighlightText; }
  void SetHighlightText(const String& Value);
  std::uint32_t HighlightColor = 0xFF3399FF;  // the system's selection colour
  std::uint32_t DesignerSelectionColor = 0xFF3399FF;  // the designer's marks
  // CalcSize with the viewport (0, 0, AWidth, AHeight), in device pixels.
  void CalcSize(int AWidth, int AHeight);
  // Lays the tree out for the viewport (device pixels): styles again when
  // the media queries or the document call for it, the box pass, the layout
  // pass and the final placing of out-of-flow boxes. A call made while one
  // runs returns at once.
  void CalcSize(const TRect& AViewPort);
  void Recalc();
  // The width of the current layout: the box, the root flow's lines and the
  // content that reached beyond them.
  int LaidOutWidth() const;
  // One paint pass onto the target: the viewport and clip in device pixels,
  // the document moved by the offsets (negative when scrolled).
  using TElement::Draw;
  void Draw(THtDrawTarget* Canvas, const TRect& AViewPort, const TRect& AClipRect, float ADocOffsetX,
            float ADocOffsetY, std::uint32_t AWindowHandle);
  void Draw(THtDrawTarget* Canvas, const TRect& DrawRect);
  // OnRepaint when assigned, else a paint pass with the current scene; while
  // a pass runs only NeedRepaint.
  virtual void Repaint();
  void PaintScene();
  // The document drawn from RSource into a new bitmap RDest.Right x
  // RDest.Bottom at that scale (DPI 96 x AScale); the caller owns it.
  virtual std::unique_ptr<THtCanvasBitmap> AsBitmap(const TRect& RSource, const TRect& RDest, float AScale);
  // The document's and the surface's DPI.
  void SetDPI(int Value);
  // Keeps SelectionRects ordered by top, each line's rectangles left to right.
  void AddSelectionRect(const TRectF& R);
  // The selection, made with the document (htSelection).
  std::unique_ptr<TDocSelection> Selection;
  // Set while GetSelectedHTML writes: elements write only what the
  // selection covers.
  bool SelectedHTMLMode = false;
  // The selected text: a block boundary between two texts is one CR LF,
  // cells of a row are separated by a blank (htSelectedText).
  String SelectedText() const;
  // The body's HTML restricted to the selection; empty when it is empty.
  String GetSelectedHTML();
  // The values of the named form inputs, name=value, refilled on every read
  // (a later input of a name replaces an earlier one; an empty value drops
  // the name). Writing a name there writes the inputs of that name.
  TFormValuesList& FormValues();
  // Each line name=value (all of it a value without "=") written into the
  // inputs of that name; an empty value changes no input.
  void SetFormValues(const std::vector<String>& Lines);
  // No form input is currently invalid.
  bool FormValid();

  // Search, words and lookups (htDocumentSearch)
  // The text element holding the next match of Text from TextPos (1-based)
  // of StartElement on, forwards or backwards in document order; TextPos
  // becomes the match's first character. A match never spans two text
  // elements. Nil and TextPos 0 when there is none.
  TElement* FindText(const String& Text, int& TextPos, TElement* StartElement, bool Down, bool CaseSensitive);
  // The first word of the whole document (digits too).
  bool GetFirstWord(THtWord& W) override;
  // The word after W (the first when W is empty) in the whole document,
  // across nested flows; with LettersOnly only words that begin with a letter.
  bool GetNextWord(THtWord& W, bool LettersOnly);
  // Replaces the word's text and moves W onto the word now at its place;
  // false when no word is left there.
  bool ReplaceWord(THtWord& W, const String& NewText);
  // The first element after the document whose "id" is AID exactly; every
  // one, in document order; every one whose attribute equals AttrValue
  // exactly (a missing attribute reads as empty).
  TElement* GetElementbyId(StringView AID);
  void GetElementsbyID(StringView ID, THtNodeList& List);
  void GetElementsbyAttr(StringView AttrName, StringView AttrValue, THtNodeList& List);
  // The AIndex-th element with a tag after the document (text nodes do not
  // count); the document for 0 and below, nil past the end.
  TElement* ElementbyAbsoluteTagIndex(int AIndex);
  // The element holding a document-wide character position (those of
  // AbsoluteLinePosition); with SelectRight the line element after a
  // position that ends a text. Nil for -1.
  TElement* GetElementbyAbsolutePosition(int Value, bool SelectRight);
  // The run holding a document-wide character position; CharPos becomes the
  // character's index in the element's Text. Nil outside text.
  THtLineBlock* GetLineBlockbyAbsoluteCharPosition(int& CharPos);
  // h1 to h5 in document order, each as its tag with a "content" attribute
  // holding its text; empty without headings.
  String CreateTableofContents();
  // A list of every occurrence of the blank-separated words of s in the
  // texts, each with its context and position, the last h2 before it as its
  // heading; "<h3>-</h3>" without a match. AllWords has no effect.
  String CreateSearchResult(const String& s, bool AllWords);
  // At most this many occurrences are listed.
  static constexpr int kMaxSearchResults = 10000;

  // Serialisation and saving (htDocumentSave)
  // The document as HTML, wrapped in its own tag when it has no html element
  // but several children; a content-type meta declares Encoding.
  String GetOuterHTML() override;
  // The same, each level indented by Spaces blanks.
  String FormattedHTML(int Spaces);
  // The savers declare their encoding while they write, replace an existing
  // file and wrap the text in "<html>" unless the document has an html
  // element. UTF-8 and UTF-16 files start with their byte-order mark; ANSI
  // files are in ACodePage (0: the fallback code page), without a mark;
  // ANSIEncoded files are ASCII, every other UTF-16 unit a numeric reference.
  void SavetoFile(const String& FileName, THtmlEncoding AEncoding);
  void SaveToFileUTF8(const String& FileName);
  void SavetoFileUnicode(const String& FileName);
  void SaveToFileANSI(const String& FileName, int ACodePage);
  void SaveToFileANSIEncoded(const String& FileName);
  // Not wrapped.
  void SaveToStreamANSIEncoded(qvx::TStream& AStream);
  // At the stream's position; heANSI writes the code page it declares
  // (Codepage, else the fallback code page).
  void SavetoStream(qvx::TStream& AStream, THtmlEncoding AEncoding);
  // Copies the linked style sheets and the images into FileName + ".files"
  // and points the elements at the copies, then SavetoFile. Each copy's name
  // comes from its address, made safe to stay inside that folder; a name
  // taken earlier in the save gets the element's number. Only what the
  // document may read is copied (its resolver, else OnGetUrl and
  // OnGetImage); an element that fails is left as it was.
  void SavetoLocalFile(const String& FileName, THtmlEncoding AEncoding);
  // A table of the CSS properties the engine supports: name (linked to
  // kCSSReferenceBase), type, inherited and keywords, sorted by name, as
  // indented XML (htDocumentCSSList).
  static String SupportedCSSProperties();
  static constexpr StringView kCSSReferenceBase = u"https://developer.mozilla.org";

private:
  // The root box as wide as RootWidth, before the box pass.
  void SetRootWidth(float RootWidth);
  // The outer HTML (Spaces < 0) or the formatted HTML into FS.
  void WriteDocumentHTML(TFastString& FS, int Spaces);
  // The outer HTML wrapped in "<html>" when the document has no html element.
  String SavedHTML();
  // The saved text in AEncoding (declaring ACodePage for heANSI), with its
  // byte-order mark.
  RawByteString EncodedHTML(THtmlEncoding AEncoding, int ACodePage);
  // The text with every UTF-16 unit outside 1..127 as a numeric reference,
  // declared as ANSI; up to the first zero unit.
  RawByteString NumericallyEncodedHTML(bool Wrapped);
  // The bytes of an image for a local copy, from where GetImage may take
  // them; false when there are none.
  bool LocalImageBytes(const String& Url, TElement* Element, RawByteString& Bytes);

public:
  // ---- mouse input (htDocumentMouse; the element side is htMouse) ----
  THtMouseEvent Event;  // the current pointer event
  // The element under the pointer since the last move, the element that got
  // the press (until the release), and those a drag is over (the front-most
  // one first, then its ancestors).
  TElement* HoverElement = nullptr;
  TElement* PressElement = nullptr;
  std::vector<TElement*> DragOverElements;
  // The press point of a drag, how far the dragged element has moved, and
  // its position scheme before the drag made a static one relative.
  TPoint DragPoint;
  int DragX = 0, DragY = 0;
  TElementPosition DragPosition = epStatic;
  // The cursor over the document: crDefault off the document, else the
  // DefaultCursor unless an element's cursor property or a resize asks for
  // another; the host control gets it after each move.
  THtCursor Cursor = crDefault, DefaultCursor = crDefault;
  // The document offsets at the press: a release after scrolling by more
  // than 5 px counts as moved.
  float ClickOffsetX = 0, ClickOffsetY = 0;
  bool TouchEnabled = false;
  TTouchMarkerTracking TouchMarkerTracking = tmNone;
  // Images resized by an edge keep their aspect too (a corner always does).
  bool ProportionalImageResize = false;
  // The host's pointer messages, X and Y in viewport pixels.
  void OnMouseMove(int X, int Y, TShiftState State);
  void OnMouseDown(int X, int Y, bool Down, TShiftState Shift);
  void OnMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  // Queues "click", and with ssDouble "dblclick", on the sender.
  void DoOnClick(TElement& Sender, TShiftState Shift);
  // OnElementEnter (OnElementExit), then "mouseover" ("mouseout").
  void DoElementEnter(TElement& Sender);
  void DoElementExit(TElement& Sender);
  // Script events wait in a queue (under EventsLock) until
  // ProcessElementEvents runs them: the event attribute's script and, for
  // click and dblclick, OnClick. A click on a link runs, and the events
  // queued after it are dropped.
  void AddElementEvent(TElement& Element, StringView EventName, TShiftState Shift);
  void ClearElementsEvents();
  void ProcessElementEvents();
  // A move of the dragged element to the document point (X, Y): "dragenter"
  // and "dragleave" on the elements it comes over and leaves.
  void DragElementMoved(int X, int Y, TShiftState Shift);
  // Viewport pixels and document points.
  TPointF ViewporttoDocument(TPointF P) const;
  TPointF DocumenttoViewport(TPointF P) const;
  // The element of the run under a viewport point passing the filters of
  // GetLineBlockAt; nil when none.
  TElement* GetElementAt(int X, int Y, StringView ATag, StringView AStyleClass);
  // Every element under a viewport point, the topmost layer first and in
  // each layer the front-most first.
  IHtNodeList ElementsFromPoint(float X, float Y);
  // The element and character position nearest to a document point; E nil
  // when there is none.
  void GetNearestElement(int X, int Y, TElement*& E, int& CharPos);
  // The document's scroll offsets: minus the document offsets; setting one
  // repaints.
  int ScrollLeft() const override;
  int ScrollTop() const override;
  void SetScrollLeft(int Value) override;
  void SetScrollTop(int Value) override;

private:
  // Mouse input: the queue of script events, the events being worked
  // through, and the mouse state's references to an element that goes.
  std::vector<THtElementEvent> FPendingEvents, FWorkingEvents;
  bool FEventsProcessing = false;
  void ForgetMouseElement(const TElement& Element);
  void HandleMouseMove(int X, int Y, TShiftState State);
  // Extends the selection's start (end) to the document point of Event.
  bool MoveSelectionEnd(bool Start, bool ExcludeRoot);
  // Some rule can see a hover change of E.
  bool HoverMatters(const TElement& E) const;
  // The partial restyle after hover changes some rule can see (Matters): E
  // (its parent for text) and its next sibling that is no text.
  void UpdateHoverStyle(TElement* E, bool Matters);

  // The document at nesting level 0 above this one (itself at the top), and
  // the nested documents it has made (only the top's count is used).
  THtDocument* FTopDocument = this;
  int FNestedDocuments = 0;
  String FHighlightText;
  std::vector<TElement*> FFootNotes;
  std::unordered_set<const TElement*> FFootNoteSet;  // the same, to answer HasFootNote at once
  bool FPageCapReached = false;
  // The elements LoseCompleteness marked since the page began, with their Down.
  std::vector<std::pair<TElement*, bool>> FIncomplete;
  // Every element completely drawn, as a page begins: the first page walks
  // the whole tree, the next ones only what the page before marked.
  void RestoreCompleteness();
  void ClearFootNotes();
  // A collection of the document's own in FontCollection (the surface is
  // the caller's to tell).
  void MakeOwnFontCollection();
  // The bytes of an @font-face source.
  bool FetchFont(StringView Url, RawByteString& Bytes);
  // The selection rectangles merged into rows and filled as one outline
  // in the highlight colour at alpha 0x40.
  void DrawBlendedSelection();
  // The size label beside an element the user is resizing (or the host's
  // OnShowResizeHint instead), and its text: "120 px", or a percentage
  // for a cell whose width is one.
  void DrawResizeHint();
  String ResizeHintText() const;
  // With touch input: a knob under each end of the selection, whose place
  // the selection keeps so that a press can pick the end up again.
  void DrawSelectionHandles();
  // Title, the html element's place, the body (made when missing).
  void NormalizeStructure();
  TElement* AppendElement(TElement& Parent, StringView Tag, StringView Content);

  friend class TAnimationThread;  // ends the subscription
  void SubscribetoAnimation();
  void AnimationEnded(TAbstractAnimation& Animation);

  std::vector<std::unique_ptr<TAbstractAnimation>> FAnimations;
  bool FSubscribedtoAnimation = false;
  std::unique_ptr<TFormValuesList> FFormValues;
  std::unique_ptr<THtFontCollection> FOwnFontCollection;
  // Cached sheets merged into Styles: the sheet keeps pointers into them.
  std::vector<std::shared_ptr<const TCSSStyleSheet>> FMergedSheets;
  THtQuirksMode FQuirksModeSelector = qmAuto;
  bool FQuirksMode = true;
  TCSSOrientation FOrientation = coPortrait;
};

// Inline, so that the layout's files record their reads without depending on
// one another.
inline bool THtDocument::SizedByViewport(const TElement& Box) const
{
  return &Box == this || &Box == BodyElement;
}

inline void THtDocument::NoteHeightBase(const float* Base)
{
  if (Base == &ClientHeight || Base == &FInnerHeight || (BodyElement && Base == &BodyElement->FInnerHeight))
    ReadViewportHeight = true;
}

inline float TElement::ReadInnerHeight() const
{
  if (Document && Document->SizedByViewport(*this)) Document->ReadViewportHeight = true;
  return FInnerHeight;
}

// The print preview page of a paged document: one div per sheet of
// HPages + VPages pages (2: one page, 3: two, 4: four, 5: six), at Zoom
// per cent; the images' sources are the page indexes. Empty without pages.
String GeneratePrintPreviewTemplate(THtDocument* PrintDoc, int Zoom, int HPages, int VPages, bool ColumnView);

// Fills the process's element-class registry with the document's defaults,
// once; the first document calls it.
void RegisterDefaultElementClasses();

// The sheet a quirks-mode document merges into its own.
TCSSStyleSheet& QuirksModeStyleSheet();

}  // namespace html
