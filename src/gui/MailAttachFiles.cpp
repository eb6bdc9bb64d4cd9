#include "gui/MailAttachFiles.h"

#include <QFileDialog>
#include <set>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Converter/Core/dmProject.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

String AttachFileName(IMailAttach& Attach)
{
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
  const String ext = Name.substr(StripFileExt(Name, false).size());
  return MakeNumberedFileName(IncludePathDelimiterEx(Folder) + StripFileExt(Name, false) + u"(?)" + ext);
}

String WriteOpenCopy(IMailAttach& Attach, const String& Folder)
{
  const String target = FreeFileName(Folder, AttachFileName(Attach));
  WriteAttachContents(Attach, target);
  return target;
}

std::vector<String> WriteAllAttachments(IMailAttachList& List, const String& Folder)
{
  std::vector<String> written;
  std::set<String> targets;
  for (const IMailAttachPtr& attach : List) {
    if (!attach) continue;
    const String name = AttachFileName(*attach);
    String target = IncludePathDelimiterEx(Folder) + name;
    if (!targets.insert(target).second) targets.insert(target = FreeFileName(Folder, name));
    WriteAttachContents(*attach, target);
    written.push_back(target);
  }
  return written;
}

}  // namespace qvx::gui
