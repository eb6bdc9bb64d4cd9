#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

TElement& ById(THtDocument& Document, StringView Id)
{
  return *static_cast<TElement*>(Document.FindNodebyAttr(u"", u"id", Id));
}

// Elements with the same inline style share the cached sheet while the
// document shares styles; otherwise each parses its own.
TEST(StyleCache, SameInlineStylesShareOneSheetWhileSharingIsOn)
{
  for (const bool Shared : {true, false}) {
    THtDocument Document(&TFixedMetricsCanvas::Class(), false);
    Document.SharedStyles = Shared;
    Document.Parse(
        u"<p id=a style='color:#ff0000'>a</p><p id=b style='color:#ff0000'>b</p>"
        u"<p id=c style='color:#00ff00'>c</p>",
        heUTF16, 0);
    TElement &A = ById(Document, u"a"), &B = ById(Document, u"b"), &C = ById(Document, u"c");
    ASSERT_NE(A.SelfStyleSheet, nullptr);
    EXPECT_EQ(A.SelfStyleSheet == B.SelfStyleSheet, Shared);
    EXPECT_NE(A.SelfStyleSheet, C.SelfStyleSheet);
    EXPECT_EQ(A.Style()->TextColor(), 0xFFFF0000u);
    EXPECT_EQ(B.Style()->TextColor(), 0xFFFF0000u);
    EXPECT_EQ(C.Style()->TextColor(), 0xFF00FF00u);
  }
}

// Documents of two threads styled from the same style texts (a style element
// with a media rule, inline styles) at different widths: each gets its own
// cascade every time. Run under scripts/tsan as well.
TEST(StyleCache, DocumentsOfTwoThreadsShareTheCachedSheets)
{
  const StringView Html =
      u"<style>p {color:#0000ff} @media (max-width: 600px) {p {color:#ff0000}}</style>"
      u"<div style='padding:2px'><p id=p style='margin:3px'>x</p></div>";
  const auto StyleMany = [&](int Width, std::uint32_t Expected, bool& AllRight) {
    for (int Round = 0; Round < 20; ++Round) {
      THtDocument Document(&TFixedMetricsCanvas::Class(), true);
      Document.Parse(Html, heUTF16, 0);
      Document.CalcSize(Width, 300);
      const TElement& P = ById(Document, u"p");
      AllRight = AllRight && P.Style()->TextColor() == Expected && P.Style()->MarginLeft().GetPx() == 3;
    }
  };
  bool PhoneRight = true, DesktopRight = true;
  {
    std::jthread Phone(StyleMany, 360, 0xFFFF0000u, std::ref(PhoneRight));
    std::jthread Desktop(StyleMany, 1200, 0xFF0000FFu, std::ref(DesktopRight));
  }
  EXPECT_TRUE(PhoneRight);
  EXPECT_TRUE(DesktopRight);
}

}  // namespace
}  // namespace html
