#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/dom/htElementClasses.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFormElements.h"
#include "html/layout/htFormValues.h"
#include "html/layout/htFrameElements.h"
#include "html/layout/htLineBlock.h"
#include "support/FakeHostControl.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFakeControl;
using qvx::testing::TFakeHostControl;
using qvx::testing::TFixedMetricsCanvas;

// A form laid out on the fixed-metrics canvas (8 px a character at 16 px),
// shown in a fake host, printed (paged) or with neither.
class Forms : public ::testing::Test {
protected:
  enum TShow { shHost, shPaged, shNone };
  void Load(StringView Html, TShow Show = shNone)
  {
    Document = std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false);
    if (Show == shHost) Document->Control = &Host;
    Document->Paged = Show == shPaged;
    Document->Parse(Html, heUTF16, 0);
    Document->CalcSize(400, 300);
  }
  template <class T = TElement>
  T& ById(StringView Id)
  {
    THtNode* Node = Document->FindNodebyAttr(u"", u"id", Id);
    EXPECT_NE(Node, nullptr);
    auto* E = dynamic_cast<T*>(Node);
    EXPECT_NE(E, nullptr);
    return *E;
  }
  void Click(TElement& E)
  {
    bool Ignore = false;
    E.DoMouseDown(0, 0, true, Ignore, {});
    E.DoMouseDown(0, 0, false, Ignore, {});
  }
  std::vector<std::string> Paint()
  {
    TFixedMetricsCanvas::Log().Clear();
    Document->Draw(&Target, TRect{0, 0, 400, 300});
    return TFixedMetricsCanvas::Log().Calls;
  }
  static bool Has(const std::vector<std::string>& Calls, const std::string& Text)
  {
    for (const std::string& Call : Calls)
      if (Call.find(Text) != std::string::npos) return true;
    return false;
  }
  static bool HasPC(const TElement& E, TCSSPseudoClass PC) { return E.Style()->CurrentPC.Has(PC); }

  TFakeHostControl Host;
  std::unique_ptr<THtDocument> Document;
  THtDrawTarget Target;
};

// ---------------------------------------------------------------- inputs

TEST_F(Forms, TypeAndCheckedAttributesGiveTheInputType)
{
  struct TCase {
    const char16_t* Attributes;
    TInputType Type;
  };
  for (const TCase& C :
       {TCase{u"type=checkbox checked", itCheck}, TCase{u"type=CHECK", itCheck}, TCase{u"checked name=n", itCheck},
        TCase{u"type=radio checked", itRadio}, TCase{u"checked type=radio", itRadio}, TCase{u"type=color", itButton},
        TCase{u"type=reset", itButton}, TCase{u"type=password", itText}, TCase{u"type=tel", itText},
        TCase{u"type=unknown", itText}, TCase{u"", itText}}) {
    Load(u"<input id=i " + String(C.Attributes) + u">");
    EXPECT_EQ(ById<TInputElement>(u"i").InputType, C.Type) << qvx::StringToUtf8(C.Attributes);
  }
}

TEST_F(Forms, ACheckedCheckBoxTogglesOnMouseUpUnlessReadOnlyOrDisabled)
{
  Load(u"<input id=c type=checkbox checked><input id=r type=checkbox readonly><input id=d type=checkbox disabled>");
  TInputElement& C = ById<TInputElement>(u"c");
  EXPECT_TRUE(C.Checked());
  EXPECT_EQ(C.GetValue(), u"true");
  EXPECT_TRUE(HasPC(C, pcChecked));
  Document->Changed = false;
  Click(C);
  EXPECT_FALSE(C.Checked());
  EXPECT_EQ(C.GetValue(), u"false");
  EXPECT_FALSE(C.HasAttribute(u"checked"));
  EXPECT_FALSE(HasPC(C, pcChecked));
  EXPECT_TRUE(Document->Changed);
  // Still a check box without its checked attribute, whatever comes next.
  C.SetAttribute(u"title", u"x");
  EXPECT_EQ(C.InputType, itCheck);
  Click(C);
  EXPECT_TRUE(C.Checked());
  for (const char16_t* Id : {u"r", u"d"}) {
    TInputElement& E = ById<TInputElement>(Id);
    Click(E);
    EXPECT_FALSE(E.Checked()) << qvx::StringToUtf8(Id);
  }
}

