/*
 * Turns a workbook's BIFF stream into sheet grids in two passes. OpenContainer picks the stream
 * and sets IsBIFF8, which the string readers depend on; ReadRecords then cuts the stream into
 * Records, decrypting and linking CONTINUE records as it goes, and decodes shared strings and
 * number formats once the list is complete. ReadSheets walks the finished list in stream order and
 * fills CurrentSheet, which a worksheet BOF may replace, so what a record applies to depends on
 * the records before it. GetHTML, GetText and GetPart work on the Sheets left behind.
 */
#include "import/sheets/htExcelDocument.h"

#include <algorithm>
#include <utility>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/base/htNumUtils.h"
#include "html/dom/htSerialize.h"
#include "import/base/htImportHelpers.h"
#include "import/base/htOfficeDecrypt.h"
#include "import/base/htWordHelpers.h"
#include "import/sheets/htExcelFormats.h"

namespace html {

namespace {

// Record types.
enum : std::uint16_t {
  // ReadCell reads these two with offsets of their own and takes no XF index from them, unlike
  // rtNumber and rtLabel.
  rtNumber2 = 0x0003,
  rtLabel2 = 0x0004,
  rtFormula = 0x0006,
  rtFilePass = 0x002F,
  rtPrintHeaders = 0x002A,
  rtPrintGridLines = 0x002B,
  rtDateMode = 0x0022,
  rtCodePage = 0x0042,
  rtDefColWidth = 0x0055,
  rtColInfo = 0x007D,
  rtBoundSheet = 0x0085,
  rtPalette = 0x0092,
  rtSetup = 0x00A1,
  rtMulRK = 0x00BD,
  rtMulBlank = 0x00BE,
  rtXF = 0x00E0,
  rtInterfaceHdr = 0x00E1,
  rtMergedCells = 0x00E5,
  rtSST = 0x00FC,
  rtLabelSST = 0x00FD,
  rtRRDHead = 0x0138,
  rtUsrExcl = 0x0194,
  rtFileLock = 0x0195,
  rtRRDInfo = 0x0196,
  rtBlank = 0x0201,
  rtNumber = 0x0203,
  rtLabel = 0x0204,
  rtBoolErr = 0x0205,
  rtString = 0x0207,
  rtRow = 0x0208,
  rtRK = 0x027E,
  rtFont = 0x0031,
  rtXFExt = 0x087D,
  rtBOF = 0x0809,
  rtFormat = 0x041E,
};

// The second word of a BOF record that StartSheet accepts; a BOF with another value there starts
// no sheet.
constexpr std::uint16_t kWorksheet = 0x0010;
// Merged ranges of one workbook visit at most this many cells.
constexpr std::int64_t kMaxRangeVisits = 4000000;
// Bytes of cell text charged to the work budget at once.
constexpr std::uint64_t kTextChargeStep = 64 * 1024;

// Records the cipher leaves in the clear ([MS-XLS] 2.2.10).
bool IsNeverEncrypted(std::uint16_t Type)
{
  // RC4 combines data with a key stream by XOR, so running one of these plain records through the
  // cipher would garble it. StartSheet, for one, needs the BOF type as it stands in the stream.
  switch (Type) {
  case rtBOF:
  case rtFilePass:
  case rtUsrExcl:
  case rtFileLock:
  case rtInterfaceHdr:
  case rtRRDInfo:
  case rtRRDHead:
    return true;
  default:
    return false;
  }
}

// The paper of SETUP sizes 1..36.
const char16_t* const kPaperSizes[] = {
    u"8.5in 11in",   u"8.5in 11in",    u"11in 17in",      u"17in 11in",      u"8.5in 14in",    u"5.5in 8.5in",
    u"7.25in 10.5in", u"A3",            u"A4",             u"A4",             u"A5",            u"250mm 354mm",
    u"182mm 257mm",  u"8.5in 13in",    u"215mm 275mm",    u"10in 14in",      u"11in 17in",     u"8.5in 11in",
    u"3.875in 8.875in", u"4.125in 9.5in", u"4.5in 10.375in", u"4in 11in",     u"5in 11.5in",    u"432mm 559mm",
    u"559mm 864mm",  u"864mm 1118mm",  u"110mm 220mm",    u"162mm 229mm",    u"324mm 458mm",   u"229mm 324mm",
    u"114mm 162mm",  u"114mm 229mm",   u"250mm 353mm",    u"176mm 250mm",    u"176mm 125mm",   u"110mm 230mm",
};

// Reads bytes through a record and its CONTINUE chain. Characters of a
// string that crosses into a CONTINUE record resume after that record's
// first byte, which restates their width.
class TChainReader {
public:
  // Start is an offset into First's data. One at or past the end is allowed: the first read then
  // moves on to the CONTINUE record, if there is one.
  TChainReader(const TExcelRecords& Records, const TExcelRecord& First, std::size_t Start)
      : FRecords(Records), FRecord(&First), FPos(Start)
  {
  }

