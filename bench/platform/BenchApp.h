#pragma once
// The Qt application the drawing benchmarks paint under (offscreen unless
// QT_QPA_PLATFORM says otherwise), made on first use.
#include <QGuiApplication>

namespace qvx::bench {

inline QGuiApplication& App()
{
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  return app;
}

}  // namespace qvx::bench
