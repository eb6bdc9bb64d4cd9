#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/layout/htDocument.h"
#include "html/layout/htImageElement.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;
using qvx::testing::TFixedMetricsImage;

String PngDataUrl(int width, int height)
{
  return u"data:image/png;base64," + qvx::Utf8ToString(RawToBase64(TFixedMetricsImage::PngHeader(width, height)));
}

class ImageElement : public ::testing::Test {
protected:
  void Layout(StringView html)
  {
    Document.Parse(html, heUTF16, 0);
    Document.CalcStyle(Document.Styles);
    Document.CalcSize(500, 400);
  }

  TImageElement& Image(StringView id)
  {
    auto* image = dynamic_cast<TImageElement*>(Document.FindNodebyAttr(u"", u"id", id));
    EXPECT_NE(image, nullptr) << qvx::StringToUtf8(id);
    return *image;
  }

  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
};

TEST_F(ImageElement, BoxFollowsTheNaturalSizeAndTheStyle)
{
  struct Case {
    const char16_t* Attributes;
    float Width, Height;
  };
  const Case cases[] = {
      {u"", 200, 100},
      {u"style='width:100px'", 100, 50},
      {u"style='max-width:80px'", 80, 40},
      {u"style='width:100px;max-width:80px'", 80, 40},
      {u"style='height:25px'", 50, 25},
      {u"style='max-height:20px'", 40, 20},
      {u"style='width:30px;height:30px'", 30, 30},
      {u"width=100", 100, 50},
      {u"style='zoom:2'", 400, 200},
  };
  const String src = PngDataUrl(200, 100);
  for (const Case& c : cases) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<body style='margin:0'><img id=i src='" + src + u"' " + c.Attributes + u"></body>", heUTF16, 0);
    D.CalcStyle(D.Styles);
    D.CalcSize(500, 400);
    const auto& I = *static_cast<TElement*>(D.FindNodebyAttr(u"", u"id", u"i"));
    EXPECT_FLOAT_EQ(I.FInnerWidth, c.Width) << qvx::StringToUtf8(c.Attributes);
    EXPECT_FLOAT_EQ(I.FInnerHeight, c.Height) << qvx::StringToUtf8(c.Attributes);
    EXPECT_FLOAT_EQ(I.CalcWidth(), c.Width) << qvx::StringToUtf8(c.Attributes);
  }
}

TEST_F(ImageElement, InlineStyleWinsOverTheSizeAttributes)
{
  // As a newsletter scales its images down on a phone (360 px).
  const String Img = u"<img id=i src='" + PngDataUrl(600, 200) + u"' width=600 height=200 style='width:100%;height:auto'>";
  for (const bool Converted : {false, true}) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<body style='margin:0'>" + Img + u"</body>", heUTF16, 0);
    if (Converted) D.ConvertAttributesToStyle();
    D.RecalcStyles();
    D.CalcSize(360, 400);
    const auto& I = *static_cast<TElement*>(D.FindNodebyAttr(u"", u"id", u"i"));
    EXPECT_FLOAT_EQ(I.FInnerWidth, 360) << Converted;
    EXPECT_FLOAT_EQ(I.FInnerHeight, 120) << Converted;
  }
}

TEST_F(ImageElement, StandsInTheLineAsAnInlineBlockOnTheBaseline)
{
  Layout(u"<body style='margin:0'><p id=p style='margin:0'>ab<img id=i src='" + PngDataUrl(40, 30) +
         u"'>cd</p></body>");
  TImageElement& I = Image(u"i");
  EXPECT_EQ(I.Style()->FDisplay, dsInlineBlock);
  EXPECT_FLOAT_EQ(I.OuterRect.Left, 16);  // after "ab"
  // The image's bottom sits on the line's baseline: 30 px above it, the
  // text's descent (0.2 x 16) below it.
  EXPECT_FLOAT_EQ(I.OuterRect.Bottom - I.OuterRect.Top, 30);
  const auto& P = *static_cast<TElement*>(Document.FindNodebyAttr(u"", u"id", u"p"));
  EXPECT_FLOAT_EQ(P.FInnerHeight, 30 + 3.2f);
}

TEST_F(ImageElement, MissingOrBrokenPictureShowsAsASmallBox)
{
  Layout(u"<body style='margin:0'><img id=missing src='none.png'><img id=broken src='data:image/png;base64,AAAA'>"
         u"<img id=sized src='none.png' style='width:50px'><img id=empty></body>");
  for (const StringView id : {u"missing", u"broken"}) {
    EXPECT_FLOAT_EQ(Image(id).FInnerWidth, 16) << qvx::StringToUtf8(id);
    EXPECT_FLOAT_EQ(Image(id).FInnerHeight, 16) << qvx::StringToUtf8(id);
  }
  EXPECT_EQ(Image(u"missing").HI, nullptr);
  ASSERT_NE(Image(u"broken").HI, nullptr);
  EXPECT_EQ(Image(u"broken").HI->LoadState, ilsFailed);
  // A CSS width keeps the box the style gives, without a placeholder height.
  EXPECT_FLOAT_EQ(Image(u"sized").FInnerWidth, 50);
  EXPECT_FLOAT_EQ(Image(u"sized").FInnerHeight, 0);
  EXPECT_FLOAT_EQ(Image(u"empty").FInnerWidth, 16);
}

