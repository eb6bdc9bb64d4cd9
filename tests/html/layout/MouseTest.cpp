/*
 * Sends mouse moves, presses, releases and wheel turns to a document and checks the outcome: hover
 * and cursor, script events, dragging, sorting, resizing, selection and scrolling. The fixture's
 * Load builds a fresh document with a recording adapter, lays it out and normally paints it, and a
 * test then aims at points computed from the laid-out boxes. Watch puts handler attributes on the
 * elements that have an id, and the adapter logs the resulting events instead of running a script.
 * Load has to come before Watch, ById and the mouse helpers, because they use the document and
 * adapter it creates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htDocumentAnimation.h"
#include "html/layout/htScriptAdapter.h"
#include "html/layout/htSelection.h"
#include "html/layout/htTable.h"
#include "html/layout/htUrlResolver.h"
#include "support/ElementById.h"
#include "support/FakeHostControl.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFakeHostControl;
using qvx::testing::TFixedMetricsCanvas;

// Records every script event it is asked to run as "event:id", with the
// button of the document's event at that moment.
class TRecordingAdapter : public THtScriptAdapter {
public:
  void Run(TElement& Element, StringView Event, StringView Script) override
  {
    (void)Script;
    Log.push_back(qvx::StringToUtf8(Event) + ":" + qvx::StringToUtf8(Element.GetAttribute(u"id")));
    Buttons.push_back(Element.Document->Event.Button);
  }
  // Run appends one entry here and one to Buttons, so equal indexes describe the same event.
  // Clearing only Log, as several tests do, ends that pairing.
  std::vector<std::string> Log;
  std::vector<int> Buttons;
};

// The default state for Press and Release. Move defaults to no button, so a move during a drag has
// to pass this explicitly.
const TShiftState kLeft{ssLeft};

// A document on the fixed-metrics canvas (8 px a character, lines 16 px
// apart) in a fake host, painted once at 400 x 300 so that it takes mouse
// input; its script events are recorded.
class MouseInput : public ::testing::Test {
protected:
  // Replaces the document and the adapter, so a test can call it once per case and start with an
  // empty log. Element references taken before a second Load are dead after it. Host, Target and
  // Repaints carry over, so a count kept in them has to be reset or compared with care. Paint =
  // false leaves a document that is laid out but has not been drawn.
  void Load(StringView Html, bool Paint = true)
  {
    Document = std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false);
    Document->Control = &Host;
    Adapter = std::make_shared<TRecordingAdapter>();
    Document->ScriptAdapter = Adapter;
    Document->OnRepaint = [this](TElement*) { ++Repaints; };
    Document->Parse(Html, heUTF16, 0);
    Document->CalcSize(400, 300);
    if (Paint) Document->Draw(&Target, TRect{0, 0, 400, 300});
  }
  TElement& ById(StringView Id) { return qvx::testing::ElementById(*Document, Id); }
  // The border box of E in document coordinates (the view is not scrolled).
  static TRectF Box(const TElement& E)
  {
    const TRectF R = E.BorderRect();
    return {R.Left + E.GetRealLeft(), R.Top + E.GetRealTop(), R.Right + E.GetRealLeft(), R.Bottom + E.GetRealTop()};
  }
  static TPoint Centre(const TElement& E)
  {
    const TRectF R = Box(E);
    // The cast drops fractions, so a box from 0 to 41 has its centre at 20.
    return {static_cast<int>((R.Left + R.Right) / 2), static_cast<int>((R.Top + R.Bottom) / 2)};
  }
  // Every element with an id runs its handler attributes of these events.
  void Watch(std::initializer_list<const char16_t*> Events)
  {
    // Works on the elements present at the time of the call, so it follows Load. The text "log" is
    // not evaluated: the adapter ignores the script and records the event's name and the element's
    // id.
    for (THtNode* N = Document.get(); N; N = N->NextNode())
      if (auto* E = dynamic_cast<TElement*>(N); E && !E->GetAttribute(u"id").empty())
        for (const char16_t* Name : Events) E->SetAttribute(u"on" + String(Name), u"log");
  }
  void Move(TPoint P, TShiftState S = {}) { Document->OnMouseMove(P.X, P.Y, S); }
  void Press(TPoint P, TShiftState S = kLeft) { Document->OnMouseDown(P.X, P.Y, true, S); }
  // A release goes through OnMouseDown too, with false for "down". The state still names the left
  // button by default, so the document can tell which button was let go.
  void Release(TPoint P, TShiftState S = kLeft) { Document->OnMouseDown(P.X, P.Y, false, S); }
  // Presses at From, moves to To with the button held, releases there.
  void Drag(TPoint From, TPoint To)
  {
    // The pointer reaches From with no button held, so hover is settled before the press. The way
    // to To is a single jump: elements lying between the two points see no move.
    Move(From);
    Press(From);
    Move(To, kLeft);
    Release(To);
  }
  void Click(TPoint P)
  {
    Move(P);
    Press(P);
    Release(P);
  }
  std::vector<std::string>& Log() { return Adapter->Log; }
  int Count(const std::string& Entry) const { return static_cast<int>(std::ranges::count(Adapter->Log, Entry)); }

  // Declared before Document, and so destroyed after it: the document holds a plain pointer to the
  // host in Control.
  TFakeHostControl Host;
  std::shared_ptr<TRecordingAdapter> Adapter;
  std::unique_ptr<THtDocument> Document;
  THtDrawTarget Target;
  int Repaints = 0;
};

// ---------------------------------------------------------------- hover and cursors

TEST_F(MouseInput, AMoveBeforeTheFirstPaintDoesNothing)
{
  Load(u"<div id=d style='height:50px;cursor:pointer'></div>", false);
  Watch({u"mousemove"});
  // Layout has been done, so the centre is a real point inside the element; only the missing paint
  // keeps the move from having an effect.
  Move(Centre(ById(u"d")));
  EXPECT_EQ(Document->HoverElement, nullptr);
  EXPECT_EQ(Host.CursorChanges, 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(MouseInput, TheCursorFollowsTheCSSCursorAndIsDefaultOffTheDocument)
{
  struct TCase {
    const char16_t* Css;
    THtCursor Cursor;
  };
  const TCase Cases[] = {
      {u"cursor:pointer", crHandPoint}, {u"cursor:n-resize", crSizeNS}, {u"cursor:e-resize", crSizeWE},
      {u"cursor:text", crIBeam},        {u"cursor:help", crHelp},       {u"", crIBeam},
  };
  for (const TCase& Case : Cases) {
    Load(u"<div id=d style='height:50px;" + String(Case.Css) + u"'><span id=s>text</span></div>");
    // Differs from crDefault on purpose: the case without a cursor declaration must show this
    // value, while a pointer off the document must show crDefault.
    Document->DefaultCursor = crIBeam;
    // The cursor is declared on the div but the pointer is over the span's text, so the value has
    // to reach the inner element.
    Move(Centre(ById(u"s")));
    EXPECT_EQ(Document->Cursor, Case.Cursor) << qvx::StringToUtf8(Case.Css);
    EXPECT_EQ(Host.Cursor(), Case.Cursor);
    Move({-1, 10});
    EXPECT_EQ(Document->Cursor, crDefault);
    EXPECT_EQ(Host.Cursor(), crDefault);
  }
}

TEST_F(MouseInput, HoveringALinkEntersItOnceAndLeavingItExitsIt)
{
  Load(u"<p id=p><a id=a href='x.html'>link text</a> and more text after it</p>");
  std::vector<TElement*> Entered, Exited, ElementEntered;
  Document->OnURLEnter = [&](TElement* E) { Entered.push_back(E); };
  Document->OnURLExit = [&](TElement* E) { Exited.push_back(E); };
  Document->OnElementEnter = [&](TElement* E) { ElementEntered.push_back(E); };
  // The link's 72 px of text start the paragraph's line.
  TElement& A = ById(u"a");
  const TRectF R = Box(ById(u"p"));
  const int Y = static_cast<int>(R.Top) + 8, X = static_cast<int>(R.Left);
  Move({X + 2, Y});
  // Still within the link's 72 px, so this second move must not report another enter.
  Move({X + 60, Y});
  EXPECT_EQ(Document->HoverElement, &A);
  EXPECT_EQ(Entered, std::vector<TElement*>{&A});
  EXPECT_TRUE(Exited.empty());
  EXPECT_EQ(ElementEntered.front(), &A);
  // The text after the link runs from 72 to 256 px (23 characters of 8 px), so 150 is over the
  // paragraph's own text. Hover then names the paragraph element.
  Move({X + 150, Y});
  EXPECT_EQ(Document->HoverElement, &ById(u"p"));
  EXPECT_EQ(Entered, std::vector<TElement*>{&A});
  EXPECT_EQ(Exited, std::vector<TElement*>{&A});
}

TEST_F(MouseInput, HoverRulesApplyWhileThePointerIsOverTheElement)
{
  Load(u"<style>#a:hover {color: red} #b:hover span {color: blue}</style>"
       u"<div id=a style='height:40px'>a</div><div id=b style='height:40px'><span id=s>b</span></div>"
       u"<div id=c style='height:40px'>c</div>");
  TElement &A = ById(u"a"), &S = ById(u"s");
  // Taken before any move, as the colour both elements must return to once the pointer has left.
  const std::uint32_t Plain = A.Style()->TextColor();
  Move(Centre(A));
  EXPECT_EQ(A.Style()->TextColor(), 0xFFFF0000u);
  // The centre of this wide block is far to the right of its one-character span, so the span turns
  // blue through its hovered ancestor and not by being under the pointer itself.
  Move(Centre(ById(u"b")));
  EXPECT_EQ(A.Style()->TextColor(), Plain);
  EXPECT_EQ(S.Style()->TextColor(), 0xFF0000FFu);
  Move(Centre(ById(u"c")));
  EXPECT_EQ(S.Style()->TextColor(), Plain);
}

// ---------------------------------------------------------------- presses, clicks and queued events

TEST_F(MouseInput, AReleaseGoesToThePressedElementAndClicksOnce)
{
  Load(u"<div id=a style='height:40px'></div><div id=b style='height:40px'></div>");
  Watch({u"mousedown", u"mouseup", u"click"});
  const TPoint A = Centre(ById(u"a")), B = Centre(ById(u"b"));
  // The press decides the target: although the button goes up over b, both the mouseup and the
  // click belong to a.
  Drag(A, B);
  EXPECT_EQ(Count("mousedown:a"), 1);
  EXPECT_EQ(Count("mouseup:a"), 1);
  EXPECT_EQ(Count("click:a"), 1);
  EXPECT_EQ(Count("mouseup:b") + Count("click:b"), 0);
  EXPECT_EQ(Document->PressElement, nullptr);
}

TEST_F(MouseInput, TheEventsButtonNamesTheButtonHeld)
{
  struct TCase {
    TShiftState Shift;
    int Button;
  };
  const TCase Cases[] = {{{ssLeft}, 1}, {{ssMiddle}, 2}, {{ssRight}, 3}, {{}, 0}};
  for (const TCase& Case : Cases) {
    Load(u"<div id=a style='height:40px'></div>");
    // Watching mouseup alone leaves exactly one record per case, so Buttons[0] is the button seen
    // at the release.
    Watch({u"mouseup"});
    const TPoint A = Centre(ById(u"a"));
    Move(A);
    Press(A, Case.Shift);
    Release(A, Case.Shift);
    ASSERT_EQ(Adapter->Buttons.size(), 1u);
    EXPECT_EQ(Adapter->Buttons[0], Case.Button);
  }
}

TEST_F(MouseInput, ATouchReleaseAfterTheViewScrolledKeepsTheSelection)
{
  struct TCase {
    float Scroll;
    bool Kept;
  };
  // The limit is 5 px in either direction and is exclusive: 6 and -6 count as scrolling and keep
  // the selection, while 5 is still a tap, which clears it.
  const TCase Cases[] = {{6, true}, {-6, true}, {5, false}, {0, false}};
  for (const TCase& Case : Cases) {
    Load(u"<p id=p>some text to select here</p><div id=d style='height:100px'></div>");
    Document->TouchEnabled = true;
    TElement& Text = *ById(u"p").ChildAt(0);
    Document->Selection->SetStart(&Text, 0);
    Document->Selection->SetEnd(&Text, 4);
    const TPoint D = Centre(ById(u"d"));
    Press(D, {ssLeft, ssTouch});
    // Shifts the view directly between press and release, with no mouse move in between. A smaller
    // offset means scrolled further down, so 6 here scrolls down by 6 px.
    Document->FDocOffsetY -= Case.Scroll;
    Release(D, {ssTouch});
    EXPECT_EQ(!Document->Selection->Empty(), Case.Kept) << Case.Scroll;
  }
}

TEST_F(MouseInput, AQueuedClickOnALinkStopsTheEventsAfterItButADoubleClickDoesNot)
{
  Load(u"<p><a id=a href='x.html'>link</a></p><p id=p>text</p>");
  Watch({u"click", u"dblclick"});
  TElement &A = ById(u"a"), &P = ById(u"p");
  std::vector<TElement*> Clicked;
  Document->OnClick = [&](TElement* E) { Clicked.push_back(E); };
  // AddElementEvent only queues. Both clicks wait for ProcessElementEvents, which lets the first
  // one cancel the second.
  Document->AddElementEvent(A, u"click", kLeft);
  Document->AddElementEvent(P, u"click", kLeft);
  Document->ProcessElementEvents();
  EXPECT_EQ(Log(), (std::vector<std::string>{"click:a"}));
  EXPECT_EQ(Clicked, std::vector<TElement*>{&A});

  Log().clear(), Clicked.clear();
  // Event is one object kept by the document, so a stop set by the first batch could carry over
  // and suppress the second.
  Document->Event.PropagationStopped = false;
  Document->AddElementEvent(A, u"dblclick", kLeft);
  Document->AddElementEvent(P, u"click", kLeft);
  Document->ProcessElementEvents();
  EXPECT_EQ(Log(), (std::vector<std::string>{"dblclick:a", "click:p"}));
  // OnClick is raised for the double click as well, which is why A is in the list although its
  // queued event was dblclick.
  EXPECT_EQ(Clicked, (std::vector<TElement*>{&A, &P}));
}

TEST_F(MouseInput, AClickOnALinkOfAMailDocumentReachesOnClickWithoutScripts)
{
  Load(u"<p><a id=a href='x.html' onclick='form.Refresh'>link text</a></p>");
  // With this resolver in place GetScriptAdapter returns null, even though Load stored a recording
  // adapter in the document. The assertion below confirms that before the click is made.
  Document->UrlResolver = std::make_shared<THtMailUrlResolver>();
  ASSERT_EQ(Document->GetScriptAdapter(), nullptr);
  bool Called = false;
  // Registers the very method the onclick text names, so the test would notice the handler
  // reaching the host by a route other than the adapter.
  Host.Methods.Register(u"Refresh", [&](TElement*) { Called = true; });
  std::vector<TElement*> Clicked;
  Document->OnClick = [&](TElement* E) { Clicked.push_back(E); };
  Click(Centre(ById(u"a")));
  EXPECT_EQ(Clicked, std::vector<TElement*>{&ById(u"a")});
  EXPECT_FALSE(Called);
  EXPECT_TRUE(Log().empty());
}

TEST_F(MouseInput, ADisabledElementRunsNoQueuedScriptEvents)
{
  struct TCase {
    const char16_t* Attribute;
    bool Runs;
  };
  // The attribute's presence decides, not its value, as with HTML's boolean attributes: even
  // disabled=false disables the element.
  const TCase Cases[] = {{u"", true}, {u"disabled", false}, {u"disabled=''", false},
                         {u"disabled=disabled", false}, {u"disabled=false", false}};
  for (const TCase& Case : Cases) {
    Load(u"<div id=d style='height:40px' " + String(Case.Attribute) + u"></div>");
    Watch({u"click"});
    Click(Centre(ById(u"d")));
    EXPECT_EQ(Count("click:d"), Case.Runs ? 1 : 0) << qvx::StringToUtf8(Case.Attribute);
  }
}

// ---------------------------------------------------------------- dragging

TEST_F(MouseInput, ADragWithinTenPixelsIsNoDragAndStillClicks)
{
  Load(u"<div id=d draggable=true style='width:100px;height:40px'></div>");
  Watch({u"dragstart", u"dragend", u"mouseup", u"click"});
  const TPoint P = Centre(ById(u"d"));
  Move(P);
  Press(P);
  // The candidate is stored at the press already; dragstart has to wait until the pointer has
  // moved far enough.
  EXPECT_EQ(Document->DragElement, &ById(u"d"));
  // The straight distance is about 14 px, yet this is no drag: the limit of ten applies to each
  // axis separately, and exactly ten is still within it.
  Move({P.X + 10, P.Y - 10}, kLeft);
  Release({P.X + 10, P.Y - 10});
  EXPECT_EQ(Log(), (std::vector<std::string>{"mouseup:d", "click:d"}));
  EXPECT_EQ(Document->DragElement, nullptr);
  EXPECT_FALSE(ById(u"d").Flags.Has(efDrag));
}

TEST_F(MouseInput, ADroppedElementKeepsItsOffsetByItsPositionScheme)
{
  struct TCase {
    const char16_t* Css;
    const char16_t* Declared;  // what the style attribute holds afterwards
  };
  // The drag is by (15, 5). For the relative box 10 + 15 gives 25 and 2 + 5 gives 7. The transform
  // case checks only that a transform was declared. A static box without either has nothing to
  // hold an offset, so it must return to its place.
  const TCase Cases[] = {
      {u"position:relative;left:10px;top:2px", u"left:25px;top:7px"},
      {u"transform:translate(4px, 1px)", u"transform"},
      {u"", nullptr},
  };
  for (const TCase& Case : Cases) {
    Load(u"<div id=d draggable=true style='width:100px;height:40px;" + String(Case.Css) + u"'></div>");
    TElement& D = ById(u"d");
    const TPoint P = Centre(D);
    const TRectF Before = Box(D);
    Drag(P, {P.X + 15, P.Y + 5});
    const String Style = D.GetAttribute(u"style");
    if (Case.Declared) {
      EXPECT_NE(Style.find(Case.Declared), String::npos) << qvx::StringToUtf8(Style);
    }
    // Lays the document out with whatever the drop wrote to the style attribute; without it the
    // comparison would read the old boxes.
    Document->Recalc();
    const TRectF After = Box(D);
    if (!Case.Declared) {
      EXPECT_EQ(Style.find(u"left"), String::npos);
      EXPECT_EQ(After.Left, Before.Left);
      EXPECT_EQ(After.Top, Before.Top);
    }
  }
}

TEST_F(MouseInput, ARelativeElementDraggedByFifteenAndFiveDeclaresItsNewOffsets)
{
  Load(u"<div id=d draggable=true style='position:relative;left:10%;top:2px;width:100px;height:40px'></div>");
  TElement& D = ById(u"d");
  // The percentage is resolved against the container, because the drop writes pixels in its place.
  // With a container 400 px wide, 10% is 40, and 40 + 15 would give left:55px.
  const float Left = 0.1f * *D.ContainerElement()->InnerWidth();
  const TPoint P = Centre(D);
  Drag(P, {P.X + 15, P.Y + 5});
  const String Style = D.GetAttribute(u"style");
  EXPECT_NE(Style.find(u"left:" + qvx::IntToStr(static_cast<int>(std::lround(Left + 15))) + u"px;top:7px"),
            String::npos)
      << qvx::StringToUtf8(Style);
}

TEST_F(MouseInput, AStaticElementWithATransformIsTranslated)
{
  Load(u"<div id=d draggable=true style='transform:translate(4px, 1px);width:100px;height:40px'></div>");
  TElement& D = ById(u"d");
  const TPoint P = Centre(D);
  Drag(P, {P.X + 15, P.Y + 5});
  // The drop changed the style attribute, so styles are computed again before the transform is
  // read: 4 + 15 gives 19 and 1 + 5 gives 6.
  Document->RecalcStyles();
  TTransform T;
  D.Style()->GetTransform(T, false);
  ASSERT_NE(T.GetTranslateX(100, false), nullptr);
  EXPECT_EQ(T.GetTranslateX(100, false)->GetPx(), 19);
  EXPECT_EQ(T.GetTranslateY(40, false)->GetPx(), 6);
}

TEST_F(MouseInput, DraggingRaisesEnterAndLeaveOnceAndDropsOnTheElementAndItsAncestors)
{
  Load(u"<div id=d draggable=true style='width:50px;height:20px'></div>"
       u"<div id=outer style='height:100px'><div id=inner style='height:40px;width:100px'></div></div>"
       u"<div id=after style='height:100px'></div>");
  Watch({u"dragstart", u"dragenter", u"dragleave", u"drop", u"dragend"});
  TElement &Inner = ById(u"inner"), &After = ById(u"after");
  const TPoint P = Centre(ById(u"d"));
  Move(P);
  Press(P);
  // One move does three things: it passes the drag threshold, which raises dragstart, and enters
  // both inner and the outer box around it.
  Move(Centre(Inner), kLeft);
  // One pixel further over the same elements: the counts of one below show that enter is not
  // repeated.
  Move({Centre(Inner).X + 1, Centre(Inner).Y}, kLeft);
  EXPECT_EQ(Count("dragstart:d"), 1);
  EXPECT_EQ(Count("dragenter:inner"), 1);
  EXPECT_EQ(Count("dragenter:outer"), 1);
  Move(Centre(After), kLeft);
  EXPECT_EQ(Count("dragleave:inner"), 1);
  EXPECT_EQ(Count("dragleave:outer"), 1);
  EXPECT_EQ(Count("dragenter:after"), 1);
  // Drops the record of the first visit, so the counts and the order checked below concern the
  // second visit and the drop alone.
  Log().clear();
  Move(Centre(Inner), kLeft);
  Release(Centre(Inner));
  EXPECT_EQ(Count("drop:inner"), 1);
  EXPECT_EQ(Count("drop:outer"), 1);
  EXPECT_EQ(Count("dragend:d"), 1);
  EXPECT_LT(std::ranges::find(Log(), "drop:outer"), std::ranges::find(Log(), "dragend:d"));
  // Those the drag was over last are left after the drop.
  EXPECT_LT(std::ranges::find(Log(), "dragend:d"), std::ranges::find(Log(), "dragleave:inner"));
  EXPECT_TRUE(Document->DragOverElements.empty());
  EXPECT_EQ(Document->DragElement, nullptr);
}

TEST_F(MouseInput, TheDraggedElementPaintsAtItsDragOffset)
{
  // The canvas log is shared by the canvas class and not tied to a document, so it is cleared
  // right before each draw whose fills are compared.
  const auto Fills = [] {
    std::vector<std::string> Result;
    for (const std::string& Call : TFixedMetricsCanvas::Log().Calls)
      if (Call.starts_with("fill rect")) Result.push_back(Call);
    return Result;
  };
  const String Box = u"width:100px;height:40px;background:red";
  // The reference picture: the same box placed at (30, 20) by ordinary relative positioning.
  // Dragging a static box by (30, 20) must produce the same fill calls.
  Load(u"<div style='position:relative;left:30px;top:20px;" + Box + u"'></div>", false);
  TFixedMetricsCanvas::Log().Clear();
  Document->Draw(&Target, TRect{0, 0, 400, 300});
  const std::vector<std::string> Moved = Fills();
  // Two empty lists would compare equal, so the reference must hold at least one fill for the
  // comparison to mean anything.
  ASSERT_FALSE(Moved.empty());

  Load(u"<div id=d draggable=true style='" + Box + u"'></div>");
  const TPoint P = Centre(ById(u"d"));
  Move(P);
  Press(P);
  Move({P.X + 30, P.Y + 20}, kLeft);
  TFixedMetricsCanvas::Log().Clear();
  // Drawn while the button is still down, so the offset can come only from the running drag and
  // not from a dropped position.
  Document->Draw(&Target, TRect{0, 0, 400, 300});
  EXPECT_EQ(Fills(), Moved) << TFixedMetricsCanvas::Log().Text();
  Release({P.X + 30, P.Y + 20});
}

TEST_F(MouseInput, PressingAndMovingSelectsTheTextBetween)
{
  Load(u"<p id=p>hello world</p>");
  Document->EnableSelection = true;
  const TRectF R = Box(ById(u"p"));
  const int Y = static_cast<int>(R.Top) + 8, X = static_cast<int>(R.Left);
  Move({X + 1, Y});
  Press({X + 1, Y});
  // Five characters of 8 px end at 40, so a pointer at 41 is just past "hello". In the second
  // half, 6 * 8 is the start of "world" and 11 * 8 the end of the text.
  Move({X + 5 * 8 + 1, Y}, kLeft);
  Release({X + 5 * 8 + 1, Y});
  EXPECT_EQ(Document->SelectedText(), u"hello");
  // A plain press elsewhere starts anew.
  Press({X + 6 * 8 + 1, Y});
  Move({X + 11 * 8, Y}, kLeft);
  Release({X + 11 * 8, Y});
  EXPECT_EQ(Document->SelectedText(), u"world");
}

// Three inline-block items of 100 px in a sortable row; the first is
// dragged onto the second.
TEST_F(MouseInput, ASortableItemGoesBeforeOrAfterTheItemItIsDroppedOn)
{
  struct TCase {
    int DropX;  // from the second item's left edge
    const char16_t* Order;
  };
  // The dragged item is 100 px wide: it goes before the second while the
  // drop x plus 50 lies left of the second's right edge.
  const TCase Cases[] = {{10, u"123"}, {49, u"123"}, {50, u"213"}, {95, u"213"}};
  for (const TCase& Case : Cases) {
    // The spans touch, with no white space between them, so the second starts where the first ends
    // and the list's inner text is just the three digits in order.
    Load(u"<div id=list class=sortable style='height:40px'><span id=i1 draggable=true "
         u"style='display:inline-block;width:100px;height:20px'>1</span><span id=i2 "
         u"style='display:inline-block;width:100px;height:20px'>2</span><span id=i3 "
         u"style='display:inline-block;width:100px;height:20px'>3</span></div>");
    TElement& Second = ById(u"i2");
    const TPoint P = Centre(ById(u"i1"));
    const TPoint Drop{static_cast<int>(Box(Second).Left) + Case.DropX, P.Y};
    Drag(P, Drop);
    EXPECT_EQ(ById(u"list").GetInnerText(), Case.Order) << Case.DropX;
  }
}

TEST_F(MouseInput, SortedItemsStartTheirTransitionsFromTheirOldPlaces)
{
  const String Item = u"style='display:inline-block;position:relative;width:100px;height:20px;"
                      u"transition:left 1s, top 1s'";
  Load(u"<div id=list class=sortable style='height:40px'><span id=i1 draggable=true " + Item +
       u">1</span><span id=i2 " + Item + u">2</span><span id=i3 " + Item + u">3</span></div>");
  // The test's own clock. It advances only in the loop below, so right after the drop the
  // transitions are still at their start.
  std::int64_t Now = 0;
  TAnimationThread Timer{[&] { return Now; }};
  Document->AnimationTimer = &Timer;
  TElement &First = ById(u"i1"), &Second = ById(u"i2");
  const float FirstBefore = Box(First).Left, SecondBefore = Box(Second).Left;
  const TPoint P = Centre(First);
  // 90 px from the second item's left edge: 90 + 50 passes its right edge at 100, so the dragged
  // item goes after it.
  const TPoint Drop{static_cast<int>(Box(Second).Right) - 10, P.Y};
  Drag(P, Drop);
  ASSERT_EQ(ById(u"list").GetInnerText(), u"213");
  // Laid out again, each item still stands where it was: the dragged one
  // where it was dropped.
  EXPECT_NEAR(Box(Second).Left, SecondBefore, 0.5);
  // The dragged item was pressed at its centre, so it has moved by the pointer's full path: 140 px
  // with items 100 px wide.
  EXPECT_NEAR(Box(First).Left, FirstBefore + static_cast<float>(Drop.X - P.X), 0.5);
  // Runs the clock beyond the one second the transitions last, so both items have reached their
  // new places when they are measured.
  for (int T = 0; T < 1200; T += TBaseAnimationTimer::Step) {
    Now += TBaseAnimationTimer::Step;
    Timer.Tick();
  }
  Document->Recalc();
  EXPECT_NEAR(Box(Second).Left, Box(ById(u"list")).Left, 0.5);
  EXPECT_NEAR(Box(First).Left, SecondBefore, 0.5);
  // Timer is a local while the document lives on in the fixture, so the pointer is taken back
  // before Timer is destroyed.
  Document->AnimationTimer = nullptr;
}

TEST_F(MouseInput, AGroupTagDroppedOnAHeaderUngroupsTheTableAndGoes)
{
  Load(u"<div style='height:40px'><span id=tag class=group-tag field=k draggable=true>k</span></div>"
       u"<table id=t><thead><tr><th id=v field=v>value</th><th field=k>key</th></tr></thead>"
       u"<tr><td field=v>1</td><td field=k>b</td></tr><tr><td field=v>2</td><td field=k>a</td></tr></table>");
  auto& T = static_cast<TTableElement&>(ById(u"t"));
  // Groups by the second column, field k. The change comes after Load, so styles, layout and
  // painting are repeated by hand before the mouse is used.
  T.Group(1);
  Document->RecalcStyles();
  Document->CalcSize(400, 300);
  Document->Draw(&Target, TRect{0, 0, 400, 300});
  // The header and two data rows make three; grouping adds two more, as many as there are distinct
  // keys, a and b. Ungrouping brings the count back to three.
  ASSERT_EQ(T.RowCount, 5);
  const TPoint P = Centre(ById(u"tag"));
  const TPoint Header = Centre(ById(u"v"));
  Drag(P, Header);
  EXPECT_EQ(T.RowCount, 3);
  // "key" began as the second column. Dropped on the header of v, it now stands before it.
  EXPECT_EQ(T.HeaderCell(0)->GetRawInnerText(), u"key");
  EXPECT_EQ(Document->FindNodebyAttr(u"", u"id", u"tag"), nullptr);
  // The dragged tag was itself removed by the drop, so the document must not go on pointing at it.
  EXPECT_EQ(Document->DragElement, nullptr);
  EXPECT_EQ(Document->PressElement, nullptr);
}

// ---------------------------------------------------------------- resizing

TEST_F(MouseInput, TheHandleUnderAPointPrefersTheCorners)
{
  const TRectF R{100, 100, 200, 160};
  struct TCase {
    int X, Y, Handle;
  };
  // Handles 1 to 3 run along the top, 4 and 5 are the left and right sides, 6 to 8 run along the
  // bottom, and 0 is none. A point 4 px outside still hits, as (150, 164) does, but 5 px outside,
  // as (95, 100), does not. (96, 108) counts as the corner although it is 8 px down the left side.
  const TCase Cases[] = {
      {100, 100, 1}, {96, 108, 1},  {150, 100, 2}, {200, 100, 3}, {100, 130, 4}, {200, 130, 5},
      {100, 160, 6}, {150, 164, 7}, {204, 164, 8}, {150, 130, 0}, {95, 100, 0},  {150, 120, 0},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(HandleAt(R, Case.X, Case.Y), Case.Handle) << Case.X << "," << Case.Y;
  EXPECT_EQ(HandleCursor(8), crSizeNWSE);
  EXPECT_EQ(HandleCursor(3), crSizeNESW);
  EXPECT_EQ(HandleCursor(7), crSizeNS);
  EXPECT_EQ(HandleCursor(4), crSizeWE);
  EXPECT_EQ(HandleCursor(0), crDefault);
}

TEST_F(MouseInput, AnImageResizedByACornerKeepsItsAspectUnlessShiftWasHeld)
{
  struct TCase {
    TShiftState Press;
    const char16_t *Width, *Height;
  };
  // Dragged by (100, 100) from 200 x 100: the height leads, the width follows at 2 : 1.
  const TCase Cases[] = {{kLeft, u"400", u"200"}, {{ssLeft, ssShift}, u"300", u"200"}};
  for (const TCase& Case : Cases) {
    Load(u"<p><img id=i style='width:200px;height:100px;resize:both'></p>");
    TElement& Img = ById(u"i");
    Img.Flags.Include(efDesignerSelected);
    std::vector<TElement*> Ended;
    Document->OnElementResizeEnd = [&](TElement* E) { Ended.push_back(E); };
    const TRectF B = Box(Img);
    const TPoint Corner{static_cast<int>(B.Right), static_cast<int>(B.Bottom)};
    // Moving onto the corner with no button held is enough to choose the element to be sized and
    // to show the resize cursor; the press then starts the tracking.
    Move(Corner);
    EXPECT_EQ(Document->SizingElement, &Img);
    EXPECT_EQ(Host.Cursor(), crSizeNWSE);
    Press(Corner, Case.Press);
    EXPECT_TRUE(Img.Flags.Has(efHSizeTracking) && Img.Flags.Has(efVSizeTracking));
    const TPoint To{Corner.X + 100, Corner.Y + 100};
    Move(To, Case.Press);
    EXPECT_EQ(qvx::IntToStr(Document->PendingUserWidth), Case.Width);
    EXPECT_EQ(qvx::IntToStr(Document->PendingUserHeight), Case.Height);
    Release(To, Case.Press);
    EXPECT_EQ(Ended, std::vector<TElement*>{&Img});
    EXPECT_EQ(Document->SizingElement, nullptr);
    EXPECT_FALSE(Img.SizeTracking());
    if (Case.Press.Has(ssShift)) continue;  // a shift resize crops the picture instead
    EXPECT_EQ(Img.GetAttribute(u"width"), Case.Width);
    EXPECT_EQ(Img.GetAttribute(u"height"), Case.Height);
  }
}

TEST_F(MouseInput, AWidthJumpToAlmostNothingIsIgnored)
{
  Load(u"<div id=d style='width:100px;height:40px;resize:horizontal;overflow:hidden'></div>");
  TElement& D = ById(u"d");
  const TRectF B = Box(D);
  const TPoint Edge{static_cast<int>(B.Right), static_cast<int>(B.Top) + 20};
  Move(Edge);
  EXPECT_EQ(Host.Cursor(), crHSplit);
  Press(Edge);
  const int Left = static_cast<int>(B.Left);
  Move({Left + 200, Edge.Y}, kLeft);
  EXPECT_EQ(Document->PendingUserWidth, 200);
  // A jump from 200 to 5 is refused and the pending width stays 200. The resize itself goes on, as
  // the next move to 150 shows.
  Move({Left + 5, Edge.Y}, kLeft);
  EXPECT_EQ(Document->PendingUserWidth, 200);
  Move({Left + 150, Edge.Y}, kLeft);
  EXPECT_EQ(Document->PendingUserWidth, 150);
  Release({Left + 150, Edge.Y});
  // The new width reaches the element's layout here; the box has no padding or border, so its
  // inner width equals the pending 150.
  Document->Recalc();
  EXPECT_EQ(D.FInnerWidth, 150);
}

// ---------------------------------------------------------------- the wheel, scrolling, elements that go

TEST_F(MouseInput, TheWheelScrollsTheBoxesUnderThePointer)
{
  Load(u"<div id=outer style='overflow:auto;height:100px;width:300px'>"
       u"<div id=inner style='overflow:auto;height:60px;width:200px'><div style='height:400px'></div></div>"
       u"<div style='height:400px'></div></div>");
  TElement &Outer = ById(u"outer"), &Inner = ById(u"inner");
  ASSERT_NE(Outer.OverflowData, nullptr);
  ASSERT_NE(Inner.OverflowData, nullptr);
  // One notch scrolls both the inner and the outer box by 12 px: the innermost box does not keep
  // the wheel to itself.
  Document->OnMouseWheel({}, -120, Centre(Inner));
  EXPECT_EQ(Outer.ScrollTop(), 12);
  EXPECT_EQ(Inner.ScrollTop(), 12);
  Document->OnMouseWheel({}, 120, Centre(Inner));
  EXPECT_EQ(Outer.ScrollTop(), 0);
  EXPECT_EQ(Inner.ScrollTop(), 0);
}

TEST_F(MouseInput, SettingTheScrollOffsetsMovesTheDocumentAndRepaints)
{
  Load(u"<div style='height:1000px;width:1000px'></div>");
  // Discards repaints raised while loading, so the two counted below come from the two scroll
  // setters.
  Repaints = 0;
  Document->SetScrollTop(100);
  EXPECT_EQ(Document->FDocOffsetY, -100);
  EXPECT_EQ(Document->ScrollTop(), 100);
  Document->SetScrollLeft(30);
  EXPECT_EQ(Document->FDocOffsetX, -30);
  EXPECT_EQ(Repaints, 2);
  // The offsets are the negated scroll position, so going to document coordinates adds the scroll:
  // 10 + 30 = 40 and 10 + 100 = 110. The way back must return the starting point.
  const TPointF D = Document->ViewporttoDocument({10, 10});
  EXPECT_EQ(D.X, 40);
  EXPECT_EQ(D.Y, 110);
  const TPointF V = Document->DocumenttoViewport(D);
  EXPECT_EQ(V.X, 10);
  EXPECT_EQ(V.Y, 10);
}

TEST_F(MouseInput, DestroyingTheHoveredElementMovesHoverToItsLivingAncestor)
{
  Load(u"<div id=outer style='height:100px'><div id=mid><div id=d style='height:40px'></div></div></div>");
  Watch({u"click", u"mouseover"});
  TElement& D = ById(u"d");
  // Kept as a plain point, because D is gone by the time the button is released at the end.
  const TPoint P = Centre(D);
  Move(P);
  Press(P);
  EXPECT_EQ(Document->HoverElement, &D);
  // Queued for an element that is about to be deleted; processing the queue afterwards must drop
  // this event.
  Document->AddElementEvent(D, u"click", kLeft);
  TElement& Outer = ById(u"outer");
  // Removes D together with its parent, so hover and press must pass over mid and settle on outer,
  // the nearest ancestor still in the document.
  Outer.DeleteChild(&ById(u"mid"));
  EXPECT_EQ(Document->HoverElement, &Outer);
  EXPECT_EQ(Document->PressElement, &Outer);
  Log().clear();
  Document->ProcessElementEvents();
  EXPECT_TRUE(Log().empty());
  Release(P);
}

TEST_F(MouseInput, ElementsFromPointListsTheFrontMostFirst)
{
  Load(u"<div id=outer style='height:100px'><div id=inner style='height:40px'></div></div>"
       u"<div id=top style='position:absolute;left:0;top:0;width:50px;height:50px;z-index:5'></div>");
  const IHtNodeList List = Document->ElementsFromPoint(10, 10);
  // At least three, since ancestors of these boxes may follow them in the list. The checks below
  // cover only the front: the positioned box with z-index 5, then the child before its parent.
  ASSERT_GE(List->Count(), 3);
  EXPECT_EQ(List->GetNode(0), &ById(u"top"));
  EXPECT_EQ(List->GetNode(1), &ById(u"inner"));
  EXPECT_EQ(List->GetNode(2), &ById(u"outer"));
}

}  // namespace
}  // namespace html
