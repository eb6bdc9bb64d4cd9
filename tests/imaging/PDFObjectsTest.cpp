#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "Common/xStreams.h"
#include "imaging/iePDFObjects.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using qvx::testing::RunTool;

std::string Written(TIEPDFObject& Object)
{
  qvx::TMemoryStream stream;
  Object.Write(stream);
  return stream.Data();
}

std::unique_ptr<TIEPDFArrayObject> TwoReferences()
{
  auto array = std::make_unique<TIEPDFArrayObject>();
  array->Items.push_back(std::make_unique<TIEPDFRefObject>(1, 0));
  array->Items.push_back(std::make_unique<TIEPDFRefObject>(2, 0));
  return array;
}

struct TSyntaxCase {
  const char* What;
  std::function<TIEPDFObjectPtr()> Make;
  const char* Text;
};

// The object syntax under a locale whose decimal mark is "," (made with
// localedef into the test's folder, so no system locale is needed).
class ImagingPDFObjects : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override
  {
    const std::string command = "localedef -i de_DE -f UTF-8 " + qvx::testing::Quoted(FFolder + "/de_DE.UTF-8") +
                                " >/dev/null 2>&1";
    // localedef answers 1 when it wrote the locale with warnings.
    QVX_NEED_TOOL(RunTool(command).ExitCode <= 1, "localedef with the de_DE source of the locales package");
    {
#ifdef __SANITIZE_ADDRESS__
      __lsan::ScopedDisabler keep;  // glibc keeps its parsed copy of LOCPATH
#endif
      setenv("LOCPATH", FFolder.c_str(), 1);
      FLocale = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
      unsetenv("LOCPATH");
    }
    ASSERT_NE(FLocale, locale_t(nullptr));
    FOld = uselocale(FLocale);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    ASSERT_STREQ(text, "0,5");
  }
  void TearDown() override
  {
    if (FOld) uselocale(FOld);
    if (FLocale) freelocale(FLocale);
  }
  locale_t FLocale = nullptr;
  locale_t FOld = nullptr;
};

TEST_F(ImagingPDFObjects, EachObjectWritesItsSyntax)
{
  const TSyntaxCase cases[] = {
      {"name with a blank", [] { return std::make_unique<TIEPDFNameObject>("A B"); }, "/A#20B"},
      {"name with #, delimiters and a high byte", [] { return std::make_unique<TIEPDFNameObject>("a#/(%\xE9"); },
       "/a#23#2F#28#25#E9"},
      {"string with parentheses and a backslash", [] { return std::make_unique<TIEPDFStringObject>("a(b)c\\"); },
       "(a\\(b\\)c\\\\)"},
      {"string with control bytes", [] { return std::make_unique<TIEPDFStringObject>("\b\t\n\f\r%"); },
       "(\\b\\t\\n\\f\\r%)"},
      {"half", [] { return std::make_unique<TIEPDFNumericObject>(0.5); }, "0.5"},
      {"whole number", [] { return std::make_unique<TIEPDFNumericObject>(612); }, "612"},
      {"negative fraction", [] { return std::make_unique<TIEPDFNumericObject>(-1.25); }, "-1.25"},
      {"true", [] { return std::make_unique<TIEPDFBooleanObject>(true); }, "true"},
      {"reference", [] { return std::make_unique<TIEPDFRefObject>(12, 0); }, "12 0 R"},
      {"two references", [] { return TwoReferences(); }, "[1 0 R 2 0 R ]"},
      {"dictionary in insertion order",
       [] {
         auto d = std::make_unique<TIEPDFDictionaryObject>();
         d->Add("Z", std::make_unique<TIEPDFNumericObject>(1));
         d->Add("A", std::make_unique<TIEPDFNameObject>("B"));
         d->AddFirst("Type", std::make_unique<TIEPDFNameObject>("X"));
         return d;
       },
       "<< /Type /X\n/Z 1\n/A /B\n>>"},
      {"stream", [] { return std::make_unique<TIEPDFStreamObject>("abc", 3); },
       "<< /Length 3\n>>\nstream\nabc\nendstream"},
  };
  for (const TSyntaxCase& c : cases) {
    TIEPDFObjectPtr object = c.Make();
    EXPECT_EQ(Written(*object), c.Text) << c.What;
  }
}

