// Every malformed input kept under tests/fixtures/regress/<reader>/ goes through
// the entry its fuzz target uses: the reader returns or raises our own
// exception, without a sanitizer report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzEntries.h"

namespace qvx::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kRegress = fs::path(QVX_FIXTURES) / "regress";

// Every input file of every reader folder (the script that made the first ones
// lies beside the folders). Paths as text: GoogleTest prints parameters, and a
// path would print as the paths it iterates over.
std::vector<std::string> RegressInputs()
{
  std::vector<std::string> inputs;
  for (const fs::directory_entry& folder : fs::directory_iterator(kRegress)) {
    if (!folder.is_directory()) continue;
    for (const fs::directory_entry& file : fs::directory_iterator(folder.path()))
      if (file.is_regular_file() && file.path().filename() != "README") inputs.push_back(file.path().string());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::string ReadAll(const fs::path& path)
{
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class Replay : public ::testing::TestWithParam<std::string> {};

TEST_P(Replay, ReaderReturnsOrRaisesItsOwnError)
{
  const fs::path input = GetParam();
  const TFuzzEntry entry = FindFuzzEntry(input.parent_path().filename().string());
  ASSERT_NE(entry, nullptr) << "no fuzz entry for the folder of " << input;
  EXPECT_NO_THROW(RunFuzzEntry(entry, ReadAll(input)));
}

INSTANTIATE_TEST_SUITE_P(Regress, Replay, ::testing::ValuesIn(RegressInputs()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           const fs::path input = info.param;
                           std::string name =
                               input.parent_path().filename().string() + "_" + input.filename().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Each folder names a reader, so that no saved input goes unreplayed.
TEST(ReplayFolders, EachNamesAFuzzEntry)
{
  for (const fs::directory_entry& folder : fs::directory_iterator(kRegress)) {
    if (folder.is_directory()) {
      EXPECT_NE(FindFuzzEntry(folder.path().filename().string()), nullptr) << folder.path();
    }
  }
}

}  // namespace
}  // namespace qvx::fuzz
