#pragma once
// The start-up of the program, shared by the window program and the
// command-line converter, in one order: the start-up lists of every library
// in link order (none of them asks for a font), the program's own
// registrations, sealed registries; then the Qt application, the lists that
// ask for fonts and the project modules.
#include <iosfwd>
#include <string>

#include "Common/xTypes.h"

namespace qvx {

// The product's module name (user folder, settings), then the lists both
// programs run, in link order: the font library, the document's element
// classes, the PDF writer, the core, the mail readers, the message list and
// the viewer's project (its job class and tasks).
void InitProgramUnits();
// The window program's registrations: InitProgramUnits, the window layer's
// list, and the scheme check with the wizard pages (ViewerStart.cpp, a unit of
// its own so that the converter program links none of the window layer).
void InitViewerUnits();
// The converter's registrations: InitProgramUnits and the scheme check of
// the convert tasks (a program without windows has no wizard pages).
void InitConverterUnits();
// The registrations that need the Qt application (the default canvas class,
// the rich-text cell measure on it): made once it exists. The measure holds
// fonts of that class and is let go when this object goes, before the
// application does. Fonts are opened when a document first asks for them.
class TCanvasUnits {
public:
  TCanvasUnits();
  ~TCanvasUnits();
  TCanvasUnits(const TCanvasUnits&) = delete;
  TCanvasUnits& operator=(const TCanvasUnits&) = delete;
};

// The converter once its registrations are sealed: the offscreen application,
// the canvas units, the project modules, then the job of the arguments (Args[0]
// is the program): a mail job when they name an output type ("-c pdf"), else
// the program's own. Answers the exit code (TCmdExitCode).
int RunConverter(const std::string& Program, const TStringList& Args, std::ostream& Out, std::ostream& Err);

}  // namespace qvx
