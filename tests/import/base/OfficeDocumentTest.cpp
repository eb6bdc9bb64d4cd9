#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Common/xByteOrder.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/fonts/htBitmapData.h"
#include "import/base/htOfficeDocument.h"
#include "storage/CDFWriter.h"
#include "support/NullImageService.h"
#include "support/TempFolder.h"

namespace {

using namespace html;
using qvx::RawByteString;
using qvx::TMemoryStream;

// An image service that draws nothing: loading needs one registered.
class TNoImages : public qvx::testing::TNullImageService {
public:
  void MakeTransparent(TBytes&, String& Ext, std::uint32_t) override { Ext = u"SEEN"; }
  bool HTMLtoPNG(StringView HTML, int, int, int, int, const THtImageBytesEvent& OnImage, TBytes& Res, bool) override
  {
    Rendered = String(HTML);
    Res = OnImage(u"img/1");
    return true;
  }
  String Rendered;
};

// What the test document saw while it loaded, and how many are alive.
struct TSeen {
  bool Images = true, LoadFonts = true, TextOnly = false;
};
int gAlive = 0;
TSeen gSeen;

// The stream's bytes as HTML; "raise" makes the load fail.
class TTestDocument : public THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"TTestDocument";
  static inline String Style;
  TTestDocument() { ++gAlive; }
  ~TTestDocument() override { --gAlive; }
  String ClassName() const override { return kClassName; }
  String GetStyle() override { return Style; }
  bool OpenContainer() override
  {
    gSeen = {Images, LoadFonts, TextOnly};
    const RawByteString bytes = Stream->ReadRest();
    if (bytes == "raise") throw EHtOfficeException(u"bad document");
    HTML->Add(qvx::Utf8ToString(bytes));
    return true;
  }
  TBytes GetImageData(int Index) override { return Index == 1 ? TBytes{7} : TBytes{}; }
};

class TTextDocument : public TTestDocument {
public:
  static constexpr char16_t kClassName[] = u"TTextDocument";
  static bool SupportsTextMode() { return true; }
};

// GetHTML raises, as a parse of a broken document would.
class TBrokenDocument : public TTestDocument {
public:
  String GetHTML() override { throw EHtOfficeException(u"broken"); }
};

// Writes paragraphs until its budget runs out; "huge" asks for more than any
// budget before it writes anything.
class TFloodDocument : public TTestDocument {
public:
  bool OpenContainer() override
  {
    if (Stream->ReadRest() == "huge") qvx::ChargeWork(UINT64_MAX);
    for (int i = 0;; ++i) HTML->Add(u"<p>line ").AddInt(i).Add(u"</p>");
  }
};

// Tells the limit of the budget it converts under.
class TBudgetProbe : public IHtDocumentConverter {
public:
  String FiletoHTML(const String&) override { return Seen(); }
  String StreamtoHTML(qvx::TStream&) override { return Seen(); }
  String StreamtoText(qvx::TStream&, const THtTextCallback&) override { return {}; }
  String DocumentClass() const override { return u"TBudgetProbe"; }

private:
  static String Seen()
  {
    const qvx::TWorkBudget* budget = qvx::TWorkBudget::Current();
    return budget ? qvx::IntToStr(static_cast<long long>(budget->Limit())) : u"none";
  }
};

class OfficeDocument : public ::testing::Test {
protected:
  void SetUp() override { THtDocumentConverter::RegisterImageConverter(Service); }
  void TearDown() override
  {
    THtDocumentConverter::UnRegisterImageConverter();
    TTestDocument::Style.clear();
    EXPECT_EQ(gAlive, 0);
  }
  const std::shared_ptr<TNoImages> Service = std::make_shared<TNoImages>();
};

