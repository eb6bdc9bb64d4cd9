/*
 * Turns mail folders into file lists and fetches the message behind a list entry on demand.
 * CreateMailFileList resolves a folder path and has AddMailFolder add one entry per message, each
 * carrying only the store's message data. GetMailMsg later publishes "request.mail" for such an
 * entry and keeps the answer in the entry's "mail" information, which GetCustomInfo fills directly
 * for ordinary files. The mail-file modules share one process-wide subscriber slot, so a single
 * one of them answers the request. The rest creates the modules in a fixed order and registers the
 * viewer's tasks.
 */
#include "Converter/Mail/dmMail.h"

#include "Common/xFileUtil.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConverterKeys.h"
#include "Converter/Mail/AmbrelTask.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/MailHTMLTask.h"

namespace qvx {

namespace {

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

// Stand-ins for the escaped separators "\\" and "//" while a mail-folder path is split.
constexpr char16_t kEscapedBackslash = 1;
constexpr char16_t kEscapedSlash = 2;

// The sub-folder of Folder named Name (ASCII letter case ignored); with Deep,
// the first match depth-first through the sub-folders' sub-folders.
IMailFolderPtr FindSubFolder(const IMailFolder& Folder, const String& Name, bool Deep)
{
  // A child is tested before its own sub-folders, and those before the next sibling. With children
  // A (holding X) and X, a deep search for X returns the one inside A.
  for (int i = 0; i < Folder.FolderCount(); ++i) {
    IMailFolderPtr child = Folder.GetFolder(i);
    if (!child) continue;
    if (SameTextAscii(child->Name(), Name)) return child;
    if (Deep)
      if (IMailFolderPtr found = FindSubFolder(*child, Name, true)) return found;
  }
  return nullptr;
}

}  // namespace

void TMailFolderInfo::Add(const String& Path, IMailFolderPtr Folder)
{
  // try_emplace leaves an existing entry untouched, so adding a path twice keeps the first folder.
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
  // The extension .dat says too little by itself, so this case compares the whole file name.
  return FileHasExtIn(FileName, {u"eml", u"msg", u"vcf"}) ||
         SameTextAscii(ExtractFileNameAny(FileName), u"winmail.dat");
}

const TPropTableOf<TMailConverterOptions>& TMailConverterOptions::Table()
{
  using C = TMailConverterOptions;
  // The lambda runs once, on first use; the table is linked to the parent options' table and adds
  // the one field declared here.
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TMailConverterOptions", &TConverterOptions::Table());
    t.Field(u"LogTemplate", &C::LogTemplate);
    return t;
  }();
  return table;
}

const TConverterOptionsClass& TMailProjectData::GlobalOptionsClass() const
{
  return ClassReference<TMailConverterOptions, TConverterOptions>(u"TMailConverterOptions");
}

void TMailProjectData::CheckCommandKeys()
{
  TProjectData::CheckCommandKeys();
  // The handler captures this module, so the keys must not call it after the module is destroyed.
  if (TConverterCommandKeys* keys = CommandKeys())
    keys->OnCreateFileList = [this](const String& FilePath) { CreateMailFileList(FilePath); };
}

