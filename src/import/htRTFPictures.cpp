// The RTF processor's pictures and shapes: \pict groups (hex or \bin data,
// sizes, scales and types), \shppict shapes with their position, the img
// element or rendered metafile they become, shape properties and the page
// background.
#include <algorithm>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "Common/xSysUtils.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "import/base/htWordHelpers.h"
#include "import/htRTFProcessor.h"

namespace html {

namespace {

// The MIME type by the bytes' signature; a DIB (BITMAPINFOHEADER first) is
// given its file header so it is a BMP file.
String PictureType(RawByteString& Bytes)
{
  const auto starts = [&](std::string_view Signature) { return std::string_view(Bytes).starts_with(Signature); };
  if (starts("\x89PNG")) return u"image/png";
  if (starts("\xFF\xD8")) return u"image/jpeg";
  if (starts("GIF8")) return u"image/gif";
  if (!starts("BM") && Bytes.size() >= 4) {
    const auto u32 = [&](std::size_t At) {
      std::uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(Bytes[At + static_cast<std::size_t>(i)]);
      return v;
    };
    const std::uint32_t headerSize = u32(0);
    std::uint32_t colors = 0, bits = 0;
    if (headerSize >= 40 && Bytes.size() >= 36) {
      bits = static_cast<unsigned char>(Bytes[14]) | static_cast<unsigned char>(Bytes[15]) << 8;
      colors = u32(32);
    }
    if (colors == 0 && bits > 0 && bits <= 8) colors = 1u << bits;
    const std::uint64_t offset = 14 + std::uint64_t{headerSize} + std::uint64_t{std::min<std::uint32_t>(colors, 256)} * 4;
    const std::uint64_t size = 14 + Bytes.size();
    RawByteString file = "BM";
    for (const std::uint64_t v : {size, std::uint64_t{0}, offset})
      for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    Bytes.insert(0, file);
  }
  return u"image/bmp";
}

// A length scaled by a percentage stays within the longest length.
std::int64_t Scaled(std::int64_t Value, std::int64_t Scale)
{
  return std::clamp<std::int64_t>(Value * Scale / 100, 0, kMaxWordLengthTw);
}

}  // namespace

void TRTFProcessor::ReadPictureGroup(bool Shape)
{
  if (!Document.Images) {
    SkipGroup();
    return;
  }
  TRTFPicture picture;
  ShapeStyle.Clear();
  if (!Shape) {
    ReadPict(picture);
  } else {
    bool read = false;
    String word;
    while (Tokens.NextToken() && Tokens.Kind != rtkGroupEnd) {
      if (Tokens.Kind != rtkGroupStart) continue;
      if (read || !EnterGroup(word)) {
        if (read) SkipToGroupEnd();
        continue;
      }
      if (word == u"shpinst") {
        ReadShapeInstance(picture);
      } else if (word == u"pict") {
        ReadPict(picture);
        read = true;  // the picture ends the shape; its other groups are skipped
      } else {
        SkipToGroupEnd();
      }
    }
  }
  PopGroup();
  WritePicture(picture);
}

void TRTFProcessor::ReadPict(TRTFPicture& Picture)
{
  while (Tokens.NextToken()) {
    if (Tokens.Kind == rtkGroupEnd) return;
    if (Tokens.Kind == rtkGroupStart) {
      SkipToGroupEnd();
      continue;
    }
    if (Tokens.Kind == rtkText || Tokens.Kind == rtkEscapedText) {
      for (const char16_t c : Tokens.Text) {
        const int digit = c < 0x80 ? qvx::HexDigitValue(c) : -1;
        if (digit < 0) continue;
        if (Picture.PendingNibble < 0) {
          Picture.PendingNibble = digit;
        } else {
          Picture.Bytes.push_back(static_cast<char>(Picture.PendingNibble << 4 | digit));
          Picture.PendingNibble = -1;
        }
      }
      continue;
    }
    if (Tokens.Kind != rtkControlWord) continue;
    const String& word = Tokens.Text;
    const std::int64_t n = Tokens.Param;
    if (word == u"bin") {
      // The bytes follow the word; a count past the data's end stops there.
      const auto count = static_cast<std::size_t>(qvx::RTFBinBytes(n, static_cast<std::int64_t>(Tokens.End - Tokens.Cur)));
      Picture.Bytes.assign(Tokens.Data, Tokens.Cur, count);
      Tokens.Cur += count;
    } else if (word == u"picwgoal") {
      Picture.GoalWidth = ClampedWordLength(n);
    } else if (word == u"pichgoal") {
      Picture.GoalHeight = ClampedWordLength(n);
    } else if (word == u"picw") {
      Picture.Width = n;
    } else if (word == u"pich") {
      Picture.Height = n;
    } else if (word == u"picscalex") {
      Picture.ScaleX = n;
    } else if (word == u"picscaley") {
      Picture.ScaleY = n;
    } else if (word == u"emfblip") {
      Picture.Ext = u".emf";
    } else if (word == u"pngblip") {
      Picture.Ext = u".png";
    } else if (word == u"jpegblip") {
      Picture.Ext = u".jpg";
    } else if (word == u"dibitmap" || word == u"wbitmap") {
      Picture.Ext = u".bmp";
    } else if (word == u"wmetafile") {
      Picture.Ext = u".wmf";
      Picture.MapMode = static_cast<std::int32_t>(n);
    }
  }
}

void TRTFProcessor::ReadShapeInstance(TRTFPicture& Picture)
{
  String word;
  while (Tokens.NextToken() && Tokens.Kind != rtkGroupEnd) {
    if (Tokens.Kind == rtkControlWord) {
      const std::int64_t n = ClampedWordLength(Tokens.Param);
      if (Tokens.Text == u"shpleft") Picture.Left = n;
      else if (Tokens.Text == u"shptop") Picture.Top = n;
      else if (Tokens.Text == u"shpright") Picture.Right = n;
      else if (Tokens.Text == u"shpbottom") Picture.Bottom = n;
      continue;
    }
    if (Tokens.Kind != rtkGroupStart || !EnterGroup(word)) continue;
    if (word == u"sp") {
      String name, value;
      ReadShapePropertyGroup(name, value, &Picture);
      if (name == u"fBehindDocument")
        Picture.Behind = value == u"1";
      else if (!name.empty())
        ShapeStyle.SetValue(name, value);
    } else if (word == u"pict") {
      ReadPict(Picture);
    } else {
      SkipToGroupEnd();
    }
  }
}

void TRTFProcessor::WritePicture(TRTFPicture& Picture)
{
  if (Picture.Bytes.empty()) return;
  if (Picture.Ext.empty()) Picture.Ext = u".bmp";
  if (Picture.ScaleX != 0) {
    Picture.GoalWidth = Scaled(Picture.GoalWidth, Picture.ScaleX);
    Picture.Width = Scaled(Picture.Width, Picture.ScaleX);
  }
  if (Picture.ScaleY != 0) {
    Picture.GoalHeight = Scaled(Picture.GoalHeight, Picture.ScaleY);
    Picture.Height = Scaled(Picture.Height, Picture.ScaleY);
  }
  if (Picture.Width == 0) Picture.Width = Picture.GoalWidth;
  if (Picture.Height == 0) Picture.Height = Picture.GoalHeight;
  if (Picture.GoalWidth == 0 && Picture.Left >= 0 && Picture.Right >= 0) Picture.GoalWidth = Picture.Right - Picture.Left;
  if (Picture.GoalHeight == 0 && Picture.Top >= 0 && Picture.Bottom >= 0)
    Picture.GoalHeight = Picture.Bottom - Picture.Top;

  const bool placed = Picture.Left >= 0 && Picture.Top >= 0;
  const String position = placed ? u"position: absolute; left: " +
                                       qvx::IntToStr((Picture.Left - Picture.GoalWidth / 2) / 15) + u"px; top: " +
                                       qvx::IntToStr((Picture.Top - Picture.GoalHeight / 2) / 15) + u"px;"
                                 : String();
  String html;
  const bool metafile = Picture.Ext == u".emf" || Picture.Ext == u".wmf";
  const THtPictureRenderer renderer = metafile ? THtOfficeDocument::MetafileRenderer() : THtPictureRenderer();
  if (renderer) {
    // The box is the picture's own size; a hostile size is cut to a page's worth.
    const auto px = [](std::int64_t Twips) { return static_cast<int>(std::clamp<std::int64_t>(Twips / 15, 0, 32767)); };
    html = renderer(Picture.Bytes, TRect{0, 0, px(Picture.Width), px(Picture.Height)}, !Document.Images, position);
  } else {
    String type = metafile ? (Picture.Ext == u".emf" ? u"image/emf" : u"image/wmf") : PictureType(Picture.Bytes);
    html = u"<img src=\"";
    if (Document.EmbedImages) {
      html += u"data:" + type + u";base64,";
      const std::string base64 = qvx::EncodeBase64(Picture.Bytes);
      html.append(base64.begin(), base64.end());
    } else {
      html += EscapeXMLChars(Document.ImagePrefix) + qvx::IntToStr(static_cast<std::int64_t>(Pictures.size()));
      Pictures.push_back(std::move(Picture.Bytes));
    }
    html += u'"';
    if (Picture.GoalWidth != 0 && Picture.GoalHeight != 0)
      html += u" width=\"" + qvx::IntToStr(Picture.GoalWidth / 15) + u"\" height=\"" +
              qvx::IntToStr(Picture.GoalHeight / 15) + u"\"";
    if (placed) html += u" style=\"" + position + u"\"";
    html += u"/>";
  }
  if (Picture.Behind || html.empty()) return;
  Destination->AddHTML(html);
}

void TRTFProcessor::ReadShapeProperty()
{
  String name, value;
  ReadShapePropertyGroup(name, value, nullptr);
  if (name == u"fLine" && value == u"1") ShapeStyle.SetValue(u"border", u"solid black 1px");
  PopGroup();
}

// The {\sn name}{\sv value} of a {\sp} group, read through its "}". A picture
// in the value is read into Picture when one is given.
void TRTFProcessor::ReadShapePropertyGroup(String& Name, String& Value, TRTFPicture* Picture)
{
  String word;
  WalkGroup([] {},
            [&] {
              if (!EnterGroup(word)) return;
              String* target = word == u"sn" ? &Name : word == u"sv" ? &Value : nullptr;
              if (!target) {
                SkipToGroupEnd();
                return;
              }
              const auto onToken = [&] {
                if (Tokens.Kind == rtkText || Tokens.Kind == rtkEscapedText) *target += Tokens.Text;
              };
              WalkGroup(onToken,
                        [&] {
                          if (Picture && EnterGroup(word) && word == u"pict")
                            ReadPict(*Picture);
                          else if (Tokens.Kind != rtkGroupEnd)
                            SkipToGroupEnd();
                        });
            });
  Name = String(qvx::Trim(Name));
  Value = String(qvx::Trim(Value));
}

void TRTFProcessor::ReadBackground()
{
  String word;
  TRTFPicture picture;
  const auto onProperty = [&] {
    String name, value;
    ReadShapePropertyGroup(name, value, &picture);
    int color = 0;
    if (name == u"fillColor" && qvx::TryStrToInt(value, color)) {
      const auto c = static_cast<std::uint32_t>(color);
      Background = ColorToCSSHex(0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    }
  };
  // {\background {\shp {\*\shpinst {\sp ...}}}}: the picture is read and not shown.
  WalkGroup([] {},
            [&] {
              if (!EnterGroup(word)) return;
              if (word != u"shp") {
                SkipToGroupEnd();
                return;
              }
              WalkGroup([] {},
                        [&] {
                          if (!EnterGroup(word)) return;
                          if (word == u"sp") {
                            onProperty();
                          } else if (word == u"shpinst") {
                            WalkGroup([] {},
                                      [&] {
                                        if (EnterGroup(word) && word == u"sp")
                                          onProperty();
                                        else if (Tokens.Kind != rtkGroupEnd)
                                          SkipToGroupEnd();
                                      });
                          } else {
                            SkipToGroupEnd();
                          }
                        });
            });
  PopGroup();
}

}  // namespace html
