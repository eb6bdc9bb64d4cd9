#include "platform/draw/drFontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>

#include "Common/xUnicode.h"
#include "html/fonts/htFontFallback.h"
#include "html/fonts/htOTFData.h"
#include "platform/draw/drApplication.h"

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

FT_Library FreeType()
{
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) RefuseFont("FreeType does not start");
    return made;
  }();
  return library;
}

// FreeType's library is not safe to use from two threads at once.
std::mutex& FreeTypeLock()
{
  static std::mutex lock;
  return lock;
}

// An installed font file mapped read-only and kept mapped for the process:
// a conversion touches only the pages of the tables and glyphs it uses (where
// reading the file whole costs a page fault for every page of it), and a face
// made again of the same file maps nothing new. Installed files are only as
// many as fonts are installed, and every QRawFont made of the bytes may live
// as long as it likes. Empty when the file cannot be mapped.
QByteArray MappedFontFile(const std::string& path)
{
  static std::mutex lock;
  static std::map<std::string, QByteArray> mapped;
  const std::lock_guard guard(lock);
  if (const auto found = mapped.find(path); found != mapped.end()) return found->second;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  void* view = MAP_FAILED;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= kMaxFontFileSize)
    view = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (view == MAP_FAILED) return {};
  return mapped[path] = QByteArray::fromRawData(static_cast<const char*>(view), static_cast<qsizetype>(info.st_size));
}

// The installed faces fallback takes, kept for the process: there are only
// as many as fonts are installed, and shaped runs point at them.
const TFontFace* FallbackFace(const html::TFontLocation& location)
{
  static std::mutex lock;
  static std::map<std::pair<std::string, int>, std::shared_ptr<const TFontFace>> faces;
  const std::lock_guard guard(lock);
  std::shared_ptr<const TFontFace>& kept = faces[{location.File, location.Index}];
  if (!kept) {
    try {
      kept = TFontFace::Installed(location);
    } catch (const html::EHtFontException&) {
      faces.erase({location.File, location.Index});
      return nullptr;  // an unreadable installed font: the chosen face shows .notdef
    }
  }
  return kept.get();
}

}  // namespace

const TFontFace& FaceOfGlyph(const TShapedRun& run, std::size_t i)
{
  const auto after = std::upper_bound(run.Faces.begin(), run.Faces.end(), i,
                                      [](std::size_t glyph, const TFaceSpan& span) { return glyph < span.FirstGlyph; });
  return *std::prev(after)->Face;
}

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

TFontFace::TFontFace(QByteArray bytes) : FBytes(std::move(bytes)) {}

TFontFace::~TFontFace()
{
  if (FShaper) hb_font_destroy(FShaper);
}

std::shared_ptr<const TFontFace> TFontFace::Make(QByteArray bytes, int index)
{
  std::shared_ptr<TFontFace> face(new TFontFace(std::move(bytes)));
  face->Open(index);
  return face;
}

std::shared_ptr<const TFontFace> TFontFace::FromBytes(TBytes bytes, int index)
{
  return Make(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), index);
}

std::shared_ptr<const TFontFace> TFontFace::FromFile(const std::string& path, int index)
{
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) RefuseFont("the file cannot be opened");
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kMaxFontFileSize) RefuseFont("the file size is out of range");
  // Read straight into the one buffer every reader of the face shares.
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  in.seekg(0);
  if (!in.read(bytes.data(), size)) RefuseFont("the file cannot be read");
  return Make(std::move(bytes), index);
}

std::shared_ptr<const TFontFace> TFontFace::Installed(const html::TFontLocation& location)
{
  static std::mutex lock;
  static std::map<std::pair<std::string, int>, std::weak_ptr<const TFontFace>> faces;
  const std::lock_guard guard(lock);
  std::weak_ptr<const TFontFace>& cached = faces[{location.File, location.Index}];
  std::shared_ptr<const TFontFace> face = cached.lock();
  if (!face) {
    const QByteArray bytes = MappedFontFile(location.File);
    face = bytes.isEmpty() ? FromFile(location.File, location.Index) : Make(bytes, location.Index);
    cached = face;
  }
  return face;
}