void TMailProjectData::CreateMailFileList(const String& FilePath)
{
  IMailFolderPtr folder = RootFolder();
  TConverterCommandKeys* keys = CommandKeys();
  if (!folder || !keys) return;
  const bool root = IsRootPath(FilePath);
  if (!root) {
    // Doubled separators become single control characters before the split, so they cannot cut a
    // name. "Inbox/A//B" splits into "Inbox" and a second segment that turns back into "A/B"
    // below.
    const String path = ReplaceAllText(ReplaceAllText(FilePath, u"\\\\", String(1, kEscapedBackslash)), u"//",
                                       String(1, kEscapedSlash));
    // Tested after the replacement, so "A//B" still counts as a single name and is searched at any
    // depth.
    const bool deep = path.find_first_of(u"/\\") == String::npos;
    const TCharSet separators = CharSet(u"/\\");
    const std::size_t count = TokenCount(path, separators);
    for (std::size_t i = 1; i <= count; ++i) {
      const String segment = ExtractToken(path, i, separators);
      // A path may start with the root folder's own name. Only the first segment is skipped, so a
      // sub-folder named like the root is reached by giving the name twice.
      if (i == 1 && SameTextAscii(segment, folder->Name())) continue;
      String name = ReplaceAllText(segment, String(1, kEscapedBackslash), u"\\");
      name = ReplaceAllText(name, String(1, kEscapedSlash), u"/");
      folder = FindSubFolder(*folder, name, deep);
      // Throwing at the first missing segment also keeps the next round from dereferencing an
      // empty folder.
      if (!folder) throw EMailPathException(u"Can not find mail folder by path: " + FilePath);
    }
  }
  const bool recursive = keys->KeyExists(u"-sub") || keys->KeyExists(u"-r") || root;
  TFileList& list = keys->GetProperties()->List();
  AddMailFolder(list, folder, IncludePathDelimiter(FilePath), recursive);
  list.FindBasePath();
}

void TMailProjectData::AddMailFolder(TFileList& List, const IMailFolderPtr& Folder, const String& Key, bool Recursive)
{
  FMailFolderInfo->Add(Key, Folder);
  for (int i = 0; i < Folder->MessageCount(); ++i) {
    // The entry's name is the folder key followed by the message index, so it names no file on
    // disk.
    const int index = List.Add(Key + IntToStr(i));
    // The message itself stays empty here; GetMailMsg requests it when it is first needed.
    List.SetInfo(index, kMailInfo, TFileListInfo{nullptr, Folder->MessageData(i)});
  }
  if (!Recursive) return;
  for (int i = 0; i < Folder->FolderCount(); ++i)
    if (IMailFolderPtr child = Folder->GetFolder(i))
      AddMailFolder(List, child, IncludePathDelimiter(Key + MakeValidFileName(child->Name())), true);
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
    // The record is read right after this call and destroyed on return, so a subscriber must fill
    // in Msg before Publish returns. If none does, Msg stays empty and the next call asks again.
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
  // Entries that carry store data come from a mail folder and have no file to read, so they are
  // left alone.
  if (!info->Data) info->Msg = ReadMailFile(FileName);
}

// ---------------------------------------------------------------- TEMLProjectData

TEMLProjectData::TEMLProjectData() = default;

void TEMLProjectData::Init()
{
  TMailProjectData::Init();
  // TAmbrelProjectData inherits this method, so without the shared slot a second module would
  // subscribe and read each requested file again.
  if (!GlobalBus || MailRequestSubscriber()) return;
  MailRequestSubscriber() = this;
  FSubscribed = true;
  GlobalBus->Subscribe(u"request.mail",
                       TMessageBusClientDataEvent(this,
                                                  [](IMessageBusEx&, const String&, TBusData* Data) {
                                                    auto* record = dynamic_cast<TMailMessage*>(Data);
                                                    // Data of another type, or a record without a list,
                                                    // is ignored and its Msg left as it was.
                                                    if (!record || !record->FList) return;
                                                    record->Msg = ReadMailFile(record->FList->GetPath(record->FIndex));
                                                  }),
                       nullptr);
}

void TEMLProjectData::CheckCommandKeys()
{
  TMailProjectData::CheckCommandKeys();
  // This must follow the base call, which installs the handler being removed.
  if (TConverterCommandKeys* keys = CommandKeys()) keys->OnCreateFileList = nullptr;
}

TEMLProjectData::~TEMLProjectData()
{
  // Only the instance that subscribed undoes it; destroying another mail-file module leaves the
  // subscription working. Emptying the slot lets a later module subscribe.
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
  // The viewer's module is created last because it has to end up as ProjectData. The second check
  // needs SchemeID to hold the value that RegisterViewerProject assigns.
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
  RegisterMailHTMLTask();
  RegisterMailEMLTask();
}

}  // namespace qvx
