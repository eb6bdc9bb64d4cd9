/*
 * Checks that AttachmentFilePath reduces a name from a message to its last component, cleans it
 * and joins it to the folder, or throws when no usable name remains.
 */
#include <gtest/gtest.h>

#include "Converter/Mail/mime/mpMessageBody.h"

namespace qvx {
namespace {

TEST(AttachmentFilePath, KeepsTheNameInsideTheFolder)
{
  const struct {
    const char16_t* name;
    const char16_t* expected;
  } cases[] = {
    {u"report.pdf", u"/out/report.pdf"},
    {u"../../etc/passwd", u"/out/passwd"},
    {u"C:\\Users\\x\\evil.exe", u"/out/evil.exe"},
    {u"a\x01\x1F" u"b.txt", u"/out/ab.txt"},
    {u"what?.txt", u"/out/what_.txt"},
    {u"...hidden", u"/out/...hidden"},
  };
  for (const auto& c : cases) EXPECT_EQ(AttachmentFilePath(u"/out/", c.name), c.expected);
  EXPECT_EQ(AttachmentFilePath(u"/out", u"x"), u"/out/x");
}

// Blanks are ignored when looking for dot names, so " .. " is refused as well.
TEST(AttachmentFilePath, RefusesNamesThatAreNoFileName)
{
  for (StringView name : {u"", u".", u"..", u"dir/..", u"dir/", u"\x01\x02", u" .. "}) {
    EXPECT_THROW(AttachmentFilePath(u"/out", name), EInOutError) << name.size();
  }
}

}  // namespace
}  // namespace qvx
