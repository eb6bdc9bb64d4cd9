#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "Common/xDispatcher.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/layout/htDocument.h"
#include "html/layout/htGlobal.h"
#include "html/layout/htImageElement.h"
#include "support/FixedMetricsCanvas.h"
#include "support/TempFolder.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;
using qvx::testing::TFixedMetricsImage;

TBytes Png(int Width, int Height)
{
  const std::string png = TFixedMetricsImage::PngHeader(Width, Height);
  return TBytes(png.begin(), png.end());
}

String DataUrl(StringView MediaType, std::string_view Bytes)
{
  return u"data:" + String(MediaType) + u";base64," + qvx::Utf8ToString(RawToBase64(Bytes));
}

TImageElement& Image(THtDocument& Doc, StringView Id)
{
  auto* image = dynamic_cast<TImageElement*>(Doc.FindNodebyAttr(u"", u"id", Id));
  EXPECT_NE(image, nullptr) << qvx::StringToUtf8(Id);
  return *image;
}

void Layout(THtDocument& Doc, StringView Html)
{
  Doc.Parse(Html, heUTF16, 0);
  Doc.CalcStyle(Doc.Styles);
  Doc.CalcSize(500, 400);
}

std::vector<std::string> Paint(THtDocument& Doc)
{
  TFixedMetricsCanvas::Log().Clear();
  THtDrawTarget target;
  Doc.Draw(&target, TRect{0, 0, 500, 400});
  return TFixedMetricsCanvas::Log().Calls;
}

bool HasCall(const std::vector<std::string>& Calls, const std::string& Text)
{
  return std::any_of(Calls.begin(), Calls.end(), [&Text](const std::string& C) { return C.find(Text) != std::string::npos; });
}

// Runs the window thread's queue until Done, at most a hundred waits of 20 ms
// for a post (the waits are counted, not timed).
template <typename TDone>
void PumpUntil(TDone Done)
{
  auto dispatcher = std::dynamic_pointer_cast<qvx::TQueuedDispatcher>(qvx::WindowDispatcher());
  ASSERT_NE(dispatcher, nullptr);
  for (int i = 0; i < 100 && !Done(); ++i) dispatcher->Pump(std::chrono::milliseconds(20));
}

TEST(DocumentImages, SvgDataImageIsAVectorPictureOfItsSize)
{
  THtDocument doc(&TFixedMetricsCanvas::RecordingClass(), false);
  const String svg = u"<svg width=\"0\" height=\"0\"/><div style='width:10px;height:10px;background:#f00'></div>";
  Layout(doc, u"<img id=a src='" + DataUrl(u"image/svg+xml", qvx::StringToUtf8(svg)) + u"'>");
  const TImageElement& a = Image(doc, u"a");
  ASSERT_NE(a.HI, nullptr);
  EXPECT_EQ(a.HI->LoadState, ilsLoaded);
  EXPECT_TRUE(a.HI->Valid());
  EXPECT_EQ(a.HI->Width, 1000);
  EXPECT_EQ(a.HI->Height, 1000);
  ASSERT_NE(a.HI->Drawing, nullptr);
  // Replayed, the picture draws its content.
  TFixedMetricsCanvas replay;
  THtCanvasScene scene;
  scene.Init({0, 0, 1000, 1000}, nullptr);
  replay.BeginScene(scene);
  TFixedMetricsCanvas::Log().Clear();
  a.HI->Drawing->Play(replay, 1);
  EXPECT_TRUE(HasCall(TFixedMetricsCanvas::Log().Calls, "color 0xFFFF0000")) << TFixedMetricsCanvas::Log().Text();
}

TEST(DocumentImages, SvgThatIncludesItselfStopsAtTheDepthCap)
{
  THtDocument doc(&TFixedMetricsCanvas::RecordingClass(), false);
  int asked = 0;
  doc.OnGetUrl = [&asked](THtDocument*, const String& Url, TElement*) {
    ++asked;
    return Url == u"self.svg" ? String(u"<svg><img src='self.svg'></svg>") : String();
  };
  Layout(doc, u"<img id=a src='self.svg'>");
  ASSERT_NE(Image(doc, u"a").HI, nullptr);
  EXPECT_EQ(Image(doc, u"a").HI->LoadState, ilsLoaded);
  // One fetch per level: the top document and the nested ones up to the cap.
  EXPECT_EQ(asked, THtDocument::kMaxNestingLevel + 1);
}

