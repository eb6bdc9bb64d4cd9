// The form elements: inputs, labels, fieldsets, selects, text areas and
// control elements, their native controls and their tag registration.
#include "html/layout/htFormElements.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/canvas/htPath.h"
#include "html/dom/htElementClasses.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"
#include "html/layout/htFrameElements.h"
#include "html/layout/htLineBlock.h"

namespace html {

namespace {

int Round(float X)
{
  return static_cast<int>(std::lround(X));
}

// A number attribute within 0 .. kMaxFormControlLines; 0 when it is none.
int LinesAttribute(const TElement& E, StringView Name)
{
  int Value = 0;
  if (!qvx::TryStrToInt(qvx::Trim(E.GetAttribute(Name)), Value) || Value < 0) return 0;
  return std::min(Value, kMaxFormControlLines);
}

// The document shows native controls: a host, and not paged output.
bool ShowsControls(const TElement& E)
{
  return E.Document && E.Document->Control && !E.Document->Paged;
}

bool Near(int A, int B)
{
  return std::abs(A - B) <= 1;
}

// Digits at Text[From .. From + Count) as a number; -1 when any is none.
int Digits(StringView Text, std::size_t From, std::size_t Count)
{
  int N = 0;
  for (std::size_t i = From; i < From + Count; ++i) {
    if (i >= Text.size() || Text[i] < u'0' || Text[i] > u'9') return -1;
    N = N * 10 + (Text[i] - u'0');
  }
  return N;
}

}  // namespace

bool IsIsoDateOrTime(StringView Text, bool Time)
{
  if (Time) {
    const int H = Digits(Text, 0, 2), M = Digits(Text, 3, 2);
    const bool Seconds = Text.size() == 8 && Text[5] == u':' && Digits(Text, 6, 2) >= 0 && Digits(Text, 6, 2) < 60;
    return (Text.size() == 5 || Seconds) && Text[2] == u':' && H >= 0 && H < 24 && M >= 0 && M < 60;
  }
  if (Text.size() != 10 || Text[4] != u'-' || Text[7] != u'-') return false;
  const int Y = Digits(Text, 0, 4), Mo = Digits(Text, 5, 2), D = Digits(Text, 8, 2);
  if (Y < 1 || Mo < 1 || Mo > 12 || D < 1) return false;
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool Leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
  return D <= (Mo == 2 && !Leap ? 28 : kDays[Mo - 1]);
}

// ---------------------------------------------------------------- TFormControl

void TFormControl::Create(TElement& E, THtControlKind Kind, const THtControlOptions& Options, THtControlEvents Events)
{
  if (FControl || !ShowsControls(E)) return;
  Adopt(E, E.Document->Control->CreateFormControl(Kind, Options, std::move(Events)));
}

void TFormControl::Adopt(TElement& E, std::unique_ptr<IHtControl> AControl)
{
  FControl = std::move(AControl);
  if (!FControl) return;
  FControl->SetVisible(false);
  // The paint's control pass finds the element from the root.
  E.SetFlag(efHasControls, true, true, false);
  UpdateFont(E);
  if (E.Document->AfterControlCreated) E.Document->AfterControlCreated(&E, FControl.get());
}

void TFormControl::UpdateFont(const TElement& E) const
{
  if (!FControl) return;
  const TBaseElementStyle& S = *E.Style();
  const int Points = E.Document->Surface->Scale(std::floor(S.IntFontSize) * 72 / 96);
  const String Family = S.FontFamily();
  if (Points != FControl->FontPointSize() || Family != FControl->FontFamily()) FControl->SetFont(Family, Points);
}

void TFormControl::Place(const TElement& E, float Width, int Height) const
{
  const TRect Old = FControl->BoundsRect();
  const int X = E.ControlOriginX(), Y = E.ControlOriginY(), W = E.Document->Surface->Scale(Width);
  if (Near(Old.Left, X) && Near(Old.Top, Y) && Near(Old.Right - Old.Left, W) && Near(Old.Bottom - Old.Top, Height))
    return;
  FControl->SetBoundsRect({X, Y, X + W, Y + Height});
}

void TFormControl::ShowIf(bool Show) const
{
  if (FControl && FControl->Visible() != Show) FControl->SetVisible(Show);
}

void TFormControl::CssSize(const TElement& E, int& W, int& H) const
{
  const TRect R = FControl->BoundsRect();
  const float Scale = E.Document->Surface->ScaleFactor;
  W = Round(static_cast<float>(R.Right - R.Left) / Scale);
  H = Round(static_cast<float>(R.Bottom - R.Top) / Scale);
}

float TFormControl::CssHeight(const TElement& E) const
{
  const TRect R = FControl->BoundsRect();
  return static_cast<float>(R.Bottom - R.Top) / E.Document->Surface->ScaleFactor;
}

// ---------------------------------------------------------------- TBaseInputElement

bool TBaseInputElement::CalcStyle(TCSSStyleSheet& Styles)
{
  const bool Changed = TElement::CalcStyle(Styles);
  if (Style()->FDisplay == dsInline) Style()->FDisplay = dsInlineBlock;
  return Changed;
}

void TBaseInputElement::AddPrintedBorder()
{
  if (!Document || !Document->Paged || Style()->BorderPresent() || GetAttribute(u"border") == u"0") return;
  AddCSS(u"border: solid gray 1px", false, 0);
  // The cascade again, now with the frame.
  TBaseInputElement::CalcStyle(Document->Styles);
}

THtFont* TBaseInputElement::ElementFontOf() const
{
  return static_cast<const TElementStyle*>(Style())->GetFont();
}

int TBaseInputElement::FontPx() const
{
  return static_cast<int>(Style()->IntFontSize);
}

void TBaseInputElement::DrawValueText(StringView Text, const TRectF& R) const
{
  THtFont* Font = ElementFontOf();
  if (!Font || Text.empty()) return;
  THtTextStyle TextStyle;
  TextStyle.Color = Style()->TextColor();
  TextStyle.RTL = Style()->CalculatedDirection == cdRTL;
  Document->Surface->DrawString(Text, R, *Font, TextStyle, 1, static_cast<int>(Text.size()));
}

// ---------------------------------------------------------------- TInputElement

namespace {

TInputType TypeOf(StringView Type)
{
  const String T = qvx::AsciiLower(Type);
  if (T == u"check" || T == u"checkbox") return itCheck;
  if (T == u"radio") return itRadio;
  if (T == u"button" || T == u"submit" || T == u"reset" || T == u"color") return itButton;
  return itText;
}

}  // namespace

void TInputElement::ParseAttribute(StringView Param, StringView Value)
{
  TElement::ParseAttribute(Param, Value);
  // Derived anew from the type on every attribute; a checked input stays a
  // check box whatever attribute comes after checked.
  if (Param == u"checked") FCheckedSeen = true;
  InputType = TypeOf(GetAttribute(u"type"));
  if (FCheckedSeen && InputType != itRadio) InputType = itCheck;
  if (InputType == itButton) {
    const String Type = qvx::AsciiLower(GetAttribute(u"type"));
    String Text = GetAttribute(u"value");
    if (Text.empty() && Type == u"submit") Text = u"Submit";
    if (Text.empty() && Type == u"reset") Text = u"Reset";
    SetContent(std::move(Text));
  }
  if (Param == u"checked") {
    Flags.Include(efChecked);
    SetPseudoClass(pcChecked, true, false);
  } else if (Param == u"disabled") {
    FDisabled = true;
  } else if (Param == u"size") {
    int Size = 0;
    if (qvx::TryStrToInt(qvx::Trim(Value), Size) && Size > 0)
      AddVirtualCSS(u"width: " + qvx::IntToStr(std::min(Size, kMaxFormControlLines)) + u"em");
  } else if (Param == u"value") {
    SetValue(Value);
  }
}

String TInputElement::Caption()
{
  return Content();
}

bool TInputElement::CalcStyle(TCSSStyleSheet& Styles)
{
  if (InputType == itText) {
    const bool Invalid = HasAttribute(u"required") && GetValue().empty();
    SetPseudoClass(pcInvalid, Invalid, false);
    SetPseudoClass(pcValid, !Invalid, false);
  }
  const bool Changed = TBaseInputElement::CalcStyle(Styles);
  if (FControl) UpdateControlStyle();
  if (InputType == itText) AddPrintedBorder();
  return Changed;
}

void TInputElement::StyleChanged(bool ForceRecalc)
{
  TBaseInputElement::StyleChanged(ForceRecalc);
  if (InputType != itText && Document) Document->NeedRepaint = true;
}

bool TInputElement::GetIntrinsicSize(int& W, int& H, bool& KeepAspect)
{
  KeepAspect = false;
  const TBaseElementStyle& S = *Style();
  if (InputType == itCheck || InputType == itRadio) {
    W = H = Round(14 * S.Zoom);
    KeepAspect = true;
    return true;
  }
  if (FControl) {
    H = Round(FControl.CssHeight(*this));
    if (Flags.Has(efHasBorder)) H += Round(S.BorderTopWidthPx() + S.BorderBottomWidthPx());
  } else {
    H = FontPx() + 4;
  }
  W = 150;
  if (InputType == itButton) {
    THtFont* Font = ElementFontOf();
    const String Text = Caption();
    W = Round((Font ? Document->Surface->MeasureString(Text, *Font, {}, 1, 1, -1) : 0) + 16);
  }
  return true;
}

void TInputElement::CalcBoxes(TFlow* Flow)
{
  TBaseInputElement::CalcBoxes(Flow);
  CreateControl();
  if (!LineBlocks || LineBlocks->Empty()) return;
  THtLineBlock& B = LineBlocks->GetBlock(0);
  if (InputType == itText) {
    const THtFont* Font = ElementFontOf();
    B.Ascent = (Font ? Font->Ascent : 0) + 4 - Style()->BorderTopWidthPx() + PaddingTop;
  } else if (InputType == itCheck) {
    B.Ascent = 0.9f * B.LogicalHeight;
  }
}

void TInputElement::CreateControl()
{
  if (InputType != itText || FControl || !ShowsControls(*this)) return;
  const String Type = GetAttribute(u"type");
  THtControlKind Kind = hckEdit;
  THtControlOptions O;
  if (Type == u"date") {
    Kind = hckDate;
  } else if (Type == u"time") {
    Kind = hckTime;
  } else if (Type == u"number") {
    Kind = hckNumber;
    O.FloatingPoint = GetAttribute(u"valuetype") == u"float";
    const auto Number = [this](StringView Name, int Default) -> std::optional<int> {
      const String Text = GetAttribute(Name);
      if (Text.empty()) return std::nullopt;
      return qvx::StrToIntDef(qvx::Trim(Text), Default);
    };
    O.Decimals = Number(u"decimaldigits", 2);
    O.Maximum = Number(u"maxvalue", 1000);
    O.Minimum = Number(u"minvalue", 0);
  }
  O.Password = Type == u"password";
  O.Placeholder = GetAttribute(u"placeholder");
  const THAlign Align = Style()->TextAlign();
  O.Alignment = Align == thCenter ? hcaCenter : Align == thRight ? hcaRight : hcaLeft;
  if (const String Max = GetAttribute(u"maxlength"); !Max.empty()) O.MaxLength = std::max(0, qvx::StrToIntDef(Max, 0));
  O.ReadOnly = HasAttribute(u"disabled");
  const String Initial = GetAttribute(u"value");
  FControl.Create(*this, Kind, O, {[this] { ControlChange(); }, [this] { ControlEnter(); }, [this] { ControlExit(); }});
  if (!FControl) return;
  UpdateControlStyle();
  // A value the picker cannot read leaves its default.
  if (Kind != hckDate && Kind != hckTime) {
    FControl.Get()->SetText(Initial);
  } else if (IsIsoDateOrTime(Initial, Kind == hckTime)) {
    FControl.Get()->SetText(Initial);
  }
  const TRect R = FControl.Get()->BoundsRect();
  FControl.Place(*this, ContentWidth, R.Bottom - R.Top);
}

void TInputElement::UpdateControlStyle()
{
  FControl.UpdateFont(*this);
  const TBaseElementStyle& S = *Style();
  IHtControl& C = *FControl.Get();
  C.SetColors(S.TextColor(), S.BackgroundPresent() ? S.BackgroundColor() : 0);
  C.SetFrame(!S.BorderPresent() && GetAttribute(u"border") != u"0");
}

void TInputElement::DrawFace(TFacePainter Painter, const TRectF& R)
{
  const TCSSPseudoClasses PC = Style()->CurrentPC;
  (Document->Surface.get()->*Painter)(R, Document->DPI, Checked(), PC.Has(pcActive), PC.Has(pcHover), GetDisabled());
}

void TInputElement::DrawCaption(const TRectF& R)
{
  THtFont* Font = ElementFontOf();
  const String Text = Caption();
  if (!Font || Text.empty()) return;
  THtCanvas& Surface = *Document->Surface;
  const float W = Surface.MeasureString(Text, *Font, {}, Surface.ScaleFactor, 1, -1);
  const float X = R.Left + ((R.Right - R.Left) - W) / 2;
  const float Y = R.Top + static_cast<float>(Round(((R.Bottom - R.Top) - Font->LineHeight) / 2));
  DrawValueText(Text, {X, Y, X + W, Y + Font->LineHeight});
}

void TInputElement::DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI)
{
  const TBaseElementStyle& S = *Style();
  if (InputType == itRadio && S.HasProp(cspAppearance) && S.Appearance() != caRadio) {
    TBaseInputElement::DrawInnerElements(Flow, DI);
    return;
  }
  if (S.ZIndex != DI.ZIndex || S.CalculatedOpacity == 0) return;
  const TRectF L = Rects(0);
  const TRectF R{L.Left + DI.CX, L.Top + DI.CY + 1, L.Right + DI.CX, L.Bottom + DI.CY + 1};
  switch (InputType) {
    case itCheck:
      DrawFace(&THtCanvas::DrawCheck, R);
      break;
    case itRadio:
      DrawFace(&THtCanvas::DrawRadio, R);
      break;
    case itButton:
      if (!Flags.Has(efHasBorder) && !Flags.Has(efHasBackground)) DrawFace(&THtCanvas::DrawButton, R);
      DrawCaption(R);
      break;
    case itText:
      if (FControl) {
        FControl.ShowIf(true);
      } else if (Document->Paged) {
        const float Top = R.Top + static_cast<float>(FontPx()) / 16 * 3;
        DrawValueText(GetValue(), {R.Left + BorderLeft + PaddingLeft(), Top, R.Right, R.Bottom});
      }
      break;
  }
}

