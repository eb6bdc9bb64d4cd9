#include <QGroupBox>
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
  auto* label = new QLabel(QStringLiteral("Contain"), &root);
  auto* group = new QGroupBox(QStringLiteral("Size"), &root);
  auto* button = new QPushButton(QStringLiteral("Clear"), group);
  auto* edit = new QLineEdit(&root);
  edit->setPlaceholderText(QStringLiteral("Search"));
  button->setToolTip(QStringLiteral("Clear"));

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
  EXPECT_EQ(label->text(), QStringLiteral("Contain"));
  SetTranslationCatalogue(nullptr);
}

}  // namespace
}  // namespace qvx
