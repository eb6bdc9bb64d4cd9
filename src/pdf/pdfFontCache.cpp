#include "pdf/pdfFontCache.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "Common/xUnicode.h"
#include "html/fonts/htOTFData.h"

namespace pdf {

namespace {

// Every PDF asks again for the same few installed fonts: the bytes of the
// files read last stay, up to a budget, and are used while the file keeps its
// size and time of writing.
class TFontFileCache {
public:
  std::shared_ptr<const TFontBytes> Read(const std::string& path)
  {
    std::error_code error;
    const std::filesystem::path file(path);
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    const std::filesystem::file_time_type time =
        error ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(file, error);
    const bool known = !error;
    {
      const std::lock_guard<std::mutex> hold(FLock);
      const auto found = std::find_if(FFiles.begin(), FFiles.end(), [&](const TFile& f) { return f.Path == path; });
      if (found != FFiles.end()) {
        if (known && found->Size == size && found->Time == time) return found->Bytes;
        FKept -= found->Bytes->size();
        FFiles.erase(found);
      }
    }
    auto bytes = TFontBytes::Read(path, html::kOTFMaxFontSize);
    if (known && bytes->size() == size && size <= kBudget) {
      const std::lock_guard<std::mutex> hold(FLock);
      FFiles.insert(FFiles.begin(), {path, size, time, bytes});
      FKept += size;
      while (FKept > kBudget) {
        FKept -= FFiles.back().Bytes->size();
        FFiles.pop_back();
      }
    }
    return bytes;
  }

private:
  static constexpr std::uintmax_t kBudget = std::uintmax_t{64} << 20;
  struct TFile {
    std::string Path;
    std::uintmax_t Size;
    std::filesystem::file_time_type Time;
    std::shared_ptr<const TFontBytes> Bytes;
  };
  std::mutex FLock;
  std::vector<TFile> FFiles;  // the last read first
  std::uintmax_t FKept = 0;
};

std::atomic<std::uint64_t> programLoads{0};

// What a document reads of a face: its metrics, widths and cmap, and loca to
// check the outlines by. The outlines are a subset's, which reads the few it
// keeps from the bytes again: a glyf table of a CJK face, even read on demand,
// is tens of thousands of glyph slots.
constexpr std::uint32_t kProgramTables[] = {html::OTFTag("head"), html::OTFTag("hhea"), html::OTFTag("maxp"),
                                            html::OTFTag("hmtx"), html::OTFTag("cmap"), html::OTFTag("post"),
                                            html::OTFTag("loca")};

String StyleKey(const String& family, bool bold, bool italic)
{
  String key = qvx::AsciiLower(family);
  key += bold ? u"\1b" : u"\1r";
  key += italic ? u'i' : u'n';
  return key;
}

// The face's index in the bytes: 0 for a file of one font, the first face
// for one a collection does not have.
std::uint32_t FaceIndex(std::span<const std::uint8_t> file, std::uint32_t face)
{
  const std::uint32_t faces = html::TOTFFont::CollectionFaceCount(file);
  return face < faces ? face : 0;
}

}  // namespace

std::shared_ptr<const TFontBytes> ReadFontFileBytes(const std::string& path)
{
  static TFontFileCache cache;
  return cache.Read(path);
}

std::shared_ptr<const TFontBytes> FaceOfCollection(std::shared_ptr<const TFontBytes> file, std::uint32_t face)
{
  if (html::TOTFFont::CollectionFaceCount(*file) == 0) return file;
  html::TOTFFont font;
  font.RawKerning = true;  // passed on, never laid out here
  font.KeepCFF = true;
  font.KeepDates = true;  // the face as the collection holds it, the same every run
  font.LoadFromBytes(*file, FaceIndex(*file, face));
  return std::make_shared<const TFontBytes>(font.SaveToBytes());
}

// ---- TPdfFontProgram

TPdfFontProgram::TPdfFontProgram(std::shared_ptr<const TFontBytes> bytes, std::uint32_t face)
    : FBytes(std::move(bytes)), FFace(FaceIndex(*FBytes, face))
{
  FFont.RawKerning = true;      // shaping is HarfBuzz's
  FFont.KeepCFF = true;         // a CFF font is embedded whole, as OpenType
  FFont.OnlyTables = kProgramTables;
  FFont.LoadFromBytes(*FBytes, FFace);
  // Checked now, so that a subset of a face drawn with can always be cut.
  const html::TOTFTableRec* glyf = FFont.TableRec(html::OTFTag("glyf"));
  if (glyf && FFont.loca && !html::TOTFGlyphTable::OutlinesFit(FFont.loca->Offsets, FFont.maxp->numGlyphs, glyf->length))
    throw html::EHtFontException(u"Font table 'glyf' does not fit its loca offsets");
  programLoads.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t TPdfFontProgram::Loads()
{
  return programLoads.load(std::memory_order_relaxed);
}

// ---- TPdfFontCache

TPdfFontCache& TPdfFontCache::Shared()
{
  static TPdfFontCache cache;
  return cache;
}

std::vector<String> TPdfFontCache::Families()
{
  {
    const std::lock_guard<std::mutex> hold(FLock);
    if (FFamilies) return *FFamilies;
  }
  std::vector<String> names = html::SystemFontFamilies();
  for (const String& windowsName : {String(u"Arial"), String(u"Times New Roman"), String(u"Courier New")})
    if (std::find(names.begin(), names.end(), windowsName) == names.end() && Locate(windowsName, false, false))
      names.push_back(windowsName);
  const std::lock_guard<std::mutex> hold(FLock);
  if (!FFamilies) FFamilies = std::move(names);
  return *FFamilies;
}

std::optional<html::TFontLocation> TPdfFontCache::Locate(const String& family, bool bold, bool italic)
{
  const String key = StyleKey(family, bold, italic);
  {
    const std::lock_guard<std::mutex> hold(FLock);
    if (const auto found = FLocations.find(key); found != FLocations.end()) return found->second;
  }
  auto location = html::LocateSystemFont(family, bold, italic);
  const std::lock_guard<std::mutex> hold(FLock);
  return FLocations.try_emplace(key, std::move(location)).first->second;
}

String TPdfFontCache::Resolve(const String& family)
{
  const String key = qvx::AsciiLower(family);
  {
    const std::lock_guard<std::mutex> hold(FLock);
    if (const auto found = FResolved.find(key); found != FResolved.end()) return found->second;
  }
  const auto resolved = html::ResolveSystemFont(family, 400, false);
  String name = resolved ? resolved->Family : String();
  const std::lock_guard<std::mutex> hold(FLock);
  return FResolved.try_emplace(key, std::move(name)).first->second;
}

std::shared_ptr<const TPdfFontProgram> TPdfFontCache::Program(const std::string& path, int face)
{
  const std::string key = path + '\0' + std::to_string(face);
  // Read and parsed under the lock: two threads asking for one font parse it once.
  const std::lock_guard<std::mutex> hold(FLock);
  const std::shared_ptr<const TFontBytes> file = ReadFontFileBytes(path);
  const auto found =
      std::find_if(FPrograms.begin(), FPrograms.end(), [&](const auto& entry) { return entry.first == key; });
  if (found != FPrograms.end()) {
    if (found->second.File == file) return found->second.Program;
    FPrograms.erase(found);  // the file changed
  }
  std::shared_ptr<const TPdfFontProgram> program;
  try {
    program = std::make_shared<const TPdfFontProgram>(file, static_cast<std::uint32_t>(std::max(face, 0)));
  } catch (const html::EHtFontException&) {
    return nullptr;  // a damaged font file is a missing family
  }
  if (FPrograms.size() >= kMaxPrograms) FPrograms.erase(FPrograms.begin());
  FPrograms.emplace_back(key, TProgram{file, program});
  return program;
}

}  // namespace pdf