  // False, reading nothing, when the chain ends first.
  bool Bytes(std::size_t Count, RawByteString& Out)
  {
    Out.clear();
    while (Out.size() < Count) {
      // Tested on each round, so an empty CONTINUE record is passed over and the one after it is
      // tried.
      if (FPos >= FRecord->Data.size() && !Next()) return false;
      const std::size_t n = std::min(Count - Out.size(), FRecord->Data.size() - FPos);
      // A request may span records: for 4 bytes with 3 left here, this round takes 3 and the next
      // takes 1 from the CONTINUE record.
      Out.append(FRecord->Data, FPos, n);
      FPos += n;
    }
    return true;
  }

  // Moves on without copying, which matters for phonetic data whose size comes from the file: the
  // loop ends with the chain, however large Count is.
  bool Skip(std::uint32_t Count)
  {
    while (Count > 0) {
      if (FPos >= FRecord->Data.size() && !Next()) return false;
      const std::size_t n = std::min<std::size_t>(Count, FRecord->Data.size() - FPos);
      FPos += n;
      Count -= static_cast<std::uint32_t>(n);
    }
    return true;
  }

  bool Word(std::uint16_t& Value)
  {
    RawByteString b;
    if (!Bytes(2, b)) return false;
    Value = static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[0]) | static_cast<std::uint8_t>(b[1]) << 8);
    return true;
  }

  // The low word comes first, and the two halves may lie in different records.
  bool DWord(std::uint32_t& Value)
  {
    std::uint16_t low = 0, high = 0;
    if (!Word(low) || !Word(high)) return false;
    Value = low | static_cast<std::uint32_t>(high) << 16;
    return true;
  }

  // Count characters, 16-bit when Wide; 8-bit ones go through Decode.
  template <class TDecode>
  bool Characters(std::size_t Count, bool Wide, String& Out, TDecode&& Decode)
  {
    Out.clear();
    while (Count > 0) {
      // Reached only while characters are still owed. A string that ends exactly at the record's
      // end leaves the next record's first byte alone, and that byte then belongs to whatever is
      // read next.
      if (FPos >= FRecord->Data.size()) {
        if (!Next() || FPos >= FRecord->Data.size()) return false;
        // The width can change in the middle of a string. With 10 characters of which 6 were 8-bit
        // in the last record, a first byte of 1 here makes the other 4 take 8 bytes.
        Wide = FRecord->Data[FPos++] & 1;
      }
      const std::size_t width = Wide ? 2 : 1;
      const std::size_t n = std::min(Count, (FRecord->Data.size() - FPos) / width);
      if (n == 0) return false;  // half a character before the record ends
      if (Wide) {
        for (std::size_t i = 0; i < n; ++i)
          Out += static_cast<char16_t>(static_cast<std::uint8_t>(FRecord->Data[FPos + 2 * i]) |
                                       static_cast<std::uint8_t>(FRecord->Data[FPos + 2 * i + 1]) << 8);
      } else {
        // Decode gets only the part held by this record, so a string split over two records is
        // decoded in two calls.
        Out += Decode(FRecord->Data, FPos, n);
      }
      FPos += n * width;
      Count -= n;
    }
    return true;
  }

private:
  bool Next()
  {
    // A negative Continuation marks the end of the chain. The position is left as it was, so
    // further reads fail the same way.
    if (FRecord->Continuation < 0) return false;
    FRecord = &FRecords[static_cast<std::size_t>(FRecord->Continuation)];
    FPos = 0;
    return true;
  }

  const TExcelRecords& FRecords;
  // Points into FRecords, so the list must not grow while a reader is in use.
  const TExcelRecord* FRecord;
  std::size_t FPos;
};

}  // namespace

// The limits object is shared by all sheets of the workbook, so what one sheet uses up is gone for
// the others, and ReadSheets can tell from it whether any cell was made.
TExcelDocument::TExcelDocument()
    : ThemeColors{0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D, 0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646},
      FLimits(std::make_shared<TExcelLimits>())
{
}

