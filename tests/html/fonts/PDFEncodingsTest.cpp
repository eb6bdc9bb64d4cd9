#include <gtest/gtest.h>

#include "html/fonts/htFontUnits.h"
#include "html/fonts/htPDFEncodings.h"

namespace html {
namespace {

struct TEncodingCase {
  const char* Title;
  const THtCMap& (*Encoding)();
  std::uint32_t Code;
  const char16_t* Name;  // empty: the code is not encoded
  std::uint32_t Unicode;
};

TEST(PDFEncodingsTest, CodesGiveGlyphNamesAndUnicode)
{
  InitFontUnits();
  const TEncodingCase cases[] = {
      {"standard A", TPDFEncoding::StandardEncoding, 0x41, u"A", 0x41},
      {"standard quoteright", TPDFEncoding::StandardEncoding, 0x27, u"quoteright", 0x2019},
      {"standard fi", TPDFEncoding::StandardEncoding, 0xAE, u"fi", 0xFB01},
      {"standard has no 0x80", TPDFEncoding::StandardEncoding, 0x80, u"", 0},
      {"WinAnsi bullet", TPDFEncoding::WinAnsiEncoding, 0x95, u"bullet", 0x2022},
      {"WinAnsi 127 is a bullet too", TPDFEncoding::WinAnsiEncoding, 127, u"bullet", 0x2022},
      {"WinAnsi Euro", TPDFEncoding::WinAnsiEncoding, 0x80, u"Euro", 0x20AC},
      {"MacRoman Adieresis", TPDFEncoding::MacRomanEncoding, 0x80, u"Adieresis", 0xC4},
      {"PDFDoc bullet", TPDFEncoding::PDFDocEncoding, 0x80, u"bullet", 0x2022},
      {"PDFDoc Euro", TPDFEncoding::PDFDocEncoding, 0xA0, u"Euro", 0x20AC},
      {"Symbol alpha", TPDFEncoding::SymbolEncoding, 0x61, u"alpha", 0x3B1},
      {"Symbol universal", TPDFEncoding::SymbolEncoding, 0x22, u"universal", 0x2200},
  };
  for (const TEncodingCase& c : cases) {
    const THtCMapRec* rec = c.Encoding().Find(c.Code);
    if (!*c.Name) {
      EXPECT_EQ(rec, nullptr) << c.Title;
      continue;
    }
    ASSERT_NE(rec, nullptr) << c.Title;
    EXPECT_EQ(rec->Name, c.Name) << c.Title;
    EXPECT_EQ(c.Encoding().Decode(c.Code), c.Unicode) << c.Title;
  }
}

}  // namespace
}  // namespace html
