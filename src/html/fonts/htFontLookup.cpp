/*
 * Turns a family name, weight and slant into a font file and face index by asking fontconfig.
 * Single-face lookups go through Match, which builds a pattern, lets the configuration extend its
 * family list, notes which of those names count as the same family, and then judges fontconfig's
 * best match against them. ResolveSystemFont chains the strict lookups and ends with the loose
 * one, which takes whatever face fontconfig offers. The set of fallback families is the one thing
 * kept between calls; it is built on first use.
 */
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

// Compares exactly, so the name must already be in lower case, as SubstitutedFamilies delivers it.
bool IsGenericFamily(const std::string& name)
{
  return name == "sans-serif" || name == "serif" || name == "monospace" || name == "cursive" ||
         name == "fantasy" || name == "system-ui" || name == "emoji" || name == "math";
}

std::string Lower(const char* s)
{
  std::string res = s;
  // The cast matters: UTF-8 bytes above 127 are negative where char is signed, and tolower is
  // undefined for such values.
  for (char& c : res) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return res;
}

// The request's family list after the configuration's substitutions, each
// name in lower case with whether the configuration bound it weakly.
std::vector<std::pair<std::string, bool>> SubstitutedFamilies(FcPattern* substituted)
{
  std::vector<std::pair<std::string, bool>> families;
  FcPatternIter it;
  FcPatternIterStart(substituted, &it);
  if (!FcPatternFindIter(substituted, &it, FC_FAMILY)) return families;
  const int count = FcPatternIterValueCount(substituted, &it);
  for (int i = 0; i < count; ++i) {
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    // The string still belongs to the pattern; Lower copies it, so the list may outlive the
    // pattern.
    if (FcPatternIterGetValue(substituted, &it, i, &value, &binding) == FcResultMatch && value.type == FcTypeString)
      families.emplace_back(Lower(reinterpret_cast<const char*>(value.u.s)), binding == FcValueBindingWeak);
  }
  return families;
}

// The families the configuration adds weakly to a name it does not know (its
// preferred fallbacks, such as DejaVu Sans and Arial), asked once with a name
// no font has.
const std::unordered_set<std::string>& FallbackFamilies()
{
  // A function-local static is initialised once even with several threads calling, so later
  // changes to the configuration do not reach this set.
  static const std::unordered_set<std::string> families = [] {
    PatternPtr probe(FcPatternCreate());
    FcPatternAddString(probe.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("qvx no such family"));
    FcConfigSubstitute(nullptr, probe.get(), FcMatchPattern);
    std::unordered_set<std::string> res;
    for (auto& [family, weak] : SubstitutedFamilies(probe.get()))
      if (weak) res.insert(std::move(family));
    return res;
  }();
  return families;
}

// The families the configuration substitutes for the request, up to the first
// generic family: the request itself and its aliases, not the fallbacks it
// would add to any unknown name.
std::unordered_set<std::string> AcceptedFamilies(FcPattern* substituted)
{
  std::unordered_set<std::string> accepted;
  const std::unordered_set<std::string>& fallbacks = FallbackFamilies();
  for (auto& [family, weak] : SubstitutedFamilies(substituted)) {
    // Names after the first generic one are general fallbacks, so a list that starts with "serif"
    // accepts nothing.
    if (IsGenericFamily(family)) break;
    // A name added to a pattern by the program is bound strongly. A request for DejaVu Sans itself
    // therefore stays accepted although the same name is in the fallback set; weakly bound it
    // would be dropped.
    if (!weak || !fallbacks.contains(family)) accepted.insert(std::move(family));
  }
  return accepted;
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
  // Both substitutions must come before FcFontMatch, which expects a completed pattern, and before
  // AcceptedFamilies, which reads the extended list.
  FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
  FcDefaultSubstitute(request.get());
  const std::unordered_set<std::string> accepted = AcceptedFamilies(request.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, request.get(), &result));
  if (!match) return std::nullopt;
  // Both pointers will point into the match pattern, so the strings are copied into the result
  // before the pattern is destroyed on return.
  FcChar8* matched = nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &matched) != FcResultMatch ||
      FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
    return std::nullopt;
  // The result is not checked: without an index the face stays 0.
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
  // Converts the 100 to 900 scale to fontconfig's own: 400 becomes FC_WEIGHT_REGULAR and 700
  // FC_WEIGHT_BOLD, which is what LocateSystemFont passes.
  return Match(family, FcWeightFromOpenType(weight), italic, true);
}

std::optional<TFontLocation> SubstituteSystemFont(const String& family, int weight, bool italic)
{
  return Match(family, FcWeightFromOpenType(weight), italic, false);
}

std::optional<TResolvedFont> ResolveSystemFont(const String& family, int weight, bool italic)
{
  // Generic names the system may not alias, and the Windows family each stands for.
  static constexpr std::pair<std::u16string_view, std::u16string_view> kGenericNames[] = {
      {u"helvetica", u"Arial"}, {u"serif", u"Times New Roman"}, {u"monospace", u"Courier New"}};
  // The requested name is kept even when an alias draws it: Arial may come back as Arial with a
  // Liberation Sans face.
  if (auto face = LocateSystemFontWeight(family, weight, italic)) return TResolvedFont{family, std::move(*face)};
  for (const auto& [generic, windowsName] : kGenericNames)
    if (qvx::SameTextAscii(family, generic))
      if (auto face = LocateSystemFontWeight(String(windowsName), weight, italic))
        return TResolvedFont{String(windowsName), std::move(*face)};
  auto face = SubstituteSystemFont(family, weight, italic);
  if (!face) return std::nullopt;
  // Copied out first, because the face holding the name is moved into the result next.
  String substitute = face->Family;
  return TResolvedFont{std::move(substitute), std::move(*face)};
}

std::vector<String> SystemFontFamilies()
{
  // An empty pattern matches every font.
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
    // A face can carry several family names, for instance in different languages; the loop ends at
    // the first index without a value.
    for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k) {
      String family = qvx::Utf8ToString(reinterpret_cast<const char*>(name));
      // The set filters duplicates while the vector keeps the order of first appearance.
      if (seen.insert(family).second) families.push_back(std::move(family));
    }
  }
  return families;
}

}  // namespace html
