#include "support/QtTestApp.h"

int main(int argc, char** argv)
{
  return qvx::testing::RunWindowTests(argc, argv);
}
