#include <gtest/gtest.h>

#include "TestCanvas.h"
#include "html/canvas/htFontCollection.h"
#include "support/TempFolder.h"

namespace html {
namespace {

class TRecordingCollection : public THtFontCollection {
public:
  TRecordingCollection()
      : THtFontCollection(
            [this](const String& family, float height, THtFontStyles style) {
              ++Made;
              return std::make_unique<THtFont>(family, height, style, family);
            },
            false)
  {
  }
  void AddFontStream(const String& FontName, qvx::TStream& Stream) override
  {
    Added = FontName;
    AddedSize = Stream.Size();
  }
  int Made = 0;
  String Added;
  std::int64_t AddedSize = -1;
};

TEST(FontCollectionTest, BaseCanvasHasNoSharedCollectionAndMakesPlainFonts)
{
  qvx::testing::TTestCanvas canvas;
  EXPECT_EQ(canvas.SharedFontCollection(), nullptr);
  const auto fonts = canvas.CreateFontCollection();
  EXPECT_FALSE(fonts->Shared());
  THtFont& font = fonts->GetFont(u"serif", {}, {}, 12);
  EXPECT_EQ(font.Family(), u"serif");
  EXPECT_EQ(font.RealName, u"Times New Roman");
}

TEST(FontCollectionTest, UnderlinedAndPlainShareOneFont)
{
  TRecordingCollection fonts;
  const THtFontStyles boldUnderlined{hfsBold, hfsUnderline};
  THtFont& first = fonts.GetFont(u"Arial", boldUnderlined, {}, 16);
  EXPECT_EQ(&fonts.GetFont(u"ARIAL", boldUnderlined, {}, 16), &first);
  THtFont& plain = fonts.GetFont(u"Arial", {hfsBold}, {}, 16);
  EXPECT_EQ(&plain, &first);
  EXPECT_EQ(plain.Style(), THtFontStyles{hfsBold});  // carries the last style asked for
  EXPECT_EQ(fonts.Made, 1);
}

TEST(FontCollectionTest, DistinctRequestsGetDistinctFonts)
{
  TRecordingCollection fonts;
  THtFont& base = fonts.GetFont(u"Arial", {}, {}, 16);
  EXPECT_NE(&fonts.GetFont(u"Arial", {hfsItalic}, {}, 16), &base);
  EXPECT_NE(&fonts.GetFont(u"Arial", {}, {}, 16.5f), &base);
  EXPECT_NE(&fonts.GetFont(u"Arial", {}, {u"\"liga\" 0"}, 16), &base);
  EXPECT_EQ(&fonts.GetFont(u"Arial", {}, {}, 16.001f), &base);  // two decimals make the key
  EXPECT_EQ(fonts.Made, 4);
  // The new font gets the family cut to 31 characters and no underline.
  THtFont& longName = fonts.GetFont(String(40, u'x'), {hfsStrikeOut}, {}, 10);
  EXPECT_EQ(longName.Family().size(), 31u);
}

TEST(FontCollectionTest, AddsExistingFontFilesOnly)
{
  qvx::testing::TempFolder folder;
  const String file = folder.File(u"font.ttf", u"0123");
  TRecordingCollection fonts;
  fonts.AddFontFile(u"Missing", folder / u"none.ttf");
  EXPECT_TRUE(fonts.Added.empty());
  fonts.AddFontFile(u"Custom", file);
  EXPECT_EQ(fonts.Added, u"Custom");
  EXPECT_EQ(fonts.AddedSize, 4);
}

}  // namespace
}  // namespace html
