#include "import/htWordDocument.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "Common/xUnicode.h"
#include "html/dom/htSerialize.h"
#include "import/base/htImportHelpers.h"
#include "import/base/htWordHelpers.h"

namespace html {

namespace {

constexpr std::uint16_t kWord2Ident = 0xA5DB;
// The lowest nFib of Word 97's format: Word 97 writes 0x00C1, but its empty
// new-document template has 0x00C0 (and the BiDi build writes 0x00C2).
constexpr std::uint16_t kFirstWord97Version = 0x00C0;
constexpr char16_t kWordCellMark = 0x0007;
constexpr std::uint32_t kCompressedBit = 0x40000000;
constexpr std::size_t kWord2HeaderSize = 32;

// UTF-16 little-endian characters from bytes the caller has checked.
String Utf16Text(const RawByteString& Bytes, std::size_t Offset, std::size_t Count)
{
  String text(Count, u'\0');
  for (std::size_t i = 0; i < Count; ++i) text[i] = WordLE16(Bytes, Offset + 2 * i);
  return text;
}

// Word 6/95 text is written without its tables, so the cells stay apart: a
// cell mark (U+0007) becomes a tab, and the last cell's mark with the row's
// end mark after it a line break.
String Word6VisibleText(StringView Text)
{
  String cells;
  cells.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != kWordCellMark)
      cells += Text[i];
    else if (i + 1 < Text.size() && Text[i + 1] == kWordCellMark) {
      cells += u'\n';
      ++i;
    } else
      cells += u'\t';
  }
  return WordVisibleText(cells);
}

}  // namespace

bool TWordFib::IsOld() const
{
  // Far-East Word 6/95 files carry an ident above the old range; their nFib
  // below Word 97's still tells them apart.
  return IsOldIdent(Ident) || Version < kFirstWord97Version;
}

std::uint32_t TWordFib::OldAt(std::size_t Offset) const
{
  return WordLE32(Old, Offset);
}

int WordCodePageOfLid(int Lid)
{
  switch (Lid) {
    case 1025:
    case 1056:
    case 1065:
    case 2049:
    case 3073:
    case 4097:
    case 5121:
    case 6145:
    case 7169:
    case 8193:
    case 9217:
    case 10241:
    case 11265:
    case 12289:
    case 12361:
    case 13313:
    case 14337:
    case 16385:
      return 1256;
    case 1026:
    case 1049:
    case 1058:
    case 1059:
    case 1071:
    case 1087:
    case 1088:
    case 1092:
    case 1104:
    case 2092:
    case 2115:
    case 3098:
      return 1251;
    case 1029:
    case 1038:
    case 1045:
    case 1048:
    case 1050:
    case 1051:
    case 1052:
    case 1060:
    case 2074:
      return 1250;
    case 1032:
      return 1253;
    case 1037:
      return 1255;
    case 1055:
    case 1068:
    case 1091:
      return 1254;
    case 1061:
    case 1062:
    case 1063:
      return 1257;
    case 1066:
      return 1258;
    default:
      return 1252;
  }
}

TWordDocument::TWordDocument() = default;
TWordDocument::~TWordDocument() = default;

bool TWordDocument::OpenContainer()
{
  const std::int64_t start = Stream->Position();
  std::uint8_t ident[2] = {};
  const std::size_t got = Stream->Read(ident, 2);
  Stream->SetPosition(start);
  if (got == 2 && (ident[0] | (ident[1] << 8)) == kWord2Ident) {
    ReadWord2();
    return true;
  }
  THtOfficeBinaryDocument::OpenContainer();
  MainStream = Container->GetStream(u"WordDocument");
  ReadFib();
  if (IsEncrypted(Fib.Flags)) throw EHtOfficeFileEncrypted(u"File is encrypted");
  ChooseTableStream();
  ReadText();
  if (TextOnly) return true;
  // Footnotes, lists, text boxes, drawings, headers and footers and the HTML
  // body of Word 97 documents are read by the HTML writer's units.
  ReadTables();
  if (Fib.IsOld())
    WritePlainParagraph();
  else
    WriteHTMLBody();
  return true;
}

