#include "support/QtTestApp.h"
#include "support/TestFonts.h"

int main(int argc, char** argv)
{
  // The HTML panels measure the same fonts everywhere.
  qvx::testing::UseTestFontConfiguration();
  return qvx::testing::RunWindowTests(argc, argv);
}
