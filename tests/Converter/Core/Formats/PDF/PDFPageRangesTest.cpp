#include "Converter/Core/Formats/PDF/PDFPageRanges.h"

#include <gtest/gtest.h>

#include "Common/xUnicode.h"

namespace qvx {
namespace {

TEST(PDFPageRanges, ListsOfTenPages)
{
  struct TCase {
    const char16_t* List;
    std::optional<std::vector<int>> Pages;
  };
  const TCase cases[] = {
      {u"1-3,5", std::vector<int>{1, 2, 3, 5}},
      {u" 2 - 4 , 10", std::vector<int>{2, 3, 4, 10}},
      {u"8-", std::vector<int>{8, 9, 10}},
      {u"3,1,3", std::vector<int>{3, 1, 3}},
      {u"4-4", std::vector<int>{4}},
      {u"x", std::nullopt},
      {u"9-2", std::nullopt},
      {u"", std::nullopt},
      {u"0", std::nullopt},
      {u"11", std::nullopt},
      {u"1-11", std::nullopt},
      {u"-3", std::nullopt},
      {u"1,,2", std::nullopt},
      {u"1-2-3", std::nullopt},
      {u"99999999999999999999", std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParsePageRanges(c.List, 10), c.Pages) << StringToUtf8(c.List);
}

TEST(PDFPageRanges, NamesAtMostTheLimit)
{
  EXPECT_EQ(ParsePageRanges(u"1-", kMaxRangePages)->size(), static_cast<std::size_t>(kMaxRangePages));
  EXPECT_FALSE(ParsePageRanges(u"1-,1", kMaxRangePages));
  // A short list repeating a long range would name billions of pages.
  String list = u"1-";
  for (int i = 0; i < 1000; ++i) list += u",1-";
  EXPECT_FALSE(ParsePageRanges(list, kMaxRangePages));
}

}  // namespace
}  // namespace qvx
