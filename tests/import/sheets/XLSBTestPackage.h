#pragma once
// Small XLSB packages built in the tests: records written by hand (one- or
// two-byte types, 7-bit size groups), parts stored in a ZIP by the test support.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/xUnicode.h"
#include "import/sheets/htXLSXDocument.h"
#include "support/StoredZip.h"
#include "support/XLSTestWorkbook.h"

namespace xlsbtest {

using xlstest::Bytes;
using xlstest::D;
using xlstest::F64;
using xlstest::W;

inline Bytes B(std::uint32_t type, const Bytes& data)
{
  Bytes out;
  if (type < 0x80) {
    out += static_cast<char>(type);
  } else {
    out += static_cast<char>((type & 0x7F) | 0x80);
    out += static_cast<char>((type >> 7) & 0x7F);
  }
  std::uint32_t size = static_cast<std::uint32_t>(data.size());
  do {
    const std::uint8_t group = size & 0x7F;
    size >>= 7;
    out += static_cast<char>(group | (size ? 0x80 : 0));
  } while (size);
  return out + data;
}

inline Bytes WStr(const std::u16string& s)
{
  Bytes out = D(static_cast<std::uint32_t>(s.size()));
  for (char16_t c : s) out += W(c);
  return out;
}

inline Bytes RowHdr(std::uint32_t row)
{
  return B(0, D(row) + D(0) + W(300) + Bytes(3, '\0') + D(0));
}

// A cell record: column, style (24 bits) and flags, then the value.
inline Bytes Cell(std::uint32_t type, std::uint32_t col, const Bytes& value, std::uint32_t xf = 0)
{
  return B(type, D(col) + D(xf & 0xFFFFFF) + value);
}

inline Bytes Range(std::uint32_t type, std::uint32_t r1, std::uint32_t r2, std::uint32_t c1, std::uint32_t c2)
{
  return B(type, D(r1) + D(r2) + D(c1) + D(c2));
}

struct TBook {
  std::vector<Bytes> Sheets;
  Bytes WorkbookProps;  // records of xl/workbook.bin before the sheets' (BrtWbProp)
  Bytes Styles;   // records of xl/styles.bin; no part when empty
  Bytes Strings;  // records of xl/sharedStrings.bin; no part when empty
};

inline std::unique_ptr<html::TXLSXDocument> Load(const TBook& book)
{
  Bytes workbook = book.WorkbookProps, rels;
  std::vector<std::pair<std::string, std::string>> members;
  for (std::size_t i = 0; i < book.Sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const std::u16string id = u"rId" + qvx::Utf8ToString(n);
    workbook += B(156, D(0) + D(static_cast<std::uint32_t>(i + 1)) + WStr(id) + WStr(u"Book" + qvx::Utf8ToString(n)));
    rels += "<Relationship Id=\"rId" + n + "\" Target=\"worksheets/sheet" + n + ".bin\"/>";
    members.emplace_back("xl/worksheets/sheet" + n + ".bin", book.Sheets[i]);
  }
  members.emplace_back("xl/workbook.bin", workbook);
  members.emplace_back("xl/_rels/workbook.bin.rels", "<Relationships>" + rels + "</Relationships>");
  if (!book.Styles.empty()) members.emplace_back("xl/styles.bin", book.Styles);
  if (!book.Strings.empty()) members.emplace_back("xl/sharedStrings.bin", book.Strings);
  auto doc = std::make_unique<html::TXLSXDocument>();
  doc->LoadFromBytes(qvx::testing::StoredZip(members));
  return doc;
}

}  // namespace xlsbtest