void TInputElement::FillBackground(const THtDrawInfo& DI)
{
  const bool Paints = InputType == itButton ||
                      (InputType == itRadio && Style()->HasProp(cspAppearance) && Style()->Appearance() != caRadio) ||
                      (InputType == itText && Flags.Has(efHasBackground));
  if (Paints) TBaseInputElement::FillBackground(DI);
}

void TInputElement::UpdateControls()
{
  TBaseInputElement::UpdateControls();
  if (!LineBlocks || LineBlocks->Empty()) return;
  SurfaceScale = Document->Surface->ScaleFactor;
  if (!FControl) return;
  const TRect R = FControl.Get()->BoundsRect();
  FControl.Place(*this, FInnerWidth, R.Bottom - R.Top);
  OuterRect.Bottom = OuterRect.Top + MarginTop + BorderTop + PaddingTop + FControl.CssHeight(*this) + PaddingBottom +
                     BorderBottom + MarginBottom;
  FControl.ShowIf(Visible());
}

void TInputElement::HideControls()
{
  TBaseInputElement::HideControls();
  FControl.ShowIf(false);
}

void TInputElement::DoMouseDown(int X, int Y, bool Down, bool& Ignore, TShiftState Shift)
{
  TBaseInputElement::DoMouseDown(X, Y, Down, Ignore, Shift);
  if (Down || HasAttribute(u"readonly")) return;
  if ((InputType == itCheck || InputType == itRadio) && !GetDisabled()) {
    SetChecked(InputType == itRadio || !Checked());
    Document->Changed = Document->NeedRepaint = true;
  } else if (FControl) {
    FControl.Get()->SetFocus();
  }
}