TEST_F(Forms, ButtonsShowTheirValueOrTheTypesCaption)
{
  Load(u"<input id=s type=submit><input id=r type=reset><input id=b type=button><input id=v type=submit value=Go>");
  EXPECT_EQ(ById<TInputElement>(u"s").Caption(), u"Submit");
  EXPECT_EQ(ById<TInputElement>(u"r").Caption(), u"Reset");
  EXPECT_EQ(ById<TInputElement>(u"b").Caption(), u"");
  EXPECT_EQ(ById<TInputElement>(u"v").Caption(), u"Go");
  // The caption's width and 16 px; a text input is 150 px wide.
  int W = 0, H = 0;
  bool Keep = true;
  ASSERT_TRUE(ById<TInputElement>(u"v").GetIntrinsicSize(W, H, Keep));
  EXPECT_EQ(W, 2 * 8 + 16);
  EXPECT_EQ(H, 16 + 4);
  EXPECT_FALSE(Keep);
}

TEST_F(Forms, ALabelForwardsItsClickToItsInput)
{
  Load(
      u"<label id=l><input id=c type=checkbox> text</label>"
      u"<label id=m for=nothing>x</label><input id=d type=checkbox>"
      u"<label id=f for=d>d</label>");
  Click(ById(u"l"));
  EXPECT_TRUE(ById<TInputElement>(u"c").Checked());
  Click(ById(u"m"));
  EXPECT_EQ(ById<THtLabelElement>(u"m").Target(), nullptr);
  EXPECT_FALSE(ById<TInputElement>(u"d").Checked());
  Click(ById(u"f"));
  EXPECT_TRUE(ById<TInputElement>(u"d").Checked());
}

TEST_F(Forms, CheckingARadioUnchecksTheOthersOfItsNameOnly)
{
  Load(
      u"<form><input id=a type=radio name=g checked><input id=b type=radio name=g></form>"
      u"<input id=c type=radio name=g><input id=o type=radio name=other checked>"
      u"<input id=q type=radio name=\"x' or '1'='1\" checked><input id=p type=radio name=\"x' or '1'='1\">");
  Click(ById(u"b"));
  EXPECT_FALSE(ById<TInputElement>(u"a").Checked());
  EXPECT_TRUE(ById<TInputElement>(u"b").Checked());
  Click(ById(u"c"));
  EXPECT_FALSE(ById<TInputElement>(u"b").Checked());
  EXPECT_TRUE(ById<TInputElement>(u"c").Checked());
  EXPECT_TRUE(ById<TInputElement>(u"o").Checked());
  EXPECT_TRUE(ById<TInputElement>(u"q").Checked());
  // A name written like a query selects only its own group.
  Click(ById(u"p"));
  EXPECT_FALSE(ById<TInputElement>(u"q").Checked());
  EXPECT_TRUE(ById<TInputElement>(u"c").Checked());
  EXPECT_TRUE(ById<TInputElement>(u"o").Checked());
}

TEST_F(Forms, RequiredInputsWithoutValueAreInvalid)
{
  Load(u"<input id=e required><input id=t required value=x>");
  EXPECT_TRUE(HasPC(ById(u"e"), pcInvalid));
  EXPECT_FALSE(HasPC(ById(u"e"), pcValid));
  EXPECT_TRUE(HasPC(ById(u"t"), pcValid));
  EXPECT_FALSE(HasPC(ById(u"t"), pcInvalid));
  EXPECT_FALSE(Document->FormValid());
  ById<TInputElement>(u"e").SetValue(u"y");
  Document->CalcSize(400, 300);
  EXPECT_TRUE(Document->FormValid());
}

TEST_F(Forms, FormValuesListNamedInputsAndWriteByName)
{
  Load(
      u"<input id=a name=Name value=1><input id=e name=empty><input id=b name=NAME value=2>"
      u"<input id=c type=checkbox name=box checked><select id=s name=sel><option value=v>V</select>");
  const std::vector<String> Lines = Document->FormValues().Lines();
  // The later input's value, under its name.
  EXPECT_EQ(Lines, (std::vector<String>{u"NAME=2", u"box=true"}));
  Document->SetFormValues({u"name=x", u"missing", u"box="});
  EXPECT_EQ(ById<TInputElement>(u"a").GetValue(), u"x");
  EXPECT_EQ(ById<TInputElement>(u"b").GetValue(), u"x");
  EXPECT_EQ(ById<TInputElement>(u"e").GetValue(), u"");
  // An empty value changes no input.
  EXPECT_TRUE(ById<TInputElement>(u"c").Checked());
  EXPECT_EQ(Document->FormValues().Values(u"NAME"), u"x");
}