TEST(DocumentImages, ManySelfReferencesStayWithinTheNestedDocumentBudget)
{
  // Every level names itself K times under keys of their own: without a
  // budget each level would make K times the documents of the one above.
  constexpr int K = 6;
  struct Case {
    const THtCanvasClass* Class;
    const char16_t* Name;
    const char16_t* Open;
    const char16_t* Close;
    const char16_t* Root;  // frames stand in HTML, not in inline SVG
  };
  const Case cases[] = {
      {&TFixedMetricsCanvas::RecordingClass(), u"self.svg", u"<img src='", u"'>", u"svg"},
      {&TFixedMetricsCanvas::Class(), u"self.html", u"<iframe style='position:absolute;left:0;top:0;width:10px;height:10px' src='", u"'></iframe>", u"div"},
  };
  for (const Case& c : cases) {
    String markup = u"<" + String(c.Root) + u">";
    for (int i = 1; i <= K; ++i) markup += c.Open + String(c.Name) + u"?" + qvx::IntToStr(i) + c.Close;
    markup += u"</" + String(c.Root) + u">";
    THtDocument doc(c.Class, false);
    int asked = 0;
    doc.OnGetUrl = [&asked, &markup](THtDocument*, const String&, TElement*) {
      ++asked;
      return markup;
    };
    Layout(doc, markup);
    Paint(doc);
    // The top document and each nested one ask K times; nesting went deep.
    EXPECT_LE(asked, K * (THtDocument::kMaxNestedDocuments + 1)) << qvx::StringToUtf8(c.Name);
    EXPECT_GT(asked, K * THtDocument::kMaxNestingLevel) << qvx::StringToUtf8(c.Name);
  }
}

TEST(DocumentImages, BackgroundLoadingFillsThePictureLater)
{
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  THtDocument doc(&TFixedMetricsCanvas::Class(), false);
  doc.BackgroundImageLoading = true;
  doc.OnGetImage = [released](THtDocument*, const String& Url, TElement*) {
    released.wait();
    return Url == u"ok.png" ? Png(40, 20) : TBytes{'n', 'o', 't', ' ', 'a', 'n', 'y'};
  };
  std::vector<THtImage*> loaded, failed;
  doc.AfterImageLoaded = [&loaded](THtImage* I) { loaded.push_back(I); };
  doc.OnImageLoadedFailed = [&failed](THtImage* I) { failed.push_back(I); };
  Layout(doc, u"<body style='margin:0'><img id=a src='ok.png'><img id=b src='broken.png'></body>");
  THtImage* a = Image(doc, u"a").HI;
  THtImage* b = Image(doc, u"b").HI;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->LoadState, ilsLoading);
  EXPECT_FALSE(doc.AllImagesLoaded());
  EXPECT_THROW(doc.SetCanvasClass(TFixedMetricsCanvas::LayoutClass()), EHtmlParserException);
  // Nothing painted while the pictures are on their way.
  EXPECT_FALSE(HasCall(Paint(doc), "rectangle"));

  doc.NeedRepaint = false;
  release.set_value();
  PumpUntil([&] { return loaded.size() + failed.size() == 2; });
  EXPECT_EQ(a->LoadState, ilsLoaded);
  EXPECT_EQ(a->Width, 40);
  EXPECT_EQ(loaded, std::vector<THtImage*>{a});
  EXPECT_EQ(b->LoadState, ilsFailed);
  EXPECT_EQ(failed, std::vector<THtImage*>{b});
  EXPECT_TRUE(doc.NeedRepaint);
  EXPECT_TRUE(doc.AllImagesLoaded());
  // The broken one shows the placeholder, the other its picture once laid out anew.
  doc.CalcSize(500, 400);
  const std::vector<std::string> calls = Paint(doc);
  EXPECT_TRUE(HasCall(calls, "image at (0,0,40,20)")) << ::testing::PrintToString(calls);
  EXPECT_TRUE(HasCall(calls, "rectangle (40,4,56,20) width 1 color 0xFFDDDDDD")) << ::testing::PrintToString(calls);
}

