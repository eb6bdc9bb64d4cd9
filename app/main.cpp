// nestwick: the mail viewer. With converter keys (a word that begins with "-")
// it converts from the command line without a window. Otherwise it becomes the
// window program beside it (nestwick-window) with the same arguments: only that
// program links the window layer, so a conversion never loads Qt Widgets,
// Print Support or Svg.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xStartup.h"
#include "Common/xUnicode.h"
#include "Startup/ProgramStart.h"

namespace {

// Replaces this process with the window program; answers only when it cannot be started.
int StartWindowProgram(char** argv)
{
  const std::string program = qvx::StringToUtf8(qvx::GetAppFolder()) + "nestwick-window";
  ::execv(program.c_str(), argv);
  std::cerr << program << ": " << std::strerror(errno) << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv)
{
  qvx::TStringList args;
  for (int i = 0; i < argc; ++i) args.push_back(qvx::Utf8ToString(argv[i]));
  const bool keys =
      std::any_of(args.begin() + 1, args.end(), [](const qvx::String& arg) { return arg.starts_with(u'-'); });
  if (!keys) return StartWindowProgram(argv);
  qvx::SetFallbackCodePageFromEnvironment();
  qvx::InitConverterUnits();
  qvx::SetRegistriesSealed(true);
  return qvx::RunConverter(argv[0], args, std::cout, std::cerr);
}
