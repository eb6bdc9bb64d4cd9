#include "html/fonts/htFontUnits.h"
#include "platform/ui/uiApplication.h"
#include "support/QtTestApp.h"

int main(int argc, char** argv)
{
  // As the program's start does: web fonts need the font service.
  html::InitFontUnits();
  return qvx::testing::RunWindowTests<qvx::TApplication>(argc, argv);
}
