#pragma once
// The form elements of mail: inputs, labels, fieldsets, selects and text
// areas. Inputs, selects and text areas carry a value and are laid out as
// one replaced box each. On a document shown by a host control, text
// inputs, selects and text areas get a native control of the host over
// their content box; check boxes, radio buttons and buttons are always drawn
// by the canvas. Without a host, or paged, values are painted as text.
#include <memory>
#include <vector>

#include "html/layout/htElement.h"
#include "html/layout/htHostControl.h"

namespace html {

class THtCanvas;
class THtFont;

// The largest size, rows or cols a select or text area is sized by: a mail
// could otherwise ask for a control taller than any surface.
inline constexpr int kMaxFormControlLines = 1000;

// Dates and times are exchanged with controls in HTML's forms: a valid
// yyyy-mm-dd date, or an hh:mm (hh:mm:ss) time.
bool IsIsoDateOrTime(StringView Text, bool Time);

// The native control of an element, owned by it, with what every kind of
// control does the same way: font, placing and showing.
class TFormControl {
public:
  // Made by the document's host; empty without a host, on a paged document
  // or when the host has no control of the kind.
  void Create(TElement& E, THtControlKind Kind, const THtControlOptions& Options, THtControlEvents Events);
  // Takes a control made elsewhere (a control element's).
  void Adopt(TElement& E, std::unique_ptr<IHtControl> AControl);
  IHtControl* Get() const { return FControl.get(); }
  explicit operator bool() const { return FControl != nullptr; }
  // The font family and size of the element's style, scaled for the canvas;
  // each set only when it differs.
  void UpdateFont(const TElement& E) const;
  // Moves the control over the content box (device px on the host) when it
  // is more than 1 px off; Width in CSS px, Height in device px.
  void Place(const TElement& E, float Width, int Height) const;
  // Shows the control while Show holds, hides it otherwise.
  void ShowIf(bool Show) const;
  // The control's height in CSS px.
  float CssHeight(const TElement& E) const;
  // Its width and height in whole CSS px.
  void CssSize(const TElement& E, int& W, int& H) const;

private:
  std::unique_ptr<IHtControl> FControl;
};

// The base of the value-carrying form elements.
class TBaseInputElement : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TBaseInputElement>; }
  bool IsReplacedElement() const override { return true; }
  // Stands in a line as one box.
  bool CalcStyle(TCSSStyleSheet& Styles) override;

  virtual String GetValue() { return {}; }
  virtual void SetValue(StringView Value) { (void)Value; }
  virtual bool GetDisabled() const { return false; }
  virtual void SetDisabled(bool Value) { (void)Value; }
  virtual String GetDisplayValue() { return GetValue(); }

protected:
  // On a paged document, an element without a CSS border and whose border
  // attribute is not "0" gets the printed form's gray frame.
  void AddPrintedBorder();
  // The value text drawn with the element's font and colour into R.
  void DrawValueText(StringView Text, const TRectF& R) const;
  // The style's font on the surface; nil outside a document.
  THtFont* ElementFontOf() const;
  // The font size in whole CSS px.
  int FontPx() const;
};

enum TInputType { itText, itCheck, itRadio, itButton };

class TInputElement : public TBaseInputElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TInputElement>; }

  TInputType InputType = itText;
  // The canvas scale at the last placing of the control.
  float SurfaceScale = 1;

  IHtControl* Control() const { return FControl.Get(); }
  bool Checked() const { return Flags.Has(efChecked); }
  // Checking a radio button unchecks the others of its name; both run the
  // change handling.
  void SetChecked(bool Value);
  bool Focused() const { return FControl && FControl.Get()->Focused(); }
  // The caption of a button: the text content.
  String Caption();

  void ParseAttribute(StringView Param, StringView Value) override;
  bool CalcStyle(TCSSStyleSheet& Styles) override;
  void StyleChanged(bool ForceRecalc) override;
  bool GetIntrinsicSize(int& W, int& H, bool& KeepAspect) override;
  void CalcBoxes(TFlow* Flow) override;
  void DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI) override;
  void FillBackground(const THtDrawInfo& DI) override;
  void UpdateControls() override;
  void HideControls() override;
  void DoMouseDown(int X, int Y, bool Down, bool& Ignore, TShiftState Shift) override;

  String GetValue() override;
  void SetValue(StringView Value) override;
  bool GetDisabled() const override;
  void SetDisabled(bool Value) override;

  // The control's change, focus and blur: the script events, the focus
  // pseudo-classes and a repaint.
  void ControlChange();
  void ControlEnter();
  void ControlExit();