TEST(DocumentImages, BackgroundLoadingAsksTheDocumentsHandlerWithTheSourceAsItIs)
{
  THtDocument doc(&TFixedMetricsCanvas::Class(), false);
  doc.BackgroundImageLoading = true;
  std::mutex lock;
  std::vector<String> asked;
  doc.OnGetUrl = [&lock, &asked](THtDocument*, const String& Url, TElement*) {
    const std::lock_guard<std::mutex> guard(lock);
    asked.push_back(Url);
    return String();
  };
  Layout(doc, u"<img src='p%2541.png'>");
  PumpUntil([&doc] { return doc.AllImagesLoaded(); });
  const std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(asked, std::vector<String>{u"p%41.png"});
}

TEST(DocumentImages, FreeingADocumentDropsItsLoads)
{
  std::promise<void> started;
  std::atomic<int> fetched = 0;
  std::vector<THtImage*> events;
  {
    THtDocument doc(&TFixedMetricsCanvas::Class(), false);
    doc.BackgroundImageLoading = true;
    doc.OnGetImage = [&started, &fetched](THtDocument*, const String&, TElement*) {
      if (fetched++ == 0) {
        started.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return Png(8, 8);
    };
    doc.AfterImageLoaded = [&events](THtImage* I) { events.push_back(I); };
    Layout(doc, u"<img src='a.png'><img src='b.png'><img src='c.png'>");
    started.get_future().wait();
    // Goes while the first is fetched and two are queued.
  }
  PumpUntil([] { return false; });
  EXPECT_EQ(fetched, 1);
  EXPECT_TRUE(events.empty());
}

TEST(DocumentImages, ALoaderThatGoesFetchesNothingMore)
{
  // The loader's posts go to a queue that is never run: the loader is gone by then.
  const std::shared_ptr<qvx::IDispatcher> windowDispatcher = qvx::WindowDispatcher();
  qvx::SetWindowDispatcher(std::make_shared<qvx::TQueuedDispatcher>());
  std::promise<void> started;
  std::atomic<int> fetched = 0;
  THtDocument doc(&TFixedMetricsCanvas::Class(), false);
  doc.OnGetImage = [&started, &fetched](THtDocument*, const String&, TElement*) {
    if (fetched++ == 0) {
      started.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Png(8, 8);
  };
  THtImage first, second, third;
  {
    THtGlobal global;
    const auto noMarkup = [](THtDocument&, THtImage&, StringView) { ADD_FAILURE() << "PNG bytes are no markup"; };
    for (THtImage* image : {&first, &second, &third}) global.LoadImage(doc, u"a.png", *image, noMarkup);
    started.get_future().wait();
    // Goes while the first is fetched and two are queued.
  }
  qvx::SetWindowDispatcher(windowDispatcher);
  EXPECT_EQ(fetched, 1);
}

TEST(DocumentImages, ResourceSourceReadsEmbeddedPictures)
{
  // The table keeps views: the bytes must outlive the test.
  static const std::string png = TFixedMetricsImage::PngHeader(30, 10), bmp = TFixedMetricsImage::PngHeader(12, 6);
  qvx::RegisterResource(u"TESTLOGOPNG", png);
  qvx::RegisterResource(u"TESTLOGOBMP", bmp);
  THtDocument doc(&TFixedMetricsCanvas::Class(), false);
  Layout(doc, u"<img id=a src='_resource/TESTLOGO:PNG'><img id=b src='_RESOURCE/TESTLOGO'>"
              u"<img id=c src='_resource/NOSUCH:PNG'>");
  ASSERT_NE(Image(doc, u"a").HI, nullptr);
  EXPECT_EQ(Image(doc, u"a").HI->Width, 30);
  ASSERT_NE(Image(doc, u"b").HI, nullptr);
  EXPECT_EQ(Image(doc, u"b").HI->Width, 12);
  EXPECT_EQ(Image(doc, u"c").HI, nullptr);
  TBytes bytes;
  EXPECT_FALSE(HtGlobal().IsVirtualImage(u"_nosuch/TESTLOGO:PNG"));
  EXPECT_FALSE(HtGlobal().GetImage(doc, u"_nosuch/TESTLOGO:PNG", bytes));
  EXPECT_TRUE(HtGlobal().GetImage(doc, u"_Resource/TESTLOGO:PNG", bytes));
}

// A painting class whose recording form records on this kind of canvas.
class TPrintingCanvas : public TFixedMetricsCanvas {
public:
  THtCanvasFactory PrintCanvasClass() const override
  {
    return [] { return std::make_unique<THtMetaCanvas>(std::make_shared<TFixedMetricsCanvas>()); };
  }
  static const THtCanvasClass& Class()
  {
    static const THtCanvasClass canvasClass([] { return std::make_unique<TPrintingCanvas>(); });
    return canvasClass;
  }
};

TEST(DocumentImages, CanvasClassSwitch)
{
  THtDocument doc(&TPrintingCanvas::Class().PrintCanvasClass(), false);
  Layout(doc, u"<img id=a src='" + DataUrl(u"image/png", TFixedMetricsImage::PngHeader(20, 10)) + u"'>");
  THtImage* picture = Image(doc, u"a").HI;
  ASSERT_NE(picture, nullptr);
  const THtFontCollection* fonts = doc.FontCollection;
  // Between a class and its recording form pictures and fonts stay.
  doc.SetCanvasClass(TPrintingCanvas::Class());
  EXPECT_EQ(Image(doc, u"a").HI, picture);
  EXPECT_EQ(doc.Images->Count(), 1);
  EXPECT_EQ(doc.FontCollection, fonts);
  // Any other class drops them.
  doc.SetCanvasClass(TFixedMetricsCanvas::LayoutClass());
  EXPECT_EQ(Image(doc, u"a").HI, nullptr);
  EXPECT_EQ(doc.Images->Count(), 0);
}

TEST(DocumentImages, SizeFollowsThePictureAndTheStyle)
{
  struct Case {
    const char16_t* Style;
    float Width, Height;
  };
  const Case cases[] = {
      {u"width:200px", 200, 50},
      {u"height:50px", 200, 50},
      {u"max-width:100px", 100, 25},
  };
  const String src = DataUrl(u"image/png", TFixedMetricsImage::PngHeader(400, 100));
  for (const Case& c : cases) {
    THtDocument doc(&TFixedMetricsCanvas::Class(), false);
    Layout(doc, u"<body style='margin:0'><img id=a src='" + src + u"' style='" + c.Style + u"'></body>");
    EXPECT_FLOAT_EQ(Image(doc, u"a").FInnerWidth, c.Width) << qvx::StringToUtf8(c.Style);
    EXPECT_FLOAT_EQ(Image(doc, u"a").FInnerHeight, c.Height) << qvx::StringToUtf8(c.Style);
    EXPECT_TRUE(HasCall(Paint(doc), "image at (0,0," + std::to_string(static_cast<int>(c.Width)) + "," +
                                        std::to_string(static_cast<int>(c.Height)) + ")"));
  }
}

TEST(DocumentImages, MissingPictureShowsTheSmallPlaceholder)
{
  THtDocument doc(&TFixedMetricsCanvas::Class(), false);
  Layout(doc, u"<body style='margin:0'><img id=a></body>");
  EXPECT_FLOAT_EQ(Image(doc, u"a").FInnerWidth, 16);
  EXPECT_FLOAT_EQ(Image(doc, u"a").FInnerHeight, 16);
  EXPECT_TRUE(HasCall(Paint(doc), "rectangle (0,0,16,16) width 1 color 0xFFDDDDDD"));
}

TEST(DocumentImages, DataPictureSerialisesItsAddressRebuilt)
{
  THtDocument doc(&TFixedMetricsCanvas::Class(), false);
  const String src = DataUrl(u"image/png", TFixedMetricsImage::PngHeader(20, 10));
  Layout(doc, u"<img id=a src='" + src + u"'>");
  TImageElement& a = Image(doc, u"a");
  EXPECT_EQ(a.InlinePrefix, u"data:image/png;base64,");
  EXPECT_EQ(a.GetAttribute(u"src"), u"");
  EXPECT_NE(a.GetOuterHTML().find(u"src=\"" + src + u"\""), String::npos) << qvx::StringToUtf8(a.GetOuterHTML());
  EXPECT_EQ(a.GetAttribute(u"src"), u"");
}

TEST(DocumentImages, EmbeddingWritesHostPicturesAsDataSources)
{
  THtDocument doc(&TFixedMetricsCanvas::Class(), false);
  doc.OnGetImage = [](THtDocument*, const String&, TElement*) { return Png(6, 3); };
  Layout(doc, u"<img id=a src='logo.png'><img id=b>");
  doc.EmbedAllImages();
  const String html = doc.GetInnerHTML();
  const String data = DataUrl(u"image/png", TFixedMetricsImage::PngHeader(6, 3));
  EXPECT_NE(html.find(u"src=\"" + data + u"\""), String::npos) << qvx::StringToUtf8(html);
  EXPECT_EQ(html.find(u"logo.png"), String::npos) << qvx::StringToUtf8(html);
}

TEST(DocumentImages, SourcesKeepTheirPlus)
{
  THtDocument doc(&TFixedMetricsCanvas::Class(), false);
  std::vector<String> asked;
  doc.OnGetImage = [&asked](THtDocument*, const String& Url, TElement*) {
    asked.push_back(Url);
    return Png(4, 4);
  };
  Layout(doc, u"<img src='a+b%20c.png'>");
  EXPECT_EQ(asked, std::vector<String>{u"a+b c.png"});
}

TEST(DocumentImages, FilesAreReadOnlyInsideTheDocumentsFolder)
{
  const qvx::testing::TempFolder temp;
  const std::filesystem::path root(qvx::StringToUtf8(temp.Path()));
  std::filesystem::create_directories(root / "doc");
  const auto write = [](const std::filesystem::path& P) {
    std::ofstream(P, std::ios::binary) << TFixedMetricsImage::PngHeader(10, 5);
  };
  write(root / "doc" / "in.png");
  write(root / "doc" / "in%41.png");
  write(root / "out.png");
  const String outside = qvx::Utf8ToString((root / "out.png").native());
  struct Case {
    String Src;
    bool Read;
  };
  const Case cases[] = {
      {u"in.png", true},
      {u"file://in.png", true},
      {u"../out.png", false},
      {outside, false},
      {u"file://" + outside, false},
      {u"file:../out.png", false},
      // The source decoded once names "in%2541.png": never decoded again.
      {u"in%252541.png", false},
  };
  for (const Case& c : cases) {
    for (const bool withFile : {true, false}) {
      THtDocument doc(&TFixedMetricsCanvas::Class(), false);
      if (withFile) doc.CurrentFile = qvx::Utf8ToString((root / "doc" / "mail.html").native());
      Layout(doc, u"<img id=a src='" + c.Src + u"'>");
      EXPECT_EQ(Image(doc, u"a").HI != nullptr, c.Read && withFile) << qvx::StringToUtf8(c.Src) << withFile;
    }
  }
}

TEST(InlineFrames, AFrameWithoutTextShowsItsPlaceholderOnScreenOnly)
{
  for (const bool paged : {false, true}) {
    THtDocument doc(&TFixedMetricsCanvas::Class(), false);
    doc.OnGetUrl = [](THtDocument*, const String&, TElement*) { return String(); };
    Layout(doc, u"<body style='margin:0'><iframe id=f src='gone.html' style='width:300px;height:150px'></iframe></body>");
    doc.Paged = paged;
    EXPECT_EQ(HasCall(Paint(doc), "text \"IFRAME 300x150\""), !paged) << paged;
  }
}

TEST(InlineFrames, AFrameShowsItsDocumentAndStopsAtTheDepthCap)
{
  THtDocument doc(&TFixedMetricsCanvas::Class(), false);
  auto resolver = std::make_shared<THtMailUrlResolver>();
  resolver->AddAttachment(u"self.html", "<p>in</p><iframe src='self.html' style='width:200px;height:100px'></iframe>");
  doc.UrlResolver = resolver;
  Layout(doc, u"<body style='margin:0'><iframe id=f src='self.html' style='width:300px;height:150px'></iframe></body>");
  auto* frame = dynamic_cast<TIFrameElement*>(doc.FindNodebyAttr(u"", u"id", u"f"));
  ASSERT_NE(frame, nullptr);
  // Each frame document lays its own frame out when it is painted.
  const std::vector<std::string> calls = Paint(doc);
  int depth = 0;
  for (THtDocument* d = frame->FrameDocument.get(); d; ++depth) {
    EXPECT_EQ(d->UrlResolver, resolver);
    auto* inner = dynamic_cast<TIFrameElement*>(d->FindNode(u"iframe"));
    d = inner ? inner->FrameDocument.get() : nullptr;
  }
  EXPECT_EQ(depth, THtDocument::kMaxNestingLevel);
  EXPECT_TRUE(HasCall(calls, "text \"in\"")) << ::testing::PrintToString(calls);
}

}  // namespace
}  // namespace html
