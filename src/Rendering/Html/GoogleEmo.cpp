#include "Rendering/Html/GoogleEmo.h"

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/xBase64.h"
#include "Common/xByteOrder.h"
#include "Common/xException.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "html/image/htPNG.h"

namespace qvx {

namespace {

// The search: a pair of hexadecimal or decimal references with their
// semicolons, one hexadecimal reference, a UTF-8 sequence that starts like an
// emoji, one decimal reference. The longest match wins, so a pair goes before
// its first reference.
constexpr char kEmojiPattern[] =
  R"(((&\#[xX][0-9a-fA-F]+;){2})|(&\#\d+;){2}|(&\#[xX][0-9a-fA-F]+)|((\xf0\x9f|\xe3|\xe2)[\x20-\xff]{2})|(&\#\d+))";

// The generated file of the pictures (cmake/emoji_pictures.py): records of
// code point and length (4 bytes each, little-endian) and the PNG bytes.
constexpr char16_t kPictureFile[] = u"EMOJIPICTURES";

// Upper-case hexadecimal of at least 4 digits.
std::string Hex4(unsigned Value)
{
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%04X", Value);
  return std::string(text, static_cast<std::size_t>(n));
}

// The PNG as a 32-bit bottom-up BMP with its alpha: a BITMAPV4HEADER with
// bit-field masks, the form in which readers keep the alpha channel.
RawByteString PngToBmp(std::string_view Png)
{
  html::THtBitmapData bitmap;
  if (!html::ReadPNG(TBytes(Png.begin(), Png.end()), bitmap))
    throw EConvertError(u"Emoji picture cannot be decoded");
  bitmap.Convertto32();   // a picture without alpha gets an opaque one
  bitmap.FlipVertical();  // the rows go bottom-up
  const std::uint32_t width = bitmap.Width(), height = bitmap.Height();
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(bitmap.Data().size());
  constexpr std::uint32_t kFileHeader = 14, kInfoHeader = 108;
  RawByteString bmp;
  bmp += "BM";
  AppendLE32(bmp, kFileHeader + kInfoHeader + pixelBytes);
  AppendLE32(bmp, 0);
  AppendLE32(bmp, kFileHeader + kInfoHeader);
  AppendLE32(bmp, kInfoHeader);
  AppendLE32(bmp, width);
  AppendLE32(bmp, height);  // positive: the rows go bottom-up
  AppendLE16(bmp, 1);       // planes
  AppendLE16(bmp, 32);      // bits per pixel
  AppendLE32(bmp, 3);       // BI_BITFIELDS
  AppendLE32(bmp, pixelBytes);
  AppendLE32(bmp, 2835);  // 72 dpi in pixels per metre
  AppendLE32(bmp, 2835);
  AppendLE32(bmp, 0);  // colours used
  AppendLE32(bmp, 0);  // important colours
  // 32-bit ARGB rows: blue, green, red, alpha bytes.
  for (const std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) AppendLE32(bmp, mask);
  AppendLE32(bmp, 0x73524742);   // "sRGB"
  bmp.append(36 + 3 * 4, '\0');  // end points and gamma, unused with sRGB
  bmp.append(reinterpret_cast<const char*>(bitmap.Data().data()), pixelBytes);
  return bmp;
}

// Calls Picture with the code point and PNG bytes of each record of the
// generated file, in its order; a record cut short ends the walk.
template <class F>
void ForEachPictureRecord(F Picture)
{
  const std::optional<std::string_view> file = FindResource(kPictureFile);
  if (!file) return;
  std::string_view rest = *file;
  while (rest.size() >= 8) {
    const std::uint32_t codePoint = GetLE32(rest.data());
    const std::uint32_t length = GetLE32(rest.data() + 4);
    if (length > rest.size() - 8) break;
    Picture(codePoint, rest.substr(8, length));
    rest.remove_prefix(8 + std::size_t{length});
  }
}

// The written forms of one code point, each to its decimal text.
void AddEmojiKeys(TStringStringHash& Keys, char32_t c)
{
  const std::string value = std::to_string(c);
  String units(1, static_cast<char16_t>(c));
  if (c >= 0x10000) {
    const auto high = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    const auto low = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    units = {high, low};
    Keys.SetValue("&#" + std::to_string(high) + ";&#" + std::to_string(low) + ";", value);
    Keys.SetValue("&#X" + Hex4(high) + ";&#X" + Hex4(low) + ";", value);
  }
  // The decimal key of a single unit is the code point's own decimal key below.
  Keys.SetValue(StringToUtf8(units), value);
  Keys.SetValue("&#" + value, value);
  Keys.SetValue("&#X" + Hex4(c), value);
}

}  // namespace

const TStringStringHash& EmojiKeys()
{
  // Made on first use: only pages with emoji need them, not every start.
  static const TStringStringHash keys = [] {
    TStringStringHash made(kcMatchCase);
    ForEachPictureRecord([&made](std::uint32_t CodePoint, std::string_view) { AddEmojiKeys(made, CodePoint); });
    return made;
  }();
  return keys;
}

std::optional<std::string_view> EmojiPicture(std::uint32_t CodePoint)
{
  // Indexed on first use, as the keys: a start-up that meets no emoji pays nothing.
  static const std::unordered_map<std::uint32_t, std::string_view> pictures = [] {
    std::unordered_map<std::uint32_t, std::string_view> made;
    ForEachPictureRecord([&made](std::uint32_t CodePoint, std::string_view Png) { made.emplace(CodePoint, Png); });
    return made;
  }();
  const auto it = pictures.find(CodePoint);
  if (it == pictures.end()) return std::nullopt;
  return it->second;
}

std::unique_ptr<TMemoryStream> THTMLGoogleEmo::SetEmoIcons(TStream& Stream, bool bBMP)
{
  THTMLGoogleEmo emo(bBMP);
  TMemoryStream input;
  Stream.SetPosition(0);
  input.CopyFrom(Stream, Stream.Size());
  auto output = std::make_unique<TMemoryStream>();
  TReplaceParams params;
  params.IgnoreCase = false;
  params.ReplaceProc = [&emo](TReplaceInfo& Info, RawByteString& NewPattern) { emo.EmojiReplaceProc(Info, NewPattern); };
  params.RegExp = kEmojiPattern;
  ReplaceInStream(input, *output, params);
  output->SetPosition(0);
  return output;
}

void THTMLGoogleEmo::EmojiReplaceProc(TReplaceInfo& Info, RawByteString& NewPattern)
{
  // No key is longer than a surrogate pair in hexadecimal ("&#XD83D;&#XDE00;"):
  // a longer match (a reference of a great many digits) is neither copied nor looked up.
  constexpr std::int64_t kLongestKey = 16;
  if (FPictures >= kMaxEmojiPictures || Info.ByteLength > kLongestKey) return;
  const std::string_view input = Info.InStream->Data();
  std::string match(input.substr(static_cast<std::size_t>(Info.ByteStart), static_cast<std::size_t>(Info.ByteLength)));
  if (match.size() > 2 && match.starts_with("&#"))
    for (char& c : match)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  RawByteString codePoint;
  if (!EmojiKeys().Get(match, codePoint)) return;
  NewPattern = PictureTag(codePoint);
  ++FPictures;
  const std::size_t next = static_cast<std::size_t>(Info.ByteStart + Info.ByteLength);
  Info.ByteStart = static_cast<std::int64_t>(next < input.size() && input[next] == ';' ? next + 1 : next);
}

RawByteString THTMLGoogleEmo::PictureTag(const RawByteString& CodePoint)
{
  RawByteString tag;
  if (FImages.Get(CodePoint, tag)) return tag;
  const auto codePoint = static_cast<std::uint32_t>(std::stoul(CodePoint));
  const std::optional<std::string_view> png = EmojiPicture(codePoint);
  if (!png) throw EResNotFound(u"Resource EMO" + Utf8ToString(Hex4(codePoint)) + u" not found");
  tag = std::string(R"(<img style="margin:0 0.2ex;vertical-align:middle;max-height:24px" src="data:image/)") +
        (FBmp ? "bmp" : "png") + ";base64," + EncodeBase64(FBmp ? PngToBmp(*png) : RawByteString(*png)) + "\">";
  FImages.SetValue(CodePoint, tag);
  ++FEncoded;
  return tag;
}

}  // namespace qvx
