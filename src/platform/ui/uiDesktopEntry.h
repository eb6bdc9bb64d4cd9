#pragma once
// The program's desktop integration on the user's own request: a desktop
// entry in $XDG_DATA_HOME/applications and the mail types it opens added to
// the user's associations ($XDG_CONFIG_HOME/mimeapps.list). Only the user's
// folders are written; nothing needs elevation.
#include "Common/xException.h"
#include <vector>

#include "Common/xTypes.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EDesktopIntegration, Exception);

// The desktop entry's file name (its desktop-file id).
inline constexpr const char16_t* kDesktopEntryId = u"vantrel-quorvex.desktop";

// The MIME types the program opens: mail, Outlook items, TNEF, S/MIME, vCard and iCalendar.
const std::vector<String>& AssociatedMimeTypes();

// One argument of an Exec line, quoted by the Desktop Entry rules and escaped
// as a string value; EDesktopIntegration for a control character.
String QuoteExecArgument(StringView Arg);

// The entry that starts ProgramPath with the files chosen.
String DesktopEntryText(const String& ProgramPath, const String& Name);

// $XDG_DATA_HOME, else ~/.local/share; $XDG_CONFIG_HOME, else ~/.config (no trailing "/").
String XdgDataHome();
String XdgConfigHome();

// The association list with the program's entry added first to (Add) or
// removed from the "[Added Associations]" of each type; other lines stay.
String EditMimeAppsList(const String& Text, bool Add);

String DesktopEntryPath();
bool DesktopIntegrationInstalled();
// Writes the entry and adds it to the associations of every type above (existing
// associations of other programs stay). EDesktopIntegration when a file cannot be written.
void InstallDesktopIntegration(const String& ProgramPath, const String& Name);
// Removes the entry and the program's associations.
void RemoveDesktopIntegration();

}  // namespace qvx
