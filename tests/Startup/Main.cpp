#include <gtest/gtest.h>

#include "support/TestFonts.h"

// The tests that need a Qt application make the offscreen one
// (support/RecordedDocument.h); the program's start-up runs in child processes.
int main(int argc, char** argv)
{
  qvx::testing::UseTestFontConfiguration();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
