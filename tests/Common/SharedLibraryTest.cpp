#include "Common/xSharedLibrary.h"

#include <gtest/gtest.h>

#include "Common/xException.h"

namespace qvx {
namespace {

using TVersionFunction = const char* (*)();

TEST(SharedLibraryTest, OpensAnInstalledLibraryAndFindsItsFunction)
{
  const TSharedLibrary library("libz.so.1", "Packing");
  const auto version = library.Function<TVersionFunction>("zlibVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_STRNE(version(), "");
}

// What the user reads when a library or one of its functions is missing.
TEST(SharedLibraryTest, MissingLibraryOrFunctionNamesIt)
{
  struct TCase {
    const char* Library;
    const char* Function;
    const char* Expected;
  };
  const TCase cases[] = {
      {"libqvx-not-installed.so.1", nullptr,
       "Printing needs the library libqvx-not-installed.so.1, which cannot be loaded"},
      {"libz.so.1", "qvxNoSuchFunction", "The library libz.so.1 has no function qvxNoSuchFunction"},
  };
  for (const TCase& test : cases) {
    try {
      const TSharedLibrary library(test.Library, "Printing");
      library.Function<TVersionFunction>(test.Function);
      ADD_FAILURE() << test.Library << " " << test.Function;
    } catch (const EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find(test.Expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qvx
