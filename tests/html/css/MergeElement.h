#pragma once
// The stub element whose declarations reach its computed style the way the
// cascade hands them over: each rule's compiled declarations enter a weight
// list (later rules weigh more) and MergeProps installs them and runs their
// hooks. It records what the style asks of the node.
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "html/css/htCSSStyleSheet.h"
#include "support/StyledStub.h"

namespace qvx::testing {

class TMergeElement final : public TStyledStub {
public:
  explicit TMergeElement(TMergeElement* parent = nullptr, StringView tag = u"div") : TStyledStub(parent), FTag(tag)
  {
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

  StringView Tag() const override { return FTag; }
  void SetCounter(StringView name, int value) override { Counters[String(name)] = value; }
  void IncrementCounter(StringView name) override { ++Counters[String(name)]; }
  void StyleChanged(bool) override { ++Restyles; }

  String FTag;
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
