#pragma once
// The Help menu: the help file, the user-interface languages for which a
// catalogue is installed, the maker's pages, the command-line help and the
// about box. Catalogues live under the program's locale folder as
// <code>/LC_MESSAGES/default.mo (the gettext layout).
#include <QObject>
#include <vector>

#include "Common/xTypes.h"

class QAction;
class QActionGroup;
class QMenu;

namespace qvx::gui {

struct TLanguage {
  String Name;  // the language's English name, translated
  String Code;  // the gettext code: "de", "pt_BR"
};

// The installed languages, in the order of their codes, English last when it has no catalogue.
class TGTLanguageList {
public:
  void LoadLanguages(const String& LocaleFolder);
  const std::vector<TLanguage>& Languages() const { return FLanguages; }
  int Count() const { return static_cast<int>(FLanguages.size()); }

private:
  std::vector<TLanguage> FLanguages;
};

// The order of the Language menu: English first, the others by name, letter case ignored.
std::vector<TLanguage> MenuOrder(const TGTLanguageList& List);

// The language of the windows ("en" until another is used).
const String& CurrentLanguage();
// Loads the catalogue of Code from the locale folder (English needs none).
void UseLanguage(const String& LocaleFolder, const String& Code);

class TDataModuleHelp;
// The program's Help module; none before one is made or after it is gone.
TDataModuleHelp* DataModuleHelp();

class TDataModuleHelp : public QObject {
public:
  // AppFolder holds the help file (the product name with ".pdf" or ".chm") and the locale folder.
  explicit TDataModuleHelp(String AppFolder, QObject* Parent = nullptr);
  ~TDataModuleHelp() override;

  void FillLangMenu();
  // Switches the windows to Code and publishes "language.change"; nothing when it is the current language.
  void ChangeLanguage(const String& Code);
  virtual void ShowAbout();
  String LocaleFolder() const { return FAppFolder + u"locale/"; }

  QMenu* pmHelp;
  QAction* miHelp;
  QMenu* miLang;
  QAction* miVideoTutorial;
  QAction* miWriteUs;
  QAction* miWebSite;
  QAction* miFaceBook;
  QAction* miCmdParams;
  QAction* miAbout;

private:
  String HelpFile() const;
  String FAppFolder;
  TGTLanguageList FLanguages;
  QActionGroup* FLangGroup;
};

}  // namespace qvx::gui
