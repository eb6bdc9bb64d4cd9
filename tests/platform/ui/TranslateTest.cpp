/*
 * Looks up English texts in gettext MO catalogues that are built in memory, and checks the answers
 * and the errors. A catalogue is parsed from bytes or a file, then installed for the whole
 * process, where TranslateText() consults it. Bytes that do not parse must raise
 * ETranslationCatalogue before anything is installed.
 */
#include <gtest/gtest.h>

#include "platform/ui/uiTranslate.h"
#include "support/MoCatalogue.h"
#include "support/TempFolder.h"

namespace qvx {
namespace {

using testing::MakeMo;
using testing::TMoEntry;

class TranslateTest : public ::testing::Test {
protected:
  // The installed catalogue outlives a test, so it is removed here; otherwise the next test would
  // start with its translations.
  void TearDown() override { SetTranslationCatalogue(nullptr); }
};

TEST_F(TranslateTest, WithoutCatalogueAnswersTheEnglishText)
{
  EXPECT_EQ(TranslateText(u"Overwrite?"), u"Overwrite?");
}

TEST_F(TranslateTest, CatalogueTranslatesWhatItHoldsInEitherByteOrder)
{
  for (const bool bigEndian : {false, true}) {
    // The plural entry holds zero bytes, so its lengths are given: 4 + 1 + 5 = 10 and 5 + 1 + 7 =
    // 13. Its singular is the key and its first form the answer. The literal after \x9C is split
    // because the b would be read as another hex digit.
    const std::vector<TMoEntry> entries{{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                        {"Cancel", "Abbrechen"},
                                        {std::string("File\0Files", 10), std::string("Datei\0Dateien", 13)},
                                        {"Untranslated", ""},
                                        {"Overwrite?", "\xC3\x9C" "berschreiben?"}};
    SetTranslationCatalogue(std::make_shared<TMoCatalogue>(TMoCatalogue::FromBytes(MakeMo(entries, bigEndian))));
    EXPECT_EQ(TranslateText(u"Cancel"), u"Abbrechen");
    EXPECT_EQ(TranslateText(u"File"), u"Datei");
    EXPECT_EQ(TranslateText(u"Overwrite?"), u"\u00DCberschreiben?");
    EXPECT_EQ(TranslateText(u"Untranslated"), u"Untranslated");
    EXPECT_EQ(TranslateText(u""), u"") << "the header is no text of the program";
    EXPECT_EQ(TranslateText(u"Yes"), u"Yes");
  }
}

TEST_F(TranslateTest, DamagedCataloguesAreRefused)
{
  const RawByteString good = MakeMo({{"Cancel", "Abbrechen"}});
  // Overwrites four bytes in little-endian order: withWord(8, 0x7FFFFFFF) puts FF FF FF 7F at 8 to
  // 11, the count of texts. The first text's length is at 28 and its position at 32. Values such
  // as 0xFFFFFFF0 wrap to a small number if 32-bit sums are used for the bounds check.
  auto withWord = [&](std::size_t offset, std::uint32_t v) {
    RawByteString bytes = good;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(v >> (8 * i));
    return bytes;
  };
  const struct {
    const char* Name;
    RawByteString Bytes;
  } cases[] = {
      {"empty", ""},
      {"wrong magic", withWord(0, 0x12345678)},
      {"header cut", good.substr(0, 10)},
      {"count beyond the file", withWord(8, 0x7FFFFFFF)},
      {"table beyond the file", withWord(12, 0xFFFFFFF0)},
      {"text beyond the file", withWord(28 + 4, 0xFFFFFFF0)},
      {"text longer than the file", withWord(28, 0xFFFFFFF0)},
  };
  for (const auto& c : cases) EXPECT_THROW(TMoCatalogue::FromBytes(c.Bytes), ETranslationCatalogue) << c.Name;
}

TEST_F(TranslateTest, CatalogueFileIsNamedInItsError)
{
  testing::TempFolder folder;
  const String missing = folder / u"missing.mo";
  try {
    TMoCatalogue::FromFile(missing);
    FAIL() << "a missing catalogue must raise";
  } catch (const ETranslationCatalogue& e) {
    EXPECT_EQ(e.Source(), missing);
  }
}

}  // namespace
}  // namespace qvx
