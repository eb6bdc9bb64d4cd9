/*
 * Runs ReplaceInStream over a table of inputs and compares the complete output with the expected
 * bytes. Replace turns a row into streams and parameters and picks the callback from Proc. Without
 * a callback a match is dropped; with one, the callback decides through NewPattern and ByteStart
 * whether the match is replaced or kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/xRegEx.h"
#include "Rendering/Html/StreamReplace.h"

using namespace qvx;

namespace {

// pkNone leaves the callback unset, which drops matches; pkKeep sets one that does nothing, which
// keeps them.
enum TProcKind { pkNone, pkUpper, pkKeep };

struct TReplaceCase {
  const char* Name;
  std::string Input;
  const char* RegExp;
  bool IgnoreCase;
  TProcKind Proc;
  std::string Expected;
};

std::string Replace(const TReplaceCase& Case)
{
  TMemoryStream source(Case.Input);
  // The modulo keeps the position within the stream: "plain text" starts at 3, an empty input at 3
  // % 1 = 0.
  source.SetPosition(3 % (Case.Input.size() + 1));  // the input is read from its start
  TMemoryStream dest;
  TReplaceParams params;
  params.IgnoreCase = Case.IgnoreCase;
  params.RegExp = Case.RegExp;
  if (Case.Proc == pkUpper)
    params.ReplaceProc = [](TReplaceInfo& Info, RawByteString& NewPattern) {
      NewPattern = "[" + Info.InStream->Data().substr(Info.ByteStart, Info.ByteLength) + "]";
      for (char& c : NewPattern) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      // Moving ByteStart past the match keeps the old text out of the output; pkKeep leaves it
      // alone and the match is copied.
      Info.ByteStart += Info.ByteLength;
    };
  else if (Case.Proc == pkKeep)
    params.ReplaceProc = [](TReplaceInfo&, RawByteString&) {};
  ReplaceInStream(source, dest, params);
  return dest.Data();
}

TEST(ReplaceInStream, CopiesEverythingOutsideTheMatches)
{
  // The length is given because the literal starts with a NUL, at which a plain C string would
  // end.
  const std::string binary("\0\xff\x01 a\0", 6);
  // In the last row x* matches emptily before a, before b and at the end, hence three [] around
  // two copied characters.
  const TReplaceCase cases[] = {
    {"no match, no callback", "plain text", "xyz", false, pkNone, "plain text"},
    {"no match, callback", "plain text", "xyz", false, pkUpper, "plain text"},
    {"dropped without callback", "a cat, a dog", "cat|dog", false, pkNone, "a , a "},
    {"replaced", "a cat, a dog", "cat|dog", false, pkUpper, "a [CAT], a [DOG]"},
    {"kept by the callback", "a cat, a dog", "cat|dog", false, pkKeep, "a cat, a dog"},
    {"at both ends", "cat in the middle dog", "cat|dog", false, pkUpper, "[CAT] in the middle [DOG]"},
    {"adjacent", "catdogcat", "cat|dog", false, pkUpper, "[CAT][DOG][CAT]"},
    {"bytes around", binary + "cat" + binary, "cat", false, pkUpper, binary + "[CAT]" + binary},
    {"bytes dropped", binary + "cat" + binary, "cat", false, pkNone, binary + binary},
    {"longest at the leftmost start", "abcd abc", "ab|abc|abcd", false, pkUpper, "[ABCD] [ABC]"},
    {"case matters", "Cat cat", "cat", false, pkUpper, "Cat [CAT]"},
    {"case ignored", "Cat cat", "cat", true, pkUpper, "[CAT] [CAT]"},
    {"empty input", "", "cat", false, pkUpper, ""},
    {"empty matches", "ab", "x*", false, pkUpper, "[]a[]b[]"},
  };
  for (const TReplaceCase& c : cases) EXPECT_EQ(Replace(c), c.Expected) << c.Name;
}

TEST(ReplaceInStream, RaisesOnAnExpressionThatDoesNotCompile)
{
  EXPECT_THROW(Replace({"", "text", "(unclosed", false, pkNone, ""}), ERegExError);
}

}  // namespace