TEST_F(Forms, APrintedTextInputGetsAGrayFrameAndItsValueAsText)
{
  struct TCase {
    const char16_t* Html;
    bool Frame;
  };
  for (const TCase& C : {TCase{u"<input id=i value=abc>", true}, TCase{u"<input id=i border=0 value=abc>", false},
                         TCase{u"<input id=i style='border:dotted red 2px' value=abc>", false}}) {
    Load(C.Html, shPaged);
    TInputElement& I = ById<TInputElement>(u"i");
    EXPECT_EQ(I.Style()->BorderPresent(), C.Frame || String(C.Html).find(u"dotted") != String::npos);
    EXPECT_EQ(Has(Paint(), "rectangle (2,0,154,"), C.Frame) << qvx::StringToUtf8(C.Html);
  }
  // The box's top at 0 is painted a pixel lower; the text 3/16 of the font
  // size below that, inside the frame on the left.
  for (const auto& [Size, Text] :
       {std::pair{u"16", "text \"abc\" at (3,4,"}, std::pair{u"32", "text \"abc\" at (3,7,"}}) {
    Load(u"<input style='font-size:" + String(Size) + u"px' value=abc>", shPaged);
    const std::vector<std::string> Calls = Paint();
    EXPECT_TRUE(Has(Calls, Text)) << ::testing::PrintToString(Calls);
  }
  // On screen without a host nothing paints the value.
  Load(u"<input id=i value=abc>");
  EXPECT_FALSE(Has(Paint(), "text \"abc\""));
}

TEST_F(Forms, CheckBoxesRadiosAndButtonsArePaintedByTheCanvas)
{
  Load(u"<input type=checkbox checked><input type=radio><input type=submit>");
  const std::vector<std::string> Calls = Paint();
  EXPECT_TRUE(Has(Calls, "check at")) << ::testing::PrintToString(Calls);
  EXPECT_TRUE(Has(Calls, " checked"));
  EXPECT_TRUE(Has(Calls, "radio at"));
  EXPECT_TRUE(Has(Calls, "button at"));
  EXPECT_TRUE(Has(Calls, "text \"Submit\""));
}

// ---------------------------------------------------------------- fieldsets

TEST_F(Forms, AFieldsetLeavesItsBorderOpenBehindTheLegend)
{
  Load(
      u"<fieldset id=f style='width:300px'><legend>Legend</legend>text</fieldset>"
      u"<fieldset id=r style='width:300px'><legend align=right>Legend</legend>text</fieldset>");
  TFieldSetElement& F = ById<TFieldSetElement>(u"f");
  ASSERT_NE(F.Legend, nullptr);
  const float W = F.Legend->CalcWidth();
  EXPECT_GT(W, 0);
  float Start = 0, End = 0;
  F.LegendGap(Start, End);
  EXPECT_EQ(Start, 20);
  EXPECT_EQ(End, 20 + W);
  TFieldSetElement& R = ById<TFieldSetElement>(u"r");
  R.LegendGap(Start, End);
  EXPECT_FLOAT_EQ(End - Start, R.Legend->CalcWidth() + 6);
  EXPECT_TRUE(Has(Paint(), "clip "));
}

// ---------------------------------------------------------------- selects and text areas

TEST_F(Forms, ASelectIsADropDownWithoutSizeAndAListWithIt)
{
  Load(
      u"<div style='font-size:16px'><select id=d><option>a</select><select id=l size=4><option>a</select>"
      u"<select id=h size=1000000000><option>a</select></div>",
      shHost);
  EXPECT_TRUE(ById<TSelectElement>(u"d").DropDown);
  TSelectElement& L = ById<TSelectElement>(u"l");
  EXPECT_FALSE(L.DropDown);
  ASSERT_NE(L.Control(), nullptr);
  EXPECT_EQ(static_cast<TFakeControl*>(L.Control())->Kind, hckList);
  const TRect R = L.Control()->BoundsRect();
  EXPECT_EQ(R.Bottom - R.Top, std::lround(16 * 4 * Document->Surface->ScaleFactor));
  // A mail's huge size is held to the cap.
  const TRect H = ById<TSelectElement>(u"h").Control()->BoundsRect();
  EXPECT_EQ(H.Bottom - H.Top, std::lround(16 * kMaxFormControlLines * Document->Surface->ScaleFactor));
}