TEST_F(OfficeDocument, PageSizeNamesTheNearestPaper)
{
  const struct {
    double Width, Height;
    const char16_t* Expected;
  } cases[] = {
      {793.7, 1122.5, u"A4 portrait"},
      {1122.5, 793.7, u"A4 landscape"},
      {800, 600, u"800px 600px"},
      {816, 1056, u"letter portrait"},
      {1056, 816, u"letter landscape"},
      // letter (816 x 1054) and 9x11 (866 x 1054) are apart; legal and folio
      // share the width: 816 x 1248 is folio only.
      {816, 1248, u"folio portrait"},
      {799.4, 600.5, u"799px 600px"},
  };
  for (const auto& c : cases) EXPECT_EQ(THtOfficeDocument::PageSizeCSS(c.Width, c.Height), c.Expected) << c.Width;
  EXPECT_EQ(THtOfficeDocument::MillimetresToPixels(210), 794);
  EXPECT_EQ(THtOfficeDocument::MillimetresToPixels(297), 1123);
}

TEST_F(OfficeDocument, PaperMatchesWithinTwoPixels)
{
  // A4 is 794 x 1123 px. No two rows of the table lie within 2 px of each
  // other, so the order decides only between equal rows.
  EXPECT_EQ(THtOfficeDocument::PageSizeCSS(796, 1121), u"A4 portrait");
  EXPECT_EQ(THtOfficeDocument::PageSizeCSS(796.1, 1123), u"796px 1123px");
  EXPECT_EQ(THtOfficeDocument::PageSizeCSS(559, 794), u"A5 portrait");
}

TEST_F(OfficeDocument, ANewDocumentHasItsDefaults)
{
  TTestDocument doc;
  EXPECT_TRUE(doc.Images && doc.EmbedImages && doc.EmbedFonts && doc.LoadFonts);
  EXPECT_FALSE(doc.TextOnly || doc.FormControls || doc.DarkTheme || doc.StreamNotOwned);
  EXPECT_EQ(doc.RowLimit, 2147483647);
  EXPECT_EQ(doc.PageLimit, 2147483647);
  EXPECT_EQ(doc.PatternCounter, 0);
  ASSERT_NE(doc.HTML, nullptr);
  EXPECT_EQ(doc.GetHTML(), u"");
  EXPECT_EQ(doc.Stream, nullptr);
  EXPECT_TRUE(doc.IsPaged());
  EXPECT_FALSE(doc.IsPlainMarkup());
  doc.SetTextOnly(true);
  EXPECT_FALSE(doc.Images || doc.LoadFonts);
  EXPECT_TRUE(doc.EmbedImages && doc.EmbedFonts);
}

TEST_F(OfficeDocument, StyledHTMLPutsTheStyleBlockFirst)
{
  TTestDocument doc;
  doc.LoadFromBytes("<p>x</p>");
  EXPECT_EQ(doc.GetStyledHTML(), doc.GetHTML());
  EXPECT_EQ(doc.GetHTML(), u"<p>x</p>");
  TTestDocument::Style = u"p{color:red}";
  EXPECT_EQ(doc.GetStyledHTML(), u"<style>p{color:red}</style><p>x</p>");
  TMemoryStream saved;
  doc.SaveToStream(saved);
  const String expected = u"<style>p{color:red}</style><p>x</p>";
  ASSERT_EQ(saved.Data().size(), expected.size() * 2);
  EXPECT_EQ(qvx::GetLE16(saved.Data().data()), u'<');
}

TEST_F(OfficeDocument, ImagesByDecimalIndex)
{
  TTestDocument doc;
  EXPECT_TRUE(doc.GetImage(u"x").empty());
  EXPECT_TRUE(doc.GetImage(u"2").empty());
  EXPECT_EQ(doc.GetImage(u"1"), TBytes{7});
  TBytes data;
  String ext = u"JPG";
  doc.MakeTransparent(data, ext, 0xFFFFFF);
  EXPECT_EQ(ext, u"SEEN");
}

TEST_F(OfficeDocument, PartsAreRefusedWithTheClassName)
{
  TTestDocument doc;
  EXPECT_EQ(doc.GetPartCount(), 0);
  try {
    doc.GetPart(0);
    FAIL();
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"TTestDocument do not support parts");
  }
  EXPECT_EQ(&doc.GetDocument(), &doc);
}