void TInputElement::StoreChecked(bool Value)
{
  if (Value) {
    Flags.Include(efChecked);
    THtmlNode::SetAttribute(u"checked", u"true");
  } else {
    Flags.Exclude(efChecked);
    if (THtAttributes* A = Attributes()) A->ClearAttr(u"checked");
  }
  SetPseudoClass(pcChecked, Value, false);
}

void TInputElement::SetChecked(bool Value)
{
  StoreChecked(Value);
  if (Value && InputType == itRadio && Document) {
    // The group by comparing names, never by a query built from the name.
    const String Name = GetAttribute(u"name");
    for (TElement* E = Document->NextElement(); E; E = E->NextElement()) {
      auto* Other = dynamic_cast<TInputElement*>(E);
      if (Other && Other != this && Other->Checked() && Other->GetAttribute(u"name") == Name) Other->SetChecked(false);
    }
  }
  ControlChange();
}

String TInputElement::GetValue()
{
  if (FControl) return FControl.Get()->Text();
  if (InputType == itCheck || InputType == itRadio) return Checked() ? u"true" : u"false";
  return GetAttribute(u"value");
}

void TInputElement::SetValue(StringView Value)
{
  if (FControl) {
    const String Type = GetAttribute(u"type");
    if ((Type == u"date" || Type == u"time") && !IsIsoDateOrTime(Value, Type == u"time"))
      throw qvx::EConvertError(u"'" + String(Value) + u"' is not a valid " + Type);
    FControl.Get()->SetText(Value);
  }
  SetAttribute(u"value", Value);
}