private:
  void CreateControl();
  void UpdateControlStyle();
  // The state flag and attribute only.
  void StoreChecked(bool Value);
  // A box by the canvas's face painter.
  using TFacePainter = void (THtCanvas::*)(const TRectF&, int, bool, bool, bool, bool);
  void DrawFace(TFacePainter Painter, const TRectF& R);
  void DrawCaption(const TRectF& R);

  TFormControl FControl;
  bool FDisabled = false;
  bool FCheckedSeen = false;  // a checked attribute was parsed
};

// A label forwards clicks to its input: the one its for attribute names,
// else the first input inside it.
class THtLabelElement : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<THtLabelElement>; }
  TElement* Target();
  void StyleChanged(bool ForceRecalc) override;
  void DoMouseDown(int X, int Y, bool Down, bool& Ignore, TShiftState Shift) override;
};

// A fieldset leaves its border open behind its legend.
class TFieldSetElement : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TFieldSetElement>; }
  // The first child element tagged legend, looked up once; not owned.
  TElement* Legend = nullptr;

  void CalcBoxes(TFlow* Flow) override;
  void DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI) override;
  void DrawBorder(const THtDrawInfo& DI) override;
  // Where the border is left open, from the border box's left edge.
  void LegendGap(float& Start, float& End);

private:
  bool FLegendLooked = false;
};

class TSelectElement : public TBaseInputElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSelectElement>; }

  bool DropDown = true;  // no size attribute
  // Per option, in order: its value and its inner HTML; Options the nodes
  // (nil for lines added by AddString before the node exists).
  std::vector<String> Values, Texts;
  int SelectedIndex = -1;  // the option marked selected; -1 none
  int MaxTextWidth = 0;    // the widest option text, CSS px

  IHtItemsControl* Control() const { return static_cast<IHtItemsControl*>(FControl.Get()); }
  // Appends an option of the text, valued AKey (the text when empty).
  void AddString(StringView AName, StringView AKey);

  void AfterParse() override;
  void SetInnerHTML(StringView s) override;
  bool CalcStyle(TCSSStyleSheet& Styles) override;
  bool GetIntrinsicSize(int& W, int& H, bool& KeepAspect) override;
  void CalcBoxes(TFlow* Flow) override;
  void DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI) override;
  void UpdateControls() override;
  void HideControls() override;

  String GetValue() override;
  void SetValue(StringView Value) override;
  bool GetDisabled() const override;
  void SetDisabled(bool Value) override;
  String GetDisplayValue() override;

  // The user's choice becomes the options' selected attributes.
  void ControlChange();

private:
  void ReadOptions();
  void CalcMaxTextWidth();
  void CreateControl();
  void FillControl();
  // The size attribute as lines, within 1 .. kMaxFormControlLines.
  int ListLines() const;
  // The width without a CSS width: the widest option and room for the arrow.
  float AutoWidth();

  TFormControl FControl;
};

class TTextAreaElement : public TBaseInputElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TTextAreaElement>; }

  int Cols = 0, Rows = 0;  // the attributes as numbers; 0 when not numbers

  IHtControl* Control() const { return FControl.Get(); }
  // Cols x half the font size by Rows x the font size, CSS px.
  float BoxWidth() const;
  float BoxHeight() const;
  // The child texts joined.
  String ChildText() const;

  void ParseAttribute(StringView Param, StringView Value) override;
  bool GetIntrinsicSize(int& W, int& H, bool& KeepAspect) override;
  void CalcBoxes(TFlow* Flow) override;
  void UpdateControls() override;
  void HideControls() override;

  String GetValue() override;
  void SetValue(StringView Value) override;
  bool GetDisabled() const override;
  void SetDisabled(bool Value) override;

private:
  void CreateControl();

  TFormControl FControl;
};

// The control element: a control of the host application that the
// document's OnCreateControl hands over, placed in the page.
class TControlElement : public TElement {
public:
  TControlElement();
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TControlElement>; }

  int ControlHeight = -1;  // CSS px; -1 until known
  String Name;             // the name attribute

  IHtControl* Control() const { return FControl.Get(); }
  bool IsReplacedElement() const override { return true; }
  void ParseAttribute(StringView Param, StringView Value) override;
  void CalcBoxes(TFlow* Flow) override;
  // The content (a description of the control) is never laid out.
  void CalcChildBoxes(TFlow* Flow) override;
  bool GetIntrinsicSize(int& W, int& H, bool& KeepAspect) override;
  void UpdateControls() override;
  void HideControls() override;

private:
  TFormControl FControl;
};

// The form tags' classes, after the document's defaults.
void RegisterFormElementClasses();

}  // namespace html
