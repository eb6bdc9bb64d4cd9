#include "html/css/htCSSStyleSheet.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/css/htCSSParser.h"

namespace html {

namespace {

constexpr TCSSPseudoClasses kPseudoElements{pcBefore, pcAfter, pcMarker};

// The order numbers below this one are the default sheet's; a selector that
// carries one keeps it wherever it is filed.
constexpr std::uint32_t kFirstDocumentOrder = 10000;

}  // namespace

// ---------------------------------------------------------------------------

void TCSSWeightList::Add(std::uint32_t Weight, std::uint32_t Order, const TCSSValue* Value)
{
  FItems.push_back({Weight, Value, Order});
  FSorted = false;
}

const std::vector<TCSSWeightItem>& TCSSWeightList::Items() const
{
  if (FSorted) return FItems;
  FScratch.clear();
  for (std::size_t i = 0; i < FItems.size(); ++i) FScratch.push_back({FItems[i], static_cast<std::uint32_t>(i)});
  // A declaration added again under the same weight keeps its first entry.
  const auto address = [](const TAdded& a) { return reinterpret_cast<std::uintptr_t>(a.Item.Value); };
  std::sort(FScratch.begin(), FScratch.end(), [&](const TAdded& a, const TAdded& b) {
    return std::make_tuple(a.Item.Weight, address(a), a.Sequence) < std::make_tuple(b.Item.Weight, address(b), b.Sequence);
  });
  FScratch.erase(std::unique(FScratch.begin(), FScratch.end(),
                             [](const TAdded& a, const TAdded& b) {
                               return a.Item.Weight == b.Item.Weight && a.Item.Value == b.Item.Value;
                             }),
                 FScratch.end());
  std::sort(FScratch.begin(), FScratch.end(), [](const TAdded& a, const TAdded& b) {
    return std::tie(a.Item.Weight, a.Item.Order, a.Sequence) < std::tie(b.Item.Weight, b.Item.Order, b.Sequence);
  });
  FItems.clear();
  for (const TAdded& each : FScratch) FItems.push_back(each.Item);
  FSorted = true;
  return FItems;
}

// ---------------------------------------------------------------------------

void TCSSStyleMap::Add(StringView Key, const TCSSFiledSelector& Filed, TCSSPseudoClass PseudoKey)
{
  TCSSSelectorBucket* bucket = nullptr;
  if (FPseudoClassMode) {
    FSummary.Include(Filed.Selector->PseudoClasses);
    for (const auto& each : FBuckets)
      if (each->Pseudo == PseudoKey) bucket = each.get();
  } else {
    const std::uint32_t hash = RSHash(Key.data(), Key.size());
    const int slot = FKeys.IndexOfKey(hash, Key);
    if (slot >= 0) bucket = FKeys.Item(slot).Value;
  }
  if (!bucket) {
    FBuckets.push_back(std::make_unique<TCSSSelectorBucket>(TCSSSelectorBucket{String(Key), PseudoKey, {}}));
    bucket = FBuckets.back().get();
    if (!FPseudoClassMode) FKeys.Add(RSHash(Key.data(), Key.size()), Key, bucket);
  }
  bucket->Selectors.push_back(Filed);
}

const TCSSSelectorBucket* TCSSStyleMap::Find(std::uint32_t Hash, StringView Key) const
{
  if (FKeys.Count() == 0) return nullptr;
  const int slot = FKeys.IndexOfKey(Hash, Key);
  return slot >= 0 ? FKeys.Item(slot).Value : nullptr;
}

const TCSSSelectorBucket* TCSSStyleMap::Find(StringView Key) const
{
  return Find(RSHash(Key.data(), Key.size()), Key);
}

void TCSSStyleMap::RemoveSection(const TCSSSection& Section)
{
  for (const auto& bucket : FBuckets)
    std::erase_if(bucket->Selectors, [&](const TCSSFiledSelector& f) { return f.Selector->Section == &Section; });
}

void TCSSStyleMap::Clear()
{
  FKeys.Clear(16);
  FBuckets.clear();
  FSummary = {};
}

void TCSSStyleMaps::RemoveSection(const TCSSSection& Section)
{
  for (TCSSStyleMap* map : {&Ids, &Tags, &Classes, &Attributes, &PseudoClasses}) map->RemoveSection(Section);
}

void TCSSStyleMaps::Clear()
{
  for (TCSSStyleMap* map : {&Ids, &Tags, &Classes, &Attributes, &PseudoClasses}) map->Clear();
}

// ---------------------------------------------------------------------------
// Reading and filing.

void TCSSStyleSheet::Parse(StringView Text, std::int64_t SetWeight, bool Custom)
{
  if (qvx::Trim(Text).empty()) return;
  TCSSParser parser{String(Text)};
  while (parser.ParseRule()) {
    std::unique_ptr<TCSSSection> section = parser.TakeSection();
    if (!section || section->Values.empty()) continue;
    section->URL = URL;
    if (section->FontFace) {
      // Never filed, so it never applies to an element.
      AddFontFace(*section);
    } else if (!parser.KeyFramesName().empty()) {
      if (!FKeyFrames) FKeyFrames = std::make_unique<TCSSKeyFrameMap>();
      FKeyFrames->Add(parser.KeyFramesName(), std::move(section));
      continue;
    } else {
      section->Custom = Custom;
      AddVariables(*section);
      // Rules of a text are never merged: each keeps its own order, and a
      // filed rule is never compiled again under the styles that use it.
      FileSection(*section, SetWeight, false);
    }
    FSections.push_back(std::move(section));
  }
  for (const TCSSImport& import : parser.Imports())
    FImports.push_back(URL.empty() ? import.Target.Name : CombineURL(URL, import.Target.Name));
  TakeMediaSets(parser.TakeMediaSets());
}

void TCSSStyleSheet::ParseValues(StringView Text, std::int64_t SetWeight)
{
  TCSSParser parser{String(Text)};
  parser.ParseDeclarationBlock();
  std::unique_ptr<TCSSSection> section = parser.TakeSection();
  if (section->Values.empty()) return;
  section->URL = URL;
  auto universal = std::make_unique<TCSSSelector>();
  universal->Tag = u"*";
  universal->Universal = true;
  section->AddSelector(std::move(universal));
  if (FileSection(*section, SetWeight, true)) FSections.push_back(std::move(section));
}

bool TCSSStyleSheet::FileSection(TCSSSection& Section, std::int64_t SetWeight, bool MergeAllowed)
{
  for (const auto& selector : Section.Selectors)
    selector->Weight =
        SetWeight == kCSSSpecificityWeight ? selector->Specificity() : static_cast<std::uint32_t>(SetWeight);
  if (MergeAllowed && MergeUniversal(Section)) return false;
  for (const auto& selector : Section.Selectors) FileOwnSelector(*selector);
  return true;
}

TCSSStyleMaps& TCSSStyleSheet::MapsFor(const TCSSSelector& Selector)
{
  const auto create = [](std::unique_ptr<TCSSStyleMaps>& maps) -> TCSSStyleMaps& {
    if (!maps) maps = std::make_unique<TCSSStyleMaps>();
    return *maps;
  };
  if (Selector.PseudoClasses.Has(pcBefore)) return create(FBefore);
  if (Selector.PseudoClasses.Has(pcAfter)) return create(FAfter);
  if (Selector.PseudoClasses.Has(pcMarker)) return create(FMarker);
  return FMain;
}

const TCSSStyleMaps* TCSSStyleSheet::MapsOf(TCSSPseudoClass Pseudo) const
{
  switch (Pseudo) {
    case pcBefore:
      return FBefore.get();
    case pcAfter:
      return FAfter.get();
    case pcMarker:
      return FMarker.get();
    default:
      return &FMain;
  }
}

void TCSSStyleSheet::FileOwnSelector(TCSSSelector& Selector)
{
  if (Selector.Order == 0) Selector.Order = ++SelectorCounter;
  if (!Selector.Matcher) Prepare(Selector);
  FileSelector(Selector, Selector.Order);
}

TCSSMediaState* TCSSStyleSheet::MediaStateOf(const TCSSMediaSet* Set)
{
  if (!Set || Set == DefaultMediaSet()) return nullptr;
  TCSSMediaState*& state = FMediaStateOf[Set];
  if (!state) {
    FMediaStates.push_back(std::make_unique<TCSSMediaState>(TCSSMediaState{Set, false}));
    state = FMediaStates.back().get();
  }
  return state;
}

void TCSSStyleSheet::FileSelector(const TCSSSelector& Selector, std::uint32_t Order)
{
  const TCSSFiledSelector filed{&Selector, Order, MediaStateOf(Selector.Section->MediaSet)};
  TCSSStyleMaps& maps = MapsFor(Selector);
  const auto pseudo = TCSSPseudoClasses::FromBits(Selector.PseudoClasses.Bits() & ~kPseudoElements.Bits());
  // The most selective key first: "p.MsoNormal" waits in the list of its
  // class, which only elements of that class consult, not in that of every p.
  if (!Selector.Id.empty()) {
    maps.Ids.Add(Selector.Id, filed);
  } else if (!Selector.Classes.empty()) {
    maps.Classes.Add(Selector.Classes.front().Name, filed);
  } else if (!Selector.Tag.empty()) {
    maps.Tags.Add(Selector.Tag, filed);
  } else if (!Selector.AttrText.empty()) {
    maps.Attributes.Add(qvx::AsciiLower(Selector.AttrText), filed);
  } else if (!pseudo.Empty()) {
    // Under the first pseudo-class named, passing over a pseudo-element.
    const TCSSPseudoClass key = pseudo.Has(Selector.FirstPseudo)
                                    ? Selector.FirstPseudo
                                    : static_cast<TCSSPseudoClass>(std::countr_zero(pseudo.Bits()));
    maps.PseudoClasses.Add(u"", filed, key);
  } else {
    // "::before" alone or ":not(.x)": a universal compound as CSS reads it.
    maps.Tags.Add(u"*", filed);
  }
}

// A lone "*" rule joins the earlier lone "*" rule of the same weight and
// medium: its declarations replace those of the same name there or are
// appended. Repeated inline styles of one element so stay one rule.
bool TCSSStyleSheet::MergeUniversal(TCSSSection& Section)
{
  const auto lone = [](const TCSSSection& section) {
    if (section.Selectors.size() != 1) return false;
    const TCSSSelector& s = *section.Selectors.front();
    return s.Universal && s.AttrText.empty() && !s.Left && s.PseudoClasses.Empty() && s.Negations.empty() &&
           s.Id.empty() && s.Classes.empty();
  };
  if (!lone(Section)) return false;
  const TCSSSelectorBucket* all = FMain.Tags.Find(u"*");
  if (!all) return false;
  const TCSSSelector& added = *Section.Selectors.front();
  const auto target = std::ranges::find_if(all->Selectors, [&](const TCSSFiledSelector& f) {
    const TCSSSelector& s = *f.Selector;
    return s.Weight == added.Weight && s.Section->MediaSet == Section.MediaSet && lone(*s.Section) &&
           std::ranges::any_of(FSections, [&](const auto& own) { return own.get() == s.Section; });
  });
  if (target == all->Selectors.end()) return false;
  TCSSSection& into = *target->Selector->Section;
  for (const TCSSValue& value : Section.Values) {
    TCSSValue* same = into.ItembyName(value.Name);
    if (!same) {
      into.AddValue(value);
      continue;
    }
    // An unreadable value never hides a valid one, and a normal one never
    // replaces an important one.
    if (!value.Valid || (same->Important && !value.Important)) continue;
    *same = value;
    same->Section = &into;
  }
  Section.Values.clear();
  Section.CompiledValues.clear();
  into.Compile();
  return true;
}

void TCSSStyleSheet::AddFontFace(const TCSSSection& Section)
{
  const TCSSTokens& family = Section.ValuebyName(u"font-family");
  if (family.empty() || qvx::SameTextAscii(family.front().Name, u"inherit")) return;
  const TCSSTokens& sources = Section.ValuebyName(u"src");
  // The address written before the format named.
  const auto sourceFor = [&](StringView format) -> const TCSSToken* {
    const TCSSToken* url = nullptr;
    for (const TCSSToken& t : sources) {
      if (t.CType == ctURI)
        url = &t;
      else if (url && qvx::SameTextAscii(t.Name, format))
        return url;
    }
    return nullptr;
  };
  const TCSSToken* source = sourceFor(u"truetype");
  if (!source) source = sourceFor(u"woff");
  if (!source) return;
  auto font = std::make_unique<TCSSCustomFont>();
  font->Family = qvx::AsciiLower(family.front().Name);
  font->URL = source->Name;
  FCustomFonts.AddObject(std::move(font));
}

void TCSSStyleSheet::AddVariables(const TCSSSection& Section)
{
  for (const TCSSValue& value : Section.Values) {
    const StringView name = value.NameToken.Name;
    if (!name.starts_with(u"--")) continue;
    FVariables.AddObject(std::make_unique<TCSSVariable>(TCSSVariable{String(name.substr(2)), value.Tokens}));
  }
}

void TCSSStyleSheet::AddMediaSet(const TCSSMediaSet* Set)
{
  FMediaSets.push_back(Set);
  MediaStateOf(Set);
  if (Set->Media != TCSSMediaTypes{cmAll} || !Set->NotMedia.Empty() || Set->HasWidth) HasMediaQueries = true;
  if (Set->HasWidth) HasMediaSizeQueries = true;
}

void TCSSStyleSheet::TakeMediaSets(std::vector<std::unique_ptr<TCSSMediaSet>> Sets)
{
  for (auto it = Sets.rbegin(); it != Sets.rend(); ++it) {
    AddMediaSet(it->get());
    FOwnMediaSets.push_back(std::move(*it));
  }
}

void TCSSStyleSheet::Assign(const TCSSStyleSheet& Source)
{
  for (const auto& section : Source.FSections) {
    if (section->FontFace) continue;
    // The default sheet's order numbers stay below every document rule.
    for (const auto& selector : section->Selectors)
      FileSelector(*selector, selector->Order != 0 && selector->Order < kFirstDocumentOrder ? selector->Order
                                                                                          : ++SelectorCounter);
  }
  for (const TCSSMediaSet* set : Source.FMediaSets) AddMediaSet(set);
  HasMediaQueries = HasMediaQueries || Source.HasMediaQueries;
  HasMediaSizeQueries = HasMediaSizeQueries || Source.HasMediaSizeQueries;
  std::size_t position = 0;
  while (const TCSSCustomFont* font = Source.FCustomFonts.Next(position))
    FCustomFonts.AddObject(std::make_unique<TCSSCustomFont>(*font));
  if (Source.FKeyFrames) FSharedKeyFrames.push_back(Source.FKeyFrames.get());
  FSharedKeyFrames.insert(FSharedKeyFrames.end(), Source.FSharedKeyFrames.begin(), Source.FSharedKeyFrames.end());
  position = 0;
  while (const TCSSVariable* variable = Source.FVariables.Next(position))
    FVariables.AddObject(std::make_unique<TCSSVariable>(*variable));
}

void TCSSStyleSheet::Clear()
{
  FMain.Clear();
  FBefore.reset();
  FAfter.reset();
  FMarker.reset();
  FSections.clear();
  FKeyFrames.reset();
  FSharedKeyFrames.clear();
}

void TCSSStyleSheet::ClearSection(StringView Selector)
{
  std::erase_if(FSections, [&](const std::unique_ptr<TCSSSection>& section) {
    if (section->Selectors.empty() || SelectorToText(*section->Selectors.front()) != Selector) return false;
    for (TCSSStyleMaps* maps : {&FMain, FBefore.get(), FAfter.get(), FMarker.get()})
      if (maps) maps->RemoveSection(*section);
    return true;
  });
}

void TCSSStyleSheet::RemoveProperty(StringView Name)
{
  for (const auto& section : FSections) {
    bool removed = false;
    std::erase_if(section->Values, [&](const TCSSValue& value) {
      const bool same = qvx::SameTextAscii(value.Name, Name);
      removed = removed || same;
      return same;
    });
    if (removed) section->Compile();
  }
}

bool TCSSStyleSheet::TestMediaSets(TCSSMedia Media, std::int64_t Width, std::int64_t DeviceWidth)
{
  bool changed = false;
  for (const std::unique_ptr<TCSSMediaState>& state : FMediaStates) {
    const bool disabled = !state->Set->Evaluate(Media, Width, DeviceWidth);
    changed = changed || disabled != state->Disabled;
    state->Disabled = disabled;
  }
  return changed;
}

// ---------------------------------------------------------------------------
// The cascade.

namespace {

void AddDeclarations(const TCSSFiledSelector& Filed, TCSSWeightList& WL)
{
  const TCSSSelector& S = *Filed.Selector;
  for (const TCSSValue& value : S.Section->CompiledValues)
    WL.Add(value.Important ? S.Weight | kCSSImportantWeight : S.Weight, Filed.Order, &value);
}

// Calls Visit with each candidate list of the element, in cascade order: id,
// classes, attribute lists, tag, "*", then the pseudo-class lists its state
// may meet.
template <class F>
void ForEachCandidate(const TCSSStyleMaps& maps, const ICSSElement& E, TCSSPseudoClasses state, F&& Visit)
{
  const auto visit = [&](const TCSSSelectorBucket* bucket) {
    if (bucket) Visit(*bucket);
  };
  // The page box is no element: only "@page" rules apply to it, never "*".
  if (E.Tag() == kPageRuleTag) {
    visit(maps.Tags.Find(kPageRuleTag));
    return;
  }
  if (E.HasAttributes()) {
    if (!E.Id().empty()) visit(maps.Ids.Find(E.Id()));
    for (const TCSSClassRec& cls : E.Classes()) visit(maps.Classes.Find(cls.Hash, cls.Name));
    for (const auto& bucket : maps.Attributes.Buckets()) visit(bucket.get());
  }
  visit(maps.Tags.Find(E.Tag()));
  visit(maps.Tags.Find(u"*"));
  if (maps.PseudoClasses.Summary().Intersects(state))
    for (const auto& bucket : maps.PseudoClasses.Buckets())
      if (state.Has(bucket->Pseudo)) visit(bucket.get());
}

}  // namespace

void TCSSStyleSheet::GetElementSelectors(const ICSSElement& E, TCSSWeightList& WL, TCSSPseudoClass Pseudo) const
{
  const TCSSStyleMaps* maps = MapsOf(Pseudo);
  if (!maps) return;
  TCSSPseudoClasses state = E.CurrentPC() + pcNthChild + pcNthOfType;
  if (Pseudo != pcNone) state.Include(Pseudo);
  const std::size_t classCount = E.Classes().size();
  ForEachCandidate(*maps, E, state, [&](const TCSSSelectorBucket& bucket) {
    for (const TCSSFiledSelector& filed : bucket.Selectors) {
      if ((filed.Media && filed.Media->Disabled) || classCount < filed.Selector->Classes.size()) continue;
      if (TestElement(E, *filed.Selector, Pseudo)) AddDeclarations(filed, WL);
    }
  });
}

void TCSSStyleSheet::GetAllSelectors(TCSSWeightList& WL) const
{
  const TCSSSelectorBucket* all = FMain.Tags.Find(u"*");
  if (all && !all->Selectors.empty()) AddDeclarations(all->Selectors.front(), WL);
}

void TCSSStyleSheet::GetElementPseudoClasses(const ICSSElement& E, TCSSPseudoClasses& Pseudo) const
{
  for (const TCSSPseudoClass member : {pcBefore, pcAfter, pcMarker}) {
    const TCSSStyleMaps* maps = MapsOf(member);
    if (!maps) continue;
    bool found = false;
    // Every pseudo-class list counts: the selector's own state is taken as met.
    const auto everyState = TCSSPseudoClasses::FromBits(~std::uint32_t{0});
    ForEachCandidate(*maps, E, everyState, [&](const TCSSSelectorBucket& bucket) {
      for (const TCSSFiledSelector& filed : bucket.Selectors) {
        const TCSSSelector& S = *filed.Selector;
        if (!found && S.Matcher(S, E, S.PseudoClasses)) found = true;
      }
    });
    if (found) Pseudo.Include(member);
  }
}

template <class F>
void TCSSStyleSheet::ForEachFiled(F&& Visit) const
{
  for (const TCSSStyleMaps* maps : {&FMain, MapsOf(pcBefore), MapsOf(pcAfter)}) {
    if (!maps) continue;
    for (const TCSSStyleMap* map : {&maps->Tags, &maps->Ids, &maps->PseudoClasses, &maps->Classes, &maps->Attributes})
      for (const auto& bucket : map->Buckets())
        for (const TCSSFiledSelector& filed : bucket->Selectors) Visit(*filed.Selector);
  }
}

bool TCSSStyleSheet::PseudoClassMatters(TCSSPseudoClass Pseudo, const ICSSElement& E) const
{
  const auto everyState = TCSSPseudoClasses::FromBits(~std::uint32_t{0});
  bool found = false;
  ForEachFiled([&](const TCSSSelector& S) {
    for (const TCSSSelector* C = &S; C && !found; C = C->Left.get()) {
      const bool named = C->PseudoClasses.Has(Pseudo) ||
                         std::ranges::any_of(C->Negations, [&](const auto& N) { return N->PseudoClasses.Has(Pseudo); });
      // Either state of the pseudo-class may be the one a compound asks for.
      if (named && (C->Matcher(*C, E, everyState) || C->Matcher(*C, E, E.CurrentPC()))) found = true;
    }
  });
  return found;
}

namespace {

void AddUnique(std::vector<String>& List, std::unordered_set<String>& seen, const String& name)
{
  if (seen.insert(name).second) List.push_back(name);
}

}  // namespace

void TCSSStyleSheet::GetAllClasses(std::vector<String>& List) const
{
  std::unordered_set<String> seen(List.begin(), List.end());
  ForEachFiled([&](const TCSSSelector& selector) {
    for (const TCSSSelector* c = &selector; c; c = c->Left.get())
      for (const TCSSClassRec& cls : c->Classes) AddUnique(List, seen, cls.Name);
  });
}

void TCSSStyleSheet::GetAllIds(std::vector<String>& List) const
{
  std::unordered_set<String> seen(List.begin(), List.end());
  ForEachFiled([&](const TCSSSelector& selector) {
    for (const TCSSSelector* c = &selector; c; c = c->Left.get())
      if (!c->Id.empty()) AddUnique(List, seen, c->Id);
  });
}

const TCSSTokens& TCSSStyleSheet::ValuebyName(StringView PropName) const
{
  static const TCSSTokens kNone;
  return FSections.empty() ? kNone : FSections.front()->ValuebyName(PropName);
}

const TCSSCustomFont* TCSSStyleSheet::CustomFont(StringView Family) const
{
  TCSSCustomFont* font;
  return FCustomFonts.TryGetValue(qvx::AsciiLower(Family), font) ? font : nullptr;
}

std::vector<const TCSSCustomFont*> TCSSStyleSheet::CustomFonts() const
{
  std::vector<const TCSSCustomFont*> fonts;
  std::size_t position = 0;
  while (const TCSSCustomFont* font = FCustomFonts.Next(position)) fonts.push_back(font);
  return fonts;
}

void TCSSStyleSheet::SetCustomFontName(StringView Family, StringView FontName)
{
  TCSSCustomFont* font;
  if (FCustomFonts.TryGetValue(qvx::AsciiLower(Family), font)) font->FontName = String(FontName);
}

const TCSSVariable* TCSSStyleSheet::Variable(StringView Name) const
{
  TCSSVariable* variable;
  return FVariables.TryGetValue(Name, variable) ? variable : nullptr;
}

// ---------------------------------------------------------------------------
// Key frames.

const TCSSKeyFrameList* TCSSStyleSheet::FindKeyFrames(StringView Name) const
{
  if (FKeyFrames)
    if (const TCSSKeyFrameList* list = FKeyFrames->Find(Name)) return list;
  for (const TCSSKeyFrameMap* shared : FSharedKeyFrames)
    if (const TCSSKeyFrameList* list = shared->Find(Name)) return list;
  return nullptr;
}

void TCSSStyleSheet::GetAnimationSteps(StringView KeyFramesName, TCSSAnimationSteps& Steps) const
{
  if (const TCSSKeyFrameList* list = FindKeyFrames(KeyFramesName)) Steps = list->Steps();
}

void TCSSStyleSheet::GetAnimationSelectors(StringView KeyFramesName, int FrameIndex, TCSSWeightList& WL) const
{
  const TCSSKeyFrameList* list = FindKeyFrames(KeyFramesName);
  const TCSSSection* step = list ? list->StepSection(FrameIndex) : nullptr;
  if (!step) return;
  for (const TCSSValue& value : step->Values)
    if (value.Valid) WL.Add(kCSSImportantWeight, 0, &value);
}

// ---------------------------------------------------------------------------
// Text.

String TCSSStyleSheet::LighttoDark(StringView Text)
{
  TCSSStyleSheet sheet;
  sheet.Parse(Text);
  sheet.ConvertLighttoDark();
  return sheet.AsString();
}

void TCSSStyleSheet::ConvertLighttoDark()
{
  for (const auto& section : FSections) section->ConvertLighttoDark();
}

void TCSSStyleSheet::Minify()
{
  for (const auto& section : FSections) section->Minify();
}

String TCSSStyleSheet::AsString() const
{
  String text;
  text.reserve(65535);
  const TCSSMediaSet* current = DefaultMediaSet();
  bool open = false;
  for (const auto& section : FSections) {
    if (section->MediaSet != current) {
      current = section->MediaSet;
      if (open) text += u"}\r\n";
      open = current && !current->Tokens.empty();
      if (open) text += current->MediaText() + u"{\r\n";
    }
    text += section->AsString() + u"\r\n";
  }
  if (open) text += u"}\r\n";
  return text;
}

String TCSSStyleSheet::AsInlineString() const
{
  String text;
  std::unordered_set<const TCSSSection*> seen;
  for (const TCSSStyleMap* map : {&FMain.Tags, &FMain.Ids, &FMain.PseudoClasses, &FMain.Classes, &FMain.Attributes})
    for (const auto& bucket : map->Buckets())
      for (const TCSSFiledSelector& filed : bucket->Selectors)
        if (seen.insert(filed.Selector->Section).second) text += filed.Selector->Section->AsInlineString();
  return String(qvx::Trim(text));
}

// ---------------------------------------------------------------------------

namespace {

// The engine's own elements: "_body", "xbody", "xtemplate", "datapacket",
// "control" and "image".
constexpr char16_t kDefaultStyleSheet[] =
    uR"css(
:link {color: blue; text-decoration: underline; cursor: pointer}
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, datapacket, article, aside, details, figcaption, footer, header, main, nav, section, summary {display: block}
li {display: list-item; min-height: 1em}
body {line-height: normal; contenteditable: true}
head, style, datalist, meta, link {display: none}
table {display: table; text-indent: 0; border-spacing: 2px; box-sizing: border-box;}
tr {display: table-row; padding: 0px!important}
thead {display: table-row-group}
tbody {display: table-row-group}
tfoot {display: table-row-group}
col {display: table-column}
colgroup {display: table-column-group}
td, th {display: table-cell; background-color: inherit}
caption {display: block; text-align: center}
th {font-weight: bold;}
_body {margin: 8px}
h1 {font-size: 2em; margin-top: .67em; margin-bottom: .67em}
h2 {font-size: 1.5em; margin: .75em 0}
h3 {font-size: 1.17em; margin: .83em 0}
h4, p, blockquote, ul, fieldset, form, ol, dl, dir, menu {margin-top: 1em; margin-bottom: 1em;}
blockquote {padding-left: 40px; margin-right: 40px;}
blockquote[type=cite] {padding-left: 16px; padding-right: 16px; border-left: solid blue thin; margin-left: 0; margin-right: 0;}
h5 {font-size: .83em; margin: 1.5em 0}
h6 {font-size: .75em; margin: 1.67em 0}
h1, h2, h3, h4, h5, h6, b, strong {font-weight: bold}
i, cite, em, var, address {font-style: italic}
pre, tt, code, kbd, samp {font-family: monospace}
pre {white-space: pre}
textarea, input, select {display: inline; margin: 0 2 0 2; box-sizing: border-box}
input[type=submit] {padding: 3px 3px;}
input[type=hidden] {display: none}
input[type=radio] {appearance: radio}
big {font-size: 1.17em}
small, sub, sup {font-size: .83em}
sub {vertical-align: sub}
sup {vertical-align: super}
thead, tbody, tfoot,table {vertical-align: middle}
td, th, tr {vertical-align: inherit}
s, strike, del {text-decoration: line-through}
hr {border-top: 1px solid gray; border-bottom: 0.5px solid silver; apadding-bottom: -1px; margin-top: 8px; margin-bottom: 8px;}
ol, ul, dir, menu, dd {padding-left: 40px}
ol {list-style-type: decimal}
ol ul, ul ol, ul ul, ol ol {margin-top: 0; margin-bottom: 0}
ul {list-style-type: disk}
ul ul {list-style-type: circle}
ul ul ul {list-style-type: square}
ol[type=a] {list-style-type: lower-alpha}
ol[type=A] {list-style-type: upper-alpha}
ol[type=i] {list-style-type: lower-roman}
ol[type=I] {list-style-type: upper-roman}
u, ins {text-decoration: underline}
option {display: none}
center {text-align: center}
img, image, iframe, svg {display: inline-block}
fieldset {margin: 10px 2px 5px 2px; padding: 0.55em 0.625em 0.75em; border: solid #aaa 1px; position: relative;}
legend {display: inline-block; position: absolute; left: 20px; top: 0px; transform: translate(0, -60%)}
legend[align='right'] {left: auto; right: 20px;}
control, video {display: inline-block}
xbody {display: block;}
foreignobject {display: block; white-space: normal; position: absolute;}
desc, title {display: none}
table[align=left] {float: left}
table[align=right] {float: right}
img[align=left] {float: left}
img[align=right] {float: right}
nobr {white-space: nowrap}
mark {background: yellow; color: black}
button {display: inline-block; background: linear-gradient(to bottom, btnhighlight, btnface); color: btntext; border-radius: 2px; padding: 3px 6px 3px 6px; margin: 0px 5px; border: solid btnshadow 1px;}
button:hover {opacity: 0.7; background: linear-gradient(to bottom, btnhighlight, btnhighlight 10%, highlight 60%, btnhighlight 100%);}
button:active {background: highlight}
button[disabled] {background: #eee; color: gray;pointer-events: none}
metadata {display: none}
xtemplate {word-break: break-all;}
table[border] {border-color: #808080;}
table[border=0] {border: none}
svg {fill-opacity: 1; stroke-opacity: 1; fill: black}
g, rect, line, path, polygon, polyline, ellipse, circle, text, tspan, image {transform-origin: 0, 0}
.footnote {font-size: 9pt; margin-left: 0.5em;}
.footnote:before {counter-increment: footnote; content: counters(footnote, ' '); display: none}
.footnote:after {display: inline-block; content: counters(footnote, ' '); vertical-align: super; cursor: pointer; padding: 2px; border-radius: 2px}
.footnote:after:hover {background-color: lightblue}
abbr[title], acronym[title] {text-decoration: underline; text-decoration-style: dotted;}
summary:before {content:\25B8;}
details:checked summary:before {content: \25BE;}
noframes {display:none}
)css";

}  // namespace

const TCSSStyleSheet& DefaultStyleSheet()
{
  static std::optional<TCSSStyleSheet> sheet;
  static std::once_flag built;
  std::call_once(built, [] {
    sheet.emplace();
    sheet->SelectorCounter = 0;
    sheet->Parse(kDefaultStyleSheet, 0, false);
  });
  return *sheet;
}

}  // namespace html

namespace html {

std::shared_ptr<TCSSStyleSheet> NewInlineStyleSheet(StringView StyleAttribute, StringView VirtualStyle)
{
  // The style attribute goes last: at equal weight it wins over the CSS of
  // the presentational attributes.
  auto sheet = std::make_shared<TCSSStyleSheet>();
  for (const StringView declarations : {VirtualStyle, StyleAttribute})
    if (!declarations.empty()) sheet->ParseValues(declarations, kCSSImportantWeight);
  return sheet;
}

template <class Build>
std::shared_ptr<TCSSStyleSheet> TStyleSheetCache::Find(String Key, Build&& MakeSheet)
{
  {
    const std::lock_guard<std::mutex> guard(FLock);
    if (const auto found = FSheets.find(Key); found != FSheets.end()) return found->second;
  }
  // Parsed outside the lock; when another thread filed the same text
  // meanwhile, its sheet is the one shared.
  std::shared_ptr<TCSSStyleSheet> sheet = MakeSheet();
  const std::lock_guard<std::mutex> guard(FLock);
  if (FSheets.size() >= kMaxSheets || FKeyChars + Key.size() > kMaxKeyChars) {
    FSheets.clear();
    FKeyChars = 0;
  }
  const std::size_t length = Key.size();
  const auto [slot, added] = FSheets.try_emplace(std::move(Key), std::move(sheet));
  if (added) FKeyChars += length;
  return slot->second;
}

std::shared_ptr<TCSSStyleSheet> TStyleSheetCache::DocumentSheet(StringView StyleText)
{
  // The kinds of key differ in their first character.
  return Find(u'D' + String(StyleText), [&] {
    auto sheet = std::make_shared<TCSSStyleSheet>();
    sheet->Parse(StyleText);
    return sheet;
  });
}

std::shared_ptr<TCSSStyleSheet> TStyleSheetCache::InlineSheet(StringView StyleAttribute, StringView VirtualStyle)
{
  // The attribute's length in front keeps the split between the texts.
  const std::string length = std::to_string(StyleAttribute.size());
  return Find(u'I' + String(length.begin(), length.end()) + u':' + String(StyleAttribute) + String(VirtualStyle),
              [&] { return NewInlineStyleSheet(StyleAttribute, VirtualStyle); });
}

TStyleSheetCache& StyleSheetCache()
{
  static TStyleSheetCache cache;
  return cache;
}

}  // namespace html
