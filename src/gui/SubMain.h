#pragma once
// The base of the program's main window: its fixed layout (menu bar, status
// bar with the zoom bar, the top panel with the convert toolbar, the
// favourites bar and the filter bar, the folder pane, the tabs of the list and
// the preview pane) and what it does without knowing which list or preview it
// shows: the list's file-type filter, favourites, zoom, the preview pane's
// side and size, the window's settings, the convert toolbar built from the
// scheme and the runs of its converters.
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>

#include "Common/xXML.h"
#include "Common/xXMLIni.h"
#include "Common/xXMLIntf.h"
#include "Converter/Core/FileFilter.h"
#include "Converter/Core/cmProp.h"
#include "gui/cmFrame.h"

class QComboBox;
class QLabel;
class QMenu;
class QSlider;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;

namespace qvx::gui {

class TBrisklaneToolbar;
class TBrowseFrame;
class TConvertProgressView;
class TInfoFrame;
class TInfoLayoutToolbarFrame;

enum TInfoLayout { ilBottom, ilRight };

class TSubMainForm : public QMainWindow {
public:
  // Makes a form of class T and runs its creation, which calls virtual operations.
  template <class T, class... Args>
  static std::unique_ptr<T> Create(Args&&... args)
  {
    std::unique_ptr<T> form(new T(std::forward<Args>(args)...));
    static_cast<TSubMainForm&>(*form).FormCreate();
    return form;
  }
  ~TSubMainForm() override;

  // The list filter handed to the browse frame.
  TFilterProperties& Filter() { return FFilter; }
  // The file-type entries of the filter combo, in combo order.
  const std::vector<TFileFilterItem>& FilterItems() const { return FFilterItems; }
  void FillFilterCombo();
  // Refills without firing the change, keeping the selected index.
  void RefillFilterCombo();

  // The favourites (bar items after "Add Favorite" and its separator), in bar order.
  std::vector<QAction*> FavoriteItems() const;
  QAction* AddFavoriteItem(const IXMLNodePtr& Node);
  void DeleteFavorite(QAction* Item);
  // Text when no favourite has it as caption (ignoring case), else "Text (n)" with the first free n.
  String UniqueFavoriteCaption(const String& Text) const;

  void ZoomIn();
  void ZoomOut();
  // Sets the zoom bar without publishing the font size.
  void SetZoomPosition(int Position);

  // A new e-mail to the maker's support address, the product's name as its subject.
  static void WriteToSupport();

  void SwitchInfoLayout(TInfoLayout Layout);
  TInfoLayout InfoLayout() const;
  // The bottom/right switch in the preview pane's toolbar panel; none unless
  // the layout's preview is aligned "free".
  TInfoLayoutToolbarFrame* InfoLayoutToolbar() const { return FInfoLayoutToolbarFrame; }

  virtual TBrowseFrame* BrowseFrame() const = 0;
  virtual TInfoFrame* InfoFrame() const = 0;

  // The run of one converter of the scheme over the chosen files; Class null
  // means the global job class. True when the converter ran.
  virtual bool RunConvert(TxmlNode* Node, const TPropertiesClass* Class);
  // Resumes the work "Work.xml" of the user folder describes, after the user agreed
  // to what it will do; only files under its base folder are touched.
  void ContinuePausedWork();
  // The first convert of the scheme whose value is ConvertType (ignoring case).
  TxmlNode* FindConvertNode(const String& ConvertType) const;
  // The scheme node of a convert toolbar item; none for other items.
  TxmlNode* ConvertNode(const QAction* Item) const;
  virtual bool CanPrint();
  virtual void Print();

