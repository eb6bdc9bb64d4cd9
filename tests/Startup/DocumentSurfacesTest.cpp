// Documents on the drawing back-ends' canvas classes: every class and its
// recording class lays text out, and a document's web font reaches the
// surface that records it and the print replay.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "html/fonts/htFontService.h"
#include "html/fonts/htFontUnits.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drMetaCanvas.h"
#include "richtext/RVTable.h"
#include "richtext/CRVData.h"
#include "richtext/RVStyle.h"
#include "support/RichTextTables.h"
#include "support/RecordedDocument.h"

namespace html {
namespace {

using qvx::testing::LayOut;
using qvx::testing::RecordPage;
using qvx::testing::TextRect;
using qvx::testing::TextsOf;

struct TExportedClass {
  const char* Name;
  const THtCanvasClass& (*Class)();
  const std::type_info& Painter;
  const std::type_info& Recorder;
};

const TExportedClass kClasses[] = {
    {"anti-aliased", GPCanvasClass, typeid(THtCanvasGP), typeid(THtMetaCanvasGP)},
    {"plain", GDICanvasClass, typeid(THtCanvasGDI), typeid(THtMetaCanvasGDI)},
    {"screen", ScreenCanvasClass, typeid(THtCanvasDX), typeid(THtMetaCanvasDX)},
};

class DocumentSurfaces : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    qvx::testing::StartTestApplication();
    InitFontUnits();
  }
};

// The width the layout gives "Hello" in a document of the class.
float HelloWidth(const THtCanvasClass& canvasClass)
{
  THtDocument document(&canvasClass, true);
  LayOut(document, u"<p style=\"font-family: sans-serif\">Hello</p>");
  const std::vector<TTextElement*> texts = TextsOf(document);
  if (texts.size() != 1 || texts[0]->Text != u"Hello") return 0;
  const std::optional<TRectF> r = TextRect(*texts[0]);
  return r ? r->Right - r->Left : 0;
}

TEST_F(DocumentSurfaces, EachClassAndItsRecordingClassLayTextOut)
{
  for (const TExportedClass& exported : kClasses) {
    const THtCanvasClass& painter = exported.Class();
    const THtCanvasClass& recorder = painter.PrintCanvasClass();
    EXPECT_EQ(typeid(*painter.CreateCanvas()), exported.Painter) << exported.Name;
    EXPECT_EQ(typeid(*recorder.CreateCanvas()), exported.Recorder) << exported.Name;
    EXPECT_FALSE(painter.RecordsPages()) << exported.Name;
    EXPECT_TRUE(recorder.RecordsPages()) << exported.Name;
    EXPECT_EQ(&recorder.MeasuringClass(), &painter) << exported.Name;
    EXPECT_EQ(&recorder.PrintCanvasClass(), &recorder) << exported.Name;
    EXPECT_GT(HelloWidth(painter), 0) << exported.Name;
    EXPECT_GT(HelloWidth(recorder), 0) << exported.Name;
  }
}

// Rich-text table cells measured by each class: the words' real advances.
TEST_F(DocumentSurfaces, EachClassMeasuresRichTextCellsByItsFonts)
{
  richtext::TRVStyle style;
  richtext::TRVRootOwner owner;
  owner.Style = &style;
  richtext::TRVEditRVData data{&owner};
  richtext::TRVTableItemInfo* table = richtext::testing::AddTable(data, 1, 2);
  for (int c = 0; c < 2; ++c) table->Cells(0, c)->Clear();
  table->Cells(0, 0)->AddNL(u"iiii", 0, 0);
  table->Cells(0, 1)->AddNL(u"WWWW", 0, 0);
  for (const TExportedClass& exported : kClasses) {
    richtext::SetTableCellMeasure(richtext::CanvasCellMeasure(exported.Class()));
    const int narrow = table->Cells(0, 0)->GetMinWidth(), wide = table->Cells(0, 1)->GetMinWidth();
    richtext::SetTableCellMeasure(nullptr);
    EXPECT_GT(narrow, 0) << exported.Name;
    EXPECT_GT(wide, 2 * narrow) << exported.Name;
  }
}

