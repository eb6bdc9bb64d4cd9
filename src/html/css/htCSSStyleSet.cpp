#include "html/css/htCSSStyleSet.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/css/htCSSElementStyle.h"
#include "html/css/htStyledNode.h"

namespace html {

namespace {

bool IsBlank(StringView s)
{
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 32; });
}

}  // namespace

// ---------------------------------------------------------------- TCSSStyleSet

bool TCSSStyleSet::Find(StringView Name, int& Index) const
{
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), Name,
                                   [](const TCSSStyleSetRec& rec, StringView name) { return rec.Name < name; });
  Index = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && it->Name == Name;
}

void TCSSStyleSet::SetValue(StringView Name, StringView Value)
{
  int index;
  if (Find(Name, index)) {
    FItems[static_cast<std::size_t>(index)].Value = String(Value);
  } else if (!Value.empty()) {
    FItems.insert(FItems.begin() + index, {String(Name), String(Value)});
  }
}

String TCSSStyleSet::GetValue(StringView Name) const
{
  int index;
  return Find(Name, index) ? FItems[static_cast<std::size_t>(index)].Value : String();
}

bool TCSSStyleSet::HasValue(StringView Name, StringView Value) const
{
  int index;
  return Find(Name, index) && FItems[static_cast<std::size_t>(index)].Value == Value;
}

void TCSSStyleSet::Merge(const TCSSStyleSet& Other)
{
  for (const TCSSStyleSetRec& rec : Other.FItems) {
    int index;
    if (!Find(rec.Name, index)) FItems.insert(FItems.begin() + index, rec);
  }
}

void TCSSStyleSet::SetPairs(std::span<const std::pair<StringView, StringView>> Pairs)
{
  for (const auto& [name, value] : Pairs) SetValue(name, value);
}

void TCSSStyleSet::SetText(StringView Text)
{
  const std::size_t colon = Text.find(u':');
  if (colon == StringView::npos) return;
  StringView value = Text.substr(colon + 1);
  if (!value.empty() && value.back() == u';') value.remove_suffix(1);
  SetValue(Text.substr(0, colon), value);
}

void TCSSStyleSet::Parse(StringView Text)
{
  Clear();
  TCSSStyleSheet sheet;
  sheet.Parse(u"*{" + String(Text) + u"}", kCSSSpecificityWeight);
  if (sheet.Sections().empty()) return;
  for (const TCSSValue& value : sheet.Sections().front()->Values) SetText(CSSDeclarationToText(value));
}

String TCSSStyleSet::AsString() const
{
  String result;
  for (const TCSSStyleSetRec& rec : FItems)
    if (!IsBlank(rec.Value)) result += rec.Name + u":" + rec.Value + u";";
  return result;
}

String TCSSStyleSet::AsStyleAttribute() const
{
  const String text = AsString();
  return text.empty() ? String() : u" style=\"" + text + u"\"";
}

float TCSSStyleSet::GetPx(StringView Name) const
{
  TMeasure length;
  length.Init(nullptr);
  length.Parse(GetValue(Name));
  switch (length.FMUnit) {
    case muPercent:
    case muEM:
    case muEX:
    case muVW:
    case muVH:
      return 0;
    default:
      return length.GetPx();
  }
}

// ---------------------------------------------------------------- TStyleIndexer

String TStyleIndexer::NextClassName()
{
  return u"f" + qvx::IntToStr(FCounter++);
}

TCSSStyleIndexerItem& TStyleIndexer::Add(StringView Key, String Style, String ClassName)
{
  auto item = std::make_unique<TCSSStyleIndexerItem>();
  item->Key = String(Key);
  item->Style = std::move(Style);
  item->ClassName = std::move(ClassName);
  TCSSStyleIndexerItem& added = *item;
  FStyles.Add(FStyles.Hash(added.Key), added.Key, &added);
  FItems.push_back(std::move(item));
  return added;
}

String TStyleIndexer::IndexStyle(StringView Text, StringView ClassName)
{
  TCSSStyleIndexerItem* item;
  if (!FStyles.TryGetValue(Text, item))
    return Add(Text, String(Text), ClassName.empty() ? NextClassName() : String(ClassName)).ClassName;
  if (!ClassName.empty()) {
    auto alias = std::make_unique<TStringRec2>();
    alias->Name = String(ClassName);
    alias->Value = item->ClassName;
    FAliases.AddObject(std::move(alias));
  }
  return item->ClassName;
}

String TStyleIndexer::GetClassOf(StringView Name) const
{
  TStringRec2* alias;
  return FAliases.TryGetValue(Name, alias) ? alias->Value : String(Name);
}

