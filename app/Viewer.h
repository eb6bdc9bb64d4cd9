#pragma once
// The window program: the start-up sequence (registrations, identity, data
// modules, main window) and the message loop.
#include "Common/xTypes.h"

namespace qvx {

// Args: the program's arguments, the program name first. Answers the exit code.
int RunViewer(int& argc, char** argv, const TStringList& Args);

}  // namespace qvx
