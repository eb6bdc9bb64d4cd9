/*
 * Checks the font service on a small font built in memory: that it is registered, that it unpacks
 * WOFF to an sfnt under a chosen family name, and that it can make a web font from an sfnt that
 * lacks tables. Bytes go from the fixture through RepackFontAsWOFF or SaveToBytes into the
 * service. What comes back is judged by loading it into a fresh TOTFFont, so these tests lean on
 * the loader as well.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "html/fonts/htBaseFont.h"
#include "html/fonts/htFontService.h"
#include "html/fonts/htFontUnits.h"
#include "html/fonts/htOTFFont.h"
#include "support/FontFixture.h"

namespace html {
namespace {

using qvx::testing::BuildSmallFont;
using qvx::testing::SmallFontBytes;

// The Windows family name (platform 3, name id 1) of an sfnt.
String FamilyOf(const TBytes& sfnt)
{
  TOTFFont font;
  font.LoadFromBytes(sfnt);
  for (const TOTFNameRec& rec : font.name->Names)
    if (rec.platformID == 3 && rec.nameID == 1) {
      String family;
      const TBytes& text = *rec.Text;
      // Platform 3 names are UTF-16BE: 0x00 0x53 gives 'S'. The i + 1 bound leaves out an odd last
      // byte.
      for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        family.push_back(static_cast<char16_t>(text[i] << 8 | text[i + 1]));
      return family;
    }
  return {};
}

class TToUnicodeFont : public THtBaseFont {
public:
  TToUnicodeFont() { FMap.AddRec(u'A', u'B', 1); }
  const THtCMap* ToUnicode() const override { return &FMap; }

private:
  THtCMap FMap;
};

TEST(FontServiceTest, IsRegisteredAtStartUp)
{
  InitFontUnits();
  // The cast gives null for an empty pointer as well as for a service of another type, so either
  // one fails.
  EXPECT_NE(dynamic_cast<THtFontService*>(FontService().get()), nullptr);
}

TEST(FontServiceTest, UnpacksWebFontsUnderTheGivenFamily)
{
  const TBytes woff = RepackFontAsWOFF(SmallFontBytes(), u"");
  THtFontService service;
  // An empty family keeps the name the font already carries; a given one replaces it.
  EXPECT_EQ(FamilyOf(service.UnpackWebFont(woff, u"")), u"Small");
  EXPECT_EQ(FamilyOf(service.UnpackWebFont(woff, u"F0123456789ABCDEF0123")), u"F0123456789ABCDEF0123");
  EXPECT_EQ(FamilyOf(service.UnpackWebFont(RepackFontAsWOFF(SmallFontBytes(), u"Renamed"), u"")), u"Renamed");
  EXPECT_THROW(service.UnpackWebFont(SmallFontBytes(), u"F1"), EHtFontException);  // an sfnt is not WOFF
}

// An unpacked web font keeps the dates it was sent with, so a page (and a PDF
// that embeds the font) comes out the same a second later.
TEST(FontServiceTest, UnpackingAWebFontTwiceGivesTheSameBytes)
{
  const TBytes woff = RepackFontAsWOFF(SmallFontBytes(), u"");
  THtFontService service;
  const TBytes first = service.UnpackWebFont(woff, u"F1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // fonts are dated in whole seconds
  EXPECT_TRUE(service.UnpackWebFont(woff, u"F1") == first);
}

TEST(FontServiceTest, MakesWebFontsWithTheTablesAFontNeeds)
{
  TOTFFont cut;
  BuildSmallFont(cut);
  for (const std::uint32_t tag : {OTFTag("cmap"), OTFTag("name"), OTFTag("post")}) cut.DeleteTable(tag);
  cut.cmap = nullptr;
  cut.name = nullptr;
  cut.post = nullptr;
  TToUnicodeFont base;
  base.FontName = u"Cut";
  const TBytes woff = THtFontService().MakeWebFont(cut.SaveToBytes(), base);

  TOTFFont font;
  font.LoadFromWOFFBytes(woff);
  for (const std::uint32_t tag : {OTFTag("cmap"), OTFTag("name"), OTFTag("OS/2"), OTFTag("post")})
    EXPECT_NE(font.FindTable(tag), nullptr) << std::hex << tag;
  ASSERT_NE(font.cmap->FindFormat(4), nullptr);
  // B is the second code of a range that starts at glyph 1, so 1 + (0x42 - 0x41) = 2. The cut font
  // had no cmap, so the mapping comes from ToUnicode.
  EXPECT_EQ(font.cmap->FindFormat(4)->GlyphIndex(u'B'), 2);
}

}  // namespace
}  // namespace html
