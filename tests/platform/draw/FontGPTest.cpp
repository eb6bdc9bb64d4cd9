#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Common/xUnicode.h"
#include "html/fonts/htOTFData.h"
#include "html/canvas/htMetaCanvas.h"
#include "platform/draw/drCanvasGP.h"
#include "platform/draw/drMetaCanvas.h"
#include "html/fonts/htFontLookup.h"

namespace html {
namespace {

TBytes FileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

TBytes SystemFontBytes(const String& family)
{
  const auto location = html::LocateSystemFont(family, false, false);
  return location ? FileBytes(location->File) : TBytes{};
}

void AddFontBytes(THtFontCollection& collection, const String& name, const TBytes& bytes)
{
  qvx::TMemoryStream stream(qvx::RawByteString(bytes.begin(), bytes.end()));
  collection.AddFontStream(name, stream);
}

TEST(FontGP, HasFontStripsWeightAndWidthSuffixes)
{
  THtCanvasGP canvas;
  struct Case {
    const char16_t* Name;
    bool Has;
  };
  for (const Case c : {Case{u"DejaVu Sans", true}, Case{u"DejaVu Sans Black", true}, Case{u"dejavu sans bold", true},
                       Case{u"Liberation Serif Regular", true}, Case{u"Unknown Family", false},
                       Case{u"Unknown Family Bold", false}})
    EXPECT_EQ(canvas.HasFont(c.Name), c.Has) << qvx::StringToUtf8(c.Name);
}

TEST(FontGP, RealizesSuffixedNamesAsTheFamilyWithTheWeightAndFallsBackToArial)
{
  THtCanvasGP canvas;
  struct Case {
    const char16_t* Request;
    const char16_t* RealName;
    bool BoldFace;
  };
  const Case cases[] = {
      {u"DejaVu Sans Black", u"DejaVu Sans", true},
      {u"DejaVu Serif Bold", u"DejaVu Serif", true},
      {u"Liberation Sans Narrow", u"Liberation Sans", false},
      {u"DejaVu Sans Extrabold", u"DejaVu Sans", true},
      {u"sans-serif", u"Liberation Sans", false},  // decoded to Arial
      {u"No Such Family", u"Liberation Sans", false},
  };
  for (const Case& c : cases) {
    const auto font = canvas.CreateFont(c.Request, 16, {});
    const auto& gp = dynamic_cast<const THtFontGP&>(*font);
    EXPECT_EQ(gp.RealName, c.RealName) << qvx::StringToUtf8(c.Request);
    EXPECT_EQ(gp.Face().Bold(), c.BoldFace) << qvx::StringToUtf8(c.Request);
    EXPECT_FALSE(gp.Custom);
  }
}

TEST(FontGP, MetricsOfARealizedFont)
{
  THtCanvasGP canvas;
  const auto font = canvas.CreateFont(u"DejaVu Sans Mono", 18, {});
  EXPECT_TRUE(font->Fixed);
  EXPECT_EQ(font->Ascent, std::ceil(font->Ascent));
  EXPECT_GT(font->FixedCharWidth, 0);
  EXPECT_FLOAT_EQ(font->FixedCharWidth, font->SpaceWidth);
  EXPECT_NEAR(font->Ascent + font->Descent, font->LineHeight, 1.0);  // the ascent rounded up
  EXPECT_LT(font->StrikeoutPosition, 0);
  EXPECT_GT(font->UnderlinePosition, 0);
}

TEST(FontGP, StyleChangeOfBoldRealizesAgain)
{
  THtCanvasGP canvas;
  const auto font = canvas.CreateFont(u"DejaVu Sans", 16, {});
  auto& gp = dynamic_cast<THtFontGP&>(*font);
  const float regular = canvas.MeasureString(u"Hello", gp, {}, 1, 1, -1);
  gp.SetStyle({hfsBold});
  EXPECT_TRUE(gp.Face().Bold());
  EXPECT_GT(canvas.MeasureString(u"Hello", gp, {}, 1, 1, -1), regular);
}

TEST(FontGP, MeasureStringTakesTheRunAndReadsLineBreaksAsSpaces)
{
  THtCanvasGP canvas;
  const auto font = canvas.CreateFont(u"DejaVu Sans", 16, {});
  const float hello = canvas.MeasureString(u"Hello", *font, {}, 1, 1, -1);
  EXPECT_NEAR(hello, dynamic_cast<THtFontGP&>(*font).Face().Shape(u"Hello", 16, {}).Width, 1e-4);
  EXPECT_FLOAT_EQ(canvas.MeasureString(u"xxHelloyy", *font, {}, 1, 3, 5), hello);
  EXPECT_FLOAT_EQ(canvas.MeasureString(u"a\nb", *font, {}, 1, 1, -1), canvas.MeasureString(u"a b", *font, {}, 1, 1, -1));
  EXPECT_FLOAT_EQ(canvas.MeasureString(u"abc", *font, {}, 1, 4, -1), 0);
  EXPECT_FLOAT_EQ(canvas.MeasureString(u"abc", *font, {}, 1, 1, 0), 0);
}

TEST(FontGP, DocumentFontsArePrivateToTheDocumentAndFreedWithIt)
{
  const TBytes serif = SystemFontBytes(u"DejaVu Serif");
  ASSERT_FALSE(serif.empty());
  std::weak_ptr<const TFontFace> face;
  {
    THtGPFontCollection document;
    AddFontBytes(document, u"Web Face", serif);
    AddFontBytes(document, u"WEB FACE", SystemFontBytes(u"DejaVu Sans"));  // same name: the first stays
    THtCanvasGP own(&document);
    const auto font = own.CreateFont(u"web face", 16, {});
    const auto& gp = dynamic_cast<const THtFontGP&>(*font);
    EXPECT_TRUE(gp.Custom);
    EXPECT_EQ(gp.RealName, u"DejaVu Serif");
    face = gp.FaceRef();

    THtCanvasGP other;
    const auto elsewhere = other.CreateFont(u"web face", 16, {});
    EXPECT_FALSE(elsewhere->Custom);
    EXPECT_EQ(elsewhere->RealName, u"Liberation Sans");
    EXPECT_FALSE(html::LocateSystemFont(u"Web Face", false, false));
  }
  EXPECT_TRUE(face.expired());
}

TEST(FontGP, BrokenDocumentFontIsRefused)
{
  THtGPFontCollection document;
  EXPECT_THROW(AddFontBytes(document, u"Broken", TBytes(64, 7)), EHtFontException);
  THtCanvasGP canvas(&document);
  EXPECT_FALSE(canvas.CreateFont(u"Broken", 16, {})->Custom);
}

TEST(FontGP, CanvasHandsOutItsSharedAndNewCollections)
{
  THtCanvasGP canvas;
  THtFontCollection* shared = canvas.SharedFontCollection();
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->Shared());
  EXPECT_EQ(shared, THtCanvasGP().SharedFontCollection());
  const auto own = canvas.CreateFontCollection();
  EXPECT_FALSE(own->Shared());
  EXPECT_NE(own.get(), shared);

