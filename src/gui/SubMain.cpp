/*
 * Builds the main window and runs conversion jobs from it. The constructor lays out the widgets;
 * FormCreate then fills them from the project's scheme XML and restores placement and language;
 * the first show translates the window and loads the remaining settings. A click on a convert item
 * goes through ConvertItemClick and RunConvert to ExecuteConvert, which drives the progress view
 * and the tray icon. Paused work enters at ExecuteConvert directly. Settings share one IXMLIni
 * with a current key, so code opens its key before it reads or writes. Language, font size and run
 * notices travel over GlobalBus.
 */
#include "gui/SubMain.h"

#include <filesystem>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "Common/MessageBus.h"
#include "Common/xFileUtil.h"
#include "Common/xGraphicsUtil.h"
#include "Common/xLogFile.h"
#include "Common/xSysUtils.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Analytics.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/GUITaskController.h"
#include "Converter/Core/Formats/cmPaperProp.h"
#include "Converter/Core/dmProject.h"
#include "gui/BrisklaneToolbar.h"
#include "gui/ConvertProgress.h"
#include "gui/FormPlacement.h"
#include "gui/OptionsDlg.h"
#include "gui/ToolbarItems.h"
#include "gui/dmHelp.h"
#include "gui/fmPrint.h"
#include "gui/frBrowse.h"
#include "gui/frInfo.h"
#include "gui/frInfoLayout.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"
#include "platform/ui/uiTranslateWidgets.h"

namespace qvx::gui {

namespace {

// Percentages of FInitFontSize, as ZoomChanged applies them: 100 leaves the font as it was, 70 and
// 200 are the ends of the slider.
constexpr int kZoomMin = 70;
constexpr int kZoomMax = 200;
constexpr int kZoomStep = 10;
// The folder tree's width until the user sizes it.
constexpr int kDefaultTreeWidth = 250;
const QString kSupportAddress = QStringLiteral("support@vantrel.com");

// The settings key of a job class's saved values.
// The folder tree's saved width, else the default one.
int StoredTreeWidth(IXMLIni& Ini)
{
  // Opening with false does not ask for the key to be created, so a first start without "Desktop"
  // gets the default. On success Ini stays on "Desktop" for whatever the caller reads next.
  return Ini.OpenKey(u"Desktop", false) ? Ini.ReadInteger(u"TreeWidth", kDefaultTreeWidth) : kDefaultTreeWidth;
}

// The settings key under which RunConvert loads and saves a job class's values. The global class
// uses "Desktop\Properties" itself, while a class named TFoo gets "Desktop\Properties\TFoo", so
// the two never overwrite each other's values. Classes are compared by name, not by address.
String PropertiesKey(const TPropertiesClass& Class)
{
  const TPropertiesClass* global = GlobalPropertiesClass();
  return global && global->ClassName() == Class.ClassName() ? String(u"Desktop\\Properties")
                                                            : u"Desktop\\Properties\\" + Class.ClassName();
}

// Tells RunConvert that a job may start with an empty file list. The test is a case-insensitive
// substring search, so "NoFiles" matches among other options, and so would a longer word that
// contains it. A null node has no options.
bool HasNoFilesOption(const TxmlNode* Node)
{
  if (!Node) return false;
  String options = const_cast<TxmlNode*>(Node)->GetValues(u"options");
  return AsciiLower(options).find(u"nofiles") != String::npos;
}

// The converter of a window run: the files done and each file's own
// progress reach the progress view, the count also the tray icon's tip.
class TWindowConverter final : public TCustomConverter {
public:
  // View and Tray are held by reference and used from callbacks during Execute, so both must
  // outlive the converter. ExecuteConvert passes widgets that belong to the form.
  TWindowConverter(TCustomProperties& Properties, TConvertProgressView& View, QSystemTrayIcon& Tray)
      : TCustomConverter(Properties), FView(View)
  {
    // The tip is read back from the view after FileProgress, so the tray icon and the status bar
    // show the same text. The cancel flag is left untouched here; cancelling is handled for each
    // task in TaskCreated.
    OnProgress = [this, &Tray](TCustomConverter&, std::int32_t Current, std::int32_t Total, bool&) {
      FView.FileProgress(Current, Total);
      Tray.setToolTip(FView.StatusText());
    };
  }
  // Hooks each new task to the progress view, which is how the percentage within one file gets
  // there.
  void TaskCreated(TCustomTask& Task) override
  {
    Task.OnProgress = [this](TCustomTask& Sender, std::int32_t Percent, bool& Cancel) {
      FView.TaskProgress(Percent);
      // Combined with the incoming value so that a cancel request already set by someone else is
      // not cleared by a task that was not cancelled itself.
      Cancel = Cancel || Sender.Cancelled();
    };
  }

private:
  TConvertProgressView& FView;
};

}  // namespace

// Creates the widgets only. Whatever depends on ProjectData waits for FormCreate, and settings
// that need the real splitter sizes wait for FormShow. BuildTopPanel has to run before the central
// layout is put together, because it creates Panel3.
TSubMainForm::TSubMainForm()
{
  setObjectName(QStringLiteral("MainForm"));  // its placement's key under "Desktop"
  resize(1012, 620);
  BuildMenus();
  BuildStatusBar();
  BuildTopPanel();

  pnTree = new QWidget;
  pnTree->setMinimumSize(32, 32);
  auto* treeLayout = new QVBoxLayout(pnTree);
  treeLayout->setContentsMargins(0, 0, 1, 0);
  pgMain = new QTabWidget;
  // With its tab bar hidden the user cannot change pages; only code can.
  pgMain->tabBar()->hide();
  pnInfo = new QWidget;
  auto* infoLayout = new QVBoxLayout(pnInfo);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  pnInfo->hide();
  pnMain = new QSplitter(Qt::Vertical);
  pnMain->setChildrenCollapsible(false);
  pnMain->addWidget(pgMain);
  pnMain->addWidget(pnInfo);
  // The list takes what the window gains or loses; the preview pane keeps its size.
  pnMain->setStretchFactor(0, 1);
  Splitter = new QSplitter(Qt::Horizontal);
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(pnTree);
  Splitter->addWidget(pnMain);
  // Index 1 is pnMain: it takes the extra width when the window grows, so the folder tree keeps
  // the width the user gave it.
  Splitter->setStretchFactor(1, 1);

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel3);
  layout->addWidget(Splitter, 1);
  setCentralWidget(central);
  // Created hidden. ExecuteConvert shows the icon for the length of a run, and a click on it
  // brings the window back.
  FTrayInfo = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_DriveHDIcon), this);
  connect(FTrayInfo, &QSystemTrayIcon::activated, this, [this] {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  });
  // The end of the desktop session: the settings are saved, then the program ends.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::commitDataRequest, this, [this] {
      // Called directly because this path ends with quit() and should not depend on a close event
      // to get the settings saved.
      FormClose();
      QCoreApplication::quit();
    });
}

