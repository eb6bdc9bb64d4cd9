#pragma once
// An element of a small tree whose declarations reach its computed style the
// way the cascade hands them over: each rule's compiled declarations enter a
// weight list (later rules weigh more) and MergeProps installs them and runs
// their hooks. It records what the style asks of the node.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSParser.h"
#include "html/css/htCSSStyleSheet.h"

namespace qvx::testing {

class TMergeElement final : public html::IStyledElement {
public:
  explicit TMergeElement(TMergeElement* parent = nullptr, StringView tag = u"div")
      : FParent(parent), FTag(tag)
  {
    FStyle.FElement = this;
  }

  // Each text is the declarations of one rule, lightest first; the style is
  // reset, takes over the parent's inherited fields and merges them.
  void Cascade(std::initializer_list<StringView> rules)
  {
    FStyle.Reset(false);
    if (FParent) FStyle.Inherit(FParent->FStyle);
    FStyle.MergeProps(WeightList(rules), false);
  }
  // Merges the rules on top of the present declarations, as animation frames are.
  void Append(std::initializer_list<StringView> rules) { FStyle.MergeProps(WeightList(rules), true); }

  html::TBaseElementStyle* Style() const override { return &FStyle; }
  html::IStyledElement* ParentElement() const override { return FParent; }
  html::IStyledElement* Container() const override { return FParent; }
  const float* InnerWidth() const override { return &Width; }
  const float* InnerHeight() const override { return &Height; }
  std::uint32_t DefaultTextColor() const override { return 0xFF101010; }
  const html::TCSSTokens* CustomProperty(StringView name) const override
  {
    const auto it = Variables.find(String(name));
    return it == Variables.end() ? nullptr : &it->second;
  }
  const html::TMeasure* RootFontSize() const override { return nullptr; }
  float ViewportWidth() const override { return 0; }
  float ViewportHeight() const override { return 0; }
  float PixelScale() const override { return 1; }
  StringView Tag() const override { return FTag; }
  bool QuirksMode() const override { return Quirks; }
  String DefaultFontFamily() const override { return u"Arial"; }
  void SetCounter(StringView name, int value) override { Counters[String(name)] = value; }
  void IncrementCounter(StringView name) override { ++Counters[String(name)]; }
  void StyleChanged(bool) override { ++Restyles; }

  mutable html::TBaseElementStyle FStyle;
  TMergeElement* FParent;
  String FTag;
  float Width = 0;
  float Height = 0;
  bool Quirks = false;
  std::map<String, html::TCSSTokens> Variables;  // custom properties by name without "--"
  std::map<String, int> Counters;
  int Restyles = 0;

private:
  const html::TCSSWeightList& WeightList(std::initializer_list<StringView> rules)
  {
    FList.Clear();
    std::uint32_t weight = 0;
    for (StringView rule : rules) {
      html::TCSSParser parser{u"a{" + String(rule) + u"}"};
      EXPECT_TRUE(parser.ParseRule());
      FRules.push_back(parser.TakeSection());
      std::uint32_t order = 0;
      for (const html::TCSSValue& value : FRules.back()->CompiledValues) FList.Add(weight, order++, &value);
      ++weight;
    }
    return FList;
  }

  html::TCSSWeightList FList;
  // Every rule stays alive: the saved values of an earlier computation point
  // at its declarations.
  std::vector<std::unique_ptr<html::TCSSSection>> FRules;
};

}  // namespace qvx::testing