void TWordDocument::ReadFib()
{
  const RawByteString& main = MainStream->Data();
  Fib.Ident = WordLE16(main, 0);
  Fib.Version = WordLE16(main, 2);
  Fib.Lid = WordLE16(main, 6);
  Fib.Flags = WordLE16(main, 10);
  Fib.FcMin = WordLE32(main, 24);
  Fib.FcMac = WordLE32(main, 28);
  CodePage = WordCodePageOfLid(Fib.Lid);
  if (Fib.IsOld()) {
    Fib.Old = WordSlice(main, 0, TWordFib::kOldFibSize);
    return;
  }
  // Each array is read up to the size this importer knows; a longer one is
  // skipped by its count, a shorter one leaves the rest zero.
  std::size_t pos = 32;
  const std::size_t csw = WordLE16(main, pos);
  pos += 2;
  for (std::size_t i = 0; i < std::min(csw, TWordFib::kMaxWords); ++i) Fib.Words[i] = WordLE16(main, pos + 2 * i);
  pos += 2 * csw;
  const std::size_t cslw = WordLE16(main, pos);
  pos += 2;
  for (std::size_t i = 0; i < std::min(cslw, TWordFib::kMaxLongs); ++i) Fib.Longs[i] = WordLE32(main, pos + 4 * i);
  pos += 4 * cslw;
  const std::size_t pairs = WordLE16(main, pos);
  pos += 2;
  for (std::size_t i = 0; i < 2 * std::min(pairs, TWordFib::kMaxPairs); ++i) Fib.FcLcb[i] = WordLE32(main, pos + 4 * i);
}

void TWordDocument::ChooseTableStream()
{
  if (Fib.IsOld()) return;
  const bool one = TableStreamIndex(Fib.Flags) == 1 || Container->IndexOf(u"0Table") < 0;
  TableStream = Container->GetStream(one ? u"1Table" : u"0Table");
}

const RawByteString& TWordDocument::DataBytes()
{
  return DataStreamRef().Data();
}

void TWordDocument::ReadText()
{
  if (Fib.IsOld()) {
    const std::uint32_t lcbClx = Fib.OldAt(0x164);
    if (lcbClx != 0)
      ReadPieces(WordSlice(TableBytes(), Fib.OldAt(0x160), lcbClx));
    else
      AddWholeText(Fib.FcMin, Fib.OldAt(0x34));
  } else {
    ReadPieces(WordSlice(TableBytes(), Fib.Fc(wflClx), Fib.Lcb(wflClx)));
  }
  Text.Seal();
}

void TWordDocument::ReadPieces(const RawByteString& Clx)
{
  std::size_t pos = 0;
  // Property modifiers of the pieces (Prc) come first; they are not applied.
  while (WordByte(Clx, pos) == 1) pos += 3 + WordLE16(Clx, pos + 1);
  if (pos >= Clx.size() || WordByte(Clx, pos) != 2) {
    if (Fib.FcMac >= Fib.FcMin) AddWholeText(Fib.FcMin, static_cast<std::uint64_t>(Fib.FcMac) - Fib.FcMin + 1);
    return;
  }
  // The piece count comes from the bytes present, not from the stated size.
  const RawByteString plc = WordSlice(Clx, pos + 5, WordLE32(Clx, pos + 1));
  const std::size_t n = plc.size() >= 4 ? (plc.size() - 4) / 12 : 0;
  Text.Reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t pcd = 4 * (n + 1) + 8 * i;
    AddPiece(static_cast<std::int32_t>(WordLE32(plc, 4 * i)), static_cast<std::int32_t>(WordLE32(plc, 4 * (i + 1))),
             WordLE32(plc, pcd + 2), WordLE16(plc, pcd + 6));
  }
}

void TWordDocument::AddPiece(std::int32_t Cp, std::int32_t CpNext, std::uint32_t Fc, std::int32_t Prm)
{
  if (CpNext <= Cp) return;
  const RawByteString& main = MainStream->Data();
  const std::uint64_t count = static_cast<std::uint64_t>(static_cast<std::int64_t>(CpNext) - Cp);
  const bool eightBit = Fib.IsOld() || (Fc & kCompressedBit);
  const std::uint64_t offset = Fib.IsOld() ? (Fc & ~kCompressedBit) : eightBit ? (Fc & 0x3FFFFFFF) / 2 : Fc;
  if (offset >= main.size() || offset > static_cast<std::uint64_t>(INT32_MAX)) return;
  const std::uint64_t left = main.size() - offset;
  const auto start = static_cast<std::int32_t>(offset);
  if (eightBit) {
    const std::uint64_t n = std::min(count, left);
    Text.AddTextBlock(start, static_cast<std::int32_t>(offset + n - 1), Prm, true,
                      CodePageToString(main, CodePage, offset, static_cast<std::int64_t>(n)), Cp);
  } else {
    const std::uint64_t n = std::min(count, left / 2);
    if (n == 0) return;
    Text.AddTextBlock(start, static_cast<std::int32_t>(offset + 2 * n - 1), Prm, false, Utf16Text(main, offset, n), Cp);
  }
}