TSubMainForm::~TSubMainForm()
{
  // The "language.change" handler set up in FormCreate captures this, so the bus must drop it
  // before the form is gone.
  if (GlobalBus) GlobalBus->Unsubscribe(this);
}

// The Process menu stays empty here; BuildConvertToolbar later puts the toolbar's actions into it.
void TSubMainForm::BuildMenus()
{
  miFile = menuBar()->addMenu(QStringLiteral("&File"));
  miContinueWork =
      miFile->addAction(QStringLiteral("Continue paused work"), this, [this] { ReportErrors([this] { ContinuePausedWork(); }); });
  miRefresh = miFile->addAction(QStringLiteral("&Refresh"));
  miRefresh->setShortcut(QKeySequence(Qt::Key_F5));
  miFile->addSeparator();
  miOptions = miFile->addAction(QStringLiteral("&Options"), this, [] { TOptionsDialog::Run(); });
  miFile->addSeparator();
  miExit = miFile->addAction(QStringLiteral("E&xit"), this, [this] { close(); });
  miExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  miProcess = menuBar()->addMenu(QStringLiteral("&Process"));
  miHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  auto* support = new QWidget;
  auto* row = new QHBoxLayout(support);
  row->setContentsMargins(0, 0, 8, 0);
  row->addWidget(new QLabel(QStringLiteral("We offer you a helping hand: ")));
  lbMenuSupport = new QLabel(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(kSupportAddress));
  lbMenuSupport->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // QLabel does not open links by itself unless told to, so a click arrives here and
  // WriteToSupport can add the subject that the plain link lacks.
  connect(lbMenuSupport, &QLabel::linkActivated, this, [] { WriteToSupport(); });
  row->addWidget(lbMenuSupport);
  menuBar()->setCornerWidget(support, Qt::TopRightCorner);
}

void TSubMainForm::WriteToSupport()
{
  QUrl link(QStringLiteral("mailto:") + kSupportAddress);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), ToQString(ProductModuleName));
  link.setQuery(query);
  QDesktopServices::openUrl(link);
}

// Puts zoom and item count on the left, contact and conversion progress on the right. The "-"
// button is bound to ZoomIn and the "+" button to ZoomOut, and those methods lower and raise the
// value accordingly.
void TSubMainForm::BuildStatusBar()
{
  auto* bar = new QToolBar;
  miZoomIn = bar->addAction(QStringLiteral("-"), this, [this] { ZoomIn(); });
  barZoom = new QSlider(Qt::Horizontal);
  barZoom->setRange(kZoomMin, kZoomMax);
  barZoom->setSingleStep(kZoomStep);
  barZoom->setPageStep(kZoomStep);
  barZoom->setValue(kZoomMin);
  barZoom->setFixedWidth(120);
  // Connected after the range and the first value are set, so building the bar publishes no font
  // size.
  connect(barZoom, &QSlider::valueChanged, this, [this](int Position) { ZoomChanged(Position); });
  miZoomBar = bar->addWidget(barZoom);
  miZoomOut = bar->addAction(QStringLiteral("+"), this, [this] { ZoomOut(); });
  bar->addWidget(new QLabel(QStringLiteral(" Items:  ")));
  liFileCount = new QLabel(QStringLiteral("0"));
  bar->addWidget(liFileCount);
  statusBar()->addWidget(bar);
  auto* contact = new QToolBar;
  auto* contactLabel = new QLabel(QStringLiteral("Contact us  "));
  contactLabel->setStyleSheet(QStringLiteral("color: grey"));
  contact->addWidget(contactLabel);
  miSocialEMail = contact->addAction(QStringLiteral("E-mail"), this, [] { WriteToSupport(); });
  if (QWidget* button = contact->widgetForAction(miSocialEMail)) button->setStyleSheet(QStringLiteral("color: blue"));
  statusBar()->addPermanentWidget(contact);
  pbConvert = new TConvertProgressView;
  statusBar()->addPermanentWidget(pbConvert);
}

// Lays out the convert toolbar on the left, and the favourites above the filter on the right.
// Panel3 has no parent yet; the constructor's layout takes it over.
void TSubMainForm::BuildTopPanel()
{
  Panel3 = new QWidget;
  auto* top = new QHBoxLayout(Panel3);
  top->setContentsMargins(0, 0, 0, 1);
  pnConvert = new QWidget;
  auto* convertLayout = new QHBoxLayout(pnConvert);
  convertLayout->setContentsMargins(0, 0, 0, 0);
  tbConvert = new TBrisklaneToolbar;
  tbConvert->setObjectName(QStringLiteral("tbConvert"));
  tbConvert->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  liConvert = tbConvert->addWidget(new QLabel(QStringLiteral("Convert  to:")));
  convertLayout->addWidget(tbConvert);
  top->addWidget(pnConvert);

  Panel4 = new QWidget;
  auto* bars = new QVBoxLayout(Panel4);
  bars->setContentsMargins(0, 0, 0, 0);
  FavoriteBar = new QToolBar;
  FavoriteBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FavoriteBar->setContextMenuPolicy(Qt::CustomContextMenu);
  miAddFavorite = FavoriteBar->addAction(QStringLiteral("Add Favorite"));
  FavoriteBar->addSeparator();
  connect(FavoriteBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    // A right click beside the items gives a null action, and one on "Add Favorite" gives an
    // action of another type. The cast yields null for both, so the Delete menu opens for
    // favourites only.
    auto* item = dynamic_cast<TFavoriteItem*>(FavoriteBar->actionAt(Pos));
    if (!item) return;
    QMenu menu;
    menu.addAction(QStringLiteral("Delete"), [this, item] { DeleteFavorite(item); });
    menu.exec(FavoriteBar->mapToGlobal(Pos));
  });
  FilterBar = new QToolBar;
  FilterBar->addWidget(new QLabel(QStringLiteral("Filter:")));
  edFilter = new QComboBox;
  edFilter->setMinimumContentsLength(24);
  LeaveUntranslated(*edFilter);  // filled translated (RefillFilterCombo)
  connect(edFilter, &QComboBox::currentIndexChanged, this, [this] {
    // RefillFilterCombo clears FFilterEvents while it rebuilds the list, which keeps a language
    // change from filtering the browse frame again.
    if (FFilterEvents) FilterChange();
  });
  FilterBar->addWidget(edFilter);
  bars->addWidget(FavoriteBar);
  bars->addWidget(FilterBar);
  top->addWidget(Panel4, 1);
}