TEST_F(Forms, ASelectsValueFollowsItsControl)
{
  Load(
      u"<select id=m size=3 multiple><option value=a>A</option><option value=b selected>B</option>"
      u"<option value=c>C</option></select><select id=d><option value=x>X</option><option value=''>Y</option></select>",
      shHost);
  TSelectElement& M = ById<TSelectElement>(u"m");
  auto& MC = *static_cast<TFakeControl*>(M.Control());
  EXPECT_EQ(MC.Kind, hckMultiList);
  EXPECT_EQ(M.GetValue(), u"b");
  MC.UserPick(2);
  EXPECT_EQ(M.GetValue(), u"b,c");
  TSelectElement& D = ById<TSelectElement>(u"d");
  auto& DC = *static_cast<TFakeControl*>(D.Control());
  // Nothing chosen: the drop-down's text; an option without value: its text.
  DC.SetText(u"typed");
  EXPECT_EQ(D.GetValue(), u"typed");
  DC.UserPick(1);
  EXPECT_EQ(D.GetValue(), u"Y");
  DC.UserPick(0);
  EXPECT_EQ(D.GetValue(), u"x");
  EXPECT_TRUE(D.ChildAt(0)->HasAttribute(u"selected"));
  EXPECT_EQ(DC.Items, (std::vector<String>{u"X", u"Y"}));
}

TEST_F(Forms, ASelectWithoutControlIsSizedAndPrintedAsText)
{
  Load(
      u"<div style='font-size:16px'><select id=s><option>short</option><option selected>longer one</option></select>"
      u"<select id=w style='width:50px'><option>a</select></div>",
      shPaged);
  TSelectElement& S = ById<TSelectElement>(u"s");
  EXPECT_EQ(S.MaxTextWidth, 10 * 8);
  int W = 0, H = 0;
  bool Keep = true;
  ASSERT_TRUE(S.GetIntrinsicSize(W, H, Keep));
  EXPECT_EQ(W, 10 * 8 + 24);
  EXPECT_EQ(H, 16 + 4);
  ASSERT_TRUE(ById<TSelectElement>(u"w").GetIntrinsicSize(W, H, Keep));
  EXPECT_EQ(W, 50);
  // Its line is as tall as the select, so the next line starts below it.
  const TRectF Line = S.Parent()->OuterRect;
  EXPECT_GE(Line.Bottom - Line.Top, 16 + 4);
  EXPECT_EQ(S.GetDisplayValue(), u"longer one");
  EXPECT_TRUE(Has(Paint(), "text \"longer one\""));
}

TEST_F(Forms, ATextAreaIsSizedByColsAndRowsAndHoldsItsTexts)
{
  Load(
      u"<div style='font-size:16px'><textarea id=t cols=20 rows=3>one <b>two</b> three</textarea>"
      u"<textarea id=h cols=1000000000 rows=x></textarea></div>",
      shHost);
  TTextAreaElement& T = ById<TTextAreaElement>(u"t");
  EXPECT_EQ(T.BoxWidth(), 160);
  EXPECT_EQ(T.BoxHeight(), 48);
  ASSERT_NE(T.Control(), nullptr);
  const float Scale = Document->Surface->ScaleFactor;
  const TRect R = T.Control()->BoundsRect();
  EXPECT_EQ(R.Right - R.Left, std::lround(160 * Scale));
  EXPECT_EQ(R.Bottom - R.Top, std::lround(48 * Scale));
  EXPECT_EQ(T.GetValue(), u"one  three");
  TTextAreaElement& H = ById<TTextAreaElement>(u"h");
  EXPECT_EQ(H.Cols, kMaxFormControlLines);
  EXPECT_EQ(H.Rows, 0);
}

// ---------------------------------------------------------------- native controls

