/*
 * Loads the project's scheme XML with its includes expanded, and runs the project module that
 * serves answers from it. DataModuleCreate publishes the module and the folders first, because
 * Init loads the scheme and include conditions and macros look at the current ProjectData. Init
 * then opens the user's settings, creates the global options and passes the scheme to
 * OnCheckProjectXml. Later queries about file types, convert types and wizards search that tree.
 * Messages, dialogs, screen DPI and video tutorials go through replaceable handlers, with a
 * fallback when none is set.
 */
#include "Converter/Core/dmProject.h"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>

#include "Common/xFileUtil.h"
#include "Common/xGraphicsUtil.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "Common/xXMLParser.h"
#include "Converter/Core/Analytics.h"
#include "Converter/Core/FileFilter.h"
#include "Converter/Core/XMLCommandKeys.h"

namespace qvx {

// May be set before the module is created to choose the scheme; Init fills in ProductModuleName
// when it is empty.
String SchemeID;
String XMLFolder;
String ConvertBarCaption = u"Convert to: ";
TProjectData* ProjectData = nullptr;
IMessageBusEx* GlobalBus = nullptr;
TTimers* GlobalTimers = nullptr;
// Must be set before DataModuleCreate runs, since Init throws without it.
TCheckProjectXml OnCheckProjectXml;

namespace {

// Include files may include others; a file that includes itself must not recurse forever.
constexpr int kMaxIncludeDepth = 32;

// A function-local static is built on first use, so a handler can be installed even while other
// globals are still being constructed. The three accessors below work the same way.
TShowMessageHandler& ShowMessageHandler()
{
  static TShowMessageHandler handler;
  return handler;
}

TMessageDialogHandler& MessageDialogHandler()
{
  static TMessageDialogHandler handler;
  return handler;
}

TScreenDPIHandler& ScreenDPIHandler()
{
  static TScreenDPIHandler handler;
  return handler;
}

TVideoTutorialHandler& VideoTutorialHandler()
{
  static TVideoTutorialHandler handler;
  return handler;
}

int ScreenDPI()
{
  const TScreenDPIHandler& handler = ScreenDPIHandler();
  const int dpi = handler ? handler() : 96;
  // A handler that reports zero or less also counts as 96, which keeps UnscaleByDPI from dividing
  // by zero.
  return dpi > 0 ? dpi : 96;
}

// Value * numerator / denominator in 64 bits, rounded half away from zero.
int MulDivRounded(int value, int numerator, int denominator)
{
  // The denominator must be positive. Example: 5 * 144 / 96 is (720 + 48) / 96 = 8 for an exact
  // 7.5, and -5 gives -8, because half is subtracted for negative products and the division
  // truncates toward zero.
  const std::int64_t product = std::int64_t{value} * numerator;
  const std::int64_t half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

bool IsRegularFile(const String& fileName)
{
  // stat follows symbolic links, so a link to a regular file counts and a folder does not.
  struct stat st;
  return ::stat(StringToUtf8(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The resource name of a scheme file: its name without folder and dots, which
// resource names compare with ASCII case ignored.
String SchemeResourceName(const String& fileName)
{
  // "XML/Formats/pdf.xml" becomes "pdfxml". Schemes of the same file name in different folders
  // therefore share one resource name.
  String name = ExtractFileNameAny(fileName);
  std::erase(name, u'.');
  return name;
}

String ExecutablePath()
{
  std::error_code ec;
  return Utf8ToString(std::filesystem::read_symlink("/proc/self/exe", ec).native());
}

// An include applies without a condition, or when the current project object
// publishes an ordinal property of that name whose value is not 0.
bool IncludeApplies(const String& condition)
{
  if (condition.empty()) return true;
  // Without a project object a conditional include is dropped, not reported.
  if (!ProjectData) return false;
  const TPropInfo* info = FindPropInfo(*ProjectData, condition);
  if (!info) return false;
  const TPropValue value = info->Get(*ProjectData);
  const auto* ordinal = std::get_if<std::int64_t>(&value);
  return ordinal && *ordinal != 0;
}

std::unique_ptr<TxmlNode> LoadScheme(const String& FileName, int depth);

// Replaces each include node, at any level, by the children of the file it names. Recursing into
// an ordinary child keeps depth unchanged, because depth counts files including files, not nesting
// within one file.
void ExpandIncludes(TxmlNode& Node, const String& BasePath, int depth)
{
  int index = 0;
  while (index < Node.Count()) {
    TxmlNode* child = Node.GetNodes(index);
    if (!child->IsName(u"include")) {
      ExpandIncludes(*child, BasePath, depth);
      ++index;
      continue;
    }
    int inserted = 0;
    if (IncludeApplies(child->GetValues(u"if"))) {
      const String file = child->GetValues(u"file");
      // The first file has depth 0, so a chain may reach a file at depth 32, but an applicable
      // include inside that one throws.
      if (depth >= kMaxIncludeDepth) throw Exception(u"Include files nested too deep: " + file);
      // A name starting with "[" is expanded as a project macro and gets ".xml" appended; any
      // other name has its extension replaced by ".xml".
      const String name = file.starts_with(u'[') && ProjectData ? ProjectData->ExpandMacro(file) + u".xml"
                                                                 : StripFileExt(file, true) + u".xml";
      String path = BasePath + name;
      // The Formats subfolder is the second choice. An embedded resource already satisfies the
      // first path, as its name ignores folders.
      if (!SchemeFileExists(path)) path = BasePath + u"Formats/" + name;
      if (!SchemeFileExists(path)) throw Exception(u"Can not find include file " + file);
      const std::unique_ptr<TxmlNode> sub = LoadScheme(path, depth + 1);
      // Unlinking child 0 each time keeps the order. With children A, include, B and a file
      // holding X and Y, X moves to position 2 and Y to 3, giving A, include, X, Y, B.
      while (sub->Count() > 0) {
        Node.Add(sub->GetNodes(0)->Unlink());
        Node.Move(Node.Count() - 1, index + 1 + inserted);
        ++inserted;
      }
    }
    // Deleting the include shifts the new nodes down by one, so index + inserted is the next
    // unvisited sibling (1 + 2 = 3, B, in the example). The new nodes are skipped because
    // LoadScheme has already expanded them relative to their own folder. An include that does not
    // apply is just deleted.
    Node.Delete(index);
    index += inserted;
  }
}

std::unique_ptr<TxmlNode> LoadScheme(const String& FileName, int depth)
{
  const String resName = SchemeResourceName(FileName);
  std::unique_ptr<TxmlNode> root;
  // A file on disk takes precedence over the embedded resource, so a scheme can be replaced
  // without rebuilding.
  if (IsRegularFile(FileName)) {
    root = LoadXMLFile(FileName);
  } else {
    const auto resource = FindResource(resName);
    if (!resource) {
      // The user sees the message before the exception travels up, whether or not a caller reports
      // it.
      ShowTypedMessage(ExecutablePath() + u": Can not load XML " + resName, mtCustom);
      throw EResNotFound(u"Resource " + resName + u" not found");
    }
    root = std::make_unique<TxmlNode>(u"Root");
    TxmlParser(*root).LoadFromBytes(*resource);
  }
  // Includes are looked up relative to the folder in FileName even when the content came from a
  // resource.
  ExpandIncludes(*root, ExtractFilePathAny(FileName), depth);
  return root;
}

}  // namespace

std::unique_ptr<TShowMessage> MakeShowMessage(const String& Msg, TMsgDlgType MsgType)
{
  auto message = std::make_unique<TShowMessage>();
  // The record is heap-allocated because the "message.show" subscription made in Init deletes it.
  message->FMsg = Msg;
  message->FMsgType = MsgType;
  return message;
}

void SetShowMessageHandler(TShowMessageHandler Handler)
{
  ShowMessageHandler() = std::move(Handler);
}

void ShowTypedMessage(const String& Text, TMsgDlgType DlgType)
{
  if (const TShowMessageHandler& handler = ShowMessageHandler())
    handler(Text, DlgType);
  else
    std::cerr << StringToUtf8(Text) << std::endl;
}

void SetMessageDialogHandler(TMessageDialogHandler Handler)
{
  MessageDialogHandler() = std::move(Handler);
}

TModalResult ShowMessageDialogCustom(const String& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                     const TStringList& CustomButtons)
{
  const TMessageDialogHandler& handler = MessageDialogHandler();
  // Without a handler nobody can answer, and the caller gets mrNone.
  return handler ? handler(Text, DlgType, Buttons, CustomButtons) : mrNone;
}

const TUIColors& UIColors()
{
  static const TUIColors colors{ScaleColorLightness(0xFFE6CC, 1.05), 0xFFFFFF, ScaleColorLightness(0xFFE6CC, 1.05),
                                0x4F4F2F, 0xFFE6CC, 0xFFAA55, 0xF5F5F5};
  return colors;
}

void SetScreenDPIHandler(TScreenDPIHandler Handler)
{
  ScreenDPIHandler() = std::move(Handler);
}

int ScaleByDPI(int Value)
{
  return MulDivRounded(Value, ScreenDPI(), 96);
}

int UnscaleByDPI(int Value)
{
  // Both directions round, so this is not an exact inverse of ScaleByDPI: at 72 DPI, 2 scales to 2
  // (from 1.5) but unscales to 3 (from 2.67).
  return MulDivRounded(Value, 96, ScreenDPI());
}

void SetVideoTutorialHandler(TVideoTutorialHandler Handler)
{
  VideoTutorialHandler() = std::move(Handler);
}

void ShowVideoTutorial(const String& Name, const String& Caption)
{
  if (const TVideoTutorialHandler& handler = VideoTutorialHandler()) handler(Name, Caption);
}

String ResolveIfShortcut(const String& FileName)
{
  const std::string name = StringToUtf8(FileName);
  struct stat st;
  // lstat looks at the link itself. A plain file or a missing one comes back unchanged.
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return FileName;
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(name, ec);
  // canonical follows the whole chain and needs an existing target, so a broken link gives an
  // empty string.
  return ec ? String() : Utf8ToString(target.native());
}

bool ExecuteXMLWizard(const String& Name, TCustomProperties& Properties, TxmlNode* ExtWizProp)
{
  const String path = XMLFolder + Name + u".xml";
  const std::unique_ptr<TxmlNode> tree = LoadSchemeXML(path);
  TxmlNode* description = tree->FindNode(u"wizard");
  const String className = description ? description->GetValues(u"class") : String();
  const TMetaClass* found = className.empty() ? nullptr : FindClassByName(className);
  // A missing or unregistered class name falls back to the general wizard class. A file without a
  // wizard node still fails at the check below.
  if (!found) found = FindClassByName(u"TCustomWizard");
  const auto* wizardClass = dynamic_cast<const TCustomWizardClass*>(found);
  if (!description || !wizardClass) throw Exception(u"No wizard found\rXML: " + path);
  const std::unique_ptr<TCustomWizard> wizard = wizardClass->Create();
  wizard->Build(*tree, ExtWizProp);
  return wizard->Execute(Properties);
}

void InitProjectFolders()
{
  XMLFolder = GetAppFolder() + u"XML/";
  UserFolder = DefaultUserFolder();
}

std::unique_ptr<TxmlNode> LoadSchemeXML(const String& FileName)
{
  return LoadScheme(FileName, 0);
}

void ExpandSchemeIncludes(TxmlNode& Node, const String& BasePath)
{
  ExpandIncludes(Node, BasePath, 0);
}

bool SchemeFileExists(const String& FileName)
{
  // The order of the two tests does not matter here; LoadScheme decides which source is used.
  return FindResource(SchemeResourceName(FileName)).has_value() || IsRegularFile(FileName);
}

// ---------------------------------------------------------------- the module

const TPropTable& TProjectData::Table()
{
  static const TPropTable table(u"TProjectData", nullptr);
  return table;
}

void TProjectData::DataModuleCreate()
{
  // Must precede Init: IncludeApplies and macro expansion use this pointer while the scheme loads.
  ProjectData = this;
  InitProjectFolders();
  // The first module creates and owns the bus and timers; later ones find GlobalBus set and share
  // them.
  if (!GlobalBus) {
    FBus = std::make_unique<TMessageBus>();
    FTimers = std::make_unique<TTimers>();
    GlobalBus = FBus.get();
    GlobalTimers = FTimers.get();
  }
  Init();
  // Usage reporting exists from the first module on, switched off.
  if (!GlobalAnalytics())
    SetGlobalAnalytics(std::make_unique<TAnalytics>(ProductModuleName, std::make_shared<TCurlUsagePoster>()));
}

TProjectData::TProjectData() = default;

TProjectData::~TProjectData()
{
  // A module created later may have taken over ProjectData, so it is cleared only if it still
  // points here. The bus and timers are cleared only by the module that owns them.
  if (ProjectData == this) ProjectData = nullptr;
  if (FBus) GlobalBus = nullptr;
  if (FTimers) GlobalTimers = nullptr;
}

void TProjectData::Init()
{
  if (SchemeID.empty()) SchemeID = ProductModuleName;
  QVX_ASSERT(!SchemeID.empty(), "Assertion failure");
  FSchemeXML = LoadSchemeXML(XMLFolder + SchemeID + u".xml");
  // The extension set was built from the previous scheme; IsFileAcceptable rebuilds it on demand.
  FSupportedExt.reset();

  ForceFolder(UserFolder);
  const String desktop = UserFolder + u"desktop.xml";
  // Tested before the settings are opened, so that nothing done with them can create the file
  // first.
  FFirstRun = !FileOrFolderExists(desktop);
  try {
    FDesktopIni = std::make_shared<TXMLIni>(desktop);
  } catch (const Exception& e) {
    // An unreadable settings file: this run keeps its settings in memory.
    std::cerr << e.what() << std::endl;
    FDesktopIni = std::make_shared<TXMLIni>();
  }
  if (FDesktopIni->OpenKey(u"Desktop", false)) DefaultFolder = FDesktopIni->ReadString(u"DefaultFolder", String());
  FGlobalOptions = GlobalOptionsClass().Create();
  // With no stored section the options keep the values they were created with.
  if (FDesktopIni->OpenKey(u"Options", false)) FGlobalOptions->Load(*FDesktopIni);

  // Only the module that made the bus subscribes, so every message is shown once.
  if (FBus) {
    // Data of another type is ignored. The last callback deletes the record, so publishers must
    // pass one made with new and give up ownership.
    FBus->Subscribe(
        u"message.show",
        TMessageBusClientDataEvent(this,
                                   [](IMessageBusEx&, const String&, TBusData* data) {
                                     if (const auto* message = dynamic_cast<TShowMessage*>(data))
                                       ShowTypedMessage(message->FMsg, message->FMsgType);
                                   }),
        [](TBusData* data) { delete data; });
  }
  // Runs last, on the tree with all includes already expanded.
  if (!OnCheckProjectXml) throw Exception(u"Can not check tasks");
  OnCheckProjectXml(*FSchemeXML);
}

const TConverterOptionsClass& TProjectData::GlobalOptionsClass() const
{
  return ClassReference<TConverterOptions, TConverterOptions>(u"TConverterOptions");
}

bool TProjectData::CanConvertFile(const String&, String& Product)
{
  Product.clear();
  return true;
}

bool TProjectData::CanConvertFiles(const TFileList& List, String& InvalidFile)
{
  InvalidFile.clear();
  const TPropertiesClass* cls = GlobalPropertiesClass();
  // A temporary properties object is created just to read its option flags. Without potFiles the
  // list is accepted unchecked.
  if (!cls || !(cls->Create()->PropertyOptions() & potFiles)) return true;
  String product;
  for (int i = 0; i < List.Count(); ++i) {
    if (!CanConvertFile(List.GetPath(i), product)) {
      // Checking stops at the first rejected file, which is the one reported.
      InvalidFile = List.GetPath(i);
      return false;
    }
  }
  return true;
}

bool TProjectData::IsFileAcceptable(const String& FileName)
{
  if (!FSupportedExt) {
    FSupportedExt = std::make_unique<TWideStringHash>();
    if (TxmlNode* filter = FSchemeXML ? FSchemeXML->FindNode(u"filter") : nullptr)
      for (TxmlNode* item : filter->List(u"item", false)) FSupportedExt->LoadFileMask(item->GetValues(u"ext"));
  }
  // A link is judged by its target's name. A broken link resolves to an empty name, has no dot and
  // is refused.
  const String name = ExtractFileNameAny(ResolveIfShortcut(FileName));
  const std::size_t dot = name.rfind(u'.');
  // The last dot counts and stays in the key: "a.tar.gz" is looked up as ".gz".
  return dot != String::npos && FSupportedExt->Exists(StringView(name).substr(dot));
}

void TProjectData::CheckCommandKeys()
{
  // Built once, on first need; without a scheme or a cmd node there is nothing to build. If
  // construction throws, FCommandKeys stays empty and a later call tries again.
  if (FCommandKeys || !FSchemeXML) return;
  TxmlNode* cmd = FSchemeXML->FindNode(u"cmd");
  if (!cmd) return;
  try {
    FCommandKeys = std::make_unique<TXMLCommandKeys>(cmd, FSchemeXML->FindNode(u"filter"),
                                                     FSchemeXML->FindNode(u"converters"));
    // The handler captures this module, so the command keys must not be used after it is gone.
    FCommandKeys->GetProperties()->OnGetConvertType = [this](TCustomProperties& Sender, String& Value) {
      PropertyGetConvertType(Sender, Value);
    };
  } catch (const Exception& e) {
    ShowTypedMessage(e.Message(), mtInformation);
    throw;
  }
}

const TxmlNode* TProjectData::Converters() const
{
  // The node belongs to FSchemeXML, so the pointer is invalid once Init loads another scheme.
  return FSchemeXML ? FSchemeXML->FindNode(u"converters") : nullptr;
}

bool TProjectData::CanPause() const
{
  const TxmlNode* converters = Converters();
  return converters && const_cast<TxmlNode*>(converters)->GetValueBool(u"can_pause");
}

String TProjectData::FindWizard(StringView ConvertType) const
{
  const TxmlNode* converters = Converters();
  if (!converters) return String();
  for (TxmlNode* convert : converters->List(u"convert", false))
    if (SameTextAscii(convert->GetValues(u"value"), ConvertType)) return FindWizard(convert);
  return String();
}

String TProjectData::FindWizard(const TxmlNode* Node) const
{
  // The nearest wizard wins: a node without one inherits its parent's, up to the root. A null node
  // gives an empty string.
  for (auto* node = const_cast<TxmlNode*>(Node); node; node = node->Parent())
    if (String wizard = node->GetValues(u"wizard"); !wizard.empty()) return wizard;
  return String();
}

// Turns an alias into the scheme's own spelling: with value "JPG" and alt "JPEG", a Value of
// "jpeg" becomes "JPG". The first matching convert node wins, and an unknown type stays as it was.
void TProjectData::PropertyGetConvertType(TCustomProperties&, String& Value) const
{
  const TxmlNode* converters = Converters();
  if (!converters) return;
  for (TxmlNode* convert : converters->List(u"convert", false)) {
    bool matches = SameTextAscii(convert->GetValues(u"value"), Value);
    for (TxmlNode* alt : convert->List(u"alt", false))
      matches = matches || SameTextAscii(alt->GetValues(u"value"), Value);
    if (matches) {
      Value = convert->GetValues(u"value");
      return;
    }
  }
}

void TProjectData::RefilterList(TFileList& List) const
{
  String extensions;
  if (TxmlNode* filter = FSchemeXML ? FSchemeXML->FindNode(u"filter") : nullptr)
    for (TxmlNode* item : filter->List(u"item", false))
      if (item->GetValueBool(u"primary")) extensions += item->GetValues(u"ext") + u";";
  const TFileFilter fileFilter(extensions);
  // Goes backward so that a deletion shifts only entries already checked.
  for (int i = List.Count() - 1; i >= 0; --i)
    if (!fileFilter.IsValidFile(List.GetFile(i))) List.Delete(i);
}

// Needs a completed Init, which creates both the settings and the options used here.
void TProjectData::SaveGlobalOptions()
{
  FDesktopIni->OpenKey(u"options", true);
  FGlobalOptions->Save(*FDesktopIni);
  FDesktopIni->Flush();
}

void TProjectData::SetDefaultFolder(const String& Folder)
{
  DefaultFolder = Folder;
  // WriteString names no section, so the section has to be opened first; an earlier call may have
  // left another one open.
  FDesktopIni->OpenKey(u"Desktop", true);
  FDesktopIni->WriteString(u"DefaultFolder", Folder);
  FDesktopIni->Flush();
}

}  // namespace qvx
