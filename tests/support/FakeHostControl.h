#pragma once
// A host control for engine tests: its scroll bars and form controls only
// keep what they are told (every move is counted) and the test plays the
// user on them; its methods are the ones the test registers.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "html/layout/htHostControl.h"

namespace qvx::testing {

class TFakeScrollBar : public html::IHtScrollBar {
public:
  TFakeScrollBar(html::TScrollBarKind AKind, std::function<void()> AOnChange)
      : Kind(AKind), FOnChange(std::move(AOnChange))
  {
  }
  void SetRange(int AMax, int APageSize, int ALargeChange) override
  {
    Max = AMax, PageSize = APageSize, LargeChange = ALargeChange;
  }
  int Position() const override { return FPosition; }
  void SetPosition(int Value) override { FPosition = Value; }
  TRect BoundsRect() const override { return FBounds; }
  void SetBoundsRect(const TRect& Value) override
  {
    FBounds = Value;
    ++Moves;
  }
  void SetVisible(bool Value) override { Visible = Value; }

  // The user drags the thumb to Value.
  void UserScroll(int Value)
  {
    FPosition = Value;
    FOnChange();
  }

  const html::TScrollBarKind Kind;
  int Max = 0, PageSize = 0, LargeChange = 1;
  bool Visible = false;
  int Moves = 0;

private:
  std::function<void()> FOnChange;
  int FPosition = 0;
  TRect FBounds;
};

// A form control that keeps its state; a new one is 100 x 22 device px.
class TFakeControl : public html::IHtItemsControl {
public:
  TFakeControl(html::THtControlKind AKind, html::THtControlOptions AOptions, html::THtControlEvents AEvents)
      : Kind(AKind), Options(std::move(AOptions)), Events(std::move(AEvents))
  {
  }
  TRect BoundsRect() const override { return FBounds; }
  void SetBoundsRect(const TRect& Value) override
  {
    FBounds = Value;
    ++Moves;
  }
  bool Visible() const override { return FVisible; }
  void SetVisible(bool Value) override { FVisible = Value; }
  bool Enabled() const override { return FEnabled; }
  void SetEnabled(bool Value) override { FEnabled = Value; }
  bool Focused() const override { return FFocused; }
  void SetFocus() override { FFocused = true; }
  String FontFamily() const override { return FFamily; }
  int FontPointSize() const override { return FPoints; }
  void SetFont(StringView Family, int PointSize) override
  {
    FFamily = Family;
    FPoints = PointSize;
  }
  void SetColors(std::uint32_t AText, std::uint32_t ABackground) override
  {
    TextColor = AText, Background = ABackground;
  }
  void SetFrame(bool Value) override { Frame = Value; }
  String Text() const override { return FText; }
  void SetText(StringView Value) override { FText = Value; }
  void SetItems(const std::vector<String>& AItems) override
  {
    Items = AItems;
    FSelected.assign(Items.size(), false);
  }
  int ItemIndex() const override { return FItemIndex; }
  void SetItemIndex(int Value) override
  {
    FItemIndex = Value;
    if (Value >= 0 && Value < static_cast<int>(Items.size())) FText = Items[Value];
  }
  bool Selected(int Index) const override
  {
    return Index >= 0 && Index < static_cast<int>(FSelected.size()) && FSelected[Index];
  }
  void SetSelected(int Index, bool Value) override
  {
    if (Index >= 0 && Index < static_cast<int>(FSelected.size())) FSelected[Index] = Value;
  }

  // The user types Value.
  void UserType(StringView Value)
  {
    FText = Value;
    if (Events.OnChange) Events.OnChange();
  }
  // The user picks the item (in a list of several, adds it).
  void UserPick(int Index)
  {
    if (Kind == html::hckMultiList)
      SetSelected(Index, true);
    else
      SetItemIndex(Index);
    if (Events.OnChange) Events.OnChange();
  }

  const html::THtControlKind Kind;
  const html::THtControlOptions Options;
  html::THtControlEvents Events;
  std::vector<String> Items;
  std::uint32_t TextColor = 0, Background = 0;
  bool Frame = true;
  int Moves = 0;

private:
  TRect FBounds{0, 0, 100, 22};
  bool FVisible = true, FEnabled = true, FFocused = false;
  String FFamily, FText;
  int FPoints = 0, FItemIndex = -1;
  std::vector<bool> FSelected;
};

class TFakeHostControl : public html::IHtHostControl {
public:
  explicit TFakeHostControl(int AThickness = 17) : Thickness(AThickness) {}
  std::unique_ptr<html::IHtScrollBar> CreateScrollBar(html::TScrollBarKind Kind,
                                                      std::function<void()> OnChange) override
  {
    ++BarsMade;
    auto Bar = std::make_unique<TFakeScrollBar>(Kind, std::move(OnChange));
    (Kind == html::sbVertical ? LastVBar : LastHBar) = Bar.get();
    return Bar;
  }
  int ScrollBarSize() const override { return Thickness; }
  html::THtHostMethod FindMethod(StringView Name) const override { return Methods.Find(Name); }
  int Cursor() const override { return FCursor; }
  void SetCursor(int Value) override
  {
    FCursor = Value;
    ++CursorChanges;
  }

  std::unique_ptr<html::IHtControl> CreateFormControl(html::THtControlKind Kind, const html::THtControlOptions& Options,
                                                      html::THtControlEvents Events) override
  {
    auto Control = std::make_unique<TFakeControl>(Kind, Options, std::move(Events));
    Controls.push_back(Control.get());
    return Control;
  }

  const int Thickness;
  int BarsMade = 0;
  // The form controls made, in order; each lives as long as its element.
  std::vector<TFakeControl*> Controls;
  // The bars made last; they live as long as their holder.
  TFakeScrollBar* LastHBar = nullptr;
  TFakeScrollBar* LastVBar = nullptr;
  html::THtHostMethods Methods;
  int CursorChanges = 0;

private:
  int FCursor = 0;
};

}  // namespace qvx::testing