void TWordDocument::AddWholeText(std::uint32_t Start, std::uint64_t Count)
{
  const RawByteString& main = MainStream->Data();
  if (Start >= main.size() || Count == 0) return;
  const std::uint64_t n = std::min<std::uint64_t>(Count, main.size() - Start);
  Text.AddTextBlock(static_cast<std::int32_t>(Start), static_cast<std::int32_t>(Start + n - 1), 0, true,
                    CodePageToString(main, CodePage, Start, static_cast<std::int64_t>(n)), 0);
}

void TWordDocument::ReadTables()
{
  const RawByteString& table = TableBytes();
  const RawByteString& main = MainStream->Data();
  const bool old = Fib.IsOld();
  // A well-made file holds at most one property per 3 bytes of its streams.
  Formatting.PropertyBudget = main.size() + (old ? 0 : table.size()) + 65536;
  if (!old) Fonts = ReadFontTable(table, Fib.Fc(wflSttbfFfn), Fib.Lcb(wflSttbfFfn));
  StyleSheet = old ? ReadStyleSheet(table, Fib.OldAt(0x60), Fib.OldAt(0x64), true, CodePage)
                   : ReadStyleSheet(table, Fib.Fc(wflStshf), Fib.Lcb(wflStshf), false, CodePage);
  if (!old) {
    ReadParagraphPages(table, Fib.Fc(wflPlcfBtePapx), Fib.Lcb(wflPlcfBtePapx), main, Formatting);
    MergeParagraphStyles(Formatting, StyleSheet, [this]() -> const RawByteString& { return DataBytes(); });
  }
  if (old)
    ReadSections(Fib.OldAt(0x88), Fib.OldAt(0x8C));
  else
    ReadSections(Fib.Fc(wflPlcfSed), Fib.Lcb(wflPlcfSed));
  if (!old) ReadCharacterPages(table, Fib.Fc(wflPlcfBteChpx), Fib.Lcb(wflPlcfBteChpx), main, Formatting);
  if (!old) Lists = ReadWordLists(table, Fib.Fc(wflPlfLst), Fib.Lcb(wflPlfLst), Fib.Fc(wflPlfLfo), Fib.Lcb(wflPlfLfo));
  if (!old) ReadDrawingLayer();
}

void TWordDocument::ReadSections(std::size_t Offset, std::size_t Length)
{
  const RawByteString& main = MainStream->Data();
  const RawByteString plc = WordSlice(TableBytes(), Offset, Length);
  const std::size_t n = plc.size() >= 4 ? (plc.size() - 4) / 16 : 0;
  // Sections that share their properties are read once; all readings
  // together parse at most as many bytes as the main stream has, twice over.
  std::unordered_map<std::uint32_t, TWordSection> read;
  std::size_t budget = 2 * main.size() + 65536;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t fcSepx = WordLE32(plc, 4 * (n + 1) + 12 * i + 2);
    auto found = read.find(fcSepx);
    if (found == read.end()) {
      // Word 6/95 sections carry the one-byte codes, which name no page setup
      // of the newer format: their pages keep the defaults.
      TWordPropertyList list;
      const std::size_t size = WordLE16(main, fcSepx);
      if (!Fib.IsOld() && fcSepx != 0xFFFFFFFF && size <= budget) {
        budget -= size;
        ReadPropertiesAt(list, fcSepx, main);
      }
      TWordSection section;
      ReadSectionPageSetup(list, section);
      found = read.emplace(fcSepx, section).first;
    }
    TWordSection section = found->second;
    section.CpFirst = static_cast<std::int32_t>(WordLE32(plc, 4 * i));
    section.CpLim = static_cast<std::int32_t>(WordLE32(plc, 4 * (i + 1)));
    Sections.push_back(section);
  }
  if (Sections.empty()) return;
  const TWordSection& first = Sections.front();
  Width = static_cast<float>(first.PageWidth);
  Height = static_cast<float>(first.PageHeight);
  Margins = {first.Left, first.Top, first.Right, first.Bottom};
}