bool TInputElement::GetDisabled() const
{
  return InputType == itText && FControl ? !FControl.Get()->Enabled() : FDisabled;
}

void TInputElement::SetDisabled(bool Value)
{
  FDisabled = Value;
  if (InputType == itText && FControl) FControl.Get()->SetEnabled(!Value);
  if (Document) Document->Repaint();
}

void TInputElement::ControlChange()
{
  RunImmediateEvent(u"change");
  StyleChanged(true);
  if (!Document) return;
  if (InputType != itText)
    Document->Repaint();
  else if (FControl)
    SetAttribute(u"value", FControl.Get()->Text());
}

void TInputElement::ControlEnter()
{
  SetPseudoClass(pcFocus, true, false);
  for (TElement* P = Parent(); P; P = P->Parent()) P->SetPseudoClass(pcFocusWithin, true, false);
  RunEvent(u"mouseup", {});
  Document->DoOnClick(*this, {});
  if (Document->OnControlMouseUp) Document->OnControlMouseUp(this);
  Document->Repaint();
  RunImmediateEvent(u"focus");
}

void TInputElement::ControlExit()
{
  SetPseudoClass(pcFocus, false, false);
  for (TElement* P = Parent(); P; P = P->Parent()) P->SetPseudoClass(pcFocusWithin, false, false);
  Document->Repaint();
  RunImmediateEvent(u"blur");
}

