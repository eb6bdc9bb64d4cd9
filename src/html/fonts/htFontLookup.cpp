#include "html/fonts/htFontLookup.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <memory>
#include <unordered_set>

#include "Common/xUnicode.h"

namespace html {

namespace {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

bool IsGenericFamily(const std::string& name)
{
  return name == "sans-serif" || name == "serif" || name == "monospace" || name == "cursive" ||
         name == "fantasy" || name == "system-ui" || name == "emoji" || name == "math";
}

// The families the configuration substitutes for the request, up to the first
// generic family: the request itself and its aliases, not the last-resort
// fallbacks that follow.
std::unordered_set<std::string> AcceptedFamilies(FcPattern* substituted)
{
  std::unordered_set<std::string> accepted;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(substituted, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    std::string family = reinterpret_cast<const char*>(name);
    for (char& c : family) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (IsGenericFamily(family)) break;
    accepted.insert(std::move(family));
  }
  return accepted;
}

std::string Lower(const char* s)
{
  std::string res = s;
  for (char& c : res) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return res;
}

// Fontconfig's best face for the request; with onlyAliases, none unless its
// family is the request or one of its configured aliases.
std::optional<TFontLocation> Match(const String& family, int fcWeight, bool italic, bool onlyAliases)
{
  const std::string utf8 = qvx::StringToUtf8(family);
  PatternPtr request(FcPatternCreate());
  FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  FcPatternAddInteger(request.get(), FC_WEIGHT, fcWeight);
  FcPatternAddInteger(request.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
  FcDefaultSubstitute(request.get());
  const std::unordered_set<std::string> accepted = AcceptedFamilies(request.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, request.get(), &result));
  if (!match) return std::nullopt;
  FcChar8* matched = nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &matched) != FcResultMatch ||
      FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
    return std::nullopt;
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  if (onlyAliases && !accepted.contains(Lower(reinterpret_cast<const char*>(matched)))) return std::nullopt;
  return TFontLocation{reinterpret_cast<const char*>(file), index, qvx::Utf8ToString(reinterpret_cast<const char*>(matched))};
}

}  // namespace

std::optional<TFontLocation> LocateSystemFont(const String& family, bool bold, bool italic)
{
  return Match(family, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, italic, true);
}

std::optional<TFontLocation> LocateSystemFontWeight(const String& family, int weight, bool italic)
{
  return Match(family, FcWeightFromOpenType(weight), italic, true);
}

std::optional<TFontLocation> SubstituteSystemFont(const String& family, int weight, bool italic)
{
  return Match(family, FcWeightFromOpenType(weight), italic, false);
}

std::vector<String> SystemFontFamilies()
{
  PatternPtr all(FcPatternCreate());
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                      &FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(FcFontList(nullptr, all.get(), objects.get()),
                                                                &FcFontSetDestroy);
  std::vector<String> families;
  std::unordered_set<String> seen;
  if (!fonts) return families;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* name = nullptr;
    for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k) {
      String family = qvx::Utf8ToString(reinterpret_cast<const char*>(name));
      if (seen.insert(family).second) families.push_back(std::move(family));
    }
  }
  return families;
}

}  // namespace html