void TFontFace::Open(int index)
{
  {
    // One FreeType library for every face; it reads the names and metrics
    // here and is done with the face before it is shared.
    const std::lock_guard guard(FreeTypeLock());
    FT_Face ft = nullptr;
    if (FT_New_Memory_Face(FreeType(), reinterpret_cast<const FT_Byte*>(FBytes.constData()),
                           static_cast<FT_Long>(FBytes.size()), index, &ft) != 0)
      RefuseFont("FreeType does not read the data");
    const std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> owned(ft, &FT_Done_Face);
    if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) RefuseFont("the face has no outlines");
    FFamily = ft->family_name ? Utf8ToString(ft->family_name) : String();
    FBold = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    FItalic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    FMetrics.UnitsPerEm = ft->units_per_EM;
    FMetrics.LineSpacing = ft->height;
    FMetrics.FixedPitch = FT_IS_FIXED_WIDTH(ft);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      FMetrics.CellAscent = os2->usWinAscent;
      FMetrics.CellDescent = os2->usWinDescent;
    } else {
      FMetrics.CellAscent = ft->ascender;
      FMetrics.CellDescent = -ft->descender;
    }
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

bool TFontFace::HasCharacter(char32_t c) const
{
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(FShaper, c, &glyph) && glyph != 0;
}

TShapedRun TFontFace::Shape(StringView text, float pixelSize, const TShapeOptions& options) const
{
  TShapedRun run;
  if (text.empty()) return run;
  std::vector<html::TFaceRun> pieces =
      html::SplitByFace(text, [this](char32_t c) { return HasCharacter(c); }, FFamily, FBold, FItalic);
  // Right to left, the pieces follow each other from the right.
  if (options.RTL) std::reverse(pieces.begin(), pieces.end());
  double width = 0;
  for (const html::TFaceRun& piece : pieces) {
    const TFontFace* face = piece.Face ? FallbackFace(*piece.Face) : this;
    if (!face) face = this;
    if (run.Faces.empty() || run.Faces.back().Face != face) run.Faces.push_back({run.Glyphs.size(), face});
    const std::int64_t units = face->ShapeRange(text, piece.Start, piece.Length, pixelSize, options, run);
    width += static_cast<double>(units) * pixelSize / face->FMetrics.UnitsPerEm;
  }
  run.Width = static_cast<float>(width);
  return run;
}

std::int64_t TFontFace::ShapeRange(StringView text, std::size_t start, std::size_t length, float pixelSize,
                                   const TShapeOptions& options, TShapedRun& run) const
{
  hb_buffer_t* buffer = hb_buffer_create();
  // The whole text goes in as context; clusters count from its start.
  hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()), static_cast<int>(text.size()),
                      static_cast<unsigned>(start), static_cast<int>(length));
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
  run.Glyphs.reserve(run.Glyphs.size() + count);
  run.Advances.reserve(run.Advances.size() + count);
  run.Offsets.reserve(run.Offsets.size() + count);
  run.Clusters.reserve(run.Clusters.size() + count);
  // A long run of wide glyphs passes 2^31 design units.
  std::int64_t total = 0;
  for (unsigned i = 0; i < count; ++i) {
    run.Glyphs.push_back(info[i].codepoint);
    run.Clusters.push_back(info[i].cluster);
    run.Advances.push_back(static_cast<float>(pos[i].x_advance) * unit);
    run.Offsets.push_back({static_cast<float>(pos[i].x_offset) * unit, -static_cast<float>(pos[i].y_offset) * unit});
    total += pos[i].x_advance;
  }
  hb_buffer_destroy(buffer);
  return total;
}

QByteArray TFontFace::Table(std::uint32_t tag) const
{
  hb_blob_t* blob = hb_face_reference_table(hb_font_get_face(FShaper), tag);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  QByteArray res(data, static_cast<qsizetype>(length));
  hb_blob_destroy(blob);
  return res;
}

QRawFont TFontFace::RawFont(float pixelSize) const
{
  RequireGuiApplication();
  return QRawFont(FBytes, pixelSize, QFont::PreferNoHinting);
}

// --- TRawFonts ---

TRawFonts::TRawFonts(std::shared_ptr<const TFontFace> face, float pixelSize)
    : FFace(std::move(face)), FPixelSize(pixelSize)
{
}

const QRawFont& TRawFonts::Of(const TFontFace& face)
{
  if (&face == FFace.get()) {
    if (!FMain) FMain = face.RawFont(FPixelSize);
    return *FMain;
  }
  for (const auto& [known, raw] : FFallbacks)
    if (known == &face) return raw;
  return FFallbacks.emplace_back(&face, face.RawFont(FPixelSize)).second;
}

}  // namespace qvx::draw
