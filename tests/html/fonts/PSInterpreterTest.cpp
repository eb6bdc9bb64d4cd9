#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "html/fonts/htFontUnits.h"
#include "html/fonts/htPSInterpreter.h"
#include "support/CFFFixture.h"
#include "support/Linearity.h"

using namespace html;
namespace cff = qvx::testing::cff;

namespace {

TBytes Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Runs a program; the stack after it, as text forms bottom first.
std::vector<std::string> RunProgram(std::string_view program)
{
  TPSProcessor ps(Bytes(program));
  ps.Run();
  std::vector<std::string> texts;
  for (const IPSStackItem& item : ps.Stack.Items()) texts.push_back(item->TextForm());
  return texts;
}

std::string RunError(std::string_view program)
{
  try {
    TPSProcessor ps(Bytes(program));
    ps.Run();
  } catch (const EPSException& e) {
    return qvx::StringToUtf8(e.Message());
  } catch (const EHtFontException& e) {
    return qvx::StringToUtf8(e.Message());
  }
  return "no error";
}

using Stack = std::vector<std::string>;

TEST(PSInterpreterTest, ProgramsLeaveTheirResults)
{
  const struct {
    const char* Program;
    Stack Expected;
  } cases[] = {
      {"/a 1 def a", {}},  // only procedures and arrays run when their name is executed
      {"/p {1 2 add} def p", {"3"}},
      {"/A /B /C 3 1 roll", {"C", "A", "B"}},
      {"/A /B /C 3 -1 roll", {"B", "C", "A"}},
      {"1 1 3 {} for", {"1", "2", "3"}},
      {"3 -1 1 {} for", {"3", "2", "1"}},
      {"0.123456789", {"0.1235"}},
      {"/x 5 def currentdict /x known", {"true"}},
      {"1 2 3 2 copy", {"1", "2", "3", "2", "3"}},
      {"/q {{7} {8} ifelse} def true q false q", {"7", "8"}},
      {"(ab\\101) 1 2 exch", {"abA", "2", "1"}},
      {"<4142 4> 5 array 2 get", {"AB@", "0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunProgram(c.Program), c.Expected) << c.Program;
}

TEST(PSInterpreterTest, NumbersKeepSevenFractionDigitsAndNoPowerFrom38)
{
  TPSProcessor ps(Bytes("0.123456789 1e38 2.5e2 [1 2 3]"));
  ps.Run();
  ASSERT_EQ(ps.Stack.Count(), 4u);
  const IPSStackItem array = ps.Stack.Pop();
  EXPECT_EQ(array->Kind, TPSKind::Array);
  EXPECT_EQ(array->Elements.size(), 3u);
  EXPECT_DOUBLE_EQ(ps.Stack.Pop()->Number, 250);
  EXPECT_DOUBLE_EQ(ps.Stack.Pop()->Number, 1);  // the mantissa of 1e38
  EXPECT_DOUBLE_EQ(ps.Stack.Pop()->Number, 0.1234567);
}

TEST(PSInterpreterTest, ErrorsHaveTheirTexts)
{
  const struct {
    const char* Program;
    const char* Message;
  } cases[] = {
      {"]", "Array end without start"},
      {"}", "Proc end witjout start"},
      {"frobnicate", "Unknown command frobnicate"},
      {"1 exec", "Execution of non-proc"},
      {"/F findfont", "Font F not found in FontDict"},
      {"1 2 get", "Get from incorrect type"},
      {"[1] cvi", "CVI on incorrect type"},
      {"pop", "Pop from empty PS stack"},
      {"1 5 index", "PS stack index out of bounds"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunError(c.Program), c.Message) << c.Program;
}

// The bounds the interpreter keeps: each of these raised an assertion, ran
// without end or grew without bound before. Each ends by the bound its message
// names (operations run, bytes made, depth), so no clock is needed to see it ends.
TEST(PSInterpreterTest, HostileProgramsEndWithAnError)
{
  const struct {
    const char* Program;
    const char* Message;
  } cases[] = {
      {"/p {p} def p", "PS program nests too deeply"},
      {"1000000000 array", "PS object too large"},
      {"1000000000 string", "PS object too large"},
      {"1000000000 dict", "PS object too large"},
      {"0 0 1 {} for", "for with increment 0"},
      {"0 1 100000000 {pop} for", "PS program runs too long"},
      {"3 array 5 get", "get beyond the array"},
      {"3 array 5 1 put", "put beyond the array"},
      {"end", "end without begin"},
      {"0 1 100000 {pop 1 dict begin} for", "PS dictionary stack overflow"},
      {"0 1 100000 {} for", "PS stack overflow"},
      {"0 1 1000 {pop 1000000 string pop} for", "PS program allocates too much"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunError(c.Program), c.Message) << c.Program;
  // Brackets nest no deeper than procedure calls.
  EXPECT_EQ(RunError(std::string(1000, '{')), "PS program nests too deeply");
}

TEST(PSInterpreterTest, CalculatorFunctionIsEvaluatedByItsProcedure)
{
  TPSProcessor ps(Bytes("{dup mul}"));
  ps.Run();
  const IPSStackItem procedure = ps.Stack.Pop();
  for (const double input : {0.5, 3.0}) {
    ps.ClearStack();
    ps.Stack.PushNumber(input);
    ps.ExecuteArray(procedure);
    EXPECT_DOUBLE_EQ(ps.Stack.Pop()->Number, input * input);
  }
}

TBytes EExecProgram(const std::string& inner, const std::string& trailer, const std::string& after)
{
  TBytes program = Bytes("mark currentfile eexec\n");
  const TBytes cipher = cff::Encrypt(Bytes("abcd" + inner), 55665);
  program.insert(program.end(), cipher.begin(), cipher.end());
  cff::Append(program, trailer + after);
  return program;
}

TEST(PSInterpreterTest, EExecSectionEndsAtItsZerosAndTheProgramGoesOn)
{
  TPSProcessor ps(EExecProgram("/inner {42} def", std::string(512, '0'), "\ncleartomark inner"));
  ps.Run();
  ASSERT_EQ(ps.Stack.Count(), 1u);
  EXPECT_DOUBLE_EQ(ps.Stack.Pop()->Number, 42);
}

// 511 zeros and one other byte, over and over, are encrypted data: each byte is
// looked at a bounded number of times, not 512 times.
TEST(PSInterpreterTest, EExecDataOfZeroRunsIsReadInLinearTime)
{
  const auto work = [](int blocks) {
    std::string data;
    for (int i = 0; i < blocks; ++i) data += std::string(511, '0') + "x";
    TPSProcessor ps(EExecProgram("", data, ""));
    try {
      ps.Run();
    } catch (const qvx::Exception&) {
      // the decrypted bytes are noise: an error is fine, the time is what counts
    }
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(work, 64));
}

TEST(PSInterpreterTest, FontProgramGivesItsDictionariesAndDecryptedCharStrings)
{
  html::InitFontUnits();
  const TBytes charstring = cff::CharString({cff::N(0), cff::N(500), cff::Op(13), cff::Op(14)});
  TPSProcessor ps(cff::BuildType1({{"A", charstring}}, {cff::CharString({cff::Op(11)})}));
  ps.LoadFont();
  EXPECT_EQ(ps.EncodingName, "WinAnsiEncoding");  // StandardEncoding
  EXPECT_EQ(ps.FontName, "Test");
  ASSERT_TRUE(ps.CharStrings && ps.Subrs && ps.FontInfo);
  ASSERT_EQ(ps.CharStrings->Items().size(), 1u);
  const auto bytes = ps.CharStrings->Items()[0].Value->StringBytes();
  EXPECT_EQ(TBytes(bytes.begin(), bytes.end()), charstring);
  ASSERT_EQ(ps.Subrs->Items.size(), 1u);
  EXPECT_EQ(ps.Subrs->Items[0]->StringBytes().size(), 1u);
  EXPECT_DOUBLE_EQ(ps.FontInfo->Number("ItalicAngle", 0), -12);
}

}  // namespace
