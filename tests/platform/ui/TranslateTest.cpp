#include <gtest/gtest.h>

#include "platform/ui/uiTranslate.h"

namespace qvx {
namespace {

TEST(TranslateTest, WithoutCatalogueAnswersTheEnglishText)
{
  SetTranslationCatalogue(nullptr);
  EXPECT_EQ(TranslateText(u"Overwrite?"), u"Overwrite?");
}

}  // namespace
}  // namespace qvx