  THtMetaCanvas recording(std::make_shared<THtCanvasGP>());
  EXPECT_EQ(recording.SharedFontCollection(), shared);
  EXPECT_NE(dynamic_cast<THtGPFontCollection*>(recording.CreateFontCollection().get()), nullptr);
}

TEST(FontGP, CollectionFontsUseTheCollectionsPrivateFaces)
{
  THtGPFontCollection document;
  AddFontBytes(document, u"Web Face", SystemFontBytes(u"DejaVu Serif"));
  THtFont& font = document.GetFont(u"web face", {}, {}, 16);
  EXPECT_TRUE(font.Custom);
  EXPECT_EQ(font.RealName, u"DejaVu Serif");
  EXPECT_EQ(document.GetFont(u"serif", {}, {}, 16).RealName, u"Liberation Serif");  // generic name decoded
}

TEST(FontGP, FontsAreCopiedBetweenCollectionsOnlyWithTheirBytes)
{
  const TBytes serif = SystemFontBytes(u"DejaVu Serif");
  THtGPFontCollection kept;
  kept.FKeepFontData = true;
  AddFontBytes(kept, u"Kept Face", serif);
  THtGPFontCollection plain;
  AddFontBytes(plain, u"Plain Face", serif);
  ASSERT_EQ(kept.CustomFonts().size(), 1u);
  EXPECT_EQ(kept.CustomFonts()[0]->FontData, serif);
  EXPECT_TRUE(plain.CustomFonts()[0]->FontData.empty());

  THtGPFontCollection printing;
  printing.AddFontsFrom(kept);
  printing.AddFontsFrom(plain);
  EXPECT_NE(printing.GetPrivateFont(u"kept face"), nullptr);
  EXPECT_EQ(printing.GetPrivateFont(u"plain face"), nullptr);
  EXPECT_EQ(printing.CustomFonts().size(), 1u);
}

TEST(FontGP, PrintingCopiesTheDocumentFontsIntoACollectionOfItsOwn)
{
  THtGPFontCollection document;
  document.FKeepFontData = true;
  AddFontBytes(document, u"Web Face", SystemFontBytes(u"DejaVu Serif"));
  const THtMetaCanvasGP source(std::make_shared<THtCanvasGP>(&document));
  const auto printing = THtMetaCanvasGP::PrintFontCollection(source);
  ASSERT_NE(printing, nullptr);
  EXPECT_NE(printing.get(), &document);
  EXPECT_FALSE(static_cast<const THtFontCollection&>(*printing).Shared());
  EXPECT_NE(printing->GetPrivateFont(u"web face"), nullptr);
  EXPECT_EQ(THtMetaCanvasGP::PrintFontCollection(THtMetaCanvasGP()), nullptr);  // no document fonts
}

// Text drawn on a scene: where it inks, and its decorations.
class TextGP : public ::testing::Test {
protected:
  void SetUp() override
  {
    Bitmap.Image().fill(Qt::white);
    Scene.Init({0, 0, 120, 40}, &Bitmap);
    Canvas.BeginScene(Scene);
  }
  // Leftmost and rightmost inked columns of the rows top .. bottom - 1.
  std::pair<int, int> Ink(int top, int bottom)
  {
    const QImage& image = Bitmap.Image();
    int left = image.width(), right = -1;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return {left, right};
  }

