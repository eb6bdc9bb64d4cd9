#pragma once
// The files the message view writes for attachments: a copy to open, a file
// the user saves, and all attachments into one folder. Names come from the
// message, so they are made valid and kept inside the chosen folder.
#include <vector>

#include "Common/xTypes.h"
#include "Converter/Mail/MailMsgIntf.h"

class QWidget;

namespace qvx::gui {

// The attachment's name as a file name in a folder: valid, never "." or
// ".." and without a folder part.
String AttachFileName(IMailAttach& Attach);
// The name the save dialog proposes: the file name, with ".msg" added when it
// has no extension and the attachment is a message.
String ProposedSaveName(IMailAttach& Attach);
// Creates (or truncates) the file and writes the contents, when there are any.
void WriteAttachContents(IMailAttach& Attach, const String& FileName);
// The save dialog "Save attach as" proposing ProposedSaveName; the chosen file
// receives the contents. An error writing it is shown.
void SaveAttachAs(QWidget& Parent, IMailAttach& Attach);
// Folder + name, or, when that exists, name + "(n)" + extension with the first
// free n from 0 (reserved).
String FreeFileName(const String& Folder, const String& Name);
// Writes a copy of the attachment into the folder to be opened from there: an
// existing copy of the same name stays, the new one gets a number.
String WriteOpenCopy(IMailAttach& Attach, const String& Folder);
// The folder of the copies opened with another program: under the user's
// cache folder, so a copy outlives the run and the edits saved in it stay
// ($XDG_CACHE_HOME/Vantrel/<module>/Opened attachments/, mode 0700, made when
// missing), with a trailing "/".
String OpenCopyFolder();
// Writes a copy of the attachment, named uniquely, into OpenCopyFolder and
// has the desktop open it with its program.
void OpenAttachCopy(IMailAttach& Attach);
// Writes every attachment into the folder, overwriting files that were there;
// a name repeated among the attachments gets a number. The written files.
std::vector<String> WriteAllAttachments(IMailAttachList& List, const String& Folder);

}  // namespace qvx::gui
