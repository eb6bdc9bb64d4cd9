#pragma once
// The CSV job: how a CSV file is split (delimiter, quote, skipped rows, header
// row, code page) and its column list with names, widths, visibility and the
// data types the value analysis found. Also the reading rules that the column
// analysis and the import share: code-page detection, logical lines (quoted
// line breaks), field splitting and number parsing.
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "Common/xXMLIntf.h"
#include "Converter/CSV/CSVOutputProp.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/Formats/cmPageTitle.h"
#include "Converter/Core/Formats/cmPaperProp.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

enum TCSVDataType { cdtString, cdtInteger, cdtFloat, cdtDatetime };
enum TCSVConvertType {
  cstDOC, cstDOCX, cstPDF, cstHTML, cstTXT, cstXLS, cstLotus, cstDBF, cstCSV, cstTSV,
  cstXML, cstODS, cstXLSX, cstTIFF, cstJPEG, cstSQL, cstAccess, cstSQLite, cstJSON
};
enum TUserSettingsType : unsigned { ustComma = 1u << 0, ustQuote = 1u << 1 };
using TUserSettings = unsigned;
enum TJsonMode { jmCompact, jmReadable, jmGZiped };
enum TCSVEncoding { ceANSI, ceUTF8, ceUnicode };
// Scoped: the list model's TAlignment has the same value names in this namespace.
enum class TCSVAlignment { taLeftJustify, taRightJustify, taCenter };

const TEnumInfo& CSVDataTypeInfo();
const TEnumInfo& CSVAlignmentInfo();

// SQLite makes tables of at most 2,000 columns; the column list (the row-number
// column included) never grows beyond that, further fields are ignored.
constexpr int kMaxCSVColumns = 2000;
// A physical line keeps at most this many bytes (the rest is read past), and
// joining stops once a logical line holds this many characters.
constexpr std::size_t kCSVMaxLineBytes = 1 << 20;
constexpr std::size_t kCSVMaxLogicalLine = 4 << 20;
// Lines the column analysis reads (its type pass as well).
constexpr int kCSVAnalysisRows = 100;

struct TCSVColumnProperties {
  bool FUserWidth = false;
  bool Visible = true;
  std::int32_t Width = 0;  // characters, 0 to 255
  std::int32_t Float = 0;
  TCSVAlignment Alignment = TCSVAlignment::taLeftJustify;
  TCSVDataType Datatype = cdtString;
  String Name;
  std::int32_t Index = 0;

  // A fresh column at position Index: "Column " + (Index + 1), integer for the
  // row-number column 0, string otherwise.
  void Init(std::int32_t AIndex);
  void SetUserWidth(std::int32_t Value);
  bool IsUserWidth() const { return FUserWidth; }
  // The attributes of one "column" element.
  void LoadFromNode(IXMLNode& Node);
  void SaveToNode(IXMLNode& Node) const;
};
using PCSVColumnProperties = TCSVColumnProperties*;

class TCSVColumns {
public:
  // The column at Index; fresh columns are appended until it exists (Index
  // below kMaxCSVColumns, asserted).
  TCSVColumnProperties& GetItem(int Index);
  TCSVColumnProperties& operator[](int Index) { return GetItem(Index); }
  // 0 removes all columns, otherwise those from MaxColumns on; Loaded false.
  void Clear(int MaxColumns);
  // The first column named Name (case ignored), nullptr when none.
  TCSVColumnProperties* Find(StringView Name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  bool Loaded() const { return FLoaded; }
  void SetLoaded(bool Value) { FLoaded = Value; }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  // Owned one by one so that a column's address outlives growing the list.
  std::vector<std::unique_ptr<TCSVColumnProperties>> FItems;
  bool FLoaded = false;
};

// Value formats of input or output. Currency, DateTime, Date, Time and the
// four separators are filled from the program's locale.
class TCSVFormats final : public TPersistent {
public:
  TCSVFormats();
  static const TPropTableOf<TCSVFormats>& Table();
  const TPropTable& PropTable() const override { return Table(); }

