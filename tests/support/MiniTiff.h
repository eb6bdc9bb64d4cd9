#pragma once
// Classic little-endian TIFF files of one-strip pages written and read by the
// codec tests and benches, so strips can go through libtiff's tools and back.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace imaging::testing {

using TBytes = std::vector<std::uint8_t>;

struct TMiniTiff {
  int Width = 0, Height = 0;
  int BitsPerSample = 8;
  int Compression = 1;
  int Photometric = 1;
  std::vector<std::pair<int, std::uint32_t>> ExtraTags;  // LONG values; they replace the tags above
  TBytes Strip;
  std::vector<std::pair<int, std::string>> Texts = {};  // ASCII values, stored after the strip
};

// Pages chained in order, each one strip; DropTags are left out of every page.
inline TBytes WriteMiniTiffPages(const std::vector<TMiniTiff>& Pages, const std::vector<int>& DropTags = {})
{
  TBytes t{'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](std::uint32_t v) {
    t.insert(t.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  for (std::size_t page = 0; page < Pages.size(); ++page) {
    const TMiniTiff& T = Pages[page];
    std::vector<std::pair<int, std::uint32_t>> tags = {
        {256, static_cast<std::uint32_t>(T.Width)},       {257, static_cast<std::uint32_t>(T.Height)},
        {258, static_cast<std::uint32_t>(T.BitsPerSample)}, {259, static_cast<std::uint32_t>(T.Compression)},
        {262, static_cast<std::uint32_t>(T.Photometric)},  {273, 0},
        {277, 1},                                          {278, static_cast<std::uint32_t>(T.Height)},
        {279, static_cast<std::uint32_t>(T.Strip.size())}};
    for (const auto& extra : T.ExtraTags) {
      std::erase_if(tags, [&](const auto& e) { return e.first == extra.first; });
      tags.push_back(extra);
    }
    std::erase_if(tags, [&](const auto& e) { return std::find(DropTags.begin(), DropTags.end(), e.first) != DropTags.end(); });
    // Texts as (tag, index into Texts + 1) in the high half: their offsets come after the strip.
    for (std::size_t i = 0; i < T.Texts.size(); ++i) tags.push_back({T.Texts[i].first, 0x80000000u | static_cast<std::uint32_t>(i)});
    std::sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t ifd = t.size();
    const std::uint32_t dataAt = static_cast<std::uint32_t>(ifd) + 2 + 12 * static_cast<std::uint32_t>(tags.size()) + 4;
    std::uint32_t textAt = dataAt + static_cast<std::uint32_t>(T.Strip.size());
    put16(static_cast<std::uint32_t>(tags.size()));
    for (const auto& [tag, value] : tags) {
      const bool text = std::any_of(T.Texts.begin(), T.Texts.end(), [&](const auto& x) { return x.first == tag; });
      put16(static_cast<std::uint32_t>(tag));
      if (text) {
        const std::string& v = T.Texts[value & 0x7FFFFFFF].second;
        put16(2);
        put32(static_cast<std::uint32_t>(v.size() + 1));
        put32(textAt);
        textAt += static_cast<std::uint32_t>(v.size() + 1);
        continue;
      }
      put16(4);
      put32(1);
      put32(tag == 273 ? dataAt : value);
    }
    const std::size_t next = t.size();
    put32(0);
    t.insert(t.end(), T.Strip.begin(), T.Strip.end());
    for (const auto& [tag, v] : T.Texts) {
      t.insert(t.end(), v.begin(), v.end());
      t.push_back(0);
    }
    if (t.size() % 2) t.push_back(0);
    if (page + 1 < Pages.size()) {
      const std::uint32_t at = static_cast<std::uint32_t>(t.size());
      for (int i = 0; i < 4; ++i) t[next + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(at >> (8 * i));
    }
  }
  return t;
}

inline TBytes WriteMiniTiff(const TMiniTiff& T, const std::vector<int>& DropTags = {})
{
  return WriteMiniTiffPages({T}, DropTags);
}

// A tag's first value in the first directory of a classic little-endian file; Missing when absent.
inline std::uint32_t MiniTiffTag(const TBytes& t, int Tag, std::uint32_t Missing = 0)
{
  const auto get = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | t.at(at + static_cast<std::size_t>(i));
    return v;
  };
  const std::uint32_t ifd = get(4, 4);
  for (std::uint32_t i = 0; i < get(ifd, 2); ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    if (get(e, 2) == static_cast<std::uint32_t>(Tag)) return get(e + 8, get(e + 2, 2) == 3 ? 2 : 4);
  }
  return Missing;
}

// The strip of a one-strip file (as libtiff's tools write it).
inline TBytes MiniTiffStrip(const TBytes& t)
{
  const std::uint32_t offset = MiniTiffTag(t, 273), count = MiniTiffTag(t, 279);
  return TBytes(t.begin() + offset, t.begin() + offset + count);
}

inline void SaveBytes(const std::string& Path, const TBytes& Bytes)
{
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

inline TBytes LoadBytes(const std::string& Path)
{
  std::ifstream f(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace imaging::testing