bool TExcelDocument::OpenContainer()
{
  const std::int64_t start = Stream->Position();
  auto container = qvx::TCDFContainer::CreateUnloaded(*Stream);
  if (container->CheckHeader()) {
    container->LoadTables();
    Container = std::move(container);
    const std::int32_t workbook = Container->IndexOf(u"Workbook");
    // Must be settled before ReadRecords, because the layout of strings and formats read there
    // depends on it.
    IsBIFF8 = workbook >= 0;
    MainStream = IsBIFF8 ? Container->GetStreamByIndex(workbook) : Container->GetStream(u"Book");
  } else {
    // Not a compound file: a bare BIFF stream, whose BOF record number has
    // the low byte 0x09 in every BIFF version.
    if (container->Header()[0] != 0x09) throw EHtOfficeException(u"Excel file is corrupted");
    // The header check has already consumed bytes from the stream, so go back to where the
    // workbook began.
    Stream->SetPosition(start);
    MainStream = std::make_unique<qvx::TMemoryStream>(Stream->ReadRest());
    IsBIFF8 = false;
  }
  // A sheet has to exist before the walk, since workbook-wide records that come ahead of the first
  // BOF worksheet already write to CurrentSheet. It also means that an opened document has at
  // least one part.
  Sheets.push_back(std::make_unique<TExcelSheet>(this, FLimits));
  CurrentSheet = Sheets.back().get();
  CurrentSheet->DefaultColWidth = DefaultColWidth;
  ReadRecords(*MainStream);
  ReadSheets();
  // Column entries wait until all cells are read; the indexes are final here because no sheet is
  // added after the walk.
  for (std::size_t i = 0; i < Sheets.size(); ++i) {
    Sheets[i]->Index = static_cast<std::int32_t>(i);
    Sheets[i]->ApplyColInfos();
  }
  return true;
}

void TExcelDocument::ReadRecords(qvx::TStream& AStream)
{
  const RawByteString bytes = AStream.ReadRest();
  std::int32_t sst = -1;
  std::vector<std::int32_t> formats;
  std::size_t at = 0;
  // Each record takes at least its 4-byte header, so the list is bounded by the stream.
  while (at + 4 <= bytes.size()) {
    TExcelRecord record;
    record.Offset = static_cast<std::int64_t>(at);
    record.Type = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    const std::size_t size = static_cast<std::uint8_t>(bytes[at + 2]) | static_cast<std::uint8_t>(bytes[at + 3]) << 8;
    // substr cuts a record whose stated size runs past the stream, and Size is taken from the
    // bytes really present. The position still advances by the stated size, which ends the loop.
    record.Data = bytes.substr(at + 4, size);
    record.Size = static_cast<std::uint16_t>(record.Data.size());
    record.Index = static_cast<std::int32_t>(Records.size());
    at += 4 + size;
    if (FCipher && !IsNeverEncrypted(record.Type)) {
      // BOUNDSHEET keeps its stream position in the clear.
      const std::size_t clear = record.Type == rtBoundSheet ? std::min<std::size_t>(4, record.Data.size()) : 0;
      // The cipher is positioned by stream offset, not by bytes decrypted so far, so records left
      // in the clear do not disturb it. A BOUNDSHEET at offset 100 has its data at 104 and is
      // decrypted from 108.
      FCipher->Decrypt(record.Offset + 4 + static_cast<std::int64_t>(clear), record.Data.data() + clear,
                       record.Data.size() - clear);
    }
    switch (record.Type) {
    case rtFilePass:
      // Sets FCipher, so decryption starts with the record after this one.
      SetupDecryption(record);
      break;
    case rtCodePage:
      if (record.Size >= 2) CodePage = record.Word(0);
      break;
    case rtXF:
      XFRecords.push_back(record.Index);
      break;
    case rtFont:
      FFontRecords.push_back(record.Index);
      break;
    case rtXFExt:
      // emplace keeps an entry that is already there, so a repeated XF index does not replace the
      // first record.
      FXFExtRecords.emplace(record.Word(14), record.Index);
      break;
    case rtSST:
      // Only the index is kept: a pointer would dangle when Records grows, and the CONTINUE
      // records are not linked yet.
      sst = record.Index;
      break;
    case rtFormat:
      formats.push_back(record.Index);
      break;
    case rtDateMode:
      FNumberFormats.Rules.Date1904 = record.Word(0) == 1;
      break;
    default:
      break;
    }
    if (record.Type == kBiffContinue && !Records.empty()) {
      // The chain links each CONTINUE to the record before it.
      Records.back().Continuation = record.Index;
    }
    Records.push_back(std::move(record));
  }
  // Strings may continue into the CONTINUE records after them: read once all are linked.
  if (sst >= 0) ReadSST(Records[static_cast<std::size_t>(sst)]);
  // Formats wait as well, so that a CODEPAGE record standing after a FORMAT still decides how its
  // 8-bit text is decoded.
  for (std::int32_t format : formats) ReadFormat(Records[static_cast<std::size_t>(format)]);
}

