#pragma once
// A host control for engine tests: its scroll bars only keep what they are
// told (every move is counted) and the test plays the user on them; its
// methods are the ones the test registers.
#include <functional>
#include <memory>
#include <utility>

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

  const int Thickness;
  int BarsMade = 0;
  // The bars made last; they live as long as their holder.
  TFakeScrollBar* LastHBar = nullptr;
  TFakeScrollBar* LastVBar = nullptr;
  html::THtHostMethods Methods;
  int CursorChanges = 0;

private:
  int FCursor = 0;
};

}  // namespace qvx::testing