TEST_F(Forms, ATextInputGetsAnEditOverItsContentBox)
{
  Load(
      u"<input id=i type=password value=secret placeholder=hint maxlength=8 style='text-align:right'>"
      u"<input id=n type=number maxvalue=x minvalue=3 valuetype=float><input id=d type=date value=2024-02-30>"
      u"<input id=t type=time value=07:30>",
      shHost);
  TInputElement& I = ById<TInputElement>(u"i");
  ASSERT_NE(I.Control(), nullptr);
  auto& C = *static_cast<TFakeControl*>(I.Control());
  EXPECT_EQ(C.Kind, hckEdit);
  EXPECT_TRUE(C.Options.Password);
  EXPECT_EQ(C.Options.Placeholder, u"hint");
  EXPECT_EQ(C.Options.MaxLength, 8);
  EXPECT_EQ(C.Options.Alignment, hcaRight);
  EXPECT_EQ(C.Text(), u"secret");
  Paint();
  EXPECT_TRUE(C.Visible());
  EXPECT_EQ(C.BoundsRect().Left, I.ControlOriginX());
  EXPECT_EQ(C.BoundsRect().Top, I.ControlOriginY());
  int Changes = 0;
  Document->ScriptAdapter.reset();
  I.SetAttribute(u"onchange", u"x");
  Document->OnControlMouseUp = [&Changes](TElement*) { ++Changes; };
  C.UserType(u"typed");
  EXPECT_EQ(I.GetValue(), u"typed");
  EXPECT_EQ(I.GetAttribute(u"value"), u"typed");
  C.Events.OnEnter();
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(HasPC(I, pcFocus));
  C.Events.OnExit();
  EXPECT_FALSE(HasPC(I, pcFocus));

  const auto& N = *static_cast<TFakeControl*>(ById<TInputElement>(u"n").Control());
  EXPECT_EQ(N.Kind, hckNumber);
  EXPECT_TRUE(N.Options.FloatingPoint);
  EXPECT_EQ(N.Options.Maximum, 1000);
  EXPECT_EQ(N.Options.Minimum, 3);
  EXPECT_FALSE(N.Options.Decimals.has_value());
  // A date the picker cannot read leaves its default; a time is taken.
  TInputElement& D = ById<TInputElement>(u"d");
  EXPECT_EQ(static_cast<TFakeControl*>(D.Control())->Kind, hckDate);
  EXPECT_EQ(D.GetValue(), u"");
  EXPECT_THROW(D.SetValue(u"31/12/2024"), qvx::EConvertError);
  D.SetValue(u"2024-02-29");
  EXPECT_EQ(D.GetValue(), u"2024-02-29");
  EXPECT_EQ(ById<TInputElement>(u"t").GetValue(), u"07:30");
}

TEST_F(Forms, DatesAndTimesAreReadInHtmlsForms)
{
  for (const char16_t* Good : {u"2024-02-29", u"0001-01-01", u"1999-12-31"}) EXPECT_TRUE(IsIsoDateOrTime(Good, false));
  for (const char16_t* Bad : {u"2023-02-29", u"2024-13-01", u"2024-1-01", u"24-01-01x", u"", u"2024-04-31"})
    EXPECT_FALSE(IsIsoDateOrTime(Bad, false)) << qvx::StringToUtf8(Bad);
  for (const char16_t* Good : {u"00:00", u"23:59", u"12:30:15"}) EXPECT_TRUE(IsIsoDateOrTime(Good, true));
  for (const char16_t* Bad : {u"24:00", u"7:30", u"12:60", u"12:30:", u"12:30:61"})
    EXPECT_FALSE(IsIsoDateOrTime(Bad, true)) << qvx::StringToUtf8(Bad);
}

TEST_F(Forms, PagedDocumentsAndHostlessOnesMakeNoControls)
{
  for (const TShow Show : {shPaged, shNone}) {
    Load(u"<input id=i><select id=s><option>a</select><textarea id=t></textarea>", Show);
    EXPECT_EQ(ById<TInputElement>(u"i").Control(), nullptr);
    EXPECT_EQ(ById<TSelectElement>(u"s").Control(), nullptr);
    EXPECT_EQ(ById<TTextAreaElement>(u"t").Control(), nullptr);
    EXPECT_EQ(ById<TSelectElement>(u"s").GetValue(), u"");
    EXPECT_FALSE(ById<TTextAreaElement>(u"t").GetDisabled());
  }
  EXPECT_TRUE(Host.Controls.empty());
}

