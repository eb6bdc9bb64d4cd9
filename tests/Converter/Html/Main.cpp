#include <QGuiApplication>
#include <gtest/gtest.h>

#include "Converter/Html/HtmlTaskUnits.h"

// The canvases measure with the drawing back-ends: an offscreen Qt application.
int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  qvx::InitHtmlTaskUnits();
  return RUN_ALL_TESTS();
}
