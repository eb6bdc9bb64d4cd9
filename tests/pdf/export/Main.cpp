#include <QGuiApplication>
#include <gtest/gtest.h>

#include "html/fonts/htFontUnits.h"
#include "html/image/htImage.h"
#include "pdf/pdfUnits.h"
#include "support/TestFonts.h"

// The documents are recorded by the anti-aliased back-end on an offscreen Qt
// application, with the font service (web fonts), the image service and the
// PDF exporter registered as the program registers them.
int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qvx::testing::UseTestFontConfiguration();
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  html::InitFontUnits();
  html::InitImageUnits();
  pdf::InitPdfUnits();
  return RUN_ALL_TESTS();
}
