#include "html/fonts/htPDFEncodings.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "Common/xResources.h"
#include "Common/xUnicode.h"

namespace html {

namespace {

struct TEncodings {
  THtCMap Standard, WinAnsi, MacRoman, PDFDoc, Symbol, PDFDocTable, ISOTable, ZapfDingbatsTable;

  THtCMap* ByLetter(char letter)
  {
    switch (letter) {
      case 'S':
        return &Standard;
      case 'W':
        return &WinAnsi;
      case 'M':
        return &MacRoman;
      case 'P':
        return &PDFDoc;
      case 'Y':
        return &Symbol;
      case 'D':
        return &PDFDocTable;
      case 'I':
        return &ISOTable;
      case 'Z':
        return &ZapfDingbatsTable;
      default:
        return nullptr;
    }
  }
};

// One line "<letter> <code> <name> <hex>" (the name may be empty); a line that
// does not read so is skipped. The ISO list keeps its glyph name as the text.
void ReadLine(std::string_view line, TEncodings& encodings)
{
  const std::size_t nameAt = line.find(' ', 2);
  const std::size_t hexAt = nameAt == std::string_view::npos ? nameAt : line.find(' ', nameAt + 1);
  if (line.size() < 2 || line[1] != ' ' || hexAt == std::string_view::npos) return;
  THtCMap* map = encodings.ByLetter(line[0]);
  unsigned code = 0, value = 0;
  const std::string_view codeText = line.substr(2, nameAt - 2), hexText = line.substr(hexAt + 1);
  if (!map || std::from_chars(codeText.data(), codeText.data() + codeText.size(), code).ec != std::errc{} ||
      std::from_chars(hexText.data(), hexText.data() + hexText.size(), value, 16).ec != std::errc{} || code > 255)
    return;
  String name = qvx::AsciiToString(line.substr(nameAt + 1, hexAt - nameAt - 1));
  if (map == &encodings.ISOTable)
    map->AddRec(code, code, value, std::move(name));
  else
    map->AddRec(code, code, value, {}, std::move(name));
}

TEncodings BuildEncodings()
{
  TEncodings encodings;
  std::string_view text = qvx::FindResource(u"PDFENCODINGS").value_or(std::string_view{});
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    ReadLine(text.substr(0, end), encodings);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  for (THtCMap* map : {&encodings.Standard, &encodings.WinAnsi, &encodings.MacRoman, &encodings.PDFDoc,
                       &encodings.Symbol, &encodings.PDFDocTable, &encodings.ISOTable, &encodings.ZapfDingbatsTable})
    map->Sort();
  std::vector<std::uint32_t> gaps;
  for (std::uint32_t code = 127; code <= 160; ++code)
    if (!encodings.WinAnsi.Find(code)) gaps.push_back(code);
  for (const std::uint32_t code : gaps) encodings.WinAnsi.AddRec(code, code, 0x2022, {}, u"bullet");
  encodings.WinAnsi.Sort();
  return encodings;
}

const TEncodings& Encodings()
{
  static const TEncodings encodings = BuildEncodings();
  return encodings;
}

}  // namespace

const THtCMap& TPDFEncoding::StandardEncoding()
{
  return Encodings().Standard;
}
const THtCMap& TPDFEncoding::WinAnsiEncoding()
{
  return Encodings().WinAnsi;
}
const THtCMap& TPDFEncoding::MacRomanEncoding()
{
  return Encodings().MacRoman;
}
const THtCMap& TPDFEncoding::PDFDocEncoding()
{
  return Encodings().PDFDoc;
}
const THtCMap& TPDFEncoding::SymbolEncoding()
{
  return Encodings().Symbol;
}

const THtCMap& PDFDocEncodingTable()
{
  return Encodings().PDFDocTable;
}
const THtCMap& ISOEncodingTable()
{
  return Encodings().ISOTable;
}
const THtCMap& ZapfDingbatsTable()
{
  return Encodings().ZapfDingbatsTable;
}

}  // namespace html