TEST_F(ImageElement, ImagesAreCachedPerAddress)
{
  int asked = 0;
  Document.OnGetUrl = [&asked](THtDocument*, const String&, TElement*) {
    ++asked;
    return String();
  };
  const String src = PngDataUrl(20, 10);
  Layout(u"<img id=a src='" + src + u"'><img id=b src='" + src + u"'><img id=c src='gone.png'><img id=d src='gone.png'>");
  ASSERT_NE(Image(u"a").HI, nullptr);
  EXPECT_EQ(Image(u"a").HI, Image(u"b").HI);
  // An address that gave nothing is not asked for again, even on the next layout.
  Document.CalcSize(500, 400);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Image(u"c").Url, u"");
}

TEST_F(ImageElement, DataAddressesAlikeInTheirFirstKilobytesAreTwoPictures)
{
  // The same first 6,000 payload characters (4,500 bytes), then different bytes.
  const std::string head = TFixedMetricsImage::PngHeader(20, 10) + std::string(4500, '\0');
  const auto src = [&head](const char* tail) {
    return u"data:image/png;base64," + qvx::Utf8ToString(RawToBase64(head + tail));
  };
  Layout(u"<img id=a src='" + src("one") + u"'><img id=b src='" + src("two") + u"'>");
  ASSERT_NE(Image(u"a").HI, nullptr);
  EXPECT_NE(Image(u"a").HI, Image(u"b").HI);
}

TEST_F(ImageElement, HostImagesAreNeverShared)
{
  const std::string png = TFixedMetricsImage::PngHeader(8, 4);
  Document.OnGetImage = [&png](THtDocument*, const String& Url, TElement*) {
    return Url == u"logo.png" ? TBytes(png.begin(), png.end()) : TBytes();
  };
  Layout(u"<img id=a src='logo.png'><img id=b src='logo.png'>");
  ASSERT_NE(Image(u"a").HI, nullptr);
  ASSERT_NE(Image(u"b").HI, nullptr);
  EXPECT_NE(Image(u"a").HI, Image(u"b").HI);
  EXPECT_EQ(Image(u"b").HI->Width, 8);
}

TEST_F(ImageElement, HostImageObjectsGoToTheCache)
{
  Document.OnGetImageObject = [](THtDocument*, const String& Url, TElement*) -> std::unique_ptr<THtImage> {
    if (Url != u"chart") return nullptr;
    auto image = std::make_unique<TFixedMetricsImage>();
    const std::string png = TFixedMetricsImage::PngHeader(64, 32);
    image->LoadFromBytes(TBytes(png.begin(), png.end()));
    return image;
  };
  Layout(u"<body style='margin:0'><img id=a src='chart' style='width:32px'></body>");
  EXPECT_EQ(Image(u"a").HI->LoadState, ilsLoaded);
  EXPECT_FLOAT_EQ(Image(u"a").FInnerHeight, 16);
}

TEST_F(ImageElement, MailDocumentsTakeImagesOnlyFromTheirResolver)
{
  auto resolver = std::make_shared<THtMailUrlResolver>();
  resolver->AddPart(u"logo@mail", TFixedMetricsImage::PngHeader(120, 40));
  Document.UrlResolver = resolver;
  bool hostAsked = false;
  Document.OnGetImage = [&hostAsked](THtDocument*, const String&, TElement*) {
    hostAsked = true;
    return TBytes();
  };
  Layout(u"<body style='margin:0'><img id=a src='cid:logo@mail'><img id=b src='http://tracker.example/p.gif'></body>");
  EXPECT_FLOAT_EQ(Image(u"a").FInnerWidth, 120);
  EXPECT_FLOAT_EQ(Image(u"a").FInnerHeight, 40);
  EXPECT_EQ(Image(u"b").HI, nullptr);
  EXPECT_FALSE(hostAsked);
}

TEST_F(ImageElement, ChangingTheSourceDropsThePicture)
{
  Layout(u"<body style='margin:0'><img id=a src='" + PngDataUrl(20, 10) + u"'></body>");
  TImageElement& I = Image(u"a");
  ASSERT_NE(I.HI, nullptr);
  I.SetAttribute(u"src", PngDataUrl(60, 30));
  EXPECT_EQ(I.HI, nullptr);
  Document.CalcStyle(Document.Styles);
  Document.CalcSize(500, 400);
  EXPECT_FLOAT_EQ(I.FInnerWidth, 60);
  // hspace and vspace are margins.
  I.SetAttribute(u"hspace", u"5");
  I.SetAttribute(u"vspace", u"3");
  Document.CalcStyle(Document.Styles);
  Document.CalcSize(500, 400);
  EXPECT_FLOAT_EQ(I.CalcWidth(), 70);
  EXPECT_FLOAT_EQ(I.CalcHeight(), 36);
}

