#pragma once
// The project data module: the program's configuration for the whole run. It
// loads the scheme (what the program offers: its converts, window layout, wizard
// pages and accepted file kinds) from the "XML" folder beside the program or from
// the built-in resource, expands its includes, opens the desktop settings file,
// loads the global options, and owns the message bus and the timers that the
// first module of the process creates. Each module created becomes the current
// project object ProjectData.
#include <functional>
#include <memory>

#include "Common/MessageBus.h"
#include "Common/Timers.h"
#include "Common/xException.h"
#include "Common/xFileList.h"
#include "Common/xHash.h"
#include "Common/xXML.h"
#include "Common/xXMLIni.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/PropInfo.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EResNotFound, Exception);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The payload of the bus subject "message.show".
struct TShowMessage final : TBusData {
  String FMsg;
  TMsgDlgType FMsgType = mtInformation;
};
std::unique_ptr<TShowMessage> MakeShowMessage(const String& Msg, TMsgDlgType MsgType);

// The program's message dialog ("/n" breaks lines); the window layer installs
// it. Without one the text goes to standard error.
using TShowMessageHandler = std::function<void(const String& Text, TMsgDlgType DlgType)>;
void SetShowMessageHandler(TShowMessageHandler Handler);
void ShowTypedMessage(const String& Text, TMsgDlgType DlgType);

// The buttons of the program's question dialog, combined with "|".
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbCancel = 1u << 2,
  mbIgnore = 1u << 3,
  mbNoToAll = 1u << 4,
  mbYesToAll = 1u << 5,
};
using TMsgDlgButtons = unsigned;
// The answer of the question dialog: the button pressed; the first extra button
// answers mrCustom; mrNone when it was closed otherwise.
enum TModalResult { mrNone, mrCancel, mrIgnore, mrYes, mrNo, mrNoToAll, mrYesToAll, mrCustom = 9 };

// The program's question dialog ("/n" breaks lines) with the given buttons and
// extra buttons captioned by CustomButtons; the window layer installs it.
// Without one every question answers mrNone.
using TMessageDialogHandler = std::function<TModalResult(const String& Text, TMsgDlgType DlgType,
                                                         TMsgDlgButtons Buttons, const TStringList& CustomButtons)>;
void SetMessageDialogHandler(TMessageDialogHandler Handler);
TModalResult ShowMessageDialogCustom(const String& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                     const TStringList& CustomButtons = {});

// The main window's colours (red in the low byte).
struct TUIColors {
  TColor Light1;          // the highlight 5% lighter
  TColor Window;          // white
  TColor Light2;          // the highlight 5% lighter
  TColor Dark;            // dark slate
  TColor Highlight;       // the zoom bar's thumb
  TColor HighlightFrame;  // the thumb's frame
  TColor Panel;           // panel and splitter backgrounds and lines
};
const TUIColors& UIColors();

// Window sizes are designed for 96 pixels per inch and scaled to the screen's
// density, which the window layer answers; 96 until it installs its hook.
using TScreenDPIHandler = std::function<int()>;
void SetScreenDPIHandler(TScreenDPIHandler Handler);
int ScaleByDPI(int Value);
int UnscaleByDPI(int Value);

// Plays the help video of a window part; the window layer may install a
// handler, without one nothing happens.
using TVideoTutorialHandler = std::function<void(const String& Name, const String& Caption)>;
void SetVideoTutorialHandler(TVideoTutorialHandler Handler);
void ShowVideoTutorial(const String& Name, const String& Caption);

// The target of a symbolic link (empty when it cannot be resolved), else the name itself.
String ResolveIfShortcut(const String& FileName);

// A wizard: built from the "wizard" element of a description, then run on a
// job. The window layer implements it and registers its base class under the
// name "TCustomWizard"; a description's "class" attribute names another.
class TCustomWizard {
public:
  virtual ~TCustomWizard() = default;
  virtual void Build(TxmlNode& Tree, TxmlNode* ExtWizProp) = 0;
  // True when the user finished the wizard.
  virtual bool Execute(TCustomProperties& Properties) = 0;
};
using TCustomWizardClass = TClassOf<TCustomWizard>;

// Loads the wizard description XMLFolder + Name + ".xml" (or its resource, with
// includes), builds its wizard class and runs it on the job. Raises "No wizard
// found\rXML: " + the path when the description has no wizard or no wizard
// class is registered for it.
bool ExecuteXMLWizard(const String& Name, TCustomProperties& Properties, TxmlNode* ExtWizProp);

class TProjectData;
class TConverterCommandKeys;

