/*
 * Checks the canvas that records drawing calls into lists of records, one per page, and later
 * hands them to an exporter, a printer or another canvas. Paging runs in a fixed order:
 * BeginPaging opens the first page, NewPage adds more, and EndPaging writes the page count into
 * the recorded text. ExportTo then picks pages by print order and disabled flag and, when a grid
 * is set, builds sheets that hold several scaled pages. A spy exporter logs the begin, page and
 * end calls, so the tests can compare the whole exchange as text.
 */
#include "html/canvas/htMetaCanvas.h"

#include <gtest/gtest.h>

#include "SpyExporter.h"
#include "TestCanvas.h"

namespace html {
namespace {

using qvx::testing::TSpyExporter;
using qvx::testing::TTestCanvas;

class HtMetaCanvas : public ::testing::Test {
protected:
  HtMetaCanvas() : Ref(std::make_shared<TTestCanvas>()), Canvas(Ref) { Font = Canvas.CreateFont(u"Arial", 16, {}); }

  // Pages of A4 at 96 dpi; page i holds a text record "page i".
  void Paginate(int count)
  {
    // BeginPaging already opens the first page, so NewPage is called only from the second on. A4
    // at 96 dpi comes to 794 x 1123 pixels, the size seen in the expected calls.
    Canvas.BeginPaging(210, 297, 96, coPortrait);
    for (int i = 0; i < count; ++i) {
      if (i > 0) Canvas.NewPage(coPortrait);
      Canvas.DrawString(u"page " + qvx::IntToStr(i + 1), {0, 0, 100, 20}, *Font, Visible(), 1, -1);
    }
    Canvas.EndPaging();
  }

  static THtTextStyle Visible()
  {
    THtTextStyle style;
    style.Color = 0xFF000000;
    return style;
  }

  // Keeps the text records in drawing order and passes over other kinds, so state and matrix
  // records do not disturb a comparison.
  std::vector<String> Texts(const THtMetaList& list) const
  {
    std::vector<String> texts;
    for (int i = 0; i < list.Count(); ++i)
      if (const auto* text = dynamic_cast<const THtMetaTextRec*>(&list.GetRec(i))) texts.push_back(text->Text);
    return texts;
  }

