// nestwick: the mail viewer. With converter keys (a word that begins with "-")
// it converts from the command line without a window.
#include <algorithm>
#include <iostream>

#include "Common/xStartup.h"
#include "Common/xUnicode.h"
#include "Startup/ProgramStart.h"
#include "Viewer.h"

int main(int argc, char** argv)
{
  qvx::TStringList args;
  for (int i = 0; i < argc; ++i) args.push_back(qvx::Utf8ToString(argv[i]));
  const bool keys =
      std::any_of(args.begin() + 1, args.end(), [](const qvx::String& arg) { return arg.starts_with(u'-'); });
  if (!keys) return qvx::RunViewer(argc, argv, args);
  qvx::InitConverterUnits();
  qvx::SetRegistriesSealed(true);
  return qvx::RunConverter(argv[0], args, std::cout, std::cerr);
}