  // Menu bar
  QMenu* miFile;
  QAction* miContinueWork;
  QAction* miRefresh;
  QAction* miOptions;
  QAction* miExit;
  QMenu* miProcess;
  QMenu* miHelp;
  // The maker's support address on the menu bar; a click writes to it.
  QLabel* lbMenuSupport;
  // Status bar
  QAction* miZoomIn;
  QSlider* barZoom;
  QAction* miZoomBar;  // the zoom bar's place on the status bar
  QAction* miZoomOut;
  QLabel* liFileCount;
  QAction* miSocialEMail;
  // The progress of a run, shown only while one runs.
  TConvertProgressView* pbConvert;
  // Top panel
  QWidget* Panel3;
  QWidget* pnConvert;
  TBrisklaneToolbar* tbConvert;
  QAction* liConvert;
  QWidget* Panel4;
  QToolBar* FavoriteBar;
  QAction* miAddFavorite;
  QToolBar* FilterBar;
  QComboBox* edFilter;
  // Panes
  QWidget* pnTree;
  QSplitter* Splitter;
  QSplitter* pnMain;
  QTabWidget* pgMain;
  QWidget* pnInfo;
  QAction* miPrint = nullptr;
  // Shown while a converter runs; a click brings the window back.
  QSystemTrayIcon* FTrayInfo;

protected:
  TSubMainForm();
  // Builds what the layout does not fix; descendants run their own steps around it.
  virtual void FormCreate();
  virtual void FormShow();
  virtual void FormClose();
  // Runs once the creation code has returned (on the next turn of the event loop).
  virtual void AfterCreate() {}
  virtual void ApplyFilter();
  virtual void LanguageChanged();
  virtual void OpenFavorite(const IXMLNodePtr& Node) = 0;
  virtual void SaveSettings(IXMLIni& Ini);
  virtual void LoadSettings(IXMLIni& Ini);
  void LoadInfoLayout(IXMLIni& Ini);
  void AdjustInfoPadding();
  // Docks the bottom/right switch into the preview pane's toolbar panel.
  void CreateInfoLayoutToolbar();

  virtual void OpenFolder(const String& Path);
  // Shows a written file in its folder, else opens the folder.
  void OpenDestination(const String& Path);
  virtual void ConvertToolbarBuilt() {}
  virtual void AfterConvert(TCustomProperties& Properties);
  virtual bool PrepareFileList(TCustomProperties& Properties, TxmlNode* Node);
  virtual bool PrepareCustomFileList(TCustomProperties& Properties, TxmlNode* Node);
  virtual bool CanStartCustom(TCustomProperties& Properties);
  // The last word before a run over its file list (FromList: the browse frame
  // chose the files); false ends the run.
  virtual bool ConfirmRun(TCustomProperties& /*Properties*/, bool /*FromList*/) { return true; }
  virtual void FillPrintList(TCustomProperties& Properties);
  void PrintWith(const TPropertiesClass& Class);
  bool ExecuteConvert(TxmlNode* Node, TCustomProperties& Properties);
  void NotifyFrames(TConverterNotify Value);
  void AdjustConvertPanel();

  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  // Runs a window event's action; an error is shown, never let out of the event;
  // a cancel (EAbort) shows nothing.
  static void ReportErrors(const std::function<void()>& Action);

  // The font size the zoom bar shows as 100 %.
  int FInitFontSize = 10;

private:
  void BuildMenus();
  void BuildStatusBar();
  void BuildTopPanel();
  void BuildConvertToolbar();
  void AddConvertItems(TxmlNode& Node, QWidget& Parent);
  void AddPrintButton();
  void ConvertItemClick(QAction* Item);
  void FilterChange();
  void LoadFavorites(IXMLIni& Ini);
  void RenumberFavorites();
  void LoadWindowPlacement(IXMLIni& Ini);
  void LoadLanguageSetting(IXMLIni& Ini);
  void ZoomChanged(int Position);

  void ShowInfoLayoutImages();

  TInfoLayoutToolbarFrame* FInfoLayoutToolbarFrame = nullptr;
  TFilterProperties FFilter;
  std::vector<TFileFilterItem> FFilterItems;
  std::map<const QAction*, TxmlNode*> FConvertNodes;
  bool FShown = false;
  bool FFilterEvents = true;
  bool FZoomEvents = true;
};

}  // namespace qvx::gui