String TExcelDocument::ChainString(const TExcelRecord& Record, std::size_t Start, std::size_t Count, bool Wide) const
{
  TChainReader reader(Records, Record, Start);
  String text;
  // The result is ignored on purpose of the design here: when the chain ends early, the characters
  // gathered so far are returned.
  reader.Characters(Count, Wide, text, [this](const RawByteString& Data, std::size_t From, std::size_t Length) {
    return Decode8Bit(Data, From, Length);
  });
  return text;
}

void TExcelDocument::ReadFormat(const TExcelRecord& Format)
{
  // BIFF8: id, a 16-bit count, a flags byte (bit 0: UTF-16), the characters;
  // BIFF5: id, a count byte, 8-bit characters.
  const String code = IsBIFF8 ? ChainString(Format, 5, Format.Word(2), Format.Byte(4) & 1)
                              : Decode8Bit(Format.Data, 3, Format.Byte(2));
  FNumberFormats.AddCode(Format.Word(0), code);
}

void TExcelDocument::SetupDecryption(const TExcelRecord& FilePass)
{
  // Of the encryption kinds only RC4 with a major version of 1 passes these two checks; the
  // exceptions end the opening of the document.
  if (FilePass.Word(0) == 0) throw EHtOfficeFileEncrypted(u"Unsupported XOR encryption");
  if (FilePass.Word(2) != 1) throw EHtOfficeException(u"Unsupported CryptoAPI encryption");
  // Salt, verifier and verifier hash are 16 bytes each, at offsets 6, 22 and 38. The offset is
  // clamped because substr throws when it starts beyond the data, so a short record yields short
  // pieces instead.
  const RawByteString salt = FilePass.Data.substr(std::min<std::size_t>(6, FilePass.Data.size()), 16);
  const RawByteString verifier = FilePass.Data.substr(std::min<std::size_t>(22, FilePass.Data.size()), 16);
  const RawByteString hash = FilePass.Data.substr(std::min<std::size_t>(38, FilePass.Data.size()), 16);
  TExcelRC4 cipher;
  if (!cipher.Init(Password.empty() ? StringView(kOfficeDefaultPassword) : StringView(Password), salt, verifier, hash))
    throw EHtOfficeFileEncrypted(u"File is password protected");
  FCipher = cipher;
  Encrypted = true;
}

String TExcelDocument::Decode8Bit(const RawByteString& Data, std::size_t Start, std::size_t Count) const
{
  // Start is clamped first, so the subtraction on the next line cannot wrap around. A range
  // outside the data gives an empty string.
  Start = std::min(Start, Data.size());
  Count = std::min(Count, Data.size() - Start);
  // BIFF8 keeps 8-bit characters as UTF-16 without their high bytes, whatever
  // its CODEPAGE (1200) says.
  if (IsBIFF8 || CodePage == 1200) {
    String text;
    text.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i) text += static_cast<char16_t>(static_cast<std::uint8_t>(Data[Start + i]));
    return text;
  }
  if (CodePage == 0) {
    const TBytes bytes(Data.begin() + static_cast<std::ptrdiff_t>(Start),
                       Data.begin() + static_cast<std::ptrdiff_t>(Start + Count));
    return BytesToASCII(bytes, 0, Count);
  }
  return CodePageToString(Data, CodePage, Start, static_cast<std::int64_t>(Count));
}

