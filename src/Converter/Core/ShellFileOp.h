#pragma once
// Copying, moving and trashing files as the desktop's file manager does:
// moves rename where they can and copy and delete across file systems; a name
// already taken in the target folder is settled by the caller's answer; files
// "deleted" go to the user's trash (the freedesktop.org trash under
// $XDG_DATA_HOME/Trash), from where the user can restore them.
#include <functional>

#include "Common/xTypes.h"

namespace qvx {

enum TFileOpKind { fokCopy, fokMove, fokTrash };

// What to do when the target name is taken: replace that file (only once the
// new copy is complete), leave this file, take the first free name
// "name (N).ext", or stop the whole operation.
enum TExistsAnswer { eaOverwrite, eaSkip, eaFreeName, eaCancel };
using TAskExists = std::function<TExistsAnswer(const String& Source, const String& Target)>;

struct TFileOpResult {
  int Done = 0;
  int Failed = 0;  // files that stayed where they were
  bool Cancelled = false;
};

// Copies or moves each file into Folder (created when missing) under its own
// name, or moves it to the trash (Folder unused). Without AskExists a taken
// name is settled with eaFreeName. Only files are handled; anything else fails.
TFileOpResult ShellFileOperation(TFileOpKind Kind, const TStringList& Files, const String& Folder,
                                 const TAskExists& AskExists = {});

// Renames Source over Target, or copies it there and deletes it across file
// systems; false with errno set when it stays.
bool MoveFileOver(const String& Source, const String& Target);

// The trash folder: $XDG_DATA_HOME (default ~/.local/share) + "/Trash".
String TrashFolder();

}  // namespace qvx
