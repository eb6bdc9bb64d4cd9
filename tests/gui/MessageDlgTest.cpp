#include <gtest/gtest.h>

#include "gui/MessageDlg.h"

namespace qvx::gui {
namespace {

TEST(MessageDlgTest, SlashNBreaksLines)
{
  EXPECT_EQ(ConvertMessageLineBreaks(u"File %s already exists/nOverwrite?"), u"File %s already exists\r\nOverwrite?");
}

}  // namespace
}  // namespace qvx::gui
