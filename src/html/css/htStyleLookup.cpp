#include "html/css/htStyleLookup.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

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

// Beyond this many styles the room a scope took is given back when it ends,
// so that an idle thread does not hold the answers of its largest document.
constexpr std::size_t kKeptRoom = 1 << 14;

// The answers this thread keeps while a scope is open, for the tree version
// they were made at. A style takes part in a generation of answers through
// its mark: the generation and its index into Styles. A style is marked once
// a kept answer read it, even without answers of its own, so that its change
// drops them.
struct TKeptAnswers {
  int Scopes = 0;
  std::uint64_t Generation = 0;  // 0: nothing kept
  std::uint64_t Version = 0;
  std::vector<TKeptHolders> Styles;
  std::size_t Allocations = 0;
};

thread_local TKeptAnswers kept;

// Generations are unique across threads, so that a style marked by one
// thread is never taken for one of another thread's current answers.
std::atomic<std::uint64_t> lastGeneration{0};

void DropAnswers()
{
  kept.Generation = 0;
  kept.Styles.clear();
}

void StartGeneration()
{
  kept.Styles.clear();
  kept.Generation = ++lastGeneration;
  kept.Version = TreeVersion();
}

// The answers the style keeps in this generation; nil when it is not marked.
TKeptHolders* KeptBy(const TBaseElementStyle& style)
{
  return style.LookupMark.Generation == kept.Generation ? &kept.Styles[style.LookupMark.Index] : nullptr;
}

// The same, marking the style first when it is not.
TKeptHolders& Keep(const TBaseElementStyle& style)
{
  if (TKeptHolders* holders = KeptBy(style)) return *holders;
  if (kept.Styles.size() == kept.Styles.capacity()) ++kept.Allocations;
  style.LookupMark = {kept.Generation, static_cast<std::uint32_t>(kept.Styles.size())};
  return kept.Styles.emplace_back();
}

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
  if (kept.Generation == 0 || kept.Version != TreeVersion()) StartGeneration();
  const std::uint32_t key = HolderKey(id, alt, orTransitions);
  // Up to the first style that holds the property or has kept the answer.
  const TBaseElementStyle* last = &style;
  const TBaseElementStyle* holder = nullptr;
  for (; last; last = ParentStyleOf(*last)) {
    if (Holds(*last, id, alt, orTransitions)) {
      holder = last;
      break;
    }
    if (TKeptHolders* holders = KeptBy(*last)) {
      const THolderEntry& entry = Slot(*holders, key);
      if (entry.Key == key) {
        holder = entry.Holder;
        break;
      }
    }
  }
  // The styles passed keep the answer; the last one is marked as read.
  for (const TBaseElementStyle* s = &style; s != last; s = ParentStyleOf(*s)) Slot(Keep(*s), key) = {key, holder};
  if (last) Keep(*last);
  return holder;
}

void StyleLookupsChanged(const TBaseElementStyle& style)
{
  if (kept.Generation != 0 && style.LookupMark.Generation == kept.Generation) DropAnswers();
}

std::size_t StyleLookupAllocations()
{
  return kept.Allocations;
}

TStyleLookupScope::TStyleLookupScope()
{
  ++kept.Scopes;
}

TStyleLookupScope::~TStyleLookupScope()
{
  if (--kept.Scopes != 0) return;
  DropAnswers();
  if (kept.Styles.capacity() > kKeptRoom) kept.Styles = {};
}

}  // namespace html
