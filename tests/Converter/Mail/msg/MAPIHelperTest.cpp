/*
 * Checks that FindSMTP finds neither an empty nor a directory-style address and empties the string
 * passed in.
 */
#include <gtest/gtest.h>

#include "Converter/Mail/msg/MAPIHelper.h"

using namespace qvx;

TEST(MAPIHelper, LookupsAnswerNotFoundAndClearTheResult)
{
  const TMAPIHelper helper;
  for (const char* address : {"", "/O=EXAMPLE/OU=FIRST/CN=RECIPIENTS/CN=BOB"}) {
    RawByteString smtp = "stale@example.com";
    EXPECT_FALSE(helper.FindSMTP(address, smtp));
    EXPECT_EQ(smtp, "");
  }
}
