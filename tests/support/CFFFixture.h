#pragma once
// Small encoders of our own for CFF and Type 1 fonts: charstring numbers and
// operators, a CFF font of given charstrings, subroutines and charset, and a
// Type 1 font program with its eexec section and encrypted charstrings. The
// tests make sound and damaged fonts with them instead of shipping files.
#include <cstdint>
#include <string>
#include <vector>

#include "html/fonts/htOTFData.h"

namespace qvx::testing::cff {

using html::TBytes;

// A charstring (or DICT integer of the short forms) from numbers and operators:
// numbers are encoded, operator codes are given as Op(x) or Op12(x).
struct TCode {
  bool IsOperator = false;
  int Value = 0;
};
inline TCode Op(int x) { return {true, x}; }
inline TCode Op12(int x) { return {true, 3072 + x}; }

inline void AppendNumber(TBytes& out, int v)
{
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<std::uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    v -= 108;
    out.push_back(static_cast<std::uint8_t>(247 + v / 256));
    out.push_back(static_cast<std::uint8_t>(v % 256));
  } else if (v >= -1131 && v <= -108) {
    v = -v - 108;
    out.push_back(static_cast<std::uint8_t>(251 + v / 256));
    out.push_back(static_cast<std::uint8_t>(v % 256));
  } else {
    out.push_back(28);
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
}

inline TBytes CharString(std::initializer_list<TCode> codes)
{
  TBytes out;
  for (const TCode& c : codes) {
    if (!c.IsOperator) {
      AppendNumber(out, c.Value);
    } else if (c.Value >= 3072) {
      out.push_back(12);
      out.push_back(static_cast<std::uint8_t>(c.Value - 3072));
    } else {
      out.push_back(static_cast<std::uint8_t>(c.Value));
    }
  }
  return out;
}

inline TCode N(int v) { return {false, v}; }

inline void U16(TBytes& out, std::uint32_t v)
{
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void U32(TBytes& out, std::uint32_t v)
{
  U16(out, v >> 16);
  U16(out, v & 0xFFFF);
}

// An INDEX with 4-byte offsets.
inline TBytes Index(const std::vector<TBytes>& items)
{
  TBytes out;
  U16(out, static_cast<std::uint32_t>(items.size()));
  if (items.empty()) return out;
  out.push_back(4);
  std::uint32_t offset = 1;
  U32(out, offset);
  for (const TBytes& item : items) U32(out, offset += static_cast<std::uint32_t>(item.size()));
  for (const TBytes& item : items) out.insert(out.end(), item.begin(), item.end());
  return out;
}

// A DICT integer in its 5-byte form, so that sizes do not depend on values.
inline void DictInt(TBytes& out, std::int32_t v)
{
  out.push_back(29);
  U32(out, static_cast<std::uint32_t>(v));
}

inline void DictOp(TBytes& out, int op)
{
  if (op >= 3072) out.push_back(12);
  out.push_back(static_cast<std::uint8_t>(op >= 3072 ? op - 3072 : op));
}

struct TCFFSource {
  std::vector<TBytes> CharStrings;
  std::vector<TBytes> LocalSubrs;
  std::vector<TBytes> GlobalSubrs;
  std::vector<std::string> Strings;  // SID 391 onwards
  std::vector<std::uint16_t> Charset;  // SIDs of glyphs 1 onwards (format 0); empty: ISOAdobe
  std::vector<std::uint8_t> Encoding;  // codes of glyphs 1 onwards (format 0); empty: Standard
  int DefaultWidthX = 0;
  int NominalWidthX = 0;
  TBytes FontMatrix;  // the operand bytes of FontMatrix; empty: none
  std::int64_t CharStringsOffset = -1;  // -1: where the INDEX is
  std::uint32_t LastCharStringOffset = 0;  // 0: the true end of the charstrings
};

// header | name | top dict | strings | global subrs | charset | encoding | charstrings | private | local subrs
inline TBytes BuildCFF(const TCFFSource& source)
{
  std::vector<TBytes> strings;
  for (const std::string& s : source.Strings) strings.emplace_back(s.begin(), s.end());
  TBytes charset;
  if (!source.Charset.empty()) {
    charset.push_back(0);
    for (std::uint16_t sid : source.Charset) U16(charset, sid);
  }
  TBytes encoding;
  if (!source.Encoding.empty()) {
    encoding = {0, static_cast<std::uint8_t>(source.Encoding.size())};
    encoding.insert(encoding.end(), source.Encoding.begin(), source.Encoding.end());
  }
  TBytes priv;
  DictInt(priv, source.DefaultWidthX);
  DictOp(priv, 20);
  DictInt(priv, source.NominalWidthX);
  DictOp(priv, 21);
  const std::size_t privSize = priv.size() + (source.LocalSubrs.empty() ? 0 : 6);
  if (!source.LocalSubrs.empty()) {
    DictInt(priv, static_cast<std::int32_t>(privSize));
    DictOp(priv, 19);
  }
  const auto topDict = [&](std::int32_t charsetAt, std::int32_t encodingAt, std::int32_t charStringsAt, std::int32_t privateAt) {
    TBytes top;
    if (!source.FontMatrix.empty()) {
      top.insert(top.end(), source.FontMatrix.begin(), source.FontMatrix.end());
      DictOp(top, 3072 + 7);
    }
    DictInt(top, charsetAt);
    DictOp(top, 15);
    if (!encoding.empty()) {
      DictInt(top, encodingAt);
      DictOp(top, 16);
    }
    DictInt(top, charStringsAt);
    DictOp(top, 17);
    DictInt(top, static_cast<std::int32_t>(privSize));
    DictInt(top, privateAt);
    DictOp(top, 18);
    return top;
  };
  const TBytes header = {1, 0, 4, 4};
  const TBytes name = Index({TBytes{'T', 'e', 's', 't'}});
  const std::size_t topSize = Index({topDict(0, 0, 0, 0)}).size();
  const TBytes stringIndex = Index(strings);
  const TBytes globalIndex = Index(source.GlobalSubrs);
  const std::size_t charsetAt = header.size() + name.size() + topSize + stringIndex.size() + globalIndex.size();
  const std::size_t encodingAt = charsetAt + charset.size();
  const std::size_t charStringsAt = encodingAt + encoding.size();
  TBytes charStrings = Index(source.CharStrings);
  if (source.LastCharStringOffset != 0) {
    const std::size_t at = 3 + 4 * source.CharStrings.size();
    for (int i = 0; i < 4; ++i) charStrings[at + i] = static_cast<std::uint8_t>(source.LastCharStringOffset >> (24 - 8 * i));
  }
  const std::size_t privateAt = charStringsAt + charStrings.size();
  const TBytes top = Index({topDict(charset.empty() ? 0 : static_cast<std::int32_t>(charsetAt), static_cast<std::int32_t>(encodingAt),
                                    static_cast<std::int32_t>(source.CharStringsOffset >= 0 ? source.CharStringsOffset
                                                                                            : charStringsAt),
                                    static_cast<std::int32_t>(privateAt))});
  TBytes out;
  for (const TBytes* part : std::initializer_list<const TBytes*>{&header, &name, &top, &stringIndex, &globalIndex, &charset, &encoding, &charStrings, &priv})
    out.insert(out.end(), part->begin(), part->end());
  if (!source.LocalSubrs.empty()) {
    const TBytes local = Index(source.LocalSubrs);
    out.insert(out.end(), local.begin(), local.end());
  }
  return out;
}

// Type 1 encryption (r = key; cipher = plain ^ (r >> 8); r = (cipher + r) * 52845 + 22719).
inline TBytes Encrypt(const TBytes& plain, std::uint16_t key)
{
  TBytes out;
  std::uint16_t r = key;
  for (std::uint8_t p : plain) {
    const auto c = static_cast<std::uint8_t>(p ^ (r >> 8));
    r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
    out.push_back(c);
  }
  return out;
}

// The Type 1 charstring form of a charstring: four leading bytes, encrypted with 4330.
inline TBytes Type1CharString(const TBytes& code)
{
  TBytes plain = {0, 0, 0, 0};
  plain.insert(plain.end(), code.begin(), code.end());
  return Encrypt(plain, 4330);
}

inline void Append(TBytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A Type 1 font program: the named charstrings (in order) and subroutines, an
// eexec section in binary, 512 zeros and cleartomark.
inline TBytes BuildType1(const std::vector<std::pair<std::string, TBytes>>& glyphs, const std::vector<TBytes>& subrs = {})
{
  TBytes out;
  Append(out,
         "%!PS-AdobeFont-1.0: Test\n10 dict begin\n/FontInfo 2 dict dup begin\n/ItalicAngle -12 def\n"
         "/UnderlinePosition -120 def\nend readonly def\n/FontName /Test def\n/Encoding StandardEncoding def\n"
         "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\ncurrentdict end\ncurrentfile eexec\n");
  TBytes plain = {'a', 'b', 'c', 'd'};
  Append(plain,
         "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
         "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n");
  Append(plain, "/Subrs " + std::to_string(subrs.size()) + " array\n");
  for (std::size_t i = 0; i < subrs.size(); ++i) {
    const TBytes code = Type1CharString(subrs[i]);
    Append(plain, "dup " + std::to_string(i) + " " + std::to_string(code.size()) + " RD ");
    plain.insert(plain.end(), code.begin(), code.end());
    Append(plain, " NP\n");
  }
  Append(plain, "ND\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n");
  for (const auto& [name, charstring] : glyphs) {
    const TBytes code = Type1CharString(charstring);
    Append(plain, "/" + name + " " + std::to_string(code.size()) + " RD ");
    plain.insert(plain.end(), code.begin(), code.end());
    Append(plain, " ND\n");
  }
  Append(plain, "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n");
  const TBytes cipher = Encrypt(plain, 55665);
  out.insert(out.end(), cipher.begin(), cipher.end());
  for (int line = 0; line < 8; ++line) Append(out, "\n" + std::string(64, '0'));
  Append(out, "\ncleartomark\n");
  return out;
}

}  // namespace qvx::testing::cff
