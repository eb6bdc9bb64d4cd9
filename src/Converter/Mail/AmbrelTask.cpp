/*
 * Carries out a job on message files one source at a time, turning the counts of
 * ShellFileOperation into the converter's result codes. The properties class first cuts a single
 * file's destination down to a folder; DoConvert then reads that folder and the convert type for
 * each source. A target name already taken comes back through AnswerExists while the operation
 * runs. The task remembers that it started an operation, and its destructor uses this to announce
 * the change once.
 */
#include "Converter/Mail/AmbrelTask.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/ShellFileOp.h"
#include "Converter/Core/dmProject.h"

namespace qvx {

const TEnumInfo& AmbrelConvertTypeInfo()
{
  // The names follow the order of TAmbrelConvertType, so a new type goes to the same place in
  // both.
  static const TEnumInfo info{{u"vctCopy", u"vctMove", u"vctDelete", u"vctSend"}};
  return info;
}

const TPropTable& TAmbrelProperties::Table()
{
  using C = TAmbrelProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TAmbrelProperties", &TCustomProperties::Table());
    t.Add(u"ConvertType", &C::FConvertType, &C::SetConvertType)
        .Enum(AmbrelConvertTypeInfo())
        .Add(u"wizardShowFolder", [](const C& c) { return c.wizardShowFolder(); });
    return t;
  }();
  return table;
}

void TAmbrelProperties::KeepDestinationFolder()
{
  // DoConvert adds a path delimiter to the destination, so an uncut "out/a.eml" would be taken for
  // a folder named "a.eml".
  if (List().Count() == 1) SetDestination(ExtractFilePathAny(Destination()));
}

bool TAmbrelProperties::InitDestination()
{
  // The base has to choose the destination before it can be cut; its result is passed on
  // unchanged.
  const bool result = TCustomProperties::InitDestination();
  KeepDestinationFolder();
  return result;
}

void TAmbrelProperties::CmdSetDestination(const String& FileName, String& CmdConvertType)
{
  TCustomProperties::CmdSetDestination(FileName, CmdConvertType);
  // The base adds the file's name below a folder; any other destination is the folder itself.
  if (NamesFolder(FileName)) KeepDestinationFolder();
}

TConvertResult TAmbrelTask::DoConvert(const String& Source, const String&, const TCustomInfoRef&)
{
  const TAmbrelConvertType type = Properties().ConvertType();
  // Sending touches no file here, so it leaves FHandled unset and causes no refresh.
  if (type == vctSend) return crOK;
  const TFileOpKind kind = type == vctCopy ? fokCopy : type == vctMove ? fokMove : fokTrash;
  // The trash needs no destination, so the check of the folder is left out for it.
  if (kind != fokTrash && IsPrivateTempFolder(Properties().Destination())) {
    Properties().AddLog(liError, Source,
                        u"Files are not copied or moved into the program's temporary folder: it is deleted when "
                        u"the program closes");
    return crSkip;
  }
  // Set before the operation, so a cancelled or failed one is followed by a refresh too.
  FHandled = true;
  const TFileOpResult result =
      ShellFileOperation(kind, {Source}, IncludePathDelimiter(Properties().Destination()),
                         [this](const String&, const String& Target) { return AnswerExists(Target); });
  // Cancelling is tested first and so outweighs the counts.
  if (result.Cancelled) return crCancel;
  if (result.Done > 0) return crOK;
  if (result.Failed == 0) return crSkip;  // left where it was by the answer to a taken name
  Properties().AddLog(liError, Source,
                      u"The file could not be " + String(type == vctCopy   ? u"copied"
                                                         : type == vctMove ? u"moved"
                                                                           : u"moved to the trash"));
  return crSkip;
}

TExistsAnswer TAmbrelTask::AnswerExists(const String& Target)
{
  switch (Properties().CheckFileMode()) {
    case cfmOverwrite: return eaOverwrite;
    case cfmRename: return eaFreeName;
    case cfmSkip: return eaSkip;
    case cfmCancel: return eaCancel;
    case cfmAsk: break;
  }
  if (!Controller()) return eaOverwrite;
  String name = Target;
  TConvertResult answer = crOK;
  Controller()->AskOverwrite(this, name, answer);
  switch (answer) {
    case crCancel: return eaCancel;
    case crSkip: return eaSkip;
    case crOK:
    case crRetry: break;
  }
  // A changed name only selects eaFreeName; the name itself goes no further.
  return name == Target ? eaOverwrite : eaFreeName;
}

TConvertResult TAmbrelTask::Convert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo)
{
  return DoConvert(Source, Dest, CustomInfo);
}

TAmbrelTask::~TAmbrelTask()
{
  if (FHandled && GlobalBus) GlobalBus->Publish(u"browse.refresh");
}

void RegisterAmbrelTask()
{
  SetGlobalPropertiesClass(ClassReference<TAmbrelProperties, TCustomProperties>(u"TAmbrelProperties"));
  // The 50 has to agree with ConvertTypeOrigin: vctMove, with the value 1, is type 51.
  ConverterManager().RegisterTask({vctCopy, vctMove, vctDelete, vctSend}, 50,
                                  ClassReference<TAmbrelTask, TCustomTask, TCustomProperties&>(u"TAmbrelTask"));
}

}  // namespace qvx