// The scheme's id; empty until a module sets it, then Init takes ProductModuleName.
extern String SchemeID;
// GetAppFolder() + "XML/": scheme, wizard and include files.
extern String XMLFolder;
// The label of the main window's convert toolbar; empty hides it.
extern String ConvertBarCaption;
// The current project object: the last module created.
extern TProjectData* ProjectData;
// The process's bus and timers, owned by the first module; none before it.
extern IMessageBusEx* GlobalBus;
extern TTimers* GlobalTimers;
// The start-up self-check, run on the scheme's root by every Init.
using TCheckProjectXml = std::function<void(TxmlNode& Root)>;
extern TCheckProjectXml OnCheckProjectXml;

class TProjectData : public TPersistent {
public:
  // Makes a module of class T and runs its creation (folders, bus, Init).
  template <class T>
  static std::unique_ptr<T> Create()
  {
    std::unique_ptr<T> module(new T());
    module->DataModuleCreate();
    return module;
  }
  ~TProjectData() override;
  TProjectData(const TProjectData&) = delete;
  TProjectData& operator=(const TProjectData&) = delete;

  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // Loads the scheme, the desktop settings and the global options, then runs the self-check.
  virtual void Init();
  virtual const TConverterOptionsClass& GlobalOptionsClass() const;
  // Rewrites an include file name that begins with "[".
  virtual String ExpandMacro(const String& Text) const { return Text; }
  // Product is set empty; descendants may refuse files.
  virtual bool CanConvertFile(const String& FileName, String& Product);
  // When the job class takes files, asks CanConvertFile for each path; the first
  // refused one goes to InvalidFile.
  virtual bool CanConvertFiles(const TFileList& List, String& InvalidFile);
  // Whether the file's extension (a symbolic link's target's) is one of the
  // scheme's filter items.
  virtual bool IsFileAcceptable(const String& FileName);
  // Builds the command-line keys once, when the scheme declares a "cmd"
  // element; a failure is shown and raised again, which ends the program.
  virtual void CheckCommandKeys();

  // The converters' can_pause attribute.
  bool CanPause() const;
  // The wizard of a convert: the first wizard attribute from its convert element upwards.
  String FindWizard(StringView ConvertType) const;
  String FindWizard(const TxmlNode* Node) const;
  // Resolves a convert-type alias (an alt value) to its convert's value.
  void PropertyGetConvertType(TCustomProperties& Sender, String& Value) const;
  // Deletes the entries the scheme's primary filter items refuse.
  void RefilterList(TFileList& List) const;
  void SaveGlobalOptions();
  void SetDefaultFolder(const String& Folder);

  // The bus and timers this module created; none for later modules.
  IMessageBusEx* Bus() const { return FBus.get(); }
  TTimers* Timers() const { return FTimers.get(); }
  TxmlNode* SchemeXML() const { return FSchemeXML.get(); }
  IXMLIni& DesktopIni() const { return *FDesktopIni; }
  TConverterOptions& GlobalOptions() const { return *FGlobalOptions; }
  // "desktop.xml" did not exist before this run.
  bool FirstRun() const { return FFirstRun; }
  // The keys CheckCommandKeys built; none before, or when the scheme declares none.
  TConverterCommandKeys* CommandKeys() const { return FCommandKeys.get(); }

protected:
  TProjectData();

private:
  void DataModuleCreate();
  const TxmlNode* Converters() const;

  std::unique_ptr<TxmlNode> FSchemeXML;
  IXMLIniPtr FDesktopIni;
  std::unique_ptr<TWideStringHash> FSupportedExt;  // built on first use
  std::unique_ptr<TTimers> FTimers;
  std::unique_ptr<TMessageBus> FBus;
  std::unique_ptr<TConverterOptions> FGlobalOptions;
  std::unique_ptr<TConverterCommandKeys> FCommandKeys;
  bool FFirstRun = false;
};

// Computes XMLFolder and UserFolder.
void InitProjectFolders();
// Parses the scheme file, or when it does not exist the resource named like the
// file without folder and dots ("QUORVEXXML"), and expands its includes.
// EResNotFound when neither exists.
std::unique_ptr<TxmlNode> LoadSchemeXML(const String& FileName);
// Replaces each applicable include element below Node by the top-level elements
// of its file (beside BasePath, else in its "Formats/" sub-folder).
void ExpandSchemeIncludes(TxmlNode& Node, const String& BasePath);
// Whether the file or its resource exists.
bool SchemeFileExists(const String& FileName);

}  // namespace qvx