// The end of a user resize writes the user size, or the laid-out size of a
// side the style leaves auto, as declarations and attributes; without an
// image service crop mode leaves the picture as it is.
TEST_F(ImageElement, UserResizeWritesItsSizeAsDeclarationsAndAttributes)
{
  struct Case {
    const char16_t* Style;
    std::int32_t UserWidth, UserHeight;
    const char16_t *Width, *Height;  // attribute values; empty: none written
  };
  const Case cases[] = {
      {u"", 120, 0, u"120", u"100"},
      {u"", 0, 40, u"200", u"40"},
      {u"height:30px", 120, 0, u"120", u""},
      {u"width:50px;height:30px", 0, 0, u"", u""},
  };
  for (const Case& c : cases) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<body style='margin:0'><img id=i src='" + PngDataUrl(200, 100) + u"' style='" + c.Style + u"'></body>",
            heUTF16, 0);
    D.CalcStyle(D.Styles);
    D.CalcSize(500, 400);
    auto& I = *static_cast<TImageElement*>(D.FindNodebyAttr(u"", u"id", u"i"));
    D.SizingElement = &I;
    D.SizingHandle = 8;
    D.PendingUserWidth = c.UserWidth;
    D.PendingUserHeight = c.UserHeight;
    I.ApplyUserSize();
    const std::string Label = qvx::StringToUtf8(c.Style) + " " + std::to_string(c.UserWidth);
    EXPECT_EQ(I.GetAttribute(u"width"), c.Width) << Label;
    EXPECT_EQ(I.GetAttribute(u"height"), c.Height) << Label;
    const String Own = I.GetSelfStyle();
    for (const auto& [Name, Value] : {std::pair{u"width:", c.Width}, std::pair{u"height:", c.Height}}) {
      if (*Value) {
        EXPECT_NE(Own.find(Name + String(Value) + u"px"), String::npos) << qvx::StringToUtf8(Own);
      }
    }
  }
  // Crop mode with no service registered in this program: nothing changes.
  Layout(u"<body style='margin:0'><img id=i src='" + PngDataUrl(200, 100) + u"'></body>");
  TImageElement& I = Image(u"i");
  const THtImage* Before = I.HI;
  Document.SizingElement = &I;
  Document.SizingHandle = 4;
  Document.ImageCrop = true;
  Document.PendingUserWidth = 100;
  I.ApplyUserSize();
  EXPECT_EQ(I.HI, Before);
  EXPECT_EQ(I.GetAttribute(u"width"), u"");
}

// While the image is resized its picture shows at half opacity in the
// sizing rectangle, or in crop mode a white veil covers what is cut away.
TEST_F(ImageElement, SizingPreviewShowsTheNewBoxOrVeilsTheCutPart)
{
  Layout(u"<body style='margin:0'><img id=i src='" + PngDataUrl(200, 100) + u"'></body>");
  TImageElement& I = Image(u"i");
  Document.SizingElement = &I;
  Document.SizingHandle = 4;
  Document.PendingUserWidth = 150;
  const auto Painted = [this] {
    TFixedMetricsCanvas::Log().Clear();
    THtDrawTarget Target;
    Document.Draw(&Target, TRect{0, 0, 500, 400});
    return TFixedMetricsCanvas::Log().Text();
  };
  const std::string Plain = Painted();
  EXPECT_NE(Plain.find("image at (50,0,200,100) opacity .5"), std::string::npos) << Plain;
  Document.ImageCrop = true;
  const std::string Crop = Painted();
  EXPECT_EQ(Crop.find("opacity .5"), std::string::npos) << Crop;
  EXPECT_NE(Crop.find("fill M0 0h200 v100 h-200 z M50 0h150 v100 h-150 z  color 0xBBFFFFFF"), std::string::npos) << Crop;
}

TEST_F(ImageElement, PseudoElementContentImage)
{
  Document.Styles.Parse(u"#a::before { content: \"" + PngDataUrl(30, 20) + u"\" }");
  Layout(u"<body style='margin:0'><div id=a>x</div></body>");
  const auto& A = *static_cast<TElement*>(Document.FindNodebyAttr(u"", u"id", u"a"));
  ASSERT_NE(A.Before, nullptr);
  auto* I = dynamic_cast<TImageElement*>(A.Before->GetNode(0));
  ASSERT_NE(I, nullptr);
  EXPECT_FLOAT_EQ(I->FInnerWidth, 30);
  EXPECT_FLOAT_EQ(I->FInnerHeight, 20);
}

}  // namespace
}  // namespace html
