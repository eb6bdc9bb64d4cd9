#pragma once
// A stand-in for the styled node: an element of a small tree whose computed
// style holds the declarations of one rule, with the box metrics, viewport and
// defaults the style asks of its element set by the test.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "html/base/htGraphics.h"
#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSParser.h"

namespace qvx::testing {

class TStyledStub : public html::IStyledElement {
public:
  // The parent is also the container, as for elements in normal flow.
  explicit TStyledStub(TStyledStub* parent = nullptr) : FParent(parent), FContainer(parent)
  {
    FStyle.FElement = this;
  }

  // Installs the compiled declarations of "a{<declarations>}", longhands
  // expanded, heaviest first as the cascade orders them: a later declaration
  // of the rule comes before an earlier one.
  void Declare(StringView declarations) { Install(declarations, &html::TCSSSection::CompiledValues); }
  // The same with the declarations as written, shorthands kept whole, as the
  // element's own presentational declarations may come.
  void DeclareAsWritten(StringView declarations) { Install(declarations, &html::TCSSSection::Values); }

  html::TBaseElementStyle* Style() const override { return &FStyle; }
  html::IStyledElement* ParentElement() const override { return FParent; }
  html::IStyledElement* Container() const override { return FContainer; }
  const float* InnerWidth() const override { return &Width; }
  const float* InnerHeight() const override { return &Height; }
  std::uint32_t DefaultTextColor() const override { return TextColor; }
  const html::TCSSTokens* CustomProperty(StringView name) const override
  {
    if (!Variables) return nullptr;
    const auto it = Variables->find(String(name));
    return it == Variables->end() ? nullptr : &it->second;
  }
  const html::TMeasure* RootFontSize() const override { return nullptr; }
  float ViewportWidth() const override { return OuterRect.Right - OuterRect.Left; }
  float ViewportHeight() const override { return OuterRect.Bottom - OuterRect.Top; }
  float PixelScale() const override { return Scale; }
  const float* ViewportWidthRef() const override { return &ViewportW; }
  const float* ViewportHeightRef() const override { return &ViewportH; }
  std::uint32_t DefaultBorderColor() const override { return BorderColor; }
  html::THAlign DefaultTextAlign() const override { return TextAlign; }
  bool QuirksMode() const override { return Quirks; }
  float NodeBorderWidth(int side) const override { return Borders[side]; }
  float NodePadding(int side) const override { return Paddings[side]; }
  bool HeightDefinite() const override { return DefiniteHeight; }
  bool IgnorePageBreakInside() const override { return IgnoreBreakInside; }

  mutable html::TBaseElementStyle FStyle;
  TStyledStub* FParent;
  TStyledStub* FContainer;
  float Width = 0;   // the content box
  float Height = 0;
  html::TRectF OuterRect;  // the margin box; its extent is what vw and vh refer to
  float ViewportW = 0;     // the document's viewport
  float ViewportH = 0;
  float Scale = 1;
  float Borders[4] = {};  // top, right, bottom, left
  float Paddings[4] = {};
  std::uint32_t TextColor = 0xFF101010;
  std::uint32_t BorderColor = 0xFF808080;
  html::THAlign TextAlign = html::thStart;
  bool Quirks = false;
  bool DefiniteHeight = false;
  bool IgnoreBreakInside = false;
  const std::map<String, html::TCSSTokens>* Variables = nullptr;

private:
  void Install(StringView declarations, html::TCSSValues html::TCSSSection::*which)
  {
    html::TCSSParser parser{u"a{" + String(declarations) + u"}"};
    EXPECT_TRUE(parser.ParseRule());
    FRule = parser.TakeSection();
    FStyle.FProps.clear();
    FStyle.PropertySet.reset();
    const html::TCSSValues& values = (*FRule).*which;
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
      const html::TCSSValue& value = *it;
      FStyle.FProps.push_back(&value);
      FStyle.PropertySet.set(value.Prop->Id);
    }
  }

  std::unique_ptr<html::TCSSSection> FRule;
};

}  // namespace qvx::testing