String TStyleIndexer::IndexProperties(TCSSStyleSet& Set, std::span<const std::pair<StringView, StringView>> Properties)
{
  String key;
  bool any = false;
  for (std::size_t i = 0; i < Properties.size(); ++i) {
    const String value = Set.GetValue(Properties[i].first);
    any = any || !value.empty();
    if (i > 0) key += u';';
    key += value;
  }
  if (!any) return {};
  TCSSStyleIndexerItem* item;
  if (!FStyles.TryGetValue(key, item)) {
    String style;
    for (const auto& [name, written] : Properties) {
      const String value = Set.GetValue(name);
      if (!value.empty()) style += String(written) + value + u";";
    }
    item = &Add(key, std::move(style), NextClassName());
  }
  for (const auto& property : Properties) Set.SetValue(property.first, u"");
  return item->ClassName;
}

String TStyleIndexer::IndexTextStyle(TCSSStyleSet& Set)
{
  static constexpr std::pair<StringView, StringView> kText[] = {{u"font-family", u"font-family: "},
                                                                {u"font-size", u"font-size:"},
                                                                {u"color", u"color:"},
                                                                {u"background-color", u"background-color:"},
                                                                {u"line-height", u"line-height:"}};
  return IndexProperties(Set, kText);
}

String TStyleIndexer::IndexSVGTextStyle(TCSSStyleSet& Set)
{
  static constexpr std::pair<StringView, StringView> kSVGText[] = {{u"font-family", u"font-family: "},
                                                                   {u"font-size", u"font-size:"},
                                                                   {u"fill", u"fill:"},
                                                                   {u"font-weight", u"font-weight:"},
                                                                   {u"font-style", u"font-style:"}};
  return IndexProperties(Set, kSVGText);
}

void TStyleIndexer::WriteRules(TFastString& Builder) const
{
  for (const auto& item : FItems)
    Builder.Add(u".").Add(item->ClassName).Add(u"{").Add(item->Style).Add(u"}\r\n");
}

String TStyleIndexer::GetStyleSheetText() const
{
  TFastString builder(65535);
  WriteRules(builder);
  return builder.AsString();
}

// ---------------------------------------------------------------- TCSSExtension

namespace {

struct TExtensionRegistry {
  std::mutex Lock;
  std::vector<std::unique_ptr<TCSSExtension>> Items;
};

TExtensionRegistry& Extensions()
{
  static TExtensionRegistry registry;
  return registry;
}

}  // namespace

TCSSExtension::TCSSExtension(std::vector<String> AKeyClasses, StringView Text) : KeyClasses(std::move(AKeyClasses))
{
  CSS.Parse(Text, kCSSSpecificityWeight);
}

void TCSSExtension::RegisterExtension(std::span<const String> AKeyClasses, StringView CSS)
{
  auto extension = std::make_unique<TCSSExtension>(std::vector<String>(AKeyClasses.begin(), AKeyClasses.end()), CSS);
  TExtensionRegistry& registry = Extensions();
  const std::lock_guard guard(registry.Lock);
  registry.Items.push_back(std::move(extension));
}

void TCSSExtension::AddExtensions(const std::unordered_set<String>& ClassList, TCSSStyleSheet& StyleSheet)
{
  TExtensionRegistry& registry = Extensions();
  const std::lock_guard guard(registry.Lock);
  for (const auto& extension : registry.Items)
    if (std::any_of(extension->KeyClasses.begin(), extension->KeyClasses.end(),
                    [&](const String& name) { return ClassList.contains(name); }))
      StyleSheet.Assign(extension->CSS);
}

// ---------------------------------------------------------------- attribute helpers

THAlign AlignAttrToHAlign(StringView Text)
{
  if (Text.empty()) return thLeft;
  switch (qvx::AsciiLowerChar(Text.front())) {
    case u'c':
      return thCenter;
    case u'j':
      return thJustify;
    case u'r':
      return thRight;
    case u'x':
      return thXCenter;
    default:
      return thLeft;
  }
}

float LegacyFontSizePx(int Size)
{
  static constexpr std::array<float, 7> kSizes{10, 13, 16, 18, 24, 32, 48};
  return Size >= 1 && Size <= 7 ? kSizes[static_cast<std::size_t>(Size - 1)] : 10;
}

float FontSizeAttrToPx(StringView Text)
{
  int number = 0;
  if (Text.size() >= 2 && Text.back() == u't')
    return qvx::TryStrToInt(Text.substr(0, Text.size() - 2), number) ? static_cast<float>(number) : 10;
  const bool plus = !Text.empty() && Text.front() == u'+';
  if (!qvx::TryStrToInt(Text.substr(plus ? 1 : 0), number)) return 10;
  if (plus) number += 3;
  return number > 7 ? static_cast<float>(number) : LegacyFontSizePx(number);
}

TFloat TBaseElementStyle::Float() const
{
  if (!HasProp(cspFloat)) return fNone;
  const TCSSValue* value = GetOwnProp(cspFloat);
  if (!value || value->Tokens.empty() || value->Tokens.front().Color > fFootNote) return fNone;
  return static_cast<TFloat>(value->Tokens.front().Color);
}

}  // namespace html
