#pragma once
// Usage reporting: anonymous, opt-in usage hits (events and page views) in the
// form of a measurement protocol (version 1, form-encoded POST). It is off
// unless the user's settings turn it on and name an https address. Hits are
// queued by the caller (never blocking it) and posted by one worker thread;
// a failed post is dropped silently, and a full queue switches reporting off.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Common/xTypes.h"

namespace qvx {

class IXMLIni;

// Posts one form-encoded body; false (or an exception) when it failed.
class IUsagePoster {
public:
  virtual ~IUsagePoster() = default;
  virtual bool Post(const std::string& Address, const std::string& Body) = 0;
};

// Posts over HTTPS through libcurl with certificate and host checks, no
// redirects and a time limit.
class TCurlUsagePoster final : public IUsagePoster {
public:
  bool Post(const std::string& Address, const std::string& Body) override;
};

class TAnalytics {
public:
  static constexpr std::size_t kQueueSize = 100;

  TAnalytics(String Product, std::shared_ptr<IUsagePoster> Poster);
  // Stops the worker; hits still queued are dropped.
  ~TAnalytics();
  TAnalytics(const TAnalytics&) = delete;
  TAnalytics& operator=(const TAnalytics&) = delete;

  // Reads the opt-in from the settings' "Options" key: reporting goes on when
  // "cbProgramImprovement" is 1 and "UsageAddress" is an https address
  // ("UsageTrackingID" names the property). The anonymous client id is made
  // once and kept there as "UsageClientID". Errors leave reporting as it is.
  void Activate(IXMLIni& Settings);
  // On needs an https address; off stops the worker after its current post.
  void SetActive(bool Value);
  bool Active() const;
  void SetAddress(String Address, String TrackingID, String ClientID);

  // Queue a hit while on; a full queue switches reporting off.
  void sendEvent(const String& Category, const String& Event, std::int32_t Value);
  void sendPageview(const String& Page, const String& Caption);

  // The hit bodies.
  std::string EventBody(const String& Category, const String& Event, std::int32_t Value) const;
  std::string PageviewBody(const String& Page, const String& Caption) const;

private:
  void Enqueue(std::string Body);
  void Stop();
  void Work(std::stop_token Stop);

  const String FAppID;
  const std::shared_ptr<IUsagePoster> FPoster;
  String FAddress, FTrackingID, FClientID;
  mutable std::mutex FLock;
  std::condition_variable_any FArrived;
  std::deque<std::string> FQueue;
  bool FActive = false;
  std::jthread FWorker;
};

// The process's reporter; none until the first project data module makes it.
TAnalytics* GlobalAnalytics();
void SetGlobalAnalytics(std::unique_ptr<TAnalytics> Value);

}  // namespace qvx
