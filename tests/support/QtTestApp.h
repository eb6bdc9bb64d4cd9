#pragma once
// The main of a window-layer test program: the tests run on the window thread
// of an offscreen Qt application, so no display is needed.
#include <QApplication>
#include <gtest/gtest.h>

namespace qvx::testing {

// TApp: the program's application class where the tests need it.
template <class TApp = QApplication>
int RunWindowTests(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The tests see only the printers they inject: Qt's print dialogs and the
  // CUPS client reach no print system of the machine (no server answers here).
  qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
  qunsetenv("PRINTER");
  qunsetenv("LPDEST");
  ::testing::InitGoogleTest(&argc, argv);
  TApp app(argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace qvx::testing
