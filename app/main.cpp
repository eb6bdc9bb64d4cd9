// nestwick: converts mail files from the command line, without a window.
#include <iostream>

#include "Common/xUnicode.h"
#include "Converter/Core/CmdRun.h"

int main(int argc, char** argv)
{
  qvx::TStringList args;
  for (int i = 0; i < argc; ++i) args.push_back(qvx::Utf8ToString(argv[i]));
  return qvx::RunProgram(args, std::cout, std::cerr);
}