void TExcelDocument::ReadSST(const TExcelRecord& Record)
{
  // The strings begin after two 32-bit counts; the second one, at offset 4, is the number of
  // strings in the table.
  TChainReader reader(Records, Record, 8);
  const auto decode = [this](const RawByteString& Data, std::size_t Start, std::size_t Count) {
    return Decode8Bit(Data, Start, Count);
  };
  // Every string takes at least 3 bytes of the chain, so the count from the
  // file never sizes the table beyond what the records can hold.
  std::size_t chainBytes = 0;
  for (const TExcelRecord* r = &Record;; r = &Records[static_cast<std::size_t>(r->Continuation)]) {
    chainBytes += r->Data.size();
    if (r->Continuation < 0) break;
  }
  const std::size_t count = std::min<std::size_t>(Record.DWord(4), chainBytes / 3);
  SharedStrings.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t length = 0, runCount = 0;
    std::uint32_t phoneticSize = 0;
    RawByteString flags;
    // Layout of one string: length, flags, run count if bit 3 is set, phonetic size if bit 2 is
    // set, the characters, 4 bytes per run, then the phonetic data. All of it must be consumed, or
    // the next string would start at the wrong byte.
    if (!reader.Word(length) || !reader.Bytes(1, flags)) break;
    const std::uint8_t f = static_cast<std::uint8_t>(flags[0]);
    if ((f & 8) && !reader.Word(runCount)) break;
    if ((f & 4) && !reader.DWord(phoneticSize)) break;
    String text;
    if (!reader.Characters(length, f & 1, text, decode)) break;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;
    bool complete = true;
    for (std::uint16_t r = 0; r < runCount && complete; ++r) {
      std::uint16_t at = 0, font = 0;
      complete = reader.Word(at) && reader.Word(font);
      runs.emplace_back(at, font);
    }
    // A table whose chain ends early keeps the strings read before.
    if (!complete || !reader.Skip(phoneticSize)) break;
    TSharedString item;
    // Text with runs is stored as ready HTML and text without them as plain text, so whoever shows
    // a cell has to heed IsHTML to escape it exactly once.
    item.IsHTML = !runs.empty();
    item.Text = item.IsHTML ? RichText(text, runs) : std::move(text);
    SharedStrings.push_back(std::move(item));
  }
}

void TExcelDocument::FontRunStyle(int FontIndex, TCSSStyleSet& Set) const
{
  switch (FontIndex) {
  case 1: Set.SetValue(u"font-weight", u"bold"); break;
  case 2: Set.SetValue(u"font-style", u"italic"); break;
  case 3:
    Set.SetValue(u"font-weight", u"bold");
    Set.SetValue(u"font-style", u"italic");
    break;
  default:
    // An index without a FONT record leaves the set as it is, so the run gets an empty style.
    if (const TExcelRecord* font = FontRecord(FontIndex)) FontStyle(*font, Set);
  }
}

String TExcelDocument::RichText(const String& Text, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& Runs) const
{
  const auto clip = [&Text](std::size_t at) { return std::min(at, Text.size()); };
  // Runs must not be empty. The text before the first run stays outside any span: for "abcdef"
  // with runs at 2 and 4, "ab" is bare, then "cd" and "ef" get a span each.
  String html = EncodeHTMLEntities(StringView(Text).substr(0, clip(Runs.front().first)));
  for (std::size_t i = 0; i < Runs.size(); ++i) {
    const std::size_t from = clip(Runs[i].first);
    // A run lasts until the next one starts. The max keeps the length from wrapping below zero
    // when the file lists runs out of order; such a run becomes an empty span.
    const std::size_t to = i + 1 < Runs.size() ? std::max(from, clip(Runs[i + 1].first)) : Text.size();
    TCSSStyleSet set;
    FontRunStyle(Runs[i].second, set);
    html += u"<span style=\"" + set.AsString() + u"\">" + EncodeHTMLEntities(StringView(Text).substr(from, to - from)) +
            u"</span>";
  }
  return html;
}

void TExcelDocument::ReadSheets()
{
  try {
    WalkRecords();
    // Charges what is left below the last full step, so that a small workbook is counted too.
    qvx::ChargeWork(std::exchange(FUnchargedText, 0));
  } catch (const qvx::EWorkBudgetExceeded&) {
    // The cells read so far are the first part; without any, the file is too large.
    if (FLimits->CellsLeft == kExcelMaxCells) throw;
    qvx::MarkWorkShortened();
  }
}