TEST_F(OfficeDocument, TextModeTurnsImagesAndFontsOff)
{
  const struct {
    const THtOfficeDocumentClass& Class;
    bool TextOnly;
  } cases[] = {{OfficeDocumentClass<TTestDocument>(), false}, {OfficeDocumentClass<TTextDocument>(), true}};
  for (const auto& c : cases) {
    TMemoryStream stream("<p>a<b>b</b></p>");
    EXPECT_EQ(c.Class.StreamtoText(stream, {}), u"ab");
    EXPECT_FALSE(gSeen.Images);
    EXPECT_FALSE(gSeen.LoadFonts);
    EXPECT_EQ(gSeen.TextOnly, c.TextOnly) << qvx::StringToUtf8(c.Class.Name);
  }
  TMemoryStream stream("<i>y</i>");
  EXPECT_EQ(OfficeDocumentClass<TTestDocument>().StreamtoHTML(stream), u"<i>y</i>");
  EXPECT_TRUE(gSeen.Images);
}

TEST_F(OfficeDocument, GetTextRestoresItsFlagsWhenParsingRaises)
{
  TBrokenDocument doc;
  doc.EmbedImages = false;
  EXPECT_THROW(doc.GetText({}), EHtOfficeException);
  EXPECT_TRUE(doc.Images);
  EXPECT_FALSE(doc.EmbedImages);
  EXPECT_TRUE(doc.EmbedFonts);
}

TEST_F(OfficeDocument, FilesAreReadByName)
{
  const qvx::testing::TempFolder folder;
  const String file = folder.File(u"doc.tst", u"<p>file</p>");
  EXPECT_EQ(OfficeDocumentClass<TTestDocument>().FiletoHTML(file), u"<p>file</p>");
  TTestDocument doc;
  doc.LoadFromFile(file);
  EXPECT_EQ(doc.FileName, file);
  EXPECT_EQ(doc.ShortFileName, u"doc.tst");
  EXPECT_FALSE(doc.StreamNotOwned);
  EXPECT_EQ(doc.StreamSize, 11);
  EXPECT_THROW(OfficeDocumentClass<TTestDocument>().FiletoHTML(folder.Path() + u"missing.tst"), qvx::EFOpenError);
}

TEST_F(OfficeDocument, RendersThroughTheImageService)
{
  TTestDocument doc;
  doc.LoadFromBytes("<p>x</p>");
  TTestDocument::Style = u"p{}";
  doc.ImagePrefix = u"img/";
  TBytes png;
  EXPECT_TRUE(doc.RenderToPNG(100, 100, png));
  EXPECT_EQ(Service->Rendered, u"<style>p{}</style><p>x</p>");
  EXPECT_EQ(png, TBytes{7}) << "image names lose the prefix";
  THtDocumentConverter::UnRegisterImageConverter();
  EXPECT_FALSE(doc.RenderToPNG(100, 100, png));
}

TEST_F(OfficeDocument, LoadingWithImagesNeedsTheImageService)
{
  THtDocumentConverter::UnRegisterImageConverter();
  TMemoryStream stream("<p/>");
  TTestDocument doc;
  EXPECT_THROW(doc.LoadFromStream(stream), qvx::Exception);
  doc.SetTextOnly(true);
  stream.SetPosition(0);
  doc.LoadFromStream(stream);
  EXPECT_TRUE(doc.StreamNotOwned);
  EXPECT_EQ(doc.StreamSize, 4);
}

TEST_F(OfficeDocument, ConverterIsFoundByFormatAndFreesItsDocument)
{
  THtDocumentConverter::RegisterConverter(u"TST", u"*.tst", u"Test", std::make_shared<TOfficeConverterInt<TTestDocument>>());
  const auto converter = THtDocumentConverter::GetConverter(u"tst");
  ASSERT_TRUE(converter);
  EXPECT_EQ(converter->DocumentClass(), u"TTestDocument");
  TMemoryStream good("<b>ok</b>");
  EXPECT_EQ(converter->StreamtoHTML(good), u"<b>ok</b>");
  TMemoryStream bad("raise");
  EXPECT_THROW(converter->StreamtoHTML(bad), EHtOfficeException);
  EXPECT_EQ(gAlive, 0);
  THtDocumentConverter::UnRegisterConverter(u"TTestDocument");
  EXPECT_FALSE(THtDocumentConverter::GetConverter(u"tst"));

  TBaseConverterInt unnamed;
  try {
    (void)unnamed.DocumentClass();
    FAIL();
  } catch (const qvx::Exception& e) {
    EXPECT_EQ(e.Message(), u"DocumentClass not implemented");
  }
}