// ---------------------------------------------------------------- THtLabelElement

TElement* THtLabelElement::Target()
{
  if (const String For = GetAttribute(u"for"); !For.empty()) return Document ? Document->GetElementbyId(For) : nullptr;
  for (TElement* E = NextElement(); E && E->HasAsParent(this); E = E->NextElement())
    if (E->Tag() == u"input") return E;
  return nullptr;
}

void THtLabelElement::StyleChanged(bool ForceRecalc)
{
  TElement::StyleChanged(ForceRecalc);
  if (Document) Document->NeedRepaint = true;
}

void THtLabelElement::DoMouseDown(int X, int Y, bool Down, bool& Ignore, TShiftState Shift)
{
  TElement* T = Target();
  if (T && T->Style() && Down != T->Style()->CurrentPC.Has(pcActive)) {
    const TRectF R = T->Rects(0);
    T->DoMouseDown(Round(T->GetRealLeft() + R.Left), Round(T->GetRealTop() + R.Top), Down, Ignore, Shift);
  }
  TElement::DoMouseDown(X, Y, Down, Ignore, Shift);
}

// ---------------------------------------------------------------- TFieldSetElement

void TFieldSetElement::CalcBoxes(TFlow* Flow)
{
  if (!FLegendLooked) {
    FLegendLooked = true;
    for (int i = 0; i < Count() && !Legend; ++i)
      if (ChildAt(i)->Tag() == u"legend") Legend = ChildAt(i);
  }
  TElement::CalcBoxes(Flow);
}

void TFieldSetElement::DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI)
{
  if (Legend) {
    THtDrawInfo Inner = DI;
    float AX = Inner.ACX, AY = Inner.ACY;
    OffsetToClient(Inner.CX, Inner.CY, AX, AY);
    Legend->Draw(SelfFlow.get(), Inner);
  }
  TElement::DrawInnerElements(Flow, DI);
}

void TFieldSetElement::LegendGap(float& Start, float& End)
{
  const TBaseElementStyle& LS = *Legend->Style();
  const float W = Legend->CalcWidth();
  if (!LS.Left().GetAuto()) {
    Start = static_cast<float>(LS.Left().GetPxInt());
    End = Start + W;
    return;
  }
  const float P = Style()->CalculatedDirection == cdRTL ? PaddingRight() : PaddingLeft();
  End = FInnerWidth + BorderLeft + P - static_cast<float>(LS.Right().GetPxInt()) + 3;
  Start = End - W - 6;
}

void TFieldSetElement::DrawBorder(const THtDrawInfo& DI)
{
  if (!Legend || !Legend->Style()) {
    TElement::DrawBorder(DI);
    return;
  }
  const TRectF B = BorderRect();
  const TRectF R{B.Left + DI.CX, B.Top + DI.CY, B.Right + DI.CX, B.Bottom + DI.CY};
  float Start = 0, End = 0;
  LegendGap(Start, End);
  const float LH = Legend->OuterRect.Bottom - Legend->OuterRect.Top;
  THtCanvas& Surface = *Document->Surface;
  std::unique_ptr<THtPath> Path = Surface.CreatePath(true);
  Path->MoveTo(R.Left - 100, R.Top - 100);
  Path->LineTo(R.Left + Start, R.Top - 100);
  Path->LineTo(R.Left + Start, R.Top + LH);
  Path->LineTo(R.Left + End, R.Top + LH);
  Path->LineTo(R.Left + End, R.Top - 100);
  Path->LineTo(R.Right + 100, R.Top - 100);
  Path->LineTo(R.Right + 100, R.Bottom + 100);
  Path->LineTo(R.Left - 100, R.Bottom + 100);
  Path->CloseFigure();
  Path->EndPath();
  Surface.SaveState();
  Surface.IntersectClip(*Path);
  TElement::DrawBorder(DI);
  Surface.RestoreState();
}