void TExcelDocument::WalkRecords()
{
  // The limit looks at the current sheet, yet reaching it ends the walk, so no later sheets are
  // read either.
  for (std::size_t i = 0; i < Records.size() && CurrentSheet->RowCount < RowLimit; ++i) {
    // Number formats can make every cell's text long: it is charged as it grows.
    if (FUnchargedText >= kTextChargeStep) qvx::ChargeWork(std::exchange(FUnchargedText, 0));
    const TExcelRecord& record = Records[i];
    switch (record.Type) {
    case rtPrintHeaders: CurrentSheet->PrintHeadings = record.Byte(0) != 0; break;
    case rtPrintGridLines: CurrentSheet->PrintGridLines = record.Byte(0) != 0; break;
    case rtDefColWidth:
      // Counted in characters of 8 px: a value of 10 gives 80 px. It is also kept in the document,
      // from where StartSheet hands it to later sheets.
      DefaultColWidth = record.Word(0) * 8;
      CurrentSheet->DefaultColWidth = DefaultColWidth;
      break;
    case rtColInfo: ReadColInfo(record); break;
    // Keyed by the stream position of the sheet's BOF, which StartSheet looks up; a name is found
    // only if this record comes before that BOF.
    case rtBoundSheet: FSheetNames[record.DWord(0)] = SheetName(record); break;
    case rtPalette: ReadPalette(record); break;
    case rtSetup: ReadSetup(record); break;
    case rtMergedCells: ReadMergedCells(record); break;
    case rtRow: ReadRow(record); break;
    case rtBOF: StartSheet(record); break;
    default: ReadCell(record); break;
    }
  }
}

void TExcelDocument::StartSheet(const TExcelRecord& BOF)
{
  if (BOF.Word(2) != kWorksheet) return;
  // Empty worksheets (and chart sheets) make no sheet of their own.
  if (CurrentSheet->RowCount > 0) {
    Sheets.push_back(std::make_unique<TExcelSheet>(this, FLimits));
    CurrentSheet = Sheets.back().get();
    CurrentSheet->DefaultColWidth = DefaultColWidth;
  }
  // Each BOUNDSHEET names the stream position of its sheet's BOF.
  const auto name = FSheetNames.find(BOF.Offset);
  CurrentSheet->Name = name != FSheetNames.end() ? name->second : String();
}

String TExcelDocument::SheetName(const TExcelRecord& BoundSheet) const
{
  // The count is at offset 6. BIFF5 characters follow at once, while BIFF8 puts a flags byte at 7,
  // whose bit 0 means 16-bit characters, and starts them at 8.
  const std::uint8_t count = BoundSheet.Byte(6);
  if (!IsBIFF8) return Decode8Bit(BoundSheet.Data, 7, count);
  if (BoundSheet.Byte(7) & 1) {
    String name;
    for (std::size_t i = 0; i < count && 8 + 2 * i + 1 < BoundSheet.Data.size(); ++i)
      name += static_cast<char16_t>(BoundSheet.Word(8 + 2 * i));
    return name;
  }
  return Decode8Bit(BoundSheet.Data, 8, count);
}

TExcelCell* TExcelDocument::CellOf(const TExcelRecord& Record, int Col, std::uint16_t XF)
{
  // GetCell may give null, and the callers then drop the record. Blank cells come through here
  // too, since their format still has to show.
  TExcelCell* cell = CurrentSheet->GetCell(Record.Word(0), Col);
  if (cell) cell->XF = XF;
  return cell;
}

void TExcelDocument::ShowNumber(TExcelCell& Cell, double x) const
{
  Cell.Value = x;
  Cell.Kind = ckNumber;
  // Cell.XF has to be set before this call, as CellOf does. Without a matching XF record the
  // number is shown with format 0 and FormatText stays as it was.
  const TExcelRecord* xf = XFRecord(Cell.XF);
  const int id = xf ? xf->Word(2) : 0;
  if (xf) Cell.FormatText = FNumberFormats.Code(id);
  Cell.Text = FNumberFormats.Show(x, id);
  // Counted in bytes, so 32768 characters of number text reach the step at which WalkRecords
  // charges the budget.
  FUnchargedText += Cell.Text.size() * sizeof(char16_t);
  // A nonzero kind from the format, such as a date, replaces ckNumber; Value keeps the raw number.
  if (const std::uint8_t kind = FNumberFormats.Kind(id)) Cell.Kind = kind;
}

