/*
 * Hashes and compares text and byte keys, and fills a string table from lists and file masks. A
 * key's hash and its comparison fold letters by the same rule, so keys that compare equal also
 * hash equal; a change to one must be matched in the other. When case is ignored, text is folded
 * by Unicode rules, bytes by ASCII alone.
 */
#include "Common/xHash.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "Common/xException.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// FNV-1a steps; the container mixes the result before it picks a bucket.
constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kHashPrime = 0x100000001b3ULL;

std::uint64_t HashStep(std::uint64_t hash, std::uint32_t unit)
{
  return (hash ^ unit) * kHashPrime;
}

// Simple case folding of one code point; ASCII without the call into ICU.
char32_t FoldCase(char32_t c)
{
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// The code point at text[i], advancing i; an unpaired surrogate stands for itself.
char32_t NextCodePoint(StringView text, std::size_t& i)
{
  UChar32 c;
  U16_NEXT(text.data(), i, text.size(), c);
  return static_cast<char32_t>(c);
}

char FoldAscii(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

std::uint64_t THashStringKey::Hash(View key) const
{
  std::uint64_t hash = kHashSeed;
  if (Case == kcMatchCase) {
    for (char16_t unit : key) hash = HashStep(hash, unit);
  } else {
    // Surrogate pairs are joined before folding, so this branch takes one hash step per code
    // point, where the exact one takes one per UTF-16 unit.
    for (std::size_t i = 0; i < key.size();) hash = HashStep(hash, FoldCase(NextCodePoint(key, i)));
  }
  return hash;
}

bool THashStringKey::Equal(View a, View b) const
{
  if (Case == kcMatchCase) return a == b;
  // Folding maps one code point to one, never to several, so "ß" and "ss" stay different keys.
  if (a.size() != b.size()) return false;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = NextCodePoint(a, i);
    const char32_t cb = NextCodePoint(b, j);
    if (ca != cb && FoldCase(ca) != FoldCase(cb)) return false;
  }
  return i == a.size() && j == b.size();
}

std::uint64_t THashByteKey::Hash(View key) const
{
  std::uint64_t hash = kHashSeed;
  // The unsigned cast keeps bytes from 0x80 up from being sign-extended where char is signed.
  for (char c : key) hash = HashStep(hash, static_cast<unsigned char>(Case == kcMatchCase ? c : FoldAscii(c)));
  return hash;
}

bool THashByteKey::Equal(View a, View b) const
{
  if (Case == kcMatchCase) return a == b;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

namespace detail {

void RaiseHashSlotError(std::size_t index, bool deleted)
{
  const String position = IntToStr(static_cast<long long>(index));
  throw EListError(deleted ? u"Hash slot " + position + u" is deleted" : u"Hash slot " + position + u" out of bounds");
}

}  // namespace detail

// Points to the table's own stored key, not to the caller's text; null when the key is absent.
const String* TWideStringHash::KeyPointer(StringView key) const
{
  const std::size_t slot = FHash.Find(key);
  return slot == FHash.npos ? nullptr : &FHash.KeyAt(slot);
}

void TWideStringHash::LoadArray(std::initializer_list<StringView> items)
{
  for (StringView item : items) Add(item);
}

void TWideStringHash::LoadStrings(const TStringList& lines)
{
  for (const String& line : lines) Add(line);
}

void TWideStringHash::LoadFileMask(StringView fileMask)
{
  std::size_t start = 0;
  // For "jpg;;.png" this adds ".jpg" and ".png": the empty item is skipped and a missing dot is
  // put in front. Blanks around an item are not trimmed.
  while (start <= fileMask.size()) {
    std::size_t end = fileMask.find(u';', start);
    if (end == StringView::npos) end = fileMask.size();
    const StringView item = fileMask.substr(start, end - start);
    if (!item.empty()) {
      if (item.front() == u'.') {
        Add(item);
      } else {
        String extension(1, u'.');
        Add(extension.append(item));
      }
    }
    start = end + 1;
  }
}

}  // namespace qvx