TEST(ImagingPDFStream, AFlushedStreamWritesTheSameBytesAndLengthAndItsFileGoes)
{
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 251);
  TIEPDFStreamObject memory(bytes.data(), bytes.size());
  const std::string before = Written(memory);
  std::string cachePath;
  {
    TIEPDFStreamObject flushed(bytes.data(), bytes.size());
    ASSERT_TRUE(flushed.FlushToCache());
    EXPECT_TRUE(flushed.Cached());
    EXPECT_TRUE(flushed.data.empty());
    EXPECT_EQ(flushed.length(), 200000);
    EXPECT_EQ(Written(flushed), before);
    EXPECT_EQ(Written(flushed), before) << "written twice from its file";
    cachePath = flushed.CacheFileName();
    EXPECT_EQ(access(cachePath.c_str(), F_OK), 0);
  }
  EXPECT_NE(access(cachePath.c_str(), F_OK), 0) << "the file goes with the object";
  EXPECT_NE(before.find("<< /Length 200000\n>>\nstream\n"), std::string::npos);
}

// The routines build a document whose cross-reference offsets each point at
// the line that opens their object.
TEST(ImagingPDFDocument, CrossReferenceOffsetsPointAtTheirObjects)
{
  TIEPDFObjectList list;
  std::vector<TIEPDFDictionaryObject*> pages;
  PDFAddCatalog(list);
  auto resources = PDFAddObject(list, std::make_unique<TIEPDFDictionaryObject>());
  for (int k = 0; k < 2; ++k) {
    auto content = PDFAddObject(list, std::make_unique<TIEPDFStreamObject>("q Q", 3));
    PDFAddPageNode(list, pages, resources, content->Index, PDFNumberArray({0, 0, 612, 792}));
  }
  PDFAddPagesNode(list, pages);
  auto info = std::make_unique<TIEPDFDictionaryObject>();
  info->Add("Title", std::make_unique<TIEPDFStringObject>("t"));
  const TIEPDFObject* infoObject = PDFAddObject(list, std::move(info));
  qvx::TMemoryStream stream;
  PDFWriteHeader(stream);
  PDFWriteObject(stream, list);
  PDFWriteXRefAndTrailer(stream, list, *infoObject);
  const std::string pdf = stream.Data();

  EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
  const std::size_t xref = pdf.rfind("xref\n0 9\n0000000000 65535 f \n");
  ASSERT_NE(xref, std::string::npos);
  for (int n = 1; n <= 8; ++n) {
    const std::string entry = pdf.substr(xref + 29 + 20 * static_cast<std::size_t>(n - 1), 20);
    ASSERT_EQ(entry.substr(10), " 00000 n \n") << n;
    const std::size_t offset = std::stoul(entry.substr(0, 10));
    EXPECT_EQ(pdf.substr(offset, std::to_string(n).size() + 7), std::to_string(n) + " 0 obj\n") << n;
  }
  EXPECT_NE(pdf.find("trailer\n<< /Size 9\n/Root 1 0 R\n/Info 8 0 R\n>>\nstartxref\n" + std::to_string(xref) +
                     "\n%%EOF\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("1 0 obj\n<< /Type /Catalog\n/Pages 7 0 R\n>>\nendobj\n"), std::string::npos);
  EXPECT_NE(pdf.find("<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 612 792 ]\n/Contents 3 0 R\n/Parent 7 0 R\n>>"),
            std::string::npos);
  EXPECT_NE(pdf.find("<< /Type /Pages\n/Kids [4 0 R 6 0 R ]\n/Count 2\n>>"), std::string::npos);
}

}  // namespace
}  // namespace imaging
