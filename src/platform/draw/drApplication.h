#pragma once
// The Qt application the drawing back-ends need before their first canvas or
// font (QRawFont), for programs without windows. It always runs on the
// offscreen platform, so a conversion behaves the same with a display,
// without one and whatever QT_QPA_PLATFORM says.
#include <memory>
#include <string>
#include <vector>

class QGuiApplication;

namespace qvx::draw {

class THeadlessApplication {
public:
  // Program: the program's path (argv[0]).
  explicit THeadlessApplication(const std::string& Program);
  ~THeadlessApplication();
  THeadlessApplication(const THeadlessApplication&) = delete;
  THeadlessApplication& operator=(const THeadlessApplication&) = delete;

private:
  // Qt keeps the argument count and vector for the application's lifetime.
  std::vector<std::string> FArgs;
  std::vector<char*> FArgv;
  int FArgc = 0;
  std::unique_ptr<QGuiApplication> FApp;
};

}  // namespace qvx::draw
