#include <QGuiApplication>
#include <gtest/gtest.h>

#include "Converter/Html/HtmlTaskUnits.h"
#include "html/fonts/htFontUnits.h"
#include "html/image/htImage.h"
#include "html/layout/htDocument.h"
#include "pdf/pdfUnits.h"
#include "support/TestFonts.h"

// The canvases measure with the drawing back-ends: an offscreen Qt
// application with the tests' fonts, and the services the program registers
// (fonts, elements, pictures, the PDF exporter).
int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qvx::testing::UseTestFontConfiguration();
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  html::InitFontUnits();
  html::RegisterDefaultElementClasses();
  html::InitImageUnits();
  pdf::InitPdfUnits();
  qvx::InitHtmlTaskUnits();
  return RUN_ALL_TESTS();
}
