/*
 * Checks what a log leaves on disk once it is destroyed. Each inner block opens a log, fills it
 * and lets it go out of scope, and only then is the file read back, because the text is expected
 * after destruction.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Common/XMLLog.h"
#include "Common/xUnicode.h"
#include "Common/xXML.h"

using namespace qvx;
namespace fs = std::filesystem;

namespace {

const std::string kEmptyLog = "<?xml version=\"1.0\"?>\r\n<!-- created by Vantrel XML package -->\r\n";

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

TEST(XMLLog, WritesTheChildrenOfItsTopNodeWhenDestroyed)
{
  const fs::path dir = fs::temp_directory_path() / ("qvx-xmllog-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path empty = dir / "empty.xml", filled = dir / "filled.xml";
  {
    TXMLLog log;
    EXPECT_FALSE(log.IsOpen());
    log.Open(Utf8ToString(empty.string()), lmAppend);
    EXPECT_TRUE(log.IsOpen());
    // Attributes of the top node are not written: the top node itself is not.
    log.AddSource(u"a.eml")->SetValues(u"result", u"ok");
    EXPECT_EQ(log.GetCurrentSource(), nullptr);
  }
  EXPECT_EQ(ReadFile(empty), kEmptyLog);
  {
    TXMLLog log;
    log.Open(Utf8ToString(filled.string()), lmOverwrite);
    // With no source added, both calls give back the same node, so the "info" element added below
    // it lands at the top level of the file.
    EXPECT_EQ(log.AddInfo(u"x"), log.AddDestination(u"y.pdf"));
    log.AddInfo(u"x")->Add(u"info")->SetValues(u"name", u"x");
  }
  EXPECT_EQ(ReadFile(filled), kEmptyLog + "<info name=\"x\" />\r\n");
  fs::remove_all(dir);
}