  String FDateTime, FFloat = u"#,###,##0.00", FDate, FInteger = u"#,###,##0", FNull = u"null", FTime,
                    FCurrency, FBool_True = u"true", FBool_False = u"false";
  String FSeparatorDate, FSeparatorThousand, FSeparatorTime, FSeparatorDecimal;
};

// ---------------------------------------------------------------- reading rules

// Splits one logical line into fields into List (see the source for the
// rules); a Delimiter of code 0 leaves List as it is, a Quote of code 0 means
// no quoting.
void SplitCSVLine(StringView Line, char16_t Quote, char16_t Delimiter, std::vector<String>& List);
// Line ends inside a quoted field as SplitCSVLine reads it (a quote inside an
// unquoted field is an ordinary character).
bool IsQuoteOpen(StringView Line, char16_t Quote, char16_t Delimiter);

// A CSV file read line by line in a code page; a byte-order mark (UTF-32,
// UTF-16, UTF-8) wins over the code page. Memory is one line at a time.
class TCSVTextReader {
public:
  // Raises EFOpenError when the file cannot be opened.
  TCSVTextReader(const String& FileName, int CodePage);
  bool Eof();
  // One physical line without its line break (LF or CR LF), cut to kCSVMaxLineBytes.
  String ReadLine();
  // A logical line: physical lines joined with CR LF while the text so far ends
  // inside a quoted field (IsQuoteOpen), the split's state carried from line to line. At most MaxLines physical lines
  // (none when MaxLines <= 0) and about kCSVMaxLogicalLine characters; Lines
  // gets how many physical lines were read.
  String ReadLogicalLine(char16_t Quote, char16_t Delimiter, int MaxLines, int& Lines);
  std::int64_t Position() const { return FConsumed; }
  std::int64_t Size() const { return FSize; }
  int CodePage() const { return FCodePage; }

private:
  bool Fill();
  std::ifstream FFile;
  std::string FBuffer;
  std::size_t FAt = 0;
  std::int64_t FConsumed = 0;
  std::int64_t FSize = 0;
  int FCodePage = 0;
  int FUnit = 1;  // bytes per code unit: 1, 2 or 4
  bool FBigEndian = false;
};

// Parses Text as a number with the program's locale, else "en-US", else
// "fr-CA", else "ru-RU" (strict: the whole text, no grouping separators).
// IsFloat: the text holds the decimal separator of the format that took it.
// LocaleOnly: the program's locale alone.
bool TryCSVStrToFloat(StringView Text, double& Value, bool* IsFloat = nullptr, bool LocaleOnly = false);
// A date-time by a mask (letters: see the source); false for masks shorter than 5.
bool CSVMaskToDateTime(StringView Text, StringView Mask, TDateTime& Value);
// A date-time by the program's locale formats (date and time, date, time).
bool CSVStrToDateTime(StringView Text, TDateTime& Value);

// ---------------------------------------------------------------- the job

class TCSVProperties : public TCustomProperties {
public:
  TCSVProperties();
  static const TPropTableOf<TCSVProperties>& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // The code page to read FileName with; also kept in LastCodepage.
  int FileCodePage(const String& FileName);
  // Comma and Quote from the first line of the job's first file.
  void AutoDetectDelimiters();
  // The columns of FileName: names, widths and data types.
  void LoadColumns(const String& FileName, bool bAllRows);
  // Refines the types by one line's values.
  void AnalizeValues(int Row, const std::vector<String>& Values, std::vector<TCSVDataType>& ColTypes,
                     int& StringFieldCount) const;

  bool InitDestination() override;
  void CmdSetDestination(const String& FileName, String& CmdConvertType) override;
  void SaveToIni(IXMLIni& Ini, TSecretsMode Secrets = smOmit) override;
  void LoadFromIni(IXMLIni& Ini) override;

