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

struct TTableCase {
  const char* Title;
  const THtCMap& (*Table)();
  std::uint32_t Code;
  std::uint32_t Unicode;
  const char16_t* Text;
};

TEST(PDFEncodingsTest, SingleByteTablesGiveUnicode)
{
  InitFontUnits();
  // Values as python3-pdfminer's PDFDocEncoding and Latin character set give them.
  const TTableCase cases[] = {
      {"PDFDoc control code", PDFDocEncodingTable, 0x01, 0x01, u""},
      {"PDFDoc 22 gives U+0017", PDFDocEncodingTable, 22, 0x17, u""},
      {"PDFDoc breve", PDFDocEncodingTable, 0x18, 0x2D8, u""},
      {"PDFDoc bullet", PDFDocEncodingTable, 0x80, 0x2022, u""},
      {"PDFDoc Euro", PDFDocEncodingTable, 0xA0, 0x20AC, u""},
      {"PDFDoc ydieresis", PDFDocEncodingTable, 0xFF, 0xFF, u""},
      {"ISO first line", ISOEncodingTable, 0, 0x41, u"A"},
      {"ISO second line", ISOEncodingTable, 1, 0xC6, u"AE"},
      {"ISO last line", ISOEncodingTable, 229, 0x30, u"zero"},
      {"ZapfDingbats space", ZapfDingbatsTable, 0x20, 0x20, u""},
      {"ZapfDingbats upper blade scissors", ZapfDingbatsTable, 0x21, 0x2701, u""},
      {"ZapfDingbats ornament in the private use area", ZapfDingbatsTable, 0x80, 0xF8D7, u""},
      {"ZapfDingbats last code", ZapfDingbatsTable, 0xFE, 0x27BE, u""},
  };
  for (const TTableCase& c : cases) {
    const THtCMapRec* rec = c.Table().Find(c.Code);
    ASSERT_NE(rec, nullptr) << c.Title;
    EXPECT_EQ(rec->CBase, c.Unicode) << c.Title;
    EXPECT_EQ(rec->Ligature, c.Text) << c.Title;
  }
  EXPECT_EQ(PDFDocEncodingTable().Count(), 256);
  EXPECT_EQ(ISOEncodingTable().Count(), 230);
  EXPECT_EQ(ZapfDingbatsTable().Count(), 202);
  EXPECT_EQ(ZapfDingbatsTable().Find(0x7F), nullptr);
}

}  // namespace
}  // namespace html