  THtBitmapGP Bitmap{120, 40};
  THtCanvasScene Scene;
  THtCanvasGP Canvas;
};

TEST_F(TextGP, RunInksBetweenItsOriginAndItsAdvance)
{
  const auto font = Canvas.CreateFont(u"DejaVu Sans", 16, {});
  THtTextStyle style;
  style.Color = 0xFF000000;
  const float width = Canvas.MeasureString(u"Hello", *font, style, 1, 1, -1);
  Canvas.DrawString(u"Hello", {10, 5, 10 + width, 25}, *font, style, 1, -1);
  Canvas.EndScene();
  const auto [left, right] = Ink(0, 40);
  EXPECT_GE(left, 10);
  EXPECT_LE(left, 13);
  EXPECT_LE(right, static_cast<int>(10 + width));
  EXPECT_GE(right, static_cast<int>(10 + width) - 3);
}

TEST_F(TextGP, ZeroHeightDrawsNothingAndUnderlineIsSolid)
{
  THtTextStyle style;
  style.Color = 0xFF000000;
  style.DecorationColor = 0xFF000000;
  const auto none = Canvas.CreateFont(u"DejaVu Sans", 0, {});
  Canvas.DrawString(u"Hello", {10, 5, 60, 25}, *none, style, 1, -1);
  const auto underlined = Canvas.CreateFont(u"DejaVu Sans", 16, {hfsUnderline});
  Canvas.DrawString(u"    ", {10, 5, 60, 25}, *underlined, style, 1, -1);
  Canvas.EndScene();
  const auto [left, right] = Ink(0, 40);
  EXPECT_EQ(left, 10);
  EXPECT_EQ(right, 59);
}

}  // namespace
}  // namespace html
