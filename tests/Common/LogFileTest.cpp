/*
 * Checks the log writer against real files in a temporary folder, and against the captured
 * standard streams. The fixture makes a folder for each test and removes it afterwards; its
 * helpers read a log back as bytes and split it at CR LF. The tests cover line format, filtering
 * and counting, overwriting and appending, a file locked elsewhere, and writing from several
 * threads.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "Common/xLogFile.h"
#include "Common/xUnicode.h"

using namespace qvx;
namespace fs = std::filesystem;

namespace {

class LogFile : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Process id and test name keep parallel runs apart. A leftover folder of the same name is
    // removed first, since old logs would upset the line counts.
    FDir = fs::temp_directory_path() / ("qvx-log-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }

  String Name(const std::string& leaf) const { return Utf8ToString((FDir / leaf).string()); }

  static std::string Read(const String& name)
  {
    std::ifstream in(StringToUtf8(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Each line must end in CR LF. After the loop start stands behind the last one, so an unfinished
  // final line makes the check below fail.
  static std::vector<std::string> Lines(const std::string& text)
  {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
  }

  fs::path FDir;
};

}  // namespace

TEST_F(LogFile, WritesKindDateFileAndMessageSeparatedByTabs)
{
  TxLogFile log(Name("job.log"));
  // The default verbosity leaves out messages and successes, so without this the file would hold
  // two lines instead of four.
  log.SetVerbosity(lvDetail);
  log.Add(liError, u"a \"b\".eml", u"Can not read");
  log.Add(liMessage, u"m.msg", u"Zo\u00EB \u2013 \u00FCber");
  log.Add(liSuccess, u"s.eml", u"");
  log.Add(liWarning, u"", u"w");
  const auto lines = Lines(Read(log.GetFilename()));
  ASSERT_EQ(lines.size(), 4u);
  // The quoted fields exclude tabs but allow quotes, because the first file name contains
  // unescaped ones.
  const std::regex shape("(error|message|success|warning)\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t\"[^\t]*\"\t\"[^\t]*\"");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
  // Quotes are not escaped; text is UTF-8.
  EXPECT_TRUE(lines[0].ends_with("\t\"a \"b\".eml\"\t\"Can not read\"")) << lines[0];
  // The last literal is split because "b" and "e" are hex digits and would otherwise be read as
  // part of the \xBC escape.
  EXPECT_TRUE(lines[1].ends_with("\"Zo\xC3\xAB \xE2\x80\x93 \xC3\xBC" "ber\"")) << lines[1];
}

TEST_F(LogFile, DropsASuccessForTheSameFileAsTheSuccessBefore)
{
  TxLogFile log(Name("job.log"));
  log.SetVerbosity(lvDetail);
  log.Add(liSuccess, u"a.eml", u"done");
  log.Add(liSuccess, u"a.eml", u"done");
  EXPECT_EQ(Lines(Read(log.GetFilename())).size(), 1u);
  // A dropped success is not counted either. Only the success just before matters: a, b, a, b in
  // turn gives four lines.
  EXPECT_EQ(log.Successes(), 1);
  log.Add(liSuccess, u"b.eml", u"done");
  log.Add(liSuccess, u"a.eml", u"done");
  log.Add(liSuccess, u"b.eml", u"done");
  EXPECT_EQ(Lines(Read(log.GetFilename())).size(), 4u);
  EXPECT_EQ(log.Successes(), 4);
}

TEST_F(LogFile, VerbosityDecidesWhatIsWrittenButEverythingIsCounted)
{
  TxLogFile log(Name("job.log"));
  log.Add(liMessage, u"f", u"hidden");
  log.Add(liSuccess, u"f", u"hidden");
  log.Add(liWarning, u"f", u"shown");
  log.Add(liError, u"f", u"shown");
  log.Add(liDebug, u"f", u"begin");
  log.SetVerbosity(lvDetail);
  // Even lvDetail does not write debug entries, so the file keeps two lines while the debug count
  // reaches 2.
  log.Add(liDebug, u"f", u"end");
  const auto lines = Lines(Read(log.GetFilename()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("warning\t"));
  EXPECT_TRUE(lines[1].starts_with("error\t"));
  EXPECT_EQ(log.GetSummary(liMessage), 1);
  EXPECT_EQ(log.Successes(), 1);
  EXPECT_EQ(log.Warnings(), 1);
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_EQ(log.GetSummary(liDebug), 2);
  log.IncSummary(liError);
  EXPECT_EQ(log.Errors(), 2);
  // Setting the file name starts new counts, even when the name is the same.
  log.SetFilename(log.GetFilename());
  EXPECT_EQ(log.Errors(), 0);
}

TEST_F(LogFile, OverwriteEmptiesTheFileAndAppendKeepsIt)
{
  const String name = Name("sub/dir/job.log");  // the folders are made
  {
    TxLogFile log(name);
    log.AddRaw(u"first");
  }
  EXPECT_EQ(Read(name), "first\r\n");
  TxLogFile appending;
  // The mode must be set before the name: in the default mode, naming the file deletes an existing
  // one at once, as the overwriting log below shows.
  appending.SetMode(lmAppend);
  appending.SetFilename(name);
  appending.AddRaw(u"second");
  EXPECT_EQ(Read(name), "first\r\nsecond\r\n");
  TxLogFile overwriting(name);
  EXPECT_FALSE(fs::exists(StringToUtf8(name)));
  overwriting.AddRaw(u"third");
  EXPECT_EQ(Read(name), "third\r\n");
}

TEST_F(LogFile, ConsoleNamesWriteToTheStreamsAndTouchNoFile)
{
  const fs::path old = fs::current_path();
  // Working inside the empty test folder would expose a file wrongly created under the name
  // "STDERR" or "stdout".
  fs::current_path(FDir);
  ::testing::internal::CaptureStderr();
  {
    TxLogFile log(u"STDERR");
    log.Add(liError, u"x.eml", u"bad");
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStdout();
  {
    TxLogFile log(u"stdout");
    log.AddRaw(u"out");
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The old folder is restored before TearDown deletes this one.
  fs::current_path(old);
  EXPECT_TRUE(err.starts_with("error\t") && err.ends_with("\"x.eml\"\t\"bad\"\r\n")) << err;
  EXPECT_EQ(out, "out\r\n");
  EXPECT_TRUE(fs::is_empty(FDir));
}

TEST_F(LogFile, ALockedFileLosesTheLineAndTheJobGoesOn)
{
  TxLogFile log(Name("job.log"));
  log.AddRaw(u"kept");
  // A flock lock belongs to the open file description, so this second open conflicts with the log
  // even within one process. The file must already exist, as O_CREAT is not given; the line "kept"
  // sees to that.
  const int other = ::open((FDir / "job.log").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  EXPECT_NO_THROW(log.AddRaw(u"lost"));
  ::close(other);
  log.AddRaw(u"after");
  EXPECT_EQ(Read(log.GetFilename()), "kept\r\nafter\r\n");
}

TEST_F(LogFile, LinesOfSeveralThreadsNeverInterleave)
{
  TxLogFile log(Name("job.log"));
  const std::string line(300, 'x');
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) log.AddRaw(Utf8ToString(line));
    });
  // Destroying a std::jthread joins it, so all writes are finished before the file is read. Four
  // threads with 50 lines each give 200, and a torn or mixed line would differ from the 300 x's.
  threads.clear();
  const auto lines = Lines(Read(log.GetFilename()));
  EXPECT_EQ(lines.size(), 200u);
  for (const auto& l : lines) EXPECT_EQ(l, line);
}
