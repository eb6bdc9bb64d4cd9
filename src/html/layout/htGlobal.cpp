#include "html/layout/htGlobal.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>

#include "Common/xDispatcher.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/layout/htDocument.h"
#include "html/layout/htDocumentAnimation.h"

namespace html {

namespace {

// Bytes that begin like SVG or XML markup are drawn by a nested document,
// which only the window thread may make.
bool IsMarkup(const TBytes& Bytes)
{
  return Bytes.size() > 5 && Bytes[0] == '<' && (Bytes[1] == '?' || Bytes[1] == 's');
}

}  // namespace

// --- THtVirtualImageRes ---

bool THtVirtualImageRes::GetImage(const String& Name, TBytes& ImageData, int DPI)
{
  (void)DPI;
  // Resources are embedded under their file name without the dot.
  const std::size_t colon = Name.find(u':');
  const String resource = colon == String::npos ? Name + u"BMP" : Name.substr(0, colon) + Name.substr(colon + 1);
  const std::optional<std::string_view> found = qvx::FindResource(resource);
  if (!found) return false;
  ImageData.assign(found->begin(), found->end());
  return true;
}

// --- THtImageLoader ---

// One thread serves the queue first in, first out. The picture is filled on
// this thread before its state is published (ilsLoaded or ilsFailed); what
// the document must see (its repaint flag, its events, SVG drawings) is done
// on the window thread through the dispatcher, and only while the document
// still has the loads it had when the request was queued.
class THtImageLoader {
public:
  using TFetch = std::function<bool(TBytes& Bytes)>;

  struct TRequest {
    THtDocument* Doc;
    std::uint64_t Serial;  // the document's subscription
    THtImage* Image;
    TFetch Fetch;
    THtGlobal::TRenderMarkup Render;
    std::shared_ptr<qvx::IDispatcher> Dispatcher;
  };

  THtImageLoader() : FThread([this](std::stop_token Stop) { Run(Stop); }) {}

  void Add(THtDocument& Doc, THtImage& Image, TFetch Fetch, THtGlobal::TRenderMarkup Render)
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FThread.get_stop_token().stop_requested()) return;
    auto [subscription, added] = FSubscribed.try_emplace(&Doc, FNextSerial);
    if (added) ++FNextSerial;
    Image.LoadState = ilsLoading;
    FQueue.push_back({&Doc, subscription->second, &Image, std::move(Fetch), Render, qvx::WindowDispatcher()});
    FWake.notify_one();
  }

  void Unsubscribe(const THtDocument& Doc)
  {
    std::unique_lock<std::mutex> lock(FLock);
    FSubscribed.erase(&Doc);
    std::erase_if(FQueue, [&Doc](const TRequest& R) {
      if (R.Doc != &Doc) return false;
      R.Image->LoadState = ilsNone;
      return true;
    });
    if (FCurrent && FCurrent->Doc == &Doc && !FCurrentCancelled) {
      FCurrentCancelled = true;
      FCurrent->Image->LoadState = ilsNone;
    }
    // The fetch may still call the document's handlers: wait for it.
    FDone.wait(lock, [this, &Doc] { return !FCurrent || FCurrent->Doc != &Doc; });
  }

private:
  void Run(std::stop_token Stop)
  {
    std::unique_lock<std::mutex> lock(FLock);
    // A stop leaves what is still queued: its documents go with the loader.
    while (FWake.wait(lock, Stop, [this] { return !FQueue.empty(); }) && !Stop.stop_requested()) {
      FCurrent = std::move(FQueue.front());
      FQueue.pop_front();
      FCurrentCancelled = false;
      lock.unlock();
      TBytes bytes;
      bool fetched = false;
      try {
        fetched = FCurrent->Fetch(bytes) && !bytes.empty();
      } catch (...) {
        // A failing source is a picture that failed.
      }
      lock.lock();
      if (!FCurrentCancelled) Fill(*FCurrent, fetched, std::move(bytes));
      FCurrent.reset();
      FDone.notify_all();
    }
  }

  // Under FLock, so that a cancelling document waits for it.
  void Fill(const TRequest& R, bool Fetched, TBytes Bytes)
  {
    const bool markup = Fetched && IsMarkup(Bytes);
    if (Fetched && !markup) {
      try {
        R.Image->LoadFromBytes(Bytes);
      } catch (...) {
        // Bytes the decoder rejects are a picture that failed.
      }
      R.Image->LoadState = R.Image->Valid() ? ilsLoaded : ilsFailed;
    } else if (!Fetched) {
      R.Image->LoadState = ilsFailed;
    }
    if (!markup) Bytes.clear();
    R.Dispatcher->Post([this, Doc = R.Doc, Serial = R.Serial, Image = R.Image, Render = R.Render,
                        Markup = std::move(Bytes)] { Finish(Doc, Serial, *Image, Render, Markup); });
  }

  // On the window thread, where the document lives.
  void Finish(THtDocument* Doc, std::uint64_t Serial, THtImage& Image, THtGlobal::TRenderMarkup Render,
              const TBytes& Markup)
  {
    {
      std::lock_guard<std::mutex> guard(FLock);
      const auto found = FSubscribed.find(Doc);
      if (found == FSubscribed.end() || found->second != Serial) return;
    }
    if (!Markup.empty()) Render(*Doc, Image, ResourceText(RawByteString(Markup.begin(), Markup.end())));
    Doc->NeedRepaint = true;
    const TAfterImageLoadedEvent& Event = Image.LoadState == ilsLoaded ? Doc->AfterImageLoaded : Doc->OnImageLoadedFailed;
    if (Event) Event(&Image);
    if (Doc->OnRepaint) Doc->OnRepaint(Doc);
  }

  std::mutex FLock;
  std::condition_variable_any FWake;
  std::condition_variable FDone;
  std::deque<TRequest> FQueue;
  std::optional<TRequest> FCurrent;
  bool FCurrentCancelled = false;
  std::unordered_map<const THtDocument*, std::uint64_t> FSubscribed;
  std::uint64_t FNextSerial = 1;
  std::jthread FThread;  // last: stopped and joined before the rest goes
};