void TExcelDocument::ReadCell(const TExcelRecord& Record)
{
  switch (Record.Type) {
  case rtNumber2:
    if (TExcelCell* cell = CurrentSheet->GetCell(Record.Word(0), Record.Word(2))) {
      cell->Value = Record.Double(7);
      cell->Kind = ckNumber;
      cell->Text = FNumberFormats.GeneralText(cell->Value);
    }
    break;
  case rtLabel2:
    if (TExcelCell* cell = CurrentSheet->GetCell(Record.Word(0), Record.Word(2)))
      cell->Text = Decode8Bit(Record.Data, 8, Record.Byte(7));
    break;
  case rtFormula:
    if (TExcelCell* cell = CellOf(Record, Record.Word(2), Record.Word(4))) ReadFormula(Record, *cell);
    break;
  case rtMulRK: {
    // Row, first column and a closing last column take 6 bytes; each cell takes 6 more, an XF
    // index and an RK number. A size of 24 holds 3 cells. The count comes from the size, not from
    // the last column.
    const std::size_t count = Record.Size >= 6 ? (Record.Size - 6u) / 6u : 0;
    for (std::size_t i = 0; i < count; ++i)
      if (TExcelCell* cell = CellOf(Record, Record.Word(2) + static_cast<int>(i), Record.Word(4 + 6 * i)))
        ShowNumber(*cell, DecodeRK(Record.DWord(6 + 6 * i)));
    break;
  }
  case rtMulBlank: {
    // Same frame as MULRK, but a cell is just a 2-byte XF index.
    const std::size_t count = Record.Size >= 6 ? (Record.Size - 6u) / 2u : 0;
    for (std::size_t i = 0; i < count; ++i) CellOf(Record, Record.Word(2) + static_cast<int>(i), Record.Word(4 + 2 * i));
    break;
  }
  case rtLabelSST:
    if (TExcelCell* cell = CellOf(Record, Record.Word(2), Record.Word(4))) {
      const std::uint32_t index = Record.DWord(6);
      // The table may be shorter than the file states, because ReadSST stops at damaged data; such
      // a cell stays without text.
      if (index < SharedStrings.size()) {
        cell->Text = SharedStrings[index].Text;
        cell->IsHTML = SharedStrings[index].IsHTML;
      }
    }
    break;
  case rtBlank: CellOf(Record, Record.Word(2), Record.Word(4)); break;
  case rtNumber:
    if (TExcelCell* cell = CellOf(Record, Record.Word(2), Record.Word(4))) ShowNumber(*cell, Record.Double(6));
    break;
  case rtLabel:
    if (TExcelCell* cell = CellOf(Record, Record.Word(2), Record.Word(4))) {
      const std::uint16_t count = Record.Word(6);
      if (IsBIFF8 && (Record.Byte(8) & 1)) {
        String text;
        for (std::size_t i = 0; i < count && 9 + 2 * i + 1 < Record.Data.size(); ++i)
          text += static_cast<char16_t>(Record.Word(9 + 2 * i));
        cell->Text = std::move(text);
      } else {
        cell->Text = Decode8Bit(Record.Data, IsBIFF8 ? 9 : 8, count);
      }
    }
    break;
  case rtBoolErr:
    if (TExcelCell* cell = CellOf(Record, Record.Word(2), Record.Word(4))) {
      const std::uint8_t value = Record.Byte(6);
      if (Record.Byte(7) == 0) {
        cell->Text = ExcelBooleanText(value != 0);
        cell->Kind = ckBoolean;
      } else {
        cell->Text = ExcelErrorText(value);
        cell->Kind = ckError;
      }
    }
    break;
  case rtRK:
    if (TExcelCell* cell = CellOf(Record, Record.Word(2), Record.Word(4))) ShowNumber(*cell, DecodeRK(Record.DWord(6)));
    break;
  default:
    break;
  }
}

void TExcelDocument::ReadFormula(const TExcelRecord& Record, TExcelCell& Cell) const
{
  // These are the top two bytes of the 8-byte result. As part of a double, 0xFFFF there would be a
  // NaN, so no ordinary number is mistaken for a marked result.
  if (Record.Byte(12) != 0xFF || Record.Byte(13) != 0xFF) {
    ShowNumber(Cell, Record.Double(6));
    return;
  }
  Cell.Kind = ckString;
  Cell.Value = 0;
  Cell.Text.clear();
  // Result types: 0 string, 1 boolean, 2 error (its value in the result's third byte), 3 empty string.
  switch (Record.Byte(6)) {
  case 1:
    Cell.Kind = ckBoolean;
    Cell.Text = ExcelBooleanText(Record.Byte(8) != 0);
    return;
  case 2:
    Cell.Kind = ckError;
    Cell.Text = ExcelErrorText(Record.Byte(8));
    return;
  case 0: break;
  default: return;
  }
  // The string result follows in a STRING record, the next one or the one after.
  for (std::size_t i = static_cast<std::size_t>(Record.Index) + 1;
       i <= static_cast<std::size_t>(Record.Index) + 2 && i < Records.size(); ++i) {
    const TExcelRecord& string = Records[i];
    // One other record may stand between a formula and its text. If neither of the two is a
    // STRING, the cell remains an empty string.
    if (string.Type != rtString) continue;
    Cell.Text = ChainString(string, IsBIFF8 ? 3 : 2, string.Word(0), IsBIFF8 && (string.Byte(2) & 1));
    return;
  }
}

