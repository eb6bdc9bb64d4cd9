/*
 * Checks on every back end how DrawStringEx applies its spacing array, both painted directly and
 * replayed from a recorded page. Each case draws two letters, finds the rightmost painted column
 * and subtracts that of the same letters without spacing. The difference is how far the second
 * letter moved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "BackEnds.h"

namespace html {
namespace {

constexpr std::uint32_t kInk = 0xFF000000;
constexpr int kSide = 40;
constexpr float kPageMM = kSide * 25.4f / 96;

struct TRun {
  StringView Text;
  int FirstChar;
  std::vector<float> Spacing;
};

void DrawRun(THtCanvas& canvas, THtFont& font, const TRun& run)
{
  THtTextStyle style;
  style.Color = kInk;
  const auto fill = canvas.CreateBrush(kInk);
  // FirstChar counts from 1 and -1 runs to the end of the string, so "xii" from 2 draws the same
  // two letters as the plain "ii".
  canvas.DrawStringEx(run.Text, {2, 5, 38, 35}, font, style, run.Spacing, fill.get(), nullptr, run.FirstChar, -1);
}

int RightmostInk(const QImage& image)
{
  // Stays -1 when nothing was painted.
  int right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != 0xFFFFFFFF) right = std::max(right, x);
  return right;
}

int PaintedDirect(THtCanvas& canvas, const TRun& run)
{
  THtBitmapGP bitmap(kSide, kSide);
  bitmap.Image().fill(Qt::white);
  THtCanvasScene scene;
  scene.Init({0, 0, kSide, kSide}, &bitmap);
  canvas.BeginScene(scene);
  DrawRun(canvas, *canvas.CreateFont(u"DejaVu Sans", 16, {}), run);
  canvas.BeforeEndScene();
  canvas.EndScene();
  return RightmostInk(bitmap.Image());
}

int PaintedRecorded(const TBackEnd& backEnd, const TRun& run)
{
  const auto recorder = backEnd.MakeRecorder();
  recorder->BeginPaging(kPageMM, kPageMM, 96, coPortrait);
  const auto font = recorder->CreateFont(u"DejaVu Sans", 16, {});
  DrawRun(*recorder, *font, run);
  recorder->EndPaging();
  return RightmostInk(PaintRecordedPage(recorder->GetMetaPage(0), *backEnd.MakeCanvas(), 96));
}

// One convention on every back-end, painted directly or from a recorded
// page: element 0 of the spacing is not used, element k + 1 widens the
// advance of character k of the string (0-based), also when the run starts
// further on in the string.
TEST(StringExSpacing, ElementKPlusOneWidensCharacterKOfTheString)
{
  // In "xii" from 2, the first drawn letter is character 1 of the string, so element 2 widens it
  // and moves the second letter by 10. A missing element counts as no extra width.
  const struct {
    const char* Name;
    TRun Run;
    int Moved;  // how far the second glyph moves
  } cases[] = {
      {"first character", {u"ii", 1, {0, 10}}, 10},
      {"element 0 is not used", {u"ii", 1, {10, 0, 0}}, 0},
      {"after the last glyph", {u"ii", 1, {0, 0, 10}}, 0},
      {"run further on", {u"xii", 2, {0, 0, 10}}, 10},
      {"run further on, element of the character before it", {u"xii", 2, {0, 10, 0}}, 0},
      {"short array", {u"ii", 1, {0}}, 0},
  };
  for (const TBackEnd& backEnd : kBackEnds) {
    // Direct and recorded painting each get their own baseline, so a small difference between the
    // two does not enter the result.
    const TRun plain{u"ii", 1, {}};
    const int plainDirect = PaintedDirect(*backEnd.MakeCanvas(), plain);
    const int plainRecorded = PaintedRecorded(backEnd, plain);
    // Without this check a back end that paints nothing would give -1 throughout, and the cases
    // that expect no movement would pass.
    ASSERT_GT(plainDirect, 2) << backEnd.Name;
    for (const auto& c : cases) {
      EXPECT_NEAR(PaintedDirect(*backEnd.MakeCanvas(), c.Run) - plainDirect, c.Moved, 1)
          << backEnd.Name << ": " << c.Name;
      EXPECT_NEAR(PaintedRecorded(backEnd, c.Run) - plainRecorded, c.Moved, 1)
          << backEnd.Name << " recorded: " << c.Name;
    }
  }
}

}  // namespace
}  // namespace html