// ---------------------------------------------------------------- TSelectElement

void TSelectElement::ReadOptions()
{
  SelectedIndex = -1;
  Values.clear();
  Texts.clear();
  DropDown = GetAttribute(u"size").empty();
  for (int i = 0; i < Count(); ++i) {
    TElement& O = *ChildAt(i);
    if (O.Tag() != u"option") continue;
    if (O.HasAttribute(u"selected")) SelectedIndex = static_cast<int>(Values.size());
    Values.push_back(O.GetAttribute(u"value"));
    Texts.push_back(O.GetInnerHTML());
  }
}

void TSelectElement::AfterParse()
{
  TBaseInputElement::AfterParse();
  ReadOptions();
}

void TSelectElement::SetInnerHTML(StringView s)
{
  TBaseInputElement::SetInnerHTML(s);
  ReadOptions();
  if (!FControl) return;
  CalcMaxTextWidth();
  FillControl();
}

void TSelectElement::AddString(StringView AName, StringView AKey)
{
  const String Key = AKey.empty() ? String(AName) : String(AKey);
  Texts.emplace_back(AName);
  Values.push_back(Key);
  if (FControl) FillControl();
  auto* Option = static_cast<TElement*>(AddChild(GetElementClass(u"option", this)));
  Option->SetTag(u"option");
  Option->SetAttribute(u"value", Key);
  Option->SetInnerText(AName);
}

bool TSelectElement::CalcStyle(TCSSStyleSheet& Styles)
{
  const bool Changed = TBaseInputElement::CalcStyle(Styles);
  AddPrintedBorder();
  CalcMaxTextWidth();
  if (FControl) FControl.Get()->SetFrame(!Style()->BorderPresent() && GetAttribute(u"border") != u"0");
  return Changed;
}

void TSelectElement::CalcMaxTextWidth()
{
  THtFont* Font = ElementFontOf();
  MaxTextWidth = 0;
  if (!Font) return;
  for (const String& T : Texts)
    MaxTextWidth =
        std::max(MaxTextWidth, static_cast<int>(std::ceil(Document->Surface->MeasureString(T, *Font, {}, 1, 1, -1))));
}

int TSelectElement::ListLines() const
{
  return std::max(1, LinesAttribute(*this, u"size"));
}

float TSelectElement::AutoWidth()
{
  const TBaseElementStyle& S = *Style();
  if (!S.Width().GetAuto()) return static_cast<float>(S.Width().GetPxInt());
  float W = static_cast<float>(MaxTextWidth + 24);
  if (!S.MaxWidth().GetAuto()) W = std::min(W, static_cast<float>(S.MaxWidth().GetPxInt()));
  return W;
}

void TSelectElement::CreateControl()
{
  DropDown = GetAttribute(u"size").empty();
  if (FControl || !ShowsControls(*this)) return;
  const THtControlKind Kind = DropDown ? hckDropDown : HasAttribute(u"multiple") ? hckMultiList : hckList;
  THtControlOptions O;
  O.ItemCanvasClass = Document->CanvasClass;
  O.ItemResolver = Document->UrlResolver;
  FControl.Create(*this, Kind, O, {[this] { ControlChange(); }, {}, {}});
  if (!FControl) return;
  FControl.Get()->SetFrame(!Style()->BorderPresent() && GetAttribute(u"border") != u"0");
  FillControl();
  const float Scale = Document->Surface->ScaleFactor;
  const int Height = DropDown ? FControl.Get()->BoundsRect().Bottom - FControl.Get()->BoundsRect().Top
                              : Round(static_cast<float>(FontPx() * ListLines()) * Scale);
  FControl.Place(*this, AutoWidth(), Height);
}

void TSelectElement::FillControl()
{
  IHtItemsControl& C = *Control();
  C.SetItems(Texts);
  if (!DropDown && HasAttribute(u"multiple")) {
    for (int i = 0, j = 0; i < Count(); ++i)
      if (ChildAt(i)->Tag() == u"option") C.SetSelected(j++, ChildAt(i)->HasAttribute(u"selected"));
  } else if (SelectedIndex != -1) {
    C.SetItemIndex(SelectedIndex);
  }
}

