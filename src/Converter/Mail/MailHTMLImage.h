#pragma once
// The pictures a message's HTML body refers to: whether the body shows an
// attachment (by content ID, file name or content location), and the
// read-ahead that queues the web addresses of the pictures of a batch of
// messages in the web cache while the batch converts.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Common/xDispatcher.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx {

class IWebCache;
class TFileList;

// Percent-decoding of 8-bit URL text: "+" gives a blank, "%%" a "%", "%" and
// two hexadecimal digits the byte. A "%" before anything else stays as it is.
std::string DecodeURLPercent(std::string_view Text);

// Whether an image source names the attachment ("cid:" and its content ID,
// its file name percent-encoded or not, its content location), letter case
// ignored.
bool MatchAttachSource(StringView Source, IMailAttach& Attach);

// Tells which attachments the HTML body of a message shows. Parses the body
// once per message; one thread at a time.
class TMailHTMLImage {
public:
  bool IsHTMLNeedImage(const IMailMessagePtr& Msg, IMailAttach& Attach);

private:
  void Parse(IMailMessage& Msg);
  void AddStyleSources(StringView Body);

  IMailMessagePtr FMsg;                              // the message parsed last
  std::vector<std::pair<String, String>> FImages;    // src and alt of each img element
  std::vector<String> FOtherSources;  // VML pictures, background attributes and CSS url() references
};

// The longest "<img" tag the scanner keeps; a longer one is dropped.
constexpr std::size_t kMaxImageTagBytes = 32768;

// Finds the tags from "<img" (any letter case) to the first ">" after at
// least one more byte, in bytes fed piece by piece, holding at most
// kMaxImageTagBytes of an unfinished tag.
class TImageTagScanner {
public:
  // Answers whether to go on.
  using TFound = std::function<bool(std::string_view Tag)>;

  // False when Found asked to stop.
  bool Feed(std::string_view Bytes, const TFound& Found);
  // The bytes of an unfinished tag held.
  std::size_t Pending() const { return FTag.size(); }

private:
  std::string FTag;      // the tag so far, empty while searching
  std::size_t FMatched = 0;  // letters of "<img" seen while searching
};

// The web address of the first http or https URL in an img tag's text, with
// quoted-printable soft line breaks removed, character references and
// percent-encoding decoded; empty when there is none.
String ExtractImageURL(std::string_view Tag);

// Queues the web addresses of the pictures in the raw messages of a file
// list in the web cache, on a worker of its own. The worker reaches the file
// list only through calls that run on the window thread (the dispatcher's),
// and waits for each of them.
class TMailImageReadAhead {
public:
  // FileList stays the caller's and must outlive Cancel. Without a cache the
  // class registry's web cache is used.
  explicit TMailImageReadAhead(TFileList& FileList, std::shared_ptr<IWebCache> WebCache = nullptr,
                               std::shared_ptr<IDispatcher> Dispatcher = WindowDispatcher());
  ~TMailImageReadAhead();
  TMailImageReadAhead(const TMailImageReadAhead&) = delete;
  TMailImageReadAhead& operator=(const TMailImageReadAhead&) = delete;

  // Starts the worker; does nothing without a web cache or when started before.
  void Execute();
  // Window thread: stops the worker at its next tag or message and waits for it.
  void Cancel();
  bool StopRequested() const { return FWorker.get_stop_token().stop_requested(); }
  bool Terminated() const { return FTerminated; }

private:
  struct TShared;
  void ThreadDownload(std::stop_token Stop);
  // Queues the addresses of one raw message; false when stopped.
  bool ScanImageURLs(TStream& Raw, std::stop_token Stop);

  std::shared_ptr<TShared> FShared;
  std::shared_ptr<IWebCache> FWebCache;
  std::shared_ptr<IDispatcher> FDispatcher;
  std::atomic<bool> FTerminated = false;
  std::jthread FWorker;
};

}  // namespace qvx
