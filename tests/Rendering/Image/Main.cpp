#include <QGuiApplication>
#include <gtest/gtest.h>

#include "imaging/ieUnits.h"
#include "support/TestFonts.h"

// The watermark draws text with the drawing back-ends: an offscreen Qt
// application with the tests' fonts, and the image formats registered.
int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qvx::testing::UseTestFontConfiguration();
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  imaging::InitImagingUnits();
  return RUN_ALL_TESTS();
}