  TCSVConvertType ConvertType() const { return FConvertType; }
  void SetConvertType(TCSVConvertType Value);
  String GetComma() const { return String(1, FComma); }
  void SetComma(const String& Value);
  String GetQuote() const { return String(1, FQuote); }
  void SetQuote(const String& Value);
  String GetExportComma() const { return String(1, FExportComma); }
  void SetExportComma(const String& Value);
  String GetExportQuote() const { return String(1, FExportQuote); }
  void SetExportQuote(const String& Value);
  char16_t CommaChar() const { return FComma; }
  char16_t QuoteChar() const { return FQuote; }
  // The command-line forms: "#" + decimal code.
  String GetCmdComma() const { return CmdCharText(FComma); }
  void SetCmdComma(const String& Value);
  String GetCmdQuote() const { return CmdCharText(FQuote); }
  void SetCmdQuote(const String& Value);
  String GetCmdExportComma() const { return CmdCharText(FExportComma); }
  void SetCmdExportComma(const String& Value);
  String GetCmdExportQuote() const { return CmdCharText(FExportQuote); }
  void SetCmdExportQuote(const String& Value);
  const String& GetOptionsFile() const { return FOptionsFile; }
  // Stores the name and loads the options of that settings file when it has the key "options".
  void SetCmdOptionsFile(const String& Value);

  TCSVColumns& Columns() { return FColumns; }
  const TCSVColumns& Columns() const { return FColumns; }
  TCSVFormats& InputFormats() { return FInputFormats; }
  TCSVFormats& OutputFormats() { return FOutputFormats; }
  std::uint16_t LastCodepage() const { return FLastCodepage; }
  TUserSettings UserSettings() const { return FUserSettings; }
  // One file, or several with CommonLayout or CombineFiles set; for Excel
  // output also sheets not combined, or CommonLayout set.
  bool IsCommonLayout() const;
  bool IsExcel() const;
  // Made on first use.
  TXMLExportProperties& XMLExport() const;
  TPaperProperties& Paper() { return FPaper; }
  TPDFFileProperties& PDF() { return FPDF; }
  TPageTitle& Title() { return FTitle; }
  TSQLFileProperties& SQL() { return FSQL; }
  TAccessFileProperties& Access() { return FAccess; }
  TXLSFileProperties& XLS() { return FXLS; }

  bool FirstRowIsHeader = false;
  std::int32_t SkipRows = 0;
  bool AllowCaptions = false;
  TJsonMode JSONMode = jmCompact;
  std::int32_t CodePage = 50001;
  TCSVEncoding OutputEncoding = ceANSI;
  bool CommonLayout = false;
  std::int32_t MaxRows = 0;

private:
  static String CmdCharText(char16_t C);
  // The command-line character rule: "#" + code (modulo 256), a single
  // character as it is; anything else keeps Current.
  static String CmdCharValue(const String& Value, char16_t Current);
  // The type pass over the reader's next lines.
  void DetectTypes(TCSVTextReader& Reader);

  char16_t FComma = u';';
  char16_t FQuote = u'"';
  TCSVColumns FColumns;
  String FOptionsFile;
  TCSVConvertType FConvertType = cstDOC;
  TCSVFormats FInputFormats;
  TCSVFormats FOutputFormats;
  char16_t FExportComma = u';';
  char16_t FExportQuote = u'"';
  TUserSettings FUserSettings = 0;
  std::uint16_t FLastCodepage = 0;
  mutable std::unique_ptr<TXMLExportProperties> FXMLExport;
  TPaperProperties FPaper{this};
  TPageTitle FTitle;
  TSQLFileProperties FSQL{this};
  TAccessFileProperties FAccess{this};
  TXLSFileProperties FXLS{this};
  TPDFFileProperties FPDF{this};
};

// Start-up: makes the CSV job the program's job class; a program's own job
// class registered later replaces it.
void RegisterCSVProperties();

}  // namespace qvx
