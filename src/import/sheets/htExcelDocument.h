#pragma once
// Excel 97-2003 workbooks (BIFF8 from a compound file's "Workbook" stream,
// BIFF5 from its "Book" stream, or a bare BIFF stream): the records are read
// once, decrypted when the workbook is RC4-encrypted with the default
// password, and walked into TExcelSheet grids. Formula results are shown;
// formulas, charts and drawings are not read. Cell formats become CSS rules
// (htExcelStyles.cpp).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "import/base/htOfficeDocument.h"
#include "import/sheets/htExcelFormats.h"
#include "import/sheets/htExcelRecords.h"
#include "import/sheets/htExcelSheet.h"

namespace html {

class TExcelDocument : public THtOfficeBinaryDocument {
public:
  static constexpr char16_t kClassName[] = u"TExcelDocument";
  String ClassName() const override { return kClassName; }
  static bool SupportsTextMode() { return true; }
  // Columns are this wide (px) until DEFCOLWIDTH or COLINFO says otherwise.
  static constexpr int kDefaultColWidth = 64;

  struct TSharedString {
    String Text;
    bool IsHTML = false;
  };

  TExcelDocument();

  std::vector<std::uint32_t> Palette;  // opaque ARGB from PALETTE; empty: the default one
  std::array<std::uint32_t, 10> ThemeColors;
  std::vector<TSharedString> SharedStrings;
  std::vector<std::int32_t> XFRecords;  // cell format N is Records[XFRecords[N]]
  bool IsBIFF8 = false;
  std::vector<std::unique_ptr<TExcelSheet>> Sheets;
  bool Encrypted = false;
  TExcelRecords Records;
  std::int32_t DefaultColWidth = kDefaultColWidth;
  TExcelSheet* CurrentSheet = nullptr;
  std::uint16_t CodePage = 1252;

  bool OpenContainer() override;
  String GetHTML() override;
  String GetText(const THtTextCallback& onText) override;
  int GetPartCount() override { return static_cast<int>(Sheets.size()); }
  TOfficeObject& GetPart(int Index) override;
  // The fixed sheet rules, then ".sheettable .xN{...}" for each XF record N.
  String GetStyle() override;

  void ReadRecords(qvx::TStream& AStream);
  // Walks the records into sheets; a work budget running out ends the
  // reading with the cells read (shortened), or raises when there are none.
  void ReadSheets();
  void ReadSST(const TExcelRecord& Record);
  // A FORMAT record: the workbook's own code for its id.
  void ReadFormat(const TExcelRecord& Format);
  // Null beyond the tables.
  const TExcelRecord* XFRecord(int Index) const;
  const TExcelRecord* FontRecord(int Index) const;
  const TExcelRecord* XFExtRecord(int Index) const;

  // Cell styles as CSS declarations.
  void XFStyle(int Index, TCSSStyleSet& Set) const;
  void FontStyle(const TExcelRecord& Font, TCSSStyleSet& Set) const;
  void XFExtStyle(const TExcelRecord& XFExt, TCSSStyleSet& Set) const;
  // "#rrggbb" of a colour index: the workbook's palette for 8 .. 7 + its
  // length, else the default palette; empty from 64 on.
  String PaletteColorText(int Index) const;

private:
  void SetupDecryption(const TExcelRecord& FilePass);
  void WalkRecords();
  void ReadCell(const TExcelRecord& Record);
  TExcelCell* CellOf(const TExcelRecord& Record, int Col, std::uint16_t XF);
  // The number x in a cell of format XF: its display text, Value and Kind.
  void ShowNumber(TExcelCell& Cell, double x) const;
  void ReadFormula(const TExcelRecord& Record, TExcelCell& Cell) const;
  // Count characters from Start of the record, on through its CONTINUE records.
  String ChainString(const TExcelRecord& Record, std::size_t Start, std::size_t Count, bool Wide) const;
  void ReadRow(const TExcelRecord& Record);
  void ReadMergedCells(const TExcelRecord& Record);
  void ReadSetup(const TExcelRecord& Record);
  void ReadColInfo(const TExcelRecord& Record);
  void ReadPalette(const TExcelRecord& Record);
  void StartSheet(const TExcelRecord& BOF);
  String SheetName(const TExcelRecord& BoundSheet) const;
  // Count 8-bit characters of Data from Start: BIFF8 keeps them as the low
  // bytes of UTF-16; older streams decode them with CodePage.
  String Decode8Bit(const RawByteString& Data, std::size_t Start, std::size_t Count) const;
  // The HTML of a string with rich-text runs (character index, font index).
  String RichText(const String& Text, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& Runs) const;
  void FontRunStyle(int FontIndex, TCSSStyleSet& Set) const;
  // One XF's own declarations, over what its parents set.
  void ApplyXF(int Index, const TExcelRecord& XF, TCSSStyleSet& Set) const;

  std::optional<TExcelRC4> FCipher;
  std::unordered_map<std::int64_t, String> FSheetNames;  // by the stream offset of the sheet's BOF
  std::vector<std::int32_t> FFontRecords;
  std::unordered_map<int, std::int32_t> FXFExtRecords;  // the first XFEXT of each XF index
  // XFStyle's results: each XF's declarations, parents applied, made once so
  // long parent chains cost no more than their length.
  mutable std::vector<std::optional<TCSSStyleSet>> FXFStyles;
  std::shared_ptr<TExcelLimits> FLimits;
  std::int64_t FRangeVisits = 0;
  // FORMAT codes over the built-in ones; DATEMODE's date system.
  TExcelNumberFormats FNumberFormats;
  mutable std::uint64_t FUnchargedText = 0;  // bytes of number text not yet charged
};

}  // namespace html
