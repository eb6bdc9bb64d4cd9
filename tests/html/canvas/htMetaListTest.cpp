/*
 * Tests that recorded drawing calls survive saving, loading and replay. Calls made on a
 * THtMetaCanvas become records in a THtMetaList, which goes through Save and Load before its
 * kinds, fields, bytes or replayed calls are compared. Other tests build lists by hand to pin the
 * block sizes, the replay of opacity, matrices and images, and the search for text under a point.
 * The damage tests patch bytes of one small page at offsets worked out from the stream layout, so
 * a change to that layout must be carried into those offsets too.
 */
#include "html/canvas/htMetaList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "Common/xByteOrder.h"
#include "html/canvas/htMetaCanvas.h"
#include "html/canvas/htMetaStream.h"
#include "TestCanvas.h"

namespace html {
namespace {

using qvx::testing::TTestCanvas;

const TBytes kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};

// An image the tests' second back-end decodes: valid once it has bytes.
class TDecodedImage : public THtImage {
public:
  void LoadFromBytes(const TBytes& bytes) override
  {
    THtImage::LoadFromBytes(bytes);
    // Set after the base call, so that this class has the last word on whether the image is valid.
    FValid = !bytes.empty();
  }
};

// A back-end whose images are of another class than the recording one's.
class TOtherImageCanvas : public TTestCanvas {
public:
  std::unique_ptr<THtImage> CreateImage() const override { return std::make_unique<TDecodedImage>(); }
};

void BeginScene(THtCanvas& canvas)
{
  THtCanvasScene scene;
  scene.Init({0, 0, 2000, 2000}, nullptr);
  canvas.BeginScene(scene);
}

qvx::RawByteString Save(const THtMetaList& list)
{
  qvx::TMemoryStream stream;
  list.SavetoStream(stream);
  return stream.Data();
}

void Load(THtMetaList& list, const qvx::RawByteString& bytes, const THtCanvas& canvasClass)
{
  qvx::TMemoryStream stream(bytes);
  list.LoadfromStream(stream, canvasClass);
}

std::vector<THtMetaRecKind> Kinds(const THtMetaList& list)
{
  std::vector<THtMetaRecKind> kinds;
  for (int i = 0; i < list.Count(); ++i) kinds.push_back(list.GetRec(i).Kind());
  return kinds;
}

// A page on which every drawing call that makes a record was made once, with
// the objects that need their own stream form (gradients, dashes, spacing).
class HtMetaPage : public ::testing::Test {
protected:
  HtMetaPage() : Ref(std::make_shared<TTestCanvas>()), Canvas(Ref)
  {
    Image.LoadFromBytes(kPng);
    // The size set here travels into the records: the fill-image record is later expected to hold
    // a Width of 40.
    Image.Width = 40;
    Image.Height = 30;
    Font = Canvas.CreateFont(u"serif", 16, {hfsBold});
  }

