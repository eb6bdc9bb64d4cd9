#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "html/fonts/htFontFallback.h"

using namespace html;

namespace {

// The face each character of Text gets when the chosen face covers nothing.
std::vector<std::optional<TFontLocation>> FacePerCharacter(StringView Text)
{
  const std::vector<TFaceRun> runs = SplitByFace(Text, [](char32_t) { return false; }, u"DejaVu Sans", false, false);
  std::vector<std::optional<TFontLocation>> faces(Text.size());
  for (const TFaceRun& run : runs)
    for (std::size_t i = run.Start; i < run.Start + run.Length && i < faces.size(); ++i) faces[i] = run.Face;
  return faces;
}

bool SameFace(const std::optional<TFontLocation>& A, const std::optional<TFontLocation>& B)
{
  return A && B && A->File == B->File && A->Index == B->Index;
}

}  // namespace

// U+4E2D (a CJK ideograph, WenQuanYi) and U+022D (Latin, DejaVu Sans) are
// 0x4C00 apart, so they share a slot of the answers the faces remember:
// asked in turn, each keeps its own face.
TEST(FontFallback, CharactersSharingARememberedSlotKeepTheirOwnFaces)
{
  const std::vector<std::optional<TFontLocation>> faces = FacePerCharacter(u"\u4E2D\u022D\u4E2D\u022D");
  ASSERT_EQ(faces.size(), 4u);
  ASSERT_TRUE(faces[0] && faces[1]);
  EXPECT_FALSE(SameFace(faces[0], faces[1]));
  EXPECT_TRUE(SameFace(faces[0], faces[2]));
  EXPECT_TRUE(SameFace(faces[1], faces[3]));
}
