// The workbook importers (import/sheets).
#include "fuzz/entries/LibraryEntries.h"

#include <string_view>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "import/base/htOfficeDocument.h"
#include "import/sheets/htExcelDocument.h"
#include "import/sheets/htExcelFormats.h"
#include "import/sheets/htXLSXDocument.h"
#include "fuzz/entries/EntrySupport.h"

namespace qvx::fuzz {
namespace {

// A workbook through the two converter roads the preview takes: styled HTML
// and text.
void ConvertWorkbook(const html::THtOfficeDocumentClass& cls, std::string_view bytes)
{
  NeedImageService();
  {
    qvx::TMemoryStream stream{RawByteString(bytes)};
    (void)cls.StreamtoHTML(stream);
  }
  qvx::TMemoryStream stream{RawByteString(bytes)};
  (void)cls.StreamtoText(stream, {});
}

// An XLSX workbook through the converter roads the preview takes: styled
// HTML and text; "xlsb" takes the same roads with binary workbooks' seeds.
// Hostile sizes (dimensions, row numbers, string counts,
// ranges over the whole sheet) stay within the sheets' cell bounds.
void FuzzXlsx(std::string_view bytes)
{
  ConvertWorkbook(html::OfficeDocumentClass<html::TXLSXDocument>(), bytes);
}

// The first bytes as a number-format code (all three workbook readers read
// codes with one tokenizer), shown for values that reach each of its
// roads: signs and zero, fractions, dates, times, the 1904 system, huge and
// tiny numbers.
void FuzzFormatCode(std::string_view bytes)
{
  const String code = Utf8ToString(bytes.substr(0, 300));
  for (const double value : {0.0, -1234.5678, 25.5, 45366.6041667, 0.2326, 1e308, -8.96e-308})
    for (const bool date1904 : {false, true}) (void)html::FormatExcelValue(value, code, u"text", {6, date1904});
  (void)html::IsDateCode(code);
  (void)html::ParseExcelNumber(code);
}

// An XLS workbook (compound file or bare BIFF stream) through the converter
// roads the preview takes. Hostile counts (SST strings, merged ranges,
// palette and MULRK entries, XF parent chains) stay within their records;
// the bytes are also read as a format code.
void FuzzXls(std::string_view bytes)
{
  ConvertWorkbook(html::OfficeDocumentClass<html::TExcelDocument>(), bytes);
  FuzzFormatCode(bytes);
}

constexpr TFuzzTarget kEntries[] = {
    {"xlsx", FuzzXlsx},
    {"xls", FuzzXls},
    {"xlsb", FuzzXlsx},
};

}  // namespace

std::span<const TFuzzTarget> SheetEntries() { return kEntries; }

}  // namespace qvx::fuzz
