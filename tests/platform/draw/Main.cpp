#include <QGuiApplication>
#include <gtest/gtest.h>

#include "support/TestFonts.h"

// The drawing tests paint into images on an offscreen Qt application.
int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qvx::testing::UseTestFontConfiguration();
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
