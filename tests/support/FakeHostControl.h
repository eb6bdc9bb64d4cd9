#pragma once
// A host control for engine tests: it makes scroll bars that only keep their
// values, all of the same thickness.
#include <memory>
#include <vector>

#include "html/layout/htHostControl.h"

namespace qvx::testing {

class TFakeScrollBar : public html::IHtScrollBar {
public:
  TFakeScrollBar(html::TScrollBarKind AKind, int Thickness)
      : Kind(AKind), FWidth(AKind == html::sbVertical ? Thickness : 100),
        FHeight(AKind == html::sbVertical ? 100 : Thickness)
  {
  }
  int Max() const override { return FMax; }
  int PageSize() const override { return FPageSize; }
  int LargeChange() const override { return FLargeChange; }
  void SetRange(int AMax, int APageSize, int ALargeChange) override
  {
    FMax = AMax, FPageSize = APageSize, FLargeChange = ALargeChange;
  }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }

  const html::TScrollBarKind Kind;

private:
  int FMax = 100, FPageSize = 0, FLargeChange = 1;
  int FWidth, FHeight;
};

class TFakeHostControl : public html::IHtHostControl {
public:
  explicit TFakeHostControl(int AThickness = 17) : Thickness(AThickness) {}
  std::unique_ptr<html::IHtScrollBar> CreateScrollBar(html::TScrollBarKind Kind) override
  {
    ++BarsMade;
    return std::make_unique<TFakeScrollBar>(Kind, Thickness);
  }
  const int Thickness;
  int BarsMade = 0;
};

}  // namespace qvx::testing
