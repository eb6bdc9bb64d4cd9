/*
 * Turns the attachments of a message into files: one to open, one to save under a chosen name, or
 * all at once. Each route starts from AttachFileName and ends in WriteAttachContents, which
 * creates the file. They differ in what happens to a file already there: the copy to open steps
 * aside through FreeFileName, while the other two overwrite it.
 */
#include "gui/MailAttachFiles.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <filesystem>
#include <set>

#include "Common/xException.h"
#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

String AttachFileName(IMailAttach& Attach)
{
  // A name of ".." has nothing but dots, so it becomes "_.."; an empty name passes the same test
  // and becomes "_".
  String name = MakeValidFileName(Attach.FileName());
  // Only dots would name the folder itself or its parent.
  if (name.find_first_not_of(u'.') == String::npos) name.insert(0, 1, u'_');
  return name;
}

String ProposedSaveName(IMailAttach& Attach)
{
  const String name = AttachFileName(Attach);
  return GetFileExtLower(name).empty() && Attach.AsMailMessage() ? name + u".msg" : name;
}

void WriteAttachContents(IMailAttach& Attach, const String& FileName)
{
  TFileStream file(FileName, fmCreate);
  if (TStream* content = Attach.Content()) file.CopyFrom(*content, 0);
}

void SaveAttachAs(QWidget& Parent, IMailAttach& Attach)
{
  const QString name = QFileDialog::getSaveFileName(&Parent, ToQString(TranslateText(u"Save attach as")),
                                                    ToQString(ProposedSaveName(Attach)));
  if (name.isEmpty()) return;
  try {
    WriteAttachContents(Attach, FromQString(name));
  } catch (const Exception& e) {
    ShowTypedMessage(e.Message(), mtError);
  }
}

String FreeFileName(const String& Folder, const String& Name)
{
  const String target = IncludePathDelimiterEx(Folder) + Name;
  if (!FileOrFolderExists(target)) return target;
  // "report.pdf" strips to "report", 6 characters, so ext is ".pdf" and the pattern passed on is
  // "report(?).pdf".
  const String ext = Name.substr(StripFileExt(Name, false).size());
  return MakeNumberedFileName(IncludePathDelimiterEx(Folder) + StripFileExt(Name, false) + u"(?)" + ext);
}

String WriteOpenCopy(IMailAttach& Attach, const String& Folder)
{
  const String target = FreeFileName(Folder, AttachFileName(Attach));
  WriteAttachContents(Attach, target);
  return target;
}

String OpenCopyFolder()
{
  const String folder = GetCacheFolder() + u"/Vantrel/" + ProductModuleName + u"/Opened attachments/";
  if (!ForceFolder(folder)) throw EInOutError(u"Cannot create folder \"" + folder + u"\"");
  // A failure to set the mode is ignored; a folder that cannot be made throws.
  std::error_code ignored;
  std::filesystem::permissions(StringToUtf8(folder), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ignored);
  return folder;
}

void OpenAttachCopy(IMailAttach& Attach)
{
  const String copy = WriteOpenCopy(Attach, OpenCopyFolder());
  QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(copy)));
}

std::vector<String> WriteAllAttachments(IMailAttachList& List, const String& Folder)
{
  std::vector<String> written;
  std::set<String> targets;
  for (const IMailAttachPtr& attach : List) {
    if (!attach) continue;
    const String name = AttachFileName(*attach);
    String target = IncludePathDelimiterEx(Folder) + name;
    // Of two attachments "a.txt" the first overwrites an old "a.txt" and the second becomes
    // "a(0).txt" if that is free. The new name enters targets as well, so a later attachment
    // really called "a(0).txt" does not overwrite it.
    if (!targets.insert(target).second) targets.insert(target = FreeFileName(Folder, name));
    WriteAttachContents(*attach, target);
    written.push_back(target);
  }
  return written;
}

}  // namespace qvx::gui
