#include "html/canvas/htCanvas.h"

#include <gtest/gtest.h>

#include <limits>

#include "TestCanvas.h"
#include "support/TempFolder.h"

namespace html {
namespace {

using qvx::testing::TTestCanvas;

TEST(HtCanvas, PagingGivesPixelSizesAndNumberedPages)
{
  TTestCanvas canvas;
  canvas.BeginPaging(210, 297, 96, coPortrait);
  EXPECT_TRUE(canvas.Paged());
  EXPECT_EQ(canvas.PageWidthPixels(), 794);
  EXPECT_EQ(canvas.PageHeightPixels(), 1123);
  ASSERT_EQ(canvas.GetPageCount(), 1);
  EXPECT_EQ(canvas.GetPage(0).Number, 1);
  canvas.NewPage(coLandscape);
  ASSERT_EQ(canvas.GetPageCount(), 2);
  EXPECT_EQ(canvas.GetPage(1).Number, 2);
  EXPECT_EQ(canvas.GetPage(1).Orientation, coLandscape);
  // Paging again starts over.
  canvas.BeginPaging(100, 100, 72, coPortrait);
  EXPECT_EQ(canvas.GetPageCount(), 1);
  EXPECT_EQ(canvas.PageWidthPixels(), 283);
}

TEST(HtCanvas, PrintCanvasClassIsTheCanvasOwnClassAndOutlivesIt)
{
  auto log = std::make_shared<qvx::testing::TTestLog>();
  THtCanvasFactory printCanvasClass;
  {
    const TTestCanvas canvas(log);
    printCanvasClass = canvas.PrintCanvasClass();
  }
  const auto made = printCanvasClass();
  EXPECT_TRUE(dynamic_cast<TTestCanvas*>(made.get()));
}

TEST(HtCanvas, PageOrientationFollowsItsShape)
{
  const THtPage page(297, 210, 1, 96);
  EXPECT_EQ(page.Orientation, coLandscape);
  EXPECT_EQ(page.WidthPx, 1123);
  EXPECT_EQ(page.HeightPx, 794);
  EXPECT_THROW((void)page.AsMetaFileBytes(), EHtCanvasError);
}

TEST(HtCanvas, SceneRootMatrixScalesTheTranslationToo)
{
  TTestCanvas canvas;
  THtCanvasScene scene;
  scene.Init({5, 5, 405, 305}, nullptr);
  scene.OffsetX = 10;
  scene.OffsetY = 20;
  scene.Scale = 2;
  canvas.BeginScene(scene);
  EXPECT_EQ(canvas.RootMatrix.TransformPoint(TPointF{0, 0}), (TPointF{30, 50}));
  EXPECT_EQ(canvas.RootMatrix.TransformPoint(TPointF{1, 1}), (TPointF{32, 52}));

  scene.Scale = 1;
  canvas.BeginScene(scene);
  EXPECT_EQ(canvas.RootMatrix.Flags, mfTranslation);
  EXPECT_EQ(canvas.RootMatrix.TransformPoint(TPointF{0, 0}), (TPointF{15, 25}));
}

TEST(HtCanvas, ScrollWidensTheCallersUpdateRectangles)
{
  TTestCanvas canvas;
  THtCanvasScene scene;
  scene.Init({0, 0, 100, 100}, nullptr);
  scene.UpdateRects = {{10, 10, 20, 20}};
  scene.ScrollY = 5;  // content moved up: the area below needs painting
  canvas.BeginScene(scene);
  EXPECT_EQ(scene.UpdateRects[0], (TRect{10, 5, 20, 20}));
  EXPECT_EQ(canvas.Scene.UpdateRects[0], (TRect{10, 5, 20, 20}));
}

TEST(HtCanvas, StateStackSurvivesAnUnmatchedRestore)
{
  TTestCanvas canvas;
  canvas.TranslateTransform(5, 0);
  canvas.RestoreState();
  EXPECT_EQ(canvas.CurrentMatrix().a31(), 5);
  canvas.SaveState();
  canvas.ScaleTransform(2, 2);
  canvas.SaveState();
  canvas.RotateTransform(90);
  canvas.RestoreState();
  EXPECT_EQ(canvas.CurrentMatrix().Flags, mfScale);
  canvas.RestoreState();
  EXPECT_EQ(canvas.CurrentMatrix().Flags, mfTranslation);
  EXPECT_EQ(canvas.CurrentMatrix().a11(), 1);
}

TEST(HtCanvas, NeutralTransformsLeaveTheMatrixAlone)
{
  TTestCanvas canvas;
  canvas.ScaleTransform(1, 1);
  canvas.TranslateTransform(0, 0);
  EXPECT_EQ(canvas.CurrentMatrix().Flags, mfIdentity);
  canvas.TranslateTransform(3, 4);
  canvas.ScaleTransform(2, 2);
  // The new scale acts first: (1, 1) -> (2, 2) -> (5, 6).
  EXPECT_EQ(canvas.CurrentMatrix().TransformPoint(TPointF{1, 1}), (TPointF{5, 6}));
}

TEST(HtCanvas, HasFontFallsBackToTheFamilyWithoutASuffix)
{
  TTestCanvas canvas;
  canvas.Installed = {u"Arial", u"Arial Narrow", u"DejaVu Sans"};
  const struct {
    const char16_t* Name;
    bool Found;
  } cases[] = {{u"arial", true},       {u"Arial Black", true}, {u"ARIAL NARROW BOLD", true},
               {u"DejaVu Sans", true}, {u"Verdana", false},    {u"Verdana Bold", false}};
  for (const auto& c : cases) EXPECT_EQ(canvas.HasFont(c.Name), c.Found) << qvx::StringToUtf8(c.Name);
}

TEST(HtCanvas, GenericFamiliesAreDecoded)
{
  TTestCanvas canvas;
  const struct {
    const char16_t* Family;
    const char16_t* Decoded;
  } cases[] = {{u"Serif", u"Times New Roman"}, {u"SANS-SERIF", u"Arial"}, {u"monospace", u"Courier New"},
               {u"times", u"Times New Roman"}, {u"Verdana", u"Verdana"}};
  for (const auto& c : cases) {
    String family = c.Family;
    canvas.DecodeFontFamily(family);
    EXPECT_EQ(family, c.Decoded);
  }
  const auto font = canvas.CreateFont(u"serif", 16, {hfsBold});
  EXPECT_EQ(font->RealName, u"Times New Roman");
  EXPECT_EQ(font->Family(), u"serif");
  EXPECT_EQ(font->Size(), 12);
}

TEST(HtCanvas, ClearFillsEachUpdateRectangleInDocumentSpace)
{
  TTestCanvas canvas;
  THtCanvasScene scene;
  scene.Init({0, 0, 100, 100}, nullptr);
  scene.AddUpdateRect({0, 0, 10, 10});
  scene.AddUpdateRect({20, 20, 40, 30});
  canvas.BeginScene(scene);
  canvas.ScaleTransform(2, 2);
  canvas.Clear(0xFFFFFFFF);
  EXPECT_EQ(canvas.Calls(),
            "mode copy\n"
            "fill M0 0h5 v5 h-5 z  color 4294967295\n"
            "fill M10 10h10 v5 h-10 z  color 4294967295\n"
            "mode over\n");
  EXPECT_TRUE(canvas.ModeOver);
}

TEST(HtCanvas, ClearUnderASingularMatrixFillsNothing)
{
  TTestCanvas canvas;
  THtCanvasScene scene;
  scene.Init({0, 0, 100, 100}, nullptr);
  canvas.BeginScene(scene);
  canvas.ScaleTransform(0, 0);
  canvas.Clear(0xFFFFFFFF);
  EXPECT_EQ(canvas.Calls(), "mode copy\nmode over\n");
}

TEST(HtCanvas, UpdateRectanglesSkipEmptyAndContainedOnes)
{
  THtCanvasScene scene;
  scene.Init({0, 0, 100, 100}, nullptr);
  scene.ClipRect = {50, 50, 60, 60};
  scene.AddUpdateRect({10, 10, 30, 30});
  scene.AddUpdateRect({15, 15, 20, 20});    // inside the first
  scene.AddUpdateRect({40, 40, 40, 50});    // empty
  scene.AddUpdateRect({200, 0, 300, 100});  // outside the viewport
  ASSERT_EQ(scene.UpdateRects.size(), 1u);
  EXPECT_EQ(scene.ClipRect, (TRect{10, 10, 60, 60}));

  scene.ExpandUpdateRects(20, 0, 0, 100);
  EXPECT_EQ(scene.UpdateRects[0], (TRect{0, 10, 30, 100}));
}

TEST(HtCanvas, ScrollUpdateRectanglesMovePointersAndAddTheUncoveredStrip)
{
  THtCanvasScene scene;
  scene.Init({0, 0, 100, 50}, nullptr);
  std::uint8_t buffer[64] = {};
  std::uint8_t* src = buffer;
  std::uint8_t* dest = buffer;
  scene.AddScrollUpdateRects(0, 3, 100, 50, 400, &src, &dest);
  EXPECT_EQ(dest - buffer, 1200);
  EXPECT_EQ(src, buffer);
  ASSERT_EQ(scene.UpdateRects.size(), 1u);
  EXPECT_EQ(scene.UpdateRects[0], (TRect{0, 0, 100, 4}));
}

TEST(HtCanvas, VisibilityTestsUseTheCurrentMatrix)
{
  TTestCanvas canvas;
  THtCanvasScene scene;
  scene.Init({0, 0, 100, 100}, nullptr);
  canvas.BeginScene(scene);
  EXPECT_TRUE(canvas.DocumentRectInView({10, 10, 20, 20}));
  EXPECT_FALSE(canvas.DocumentRectInView({150, 10, 160, 20}));
  canvas.TranslateTransform(-100, 0);
  EXPECT_TRUE(canvas.DocumentRectInView({150, 10, 160, 20}));
  EXPECT_TRUE(canvas.DocumentRectInViewPort({150, 10, 160, 20}));
  // Touching is not overlapping.
  EXPECT_FALSE(canvas.CanvasRectInView({100, 0, 110, 10}));
}

TEST(HtCanvas, RectanglesBeyondAnyDeviceAreOutOfView)
{
  // Their edges used to become whole pixels past the range of int.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    TRectF R;
    bool InView;
  } cases[] = {{{1e25f, 10, 2e25f, 20}, false}, {{-1e25f, 10, 1e25f, 20}, true}, {{nan, 10, 20, 20}, false},
               {{-3e38f, -3e38f, 3e38f, 3e38f}, true}};
  TTestCanvas canvas;
  canvas.ShowOnly({0, 0, 100, 100});
  for (const auto& c : cases) EXPECT_EQ(canvas.DocumentRectInView(c.R), c.InView) << c.R.Left;
}

TEST(HtCanvas, VisibleDocumentRectMapsTheClipBack)
{
  TTestCanvas canvas;
  EXPECT_EQ(canvas.VisibleDocumentRect(), TRectF{});  // no scene: nothing shows
  canvas.ShowOnly({10, 20, 110, 70});
  canvas.TranslateTransform(-100, 0);
  canvas.ScaleTransform(1.0f / 1024, 1.0f / 1024);  // below what THtMatrixData::Inverse takes
  EXPECT_EQ(canvas.VisibleDocumentRect(), (TRectF{112640, 20480, 215040, 71680}));
  canvas.ScaleTransform(0, 1);
  EXPECT_EQ(canvas.VisibleDocumentRect(), TRectF{});  // a collapsed plane shows nothing
}

TEST(HtCanvas, GetPenResetsTheReusedPen)
{
  TTestCanvas canvas;
  THtPen& pen = canvas.GetPen(0xFF000000, 2);
  pen.SetStyle(hpsDash);
  pen.SetLineCap(lcRound);
  const float dashes[] = {4, 2};
  pen.SetDashes(dashes);
  THtPen& again = canvas.GetPen(0xFFFF0000, 3);
  EXPECT_EQ(&again, &pen);
  EXPECT_EQ(again.GetStyle(), hpsSolid);
  EXPECT_EQ(again.GetLineCap(), lcFlat);
  EXPECT_TRUE(again.Dashes.empty());
  EXPECT_EQ(again.GetWidth(), 3);
  EXPECT_EQ(&canvas.GetBrush(1), &canvas.GetBrush(2));
  EXPECT_EQ(canvas.GetBrush(7).GetColor(), 7u);
}

TEST(HtCanvas, TextIsMeasuredByTheBackEndAndCachedInTheFont)
{
  TTestCanvas canvas;
  const auto font = canvas.CreateFont(u"Arial", 16, {});
  const String text = u"Hello world";
  const float w = canvas.MeasureString(text, *font, THtTextStyle::Default(), 1, 7, 5);
  EXPECT_EQ(w, 40);
  font->AddWidth(text, 7, 5, w);
  float cached = 0;
  EXPECT_TRUE(font->GetWidth(u"world", 1, 5, cached));
  EXPECT_EQ(cached, 40);
  EXPECT_EQ(canvas.MeasureString(text, *font, THtTextStyle::Default(), 2, 1, 100), 176);  // clipped to the text
}

TEST(HtCanvas, SavetoPDFHandsTheBackEndAFreshFile)
{
  struct TPDFCanvas : TTestCanvas {
    void SavetoPDFStream(qvx::TStream& stream) override { stream.Write("%PDF", 4); }
  } canvas;
  const qvx::testing::TempFolder temp;
  const String name = temp.File(u"out.pdf", u"old content that is longer");
  canvas.SavetoPDF(name);
  qvx::TFileStream written(name, qvx::fmOpenRead);
  EXPECT_EQ(written.Size(), 4);
  EXPECT_THROW(canvas.SavetoPDF(temp / u"missing/out.pdf"), qvx::EFCreateError);
}

TEST(HtCanvas, SimpleShapesAreDrawnAsPaths)
{
  TTestCanvas canvas;
  THtPen& pen = canvas.GetPen(0xFF000000, 1);
  canvas.DrawLine(pen, 0, 0, 10, 0);
  canvas.FillRoundRect(canvas.GetBrush(5), {0, 0, 10, 10}, 0, 0);
  canvas.DrawRectangle(pen, TRectF{1, 1, 3, 4});
  EXPECT_EQ(canvas.Calls(),
            "stroke M0 0h10  width 1\n"
            "fill M0 0h10 v10 h-10 z  color 5\n"
            "stroke M1 1h2 v3 h-2 z  width 1\n");
}

}  // namespace
}  // namespace html
