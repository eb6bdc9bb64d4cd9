#pragma once
// The engine's process-wide services: pictures named by a source name
// instead of an address ("_resource/LOGO:PNG"), the text behind an address
// that no document handler answers, and the background image loader, one
// thread that fetches and decodes pictures for the documents that load them
// in the background.
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;
using qvx::TBytes;

class TElement;
class THtDocument;
class THtImage;
class THtImageLoader;
class TAnimationThread;

// A source of pictures addressed as its name, "/", and a picture name.
class THtVirtualImageSource {
public:
  virtual ~THtVirtualImageSource() = default;
  // The bytes of the named picture; false when the source has none.
  virtual bool GetImage(const String& Name, TBytes& ImageData, int DPI) = 0;
};

// The program's embedded resources: "LOGO:PNG" is the resource LOGO of type
// PNG, embedded as LOGOPNG; "LOGO" alone the bitmap LOGOBMP.
class THtVirtualImageRes final : public THtVirtualImageSource {
public:
  bool GetImage(const String& Name, TBytes& ImageData, int DPI) override;
};

class THtGlobal {
public:
  using TGetUrlEvent = std::function<String(THtDocument* Document, const String& Url, TElement* Element)>;

  THtGlobal();
  ~THtGlobal();
  THtGlobal(const THtGlobal&) = delete;
  THtGlobal& operator=(const THtGlobal&) = delete;

  // Answers for every document whose own handlers do not.
  TGetUrlEvent OnGetUrl;
  // The text behind Url: OnGetUrl's answer; else, for a relative address,
  // the file of that name inside the folder of the sender's CurrentFile (as
  // text, UTF-16 with a byte-order mark or else UTF-8 or the fallback code
  // page); else empty. Nothing outside that folder is ever read.
  String GetURL(THtDocument& Sender, StringView Url, TElement* Element);

  // Adds (or replaces) a source under its name, which compares without case.
  void RegisterVirtualImageSource(StringView SourceName, std::unique_ptr<THtVirtualImageSource> Source);
  // Url names a registered source before its first "/".
  bool IsVirtualImage(StringView Url) const;
  // The bytes of a virtual picture; false when its source is not registered
  // or has no such picture.
  bool GetImage(const THtDocument& Sender, StringView Url, TBytes& ImageData) const;

  // Draws SVG markup that a load fetched into the picture (on the window thread).
  using TRenderMarkup = void (*)(THtDocument& Doc, THtImage& Image, StringView Markup);
  // Queues Image (the document's, empty) to be fetched and decoded on the
  // loader thread; its state is ilsLoading from now on. Markup goes to Render,
  // which the document passes so that the loader need not know how it draws.
  void LoadImage(THtDocument& Doc, StringView Url, THtImage& Image, TRenderMarkup Render);
  // Cancels the document's loads: queued ones go back to state ilsNone, a
  // running one is waited for and then dropped, and nothing queued for the
  // document reaches its images or events afterwards.
  void UnsubscribeLoads(const THtDocument& Doc);

  // The stepper of the documents' animations.
  TAnimationThread& AnimationThread();

private:
  mutable std::shared_mutex FSourcesLock;
  std::unordered_map<String, std::unique_ptr<THtVirtualImageSource>> FVirtualSources;  // by lower-cased name
  std::unique_ptr<THtImageLoader> FLoader;  // made by the first background load
  std::mutex FLoaderLock;
};

// The single global object, made on first use.
THtGlobal& HtGlobal();

}  // namespace html