void TWordDocument::WritePlainParagraph()
{
  // Joined first, so a row's two marks meet also across a piece boundary.
  String text;
  for (const std::size_t index : Text.PieceOrder()) text += Text.Blocks()[index].Text;
  HTML->Add(u"<p style=\"white-space: pre-wrap\">").Add(EncodeHTMLEntities(Word6VisibleText(text))).Add(u"</p>");
}

void TWordDocument::WriteHTMLBody()
{
  Writer = std::make_unique<TWordHtmlWriter>(*this);
  Writer->WriteBody();
  Writer->WriteHeadersFooters();
  if (Title.empty() && Writer->Body->Count() > 1) Title = Writer->FirstHeadingText();
  const int font = StyleSheet.DefaultFont(false);
  BaseCSS = u".docbody, .part, div {";
  if (font >= 0 && static_cast<std::size_t>(font) < Fonts.size())
    BaseCSS += u"font-family:" + CSSQuoted(Fonts[font].Name) + u";font-size: 14px;";
  BaseCSS +=
      u" } p {margin: 0px} table {border-collapse: collapse} a:link {text-decoration: none; color: inherit} "
      u"td {padding: 3px 3px}ol, ul {padding-left:0; margin:0} li {margin-left: 40px} h1,h2,h3,h4,h5 "
      u"{font-size:initial;}";
  HTML->Add(Writer->OutputHTML());
}

String TWordDocument::GetStyle()
{
  if (!Writer) return {};
  // A document without sections has the default page.
  TWordSection page;
  ReadSectionPageSetup({}, page);
  const double width = Sections.empty() ? page.PageWidth : Width;
  const double height = Sections.empty() ? page.PageHeight : Height;
  String style = u"@page {size: " + PageSizeCSS(width, height) + u"; margin: " + qvx::IntToStr(Margins[1]) + u" " +
                 qvx::IntToStr(Margins[2]) + u" " + qvx::IntToStr(Margins[3]) + u" " + qvx::IntToStr(Margins[0]) + u"}";
  style +=
      u".pageheader {position: running(heading); font-size: 10px; left: 0%; width: 100%; box-sizing:border-box }\r\n"
      u".pagefooter {position: running(footer); font-size: 10px; left: 0%; width: 100%; box-sizing:border-box}\r\n"
      u"@media print {.docheader, .docfooter {display: none}}@media screen {.pageheader, .pagefooter {display: none}} "
      u" div {tab-interval: 48px} span {white-space: pre-wrap} h1,h2,h3,h4,h5 {margin:0} }";
  style += u"\r\n" + BaseCSS + Writer->StyleIndexer.GetStyleSheetText() + Lists.MarkerRules();
  return style;
}

void TWordDocument::ReadWord2()
{
  const std::int64_t start = Stream->Position();
  const std::int64_t size = StreamSize - start;
  std::uint8_t header[kWord2HeaderSize] = {};
  Stream->Read(header, sizeof header);
  const RawByteString head(reinterpret_cast<const char*>(header), sizeof header);
  const std::int64_t fcMin = WordLE32(head, 24);
  const std::int64_t end = std::min<std::int64_t>(size, WordLE32(head, 28));
  if (fcMin < end && fcMin <= INT32_MAX) {
    Stream->SetPosition(start + fcMin);
    const String text = ReadEncodedString(*Stream, static_cast<std::size_t>(end - fcMin), CodePage);
    Text.AddTextBlock(static_cast<std::int32_t>(fcMin), static_cast<std::int32_t>(end - 1), 0, true, text, 0);
  }
  Text.Seal();
  if (TextOnly || Text.Empty()) return;
  String html;
  for (const char16_t c : EncodeHTMLEntities(Text.Blocks().front().Text))
    if (c == u'\r')
      html += u"<br>";
    else
      html += c;
  std::size_t from = 0;
  for (std::size_t soft = html.find(u'\u00AD');; soft = html.find(u'\u00AD', from)) {
    HTML->Add(u"<p>")
        .Add(StringView(html).substr(from, soft == String::npos ? String::npos : soft - from))
        .Add(u"</p>");
    if (soft == String::npos) break;
    from = soft + 1;
  }
}

String TWordDocument::GetText(const THtTextCallback& OnText)
{
  return Text.GetText(OnText);
}

String TWordDocument::FontName(std::size_t Index) const
{
  return Index < Fonts.size() ? Fonts[Index].Name : String();
}

}  // namespace html