// --- THtGlobal ---

THtGlobal::THtGlobal()
{
  RegisterVirtualImageSource(u"_resource", std::make_unique<THtVirtualImageRes>());
}

THtGlobal::~THtGlobal() = default;

String THtGlobal::GetURL(THtDocument& Sender, StringView Url, TElement* Element)
{
  if (OnGetUrl) return OnGetUrl(&Sender, String(Url), Element);
  RawByteString bytes;
  return ReadDocumentFile(Sender.CurrentFile, URLDecode(Url, false), bytes) ? ResourceText(bytes) : String();
}

void THtGlobal::RegisterVirtualImageSource(StringView SourceName, std::unique_ptr<THtVirtualImageSource> Source)
{
  std::unique_lock<std::shared_mutex> guard(FSourcesLock);
  FVirtualSources[qvx::AsciiLower(SourceName)] = std::move(Source);
}

bool THtGlobal::IsVirtualImage(StringView Url) const
{
  std::shared_lock<std::shared_mutex> guard(FSourcesLock);
  return FVirtualSources.contains(qvx::AsciiLower(Url.substr(0, Url.find(u'/'))));
}

bool THtGlobal::GetImage(const THtDocument& Sender, StringView Url, TBytes& ImageData) const
{
  const std::size_t slash = Url.find(u'/');
  if (slash == StringView::npos) return false;
  std::shared_lock<std::shared_mutex> guard(FSourcesLock);
  const auto found = FVirtualSources.find(qvx::AsciiLower(Url.substr(0, slash)));
  return found != FVirtualSources.end() && found->second->GetImage(String(Url.substr(slash + 1)), ImageData, Sender.DPI);
}

void THtGlobal::LoadImage(THtDocument& Doc, StringView Url, THtImage& Image, TRenderMarkup Render)
{
  THtImageLoader::TFetch fetch;
  String url(Url);
  if (Doc.UrlResolver) {
    fetch = [url, Resolver = Doc.UrlResolver](TBytes& Bytes) {
      RawByteString raw;
      if (!Resolver->Resolve(url, hrkImage, raw)) return false;
      Bytes.assign(raw.begin(), raw.end());
      return true;
    };
  } else if (Doc.OnGetImage) {
    // Called on the loader thread: the handler must be thread-safe.
    fetch = [url, Handler = Doc.OnGetImage, Sender = &Doc](TBytes& Bytes) {
      Bytes = Handler(Sender, url, nullptr);
      return true;
    };
  } else {
    // As GetImage: a file unless the document has a handler of its own, else
    // the document's handler or the global one (also called on this thread).
    fetch = [url, Own = Doc.OnGetUrl, Global = OnGetUrl, Sender = &Doc, File = Doc.CurrentFile](TBytes& Bytes) {
      RawByteString raw;
      if (Own || !ReadDocumentFile(File, url, raw)) {
        const TGetUrlEvent& handler = Own ? Own : Global;
        if (!handler) return false;
        raw = qvx::StringToUtf8(handler(Sender, url, nullptr));
      }
      Bytes.assign(raw.begin(), raw.end());
      return true;
    };
  }
  std::lock_guard<std::mutex> guard(FLoaderLock);
  if (!FLoader) FLoader = std::make_unique<THtImageLoader>();
  FLoader->Add(Doc, Image, std::move(fetch), Render);
}

void THtGlobal::UnsubscribeLoads(const THtDocument& Doc)
{
  std::lock_guard<std::mutex> guard(FLoaderLock);
  if (FLoader) FLoader->Unsubscribe(Doc);
}

TAnimationThread& THtGlobal::AnimationThread() { return html::AnimationThread(); }

THtGlobal& HtGlobal()
{
  static THtGlobal global;
  return global;
}

}  // namespace html
