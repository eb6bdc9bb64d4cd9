#pragma once
// Loads a picture as a thumbnail of the view's size in the background: one
// std::jthread per load runs the PNG image task (decode, turn by EXIF,
// Lanczos-3, encode) and posts the PNG to the window thread, where only the
// result of the load started last is shown. A superseded worker is asked to
// stop and joined by a reaper thread: the window thread never waits for a
// decode.
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "Common/xTypes.h"

namespace qvx::gui {

// Waits until every worker a loader let go has ended; the application's end
// calls it.
void JoinImageLoaderWorkers();
// Lets a worker of the window thread go without waiting: it is asked to stop
// and joined on the reaper's thread (JoinImageLoaderWorkers waits for it too).
void ReapWorker(std::jthread Worker);

class TImageLoader {
public:
  // Window thread: the finished picture (a null image when the file was not
  // readable); Success is always true.
  using TImageReadyEvent = std::function<void(TImageLoader& Sender, QImage Png, bool Success)>;

  TImageLoader();
  // Stops the running load without waiting for it; its result is dropped.
  ~TImageLoader();
  TImageLoader(const TImageLoader&) = delete;
  TImageLoader& operator=(const TImageLoader&) = delete;

  // Loads FileName at the current size, superseding the load before.
  void Open(const String& FileName);
  // Stores the size and loads the current file again.
  void SetSize(int WindowWidth, int WindowHeight);
  TPoint Size() const;

  TImageReadyEvent OnReady;
  // Runs on each worker before it decodes (tests slow a load with it).
  std::function<void(std::stop_token)> OnWorkerStart;

private:
  void Deliver(std::uint64_t Task, const RawByteString& Png);

  mutable std::mutex FLock;  // guards the two sizes
  int FWindowWidth = 0, FWindowHeight = 0;
  std::uint64_t FTask = 0;  // the load started last; 0 before the first
  std::jthread FWorker;
  String FFileName;
  // Results posted after the loader is gone find it expired.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

}  // namespace qvx::gui
