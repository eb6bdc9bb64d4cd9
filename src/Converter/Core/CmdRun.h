#pragma once
// The headless converter: a command line in, a conversion out, with no window.
// Progress goes to one stream, errors to another; the exit code tells whether
// every file converted.
#include <iosfwd>

#include "Common/xTypes.h"

namespace qvx {

class TConverterCommandKeys;

enum TCmdExitCode {
  ceOK = 0,           // every file converted (or the help was shown)
  ceFileFailed = 1,   // at least one file failed; its error is on the error stream
  ceCannotStart = 2,  // the command line or the job could not start
};

// Whether any argument after the program asks for the help ("-help", "-h", "--help", "-?").
bool AsksForHelp(const TStringList& Args);

// Runs the keys' job from the arguments (Args[0] is the program); without
// further arguments it writes the help to Out.
int RunCommandLine(TConverterCommandKeys& Keys, const TStringList& Args, std::ostream& Out, std::ostream& Err);

// The program, once its start-up has run: takes the scheme's keys when it
// declares them, else the converter keys over a job of the program's class.
int RunProgram(const TStringList& Args, std::ostream& Out, std::ostream& Err);

}  // namespace qvx
