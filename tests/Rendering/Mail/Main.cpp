/*
 * Passes the arguments to RunRenderTests, whose result becomes the exit code.
 */
#include "support/RenderTestMain.h"

int main(int argc, char** argv)
{
  return qvx::testing::RunRenderTests(argc, argv);
}