// The second creation step, run after the constructor and before the window is shown. Without
// ProjectData nothing is filled. The convert toolbar and the filter list are built first;
// LoadLanguageSetting then refills the filter in the saved language, and FormShow translates the
// rest.
void TSubMainForm::FormCreate()
{
  if (!ProjectData) return;
  setWindowTitle(QApplication::applicationName());
  if (GlobalBus) {
    GlobalBus->Subscribe(
        u"language.change",
        TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant&) { LanguageChanged(); }));
  }
  BuildConvertToolbar();
  FillFilterCombo();
  LoadWindowPlacement(ProjectData->DesktopIni());
  LoadLanguageSetting(ProjectData->DesktopIni());
  // The menu item is usable only if a paused job was on disk at start; ContinuePausedWork reads
  // the same file.
  miContinueWork->setEnabled(FileExists(UserFolder + u"Work.xml"));
  // Queued, so it runs from the event loop after FormCreate has returned. The panel is then
  // measured once more, with the toolbar complete.
  QMetaObject::invokeMethod(
      this,
      [this] {
        AdjustConvertPanel();
        AfterCreate();
      },
      Qt::QueuedConnection);
}

void TSubMainForm::showEvent(QShowEvent* Event)
{
  QMainWindow::showEvent(Event);
  // Show events also come when a window is shown again after being hidden. Without this flag
  // FormShow would run again and LoadFavorites would add every favourite a second time.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TSubMainForm::FormShow()
{
  if (!ProjectData) return;
  // Every creation step has built its items in English and the saved language is loaded.
  TranslateComponent(*this);
  LoadSettings(ProjectData->DesktopIni());
  if (TBrowseFrame* frame = BrowseFrame()) frame->ActiveChanged(true);
  if (TAnalytics* reporter = GlobalAnalytics()) reporter->sendEvent(u"main", u"start", 0);
}

void TSubMainForm::closeEvent(QCloseEvent* Event)
{
  FormClose();
  QMainWindow::closeEvent(Event);
}

// Reached from closeEvent and from the end of the desktop session. A failed save is reported as
// information and not passed on, so it does not keep the window from closing.
void TSubMainForm::FormClose()
{
  if (!ProjectData) return;
  try {
    SaveSettings(ProjectData->DesktopIni());
    if (TAnalytics* reporter = GlobalAnalytics()) reporter->sendEvent(u"main", u"close", 0);
  } catch (const Exception& e) {
    ShowTypedMessage(e.Message(), mtInformation);
  }
}

// ---------------------------------------------------------------- filter

void TSubMainForm::FillFilterCombo()
{
  // Blocks the combo's signals while rows come and go, since its index would change several times
  // with FFilterItems half filled. The one FilterChange at the end replaces them.
  const QSignalBlocker quiet(edFilter);
  FFilterItems.clear();
  edFilter->clear();
  String supported;
  int supportedIndex = -1;
  if (TxmlNode* filter = ProjectData ? ProjectData->SchemeXML()->FindNode(u"filter") : nullptr) {
    for (TxmlNode* item : filter->Children()) {
      if (AsciiLower(item->Name()) != u"item") continue;
      const String ext = item->GetValues(u"ext");
      // An ext of "doc;docx" gives the masks "*.doc;*.docx". FFilterItems keeps the plain
      // "doc;docx" for the browse frame.
      const String masks = u"*." + ReplaceAllText(ext, u";", u";*.");
      const String name = item->GetValues(u"name");
      edFilter->addItem(ToQString(name.empty() ? masks : TranslateText(name) + u" (" + masks + u")"));
      // Each combo row gets one entry at the same index, and FilterChange relies on that pairing.
      // Add or remove the two together.
      FFilterItems.push_back({ext, -1, {}});
      supported += u";" + ext;
    }
  }
  // Offered only when the scheme lists at least two filters; with one it would merely repeat it.
  // Filters "doc;docx" and "pdf" collect to ";doc;docx;pdf", and substr(1) drops the leading
  // semicolon. When present, this row is the initial choice.
  if (!supported.empty() && edFilter->count() > 1) {
    supportedIndex = edFilter->count();
    edFilter->addItem(ToQString(TranslateText(u"All supported files")));
    FFilterItems.push_back({supported.substr(1), -1, {}});
  }
  edFilter->addItem(ToQString(TranslateText(u"All files") + u" (*.*)"));
  FFilterItems.push_back({u"*", -1, {}});
  edFilter->setCurrentIndex(supportedIndex >= 0 ? supportedIndex : 0);
  if (FFilterEvents) FilterChange();
}

// Rebuilds the rows in the current language and puts the user's choice back by index, which works
// because the scheme yields the same rows in the same order. FFilterEvents stays off throughout,
// so the frame is not filtered again for a mere change of wording.
void TSubMainForm::RefillFilterCombo()
{
  const int index = edFilter->currentIndex();
  FFilterEvents = false;
  FillFilterCombo();
  if (index >= 0 && index < edFilter->count()) edFilter->setCurrentIndex(index);
  FFilterEvents = true;
}

// Copies the chosen row's extensions into FFilter and hands it to the browse frame. Does nothing
// while there is no frame or no selection.
void TSubMainForm::FilterChange()
{
  const int index = edFilter->currentIndex();
  if (!BrowseFrame() || index < 0 || index >= static_cast<int>(FFilterItems.size())) return;
  FFilter.Extensions = FFilterItems[index].FFilter;
  ApplyFilter();
}

// The frame receives a pointer to the form's own FFilter, so the filter passed on is a member and
// not a temporary.
void TSubMainForm::ApplyFilter()
{
  if (TBrowseFrame* frame = BrowseFrame()) frame->FilterChanged(&FFilter);
}

// The filter combo is excluded from translation and has to be refilled, and the convert panel has
// a fixed width that must follow the new captions.
void TSubMainForm::LanguageChanged()
{
  TranslateComponent(*this);
  RefillFilterCombo();
  AdjustConvertPanel();
}

// ---------------------------------------------------------------- favourites

std::vector<QAction*> TSubMainForm::FavoriteItems() const
{
  // The bar also holds fixed items ("Add Favorite", its separator and what descendants put before them).
  std::vector<QAction*> items;
  for (QAction* action : FavoriteBar->actions())
    if (dynamic_cast<TFavoriteItem*>(action)) items.push_back(action);
  return items;
}

// Adds a button for one favourite node and keeps the node in it, so that opening and deleting work
// on the stored entry. The position is counted before the item joins the bar: with two favourites
// present the new one is third and gets Alt+3. From the tenth on there is no shortcut.
QAction* TSubMainForm::AddFavoriteItem(const IXMLNodePtr& Node)
{
  const int n = static_cast<int>(FavoriteItems().size()) + 1;
  auto* item = new TFavoriteItem(ToQString(Node->GetValues(u"caption")), FavoriteBar);
  item->Node = Node;
  LeaveUntranslated(*item);  // the user's caption and path
  item->setToolTip(ToQString(Node->GetValues(u"path")));
  if (n < 10) item->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + n)));
  connect(item, &QAction::triggered, this, [this, item] { OpenFavorite(item->Node); });
  FavoriteBar->addAction(item);
  return item;
}