bool TSelectElement::GetIntrinsicSize(int& W, int& H, bool& KeepAspect)
{
  KeepAspect = false;
  if (!FControl) {
    // Sized as the printed text: the widest option and one line.
    W = Round(AutoWidth());
    H = FontPx() + 4;
    return true;
  }
  FControl.CssSize(*this, W, H);
  H += 2;
  return true;
}

void TSelectElement::CalcBoxes(TFlow* Flow)
{
  CreateControl();
  TBaseInputElement::CalcBoxes(Flow);
  if (LineBlocks && !LineBlocks->Empty()) {
    THtLineBlock& B = LineBlocks->GetBlock(0);
    B.Ascent = (B.LogicalHeight - 4) * 0.7f + 2;
  }
}

void TSelectElement::DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI)
{
  (void)Flow;
  if (!Document->Paged || Style()->ZIndex != DI.ZIndex) return;
  float X = DI.CX, Y = DI.CY, AX = DI.ACX, AY = DI.ACY;
  OffsetToClient(X, Y, AX, AY);
  DrawValueText(GetDisplayValue(), {X + 1, Y + 1, X + 1 + FInnerWidth, Y + 1 + FInnerHeight});
}

void TSelectElement::UpdateControls()
{
  TBaseInputElement::UpdateControls();
  if (!FControl || !LineBlocks || LineBlocks->Empty()) return;
  FControl.UpdateFont(*this);
  const TRect R = FControl.Get()->BoundsRect();
  FControl.Place(*this, FInnerWidth, R.Bottom - R.Top);
  FControl.ShowIf(Visible());
}

void TSelectElement::HideControls()
{
  TBaseInputElement::HideControls();
  FControl.ShowIf(false);
}

String TSelectElement::GetValue()
{
  if (!FControl) return {};
  const IHtItemsControl& C = *Control();
  const int Count = static_cast<int>(Values.size());
  if (!DropDown && HasAttribute(u"multiple")) {
    String Joined;
    for (int i = 0; i < Count; ++i)
      if (C.Selected(i)) Joined += (Joined.empty() ? u"" : u",") + Values[i];
    return Joined;
  }
  const int i = C.ItemIndex();
  String V = i >= 0 && i < Count ? Values[i] : String();
  if (!V.empty()) return V;
  if (DropDown || i < 0 || i >= static_cast<int>(Texts.size())) return C.Text();
  return Texts[i];
}

void TSelectElement::SetValue(StringView Value)
{
  const auto Found = std::find(Values.begin(), Values.end(), Value);
  SelectedIndex = Found == Values.end() ? -1 : static_cast<int>(Found - Values.begin());
  if (FControl && DropDown) Control()->SetItemIndex(SelectedIndex);
}

bool TSelectElement::GetDisabled() const
{
  return FControl && !FControl.Get()->Enabled();
}

void TSelectElement::SetDisabled(bool Value)
{
  if (FControl) FControl.Get()->SetEnabled(!Value);
}

String TSelectElement::GetDisplayValue()
{
  return SelectedIndex >= 0 && SelectedIndex < static_cast<int>(Texts.size()) ? Texts[SelectedIndex] : String();
}

void TSelectElement::ControlChange()
{
  RunImmediateEvent(u"change");
  StyleChanged(true);
  const String V = GetValue();
  for (int i = 0; i < Count(); ++i) {
    TElement& O = *ChildAt(i);
    if (O.Tag() != u"option") continue;
    if (THtAttributes* A = O.Attributes()) A->ClearAttr(u"selected");
    if (O.GetAttribute(u"value") == V) O.SetAttribute(u"selected", u"true");
  }
  if (Document) Document->Repaint();
}

// ---------------------------------------------------------------- TTextAreaElement

void TTextAreaElement::ParseAttribute(StringView Param, StringView Value)
{
  TBaseInputElement::ParseAttribute(Param, Value);
  if (Param == u"cols") Cols = LinesAttribute(*this, u"cols");
  if (Param == u"rows") Rows = LinesAttribute(*this, u"rows");
}

float TTextAreaElement::BoxWidth() const
{
  return static_cast<float>(FontPx() * Cols) * 0.5f;
}

float TTextAreaElement::BoxHeight() const
{
  return static_cast<float>(FontPx() * Rows);
}

String TTextAreaElement::ChildText() const
{
  String Text;
  for (int i = 0; i < Count(); ++i)
    if (ChildAt(i)->IsText()) Text += ChildAt(i)->TextContent();
  return Text;
}