void TExcelDocument::ReadRow(const TExcelRecord& Record)
{
  const int index = Record.Word(0);
  // Rows count from 0, so index 9 needs 10 rows. Growing comes first, as GetRow is asked for that
  // very row next.
  if (index >= CurrentSheet->RowCount) CurrentSheet->SetRowCount(index + 1);
  if (TExcelRow* row = CurrentSheet->GetRow(index)) {
    row->Height = Record.Word(6) & 0x7FFF;  // twips; the top bit is a flag
    row->XFFlags = Record.Word(14);
  }
}

void TExcelDocument::ReadMergedCells(const TExcelRecord& Record)
{
  // The stated count is capped by the 8-byte entries that fit: 18 bytes hold 2 ranges at most.
  const std::size_t count = std::min<std::size_t>(Record.Word(0), Record.Size >= 2 ? (Record.Size - 2u) / 8u : 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 2 + 8 * i;
    TExcelCellRange range{Record.Word(at), Record.Word(at + 2), Record.Word(at + 4), Record.Word(at + 6)};
    // Ranges are clipped to the cells that exist, and all of them together
    // visit a bounded number of cells.
    if (!CurrentSheet->ClipRange(range, true) || !CurrentSheet->FindCell(range.Row1, range.Col1)) continue;
    // Widened to 64 bits before multiplying. A range of 3 rows by 4 columns counts as 12 visits.
    const std::int64_t visits = static_cast<std::int64_t>(range.Row2 - range.Row1 + 1) * (range.Col2 - range.Col1 + 1);
    // The total runs over the whole workbook and is tested before it grows, so a refused range
    // uses up nothing.
    if (FRangeVisits + visits > kMaxRangeVisits) return;
    FRangeVisits += visits;
    CurrentSheet->Merge(range, -1);
  }
}

void TExcelDocument::ReadSetup(const TExcelRecord& Record)
{
  const std::uint16_t flags = Record.Word(10);
  if (flags & 4) return;  // no valid printer settings
  const std::uint16_t paper = Record.Word(0);
  String size = paper >= 1 && paper <= std::size(kPaperSizes) ? kPaperSizes[paper - 1] : u"";
  // Landscape needs both bits clear. Paper 9 with flags 2 gives "A4 portrait", with flags 0 "A4
  // landscape"; an unlisted paper leaves just the orientation.
  size += (flags & 0x40) || (flags & 2) ? u" portrait" : u" landscape";
  CurrentSheet->PageSize = std::move(size);
}

void TExcelDocument::ReadColInfo(const TExcelRecord& Record)
{
  TExcelColInfo info;
  info.First = Record.Word(0);
  info.Last = Record.Word(2);
  // The width is in 1/256 of a character, at 7 px each: 2560 is 10 characters, or 70 px.
  info.Width = static_cast<float>(Record.Word(4)) / 256 * 7;
  info.XF = Record.Word(6);
  info.Hidden = Record.Word(8) & 1;
  if (info.Last < info.First) return;
  // The widths are applied once the sheet is read, so overlapping entries
  // cost no more than the columns they fill.
  CurrentSheet->EnsureCols(info.Last + 1, static_cast<float>(DefaultColWidth));
  CurrentSheet->ColInfos.push_back(info);
}

void TExcelDocument::ReadPalette(const TExcelRecord& Record)
{
  const std::size_t count = std::min<std::size_t>(Record.Word(0), Record.Size >= 2 ? (Record.Size - 2u) / 4u : 0);
  // A later PALETTE record replaces an earlier one entirely.
  Palette.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 2 + 4 * i;
    // Entries are red, green, blue and an unread byte: FF 80 00 becomes 0xFFFF8000.
    Palette.push_back(0xFF000000u | static_cast<std::uint32_t>(Record.Byte(at)) << 16 |
                      static_cast<std::uint32_t>(Record.Byte(at + 1)) << 8 | Record.Byte(at + 2));
  }
}

String TExcelDocument::GetHTML()
{
  return SheetsHTML(Sheets);
}

String TExcelDocument::GetText(const THtTextCallback& onText)
{
  return SheetsText(Sheets, onText);
}

TOfficeObject& TExcelDocument::GetPart(int Index)
{
  if (Index < 0 || Index >= GetPartCount()) throw EHtOfficeException(u"Sheet index out of range");
  return *Sheets[static_cast<std::size_t>(Index)];
}

}  // namespace html
