// The cell-level services of the XLSX reader that its part readers share:
// the XLSB record reader and the drawing reader call these, and the XML
// reader calls those, so they sit below all three.
#include "import/sheets/htXLSXDocument.h"

#include "html/base/htZipReader.h"
#include "html/xml/htSAXXMLParser.h"

namespace html {

namespace {

const char16_t kCorrupted[] = u"Office container file is corrupted";

}  // namespace

String LastPathSegment(StringView Path)
{
  const std::size_t slash = Path.rfind(u'/');
  return String(slash == StringView::npos ? Path : Path.substr(slash + 1));
}

std::unique_ptr<qvx::TMemoryStream> TXLSXDocument::PartStream(StringView Path) const
{
  try {
    return Package->EntryStream(Path);
  } catch (const EHtZipError&) {
    throw EHtOfficeException(kCorrupted);
  }
}

void TXLSXDocument::ReadXMLPart(StringView Path, const std::function<void(THtSAXXMLParser&)>& Read) const
{
  try {
    const std::unique_ptr<qvx::TStream> stream = Package->OpenEntry(Path);
    THtSAXXMLParser reader(*stream, heUTF8);
    Read(reader);
  } catch (const EHtZipError&) {
    throw EHtOfficeException(kCorrupted);
  }
}

TExcelCell* TXLSXDocument::GetCell(int Row, int Col)
{
  return CurrentSheet->GetCell(Row, Col, kDefaultColWidth);
}

bool TXLSXDocument::ClipToSheet(TExcelCellRange& Range, bool ToColumnsInUse) const
{
  return CurrentSheet->ClipRange(Range, ToColumnsInUse);
}

bool TXLSXDocument::TakeRangeVisits(std::int64_t Count)
{
  if (FRangeVisits + Count > kMaxRangeVisits) return false;
  FRangeVisits += Count;
  return true;
}

void TXLSXDocument::MergeRange(const TExcelCellRange& Range)
{
  TExcelCellRange r = Range;
  // A merge may widen its rows (up to the format's last column); only its
  // rows are held to those in use.
  if (!ClipToSheet(r, false) || !CurrentSheet->FindCell(r.Row1, r.Col1)) return;
  if (!TakeRangeVisits(static_cast<std::int64_t>(r.Row2 - r.Row1 + 1) * (r.Col2 - r.Col1 + 1))) return;
  CurrentSheet->Merge(r, kDefaultColWidth);
}

}  // namespace html
