#pragma once
// The main of a test program that renders HTML pages: the canvases measure
// with the drawing back-ends, so the tests run in an offscreen Qt application
// with the tests' fonts and the services the program registers (fonts,
// elements, pictures, the PDF exporter, the rendering tasks).
#include <gtest/gtest.h>
#include <QGuiApplication>

#include "Rendering/Html/HtmlTaskUnits.h"
#include "html/fonts/htFontUnits.h"
#include "html/image/htImage.h"
#include "html/layout/htDocument.h"
#include "pdf/pdfUnits.h"
#include "support/TestFonts.h"

namespace qvx::testing {

inline int RunRenderTests(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  UseTestFontConfiguration();
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  html::InitFontUnits();
  html::RegisterDefaultElementClasses();
  html::InitImageUnits();
  pdf::InitPdfUnits();
  InitHtmlTaskUnits();
  return RUN_ALL_TESTS();
}

}  // namespace qvx::testing
