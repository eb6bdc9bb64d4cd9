#include "richtext/RVDefReadProps.h"

#include <cmath>

namespace richtext {

namespace {

String Lower(StringView s)
{
  String r(s);
  for (char16_t& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

StringView TrimBlanks(StringView s)
{
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

TRVDefaultLoadProperties::TRVDefaultLoadProperties()
{
  FGenericFontNames = {u"Tahoma",      u"Times New Roman", u"Arial",     u"Courier New",     u"Comic Sans MS",
                       u"Impact",      u"Segoe UI",        u"Times New Roman", u"Arial",       u"Courier New",
                       u"Arial",       u"Arial",           u"Arial",     u"FangSong",        u"Segoe UI Symbol",
                       u"Tahoma"};
  FDefaultFontSizesDouble = {24, 16, 18, 20, 24, 28, 36, 48, 56};
  // Headings: the default size times these factors, in whole points (halves to even), then doubled.
  static constexpr double kHeadingScale[6] = {2, 1.5, 1.17, 1, 0.83, 0.67};
  for (int h = 0; h < 6; ++h) {
    TRVFormattingDefaultItem& item = FDefaultProperties[static_cast<std::size_t>(h)];
    item.FontSizeDouble = 2 * static_cast<int>(std::nearbyint(FDefaultFontSizesDouble[rvfstDefault] / 2.0 * kHeadingScale[h]));
    item.Style = fsBold;
  }
  TRVFormattingDefaultItem& link = FDefaultProperties[rvftHyperlink];
  link.FontSizeDouble = 0;
  link.Color = 0xFF0000;
  link.Style = fsUnderline;
}

StringView TRVDefaultLoadProperties::GetGenericFontFamilyNames(TRVGenericFontFamily Index)
{
  static constexpr StringView kNames[rvgffCount] = {
      u"",           u"serif",         u"sans-serif",    u"monospace",  u"cursive", u"fantasy",
      u"system-ui",  u"ui-serif",      u"ui-sans-serif", u"ui-monospace", u"ui-rounded", u"emoji",
      u"math",       u"fangsong",      u"rv:symbols",    u"rv:bullets"};
  return kNames[Index];
}

bool TRVDefaultLoadProperties::GetGenericFontFamily(StringView S, TRVGenericFontFamily& AGenericFamily)
{
  const String name = Lower(S);
  for (int i = 0; i < rvgffCount; ++i)
    if (name == GetGenericFontFamilyNames(static_cast<TRVGenericFontFamily>(i))) {
      AGenericFamily = static_cast<TRVGenericFontFamily>(i);
      return true;
    }
  return false;
}

String TRVDefaultLoadProperties::GetFontName(StringView ListOfFontFamilies) const
{
  std::vector<String> families;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= ListOfFontFamilies.size(); ++i)
    if (i == ListOfFontFamilies.size() || ListOfFontFamilies[i] == u',') {
      families.emplace_back(TrimBlanks(ListOfFontFamilies.substr(start, i - start)));
      start = i + 1;
    }
  return GetFontName(families);
}

String TRVDefaultLoadProperties::GetFontName(const std::vector<String>& Families) const
{
  for (const String& raw : Families) {
    const StringView name = TrimBlanks(raw);
    if (name.empty() || Lower(name).starts_with(u"var(")) continue;
    TRVGenericFontFamily family;
    if (GetGenericFontFamily(name, family)) return FGenericFontNames[family];
    String result(name);
    if (result[0] >= u'a' && result[0] <= u'z') result[0] = static_cast<char16_t>(result[0] - 32);
    return result;
  }
  return DefaultFontName();
}

const TRVDefaultLoadProperties& RVDefaultLoadProperties()
{
  static const TRVDefaultLoadProperties instance;
  return instance;
}

}  // namespace richtext
