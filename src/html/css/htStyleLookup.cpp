#include "html/css/htStyleLookup.h"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "html/css/htCSSElementStyle.h"
#include "html/dom/htTreeVersion.h"

namespace html {

namespace {

// One answer: the arguments of NearestHolder packed into Key.
struct THolderEntry {
  std::uint32_t Key = 0;  // 0: empty (no property has id 0)
  const TBaseElementStyle* Holder = nullptr;
};

// The answers kept for one style: open addressing over more slots than the
// layout asks keys, so that answers do not push each other out (a walk that
// misses goes up to the next style that kept the answer).
using TKeptHolders = std::array<THolderEntry, 16>;

// The answers this thread keeps while a scope is open, for the tree version
// they were made at. A style is a key once a kept answer read it, even
// without answers of its own, so that its change drops them.
struct TKeptAnswers {
  int Scopes = 0;
  std::uint64_t Version = 0;
  std::unordered_map<const TBaseElementStyle*, TKeptHolders> Styles;
};

thread_local TKeptAnswers kept;

std::uint32_t HolderKey(TCSSProperty id, TCSSProperty alt, bool orTransitions)
{
  return static_cast<std::uint32_t>(id) | static_cast<std::uint32_t>(alt) << 8 | (orTransitions ? 1u << 16 : 0u);
}

// The slot of the key, or the empty one where it goes; when every slot is
// taken by other keys, the one the key hashes to.
THolderEntry& Slot(TKeptHolders& holders, std::uint32_t key)
{
  // Fibonacci hashing spreads the few keys the layout asks for.
  const std::size_t home = static_cast<std::size_t>((key * 2654435761u) >> 16) % holders.size();
  for (std::size_t i = 0; i < holders.size(); ++i) {
    THolderEntry& entry = holders[(home + i) % holders.size()];
    if (entry.Key == key || entry.Key == 0) return entry;
  }
  return holders[home];
}

bool Holds(const TBaseElementStyle& style, TCSSProperty id, TCSSProperty alt, bool orTransitions)
{
  return style.HasProp(id) || style.HasProp(alt) || (orTransitions && style.Transitions);
}

const TBaseElementStyle* WalkToHolder(const TBaseElementStyle& style, TCSSProperty id, TCSSProperty alt,
                                      bool orTransitions)
{
  for (const TBaseElementStyle* s = &style; s; s = ParentStyleOf(*s))
    if (Holds(*s, id, alt, orTransitions)) return s;
  return nullptr;
}

}  // namespace

const TBaseElementStyle* ParentStyleOf(const TBaseElementStyle& style)
{
  const IStyledElement* parent = style.FElement ? style.FElement->ParentElement() : nullptr;
  return parent ? parent->Style() : nullptr;
}

const TBaseElementStyle* NearestHolder(const TBaseElementStyle& style, TCSSProperty id, TCSSProperty alt,
                                       bool orTransitions)
{
  if (Holds(style, id, alt, orTransitions)) return &style;
  if (kept.Scopes == 0) return WalkToHolder(style, id, alt, orTransitions);
  if (kept.Version != TreeVersion()) {
    kept.Styles.clear();
    kept.Version = TreeVersion();
  }
  const std::uint32_t key = HolderKey(id, alt, orTransitions);
  // Up to the first style that holds the property or has kept the answer.
  const TBaseElementStyle* last = &style;
  const TBaseElementStyle* holder = nullptr;
  for (; last; last = ParentStyleOf(*last)) {
    if (Holds(*last, id, alt, orTransitions)) {
      holder = last;
      break;
    }
    const auto found = kept.Styles.find(last);
    if (found != kept.Styles.end() && Slot(found->second, key).Key == key) {
      holder = Slot(found->second, key).Holder;
      break;
    }
  }
  // The styles passed keep the answer; the last one is marked as read.
  for (const TBaseElementStyle* s = &style; s != last; s = ParentStyleOf(*s)) Slot(kept.Styles[s], key) = {key, holder};
  if (last) kept.Styles.try_emplace(last);
  return holder;
}

void StyleLookupsChanged(const TBaseElementStyle& style)
{
  if (kept.Styles.contains(&style)) kept.Styles.clear();
}

TStyleLookupScope::TStyleLookupScope()
{
  ++kept.Scopes;
}

TStyleLookupScope::~TStyleLookupScope()
{
  if (--kept.Scopes == 0) kept.Styles.clear();
}

}  // namespace html
