#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <string>
#include <vector>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "Rendering/Html/GoogleEmo.h"
#include "support/Linearity.h"

using namespace qvx;

namespace {

constexpr char kTagStart[] = R"(<img style="margin:0 0.2ex;vertical-align:middle;max-height:24px" src="data:image/)";

std::string SetEmoIcons(const std::string& Page, bool Bmp = false)
{
  TMemoryStream input(Page);
  input.SetPosition(input.Size());  // the whole stream counts, wherever it stands
  const auto output = THTMLGoogleEmo::SetEmoIcons(input, Bmp);
  EXPECT_EQ(output->Position(), 0);
  return output->Data();
}

std::string PictureOf(std::uint32_t CodePoint)
{
  const auto png = EmojiPicture(CodePoint);
  return png ? std::string(*png) : std::string();
}

std::string GrinningFaceTag()
{
  return std::string(kTagStart) + "png;base64," + EncodeBase64(PictureOf(0x1F600)) + "\">";
}

std::size_t CountOf(const std::string& Text, const std::string& Part)
{
  std::size_t n = 0;
  for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

TEST(EmojiPictures, AreSquarePngsOfTheRegisteredCodePointsOnly)
{
  // The registered ranges and the later emoji blocks (U+1F9D0, U+1FAE0).
  for (const std::uint32_t codePoint : {0x1F600u, 0x2702u, 0x1F680u, 0x1F9D0u, 0x1FAE0u}) {
    const std::string png = PictureOf(codePoint);
    ASSERT_GT(png.size(), 24u) << std::hex << codePoint;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x30\0\0\0\x30", 8)) << "48 x 48";
  }
  // A code point the font has but the ranges leave out (the trade mark sign,
  // text in mail) is not carried.
  EXPECT_FALSE(EmojiPicture(0x2122));
}

TEST(Emoji, EveryWrittenFormOfOneEmojiBecomesTheSamePictureTag)
{
  const std::string tag = GrinningFaceTag();
  ASSERT_GT(tag.size(), 1000u);
  for (const std::string form : {"&#x1f600;", "&#X1F600;", "&#x1F600", "&#128512;", "&#128512", "&#55357;&#56832;",
                                 "&#xD83D;&#xDE00;", "&#xd83d;&#xde00;", "\xF0\x9F\x98\x80"})
    EXPECT_EQ(SetEmoIcons("<p>" + form + "</p>"), "<p>" + tag + "</p>") << form;
}

TEST(Emoji, ReferencesWithoutPictureStay)
{
  ASSERT_FALSE(EmojiPicture(0x2703));  // inside a registered range, not in the font
  for (const std::string page : {"&#65;", "&#x41;", "&#128512;&#65;", "&#65;&#128512;", "&#9987;", "&#x2703;",
                                 "\xE2\x9C\x83",
                                 "&#", "&#x;", "\xE2\x80\x99 quote", "&#0128512;"})
    EXPECT_EQ(SetEmoIcons(page), page) << page;
}

TEST(Emoji, BmpPicturesKeepTheirAlpha)
{
  const std::string page = SetEmoIcons("&#x1f600;", true);
  const std::string start = std::string(kTagStart) + "bmp;base64,";
  ASSERT_TRUE(page.starts_with(start));
  const std::string base64 = page.substr(start.size(), page.size() - start.size() - 2);
  const RawByteString bmp = DecodeBase64(base64);
  ASSERT_TRUE(bmp.starts_with("BM"));
  const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bmp.data()), static_cast<int>(bmp.size()), "BMP");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 48);
  EXPECT_EQ(image.height(), 48);
  EXPECT_TRUE(image.hasAlphaChannel());
  for (const auto& [x, y] : {std::pair{0, 0}, {47, 0}, {0, 47}, {47, 47}}) EXPECT_EQ(qAlpha(image.pixel(x, y)), 0);
  // The face is opaque and yellow, so the rows are not upside down or in the wrong order of colours.
  const QRgb centre = image.pixel(24, 14);
  EXPECT_EQ(qAlpha(centre), 255);
  EXPECT_GT(qRed(centre), 200);
  EXPECT_LT(qBlue(centre), 100);
}

TEST(Emoji, OnePageEncodesEachPictureOnce)
{
  THTMLGoogleEmo emo(false);
  TMemoryStream input(std::string("&#128512;&#128512;"));
  TMemoryStream output;
  std::vector<RawByteString> tags;
  for (const std::int64_t start : {0, 9}) {
    TReplaceInfo info{&input, &output, start, 8};
    RawByteString tag;
    emo.EmojiReplaceProc(info, tag);
    EXPECT_EQ(info.ByteStart, start + 9);  // the semicolon goes with the reference
    tags.push_back(tag);
  }
  EXPECT_EQ(tags[0], GrinningFaceTag());
  EXPECT_EQ(tags[1], tags[0]);
  EXPECT_EQ(emo.PicturesEncoded(), 1u);

  std::string page, expected;
  for (int i = 0; i < 500; ++i) {
    page += "&#128512; ";
    expected += GrinningFaceTag() + " ";
  }
  EXPECT_EQ(SetEmoIcons(page), expected);
}

TEST(Emoji, AtMost2000EmojiOfOnePageBecomePictures)
{
  std::string page;
  for (std::size_t i = 0; i <= kMaxEmojiPictures; ++i) page += "\xF0\x9F\x98\x80";
  const std::string result = SetEmoIcons(page + "&#128512;");
  EXPECT_EQ(CountOf(result, "<img "), kMaxEmojiPictures);
  EXPECT_TRUE(result.ends_with(GrinningFaceTag() + "\xF0\x9F\x98\x80&#128512;"));
}

TEST(Emoji, HostilePagesTakeLinearTime)
{
  // (Emoji past the cap: AtMost2000EmojiOfOnePageBecomePictures.)
  // Each unit is matched, or starts a match that fails late.
  const std::vector<std::string> units = {"&#1", "&#x", "&#12;&#x", "\xE2", "\xE2\x80", "&#128512;&#65;"};
  for (const std::string& unit : units) {
    const auto work = [&unit](int n) {
      std::string page;
      for (int i = 0; i < n; ++i) page += unit;
      SetEmoIcons(page);
    };
    // Pages of 16 KB and more, so that caches and allocation weigh alike in both runs.
    EXPECT_TRUE(qvx::testing::GrowsLinearly(work, static_cast<int>(16384 / unit.size()))) << unit;
  }
  // One reference of a great many digits: mostly copying, so pages beyond the caches.
  const auto digits = [](int n) { SetEmoIcons("&#" + std::string(n, '7') + ";&#x" + std::string(n, 'f')); };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(digits, 262144));
}

}  // namespace