void TTextAreaElement::CreateControl()
{
  if (FControl || !ShowsControls(*this)) return;
  THtControlOptions O;
  O.VerticalScrollBar = Style()->OverflowY() != eoHidden;
  FControl.Create(*this, hckMemo, O, {[this] { RunImmediateEvent(u"change"); }, {}, {}});
  if (!FControl) return;
  IHtControl& C = *FControl.Get();
  C.SetFrame(GetAttribute(u"border") != u"0");
  C.SetText(ChildText());
  const TRect R = C.BoundsRect();
  const float W = HasAttribute(u"cols") ? BoxWidth() : ContentWidth;
  const int H = HasAttribute(u"rows") ? Document->Surface->Scale(BoxHeight()) : R.Bottom - R.Top;
  FControl.Place(*this, W, H);
}

bool TTextAreaElement::GetIntrinsicSize(int& W, int& H, bool& KeepAspect)
{
  KeepAspect = false;
  if (!FControl) {
    W = H = 0;
    return true;
  }
  FControl.CssSize(*this, W, H);
  H += 2;
  return true;
}

void TTextAreaElement::CalcBoxes(TFlow* Flow)
{
  CreateControl();
  TBaseInputElement::CalcBoxes(Flow);
}

void TTextAreaElement::UpdateControls()
{
  TBaseInputElement::UpdateControls();
  if (!FControl) return;
  FControl.UpdateFont(*this);
  const TRect R = FControl.Get()->BoundsRect();
  FControl.Place(*this, FInnerWidth, R.Bottom - R.Top);
  FControl.ShowIf(Visible() && Style()->CalculatedOpacity != 0);
}

void TTextAreaElement::HideControls()
{
  TBaseInputElement::HideControls();
  FControl.ShowIf(false);
}

String TTextAreaElement::GetValue()
{
  return FControl ? FControl.Get()->Text() : String();
}

void TTextAreaElement::SetValue(StringView Value)
{
  if (FControl) FControl.Get()->SetText(Value);
}

bool TTextAreaElement::GetDisabled() const
{
  return FControl && !FControl.Get()->Enabled();
}

void TTextAreaElement::SetDisabled(bool Value)
{
  if (FControl) FControl.Get()->SetEnabled(!Value);
}

// ---------------------------------------------------------------- TControlElement

TControlElement::TControlElement()
{
  Style()->FDisplay = dsInlineBlock;
}

void TControlElement::ParseAttribute(StringView Param, StringView Value)
{
  TElement::ParseAttribute(Param, Value);
  if (Param == u"name") Name = Value;
}

void TControlElement::CalcChildBoxes(TFlow* Flow)
{
  (void)Flow;
}

void TControlElement::CalcBoxes(TFlow* Flow)
{
  if (Flags.Has(efDestroying)) return;
  if (!FControl && Document && !Document->Paged && Document->OnCreateControl) {
    FControl.Adopt(*this, Document->OnCreateControl(Document, this));
    if (FControl) ControlHeight = Round(FControl.CssHeight(*this));
  }
  TElement::CalcBoxes(Flow);
}

bool TControlElement::GetIntrinsicSize(int& W, int& H, bool& KeepAspect)
{
  KeepAspect = false;
  if (!FControl) return false;
  FControl.CssSize(*this, W, H);
  return true;
}

void TControlElement::UpdateControls()
{
  TElement::UpdateControls();
  if (!FControl) return;
  FControl.UpdateFont(*this);
  if (!Style()->Height().GetAuto()) ControlHeight = Style()->Height().GetPxInt();
  FControl.Place(*this, FInnerWidth, Document->Surface->Scale(static_cast<float>(ControlHeight)));
  FControl.ShowIf(true);
}

void TControlElement::HideControls()
{
  TElement::HideControls();
  FControl.ShowIf(false);
}

// ---------------------------------------------------------------- registration

void RegisterFormElementClasses()
{
  TElementClasses& Registry = TElementClasses::Global();
  Registry.RegisterElementClass(u"frameset", &CreateNodeOf<TFrameSetElement>);
  Registry.RegisterElementClass(u"frame", &CreateNodeOf<TFrameElement>);
  Registry.RegisterElementClass(u"label", &CreateNodeOf<THtLabelElement>);
  Registry.RegisterElementClass(u"!", &CreateNodeOf<THtCommentElement>);
  Registry.RegisterElementClass(u"fieldset", &CreateNodeOf<TFieldSetElement>);
  Registry.RegisterElementClass(u"input", &CreateNodeOf<TInputElement>);
  Registry.RegisterElementClass(u"select", &CreateNodeOf<TSelectElement>);
  Registry.RegisterElementClass(u"textarea", &CreateNodeOf<TTextAreaElement>);
  Registry.RegisterElementClass(u"control", &CreateNodeOf<TControlElement>);
}

}  // namespace html