// Reads its main stream from the compound file, as the binary importers do.
class TBinaryTestDocument : public THtOfficeBinaryDocument {
public:
  bool OpenContainer() override
  {
    THtOfficeBinaryDocument::OpenContainer();
    MainStream = Container->GetStream(u"Main");
    return true;
  }
};

TEST_F(OfficeDocument, BinaryDocumentsOpenTheirCompoundFile)
{
  qvx::TCDFWriter writer;
  writer.Root().CreateStream(u"Main", "main bytes");
  TMemoryStream file;
  writer.SaveToStream(file);
  TBinaryTestDocument doc;
  doc.LoadFromBytes(file.Data());
  ASSERT_NE(doc.MainStream, nullptr);
  EXPECT_EQ(doc.MainStream->Data().substr(0, 10), "main bytes");
  TBinaryTestDocument notCompound;
  EXPECT_THROW(notCompound.LoadFromBytes(std::string(600, 'x')), EHtOfficeException);
  try {
    notCompound.GetPart(0);
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"THtOfficeBinaryDocument do not support parts");
  }
}

// A compound file whose "\002OlePres000" stream holds a presentation of the
// format with a target device of DeviceSize and DataSize claimed over Data.
RawByteString OlePresFile(std::uint32_t Format, std::uint32_t DeviceSize, std::uint32_t DataSize,
                          const RawByteString& Data, bool WithPres = true)
{
  RawByteString pres;
  const auto le32 = [&pres](std::uint32_t v) {
    char b[4];
    qvx::SetLE32(b, v);
    pres.append(b, 4);
  };
  le32(0xFFFFFFFF);
  le32(Format);
  le32(DeviceSize);
  if (DeviceSize > 4 && DeviceSize < 4096) pres.append(DeviceSize - 4, 'd');
  pres.append(16, 'a');
  le32(100);
  le32(50);
  le32(DataSize);
  pres += Data;
  qvx::TCDFWriter writer;
  writer.Root().CreateStream(WithPres ? u"\002OlePres000" : u"\001Ole", pres);
  TMemoryStream out;
  writer.SaveToStream(out);
  return out.Data();
}

class OLEPreview : public OfficeDocument {
protected:
  void SetUp() override
  {
    OfficeDocument::SetUp();
    THtOfficeDocument::SetMetafileRenderer(
        [this](const RawByteString& Data, const TRect& Rect, bool NoImages, StringView Target) {
          FData = Data;
          FRect = Rect;
          FNoImages = NoImages;
          FTarget = String(Target);
          return String(u"<svg/>");
        });
  }
  void TearDown() override
  {
    THtOfficeDocument::SetMetafileRenderer({});
    OfficeDocument::TearDown();
  }
  String Preview(const RawByteString& file)
  {
    TMemoryStream stream(file);
    TTestDocument doc;
    doc.Images = false;
    return doc.OLEPreviewToHTML(stream, u"t", 30, 40);
  }
  RawByteString FData;
  TRect FRect{};
  bool FNoImages = false;
  String FTarget;
};

TEST_F(OLEPreview, TargetDeviceIsSkippedByItsSize)
{
  EXPECT_EQ(Preview(OlePresFile(14, 24, 4, "EMF!")), u"<svg/>");
  EXPECT_EQ(FData.substr(0, 4), "EMF!");
  EXPECT_EQ(FRect.Right, 30);
  EXPECT_EQ(FRect.Bottom, 40);
  EXPECT_TRUE(FNoImages);
  EXPECT_EQ(FTarget, u"t");
}

