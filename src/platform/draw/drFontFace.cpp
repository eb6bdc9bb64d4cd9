#include "platform/draw/drFontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <fstream>

#include "Common/xUnicode.h"
#include "html/fonts/htOTFData.h"

namespace qvx::draw {

namespace {

// Larger files are refused before they are read: no real font comes near it.
constexpr std::streamoff kMaxFontFileSize = 64 * 1024 * 1024;

bool OffInEditor(std::uint32_t tag)
{
  return tag == FeatureTag("kern") || tag == FeatureTag("liga") || tag == FeatureTag("clig");
}

[[noreturn]] void RefuseFont(const char* why)
{
  throw html::EHtFontException(u"The font cannot be used: " + Utf8ToString(why));
}

}  // namespace

std::uint32_t FeatureTag(std::string_view tag)
{
  return hb_tag_from_string(tag.data(), static_cast<int>(tag.size()));
}

const std::vector<TFontFeature>& DefaultFontFeatures()
{
  static const std::vector<TFontFeature> features{{FeatureTag("kern"), 1}, {FeatureTag("liga"), 1}, {FeatureTag("clig"), 1},
                                                  {FeatureTag("calt"), 1}, {FeatureTag("ccmp"), 1}, {FeatureTag("lnum"), 0},
                                                  {FeatureTag("pnum"), 0}, {FeatureTag("onum"), 0}, {FeatureTag("tnum"), 0},
                                                  {FeatureTag("locl"), 0}};
  return features;
}

TFontFace::TFontFace(TBytes bytes)
    : FBytes(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
{
}

TFontFace::~TFontFace()
{
  if (FShaper) hb_font_destroy(FShaper);
  if (FFace) FT_Done_Face(FFace);
  if (FLibrary) FT_Done_FreeType(FLibrary);
}

std::shared_ptr<const TFontFace> TFontFace::FromBytes(TBytes bytes, int index)
{
  std::shared_ptr<TFontFace> face(new TFontFace(std::move(bytes)));
  face->Open(index);
  return face;
}

std::shared_ptr<const TFontFace> TFontFace::FromFile(const std::string& path, int index)
{
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) RefuseFont("the file cannot be opened");
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kMaxFontFileSize) RefuseFont("the file size is out of range");
  TBytes bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) RefuseFont("the file cannot be read");
  return FromBytes(std::move(bytes), index);
}

void TFontFace::Open(int index)
{
  if (FT_Init_FreeType(&FLibrary) != 0) RefuseFont("FreeType does not start");
  if (FT_New_Memory_Face(FLibrary, reinterpret_cast<const FT_Byte*>(FBytes.constData()), static_cast<FT_Long>(FBytes.size()), index, &FFace) != 0)
    RefuseFont("FreeType does not read the data");
  if (!FT_IS_SCALABLE(FFace) || FFace->units_per_EM == 0) RefuseFont("the face has no outlines");
  FFamily = FFace->family_name ? Utf8ToString(FFace->family_name) : String();
  FBold = (FFace->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  FItalic = (FFace->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  FMetrics.UnitsPerEm = FFace->units_per_EM;
  FMetrics.LineSpacing = FFace->height;
  FMetrics.FixedPitch = FT_IS_FIXED_WIDTH(FFace);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    FMetrics.CellAscent = os2->usWinAscent;
    FMetrics.CellDescent = os2->usWinDescent;
  } else {
    FMetrics.CellAscent = FFace->ascender;
    FMetrics.CellDescent = -FFace->descender;
  }
  hb_blob_t* blob = hb_blob_create(FBytes.constData(), static_cast<unsigned>(FBytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index));
  hb_blob_destroy(blob);
  FShaper = hb_font_create(face);
  hb_face_destroy(face);
  // Positions come back in design units; Shape scales them to the size asked.
  hb_font_set_scale(FShaper, FMetrics.UnitsPerEm, FMetrics.UnitsPerEm);
}

TShapedRun TFontFace::Shape(StringView text, float pixelSize, const TShapeOptions& options) const
{
  TShapedRun run;
  if (text.empty()) return run;
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                      static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_direction(buffer, options.RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  const std::vector<TFontFeature>& chosen = options.Features ? *options.Features : DefaultFontFeatures();
  std::vector<hb_feature_t> features;
  features.reserve(chosen.size());
  for (const TFontFeature& f : chosen) {
    const bool off = !options.Features && options.EditorMode && OffInEditor(f.Tag);
    features.push_back({f.Tag, off ? 0u : f.Value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  }
  hb_shape(FShaper, buffer, features.data(), static_cast<unsigned>(features.size()));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
  const float unit = pixelSize / static_cast<float>(FMetrics.UnitsPerEm);
  run.Glyphs.reserve(count);
  run.Advances.reserve(count);
  run.Offsets.reserve(count);
  run.Clusters.reserve(count);
  hb_position_t total = 0;
  for (unsigned i = 0; i < count; ++i) {
    run.Glyphs.push_back(info[i].codepoint);
    run.Clusters.push_back(info[i].cluster);
    const float advance = static_cast<float>(pos[i].x_advance) * unit;
    run.Advances.push_back(advance);
    run.Offsets.push_back({static_cast<float>(pos[i].x_offset) * unit, -static_cast<float>(pos[i].y_offset) * unit});
    total += pos[i].x_advance;
  }
  run.Width = static_cast<float>(total) * unit;
  hb_buffer_destroy(buffer);
  return run;
}

QRawFont TFontFace::RawFont(float pixelSize) const
{
  return QRawFont(FBytes, pixelSize, QFont::PreferNoHinting);
}

}  // namespace qvx::draw
