/*
 * Builds the Help menu and switches the program's language. LoadLanguages finds the translations
 * on disk, FillLangMenu turns them into menu items, and choosing one runs ChangeLanguage, which
 * installs the catalogue, rebuilds the menu and tells the bus. The current language code and the
 * pointer to the registered module are kept in function-local statics. The constructor only loads
 * the list; the language submenu stays empty and hidden until FillLangMenu is called.
 */
#include "gui/dmHelp.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "Common/MessageBusIntf.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "gui/AboutDlg.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"
#include "platform/ui/uiTranslateWidgets.h"

namespace qvx::gui {

namespace {

const String kWebSite = u"https://www.vantrel.com/";
const String kContactPage = u"https://www.vantrel.com/contact";
const String kFaceBook = u"https://www.facebook.com/vantrel/";

// The region is dropped: "pt_BR" gives "Portuguese", which then goes through the translation.
String EnglishName(const String& Code)
{
  return TranslateText(FromQString(QLocale::languageToString(QLocale(ToQString(Code)).language())));
}

String& Current()
{
  static String current = u"en";
  return current;
}

TDataModuleHelp*& HelpModule()
{
  static TDataModuleHelp* module = nullptr;
  return module;
}

// Only the first two letters count, so "en_US" matches "en".
bool SameLanguage(const String& A, const String& B) { return SameTextAscii(A.substr(0, 2), B.substr(0, 2)); }

}  // namespace

// A folder counts only if it holds LC_MESSAGES/default.mo. English needs no file: it is added
// unless a folder named exactly "en" was found, so the list is never empty after loading.
void TGTLanguageList::LoadLanguages(const String& LocaleFolder)
{
  FLanguages.clear();
  std::vector<String> codes;
  const QDir folder(ToQString(LocaleFolder));
  for (const QString& entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (QFileInfo(folder.filePath(entry + QStringLiteral("/LC_MESSAGES/default.mo"))).isFile())
      codes.push_back(FromQString(entry));
  for (const String& code : codes) FLanguages.push_back({EnglishName(code), code});
  if (std::none_of(codes.begin(), codes.end(), [](const String& code) { return code == u"en"; }))
    FLanguages.push_back({EnglishName(u"en_US"), u"en"});
}

std::vector<TLanguage> MenuOrder(const TGTLanguageList& List)
{
  std::vector<TLanguage> sorted = List.Languages();
  std::stable_sort(sorted.begin(), sorted.end(), [](const TLanguage& a, const TLanguage& b) {
    // When just one of the two is "en" it goes first; the rest are ordered by name without regard
    // to ASCII case.
    if ((a.Code == u"en") != (b.Code == u"en")) return a.Code == u"en";
    return AsciiLower(a.Name) < AsciiLower(b.Name);
  });
  return sorted;
}

const String& CurrentLanguage() { return Current(); }

void UseLanguage(const String& LocaleFolder, const String& Code)
{
  if (Code == u"en")
    SetTranslationCatalogue(nullptr);
  else
    SetTranslationCatalogue(std::make_shared<TMoCatalogue>(
        TMoCatalogue::FromFile(IncludePathDelimiterEx(LocaleFolder) + Code + u"/LC_MESSAGES/default.mo")));
  // Set last, so if loading the catalogue throws, the old code still stands.
  Current() = Code;
}

TDataModuleHelp::TDataModuleHelp(String AppFolder, QObject* Parent)
    : QObject(Parent), pmHelp(new QMenu), FAppFolder(IncludePathDelimiterEx(AppFolder))
{
  miHelp = pmHelp->addAction(QStringLiteral("Help"), this, [this] {
    if (const String file = HelpFile(); !file.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(file)));
  });
  miHelp->setShortcut(Qt::Key_F1);
  // Decided once here, while the click looks for the file again.
  miHelp->setVisible(!HelpFile().empty());
  miLang = pmHelp->addMenu(QStringLiteral("Language"));
  miLang->menuAction()->setVisible(false);
  FLangGroup = new QActionGroup(miLang);
  pmHelp->addSeparator();
  miVideoTutorial = pmHelp->addAction(QStringLiteral("Video tutorial"));
  miVideoTutorial->setVisible(false);
  miWriteUs = pmHelp->addAction(QStringLiteral("Contact Us"), this, [] { OpenLinkWithFallback(kContactPage); });
  miWebSite = pmHelp->addAction(QStringLiteral("Web Site"), this, [] { OpenLinkWithFallback(kWebSite + ProductModuleName); });
  miFaceBook = pmHelp->addAction(QStringLiteral("Find us on Facebook"), this,
                                 [] { OpenLinkWithFallback(kFaceBook + ProductModuleName); });
  miFaceBook->setVisible(false);
  pmHelp->addSeparator();
  miCmdParams = pmHelp->addAction(QStringLiteral("Command Line Params"));
  miCmdParams->setVisible(false);
  miAbout = pmHelp->addAction(QStringLiteral("About"), this, [this] { ShowAbout(); });
  FLanguages.LoadLanguages(LocaleFolder());
  if (!HelpModule()) HelpModule() = this;
}

TDataModuleHelp::~TDataModuleHelp()
{
  if (HelpModule() == this) HelpModule() = nullptr;
  // The menu was made without a parent, so it is deleted here; its submenu goes with it.
  delete pmHelp;
}

TDataModuleHelp* DataModuleHelp()
{
  return HelpModule();
}

String TDataModuleHelp::HelpFile() const
{
  // The .pdf wins when both files exist; with neither, the empty result hides the Help item.
  for (const char16_t* ext : {u".pdf", u".chm"})
    if (FileExists(FAppFolder + ProductModuleName + ext)) return FAppFolder + ProductModuleName + ext;
  return String();
}

void TDataModuleHelp::FillLangMenu()
{
  // The item that was chosen may be running this: old items go on the next turn of the loop.
  for (QAction* old : miLang->actions()) {
    // Taken out at once, so that the counts below see only the new items.
    miLang->removeAction(old);
    old->deleteLater();
  }
  QAction* checked = nullptr;
  for (const TLanguage& language : MenuOrder(FLanguages)) {
    const QString native = QLocale(ToQString(language.Code)).nativeLanguageName();
    QAction* item = miLang->addAction(ToQString(language.Name) + QStringLiteral(" / ") + native);
    item->setObjectName(QStringLiteral("mi") + ToQString(language.Code));
    // The text joins an already translated name and the native one, so a later translation pass
    // must leave it alone.
    LeaveUntranslated(*item);
    item->setCheckable(true);
    item->setActionGroup(FLangGroup);
    // The code is captured by copy, because the sorted list lives only as long as this loop.
    connect(item, &QAction::triggered, this, [this, code = language.Code] { ChangeLanguage(code); });
    if (!checked && SameLanguage(language.Code, CurrentLanguage())) {
      checked = item;
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
    }
  }
  if (!checked && !miLang->actions().isEmpty()) checked = miLang->actions().first();
  if (checked) checked->setChecked(true);
  // A single language leaves nothing to choose, so the submenu is hidden.
  miLang->menuAction()->setVisible(miLang->actions().size() > 1);
}

void TDataModuleHelp::ChangeLanguage(const String& Code)
{
  if (SameTextAscii(Code, CurrentLanguage())) return;
  // The new catalogue must be in place before the message goes out, because frames that subscribe
  // translate their texts as they receive it.
  UseLanguage(LocaleFolder(), Code);
  FillLangMenu();
  if (GlobalBus) GlobalBus->Publish(u"language.change");
}

void TDataModuleHelp::ShowAbout() { ShowAboutDialog(); }

}  // namespace qvx::gui
