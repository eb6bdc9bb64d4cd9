#include "imaging/ieIPTC.h"

#include <cstring>

#include "Common/xByteOrder.h"

namespace imaging {

namespace {

constexpr char kPhotoshop[] = "Photoshop 3.0";  // 13 letters, a NUL follows in the header
constexpr char kResource[] = "8BIM\x04\x04";
constexpr int kShortLengthMax = 32767;

void AppendBE(std::string& out, std::uint32_t value, int bytes)
{
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
}

std::uint32_t GetBE(const std::uint8_t* p, int bytes)
{
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

}  // namespace

int TIEIPTCInfoList::AddBufferItem(int ARecordNumber, int ADataSet, const void* Buffer, int BufferLength)
{
  fItems.push_back({ARecordNumber, ADataSet,
                    BufferLength > 0 ? std::string(static_cast<const char*>(Buffer), static_cast<std::size_t>(BufferLength))
                                     : std::string()});
  fUserChanged = true;
  return Count() - 1;
}

void TIEIPTCInfoList::Clear()
{
  fItems.clear();
  fUserChanged = true;
}

void TIEIPTCInfoList::Assign(const TIEIPTCInfoList* Source)
{
  if (!Source || Source == this) return;
  fItems = Source->fItems;
  fUserChanged = true;
}

std::string TIEIPTCInfoList::SaveToStandardBuffer(bool WriteHeader) const
{
  if (fItems.empty()) return {};
  std::string out;
  if (WriteHeader) {
    out.append(kPhotoshop, sizeof kPhotoshop);  // with its NUL: 14 bytes
    out.append(kResource, 6);
    out.append(2, '\0');  // empty resource name, padded to even length
    out.append(4, '\0');  // size, filled in below
  } else {
    out.append("\x1C\x02\x00\x00\x02\x00\x02", 7);
  }
  std::uint32_t itemBytes = 0;
  for (const TItem& item : fItems) {
    if ((item.RecordNumber == 2 && item.DataSet == 0) || item.Data.empty()) continue;
    out += '\x1C';
    out += static_cast<char>(item.RecordNumber);
    out += static_cast<char>(item.DataSet);
    const auto length = static_cast<std::uint32_t>(item.Data.size());
    if (length <= kShortLengthMax) {
      AppendBE(out, length, 2);
      itemBytes += length + 5;
    } else {
      out.append("\x80\x04", 2);
      AppendBE(out, length, 4);
      itemBytes += length + 9;
    }
    out += item.Data;
  }
  if (out.size() % 2 != 0) out += '\0';
  if (WriteHeader)
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(22 + i)] = static_cast<char>(itemBytes >> (8 * (3 - i)));
  return out;
}

bool TIEIPTCInfoList::LoadFromStandardBuffer(const void* Buffer, int BufferLength)
{
  Clear();
  if (!Buffer || BufferLength <= 0) return false;
  const auto* b = static_cast<const std::uint8_t*>(Buffer);
  const auto n = static_cast<std::size_t>(BufferLength);
  std::size_t i = 0;
  if (n >= 13 && std::memcmp(b, kPhotoshop, 13) == 0) {
    i = n;
    for (std::size_t at = 0; at + 6 <= n; ++at)
      if (std::memcmp(b + at, kResource, 6) == 0) {
        i = at + 6;
        break;
      }
  }
  while (i < n && b[i] != 0x1C) ++i;
  // A 0x1C inside a resource size field is skipped.
  while (i + 1 < n && b[i + 1] == 0x1C) ++i;
  bool any = false;
  while (i < n && b[i] == 0x1C && i + 5 < n) {
    const int record = b[i + 1], dataSet = b[i + 2];
    std::size_t length = 0, start = 0;
    if (b[i + 3] & 0x80) {
      if (i + 9 > n) break;
      length = GetBE(b + i + 5, 4);
      start = i + 9;
    } else {
      length = GetBE(b + i + 3, 2);
      start = i + 5;
    }
    if (length > n - start) break;
    AddBufferItem(record, dataSet, b + start, static_cast<int>(length));
    i = start + length;
    any = true;
  }
  fUserChanged = false;
  return any;
}

}  // namespace imaging
