#include "Converter/Mail/dmMail.h"

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/AmbrelTask.h"
#include "Converter/Mail/FileMailMsg.h"

namespace qvx {

namespace {

constexpr StringView kMailInfo = u"mail";

// The first module of the family that subscribed to "request.mail"; none before.
const void*& MailRequestSubscriber()
{
  static const void* subscriber = nullptr;
  return subscriber;
}

IMailMessagePtr ReadMailFile(const String& FileName)
{
  return Supports<IMailMessage>(TFileMailMsgRequest::Create(FileName, true));
}

}  // namespace

void TMailFolderInfo::Add(const String& Path, IMailFolderPtr Folder)
{
  FHash.try_emplace(Path, std::move(Folder));
}

IMailFolderPtr TMailFolderInfo::Get(const String& Path) const
{
  const auto found = FHash.find(Path);
  return found == FHash.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------- TMailProjectData

TMailProjectData::TMailProjectData() : FMailFolderInfo(std::make_unique<TMailFolderInfo>()) {}

const TPropTable& TMailProjectData::Table()
{
  static const TPropTable table(u"TMailProjectData", &TProjectData::Table());
  return table;
}

bool TMailProjectData::FileIsEmail(const String& FileName)
{
  return FileHasExtIn(FileName, {u"eml", u"msg", u"vcf"}) ||
         SameTextAscii(ExtractFileNameAny(FileName), u"winmail.dat");
}

bool TMailProjectData::IsRootPath(const String& Path) const
{
  return Path.empty() || SameTextAscii(Path, u"root") || SameTextAscii(Path, u"all");
}

IMailMessagePtr TMailProjectData::GetMailMsg(TFileList& List, int Index)
{
  try {
    auto* info = List.GetInfoAs<TFileListInfo>(Index, kMailInfo);
    if (!info) return nullptr;
    if (info->Msg) return info->Msg;
    if (!GlobalBus) return nullptr;
    const std::unique_ptr<TMailMessage> record = NewMailMessage(&List, Index);
    GlobalBus->Publish(u"request.mail", record.get(), false);
    info->Msg = record->Msg;
    return info->Msg;
  } catch (const Exception&) {
    return nullptr;
  }
}

void TMailProjectData::GetCustomInfo(const TCustomInfoRef& CustomInfo, const String& FileName)
{
  TFileList& list = *CustomInfo.List;
  auto* info = list.GetInfoAs<TFileListInfo>(CustomInfo.Index, kMailInfo);
  if (!info) {
    list.SetInfo(CustomInfo.Index, kMailInfo, TFileListInfo{});
    info = list.GetInfoAs<TFileListInfo>(CustomInfo.Index, kMailInfo);
  }
  if (!info->Data) info->Msg = ReadMailFile(FileName);
}

// ---------------------------------------------------------------- TEMLProjectData

TEMLProjectData::TEMLProjectData() = default;

void TEMLProjectData::Init()
{
  TMailProjectData::Init();
  if (!GlobalBus || MailRequestSubscriber()) return;
  MailRequestSubscriber() = this;
  FSubscribed = true;
  GlobalBus->Subscribe(u"request.mail",
                       TMessageBusClientDataEvent(this,
                                                  [](IMessageBusEx&, const String&, TBusData* Data) {
                                                    auto* record = dynamic_cast<TMailMessage*>(Data);
                                                    if (!record || !record->FList) return;
                                                    record->Msg = ReadMailFile(record->FList->GetPath(record->FIndex));
                                                  }),
                       nullptr);
}

TEMLProjectData::~TEMLProjectData()
{
  if (!FSubscribed) return;
  if (GlobalBus) GlobalBus->Unsubscribe(this);
  MailRequestSubscriber() = nullptr;
}

const TPropTable& TEMLProjectData::Table()
{
  static const TPropTable table(u"TEMLProjectData", &TMailProjectData::Table());
  return table;
}

const TPropTable& THTMLProjectData::Table()
{
  static const TPropTable table(u"THTMLProjectData", &TProjectData::Table());
  return table;
}

const TPropTable& TAmbrelProjectData::Table()
{
  static const TPropTable table(u"TAmbrelProjectData", &TEMLProjectData::Table());
  return table;
}

// ---------------------------------------------------------------- start-up

TProjectModules::~TProjectModules()
{
  // Later modules first; the first one owns the bus and the timers.
  Ambrel.reset();
  HTML.reset();
  EML.reset();
}

TProjectModules CreateProjectModules()
{
  TProjectModules modules;
  modules.EML = TProjectData::Create<TEMLProjectData>();
  modules.HTML = TProjectData::Create<THTMLProjectData>();
  modules.Ambrel = TProjectData::Create<TAmbrelProjectData>();
  QVX_ASSERT(ProjectData == modules.Ambrel.get(), "Incorrect project data");
  QVX_ASSERT(SchemeID == u"Quorvex", "Incorrect unit order (dmPST must be after dmHTML)");
  return modules;
}

void RegisterViewerProject()
{
  SchemeID = u"Quorvex";
  // The viewer's convert toolbar has no label.
  ConvertBarCaption.clear();
  RegisterAmbrelTask();
}

}  // namespace qvx
