#pragma once
// Points fontconfig at tests/support/fonts.conf before the first lookup, so
// font matching in the tests sees only DejaVu and Liberation.
#include <cstdlib>

namespace qvx::testing {

inline void UseTestFontConfiguration()
{
  setenv("FONTCONFIG_FILE", QVX_TEST_SUPPORT "/fonts.conf", 1);
}

}  // namespace qvx::testing