// Removes the stored node as well as the button. Deleting a QAction also takes it off the bar, so
// RenumberFavorites must come after the delete to see only the remaining items. The settings are
// flushed at once and do not wait for the window to close.
void TSubMainForm::DeleteFavorite(QAction* Item)
{
  auto* favorite = dynamic_cast<TFavoriteItem*>(Item);
  if (!favorite) return;
  if (favorite->Node) favorite->Node->Remove();
  delete favorite;
  RenumberFavorites();
  if (ProjectData) ProjectData->DesktopIni().Flush();
}

// Closes the gap in the shortcuts after a deletion. With ten favourites, removing the second moves
// the third to Alt+2, and the former tenth becomes ninth and gains Alt+9.
void TSubMainForm::RenumberFavorites()
{
  int n = 0;
  for (QAction* item : FavoriteItems()) {
    ++n;
    item->setShortcut(n < 10 ? QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + n)) : QKeySequence());
  }
}

// Returns Text if no favourite has it, else the first free numbered form: with "Docs" and "docs
// (1)" on the bar, "Docs" becomes "Docs (2)". Case is ignored. The loop ends because the bar holds
// a finite number of captions.
String TSubMainForm::UniqueFavoriteCaption(const String& Text) const
{
  const auto taken = [this](const String& Caption) {
    for (QAction* item : FavoriteItems())
      if (item->text().compare(ToQString(Caption), Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  if (!taken(Text)) return Text;
  for (int n = 1;; ++n) {
    const String caption = Text + u" (" + IntToStr(n) + u")";
    if (!taken(caption)) return caption;
  }
}

// Nodes with other names under the key are skipped. Each favourite node is passed on as it stands
// in the settings tree, so removing it later removes the stored entry.
void TSubMainForm::LoadFavorites(IXMLIni& Ini)
{
  if (!Ini.OpenKey(u"Favorites", false)) return;
  const IXMLNodePtr key = Ini.GetKeyNode();
  for (int i = 0; i < key->Count(); ++i) {
    const IXMLNodePtr child = key->GetNode(i);
    if (SameTextAscii(child->GetName(), u"favorite")) AddFavoriteItem(child);
  }
}

// ---------------------------------------------------------------- zoom

void TSubMainForm::ZoomChanged(int Position)
{
  if (!FZoomEvents) return;
  if (GlobalBus)
    GlobalBus->Publish(u"gui.font.size", Variant(static_cast<int>(MulDiv64(FInitFontSize, Position, 100))));
  SetZoomPosition(Position);
}

// Moves the slider without publishing a font size, as ZoomChanged returns at once while
// FZoomEvents is off. The tip reads the value back from the slider because setValue keeps it
// within the range.
void TSubMainForm::SetZoomPosition(int Position)
{
  FZoomEvents = false;
  barZoom->setValue(Position);
  FZoomEvents = true;
  barZoom->setToolTip(QString::number(barZoom->value()) + QLatin1Char('%'));
}

// One step down, stopping at the minimum: 75 goes to 70, not 65. The change then reaches
// ZoomChanged through the slider's signal; at the limit the value stays the same and no signal is
// sent.
void TSubMainForm::ZoomIn()
{
  barZoom->setValue(std::max(barZoom->minimum(), barZoom->value() - kZoomStep));
}

void TSubMainForm::ZoomOut()
{
  barZoom->setValue(std::min(barZoom->maximum(), barZoom->value() + kZoomStep));
}

// ---------------------------------------------------------------- preview pane

TInfoLayout TSubMainForm::InfoLayout() const
{
  return pnMain->orientation() == Qt::Horizontal ? ilRight : ilBottom;
}

// Turns the splitter and gives the pane a third of the screen, not of the window. On a screen 1920
// wide with pnMain at 1000, the pane gets 640 and the list 360.
void TSubMainForm::SwitchInfoLayout(TInfoLayout Layout)
{
  const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
  pnMain->setOrientation(Layout == ilRight ? Qt::Horizontal : Qt::Vertical);
  const int total = Layout == ilRight ? pnMain->width() : pnMain->height();
  const int pane = (Layout == ilRight ? screen.width() : screen.height()) / 3;
  // In a small window the pane's share can exceed the whole area; the floor of 1 keeps the list's
  // size from becoming zero or negative.
  pnMain->setSizes({std::max(total - pane, 1), pane});
  AdjustInfoPadding();
  ShowInfoLayoutImages();
}

void TSubMainForm::ShowInfoLayoutImages()
{
  if (!FInfoLayoutToolbarFrame) return;
  const bool right = InfoLayout() == ilRight;
  // Each button has one image for the chosen state and one for the other: 3 and 1 for right, 2 and
  // 0 for bottom. Both are set every time, since choosing one releases the other.
  TInfoLayoutToolbarFrame::SetImageIndex(*FInfoLayoutToolbarFrame->miLayoutRight, right ? 3 : 1);
  TInfoLayoutToolbarFrame::SetImageIndex(*FInfoLayoutToolbarFrame->miLayoutBottom, right ? 0 : 2);
  (right ? FInfoLayoutToolbarFrame->miLayoutRight : FInfoLayoutToolbarFrame->miLayoutBottom)->setChecked(true);
}

// Leaves one pixel on the side facing the list: the left edge when the pane is on the right, the
// top edge when it is at the bottom.
void TSubMainForm::AdjustInfoPadding()
{
  const bool right = InfoLayout() == ilRight;
  pnInfo->layout()->setContentsMargins(right ? 1 : 0, right ? 0 : 1, 0, 0);
}

// Puts the layout buttons into the info frame's own toolbar panel. Needs an info frame and works
// once; later calls return early. Call it before LoadInfoLayout, which restores the saved side
// only when this toolbar exists.
void TSubMainForm::CreateInfoLayoutToolbar()
{
  TInfoFrame* info = InfoFrame();
  if (!info || FInfoLayoutToolbarFrame) return;
  FInfoLayoutToolbarFrame = new TInfoLayoutToolbarFrame([this](TInfoLayout Layout) { SwitchInfoLayout(Layout); }, this);
  FInfoLayoutToolbarFrame->hide();
  auto* layout = new QVBoxLayout(info->pnToolbar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FInfoLayoutToolbarFrame->DockTop);
  info->pnToolbar->show();
  info->pnToolbar->raise();
  ShowInfoLayoutImages();
}

void TSubMainForm::LoadInfoLayout(IXMLIni& Ini)
{
  TInfoFrame* info = InfoFrame();
  if (!info || !info->Splitter || !Ini.OpenKey(u"Desktop", false)) return;
  if (FInfoLayoutToolbarFrame) {
    // The side is restored before the size, because turning the splitter resets the pane to a
    // third of the screen and decides whether width or height counts. A missing or unknown value
    // keeps the present side.
    const String align = AsciiLower(Ini.ReadString(u"InfoAlign", String()));
    if (align == u"right") SwitchInfoLayout(ilRight);
    if (align == u"bottom") SwitchInfoLayout(ilBottom);
  }
  // Holds "width,height", as SaveSettings writes it: "300,200" gives 300 for a pane on the right
  // and 200 for one at the bottom. Without a comma the whole text is taken as the width. A part
  // that is no number falls back to the pane's present size.
  const String text = Ini.ReadString(u"Info", String());
  const std::size_t comma = text.find(u',');
  const int width = StrToIntDef(Trim(StringView(text).substr(0, comma)), pnInfo->width());
  const int height = comma == String::npos ? pnInfo->height()
                                           : StrToIntDef(Trim(StringView(text).substr(comma + 1)), pnInfo->height());
  pnInfo->resize(width, height);
  const int total = InfoLayout() == ilRight ? pnMain->width() : pnMain->height();
  const int pane = InfoLayout() == ilRight ? width : height;
  // Skipped when the stored pane would fill the whole area or more, so the list is not squeezed
  // out.
  if (total > pane) pnMain->setSizes({total - pane, pane});
  if (Ini.OpenKey(u"Desktop\\Info", false)) info->Load(Ini);
}

// ---------------------------------------------------------------- settings

void TSubMainForm::LoadWindowPlacement(IXMLIni& Ini)
{
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  const int width = static_cast<int>(MulDiv64(screen.width(), 4, 5));
  const int height = static_cast<int>(MulDiv64(screen.height(), 4, 5));
  const QRect rect(screen.left() + (screen.width() - width) / 2, screen.top() + (screen.height() - height) / 2, width,
                   height);
  LoadFormPlacement(*this, rect, Ini, true, u"Desktop");
  pnTree->resize(StoredTreeWidth(Ini), pnTree->height());
}

void TSubMainForm::LoadLanguageSetting(IXMLIni& Ini)
{
  if (!Ini.OpenKey(u"Desktop", false)) return;
  // Stored codes may carry a country ("de_DE"); catalogues are per language.
  const String code = Ini.ReadString(u"language", String()).substr(0, 2);
  if (code.empty()) return;
  try {
    UseLanguage(GetAppFolder() + u"locale/", code);
  } catch (const ETranslationCatalogue&) {
    // A language whose catalogue is gone leaves the windows as they are rather than stopping the start.
    return;
  }
  // The combo was filled before the catalogue was loaded, so its captions have to be made again.
  RefillFilterCombo();
}

// Runs from FormShow, when the splitter has sizes to divide: a total of 1000 and a stored width of
// 250 become 250 and 750. If the total is not larger than the stored width, the sizes stay as they
// are.
void TSubMainForm::LoadSettings(IXMLIni& Ini)
{
  const int width = StoredTreeWidth(Ini);
  const QList<int> sizes = Splitter->sizes();
  if (sizes.size() == 2 && sizes[0] + sizes[1] > width) Splitter->setSizes({width, sizes[0] + sizes[1] - width});
  LoadFavorites(Ini);
  if (TBrowseFrame* frame = BrowseFrame()) frame->Load(Ini);
}

// Writes what the load methods read back, ending with a flush.
void TSubMainForm::SaveSettings(IXMLIni& Ini)
{
  SaveFormPlacement(*this, Ini, u"Desktop");
  // Opened explicitly, since SaveFormPlacement was just given the same Ini. The same goes for the
  // info values below, which follow the browse frame's Save: the writes must land in "Desktop"
  // whichever key those calls left open.
  Ini.OpenKey(u"Desktop", true);
  Ini.WriteInteger(u"TreeWidth", pnTree->width());
  Ini.WriteString(u"DefaultFolder", DefaultFolder);
  Ini.WriteString(u"language", CurrentLanguage());
  Ini.WriteBool(u"ShowInterview", false);
  if (TBrowseFrame* frame = BrowseFrame()) frame->Save(Ini);
  if (TInfoFrame* info = InfoFrame(); info && info->Splitter) {
    Ini.OpenKey(u"Desktop", true);
    Ini.WriteString(u"Info", IntToStr(pnInfo->width()) + u"," + IntToStr(pnInfo->height()));
    Ini.WriteString(u"InfoAlign", InfoLayout() == ilRight ? u"right" : u"bottom");
    Ini.OpenKey(u"Desktop\\Info", true);
    info->Save(Ini);
  }
  Ini.Flush();
}

void TSubMainForm::OpenFolder(const String& Path)
{
  QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(Path)));
}

// ---------------------------------------------------------------- convert toolbar

void TSubMainForm::BuildConvertToolbar()
{
  TxmlNode* converters = ProjectData->SchemeXML()->FindNode(u"converters");
  if (!converters) return;
  miContinueWork->setVisible(ProjectData->CanPause());
  liConvert->setVisible(!ConvertBarCaption.empty());
  if (auto* label = qobject_cast<QLabel*>(tbConvert->widgetForAction(liConvert)))
    label->setText(ToQString(ConvertBarCaption));
  AddConvertItems(*converters, *tbConvert);
  AddPrintButton();
  ConvertToolbarBuilt();
  // Comes after all items are added. The menu shares the toolbar's own QAction objects, so
  // enabling, captions and clicks stay the same in both places.
  miProcess->addActions(tbConvert->actions());
  AdjustConvertPanel();
}

// Walks the scheme node and adds an item per "convert" child, calling itself for nested ones: a
// child that has "convert" children becomes a submenu, the others plain items. Nodes other than
// "convert" and "separator" are ignored.
void TSubMainForm::AddConvertItems(TxmlNode& Node, QWidget& Parent)
{
  for (TxmlNode* child : Node.Children()) {
    if (SameTextAscii(child->Name(), u"separator")) {
      Parent.addAction(new TWideSeparatorItem(&Parent));
      continue;
    }
    if (!SameTextAscii(child->Name(), u"convert")) continue;
    const QString caption = ToQString(child->GetValues(u"name"));
    QAction* item;
    if (child->FindNode(u"convert")) {
      auto* submenu = new QMenu(caption, this);
      item = submenu->menuAction();
      AddConvertItems(*child, *submenu);
      // A submenu that also names a convert type can be started itself; without a value it only
      // opens.
      if (!child->GetValues(u"value").empty())
        connect(item, &QAction::triggered, this, [this, item] { ConvertItemClick(item); });
    } else {
      auto* converter = new TConverterItem(&Parent);
      converter->setText(caption);
      item = converter;
      connect(item, &QAction::triggered, this, [this, item] { ConvertItemClick(item); });
      // Groups belong to the toolbar, so a group named on an item inside a submenu has no effect.
      if (const String group = child->GetValues(u"group"); !group.empty() && &Parent == tbConvert)
        tbConvert->Groups().Get(group).Add(*converter);
    }
    item->setObjectName(ToQString(child->GetValues(u"value")));
    // Links the action to its scheme node for ConvertNode, which RunConvert depends on for the
    // type, wizard and options. The map holds plain pointers, so the scheme tree must live as long
    // as the items.
    FConvertNodes[item] = child;
    Parent.addAction(item);
  }
}

TxmlNode* TSubMainForm::ConvertNode(const QAction* Item) const
{
  const auto found = FConvertNodes.find(Item);
  return found == FConvertNodes.end() ? nullptr : found->second;
}

// This item is not entered in FConvertNodes: it stands for no scheme node and calls Print instead
// of RunConvert.
void TSubMainForm::AddPrintButton()
{
  if (!CanPrint()) return;
  tbConvert->addAction(new TWideSeparatorItem(tbConvert));
  auto* print = new TConverterItem(tbConvert);
  print->setText(QStringLiteral("Print"));
  print->setObjectName(QStringLiteral("miPrint"));
  connect(print, &QAction::triggered, this, [this] { ReportErrors([this] { Print(); }); });
  tbConvert->addAction(print);
  miPrint = print;
}

// The width is fixed, so this must be called again whenever the toolbar's items or captions
// change.
void TSubMainForm::AdjustConvertPanel()
{
  pnConvert->setFixedWidth(tbConvert->sizeHint().width() + 9);
}

void TSubMainForm::ConvertItemClick(QAction* Item)
{
  setEnabled(false);
  // Re-enables the form on every way out, including an exception of a type ReportErrors does not
  // catch. While disabled, the window accepts no second click on a converter.
  struct Enable {
    QWidget* Form;
    ~Enable() { Form->setEnabled(true); }
  } enable{this};
  ReportErrors([this, Item] { RunConvert(ConvertNode(Item), nullptr); });
}

void TSubMainForm::ReportErrors(const std::function<void()>& Action)
{
  // An error must not leave a window event: it is shown, and the window goes on.
  // The user's own cancel (EAbort) ends the action silently.
  try {
    Action();
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    ShowTypedMessage(e.Message(), mtError);
  }
}

void TSubMainForm::NotifyFrames(TConverterNotify Value)
{
  if (GlobalBus) GlobalBus->Publish(u"frame.notify", Variant(static_cast<int>(Value)));
}

// The default adds no files and lets the job go on. RunConvert then finds the list empty and takes
// the files from the browse frame.
bool TSubMainForm::PrepareFileList(TCustomProperties&, TxmlNode*)
{
  return true;
}

bool TSubMainForm::PrepareCustomFileList(TCustomProperties&, TxmlNode*)
{
  return true;
}

// For job classes other than the global one, this takes the place of the CanConvertFiles check and
// the "properties.init" message; the default only settles the destination.
bool TSubMainForm::CanStartCustom(TCustomProperties& Properties)
{
  return Properties.InitDestination();
}

// Runs one job from settings to result. A null Class means the global one; a null Node means no
// convert type and no options. The files come from the Prepare step or else from the browse frame,
// and each check may end the run with false before the frames are told of a start. True means the
// wizard was accepted and ExecuteConvert finished; errors it does not handle go on to the caller.
bool TSubMainForm::RunConvert(TxmlNode* Node, const TPropertiesClass* Class)
{
  const TPropertiesClass* global = GlobalPropertiesClass();
  const bool isGlobal = !Class || (global && Class->ClassName() == global->ClassName());
  if (!Class) Class = global;
  QVX_ASSERT(Class, "PropertiesClass not defined");
  const String key = PropertiesKey(*Class);
  IXMLIni& ini = ProjectData->DesktopIni();
  const std::unique_ptr<TCustomProperties> props = Class->Create();
  // Loaded before the log name, verbosity and convert type are set, so that these come from the
  // present run and not from saved values.
  if (ini.OpenKey(key, false)) props->LoadFromIni(ini);

  props->SetLogFileName(
      MakeNumberedFileName(ProjectData->GlobalOptions().LogPath() + ProductModuleName + u" ????.log"));
  props->SetLogVerbosity(lvDetail);
  const String value = Node ? Node->GetValues(u"value") : String();
  if (TAnalytics* reporter = GlobalAnalytics()) reporter->sendEvent(u"convert", value, 0);
  props->SetConvertTypeStr(value);

  try {
    // False ends the run without a message from here, so a Prepare step that refuses has to tell
    // the user itself.
    if (!(isGlobal ? PrepareFileList(*props, Node) : PrepareCustomFileList(*props, Node))) return false;
  } catch (const EReadError& e) {
    ShowTypedMessage(e.Message(), mtInformation);
    return false;
  }
  const String wizard = ProjectData->FindWizard(Node);
  TxmlNode* extWizard = Node ? Node->FindNode(u"wizard") : nullptr;
  const bool noFiles = HasNoFilesOption(Node);
  bool fromList = false;
  // The browse frame is asked only when the Prepare step left the list empty. fromList passes that
  // difference on to ConfirmRun. A job with the "nofiles" option skips this and the check below,
  // and runs with an empty list.
  if (props->List().Count() == 0 && !noFiles)
    if (TBrowseFrame* frame = BrowseFrame()) {
      frame->PopulateList(props->List());
      fromList = true;
    }
  if (props->List().Count() == 0 && !noFiles) {
    ShowTypedMessage(TranslateText(u"No files selected"), mtInformation);
    return false;
  }
  if (!ConfirmRun(*props, fromList)) return false;
  if (isGlobal) {
    String invalid;
    // The files are checked first; if they are refused, InitDestination is not called.
    if (!ProjectData->CanConvertFiles(props->List(), invalid) || !props->InitDestination()) return false;
    // The message carries a plain pointer to props, which is destroyed when RunConvert returns.
    // Subscribers may use it during the run but must not keep it.
    if (GlobalBus) GlobalBus->Publish(u"properties.init", Variant(static_cast<TCustomProperties*>(props.get())));
  } else if (!CanStartCustom(*props)) {
    return false;
  }

  bool result = false;
  // From here on each way out sends cnStopConvert, also when an exception passes through, so
  // frames can pair the two notices.
  NotifyFrames(cnStartConvert);
  try {
    if (ExecuteXMLWizard(wizard, *props, extWizard)) {
      // Saved as soon as the wizard is accepted and before the run, so the user's choices are kept
      // even if the conversion fails. The key is opened again because the wizard and other calls
      // in between may have moved Ini elsewhere.
      ini.OpenKey(key, true);
      props->SaveToIni(ini);
      result = ExecuteConvert(Node, *props);
    }
  } catch (...) {
    NotifyFrames(cnStopConvert);
    throw;
  }
  NotifyFrames(cnStopConvert);
  // A job class of its own keeps its values under its own key, also after the run.
  if (result) {
    AfterConvert(*props);
    if (props->SaveAfterConvert()) {
      ini.OpenKey(key, true);
      props->SaveToIni(ini);
    }
  }
  return result;
}

// Runs the prepared job with progress in the status bar and tray. File creation and read errors
// are shown here and give false; other exceptions go to the caller, which must still send
// cnStopConvert. The node is not used here, so callers may pass null.
bool TSubMainForm::ExecuteConvert(TxmlNode*, TCustomProperties& Properties)
{
  try {
    TWindowConverter converter(Properties, *pbConvert, *FTrayInfo);
    converter.SetController(std::make_shared<TGUITaskController>(&converter));
    converter.Progress().Load(Properties.GetConvertTypeCmd());
    // A copy, so the translated caption goes to the view only and the converter keeps its own.
    TProgressProperties shown = converter.Progress();
    shown.Caption = TranslateText(shown.Caption);
    pbConvert->Start(shown, Properties.List().Count());
    FTrayInfo->setToolTip(pbConvert->StatusText());
    FTrayInfo->show();
    // Hides the tray icon and stops the view on each way out. When an exception is thrown, this
    // happens before the handlers below run, so the message appears with the progress already
    // cleared. Being declared after the converter, it is also destroyed before it.
    struct TRunEnd {
      TSubMainForm& Form;
      ~TRunEnd()
      {
        Form.FTrayInfo->hide();
        Form.pbConvert->Stop();
      }
    } runEnd{*this};
    converter.Execute();
    const TPropInfo* open = FindPropInfo(Properties, u"OpenDestination");
    // The destination opens only if the job writes to a file destination, has an "OpenDestination"
    // property set to "True" and converted at least one file. Classes without that property are
    // simply skipped.
    if ((Properties.PropertyOptions() & potFileDestination) && open && GetPropText(Properties, *open) == u"True" &&
        converter.ConvertedCount() > 0)
      OpenDestination(Properties.Destination());
    // With LogPathCmd empty the log is removed after a completed run; after an exception it stays.
    // The error-code form of remove does not throw on file system errors, so a log that cannot be
    // deleted does not turn a finished run into a failed one.
    if (ProjectData->GlobalOptions().LogPathCmd.empty()) {
      std::error_code ignored;
      std::filesystem::remove(StringToUtf8(Properties.GetLogFileName()), ignored);
    }
    return true;
  } catch (const EFCreateError& e) {
    ShowTypedMessage(e.Message(), mtInformation);
  } catch (const EReadError& e) {
    ShowTypedMessage(e.Message(), mtInformation);
  }
  return false;
}

// An existing file is shown in its folder. Otherwise, as when the destination is a folder, the
// folder part of the path is opened.
void TSubMainForm::OpenDestination(const String& Path)
{
  if (FileExists(Path))
    ShowInExplorer(Path);
  else
    OpenFolder(ExtractFilePathAny(Path));
}

void TSubMainForm::AfterConvert(TCustomProperties&) {}

// The default offers no printing, and AddPrintButton then adds neither the button nor its
// separator.
bool TSubMainForm::CanPrint()
{
  return false;
}

// Does nothing but bring the window forward when there is no global properties class.
void TSubMainForm::Print()
{
  if (const TPropertiesClass* global = GlobalPropertiesClass()) PrintWith(*global);
  activateWindow();
  raise();
}

void TSubMainForm::FillPrintList(TCustomProperties& Properties)
{
  if (TBrowseFrame* frame = BrowseFrame()) frame->PopulateList(Properties.List());
}

// Prepares a print job of the given class and opens the preview. The printer check comes first, so
// without a printer no files are collected; an empty list ends with a message instead of an empty
// preview.
void TSubMainForm::PrintWith(const TPropertiesClass& Class)
{
  if (!TPrintProperties::PrinterAvailable()) {
    ShowTypedMessage(TranslateText(u"No printers found"), mtInformation);
    return;
  }
  const std::unique_ptr<TCustomProperties> props = CreatePropertiesPrint(Class);
  props->SetConvertTypeStr(u"pdf");
  FillPrintList(*props);
  if (props->List().Count() == 0) {
    ShowTypedMessage(TranslateText(u"Nothing to print"), mtInformation);
    return;
  }
  ShowPrintPreview(*props);
}

// Compares without regard to case and looks only at the direct children of "converters", not
// inside submenus. Null means no match.
TxmlNode* TSubMainForm::FindConvertNode(const String& ConvertType) const
{
  TxmlNode* converters = ProjectData->SchemeXML()->FindNode(u"converters");
  if (!converters) return nullptr;
  for (TxmlNode* child : converters->Children())
    if (SameTextAscii(child->Name(), u"convert") && SameTextAscii(child->GetValues(u"value"), ConvertType))
      return child;
  return nullptr;
}

// Rebuilds the job from Work.xml and runs it without RunConvert: no wizard, no ConfirmRun, and
// nothing is saved to the desktop settings. Returns silently if the file holds no job. Errors
// reach ReportErrors through the menu action.
void TSubMainForm::ContinuePausedWork()
{
  const auto work = std::make_shared<TXMLIni>(UserFolder + u"Work.xml");
  if (!work->OpenKey(u"Work\\Properties", false)) return;
  const TPropertiesClass* global = GlobalPropertiesClass();
  QVX_ASSERT(global, "PropertiesClass not defined");
  const std::unique_ptr<TCustomProperties> props = global->Create();
  props->SetDestination(work->ReadString(u"destination", String()));
  props->LoadFromIni(*work);
  // The convert type is kept out of the persisted properties; the paused job names it on its own.
  if (const String type = work->ReadString(u"ConvertType", String()); !type.empty()) props->SetConvertTypeStr(type);
  TStringList refused;
  if (work->OpenKey(u"Work\\Files", false)) {
    const String base = IncludePathDelimiter(NormalizePath(work->ReadString(u"BasePath", String())));
    props->List().SetBasePath(base);
    const IXMLNodePtr key = work->GetKeyNode();
    for (int i = 0; i < key->Count(); ++i) {
      const IXMLNodePtr file = key->GetNode(i);
      if (!SameTextAscii(file->GetName(), u"file")) continue;
      const String name = NormalizePath(file->GetValues(u"name"));
      // The file names its own files: only those under its base folder are touched.
      if (base.size() > 1 && name.starts_with(base))
        props->List().Add(name);
      else
        refused.push_back(name);
    }
  }
  TxmlNode* node = FindConvertNode(props->GetConvertTypeCmd());
  // Also reached when every listed file was refused, or when there is no "Work\Files" key.
  if (props->List().Count() == 0) {
    ShowTypedMessage(TranslateText(u"Can not continue paused work"), mtError);
    return;
  }
  String question = TranslateText(u"Continue paused work") + u": " + props->GetConvertTypeCmd() + u"/n" +
                    IntToStr(props->List().Count()) + u" " + TranslateText(u"files in") + u" " +
                    props->List().BasePath();
  if (!props->Destination().empty()) question += u"/n" + TranslateText(u"Destination") + u": " + props->Destination();
  if (!refused.empty())
    question += u"/n" + IntToStr(static_cast<long long>(refused.size())) + u" " +
                TranslateText(u"files outside that folder are left alone");
  // Asked before the frames are notified, so any answer but Yes leaves no start notice without its
  // stop.
  if (ShowMessageDialogCustom(question, mtConfirmation, mbYes | mbNo) != mrYes) return;
  NotifyFrames(cnStartConvert);
  try {
    props->SetLogFileName(MakeNumberedFileName(MakeTempPathName() + u"??.log"));
    props->SetLogVerbosity(lvDetail);
    // The result is not needed: ExecuteConvert has already shown the errors it handles, and there
    // is no AfterConvert step for resumed work. Other exceptions pass through the handler below,
    // so the stop notice is still sent.
    ExecuteConvert(node, *props);
  } catch (...) {
    NotifyFrames(cnStopConvert);
    throw;
  }
  NotifyFrames(cnStopConvert);
}

}  // namespace qvx::gui
