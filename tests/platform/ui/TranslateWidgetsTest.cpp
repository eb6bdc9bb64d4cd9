/*
 * Translates whole trees of Qt widgets and checks the texts they show. A test builds widgets with
 * English texts, installs a catalogue, runs TranslateComponent() on the root and may repeat this
 * with another catalogue or none. Installing a catalogue changes no widget by itself; the texts
 * follow at the next TranslateComponent(). The catalogue is shared by the process, so each test
 * ends by removing it.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "platform/ui/uiTranslate.h"
#include "platform/ui/uiTranslateWidgets.h"
#include "support/MoCatalogue.h"

namespace qvx {
namespace {

void UseCatalogue(const std::vector<testing::TMoEntry>& Entries)
{
  SetTranslationCatalogue(std::make_shared<TMoCatalogue>(TMoCatalogue::FromBytes(testing::MakeMo(Entries))));
}

TEST(TranslateWidgetsTest, EveryTextIsTranslatedFromItsEnglishForm)
{
  QWidget root;
  root.setWindowTitle(QStringLiteral("Warning"));
  // The children belong to root, which is on the stack and deletes them at the end of the test.
  auto* label = new QLabel(QStringLiteral("Contain"), &root);
  auto* group = new QGroupBox(QStringLiteral("Size"), &root);
  auto* button = new QPushButton(QStringLiteral("Clear"), group);
  auto* edit = new QLineEdit(&root);
  edit->setPlaceholderText(QStringLiteral("Search"));
  button->setToolTip(QStringLiteral("Clear"));

  // "Clear" is listed once but serves both the button's text and its tool tip.
  UseCatalogue({{"Warning", "Warnung"}, {"Contain", "Enthält"}, {"Size", "Größe"}, {"Clear", "Leeren"}, {"Search", "Suche"}});
  TranslateComponent(root);
  EXPECT_EQ(root.windowTitle(), QStringLiteral("Warnung"));
  EXPECT_EQ(label->text(), QStringLiteral("Enthält"));
  EXPECT_EQ(group->title(), QStringLiteral("Größe"));
  EXPECT_EQ(button->text(), QStringLiteral("Leeren"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Leeren"));
  EXPECT_EQ(edit->placeholderText(), QStringLiteral("Suche"));

  // Another language starts from English, not from the German texts.
  UseCatalogue({{"Warning", "Avertissement"}});
  TranslateComponent(root);
  EXPECT_EQ(root.windowTitle(), QStringLiteral("Avertissement"));
  // The second catalogue has no entry for "Contain", so the label must return to English instead
  // of keeping "Enthält".
  EXPECT_EQ(label->text(), QStringLiteral("Contain"));
  SetTranslationCatalogue(nullptr);
}

TEST(TranslateWidgetsTest, MenusActionsAndComboItemsFollowTheLanguage)
{
  QWidget root;
  auto* bar = new QMenuBar(&root);
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  QAction* exit = file->addAction(QStringLiteral("E&xit"));
  // A menu owned elsewhere (the Help module's) is reached through the action that shows it.
  QMenu help(QStringLiteral("Help"));
  QAction* about = help.addAction(QStringLiteral("About"));
  // addMenu() does not take ownership of an existing menu. help is declared after root and so is
  // destroyed before it.
  bar->addMenu(&help);
  auto* combo = new QComboBox(&root);
  combo->addItems({QStringLiteral("All files"), QStringLiteral("Subject")});
  auto* names = new QComboBox(&root);
  names->addItem(QStringLiteral("Subject"));
  // The catalogue does translate "Subject", and the other combo box shows it as "Betreff", so an
  // unchanged text here comes from this mark and not from a missing entry. The same holds for
  // "Exit" below.
  LeaveUntranslated(*names);
  QAction* language = file->addAction(QStringLiteral("Exit"));
  LeaveUntranslated(*language);

  // Texts are looked up with their ampersand, so "E&xit" and "Exit" are two separate entries.
  UseCatalogue({{"&File", "&Datei"}, {"E&xit", "&Beenden"}, {"Help", "Hilfe"}, {"About", "Über"},
                {"All files", "Alle Dateien"}, {"Subject", "Betreff"}, {"Exit", "Ende"}});
  TranslateComponent(root);
  EXPECT_EQ(file->title(), QStringLiteral("&Datei"));
  EXPECT_EQ(exit->text(), QStringLiteral("&Beenden"));
  EXPECT_EQ(help.title(), QStringLiteral("Hilfe"));
  EXPECT_EQ(about->text(), QStringLiteral("Über"));
  EXPECT_EQ(combo->itemText(0), QStringLiteral("Alle Dateien"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("Betreff"));
  EXPECT_EQ(names->itemText(0), QStringLiteral("Subject")) << "left alone";
  EXPECT_EQ(language->text(), QStringLiteral("Exit")) << "left alone";

  // Without a catalogue the same call brings the English texts back, also in the menu reached
  // through its action.
  SetTranslationCatalogue(nullptr);
  TranslateComponent(root);
  EXPECT_EQ(file->title(), QStringLiteral("&File"));
  EXPECT_EQ(about->text(), QStringLiteral("About"));
  EXPECT_EQ(combo->itemText(0), QStringLiteral("All files"));
}

TEST(TranslateWidgetsTest, ATextTheCodeReplacedIsTheNewEnglishText)
{
  QWidget root;
  auto* count = new QLabel(QStringLiteral("0"), &root);
  auto* state = new QLabel(QStringLiteral("Ready"), &root);
  UseCatalogue({{"Ready", "Bereit"}, {"Busy", "Beschäftigt"}});
  TranslateComponent(root);
  // The labels now hold texts that the translator did not put there. It has to tell these from its
  // own "Bereit", or it would go back to "Ready" and lose the new state.
  count->setText(QStringLiteral("12"));
  state->setText(QStringLiteral("Busy"));
  TranslateComponent(root);
  // "12" has no entry, so it passes through unchanged; the old "0" must not come back.
  EXPECT_EQ(count->text(), QStringLiteral("12"));
  EXPECT_EQ(state->text(), QStringLiteral("Beschäftigt"));
  SetTranslationCatalogue(nullptr);
  TranslateComponent(root);
  // The English form remembered is now "Busy", the text set last, not the "Ready" the label was
  // created with.
  EXPECT_EQ(state->text(), QStringLiteral("Busy"));
  EXPECT_EQ(count->text(), QStringLiteral("12"));
}

}  // namespace
}  // namespace qvx
