#pragma once
// The Qt application the drawing back-ends need before their first font is
// drawn (QRawFont), for programs without windows. It always runs on the
// offscreen platform, so a conversion behaves the same with a display,
// without one and whatever QT_QPA_PLATFORM says.
//
// It is made when first needed (RequireGuiApplication), not when this object
// is: a conversion that only measures text (HarfBuzz) and writes a PDF never
// starts the platform plugin, whose libraries and set-up cost a short
// process more than its own work.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QGuiApplication;

namespace qvx::draw {

class THeadlessApplication {
public:
  // Program: the program's path (argv[0]). Only one lives at a time.
  // StartNow: made at once; a static object must be, or its application would
  // be destroyed at exit after Qt statics it uses.
  explicit THeadlessApplication(const std::string& Program, bool StartNow = false);
  ~THeadlessApplication();
  THeadlessApplication(const THeadlessApplication&) = delete;
  THeadlessApplication& operator=(const THeadlessApplication&) = delete;

  // Makes the Qt application unless it is made.
  void Start();

private:
  std::mutex FLock;
  // Qt keeps the argument count and vector for the application's lifetime.
  std::vector<std::string> FArgs;
  std::vector<char*> FArgv;
  int FArgc = 0;
  std::unique_ptr<QGuiApplication> FApp;
};

// Whether a Qt GUI application runs or a headless one is waiting to be made.
bool GuiApplicationAvailable();

// Makes the waiting headless application where no Qt GUI application runs
// yet; called before Qt's font machinery (QRawFont, glyph runs) is used.
void RequireGuiApplication();

}  // namespace qvx::draw
