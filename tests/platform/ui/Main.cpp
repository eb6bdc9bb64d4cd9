#include "platform/ui/uiApplication.h"
#include "support/QtTestApp.h"

int main(int argc, char** argv)
{
  return qvx::testing::RunWindowTests<qvx::TApplication>(argc, argv);
}
