#include "Converter/Core/Analytics.h"

#include <random>

#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Common/xXMLIni.h"
#include "Converter/Core/CurlApi.h"

namespace qvx {

namespace {

std::unique_ptr<TAnalytics>& GlobalSlot()
{
  static std::unique_ptr<TAnalytics> reporter;
  return reporter;
}

size_t DiscardResponse(char*, size_t size, size_t count, void*)
{
  return size * count;
}

String NewClientID()
{
  std::random_device random;
  const char16_t digits[] = u"0123456789abcdef";
  String id;
  for (int i = 0; i < 32; ++i) id += digits[random() % 16];
  return id;
}

}  // namespace

bool TCurlUsagePoster::Post(const std::string& Address, const std::string& Body)
{
  const TCurlApi& api = Curl();
  const std::unique_ptr<CURL, decltype(api.easy_cleanup)> curl(api.easy_init(), api.easy_cleanup);
  if (!curl) return false;
  curl_slist* headers = api.slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  const std::unique_ptr<curl_slist, decltype(api.slist_free_all)> headerList(headers, api.slist_free_all);
  CURL* c = curl.get();
  api.easy_setopt(c, CURLOPT_URL, Address.c_str());
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_TIMEOUT, 15L);
  api.easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  api.easy_setopt(c, CURLOPT_POSTFIELDS, Body.c_str());
  api.easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(Body.size()));
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, DiscardResponse);
  return api.easy_perform(c) == CURLE_OK;
}

TAnalytics::TAnalytics(String Product, std::shared_ptr<IUsagePoster> Poster)
    : FAppID(std::move(Product)), FPoster(std::move(Poster))
{
}

TAnalytics::~TAnalytics()
{
  Stop();
}

void TAnalytics::SetAddress(String Address, String TrackingID, String ClientID)
{
  std::lock_guard lock(FLock);
  FAddress = std::move(Address);
  FTrackingID = std::move(TrackingID);
  FClientID = std::move(ClientID);
}

void TAnalytics::Activate(IXMLIni& Settings)
{
  try {
    if (!Settings.OpenKey(u"Options", false)) return;
    String clientID = Settings.ReadString(u"UsageClientID", String());
    if (clientID.empty()) {
      clientID = NewClientID();
      Settings.WriteString(u"UsageClientID", clientID);
    }
    SetAddress(Settings.ReadString(u"UsageAddress", String()), Settings.ReadString(u"UsageTrackingID", String()),
               clientID);
    SetActive(Settings.ReadInteger(u"cbProgramImprovement", 0) == 1);
  } catch (const std::exception&) {
    // Reporting is optional: a settings problem leaves it as it was.
  }
}

bool TAnalytics::Active() const
{
  std::lock_guard lock(FLock);
  return FActive;
}

void TAnalytics::SetActive(bool Value)
{
  if (!Value) {
    Stop();
    return;
  }
  std::jthread old;
  {
    std::lock_guard lock(FLock);
    if (FActive || !FPoster || !FAddress.starts_with(u"https://")) return;
    old = std::move(FWorker);
  }
  // A worker left from a queue that overflowed ends before a new one starts.
  if (old.joinable()) {
    old.request_stop();
    old.join();
  }
  std::lock_guard lock(FLock);
  if (FActive) return;
  FQueue.clear();
  FActive = true;
  FWorker = std::jthread([this](std::stop_token stop) { Work(stop); });
}

void TAnalytics::Stop()
{
  std::jthread worker;
  {
    std::lock_guard lock(FLock);
    FActive = false;
    worker = std::move(FWorker);
  }
  if (worker.joinable()) {
    worker.request_stop();
    worker.join();
  }
  std::lock_guard lock(FLock);
  FQueue.clear();
}

void TAnalytics::Enqueue(std::string Body)
{
  std::lock_guard lock(FLock);
  if (!FActive) return;
  if (FQueue.size() >= kQueueSize) {
    // The network is stalled: stop reporting without waiting for it.
    FActive = false;
    FQueue.clear();
    FWorker.request_stop();
    return;
  }
  FQueue.push_back(std::move(Body));
  FArrived.notify_one();
}

void TAnalytics::sendEvent(const String& Category, const String& Event, std::int32_t Value)
{
  if (Active()) Enqueue(EventBody(Category, Event, Value));
}

void TAnalytics::sendPageview(const String& Page, const String& Caption)
{
  if (Active()) Enqueue(PageviewBody(Page, Caption));
}

std::string TAnalytics::EventBody(const String& Category, const String& Event, std::int32_t Value) const
{
  std::lock_guard lock(FLock);
  std::string body = "v=1&tid=" + EncodeUrl(FTrackingID) + "&cid=" + EncodeUrl(FClientID) +
                     "&t=event&ec=" + EncodeUrl(Category) + "&ea=" + EncodeUrl(Event);
  if (Value != 0) body += "&ev=" + std::to_string(Value);
  return body;
}

std::string TAnalytics::PageviewBody(const String& Page, const String& Caption) const
{
  std::lock_guard lock(FLock);
  return "v=1&tid=" + EncodeUrl(FTrackingID) + "&cid=" + EncodeUrl(FClientID) +
         "&t=pageview&dh=" + EncodeUrl(FAppID) + "&dp=" + EncodeUrl(Page) +
         "&dt=" + EncodeUrl(Caption);
}

void TAnalytics::Work(std::stop_token Stop)
{
  const std::string address = [this] {
    std::lock_guard lock(FLock);
    return StringToUtf8(FAddress);
  }();
  for (;;) {
    std::string body;
    {
      std::unique_lock lock(FLock);
      if (!FArrived.wait(lock, Stop, [this] { return !FQueue.empty(); }) || Stop.stop_requested()) return;
      body = std::move(FQueue.front());
      FQueue.pop_front();
    }
    try {
      FPoster->Post(address, body);
    } catch (...) {
      // A lost hit is not retried, stored or shown.
    }
  }
}

TAnalytics* GlobalAnalytics()
{
  return GlobalSlot().get();
}

void SetGlobalAnalytics(std::unique_ptr<TAnalytics> Value)
{
  GlobalSlot() = std::move(Value);
}

}  // namespace qvx
