#include "platform/draw/drApplication.h"

#include <atomic>

#include <QGuiApplication>

namespace qvx::draw {

namespace {

std::atomic<THeadlessApplication*> WaitingApplication{nullptr};

bool GuiApplicationRuns()
{
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

THeadlessApplication::THeadlessApplication(const std::string& Program, bool StartNow)
    : FArgs{Program, "-platform", "offscreen"}
{
  for (std::string& arg : FArgs) FArgv.push_back(arg.data());
  FArgv.push_back(nullptr);
  FArgc = static_cast<int>(FArgs.size());
  WaitingApplication = this;
  if (StartNow) Start();
}

THeadlessApplication::~THeadlessApplication()
{
  THeadlessApplication* self = this;
  WaitingApplication.compare_exchange_strong(self, nullptr);
}

void THeadlessApplication::Start()
{
  const std::lock_guard guard(FLock);
  if (!FApp && !QCoreApplication::instance()) FApp = std::make_unique<QGuiApplication>(FArgc, FArgv.data());
}

bool GuiApplicationAvailable()
{
  return WaitingApplication != nullptr || GuiApplicationRuns();
}

void RequireGuiApplication()
{
  if (GuiApplicationRuns()) return;
  if (THeadlessApplication* waiting = WaitingApplication) waiting->Start();
}

}  // namespace qvx::draw
