#pragma once
// Small BIFF8 workbooks built by the tests and benches: records by hand, sheets placed
// where their BOUNDSHEET records say, stored in a compound file by our own
// writer, and RC4 encryption as Office binary files use it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "html/base/htChecksum.h"
#include "import/sheets/htExcelRecords.h"
#include "storage/CDFWriter.h"

namespace xlstest {

using Bytes = std::string;

inline Bytes W(std::uint16_t v)
{
  return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

inline Bytes D(std::uint32_t v)
{
  return W(static_cast<std::uint16_t>(v & 0xFFFF)) + W(static_cast<std::uint16_t>(v >> 16));
}

inline Bytes F64(double v)
{
  Bytes b(8, '\0');
  std::memcpy(b.data(), &v, 8);
  return b;
}

inline Bytes Rec(std::uint16_t type, const Bytes& data)
{
  return W(type) + W(static_cast<std::uint16_t>(data.size())) + data;
}

// RK of a double whose low 34 bits are 0, with the /100 bit when asked.
inline std::uint32_t RKFloat(double v, bool div100)
{
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  return (static_cast<std::uint32_t>(bits >> 32) & 0xFFFFFFFCu) | (div100 ? 1u : 0u);
}

inline std::uint32_t RKInt(std::int32_t v)
{
  return static_cast<std::uint32_t>(v) << 2 | 2u;
}

inline Bytes BOF(std::uint16_t kind)
{
  return Rec(0x0809, W(0x0600) + W(kind) + W(0) + W(0) + D(0) + D(0));
}
inline Bytes Eof()
{
  return Rec(0x000A, "");
}

// Cell records.
inline Bytes RK(int row, int col, int xf, std::uint32_t rk)
{
  return Rec(0x027E, W(row) + W(col) + W(xf) + D(rk));
}
inline Bytes Number(int row, int col, int xf, double v)
{
  return Rec(0x0203, W(row) + W(col) + W(xf) + F64(v));
}
inline Bytes Label(int row, int col, int xf, const std::string& latin1)
{
  return Rec(0x0204, W(row) + W(col) + W(xf) + W(latin1.size()) + Bytes(1, '\0') + latin1);
}
inline Bytes LabelSST(int row, int col, int xf, std::uint32_t index)
{
  return Rec(0x00FD, W(row) + W(col) + W(xf) + D(index));
}
inline Bytes BoolErr(int row, int col, std::uint8_t value, std::uint8_t isError)
{
  return Rec(0x0205, W(row) + W(col) + W(0) + Bytes{static_cast<char>(value), static_cast<char>(isError)});
}

// FORMULA with its 8-byte result; the formula itself is empty.
inline Bytes Formula(int row, int col, int xf, const Bytes& result)
{
  return Rec(0x0006, W(row) + W(col) + W(xf) + result + W(0) + D(0) + W(0));
}
// Results that are no number: type 1 boolean, 2 error (value in the third byte).
inline Bytes FormulaResult(std::uint8_t type, std::uint8_t value)
{
  return Bytes{static_cast<char>(type), 0, static_cast<char>(value), 0, 0, 0, '\xFF', '\xFF'};
}

// FORMAT: a number-format code for an id, 8-bit (Latin-1) or UTF-16 characters.
inline Bytes Format(int id, const std::u16string& code, bool wide)
{
  Bytes chars;
  for (char16_t c : code) chars += wide ? W(c) : Bytes(1, static_cast<char>(c));
  return Rec(0x041E, W(id) + W(code.size()) + Bytes(1, wide ? '\x01' : '\0') + chars);
}

// DATEMODE: 1 when dates count from 1904.
inline Bytes DateMode(bool date1904)
{
  return Rec(0x0022, W(date1904 ? 1 : 0));
}

// An SST string item: 8-bit characters, with rich runs (character, font) when given.
inline Bytes SSTString(const std::string& text, const std::vector<std::pair<int, int>>& runs = {})
{
  Bytes b = W(text.size()) + Bytes(1, runs.empty() ? '\0' : '\x08');
  if (!runs.empty()) b += W(runs.size());
  b += text;
  for (const auto& [at, font] : runs) b += W(at) + W(font);
  return b;
}
inline Bytes SST(std::uint32_t count, const Bytes& items)
{
  return Rec(0x00FC, D(count) + D(count) + items);
}

// FONT: height in twips, weight, underline, name (8-bit).
inline Bytes Font(int twips, int weight, int underline, const std::string& name, int flags = 0, int color = 0x7FFF)
{
  return Rec(0x0031, W(twips) + W(flags) + W(color) + W(weight) + W(0) + Bytes{static_cast<char>(underline), 0, 0, 0} +
                         Bytes{static_cast<char>(name.size()), 0} + name);
}

struct TXF {
  int Font = 0;
  int NumFmt = 0;
  int Parent = 0;
  std::uint8_t Align = 0x20;  // bottom
  std::uint8_t Borders[2] = {0, 0};  // left|right<<4, top|bottom<<4
  std::uint16_t BorderColors[2] = {0, 0};
  std::uint16_t Fill = 0;  // pattern bits 10-14, extension bit 9
  std::uint16_t FillColors = 0;
};

inline Bytes XF(const TXF& x)
{
  return Rec(0x00E0, W(x.Font) + W(x.NumFmt) + W(static_cast<std::uint16_t>(x.Parent << 4)) +
                         Bytes{static_cast<char>(x.Align), 0, 0, 0} +
                         Bytes{static_cast<char>(x.Borders[0]), static_cast<char>(x.Borders[1])} + W(x.BorderColors[0]) +
                         W(x.BorderColors[1]) + W(x.Fill) + W(x.FillColors));
}

// Fonts 0..4 (4 is skipped by the format) and XF 0 of a plain cell.
inline Bytes BaseStyles()
{
  Bytes b;
  for (int i = 0; i < 4; ++i) b += Font(200, 400, 0, "Arial");
  return b;
}

struct TSheet {
  std::string Name;
  Bytes Records;  // between the sheet's BOF and EOF
};

// Globals (BOF, the given records, a BOUNDSHEET per sheet, EOF) and the sheets.
inline Bytes Stream(const Bytes& globals, const std::vector<TSheet>& sheets, std::uint16_t codePage = 1200)
{
  const auto boundSheets = [&](std::uint32_t first, const std::vector<std::uint32_t>& at) {
    Bytes b;
    for (std::size_t i = 0; i < sheets.size(); ++i)
      b += Rec(0x0085, D(at.empty() ? first : at[i]) + W(0) + Bytes{static_cast<char>(sheets[i].Name.size()), 0} +
                           sheets[i].Name);
    return b;
  };
  const Bytes head = BOF(0x0005) + Rec(0x0042, W(codePage)) + globals;
  std::vector<std::uint32_t> at;
  std::uint32_t pos = static_cast<std::uint32_t>(head.size() + boundSheets(0, {}).size() + Eof().size());
  Bytes body;
  for (const TSheet& s : sheets) {
    at.push_back(pos);
    const Bytes sheet = BOF(0x0010) + s.Records + Eof();
    body += sheet;
    pos += static_cast<std::uint32_t>(sheet.size());
  }
  return head + boundSheets(0, at) + Eof() + body;
}

inline Bytes Compound(const Bytes& stream, const char16_t* name = u"Workbook")
{
  qvx::TCDFWriter writer;
  writer.Root().CreateStream(name, stream);
  qvx::TMemoryStream out;
  writer.SaveToStream(out);
  return out.Data();
}

// The stream encrypted with RC4 under Password: a FILEPASS after the first
// BOF, then every record's data encrypted at its offset (BOF, FILEPASS and
// BOUNDSHEET's position stay clear).
inline Bytes Encrypt(const Bytes& stream, const std::u16string& password)
{
  const Bytes salt = "0123456789abcdef";
  const Bytes verifier = "fedcba9876543210";
  std::uint8_t base[5];
  html::ExcelRC4KeyBase(password, salt, base);
  html::TMD5Digest key;
  html::ExcelRC4BlockKey(base, 0, key);
  html::TRC4State rc4;
  html::RC4Init(rc4, key, 16);
  const html::TBytes hash = html::MD5Bytes(html::TBytes(verifier.begin(), verifier.end()));
  Bytes encVerifier = verifier, encHash(hash.begin(), hash.end());
  html::RC4Crypt(rc4, reinterpret_cast<std::uint8_t*>(encVerifier.data()), 16);
  html::RC4Crypt(rc4, reinterpret_cast<std::uint8_t*>(encHash.data()), 16);
  const Bytes filePass = Rec(0x002F, W(1) + W(1) + W(1) + salt + encVerifier + encHash);
  // The first BOF, the FILEPASS, then the rest shifted by its size.
  const std::size_t bofSize = 4 + 16;
  const std::uint32_t shift = static_cast<std::uint32_t>(filePass.size());
  Bytes out = stream.substr(0, bofSize) + filePass + stream.substr(bofSize);
  html::TExcelRC4 cipher;
  cipher.Init(password, salt, encVerifier, encHash);
  for (std::size_t at = bofSize + filePass.size(); at + 4 <= out.size();) {
    const std::uint16_t type = static_cast<std::uint8_t>(out[at]) | static_cast<std::uint8_t>(out[at + 1]) << 8;
    const std::size_t size = static_cast<std::uint8_t>(out[at + 2]) | static_cast<std::uint8_t>(out[at + 3]) << 8;
    std::size_t clear = 0;
    if (type == 0x0085) {
      // The sheets moved by the FILEPASS: their positions move with them.
      std::uint32_t pos = 0;
      std::memcpy(&pos, out.data() + at + 4, 4);
      const Bytes moved = D(pos + shift);
      out.replace(at + 4, 4, moved);
      clear = 4;
    }
    if (type != 0x0809) cipher.Decrypt(static_cast<std::int64_t>(at + 4 + clear), out.data() + at + 4 + clear, size - clear);
    at += 4 + size;
  }
  return out;
}

}  // namespace xlstest