TEST_F(OLEPreview, HostileSizesReadOnlyWhatIsThere)
{
  // 4 GiB of data claimed over four bytes (the stream is padded to a mini sector).
  EXPECT_EQ(Preview(OlePresFile(3, 4, 0xFFFFFFFF, "WMF!")), u"<svg/>");
  EXPECT_EQ(FData.substr(0, 4), "WMF!");
  EXPECT_LE(FData.size(), 64u);
  // A target device larger than the stream.
  FData.clear();
  EXPECT_EQ(Preview(OlePresFile(14, 0xFFFFFFF0, 4, "EMF!")), u"");
  EXPECT_TRUE(FData.empty());
}

TEST_F(OLEPreview, NothingToShow)
{
  EXPECT_EQ(Preview(OlePresFile(14, 4, 4, "EMF!", false)), u"");
  EXPECT_EQ(Preview(OlePresFile(0x50494354, 4, 4, "PICT")), u"");  // no PICT renderer
  EXPECT_EQ(Preview(OlePresFile(2, 4, 4, "BMP!")), u"");
  THtOfficeDocument::SetMetafileRenderer({});
  EXPECT_EQ(Preview(OlePresFile(3, 4, 4, "WMF!")), u"");
}

}  // namespace

TEST_F(OfficeDocument, ABudgetThatRunsOutAfterSomeHTMLGivesTheFirstPartMarkedShortened)
{
  TTestDocument::Style = u"p{}";
  const THtOfficeDocumentClass& cls = OfficeDocumentClass<TFloodDocument>();
  struct Case {
    const char* Name;
    std::function<String(qvx::TStream&)> Convert;
    StringView Starts;
  };
  const Case cases[] = {
      {"HTML", [&](qvx::TStream& s) { return cls.StreamtoHTML(s); }, u"<style>p{}</style><p>line 0</p><p>line 1</p>"},
      {"text", [&](qvx::TStream& s) { return cls.StreamtoText(s, {}); }, u"line 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // An outer input's budget is the one the document shares.
    qvx::TWorkBudget outer(5);
    const qvx::TWorkBudgetScope scope(outer);
    TMemoryStream flood("flood");
    const String out = c.Convert(flood);
    EXPECT_TRUE(out.starts_with(c.Starts)) << qvx::StringToUtf8(out.substr(0, 80));
    EXPECT_TRUE(outer.Shortened());
    // The HTML written was charged: the budget ran out on it.
    EXPECT_GT(outer.Used(), outer.Limit() - (std::uint64_t{4} << 20));
    TMemoryStream huge("huge");
    EXPECT_THROW(c.Convert(huge), qvx::EWorkBudgetExceeded) << "nothing written: the file is too large";
  }
  EXPECT_EQ(gAlive, 0);
}

TEST_F(OfficeDocument, TheRegistryConvertsUnderTheBudgetOfTheFileOrStream)
{
  THtDocumentConverter::RegisterConverter(u"TST", u"*.tst", u"Test", std::make_shared<TBudgetProbe>());
  const auto limitOf = [](std::uint64_t Bytes) {
    return qvx::IntToStr(static_cast<long long>(qvx::TWorkBudget(Bytes).Limit()));
  };
  TMemoryStream stream(RawByteString(1000, 'x'));
  EXPECT_EQ(THtDocumentConverter::StreamtoHTML(stream, u"TST"), limitOf(1000));
  qvx::testing::TempFolder folder;
  const String file = folder.Path() + u"a.tst";
  TMemoryStream(RawByteString(3000, 'x')).SaveToFile(file);
  EXPECT_EQ(THtDocumentConverter::FiletoHTML(file), limitOf(3000));
  {
    qvx::TWorkBudget outer(7);
    const qvx::TWorkBudgetScope scope(outer);
    EXPECT_EQ(THtDocumentConverter::StreamtoHTML(stream, u"TST"), limitOf(7)) << "a nested input shares the outer budget";
  }
  THtDocumentConverter::UnRegisterConverter(u"TBudgetProbe");
}