  // Members are initialised in the order they are declared: Canvas takes Ref, and Canvas then
  // creates Font. Moving Ref below Canvas would pass on a pointer that has not been set yet.
  std::shared_ptr<TTestCanvas> Ref;
  THtMetaCanvas Canvas;
  std::unique_ptr<THtFont> Font;
};

// First counts from one, so starting at 3 drops "he", and a negative length takes the rest. Zero
// opacity suppresses both kinds of text, but a transparent colour suppresses only the plain kind:
// DrawStringEx still records its text.
TEST_F(HtMetaCanvas, TextIsRecordedOnlyWhenItCanBeSeen)
{
  THtTextStyle transparent = Visible();
  transparent.Color = 0x00000000;
  THtTextStyle clear = Visible();
  clear.Opacity = 0;
  const struct {
    const char* Name;
    bool Ex;
    THtTextStyle Style;
    int First, Length;
    const char16_t* Recorded;  // null: nothing
  } cases[] = {
      {"negative length: the rest", false, Visible(), 3, -1, u"llo world"},
      {"a part", false, Visible(), 1, 5, u"hello"},
      {"zero length", false, Visible(), 1, 0, nullptr},
      {"opacity 0", false, clear, 1, -1, nullptr},
      {"alpha 0", false, transparent, 1, -1, nullptr},
      {"extended text with alpha 0", true, transparent, 1, -1, u"hello world"},
      {"extended text with opacity 0", true, clear, 1, -1, nullptr},
  };
  for (const auto& c : cases) {
    THtMetaCanvas canvas(Ref);
    if (c.Ex)
      canvas.DrawStringEx(u"hello world", {}, *Font, c.Style, {}, nullptr, nullptr, c.First, c.Length);
    else
      canvas.DrawString(u"hello world", {}, *Font, c.Style, c.First, c.Length);
    // A canvas without a list counts as having recorded no text.
    const std::vector<String> texts = canvas.Meta() ? Texts(*canvas.Meta()) : std::vector<String>{};
    if (c.Recorded)
      EXPECT_EQ(texts, std::vector<String>{c.Recorded}) << c.Name;
    else
      EXPECT_TRUE(texts.empty()) << c.Name;
  }
}

TEST_F(HtMetaCanvas, EndPagingWritesThePageCountIntoPlainTextWithTheMarker)
{
  Canvas.BeginPaging(210, 297, 96, coPortrait);
  Canvas.DrawString(u"$$|$# of $$|$#", {}, *Font, Visible(), 1, -1);
  Canvas.DrawStringEx(u"ex $$|$#", {}, *Font, Visible(), {}, nullptr, nullptr, 1, -1);
  Canvas.DrawString(u"no marker $$|", {}, *Font, Visible(), 1, -1);
  // Eleven new pages after the one BeginPaging opened make twelve. The count is known only at the
  // end, so text on the first page has to be rewritten as well.
  for (int i = 1; i < 12; ++i) Canvas.NewPage(coPortrait);
  Canvas.DrawString(u"page $$|$#", {}, *Font, Visible(), 1, -1);
  Canvas.EndPaging();
  ASSERT_EQ(Canvas.GetPageCount(), 12);
  EXPECT_EQ(Texts(*Canvas.GetMetaPage(0).Meta), (std::vector<String>{u"12 of 12", u"ex $$|$#", u"no marker $$|"}));
  EXPECT_EQ(Texts(*Canvas.GetMetaPage(11).Meta), std::vector<String>{u"page 12"});
}

// The order holds zero-based page indexes, and an empty one stands for the pages in their natural
// order. Indexes with no page, such as 7 and -1, are passed over, and a disabled page is left out
// even when the order names it.
TEST_F(HtMetaCanvas, PrintOrderChoosesAndOrdersThePagesAndSkipsDisabledOnes)
{
  Paginate(4);
  const struct {
    std::vector<int> Order;
    int Disabled;
    std::vector<std::string> Calls;
  } cases[] = {
      {{2, 0}, -1, {"begin", "page 2 794x1123", "page 0 794x1123", "end"}},
      {{2, 0, 3}, 0, {"begin", "page 2 794x1123", "page 3 794x1123", "end"}},
      {{}, 1, {"begin", "page 0 794x1123", "page 2 794x1123", "page 3 794x1123", "end"}},
      {{7, -1, 1}, -1, {"begin", "page 1 794x1123", "end"}},
  };
  for (const auto& c : cases) {
    // Sets the flag on all four pages each time, which also clears the one left by the previous
    // case.
    for (int i = 0; i < 4; ++i) Canvas.GetPage(i).Disabled = i == c.Disabled;
    Canvas.PrintOrder = c.Order;
    TSpyExporter spy;
    Canvas.ExportTo(spy);
    EXPECT_EQ(spy.Calls, c.Calls);
  }
  // The pages are handed over as recorded: page 3's list holds its text.
  Canvas.PrintOrder = {2};
  TSpyExporter spy;
  Canvas.ExportTo(spy);
  ASSERT_EQ(spy.Sheets.size(), 1u);
  EXPECT_EQ(Texts(*spy.Sheets[0]), std::vector<String>{u"page 3"});
}

TEST_F(HtMetaCanvas, ARefusedPageEndsTheExportAndTheDocumentIsClosedOnce)
{
  Paginate(4);
  TSpyExporter refusing;
  // Page calls are counted from one here. The refused second page is still logged, no third
  // follows, and "end" comes once. The exception in the second half must also leave the document
  // closed before it reaches the caller.
  refusing.RefuseCall = 2;
  Canvas.ExportTo(refusing);
  EXPECT_EQ(refusing.Calls, (std::vector<std::string>{"begin", "page 0 794x1123", "page 1 794x1123", "end"}));

  TSpyExporter raising;
  raising.RaiseCall = 1;
  EXPECT_THROW(Canvas.ExportTo(raising), qvx::Exception);
  EXPECT_EQ(raising.Calls, (std::vector<std::string>{"begin", "page 0 794x1123", "end"}));
}

// Where the sheet matrix puts each page: the scale and the offset.
std::vector<std::array<float, 3>> Placements(const std::vector<std::unique_ptr<THtMetaList>>& sheets)
{
  // Reads the sheets in order and takes one triple per matrix record. The recorded pages hold only
  // text, so a matrix found here comes from the placement on the sheet.
  std::vector<std::array<float, 3>> res;
  for (const auto& sheet : sheets)
    for (int i = 0; i < sheet->Count(); ++i)
      if (const auto* m = dynamic_cast<const THtMetaMatrixRec*>(&sheet->GetRec(i)))
        res.push_back({m->M.a11(), m->M.a31(), m->M.a32()});
  return res;
}

TEST_F(HtMetaCanvas, SheetsPlaceEachPageInItsCellOfTheGrid)
{
  Paginate(5);
  const float w = 794;
  const float h = 1123;
  // The scale is the smaller of the two ratios between cell and page, so that the page fits both
  // ways. Two portrait pages side by side have cells of 397 x 1123, giving 0.5 from the width and
  // 1 from the height, so 0.5 wins.
  const float tall = std::min(w / 2 / w, h / h);  // a portrait page in half a portrait sheet's width
  const struct {
    const char* Name;
    int Across, Down;
    TCSSOrientation Orientation;
    std::vector<std::string> Sizes;
    std::vector<std::array<float, 3>> Placed;
  } cases[] = {
      {"2 x 2 portrait", 2, 2, coPortrait, {"794x1123", "794x1123"},
       {{0.5f, 0, 0}, {0.5f, w / 2, 0}, {0.5f, 0, h / 2}, {0.5f, w / 2, h / 2}, {0.5f, 0, 0}}},
      // Rows divide the sheet's height by the number of rows.
      {"1 x 2 portrait", 1, 2, coPortrait, {"794x1123", "794x1123", "794x1123"},
       {{0.5f, 0, 0}, {0.5f, 0, h / 2}, {0.5f, 0, 0}, {0.5f, 0, h / 2}, {0.5f, 0, 0}}},
      {"2 x 1 landscape", 2, 1, coLandscape, {"1123x794", "1123x794", "1123x794"},
       {{w / h, 0, 0}, {w / h, h / 2, 0}, {w / h, 0, 0}, {w / h, h / 2, 0}, {w / h, 0, 0}}},
      {"2 x 1 portrait", 2, 1, coPortrait, {"794x1123", "794x1123", "794x1123"},
       {{tall, 0, 0}, {tall, w / 2, 0}, {tall, 0, 0}, {tall, w / 2, 0}, {tall, 0, 0}}},
  };
  // The sheets are read after ExportTo because they depend on the grid set just before it. Five
  // pages make two sheets of four cells or three sheets of two, and the last sheet is partly
  // empty.
  for (const auto& c : cases) {
    Canvas.HPages = c.Across;
    Canvas.VPages = c.Down;
    Canvas.MultipageOrientation = c.Orientation;
    TSpyExporter spy;
    Canvas.ExportTo(spy);
    std::vector<std::string> sizes;
    for (const std::string& call : spy.Calls)
      if (call.starts_with("page ")) sizes.push_back(call.substr(call.rfind(' ') + 1));
    EXPECT_EQ(sizes, c.Sizes) << c.Name;
    const auto placed = Placements(Canvas.Multipages());
    ASSERT_EQ(placed.size(), c.Placed.size()) << c.Name;
    for (std::size_t i = 0; i < placed.size(); ++i)
      for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(placed[i][j], c.Placed[i][j], 0.01f) << c.Name << " page " << i;
  }
  // Each sheet wraps each page in a save and a restore around its own records.
  const THtMetaList& sheet = *Canvas.Multipages()[0];
  EXPECT_EQ(sheet.GetRec(0).Kind(), mrkState);
  // The same pointer on both sides shows that the sheet shares the page's record instead of
  // copying it. With state records at 0 and 3, record 1 is left for the matrix.
  EXPECT_EQ(sheet.RecPtr(2), Canvas.GetMetaPage(0).Meta->RecPtr(0));
  EXPECT_EQ(sheet.GetRec(3).Kind(), mrkState);
}

// A scale other than 1 takes one matrix record and a view port away from the origin takes another.
// With neither, the list exists but stays empty.
TEST_F(HtMetaCanvas, BeginSceneRecordsOnlyTheTransformsItNeeds)
{
  const struct {
    float Scale;
    TRect ViewPort;
    int Matrices;
  } cases[] = {{1, {0, 0, 100, 100}, 0}, {2, {0, 0, 100, 100}, 1}, {1, {10, 20, 100, 100}, 1}, {2, {10, 0, 9, 9}, 2}};
  for (const auto& c : cases) {
    THtMetaCanvas canvas(Ref);
    THtCanvasScene scene;
    scene.Init(c.ViewPort, nullptr);
    scene.Scale = c.Scale;
    canvas.BeginScene(scene);
    ASSERT_NE(canvas.Meta(), nullptr);
    EXPECT_EQ(canvas.Meta()->Count(), c.Matrices) << c.Scale;
  }
}

// The source loses its pages, so afterwards they can be reached only through the receiving canvas,
// behind its own two. On the way the image records exchange their pointer to the image for its
// shared bytes.
TEST_F(HtMetaCanvas, AddPagesMovesUnifiedPagesFromTheSource)
{
  Paginate(2);
  THtImage image(TBytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A});
  THtMetaCanvas source(Ref);
  source.BeginPaging(210, 297, 96, coPortrait);
  source.DrawImage(image, {0, 0, 10, 10}, 1);
  source.NewPage(coPortrait);
  source.DrawImage(image, {0, 0, 20, 20}, 1);
  Canvas.AddPages(source);
  EXPECT_EQ(source.GetPageCount(), 0);
  ASSERT_EQ(Canvas.GetPageCount(), 4);
  // The cast is unchecked and relies on the image being the first thing drawn on that page.
  const auto& rec = static_cast<const THtMetaImageRec&>(Canvas.GetMetaPage(2).Meta->GetRec(0));
  const auto& again = static_cast<const THtMetaImageRec&>(Canvas.GetMetaPage(3).Meta->GetRec(0));
  EXPECT_EQ(rec.Image, nullptr);
  ASSERT_TRUE(rec.ImageData);
  EXPECT_EQ(*rec.ImageData, image.GetBytes());
  // Both pages hold the image's one buffer, so an exporter writes the picture once.
  EXPECT_EQ(again.ImageData, rec.ImageData);
  EXPECT_EQ(again.PictureBytes(), image.SharedBytes());
}

TEST_F(HtMetaCanvas, PageImageReplaysThePageScaledToItsSize)
{
  Paginate(1);
  const std::unique_ptr<THtImage> image = Canvas.GetMetaPage(0).AsImage(0, 48);
  ASSERT_TRUE(image->Valid());
  // Half of 96 dpi halves the page: 794 becomes 397, and 1123 becomes 561 after dropping the
  // fraction. With 0 in place of 48 the page keeps its full width.
  EXPECT_EQ(image->Width, 397);
  EXPECT_EQ(image->Height, 561);
  EXPECT_EQ(Canvas.GetMetaPage(0).AsImage(0, 0)->Width, 794);
  EXPECT_TRUE(Canvas.GetMetaPage(0).AsMetaFileBytes().empty());
  TTestCanvas target;
  THtCanvasScene scene;
  scene.Init({0, 0, 1000, 1000}, nullptr);
  target.BeginScene(scene);
  target.DrawImage(*image, {0, 0, 397, 561}, 1);
  // Finding the text in the target's log shows that the page is replayed as drawing calls and not
  // as a bitmap.
  EXPECT_NE(target.Calls().find("text page 1"), std::string::npos) << target.Calls();
}

// The first half needs a process in which nothing has been registered under "PDF" yet. The
// printing test registers an exporter under that name too, so this one has to run before it.
TEST_F(HtMetaCanvas, SavingAsPDFNeedsTheExporterRegisteredAsPDF)
{
  Paginate(1);
  qvx::TMemoryStream out;
  try {
    Canvas.SavetoPDFStream(out);
    FAIL() << "no error";
  } catch (const EHtCanvasError& e) {
    EXPECT_EQ(e.Message(), u"PDF exporter not registered (add htnativepdf unit into project)");
  }
  THtPagedExporter::RegisterExporter(u"PDF", [] { return std::make_unique<TSpyExporter>(); });
  Canvas.SavetoPDFStream(out);
  EXPECT_EQ(out.Data(), "spy document");
}

// The range counts pages from one, while PrintOrder counts from zero: pages 2 to 3 come out as
// "page 1" and "page 2". An end of 0 or less means up to the last page. The range filters the
// print order without reordering it, so from page 4 the order {3, 0} leaves only index 3. A range
// that selects no page returns false and sends no job.
TEST_F(HtMetaCanvas, PrintHandsThePagesOfTheRangeToTheSink)
{
  // Saves the export's protocol as its document.
  class TProtocolExporter : public TSpyExporter {
  public:
    void SavetoStream(qvx::TStream& stream) override
    {
      std::string text;
      for (const std::string& call : Calls) text += call + ";";
      stream.WriteBytes(text);
    }
  };
  class TSink : public IHtPrintSink {
  public:
    void PrintDocument(const String&, const TBytes& pdf, int) override { Jobs.emplace_back(pdf.begin(), pdf.end()); }
    std::vector<std::string> Jobs;
  };
  // Takes the place of any exporter registered under this name before, so that the printed bytes
  // are the protocol text.
  THtPagedExporter::RegisterExporter(u"PDF", [] { return std::make_unique<TProtocolExporter>(); });
  Paginate(4);
  const struct {
    int From, To;
    std::vector<int> Order;
    const char* Job;  // none: nullptr
  } cases[] = {
      {1, 0, {}, "begin;page 0 794x1123;page 1 794x1123;page 2 794x1123;page 3 794x1123;end;"},
      {2, 3, {}, "begin;page 1 794x1123;page 2 794x1123;end;"},
      {0, 99, {3, 0}, "begin;page 3 794x1123;page 0 794x1123;end;"},
      {4, -1, {3, 0}, "begin;page 3 794x1123;end;"},
      {5, 0, {}, nullptr},
      {3, 2, {}, nullptr},
  };
  for (const auto& c : cases) {
    Canvas.PrintOrder = c.Order;
    TSink sink;
    THtPrintSettings settings;
    settings.FromPage = c.From;
    settings.ToPage = c.To;
    settings.Sink = &sink;
    EXPECT_EQ(Canvas.Print(&settings, u"t"), c.Job != nullptr) << c.From << "-" << c.To;
    EXPECT_EQ(sink.Jobs, c.Job ? std::vector<std::string>{c.Job} : std::vector<std::string>{}) << c.From;
    // Printing a range must leave the caller's page order as it was.
    EXPECT_EQ(Canvas.PrintOrder, c.Order);
  }
}

TEST_F(HtMetaCanvas, MeasuringAndObjectsComeFromTheMeasuringCanvas)
{
  THtTextStyle style;
  // Four characters come to 32, or 8 each, half the font size of 16.
  EXPECT_EQ(Canvas.MeasureString(u"abcd", *Font, style, 1, 1, 4), 32);
  Ref->Installed = {u"DejaVu Sans"};
  EXPECT_TRUE(Canvas.HasFont(u"DejaVu Sans Bold"));
  EXPECT_FALSE(Canvas.GetFlags().Has(hcfNeedBuffer));
  EXPECT_TRUE(Canvas.GetFlags().Has(hcfCacheTextWidth));
  EXPECT_EQ(Font->RealName, u"Arial");
}

}  // namespace
}  // namespace html