// A recording canvas makes more of its kind, so a class made on the factory
// a recorder answers for printing works like the class it came from.
TEST_F(DocumentSurfaces, AClassMadeOnARecordersPrintClassRecords)
{
  for (const TExportedClass& exported : kClasses) {
    const std::unique_ptr<THtCanvas> recorder = exported.Class().PrintCanvasClass().CreateCanvas();
    const THtCanvasClass again(recorder->PrintCanvasClass());
    EXPECT_TRUE(again.RecordsPages()) << exported.Name;
    EXPECT_EQ(typeid(*again.CreateCanvas()), exported.Recorder) << exported.Name;
    EXPECT_GT(HelloWidth(again), 0) << exported.Name;
  }
}

// The print canvas of recorded pages, noting the face of each text it is to draw.
class TFaceProbe final : public THtCanvasGP {
public:
  using THtCanvasGP::THtCanvasGP;
  void DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                  int length) override
  {
    Faces.push_back(dynamic_cast<THtFontGP&>(font).Face().FamilyName());
    THtCanvasGP::DrawString(s, r, font, style, firstChar, length);
  }
  std::vector<String> Faces;
};

TBytes ReadFont(const char* path)
{
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The web font of a document recorded on the screen class's recording class
// is measured in its own face, and the print replay draws it in that face.
TEST_F(DocumentSurfaces, AWebFontRecordedOnScreenPrintsInItsOwnFace)
{
  const TBytes woff = RepackFontAsWOFF(ReadFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf"), u"");
  ASSERT_FALSE(woff.empty());
  const std::string base64 =
      qvx::EncodeBase64(std::string_view(reinterpret_cast<const char*>(woff.data()), woff.size()));
  THtDocument document(&ScreenCanvasClass().PrintCanvasClass(), true);
  LayOut(document, u"<style>@font-face { font-family: Web; src: url(data:font/woff;base64," +
                       qvx::Utf8ToString(base64) +
                       u") format(\"woff\") }</style><p style=\"font-family: Web\">Hello</p>");
  const TCSSCustomFont* web = document.Styles.CustomFont(u"Web");
  ASSERT_NE(web, nullptr);
  ASSERT_EQ(web->FontName.size(), 21u);
  EXPECT_EQ(web->FontName[0], u'F');
  const THtPageMeta& page = RecordPage(document);
  // Laid out in its own face: the screen canvas names the font by the generated name.
  const std::vector<TTextElement*> texts = TextsOf(document);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->Font->RealName, qvx::AsciiUpper(web->FontName));

  auto& recorder = dynamic_cast<THtMetaCanvasDX&>(*document.Surface);
  const std::unique_ptr<THtGPFontCollection> printFonts = THtMetaCanvasGP::PrintFontCollection(recorder);
  ASSERT_NE(printFonts, nullptr);
  TFaceProbe printer(printFonts.get());
  PaintRecordedPage(page, printer, 96);
  EXPECT_EQ(printer.Faces, std::vector<String>{web->FontName});
}

// A window-thread document takes its web fonts into a collection of its
// own; a broken font before them does not stop them.
TEST_F(DocumentSurfaces, WebFontsStayWithTheirDocument)
{
  const TBytes woff = RepackFontAsWOFF(ReadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), u"");
  ASSERT_FALSE(woff.empty());
  const String base64 =
      qvx::Utf8ToString(qvx::EncodeBase64(std::string_view(reinterpret_cast<const char*>(woff.data()), woff.size())));
  THtDocument document(&ScreenCanvasClass(), false);
  THtFontCollection* shared = ScreenCanvasClass().SharedFontCollection();
  ASSERT_EQ(document.FontCollection, shared);
  LayOut(document, u"<style>@font-face { font-family: Broken; src: url(data:font/woff;base64,AAAAAAAA) format(\"woff\") }"
                   u"@font-face { font-family: Web; src: url(data:font/woff;base64," +
                       base64 + u") format(\"woff\") }</style><p style=\"font-family: Web\">Hello</p>");
  const TCSSCustomFont* web = document.Styles.CustomFont(u"Web");
  ASSERT_NE(web, nullptr);
  ASSERT_EQ(web->FontName.size(), 21u);
  EXPECT_EQ(web->FontName[0], u'F');
  EXPECT_EQ(web->FontName.find_first_not_of(u"0123456789ABCDEFabcdef", 1), String::npos);
  const std::vector<TTextElement*> texts = TextsOf(document);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->Font->RealName, qvx::AsciiUpper(web->FontName));
  EXPECT_NE(document.FontCollection, shared);
  for (const THtCustomFont* font : shared->CustomFonts()) EXPECT_NE(font->FontName, web->FontName);
}

}  // namespace
}  // namespace html