  void RecordEveryKind()
  {
    BeginScene(Canvas);
    THtTextStyle style;
    style.Color = 0xFF102030;
    style.DecorationColor = 0xFF00FF00;
    style.WritingMode = wmVerticalRL;
    style.DecorationStyle = tsWavy;
    style.FontFeatures = u"liga";
    // The no-break space is there on purpose: the record keeps it as a plain space, and the field
    // test expects "Hello world".
    Canvas.DrawString(u"Hello\u00A0world", {1, 2, 100, 20}, *Font, style, 1, -1);
    const auto gradient = Canvas.CreateBrush(0);
    gradient->CreateGradient({0, 0, 10, 10}, 45, {0, 0, 20, 20});
    gradient->SetGradientColors({0, 0.5f, 1}, {0xFF000000, 0xFF808080, 0xFFFFFFFF});
    const auto dashed = Canvas.CreatePen(0xFF0000FF, 2);
    // The pen is 2 wide, so the lengths 4 and 2 are held as 4 / 2 = 2 and 2 / 2 = 1. The pen's
    // width must be known before this call.
    dashed->SetDashes(std::vector<float>{4, 2});
    dashed->SetStyle(hpsDash);
    dashed->SetLineCap(lcRound);
    const float spacing[] = {8, 9, 10};
    Canvas.DrawStringEx(u"abc", {5, 5, 50, 25}, *Font, style, spacing, gradient.get(), dashed.get(), 1, 3);
    const auto path = Canvas.CreatePath(false);
    path->AddRectangle(10, 10, 30, 40);
    Canvas.FillPath(*gradient, *path);
    Canvas.DrawPath(*dashed, *path);
    Canvas.DrawLine(*dashed, 0, 0, 100, 100);
    Canvas.DrawImage(Image, {0, 0, 40, 30}, 0.75f);
    THtBackgroundFill background;
    background.Repeat = brRepeatX;
    background.PositionX.Init(nullptr);
    background.PositionX.Flags.Include(mfCenter);
    background.SizeWidth.Init(nullptr);
    background.SizeWidth.SetPx(20);
    Canvas.FillImage({0, 0, 300, 100}, Image, 1, 2, background, 0.5f, 3);
    THtMatrixData m;
    m.Init(2, 0, 0, 2, 5, 6);
    m.UpdateFlags();
    // The flag picks the record kind: true multiplies and gives mrkMatrix, false replaces and
    // gives mrkSetMatrix. Both calls are needed to cover both kinds.
    Canvas.MatrixTransform(m, true);
    Canvas.MatrixTransform(m, false);
    Canvas.SaveState();
    Canvas.IntersectClip(TRectF{1, 2, 3, 4});
    const auto clip = Canvas.CreatePath(true);
    clip->AddEllipse(0, 0, 10, 10);
    Canvas.IntersectClip(*clip);
    Canvas.RestoreState();
    Canvas.FillEllipse(*gradient, 1, 2, 3, 4);
    Canvas.DrawEllipse(*dashed, 1, 2, 3, 4);
    Canvas.FillRectangle(Canvas.GetBrush(0xFF112233), 0, 0, 10, 10);
    Canvas.DrawRectangle(*dashed, 0, 0, 10, 10);
    Canvas.FillRoundRect(*gradient, {0, 0, 10, 10}, 2, 3);
    Canvas.RoundRect(Canvas.GetPen(0xFF445566, 1.5f), {0, 0, 10, 10}, 2, 3);
    Canvas.DrawLink({0, 0, 10, 10}, u"https://example.org/", false);
    Canvas.DrawLink({0, 0, 10, 10}, u"top", true);
    Canvas.DrawShadow(path.get(), MakeShadowProps({0, 0, 50, 50}, true, 0x80000000, 4, 2, 3, 5, 200, false));
    Canvas.DrawShadow(nullptr, MakeShadowProps({0, 0, 5, 5}, false, 0x80000000, 0, 0, 0, 1, 255, true));
  }

