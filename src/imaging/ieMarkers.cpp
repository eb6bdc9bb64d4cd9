#include "imaging/ieMarkers.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace imaging {

namespace {

constexpr std::uint8_t kAPP1 = 225, kAPP2 = 226;

bool IsProfileChunk(const std::string& data)
{
  return data.size() > 13 && std::memcmp(data.data(), "ICC_PROFILE", 12) == 0;
}

}  // namespace

bool IsExifBlock(const std::uint8_t* Data, int Length)
{
  if (!Data || Length < 4 || std::memcmp(Data, "Exif", 4) != 0) return false;
  return Length == 4 || Data[4] == 0;
}

int TIEMarkerList::IndexOf(std::uint8_t Type) const
{
  const auto it = std::find(fType.begin(), fType.end(), Type);
  return it == fType.end() ? -1 : static_cast<int>(it - fType.begin());
}

int TIEMarkerList::AddMarker(std::uint8_t Type, const void* Data, std::uint16_t Length)
{
  fData.emplace_back(static_cast<const char*>(Data), Length);
  fType.push_back(Type);
  return Count() - 1;
}

void TIEMarkerList::SetMarker(int Index, std::uint8_t Type, const void* Data, std::uint16_t Length)
{
  fData.at(static_cast<std::size_t>(Index)).assign(static_cast<const char*>(Data), Length);
  fType.at(static_cast<std::size_t>(Index)) = Type;
}

void TIEMarkerList::DeleteMarker(int Index)
{
  if (Index < 0 || Index >= Count()) throw std::out_of_range("marker index out of range");
  fData.erase(fData.begin() + Index);
  fType.erase(fType.begin() + Index);
}

void TIEMarkerList::DeleteMarkerInstances(std::uint8_t Type)
{
  for (int i = Count() - 1; i >= 0; --i)
    if (fType[static_cast<std::size_t>(i)] == Type) DeleteMarker(i);
}

void TIEMarkerList::Clear()
{
  fData.clear();
  fType.clear();
}

void TIEMarkerList::ClearExcept(std::span<const std::uint8_t> Types)
{
  for (int i = Count() - 1; i >= 0; --i)
    if (std::find(Types.begin(), Types.end(), fType[static_cast<std::size_t>(i)]) == Types.end()) DeleteMarker(i);
}

void TIEMarkerList::Assign(const TIEMarkerList* Source)
{
  if (!Source || Source == this) return;
  fData = Source->fData;
  fType = Source->fType;
}

int TIEMarkerList::Compare(int i, int j) const
{
  const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
  if (fType[a] == kAPP2 && fType[b] == kAPP2 && IsProfileChunk(fData[a]) && IsProfileChunk(fData[b]))
    return static_cast<std::uint8_t>(fData[a][12]) - static_cast<std::uint8_t>(fData[b][12]);
  return fType[a] - fType[b];
}

void TIEMarkerList::Exchange(int i, int j)
{
  std::swap(fData[static_cast<std::size_t>(i)], fData[static_cast<std::size_t>(j)]);
  std::swap(fType[static_cast<std::size_t>(i)], fType[static_cast<std::size_t>(j)]);
}

void TIEMarkerList::QuickSort(int lo, int hi)
{
  // The order of equal markers follows from these exact partition steps; the
  // smaller part recurses and the larger loops, so the depth stays logarithmic.
  while (lo < hi) {
    int i = lo, j = hi, p = lo + (hi - lo) / 2;
    do {
      while (Compare(i, p) < 0) ++i;
      while (Compare(j, p) > 0) --j;
      if (i <= j) {
        if (i == p) p = j;
        else if (j == p) p = i;
        Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(lo, j);
      lo = i;
    } else {
      if (i < hi) QuickSort(i, hi);
      hi = j;
    }
  }
}

void TIEMarkerList::Sort()
{
  if (Count() < 2) return;
  QuickSort(0, Count() - 1);
  const int first = IndexOf(kAPP1);
  if (first < 0) return;
  for (int i = first + 1; i < Count(); ++i) {
    const auto& data = fData[static_cast<std::size_t>(i)];
    if (fType[static_cast<std::size_t>(i)] == kAPP1 &&
        IsExifBlock(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<int>(data.size())))
      Exchange(first, i);
  }
}

}  // namespace imaging
