// nestwick-window: the window program. `nestwick` starts it, with the same
// arguments, when its command line holds no converter key, so a conversion
// never loads the window layer's libraries.
#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "Viewer.h"

int main(int argc, char** argv)
{
  qvx::SetFallbackCodePageFromEnvironment();
  qvx::TStringList args;
  for (int i = 0; i < argc; ++i) args.push_back(qvx::Utf8ToString(argv[i]));
  return qvx::RunViewer(argc, argv, args);
}
