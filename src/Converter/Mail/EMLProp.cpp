#include "Converter/Mail/EMLProp.h"

#include <optional>

namespace qvx {

namespace {

// The file a message was read from, when a file request made it.
std::optional<String> SourceFileName(IMailMessage& Msg)
{
  std::shared_ptr<IMailMessageFile> file;
  if (auto* query = dynamic_cast<IInterfaceQuery*>(&Msg))
    file = std::static_pointer_cast<IMailMessageFile>(query->QueryInterface(typeid(IMailMessageFile)));
  if (!file) return std::nullopt;
  return file->FileName();
}

}  // namespace

const TEnumInfo& FileNameTemplateStyleInfo()
{
  static const TEnumInfo info{{u"fntsKeepOriginal", u"fntsAddPostfix", u"fntsBates", u"fntsTemplate"}};
  return info;
}

TEMLProperties::TEMLProperties()
{
  // Every file of a new list waits for its message, which InitDestination asks for.
  List().OnChange = [this] {
    TFileList& list = List();
    for (int i = 0; i < list.Count(); ++i) list.SetInfo(i, kMailInfo, TFileListInfo{});
  };
  SetPropertyOptions(potFiles | potFileDestination);
  SetFileNameTemplate(u"[name]");
}

const TPropTable& TEMLProperties::Table()
{
  using C = TEMLProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TEMLProperties", &TMailProperties::Table());
    t.Add(u"wizardShowFolder", &C::wizardShowFolder)
        .Field(u"FileNameTemplateStyle", &C::FileNameTemplateStyle)
        .Enum(FileNameTemplateStyleInfo());
    return t;
  }();
  return table;
}

bool TEMLProperties::InitDestination()
{
  if (List().Count() == 1 && ConvertType() != mctXLS && ConvertType() != mctPST)
    return TCustomProperties::InitDestination();
  return TMailProperties::InitDestination();
}

void TEMLProperties::ProcessTemplateMacro(IMailMessage& Msg, int Index, TMacro& Macro)
{
  TMailProperties::ProcessTemplateMacro(Msg, Index, Macro);
  if (!Macro.IsName(u"name") && !Macro.IsName(u"mail")) return;
  if (const std::optional<String> file = SourceFileName(Msg)) Macro.Value = StripFileExt(*file, false);
}

bool TEMLProperties::wizardShowFolder() const
{
  const TMailConvertType type = ConvertType();
  return List().Count() != 1 && type != mctPST && type != mctMBox && type != mctXLS && !wizardSimpleFolder();
}

}  // namespace qvx