  // Must stay declared before Canvas: members are initialised in the order of declaration, and
  // Canvas is built from Ref.
  std::shared_ptr<TTestCanvas> Ref;
  THtMetaCanvas Canvas;
  THtImage Image;
  std::unique_ptr<THtFont> Font;
};

TEST_F(HtMetaPage, EveryKindSurvivesSaveAndLoadByteForByte)
{
  RecordEveryKind();
  const THtMetaList& recorded = *Canvas.Meta();
  const std::vector<THtMetaRecKind> kinds = Kinds(recorded);
  // Checks the recording itself first. A kind that RecordEveryKind no longer produced would
  // otherwise drop out of both sides of the comparisons below without a failure.
  for (const THtMetaRecKind kind :
       {mrkText, mrkTextEx, mrkPath, mrkLine, mrkImage, mrkFillImage, mrkMatrix, mrkSetMatrix, mrkState, mrkClip,
        mrkEllipse, mrkRect, mrkLink, mrkShadow})
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << "kind " << kind;

  const qvx::RawByteString saved = Save(recorded);
  THtMetaList loaded;
  Load(loaded, saved, *Ref);
  EXPECT_EQ(Kinds(loaded), kinds);
  // Equal kinds would not show a lost or altered field. Writing the loaded list again and
  // comparing the bytes covers every field the writer stores.
  EXPECT_EQ(Save(loaded), saved);

  // What the replay of both draws is the same too.
  TTestCanvas first;
  TTestCanvas second;
  // Both targets get the same scene, so a difference between the two call logs can come only from
  // the records.
  BeginScene(first);
  BeginScene(second);
  recorded.Play(first, 1);
  loaded.Play(second, 1);
  EXPECT_EQ(first.Calls(), second.Calls());
}

TEST_F(HtMetaPage, ExtendedTextLinksShadowsAndFillsKeepTheirFields)
{
  RecordEveryKind();
  THtMetaList loaded;
  Load(loaded, Save(*Canvas.Meta()), *Ref);
  for (int i = 0; i < loaded.Count(); ++i) {
    const THtMetaCanvasRec& rec = loaded.GetRec(i);
    // Tried before THtMetaTextRec, so that an extended record, whose text is "abc", never reaches
    // the checks for "Hello world" in the last branch.
    if (const auto* ex = dynamic_cast<const THtMetaTextExRec*>(&rec)) {
      EXPECT_EQ(ex->Spacing, (TSingleArray{8, 9, 10}));
      // ASSERT rather than EXPECT, because the next line dereferences the pointer; a missing
      // object ends the test here.
      ASSERT_NE(ex->Fill, nullptr);
      EXPECT_EQ(ex->Fill->Kind, hbGradient);
      ASSERT_NE(ex->Stroke, nullptr);
      EXPECT_EQ(ex->Stroke->Dashes, (TSingleArray{2, 1}));  // relative to the width 2, not divided again
    } else if (const auto* fill = dynamic_cast<const THtMetaFillImageRec*>(&rec)) {
      EXPECT_EQ(fill->Background.Repeat, brRepeatX);
      EXPECT_TRUE(fill->Background.PositionX.Flags.Has(mfCenter));
      EXPECT_EQ(fill->Background.SizeWidth.GetPxInt(), 20);
      EXPECT_EQ(fill->Radius, 3);
      EXPECT_EQ(fill->Width, 40);
    } else if (const auto* link = dynamic_cast<const THtMetaLinkRec*>(&rec)) {
      // Two links were recorded. The first is recognised by its target alone, the second must also
      // have kept its anchor flag.
      EXPECT_TRUE(link->Href == u"https://example.org/" || (link->Href == u"top" && link->IsAnchor));
    } else if (const auto* text = dynamic_cast<const THtMetaTextRec*>(&rec)) {
      EXPECT_EQ(text->Text, u"Hello world");
      EXPECT_EQ(text->Font->Family(), u"serif");
      EXPECT_TRUE(text->FontStyle.Has(hfsBold));
      EXPECT_EQ(text->TextStyle.WritingMode, wmVerticalRL);
      EXPECT_EQ(text->TextStyle.FontFeatures, u"");  // not stored
    }
  }
}

TEST(HtMetaStream, TextStyleAndMatrixBlocksHaveTheirFixedSizes)
{
  THtMetaWriter style;
  style.TextStyle(THtTextStyle());
  EXPECT_EQ(style.Size(), kMetaTextStyleSize);
  EXPECT_EQ(style.Size(), 52u);
  THtMetaWriter matrix;
  matrix.Matrix(THtMatrixData());
  EXPECT_EQ(matrix.Size(), 28u);

  // A multiplying matrix record's body is the matrix block alone.
  THtMetaList list;
  list.Add<THtMetaMatrixRec>(THtMatrixData(), true);
  const qvx::RawByteString bytes = Save(list);
  // Record count 4, kind 2, body length 4 and body 28 make 38 bytes. The kind therefore starts at
  // offset 4 and the length at offset 6, and the length counts the body without its head.
  ASSERT_EQ(bytes.size(), 4 + 2 + 4 + 28u);
  EXPECT_EQ(qvx::GetLE16(bytes.data() + 4), mrkMatrix);
  EXPECT_EQ(qvx::GetLE32(bytes.data() + 6), 28u);
}

TEST(HtMetaText, BreaksAndNoBreakSpacesBecomeSpaces)
{
  THtFont font(u"Arial", 16, {}, u"Arial");
  const THtMetaTextRec rec(u"a\u00A0b\r\nc", font, {}, THtTextStyle());
  // Each character is replaced by one space, so the length of 6 is kept: the carriage return and
  // the line feed give two spaces, not one.
  EXPECT_EQ(rec.Text, u"a b  c");
}

TEST(HtMetaReplay, HalfOpacityHalvesAlphaAndRestoresTheRecordedColours)
{
  THtMetaList list;
  THtCustomPath path;
  path.AddRectangle(0, 0, 10, 10);
  THtBrush brush(0xFF0000FF);
  THtPen pen(0xFE00FF00, 1);
  // The references returned by Add are read after further Adds and after Play, so a record must
  // stay at its address while the list grows.
  auto& fill = list.Add<THtMetaPathRec>(path, &brush, nullptr, true);
  auto& stroke = list.Add<THtMetaPathRec>(path, nullptr, &pen, false);
  list.Add<THtMetaLineRec>(0, 0, 5, 5, pen);
  list.Add<THtMetaRectRec>(0, 0, 5, 5, &brush, nullptr);
  TTestCanvas canvas;
  BeginScene(canvas);
  list.Play(canvas, 0.5f);
  const std::string calls = canvas.Calls();
  EXPECT_EQ(canvas.Log->Calls.size(), 4u) << calls;
  for (const std::string& call : canvas.Log->Calls) {
    // Half of alpha 0xFF is 127.5, which has to round up to 0x80. The filled path and the filled
    // rectangle must both show this colour; the outline and the line pass as strokes.
    const bool halfBlue = call.find("color " + std::to_string(0x800000FFu)) != std::string::npos;
    EXPECT_TRUE(halfBlue || call.starts_with("stroke")) << call;
  }
  // Play may dim colours only for the time of drawing. If the halved alpha stayed in the record, a
  // second replay would halve it again.
  EXPECT_EQ(fill.Brush->GetColor(), 0xFF0000FFu);
  EXPECT_EQ(stroke.Pen->GetColor(), 0xFE00FF00u);
}

TEST(HtMetaReplay, MatrixReplacesWhereItWasRecordedAsAReplace)
{
  const auto ref = std::make_shared<TTestCanvas>();
  THtMetaCanvas recorder(ref);
  BeginScene(recorder);
  recorder.TranslateTransform(100, 100);
  THtMatrixData m;
  m.Init(2, 0, 0, 2, 7, 8);
  // Recorded as a replace, so the translation by 100, 100 before it must leave no trace. Replayed
  // as a multiplication, the offsets would not come out as 7 and 8.
  recorder.MatrixTransform(m, false);
  THtMetaList loaded;
  Load(loaded, Save(*recorder.Meta()), *ref);
  // Runs once on the list as recorded and once on the loaded one, so the replace flag is checked
  // in memory and through the stream.
  for (const THtMetaList* list : std::vector<const THtMetaList*>{recorder.Meta(), &loaded}) {
    TTestCanvas target;
    BeginScene(target);
    list->Play(target, 1);
    EXPECT_EQ(target.CurrentMatrix().Data, m.Data);
  }
}

TEST(HtMetaReplay, UnifiedImageDrawsFromItsBytesOnAnotherImageClass)
{
  THtImage image(kPng);
  image.Width = 10;
  image.Height = 10;
  THtMetaList list;
  auto& rec = list.Add<THtMetaImageRec>(image, TRectF{0, 0, 10, 10}, TRectF{1, 1, 11, 11}, 1.0f);
  // Unify drops the image object and leaves its bytes in ImageData, so the record no longer
  // depends on the image class it was made with.
  list.Unify();
  EXPECT_EQ(rec.Image, nullptr);
  ASSERT_TRUE(rec.ImageData);
  EXPECT_EQ(*rec.ImageData, kPng);
  TOtherImageCanvas target;
  BeginScene(target);
  list.Play(target, 1);
  // The logged rectangle is the second one passed to Add, the destination; the first is the part
  // of the image to draw.
  EXPECT_EQ(target.Calls(), "image (1,1,11,11)\n");
}

TEST(HtMetaReplay, DrawRecordEventSeesEveryRecordWithTheListsPage)
{
  THtMetaList list;
  list.Page = 4;
  list.Add<THtMetaStateRec>(true);
  list.Add<THtMetaStateRec>(false);
  std::vector<int> pages;
  list.OnDrawRecord = [&pages](const THtMetaCanvasRec&, THtCanvas&, float, int page) { pages.push_back(page); };
  TTestCanvas canvas;
  list.Play(canvas, 1);
  // One call for each record, in a list that was never given a scene, with the list's own Page
  // value of 4 each time.
  EXPECT_EQ(pages, (std::vector<int>{4, 4}));
}

TEST(HtMetaWalk, FindsTheTextUnderAPointThroughMatricesAndStates)
{
  THtFont font(u"Arial", 16, {}, u"Arial");
  THtMetaList list;
  list.Add<THtMetaStateRec>(true);
  THtMatrixData shift;
  shift.Init(1, 0, 0, 1, 100, 0);
  // Moves the first text from x 0..50 to 100..150. The point 110 then falls 10 into it, while
  // after the restore the same rectangle is back at 0..50 and the point 10 finds the second text.
  list.Add<THtMetaMatrixRec>(shift, true);
  const auto& shifted = list.Add<THtMetaTextRec>(u"shifted", font, TRectF{0, 0, 50, 20}, THtTextStyle());
  list.Add<THtMetaStateRec>(false);
  const auto& plain = list.Add<THtMetaTextRec>(u"plain", font, TRectF{0, 0, 50, 20}, THtTextStyle());
  list.Add<THtMetaStateRec>(false);  // one restore too many, as a damaged page may hold

  EXPECT_EQ(FindTextRecAt(list, {110, 10}), &shifted);
  EXPECT_EQ(FindTextRecAt(list, {10, 10}), &plain);
  EXPECT_EQ(FindTextRecAt(list, {300, 10}), nullptr);

  // The bare stack raises on a restore without a save, whereas the search above got past the same
  // surplus restore in the list.
  THtCustomMatrixStack stack;
  EXPECT_THROW(stack.RestoreState(), qvx::EAssertionFailed);
}

// --- damaged streams ---

// A small page: a text record, a matrix and a rectangle with a brush object.
qvx::RawByteString SmallPage()
{
  THtFont font(u"Arial", 16, {}, u"Arial");
  THtMetaList list;
  list.Add<THtMetaTextRec>(u"abc", font, TRectF{0, 0, 10, 10}, THtTextStyle());
  list.Add<THtMetaMatrixRec>(THtMatrixData(), true);
  THtBrush brush(0);
  // This brush belongs to the last record, so its two-stop gradient lists end the page and can be
  // reached by counting back from the end.
  brush.CreateGradient({0, 0, 1, 1}, 0, {0, 0, 1, 1});
  brush.SetGradientColors({0, 1}, {1, 2});
  list.Add<THtMetaRectRec>(0, 0, 5, 5, &brush, nullptr);
  return Save(list);
}

// Offsets in SmallPage: the count, the text record's head and string count,
// the matrix record and its flag byte.
constexpr std::size_t kTextHead = 4;
// A record head is a 16-bit kind and a 32-bit body length, 6 bytes in all, so the string count is
// at 4 + 6 = 10.
constexpr std::size_t kTextString = kTextHead + 6;
// Skips the 4-byte count and the three 16-bit characters of "abc": 10 + 4 + 6 = 20.
constexpr std::size_t kFontFamily = kTextString + 4 + 6;
// Skips the family's count, the 10 bytes of "Arial" and one more 4-byte field: 20 + 4 + 10 + 4 =
// 38. Another text or font name in SmallPage would move this offset.
constexpr std::size_t kFontStyle = kFontFamily + 4 + 10 + 4;

std::size_t MatrixHead(const qvx::RawByteString& page)
{
  // Adds the text record's stored length to the end of its head, so it needs an undamaged page; a
  // patched length would send it elsewhere.
  return kTextHead + 6 + qvx::GetLE32(page.data() + kTextHead + 2);
}

// Takes the page by value and returns the changed copy, so every case starts from the same intact
// page. The caller must keep at + 4 within the page.
qvx::RawByteString Patch32(qvx::RawByteString page, std::size_t at, std::uint32_t v)
{
  qvx::SetLE32(page.data() + at, v);
  return page;
}

qvx::RawByteString Patch8(qvx::RawByteString page, std::size_t at, std::uint8_t v)
{
  page[at] = static_cast<char>(v);
  return page;
}

TEST(HtMetaDamage, DamagedStreamsRaiseAClearErrorAndLoadNothing)
{
  const qvx::RawByteString page = SmallPage();
  const std::size_t matrix = MatrixHead(page);
  const std::size_t rect = matrix + 6 + 28;
  // Copies the bits of the NaN into an integer, because Patch32 writes raw 32-bit values; a
  // numeric conversion would not keep them.
  std::uint32_t nan;
  const float nanValue = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(&nan, &nanValue, 4);
  // Each case is built to reach one particular check. With a body length of 11, "abc" uses 10
  // bytes and leaves 1 for the 4-byte count of the font family. The page cut inside its first body
  // has its count lowered to 1, so that the count fits the few bytes left and the body length is
  // what fails.
  const struct {
    const char* Name;
    qvx::RawByteString Bytes;
    // The gradient case counts back over two lists of a 4-byte count and two 4-byte values, 2 * 12
    // = 24 bytes, to hit the first list's count.
    const char* Message;
  } cases[] = {
      {"empty", "", "runs past the end of the page"},
      {"count cut", page.substr(0, 3), "runs past the end of the page"},
      {"negative count", Patch32(page, 0, 0x80000000u), "record count does not fit"},
      {"count beyond the bytes", Patch32(page, 0, 1000000), "record count does not fit"},
      {"cut in the first body", Patch32(page.substr(0, kTextHead + 9), 0, 1), "runs past the end of the page"},
      {"cut in a body", page.substr(0, kTextHead + 20), "runs past the end of the page"},
      {"body length beyond the bytes", Patch32(page, kTextHead + 2, 0xFFFFFFF0u), "runs past the end of the page"},
      {"body length too short", Patch32(page, kTextHead + 2, 11), "ends before its data"},
      {"string count beyond the body", Patch32(page, kTextString, 0x3FFFFFFF), "count runs past the end"},
      {"negative string count", Patch32(page, kTextString, 0xFFFFFFFFu), "count is negative"},
      {"font style bits unknown", Patch8(page, kFontStyle, 0x80), "unknown font style"},
      {"matrix kind unknown", Patch8(page, matrix + 6 + 24, 9), "unknown matrix kind"},
      {"number not finite", Patch32(page, matrix + 6, nan), "not finite"},
      {"brush kind unknown", Patch8(page, rect + 6 + 24 + 2 + 1, 7), "unknown brush kind"},
      {"gradient count beyond the body", Patch32(page, page.size() - 8 - 4 - 8 - 4, 0x10000000),
       "count runs past the end"},
      {"last record cut", page.substr(0, page.size() - 1), "runs past the end of the page"},
  };
  TTestCanvas canvasClass;
  for (const auto& c : cases) {
    THtMetaList list;
    try {
      Load(list, c.Bytes, canvasClass);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EHtMetaStreamError& e) {
      EXPECT_NE(e.Message().find(u"Recorded page is damaged: "), String::npos) << c.Name;
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Name << ": " << e.what();
    }
    // Loading is all or nothing: even when only the last record is cut, the good ones before it
    // must not remain in the list.
    EXPECT_EQ(list.Count(), 0) << c.Name;
  }
}

TEST(HtMetaDamage, UnknownKindsAreSkippedByTheirLength)
{
  const qvx::RawByteString page = SmallPage();
  // The bytes inserted below contain zeros, so their length is passed explicitly: (6 + 3) + (6 +
  // 2) = 17. They go in right after the count, which shows that reading picks up again at the next
  // head.
  qvx::RawByteString bytes = Patch32(page, 0, 5);  // two more records
  // A kind from a later writer, and a kind 0 with a body: both skipped.
  bytes.insert(kTextHead, qvx::RawByteString("\x63\x00\x03\x00\x00\x00xyz\x00\x00\x02\x00\x00\x00zz", 17));
  THtMetaList list;
  TTestCanvas canvasClass;
  Load(list, bytes, canvasClass);
  EXPECT_EQ(Kinds(list), (std::vector<THtMetaRecKind>{mrkText, mrkMatrix, mrkRect}));
}

TEST(HtMetaDamage, PathTextThatIsNoPathDataIsRefused)
{
  THtMetaWriter w;
  w.I32(1);
  // The body gets a writer of its own because its size has to be written before its bytes.
  THtMetaWriter body;
  // K is no path command. The parser's complaint must reach the caller as EHtMetaStreamError, like
  // other damage to a page.
  body.Str(u"M0 0 K");
  body.Bool(false);
  body.Bool(false);
  body.Bool(true);
  body.Brush(THtBrush(0));
  w.U16(mrkPath);
  w.U32(static_cast<std::uint32_t>(body.Size()));
  w.Bytes(body.Data());
  THtMetaList list;
  TTestCanvas canvasClass;
  EXPECT_THROW(Load(list, w.Data(), canvasClass), EHtMetaStreamError);
}

// The page make_regress.py writes with its own encoder of the format.
TEST(HtMetaFixture, ScriptWrittenPageLoadsAndSavesTheSameBytes)
{
  std::ifstream file(std::string(QVX_FIXTURES) + "/canvas/metapage/every-kind.page", std::ios::binary);
  ASSERT_TRUE(file);
  // The braces matter: with parentheses this line would declare a function instead of reading the
  // file.
  const qvx::RawByteString bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  THtMetaList list;
  TTestCanvas canvasClass;
  Load(list, bytes, canvasClass);
  EXPECT_EQ(list.Count(), 14);
  // A round trip alone would accept a mistake shared by reader and writer; bytes from a separate
  // encoder do not.
  EXPECT_EQ(Save(list), bytes);
}

}  // namespace
}  // namespace html
