#include "html/fonts/htFontFallback.h"

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "Common/xUnicode.h"

namespace html {

namespace {

// The installed sfnt faces fontconfig sorts after a family, each with the
// characters it has.
class TSortedFaces {
public:
  struct TEntry {
    TFontLocation Location;
    FcCharSet* Characters;
  };

  TSortedFaces(const String& family, bool bold, bool italic)
  {
    const std::string utf8 = qvx::StringToUtf8(family);
    FcPattern* request = FcPatternCreate();
    FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    FcPatternAddInteger(request, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(request, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    // Trimmed: only faces that add characters to those before them.
    FcFontSet* sorted = FcFontSort(nullptr, request, FcTrue, nullptr, &result);
    FcPatternDestroy(request);
    if (!sorted) return;
    for (int i = 0; i < sorted->nfont; ++i) {
      FcPattern* face = sorted->fonts[i];
      FcChar8 *file = nullptr, *name = nullptr, *format = nullptr;
      FcCharSet* characters = nullptr;
      FcBool scalable = FcFalse;
      int index = 0;
      if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch ||
          FcPatternGetString(face, FC_FAMILY, 0, &name) != FcResultMatch ||
          FcPatternGetCharSet(face, FC_CHARSET, 0, &characters) != FcResultMatch ||
          FcPatternGetBool(face, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
        continue;
      // Outlines the faces and the PDF writer read: TrueType and OpenType (CFF).
      if (FcPatternGetString(face, FC_FONTFORMAT, 0, &format) != FcResultMatch) continue;
      const std::string_view kind = reinterpret_cast<const char*>(format);
      if (kind != "TrueType" && kind != "CFF") continue;
      FcPatternGetInteger(face, FC_INDEX, 0, &index);
      FEntries.push_back({{reinterpret_cast<const char*>(file), index & 0xFFFF,
                           qvx::Utf8ToString(reinterpret_cast<const char*>(name))},
                          FcCharSetCopy(characters)});
    }
    FcFontSetDestroy(sorted);
  }

  ~TSortedFaces()
  {
    for (const TEntry& entry : FEntries) FcCharSetDestroy(entry.Characters);
  }
  TSortedFaces(const TSortedFaces&) = delete;
  TSortedFaces& operator=(const TSortedFaces&) = delete;

  // The first face that has the character; -1 when none has it. A text asks
  // for the same few characters again and again, and a character no early
  // face has (CJK behind the Latin faces) is tested against each of them: the
  // answers are remembered, one a slot.
  int Find(char32_t c) const
  {
    std::atomic<std::uint64_t>& slot = FAnswers[c % kAnswerSlots];
    const std::uint64_t known = slot.load(std::memory_order_relaxed);
    if (known >> 32 == static_cast<std::uint64_t>(c) + 1) return static_cast<std::int32_t>(known & 0xFFFFFFFF);
    int face = -1;
    for (std::size_t i = 0; i < FEntries.size(); ++i)
      if (FcCharSetHasChar(FEntries[i].Characters, c)) {
        face = static_cast<int>(i);
        break;
      }
    slot.store((static_cast<std::uint64_t>(c) + 1) << 32 | static_cast<std::uint32_t>(face), std::memory_order_relaxed);
    return face;
  }

  const TFontLocation& Location(int i) const { return FEntries[static_cast<std::size_t>(i)].Location; }

private:
  static constexpr std::size_t kAnswerSlots = 1024;
  std::vector<TEntry> FEntries;
  // Per slot: the character plus one (0: empty) above the face it found.
  mutable std::array<std::atomic<std::uint64_t>, kAnswerSlots> FAnswers{};
};

// Sorting is the costly part; it is done once per family and style. Names
// come from documents, so the cache is emptied when it holds this many.
constexpr std::size_t kMaxSortedFamilies = 64;

std::shared_ptr<const TSortedFaces> SharedSortedFaces(const String& family, bool bold, bool italic)
{
  static std::mutex lock;
  static std::map<std::tuple<String, bool, bool>, std::shared_ptr<const TSortedFaces>> cache;
  const std::lock_guard guard(lock);
  auto key = std::make_tuple(qvx::AsciiLower(family), bold, italic);
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() >= kMaxSortedFamilies) cache.clear();
  auto sorted = std::make_shared<const TSortedFaces>(family, bold, italic);
  cache.emplace(std::move(key), sorted);
  return sorted;
}

std::shared_ptr<const TSortedFaces> SortedFaces(const String& family, bool bold, bool italic)
{
  // Text is split word by word, each asking for the family the last one asked
  // for: the thread's last answer is kept, found without the lock.
  struct TLast {
    String Family;
    bool Bold = false, Italic = false;
    std::shared_ptr<const TSortedFaces> Faces;
  };
  thread_local TLast last;
  if (last.Faces && last.Bold == bold && last.Italic == italic && last.Family == family) return last.Faces;
  last = {family, bold, italic, SharedSortedFaces(family, bold, italic)};
  return last.Faces;
}

// Characters that belong to the one before them: marks, joiners, variation
// selectors, emoji modifiers and controls.
bool FollowsPrevious(char32_t c)
{
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x200C || c == 0x200D) return true;
  if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

}  // namespace

std::vector<TFaceRun> SplitByFace(StringView text, const TFaceCoverage& covers, const String& family, bool bold,
                                  bool italic)
{
  constexpr int kChosen = -1;
  struct TRun {
    std::size_t Start, Length;
    int Face;
  };
  std::vector<TRun> runs;
  std::shared_ptr<const TSortedFaces> sorted;
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U16_NEXT(text.data(), i, length, c);
    int face = kChosen;
    if (!runs.empty() && FollowsPrevious(static_cast<char32_t>(c))) {
      face = runs.back().Face;
    } else if (!covers(static_cast<char32_t>(c))) {
      if (!sorted) sorted = SortedFaces(family, bold, italic);
      face = sorted->Find(static_cast<char32_t>(c));
    }
    if (runs.empty() || runs.back().Face != face)
      runs.push_back({static_cast<std::size_t>(start), 0, face});
    runs.back().Length = static_cast<std::size_t>(i) - runs.back().Start;
  }
  std::vector<TFaceRun> res;
  res.reserve(runs.size());
  for (const TRun& run : runs) {
    TFaceRun& out = res.emplace_back(TFaceRun{run.Start, run.Length, std::nullopt});
    if (run.Face != kChosen) out.Face = sorted->Location(run.Face);
  }
  return res;
}

}  // namespace html
