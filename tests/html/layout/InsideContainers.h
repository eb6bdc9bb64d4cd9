#pragma once
// Checks that a laid-out tree keeps its boxes where CSS puts them: inside
// their container's content box.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "html/layout/htElement.h"

namespace qvx::testing {

// The tag, id and class of the element, to name it in a failure.
inline std::string DescribeElement(const html::TElement& E)
{
  std::string r = qvx::StringToUtf8(E.Tag());
  const html::String Id = E.GetAttribute(u"id");
  const html::String Class = E.GetAttribute(u"class");
  if (!Id.empty()) r += "#" + qvx::StringToUtf8(Id);
  if (!Class.empty()) r += "." + qvx::StringToUtf8(Class);
  return r;
}

// Every in-flow block-level box and every flex item lies inside its
// container's content box horizontally, and vertically too where the
// container's height follows its content. Floats and positioned boxes are
// checked horizontally only. A table's rows lie in the table's content box
// (their groups draw through them); cells lie in their rows.
inline void ExpectInsideContainers(const html::TElement& E)
{
  const bool Group = E.Style() && E.Style()->FDisplay == html::dsTableRowGroup && E.ContainerElement();
  const html::TElement& Box = Group ? *E.ContainerElement() : E;
  for (int i = 0; i < E.Count(); ++i) {
    const html::TElement& Child = *E.ChildAt(i);
    if (Child.IsText() || !Child.Style()) continue;
    const html::TBaseElementStyle& S = *Child.Style();
    const bool InlineLevel = S.FDisplay == html::dsInline && !Child.IsFlexItem();
    if (S.FDisplay == html::dsNone || InlineLevel || Child.ContainerNode() != &E) {
      ExpectInsideContainers(Child);
      continue;
    }
    const html::TRectF B = Child.BorderRect();
    const std::string Name = DescribeElement(Child) + " in " + DescribeElement(E);
    EXPECT_GE(B.Left, -0.01f) << Name;
    EXPECT_LE(B.Right, Box.FInnerWidth + 0.01f) << Name;
    const bool InFlow = S.FPosition == html::epStatic && S.Float() == html::fNone;
    if (InFlow && !Box.HeightDefinite()) {
      EXPECT_GE(B.Top, -0.01f) << Name;
      EXPECT_LE(B.Bottom, Box.FInnerHeight + 0.01f) << Name;
    }
    ExpectInsideContainers(Child);
  }
}

}  // namespace qvx::testing
