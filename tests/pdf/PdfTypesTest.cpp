#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "pdf/pdfTypes.h"
#include "support/ToolRun.h"

namespace pdf {
namespace {

using qvx::testing::RunTool;
using qvx::testing::TTempFolderTest;

std::string Written(const TPdfObject& object)
{
  TPdfWrite w;
  object.WriteTo(w);
  return w.ToPDFString();
}

struct TRealCase {
  double Value;
  const char* WithSpace;
  const char* Plain;
};

// Numbers keep "." under a locale whose decimal mark is ",".
class PdfNumbers : public TTempFolderTest {
protected:
  void SetUp() override
  {
    const std::string command = "localedef -i de_DE -f UTF-8 " + qvx::testing::Quoted(FFolder + "/de_DE.UTF-8") +
                                " >/dev/null 2>&1";
    // localedef answers 1 when it wrote the locale with warnings.
    QVX_NEED_TOOL(RunTool(command).ExitCode <= 1, "localedef with the de_DE source of the locales package");
    {
#ifdef __SANITIZE_ADDRESS__
      // glibc keeps its parsed copy of LOCPATH for good.
      __lsan::ScopedDisabler keep;
#endif
      setenv("LOCPATH", FFolder.c_str(), 1);
      FLocale = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
      unsetenv("LOCPATH");
    }
    ASSERT_NE(FLocale, locale_t(nullptr));
    FOld = uselocale(FLocale);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    ASSERT_STREQ(text, "1,5");  // the comma locale is really in force
  }
  void TearDown() override
  {
    if (FOld) uselocale(FOld);
    if (FLocale) freelocale(FLocale);
  }
  locale_t FLocale = nullptr;
  locale_t FOld = nullptr;
};

TEST_F(PdfNumbers, RealsUseTwoDecimalsAndAPointUnderACommaLocale)
{
  const TRealCase cases[] = {{0.004, "0 ", "0"},     {1.50, "1.5 ", "1.5"},   {2.00, "2 ", "2"},
                             {12.34, "12.34 ", "12.34"}, {-3.456, "-3.46 ", "-3.46"}, {-0.001, "0 ", "0"}};
  for (const auto& c : cases) {
    TPdfWrite a, b;
    a.AddWithSpace(c.Value);
    b.AddReal(c.Value);
    EXPECT_EQ(a.ToPDFString(), c.WithSpace) << c.Value;
    EXPECT_EQ(b.ToPDFString(), c.Plain) << c.Value;
  }
  TPdfWrite fixed;
  fixed.AddFixed(0.5, 6).AddPadded(1234, 10).AddPadded(-5, 5);
  EXPECT_EQ(fixed.ToPDFString(), "0.500000 0000001234 00000 ");
}

// Values past what readers hold (32-bit floats) are written as the largest
// float; whole numbers past the integer range keep their point, so readers
// take them as reals; the text never runs past its buffer, whatever the value
// or decimals.
TEST(PdfTypes, HugeAndNonFiniteRealsAreClampedToTheReadersLimit)
{
  const std::string largest = "340282346638528859811704183484516925440";
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double Value;
    int Decimals;
    std::string Real, Fixed;
  } cases[] = {{1e61, 2, largest + ".", largest + ".00 "},
               {-1e300, 3, "-" + largest + ".", "-" + largest + ".000 "},
               {inf, 0, largest + ".", largest + ". "},
               {-inf, 1, "-" + largest + ".", "-" + largest + ".0 "},
               {std::nan(""), 2, "0", "0.00 "},
               {3e9, 0, "3000000000.", "3000000000. "},
               {2147483647, 0, "2147483647", "2147483647 "},
               {1.25, 60, "1.25", "1.2500000000 "},
               {-12345678.5, 1, "-12345678.5", "-12345678.5 "}};
  for (const auto& c : cases) {
    TPdfWrite real, fixed;
    real.AddReal(c.Value);
    fixed.AddFixed(c.Value, c.Decimals);
    EXPECT_EQ(real.ToPDFString(), c.Real) << c.Value;
    EXPECT_EQ(fixed.ToPDFString(), c.Fixed) << c.Value << " " << c.Decimals;
  }
}

TEST(PdfTypes, StringsAndNamesAreEscaped)
{
  const std::pair<TPdfObjectPtr, const char*> cases[] = {
      {std::make_unique<TPdfText>("(a)\\b"), "(\\(a\\)\\\\b)"},
      {std::make_unique<TPdfText>(std::string("x\0\n", 3)), "(x\\000\\n)"},
      {std::make_unique<TPdfName>("A#B c/d"), "/A#23B c#2Fd"},
      {std::make_unique<TPdfBoolean>(true), "true"},
      {std::make_unique<TPdfNull>(), "null"},
  };
  for (const auto& [object, expected] : cases) EXPECT_EQ(Written(*object), expected);
}

// Text strings are PDFDocEncoding where every character has a byte there (its
// upper half is not Windows-1252's), else UTF-16BE with its byte order mark.
TEST(PdfTypes, TextStringsArePdfDocEncodingOrUtf16)
{
  const std::pair<const char16_t*, const char*> cases[] = {{u"Caf\u00e9 \u20ac", "(Caf\xE9 \xA0)"},
                                                           {u"a\u2013b \u201cq\u201d \u2018s\u2019",
                                                            "(a\x85"
                                                            "b \x8Dq\x8E \x8Fs\x90)"},
                                                           {u"\u0152\u2022\u02D8\u00FF", "(\x96\x80\x18\xFF)"},
                                                           {u"tab\tline\n", "(tab\\tline\\n)"},
                                                           {u"\u03b1b", "<FEFF03B10062>"},
                                                           {u"\u0096", "<FEFF0096>"},
                                                           {u"\u00AD", "<FEFF00AD>"},
                                                           {u"bell\u0007", "<FEFF00620065006C006C0007>"}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(Written(TPdfTextString(text)), expected) << expected;
}

TEST(PdfTypes, ContainersHoldReferencesAndTheLatestValue)
{
  TPdfXref xref;
  auto* shared = xref.Add(std::make_unique<TPdfDictionary>(&xref));
  TPdfArray array(&xref);
  EXPECT_EQ(array.AddItem(shared), 0);
  EXPECT_EQ(array.AddItem(shared), 0);
  array.AddItem(std::make_unique<TPdfNumber>(5));
  EXPECT_EQ(Written(array), "[1 0 R 5]");
  EXPECT_EQ(array.Items(0), shared);

  TPdfDictionary dict(&xref);
  dict.AddNumber("A", 1);
  dict.AddItem("B", shared);
  dict.AddNumber("A", 2);
  EXPECT_EQ(Written(dict), "<</B 1 0 R/A 2>>");
  EXPECT_EQ(dict.ValueByName("B"), shared);
  EXPECT_EQ(dict.ValueByName("C"), nullptr);
  EXPECT_EQ(TPdfDictionary().ValueByName("A"), nullptr);

  EXPECT_THROW(xref.AddObject(nullptr), EPdfInvalidOperation);
  EXPECT_THROW(TPdfNumber(1).WriteValueTo(*std::make_unique<TPdfWrite>()), EPdfInvalidOperation);
}

TEST(PdfTypes, StreamsOfAHundredBytesAndMoreAreCompressed)
{
  for (const std::size_t size : {99, 100}) {
    TPdfXref xref;
    auto* stream = xref.Add(std::make_unique<TPdfStream>(&xref, cmFlateDecode));
    stream->Writer().Add(std::string(size, 'x'));
    TPdfWrite w;
    stream->WriteValueTo(w);
    const std::string& out = w.ToPDFString();
    EXPECT_EQ(out.find("/Filter/FlateDecode") != std::string::npos, size >= 100) << size;
    if (size < 100) {
      EXPECT_NE(out.find("/Length 99>>"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find(std::string(100, 'x')), std::string::npos);
    }
  }
}

TEST(PdfTypes, HeadersByFormat)
{
  EXPECT_EQ(PdfHeader(pdf13), "%PDF-1.3\n");
  EXPECT_EQ(PdfHeader(pdf14), "%PDF-1.4\n%\xE4\xE5\xE6\xF0\n");
}

}  // namespace
}  // namespace pdf
