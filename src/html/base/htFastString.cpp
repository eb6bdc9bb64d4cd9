/*
 * Builds text by appending to a chain of chunks and formats numbers for it. The appending methods
 * take room from Reserve, write there and call Commit; Reserve turns to NewChunk when the tail
 * lacks room, so an append never splits a piece. FTail, FFullLength and the Prev links must agree
 * with the chain after every change, which is why Prepend and Grab repair them by hand. Some
 * searches and cuts that may cross a chunk boundary work on a flat copy from ToString instead.
 */
#include "html/base/htFastString.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"

namespace html {

namespace {

// "00", "01", ..., "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The largest unsigned 64-bit value, 18446744073709551615, has 20 digits.
constexpr std::size_t kMaxDigits = 20;

// Writes the decimal digits of v so that they end at End; returns their start.
template <class TChar>
TChar* WriteDigits(std::uint64_t v, TChar* End)
{
  TChar* p = End;
  while (v >= 100) {
    const char* pair = kDigitPairs + 2 * (v % 100);
    v /= 100;
    *--p = static_cast<TChar>(pair[1]);
    *--p = static_cast<TChar>(pair[0]);
  }
  const char* pair = kDigitPairs + 2 * v;
  *--p = static_cast<TChar>(pair[1]);
  // A last pair below 10 drops its leading zero: 7 is "07" in the table and writes "7"; zero still
  // writes one digit.
  if (v >= 10) *--p = static_cast<TChar>(pair[0]);
  return p;
}

// Nearest 64-bit integer, halves to even; out-of-range values saturate, NaN is 0.
std::int64_t RoundToInt64(double x)
{
  if (std::isnan(x)) return 0;
  const double r = std::nearbyint(x);
  // The bounds are tested before the cast, which is undefined for a value that does not fit. The
  // limit is 2^63, since the largest integer, 2^63 - 1, has no exact double.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::uint64_t Magnitude(std::int64_t v)
{
  // Negating the smallest integer as signed would overflow; in unsigned arithmetic it gives 2^63.
  return v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
}

template <class TChar>
std::size_t WriteInteger(std::int64_t value, TChar* Out)
{
  TChar scratch[kMaxDigits];
  TChar* start = WriteDigits(Magnitude(value), scratch + kMaxDigits);
  TChar* p = Out;
  if (value < 0) *p++ = '-';
  p = std::copy(start, scratch + kMaxDigits, p);
  return static_cast<std::size_t>(p - Out);
}

}  // namespace

std::size_t FormatFixedPoint(double Value, int Digits, bool Zero, char16_t* Out)
{
  QVX_ASSERT(Digits >= 0 && Digits <= 9, "Digits out of range");
  std::int64_t scale = 1;
  for (int i = 0; i < Digits; ++i) scale *= 10;
  const double whole = std::nearbyint(Value);
  // 2.996 with two decimals lies 0.4 units from 3 and is written "3". The negated comparison also
  // sends NaN and the infinities to the integer form, since their difference is NaN: NaN writes
  // "0", an infinity the 64-bit limit on its side.
  if (Digits == 0 || !(std::fabs(Value - whole) * static_cast<double>(scale) >= 0.5))
    return WriteInteger(RoundToInt64(whole), Out);

  const std::int64_t v = RoundToInt64(Value * static_cast<double>(scale));
  char16_t scratch[kMaxDigits];
  char16_t* digits = WriteDigits(Magnitude(v), scratch + kMaxDigits);
  const auto count = static_cast<std::size_t>(scratch + kMaxDigits - digits);
  const auto decimals = static_cast<std::size_t>(Digits);
  char16_t* p = Out;
  if (v < 0) *p++ = u'-';
  if (count > decimals) {
    p = std::copy(digits, digits + (count - decimals), p);
    *p++ = u'.';
    p = std::copy(digits + (count - decimals), scratch + kMaxDigits, p);
  } else {
    if (Zero) *p++ = u'0';
    *p++ = u'.';
    // 0.05 with two decimals is 5, a single digit, so one zero goes between the point and the
    // digit.
    p = std::fill_n(p, decimals - count, u'0');
    p = std::copy(digits, scratch + kMaxDigits, p);
  }
  // A value that rounds to a whole number at this precision (1.05 with one
  // decimal) loses its zeros and the bare point too; nothing left means zero.
  while (p > Out && p[-1] == u'0') --p;
  if (p > Out && p[-1] == u'.') --p;
  if (p == Out || (p == Out + 1 && Out[0] == u'-')) {
    p = Out;
    *p++ = u'0';
  }
  return static_cast<std::size_t>(p - Out);
}

// ---- TChunkedText ----------------------------------------------------------

template <class TDerived, class TChar>
void TChunkedText<TDerived, TChar>::FreeChunksAfterFirst()
{
  // One chunk at a time: a long chain freed by recursion would exhaust the stack.
  std::unique_ptr<TChunk> chunk = std::move(FFirst.Next);
  while (chunk) chunk = std::move(chunk->Next);
}

template <class TDerived, class TChar>
void TChunkedText<TDerived, TChar>::Clear()
{
  // The chain goes first: resetting FFirst while it still owned the chain would free the chunks by
  // recursion.
  FreeChunksAfterFirst();
  FFirst = TChunk{};
  FTail = &FFirst;
  FFullLength = 0;
}

template <class TDerived, class TChar>
void TChunkedText<TDerived, TChar>::NewChunk(std::size_t Count)
{
  // Every importer's output grows here, a chunk at a time: the one place
  // that charges the HTML written to the input's budget. Charged before
  // anything changes, so a refusal leaves the text as it was. The first
  // chunk is the writer's own fixed start, which the budget's floor covers:
  // a reader that stopped at its budget can still write what it read.
  const std::size_t capacity = std::max(FDelta, Count);
  // With FDelta 100 a first piece of 250 units charges for 150, a later one for 250. The capacity
  // is at least FDelta, so the difference never wraps.
  qvx::ChargeWork((FTail->Buffer ? capacity : capacity - FDelta) * sizeof(TChar));
  if (FTail->Buffer) {
    FFullLength += FTail->Fill;
    FTail->Next = std::make_unique<TChunk>();
    FTail->Next->Prev = FTail;
    FTail = FTail->Next.get();
  }
  FTail->Capacity = capacity;
  // The buffer is not initialised, so readers must stop at Fill.
  FTail->Buffer = std::make_unique_for_overwrite<TChar[]>(FTail->Capacity);
  FTail->Fill = 0;
}

// The returned room is contiguous and stays uncounted until Commit; another append in between
// would be given the same room. When 5 units do not fit into the 2 left, those 2 stay unused.
template <class TDerived, class TChar>
TChar* TChunkedText<TDerived, TChar>::Reserve(std::size_t Count)
{
  if (!FTail->Buffer || FTail->Fill + Count > FTail->Capacity) NewChunk(Count);
  return FTail->Buffer.get() + FTail->Fill;
}

template <class TDerived, class TChar>
TDerived& TChunkedText<TDerived, TChar>::Add(const TChar* Src, std::ptrdiff_t L)
{
  if (L <= 0) return Self();
  const auto n = static_cast<std::size_t>(L);
  TChar* out = Reserve(n);
  if (n <= 4) {
    // Short pieces are cheaper stored unit by unit than through a block move.
    for (std::size_t i = 0; i < n; ++i) out[i] = Src[i];
  } else {
    std::copy_n(Src, n, out);
  }
  Commit(n);
  return Self();
}

template <class TDerived, class TChar>
TDerived& TChunkedText<TDerived, TChar>::AddChar(TChar c)
{
  *Reserve(1) = c;
  Commit(1);
  return Self();
}

template <class TDerived, class TChar>
TDerived& TChunkedText<TDerived, TChar>::Add2Char(TChar c1, TChar c2)
{
  TChar* p = Reserve(2);
  p[0] = c1;
  p[1] = c2;
  Commit(2);
  return Self();
}

template <class TDerived, class TChar>
TDerived& TChunkedText<TDerived, TChar>::AddSpaces(std::ptrdiff_t SpaceCount)
{
  if (SpaceCount <= 0) return Self();
  const auto n = static_cast<std::size_t>(SpaceCount);
  std::fill_n(Reserve(n), n, TChar(' '));
  Commit(n);
  return Self();
}

template <class TDerived, class TChar>
TDerived& TChunkedText<TDerived, TChar>::AddInt(std::int64_t Value)
{
  TChar text[kMaxDigits + 1];
  return Add(text, static_cast<std::ptrdiff_t>(WriteInteger(Value, text)));
}

template <class TDerived, class TChar>
bool TChunkedText<TDerived, TChar>::StartsWith(TView s) const
{
  if (s.empty() || s.size() > TotalLength()) return false;
  for (const TChunk* chunk = &FFirst; chunk && !s.empty(); chunk = chunk->Next.get()) {
    const std::size_t n = std::min(chunk->Fill, s.size());
    if (!std::equal(s.begin(), s.begin() + n, chunk->Buffer.get())) return false;
    s.remove_prefix(n);
  }
  return true;
}

template <class TDerived, class TChar>
std::size_t TChunkedText<TDerived, TChar>::PosOf(TView s) const
{
  if (s.empty() || s.size() > TotalLength()) return TText::npos;
  // One chunk is searched in place. A longer chain is copied first, since a match may lie across a
  // boundary.
  if (!FFirst.Next) return TView(FFirst.Buffer.get(), FFirst.Fill).find(s);
  return ToString().find(s);
}

template <class TDerived, class TChar>
typename TChunkedText<TDerived, TChar>::TText TChunkedText<TDerived, TChar>::ToStringFrom(
    std::size_t StartPos) const
{
  const std::size_t total = TotalLength();
  if (StartPos >= total) return {};
  TText result;
  result.reserve(total - StartPos);
  std::size_t skip = StartPos;
  for (const TChunk* chunk = &FFirst; chunk; chunk = chunk->Next.get()) {
    // With fills of 10 and 10 and StartPos 13, the first chunk leaves skip at 3 and the second
    // gives its last 7 units. Empty chunks are passed over here too.
    if (skip >= chunk->Fill) {
      skip -= chunk->Fill;
      continue;
    }
    result.append(chunk->Buffer.get() + skip, chunk->Fill - skip);
    skip = 0;
  }
  return result;
}

// The member templates are defined in this source, so each builder type needs its instantiation
// here to link.
template class TChunkedText<TFastString, char16_t>;
template class TChunkedText<TFastRawString, char>;

// ---- TFastString -----------------------------------------------------------

void TFastString::ClearandLeaveSpace()
{
  FreeChunksAfterFirst();
  // The capacity stays, so Reserve hands out the old buffer again without a new charge to the
  // budget.
  FFirst.Fill = 0;
  FTail = &FFirst;
  FFullLength = 0;
}

TFastString& TFastString::Add(double Value, int Digits, bool Zero)
{
  char16_t text[kFixedPointCapacity];
  const int digits = Digits >= 0 && Digits <= 7 ? Digits : 8;
  return Add(text, static_cast<std::ptrdiff_t>(FormatFixedPoint(Value, digits, Zero, text)));
}

TFastString& TFastString::Prepend(StringView s)
{
  if (s.empty()) return *this;
  // The first chunk is part of the builder itself, so its contents move to a heap chunk and FFirst
  // takes s. The tail pointer and the neighbour's Prev may still name the old place and are
  // redirected.
  auto moved = std::make_unique<TChunk>(std::move(FFirst));
  if (FTail == &FFirst) FTail = moved.get();
  if (moved->Next) moved->Next->Prev = moved.get();
  moved->Prev = &FFirst;
  // A move leaves the plain counts behind, so the chunk is reset before reuse.
  FFirst = TChunk{};
  FFirst.Next = std::move(moved);
  FFirst.Capacity = FFirst.Fill = s.size();
  FFirst.Buffer = std::make_unique_for_overwrite<char16_t[]>(s.size());
  std::copy(s.begin(), s.end(), FFirst.Buffer.get());
  FFullLength += s.size();
  return *this;
}

TFastString& TFastString::Grab(TFastString& ASource)
{
  QVX_ASSERT(&ASource != this, "A builder cannot grab itself");
  if (ASource.TotalLength() == 0) return *this;
  const TChunk& first = ASource.FFirst;
  // With a capacity of 100, 49 units are copied and 50 are taken over. After a copy the source
  // keeps its text.
  if (!first.Next && first.Fill < first.Capacity / 2) return Add(first.Buffer.get(), static_cast<std::ptrdiff_t>(first.Fill));

  auto taken = std::make_unique<TChunk>(std::move(ASource.FFirst));
  if (taken->Next) taken->Next->Prev = taken.get();
  taken->Prev = FTail;
  // The old tail becomes an inner chunk, so its units now count as full: 30 of its own and a
  // source of 100 + 20 add 130, and the last 20 stay with the new tail.
  FFullLength += FTail->Fill + ASource.FFullLength;
  // Only the embedded first chunk has moved; any other tail keeps its address.
  TChunk* tail = ASource.FTail == &ASource.FFirst ? taken.get() : ASource.FTail;
  FTail->Next = std::move(taken);
  FTail = tail;
  ASource.FFirst = TChunk{};
  ASource.FTail = &ASource.FFirst;
  ASource.FFullLength = 0;
  return *this;
}

void TFastString::DeletefromEnd(std::size_t ACount)
{
  if (FTail->Fill >= ACount) {
    FTail->Fill -= ACount;
    return;
  }
  // The cut reaches into earlier chunks, so the text is rebuilt flat; adding it again passes
  // through NewChunk and its charge.
  String text = ToString();
  text.resize(text.size() > ACount ? text.size() - ACount : 0);
  Clear();
  Add(text);
}

template <class TKeep>
void TFastString::TrimTrailing(TKeep keep)
{
  while (FTail->Fill > 0 && !keep(FTail->Buffer[FTail->Fill - 1])) --FTail->Fill;
  // An emptied tail says nothing about the chunks before it, whose ends may need trimming too;
  // that is done on a flat copy.
  if (FTail->Fill > 0 || TotalLength() == 0) return;
  String text = ToString();
  while (!text.empty() && !keep(text.back())) text.pop_back();
  Clear();
  Add(text);
}

void TFastString::TrimTrailingBlanks()
{
  TrimTrailing([](char16_t c) { return c >= 33; });
}

void TFastString::TrimTrailingSpaces()
{
  TrimTrailing([](char16_t c) { return c != u' '; });
}

char16_t TFastString::LastChar() const
{
  // Only trimming empties a chunk, so the walk back is short.
  for (const TChunk* chunk = FTail; chunk; chunk = chunk->Prev)
    if (chunk->Fill > 0) return chunk->Buffer[chunk->Fill - 1];
  return 0;
}

bool TFastString::EndsWith(StringView s) const
{
  const std::size_t total = TotalLength();
  if (total == 0 || s.size() > total) return false;
  if (FTail->Fill >= s.size())
    return StringView(FTail->Buffer.get() + FTail->Fill - s.size(), s.size()) == s;
  return StringView(ToString()).ends_with(s);
}

void TFastString::SavetoBuffer(char16_t* ABuffer) const
{
  for (const TChunk* chunk = &FFirst; chunk; chunk = chunk->Next.get())
    ABuffer = std::copy_n(chunk->Buffer.get(), chunk->Fill, ABuffer);
}

void TFastString::SavetoStream(qvx::TStream& AStream) const
{
  // The units go out as they lie in memory, so the host's byte order becomes the output's.
  static_assert(std::endian::native == std::endian::little, "UTF-16LE output assumes a little-endian host");
  for (const TChunk* chunk = &FFirst; chunk; chunk = chunk->Next.get())
    AStream.WriteBuffer(chunk->Buffer.get(), chunk->Fill * sizeof(char16_t));
}

// ---- TFastRawString --------------------------------------------------------

TFastRawString& TFastRawString::AddUTF8(StringView s)
{
  return Add(qvx::StringToUtf8(s));
}

TBytes TFastRawString::AsBytes() const
{
  const RawByteString text = ToString();
  return TBytes(text.begin(), text.end());
}

}  // namespace html
