#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/base/htFastString.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htImage.h"
#include "html/image/htPNG.h"
#include "html/layout/htDocument.h"
#include "html/layout/htImageElement.h"
#include "support/FixedMetricsCanvas.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// A user resize in crop mode keeps the part of the picture inside the sizing
// rectangle, as a PNG data: source; one within a pixel of the box changes
// nothing.
TEST(ImageCrop, ACroppedImageBecomesAPngOfThePartKept)
{
  InitImageUnits();
  std::ifstream file(qvx::testing::FixturePath("image/png/wide-400x100.png"), std::ios::binary);
  const std::string png{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const String src = u"data:image/png;base64," + qvx::Utf8ToString(RawToBase64(png));
  struct Case {
    const char16_t* Style;
    int Handle, UserWidth;
    int Width, Height;  // of the picture afterwards
  };
  const Case cases[] = {
      {u"", 4, 200, 200, 100},                 // the right half
      {u"width:200px", 4, 100, 200, 100},      // a scaled box crops picture pixels
      {u"", 5, 399, 400, 100},                 // within a pixel: left alone
  };
  for (const Case& c : cases) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<body style='margin:0'><img id=i style='" + String(c.Style) + u"' src='" + src + u"'></body>", heUTF16, 0);
    D.CalcStyle(D.Styles);
    D.CalcSize(800, 400);
    auto& I = *static_cast<TImageElement*>(D.FindNodebyAttr(u"", u"id", u"i"));
    ASSERT_NE(I.HI, nullptr);
    D.SizingElement = &I;
    D.SizingHandle = c.Handle;
    D.PendingUserWidth = c.UserWidth;
    D.ImageCrop = true;
    D.NeedRecalc = false;
    I.ApplyUserSize();
    const std::string Label = qvx::StringToUtf8(c.Style) + " " + std::to_string(c.UserWidth);
    ASSERT_NE(I.HI, nullptr) << Label;
    EXPECT_EQ(I.HI->Width, c.Width) << Label;
    EXPECT_EQ(I.HI->Height, c.Height) << Label;
    if (c.Width == 400) {
      EXPECT_FALSE(D.NeedRecalc) << Label;
      continue;
    }
    EXPECT_TRUE(D.NeedRecalc) << Label;
    EXPECT_EQ(I.InlinePrefix, u"data:image/png;base64,") << Label;
    THtBitmapData part;
    ASSERT_TRUE(ReadPNG(I.HI->GetBytes(), part)) << Label;
    EXPECT_EQ(part.Width(), 200) << Label;
    EXPECT_EQ(part.Height(), 100) << Label;
    // The fixture's right half is blue.
    EXPECT_EQ(part.GetPixel(0, 0) & 0xFFFFFF, 0x0000FFu) << Label;
    EXPECT_EQ(part.GetPixel(199, 99) & 0xFFFFFF, 0x0000FFu) << Label;
    // Serialised with the cropped picture as its source.
    TFastString FS(256);
    I.FastInnerHTML(FS);
    EXPECT_NE(FS.AsString().find(I.Url), String::npos) << Label;
  }
}

}  // namespace
}  // namespace html