TEST_F(Forms, AControlElementShowsTheControlTheHostHandsOver)
{
  TFakeControl* Made = nullptr;
  bool Freed = false;
  struct TWatched : TFakeControl {
    using TFakeControl::TFakeControl;
    bool* Freed = nullptr;
    ~TWatched() override { *Freed = true; }
  };
  Document = std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false);
  Document->Control = &Host;
  Document->OnCreateControl = [&](THtDocument*, TElement*) -> std::unique_ptr<IHtControl> {
    auto C = std::make_unique<TWatched>(hckEdit, THtControlOptions{}, THtControlEvents{});
    C->Freed = &Freed;
    Made = C.get();
    return C;
  };
  Document->Parse(u"<control id=c name=n>object description</control>", heUTF16, 0);
  Document->CalcSize(400, 300);
  TControlElement& C = ById<TControlElement>(u"c");
  ASSERT_EQ(C.Control(), Made);
  EXPECT_EQ(C.Name, u"n");
  EXPECT_FLOAT_EQ(C.ContentWidth, 100 / Document->Surface->ScaleFactor);
  Paint();
  EXPECT_TRUE(Made->Visible());
  EXPECT_EQ(Made->BoundsRect().Left, C.ControlOriginX());
  EXPECT_EQ(Made->BoundsRect().Top, C.ControlOriginY());
  Document.reset();
  EXPECT_TRUE(Freed);

  Load(u"<control id=c>text</control>", shHost);
  int W = 0, H = 0;
  bool Keep = false;
  EXPECT_FALSE(ById<TControlElement>(u"c").GetIntrinsicSize(W, H, Keep));
}

// ---------------------------------------------------------------- frames and registration

TEST_F(Forms, AFramesetKeepsTheTracksOfItsLastRowsOrCols)
{
  Load(u"<frameset id=s rows='25%, 75%'><frame id=a src=one.html><frame id=b></frameset>");
  TFrameSetElement& S = ById<TFrameSetElement>(u"s");
  ASSERT_EQ(S.Rows.size(), 2u);
  EXPECT_TRUE(S.IsRows);
  EXPECT_EQ(S.Rows[0].Parent, &S.FInnerHeight);
  EXPECT_EQ(S.Rows[1].FValue, 75);
  S.SetAttribute(u"cols", u"100,*,,20");
  EXPECT_FALSE(S.IsRows);
  EXPECT_EQ(S.Rows.size(), 3u);
  EXPECT_EQ(S.Rows[0].Parent, &S.FInnerWidth);
  S.SetAttribute(u"rows", u"");
  EXPECT_TRUE(S.Rows.empty());
  TElement& A = ById(u"a");
  EXPECT_EQ(A.Content(), u"one.html");
  EXPECT_FALSE(A.HasAttribute(u"src"));
  EXPECT_EQ(S.FrameIndex(ById(u"b")), 1);
  EXPECT_EQ(S.FrameIndex(S), -1);
  EXPECT_EQ(S.FrameSize(A), 0);
  S.Sizes = {100, 200};
  S.IsRows = false;
  S.UpdateSize(A, 150, 0);
  EXPECT_EQ(S.Sizes, (std::vector<int>{150, 150}));
  EXPECT_EQ(S.FrameLeft(ById(u"b")), 150);
  S.UpdateSize(ById(u"b"), 10, 0);
  EXPECT_EQ(S.Sizes, (std::vector<int>{150, 150}));
}

TEST_F(Forms, ACommentNeverMakesABox)
{
  Load(u"<style>* { display: block !important }</style><div id=d><!-- note --></div>");
  TElement& D = ById(u"d");
  ASSERT_GT(D.Count(), 0);
  auto* Comment = dynamic_cast<THtCommentElement*>(D.ChildAt(0));
  ASSERT_NE(Comment, nullptr);
  EXPECT_EQ(Comment->Style()->FDisplay, dsNone);
  EXPECT_EQ(D.OuterRect.Bottom - D.OuterRect.Top, 0);
}

TEST_F(Forms, FormTagsHaveTheirClassesAndALaterRegistrationWins)
{
  Load(u"");
  TElementClasses& Registry = TElementClasses::Global();
  EXPECT_EQ(Registry.GetElementClass(u"INPUT"), &CreateNodeOf<TInputElement>);
  EXPECT_EQ(Registry.GetElementClass(u"textarea"), &CreateNodeOf<TTextAreaElement>);
  Registry.RegisterElementClass(u"X-Form", &CreateNodeOf<TInputElement>);
  Registry.RegisterElementClass(u"x-form", &CreateNodeOf<TSelectElement>);
  EXPECT_EQ(Registry.GetElementClass(u"x-FORM"), &CreateNodeOf<TSelectElement>);
}

}  // namespace
}  // namespace html
