#include "import/pdf/htPDFFont.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <span>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/fonts/htCFFFont.h"
#include "html/fonts/htCMap.h"
#include "html/fonts/htFontLookup.h"
#include "html/fonts/htOTFFont.h"
#include "html/fonts/htGlyphNames.h"
#include "html/fonts/htPDFEncodings.h"
#include "html/fonts/htPredefinedCMaps.h"
#include "import/pdf/htPDFCMap.h"
#include "import/pdf/htPDFStandardWidths.h"

namespace html {

namespace {

bool IsSafeFamilyChar(char16_t c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u' ';
}

bool Contains(StringView Text, StringView Part)
{
  return Text.find(Part) != StringView::npos;
}

// The encoding a simple font's name stands for; nil when it names none.
const THtCMap* NamedEncoding(StringView Name)
{
  if (Name == u"WinAnsiEncoding") return &TPDFEncoding::WinAnsiEncoding();
  if (Name == u"MacRomanEncoding") return &TPDFEncoding::MacRomanEncoding();
  if (Name == u"StandardEncoding") return &TPDFEncoding::StandardEncoding();
  return nullptr;
}

String CodePointText(std::uint32_t Value)
{
  if (Value < 0x10000) return String(1, static_cast<char16_t>(Value));
  Value -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (Value >> 10)), static_cast<char16_t>(0xDC00 + (Value & 0x3FF))};
}

// The private-use stand-in of a one-byte code.
String PrivateUseText(std::uint32_t Code) { return String(1, static_cast<char16_t>(0xE000 + Code)); }

// The text of a code by its glyph name, through the glyph list. A name the
// list does not know gives the code itself ("g123") in a font a system font
// draws; where the font's own program draws it by name, and wherever the
// code would be a control character, a private-use character instead.
String GlyphNameText(const String& Name, std::uint32_t Code, bool ProgramDraws)
{
  const TGlyphNameUnicode unicode = TAdobeGlyphList::Global().GlyphNameToUnicode(Name);
  if (!unicode.Text.empty()) return unicode.Text;
  if (unicode.FirstCode >= 0x20) return String(1, static_cast<char16_t>(unicode.FirstCode));
  if (unicode.FirstCode == 0 && !ProgramDraws && Code >= 0x20) return String(1, static_cast<char16_t>(Code));
  return PrivateUseText(Code);
}

// The glyph names of a Type 1 or CFF program's own encoding, by code; none
// when the program has no encoding of its own or cannot be read (its web
// font is refused then too).
std::vector<String> ProgramEncodingNames(TPDFStreamObject& Program, TPDFFont::TProgramKind Kind)
{
  const RawByteString& bytes = Program.GetDecodedBytes();
  const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  TCFFFont program;
  try {
    if (Kind == TPDFFont::TProgramKind::Type1)
      program.LoadType1(data);
    else
      program.LoadFromStream(data);
  } catch (const qvx::EWorkBudgetExceeded&) {
    throw;
  } catch (const qvx::EWorkCancelled&) {
    throw;
  } catch (const std::exception&) {
    return {};
  }
  std::vector<String> names(program.EncodingGlyphs.size());
  for (std::size_t code = 0; code < names.size(); ++code)
    if (const std::uint16_t glyph = program.EncodingGlyphs[code]; glyph != 0 && glyph < program.Charset.size())
      names[code] = program.Charset[glyph].Name;
  return names;
}

float Clamped(double Value)
{
  if (!std::isfinite(Value)) return 0;
  return static_cast<float>(std::clamp(Value, -1e6, 1e6));
}

// The installed family that stands in for a font without a program.
String SystemFamily(StringView BaseFont, bool& Bold)
{
  String name(BaseFont);
  std::replace(name.begin(), name.end(), u'-', u' ');
  for (StringView ending : {StringView(u" BoldMT"), StringView(u" Bold")})
    if (name.ends_with(ending)) {
      Bold = true;
      name.erase(name.size() - ending.size());
      break;
    }
  if (name.empty() || name.starts_with(u"Helvetica") || name == u"ArialMT") return u"Arial";
  if (name.starts_with(u"Times") || name.starts_with(u"Roman")) return u"Times New Roman";
  for (StringView word : {StringView(u"Verdana"), StringView(u"Cambria"), StringView(u"Wingdings")})
    if (Contains(name, word)) return String(word);
  if (Contains(name, u"TrebuchetMS")) return u"Trebuchet MS";
  if (Contains(name, u"LucidaConsole")) return u"Lucida Console";
  if (Contains(name, u"OpenSans")) return u"Lucida Sans";
  if (name.starts_with(u"Courier")) return u"Courier New";
  return name;
}

}  // namespace

String SafeFontFamily(StringView Name)
{
  String out(Name);
  for (char16_t& c : out)
    if (!IsSafeFamilyChar(c)) c = u'_';
  return out;
}

TPDFFont::TPDFFont(TPDFDictionary& Dictionary)
{
  String baseFont = Dictionary.TextOf(u"BaseFont");
  // A subset's "ABCDEF+" tag is no part of the family.
  if (baseFont.size() > 7 && baseFont[6] == u'+') baseFont.erase(0, 7);
  Bold = Contains(baseFont, u"Bold") || Contains(baseFont, u"Black") || Contains(baseFont, u"Heavy");
  Italic = Contains(baseFont, u"Italic") || Contains(baseFont, u"Oblique");
  TPDFDictionary* descriptor = Dictionary.DictOf(u"FontDescriptor");
  if (TPDFArray* descendants = Dictionary.ArrayOf(u"DescendantFonts"); descendants && descendants->Count() > 0)
    if (auto* descendant = dynamic_cast<TPDFDictionary*>(descendants->Item(0))) descriptor = descendant->DictOf(u"FontDescriptor");
  const bool embedded = descriptor && (descriptor->HasKey(u"FontFile") || descriptor->HasKey(u"FontFile2") ||
                                       descriptor->HasKey(u"FontFile3"));
  if (embedded) SetProgram(Dictionary, *descriptor);
  if (embedded) {
    // The program's glyphs are already bold; the object number keeps fonts of
    // one family but other programs apart.
    Bold = false;
    const String family = baseFont.substr(0, baseFont.find(u'-'));
    FontName = SafeFontFamily(family.empty() ? String(u"PDFFont") : family) + qvx::IntToStr(static_cast<int>(Dictionary.Number));
  } else {
    FontName = SafeFontFamily(SystemFamily(baseFont, Bold));
  }
  if (Dictionary.TextOf(u"Subtype") == u"Type0") {
    Composite = true;
    FMissingWidth = 1000;
    TPDFDictionary* descendant = nullptr;
    if (TPDFArray* descendants = Dictionary.ArrayOf(u"DescendantFonts"); descendants && descendants->Count() > 0)
      descendant = dynamic_cast<TPDFDictionary*>(descendants->Item(0));
    if (descendant) LoadCompositeWidths(*descendant);
    LoadCompositeEncoding(Dictionary, descendant);
    FHasToUnicode = LoadToUnicode(Dictionary);
    // The web font has one glyph per character: codes that repeat a character
    // move to private-use values of their own.
    if (FHasToUnicode && Program && !FToUnicode.Unambiguous(0)) FToUnicode = SeparateDuplicateGlyphs(FToUnicode, false, 0xE000);
    UnicodeText = FHasToUnicode || FCIDUnicode != nullptr;
    return;
  }
  if (Dictionary.TextOf(u"Subtype") == u"Type3") {
    Type3 = true;
    FCharProcs = Dictionary.DictOf(u"CharProcs");
    FontMatrix.Init(0.001f, 0, 0, 0.001f, 0, 0);
    if (TPDFArray* matrix = Dictionary.ArrayOf(u"FontMatrix"); matrix && matrix->Count() >= 6) FontMatrix = matrix->ToMatrix();
    FontMatrix.UpdateFlags();
  }
  if (Type3 || Program) FGlyphNames.assign(256, String());
  LoadSimpleEncoding(Dictionary);
  // With a program, a ToUnicode map that merges glyphs the encoding
  // dictionary names apart is not used: the web font could draw only one.
  const std::uint32_t lastChar = static_cast<std::uint32_t>(std::clamp<std::int64_t>(Dictionary.IntOf(u"LastChar", 255), 0, 255));
  bool toUnicode = false;
  if (LoadToUnicode(Dictionary) &&
      (!Program || !Dictionary.DictOf(u"Encoding") || MapsConsistent(FToUnicode, TextMap(true), lastChar))) {
    toUnicode = true;
    for (std::uint32_t code = 0; code < 256; ++code)
      if (const THtCMapRec* rec = FToUnicode.Find(code))
        FText[code] = rec->Ligature.empty() ? CodePointText(std::min<std::uint32_t>(code - rec->CStart + rec->CBase, 0x10FFFF)) : rec->Ligature;
    FToUnicode.Clear();
  }
  // Nothing tells what the codes of an embedded program without an encoding
  // stand for (Type 1 and CFF programs bring their own): they show moved out
  // of the control characters, drawn by the web font, and the text is no Unicode.
  if (Program && ProgramKind == TProgramKind::TrueType && !Dictionary.HasKey(u"Encoding") && !toUnicode && !Type3 &&
      Dictionary.TextOf(u"Subtype") != u"Type1") {
    FPrivateCodes = true;
    FCodeOffset = CodeOffsetFor(Dictionary.IntOf(u"FirstChar", 0), Dictionary.IntOf(u"LastChar", 0));
    UnicodeText = false;
  }
  LoadSimpleWidths(Dictionary);
  if (!Dictionary.HasKey(u"Widths")) SetStandardWidths(baseFont);
}

void TPDFFont::SetProgram(TPDFDictionary& Dictionary, TPDFDictionary& Descriptor)
{
  Ascent = static_cast<int>(Clamped(Descriptor.FloatOf(u"Ascent", 0)));
  Descent = static_cast<int>(Clamped(Descriptor.FloatOf(u"Descent", 0)));
  Program = dynamic_cast<TPDFStreamObject*>(Descriptor.ValueOf(u"FontFile2"));
  if (!Program)
    if (auto* file3 = dynamic_cast<TPDFStreamObject*>(Descriptor.ValueOf(u"FontFile3")); file3 && file3->Dictionary) {
      const String subtype = file3->Dictionary->TextOf(u"Subtype");
      if (subtype == u"OpenType") Program = file3;
      if (subtype == u"Type1C" || subtype == u"CIDFontType0C") {
        Program = file3;
        ProgramKind = TProgramKind::CFF;
      }
    }
  if (!Program) {
    Program = dynamic_cast<TPDFStreamObject*>(Descriptor.ValueOf(u"FontFile"));
    ProgramKind = TProgramKind::Type1;
  }
  if (TPDFArray* descendants = Dictionary.ArrayOf(u"DescendantFonts"); descendants && descendants->Count() > 0)
    if (auto* descendant = dynamic_cast<TPDFDictionary*>(descendants->Item(0)))
      CIDToGIDMap = dynamic_cast<TPDFStreamObject*>(descendant->ValueOf(u"CIDToGIDMap"));
}

bool TPDFFont::IsCodeUsed(std::uint32_t Code) const
{
  return !Program || (Code < FUsedCodes.size() && FUsedCodes[Code]);
}

bool TPDFFont::MarkUsed(std::uint32_t Code) const
{
  if (!Program) return false;
  if (FUsedCodes.empty()) FUsedCodes.assign(Composite ? kMaxCode + 1 : 256, false);
  if (Code >= FUsedCodes.size() || FUsedCodes[Code]) return false;
  FUsedCodes[Code] = true;
  ++FUsedCount;
  return true;
}

std::int64_t CodeOffsetFor(std::int64_t FirstChar, std::int64_t LastChar)
{
  if (LastChar >= 1 && LastChar - FirstChar <= 95) return 33 - FirstChar;
  if (LastChar >= 1 && LastChar - FirstChar <= 1073) return 255 - FirstChar;
  return 0xE000;
}

// A code the offset takes outside Unicode (FirstChar and LastChar are the
// file's) shows as a private-use character instead.
char32_t TPDFFont::PrivateCharacter(std::uint32_t Code) const
{
  const std::int64_t value = std::int64_t{Code} + FCodeOffset;
  if (value <= 0 || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return 0xE000 + Code;
  return static_cast<char32_t>(value);
}

char32_t TPDFFont::CodeCharacter(std::uint32_t Code) const
{
  if (Composite) {
    const auto shown = FShownCharacters.find(Code);
    return shown == FShownCharacters.end() ? 0 : shown->second;
  }
  if (Code >= FText.size()) return 0;
  if (FPrivateCodes) return PrivateCharacter(Code);
  if (FText[Code].empty()) return Code;
  const String& text = FText[Code];
  if (text.size() == 1) return text[0];
  if (text.size() == 2 && text[0] >= 0xD800 && text[0] < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
    return 0x10000 + ((text[0] - 0xD800u) << 10) + (text[1] - 0xDC00u);
  return 0;
}

void TPDFFont::LoadSimpleEncoding(TPDFDictionary& Dictionary)
{
  const String baseFont = Dictionary.TextOf(u"BaseFont");
  const THtCMap* base = Dictionary.TextOf(u"Subtype") == u"TrueType" ? &TPDFEncoding::WinAnsiEncoding()
                                                                    : &TPDFEncoding::StandardEncoding();
  if (Contains(baseFont, u"Symbol")) base = &TPDFEncoding::SymbolEncoding();
  if (Contains(baseFont, u"ZapfDingbats") || Contains(baseFont, u"Dingbats")) base = &ZapfDingbatsTable();
  TPDFObject* encoding = Dictionary.ValueOf(u"Encoding");
  TPDFArray* differences = nullptr;
  const THtCMap* named = nullptr;
  if (auto* dictionary = dynamic_cast<TPDFDictionary*>(encoding)) {
    named = NamedEncoding(dictionary->TextOf(u"BaseEncoding"));
    differences = dictionary->ArrayOf(u"Differences");
  } else if (encoding) {
    // A name that is no encoding leaves the font with its built-in one.
    named = NamedEncoding(encoding->GetText());
  }
  if (named) base = named;
  BuiltInEncoding = !named;
  FText.assign(256, String());
  for (std::uint32_t code = 0; code < 256; ++code)
    if (const std::uint32_t value = base->Decode(code); value != 0) FText[code] = CodePointText(std::min<std::uint32_t>(value, 0x10FFFF));
  // A Type 1 or CFF program draws each code by the glyph its own encoding
  // names: those names tell the characters. Codes it names none for show no
  // control characters either.
  const bool programDraws = Program && ProgramKind != TProgramKind::TrueType;
  if (programDraws && BuiltInEncoding) {
    const std::vector<String> names = ProgramEncodingNames(*Program, ProgramKind);
    for (std::uint32_t code = 0; code < 256; ++code)
      if (code < names.size() && !names[code].empty() && names[code] != u".notdef")
        FText[code] = GlyphNameText(names[code], code, true);
      else if (code < 0x20 && FText[code].empty())
        FText[code] = PrivateUseText(code);
  }
  if (!differences) return;
  const int count = std::min(differences->Count(), kMaxDifferences);
  std::int64_t code = 0;
  for (int i = 0; i < count; ++i) {
    TPDFObject* item = differences->Item(i);
    if (!item) continue;
    if (dynamic_cast<TPDFNameObject*>(item)) {
      if (code >= 0 && code < 256) {
        const String name = item->GetText();
        if (!FGlyphNames.empty()) FGlyphNames[static_cast<std::size_t>(code)] = name;
        FText[static_cast<std::size_t>(code)] = GlyphNameText(name, static_cast<std::uint32_t>(code), programDraws);
      }
      ++code;
    } else {
      const double number = item->GetNumber();
      code = std::isfinite(number) ? static_cast<std::int64_t>(std::clamp(number, -1.0, 256.0)) : 256;
    }
  }
}

// Identity-H and -V make the two-byte codes the CIDs; another name is a
// predefined CMap, a stream an embedded one. A name neither built in nor
// predefined leaves Identity, and the text its ToUnicode map.
void TPDFFont::LoadCompositeEncoding(TPDFDictionary& Dictionary, TPDFDictionary* Descendant)
{
  TPDFObject* encoding = Dictionary.ValueOf(u"Encoding");
  if (auto* stream = dynamic_cast<TPDFStreamObject*>(encoding)) {
    auto map = std::make_shared<THtCMap>(ParsePDFCMap(stream->GetDecodedBytes()));
    if (map->Count() > 0) FEncoding = std::move(map);
    Vertical = stream->Dictionary && stream->Dictionary->IntOf(u"WMode", 0) == 1;
  } else if (encoding) {
    const String name = encoding->GetText();
    Vertical = name.ends_with(u"-V");
    if (name != u"Identity-H" && name != u"Identity-V") FEncoding = GetPredefinedCIDMap(name);
  }
  // CIDs of Adobe's character collections have known Unicode values.
  TPDFDictionary* system = Descendant ? Descendant->DictOf(u"CIDSystemInfo") : nullptr;
  if (!system || system->TextOf(u"Registry") != u"Adobe") return;
  const String ordering = system->TextOf(u"Ordering");
  for (StringView known : {StringView(u"Japan1"), StringView(u"GB1"), StringView(u"CNS1"), StringView(u"Korea1"), StringView(u"KR")})
    if (ordering == known) FCIDUnicode = GetPredefinedCMap(u"Adobe-" + ordering + u"-UCS2");
}

char32_t TPDFFont::CompositeCharacter(std::uint32_t Code, std::uint32_t CID, String& Text) const
{
  const THtCMapRec* rec = FHasToUnicode ? FToUnicode.Find(Code) : nullptr;
  std::uint32_t key = Code;
  if (!rec && FCIDUnicode) {
    rec = FCIDUnicode->Find(CID);
    key = CID;
  }
  if (rec && !rec->Ligature.empty()) {
    Text += rec->Ligature;
    return 0;
  }
  // A private-use stand-in for the program's glyph.
  const std::uint64_t value = rec ? std::uint64_t{key} - rec->CStart + rec->CBase : 0xE000 + std::uint64_t{CID};
  const auto character = static_cast<char32_t>(std::min<std::uint64_t>(value, 0x10FFFF));
  Text += CodePointText(character);
  return character;
}

THtCMap TPDFFont::TextMap(bool NamedOnly) const
{
  THtCMap map;
  for (std::uint32_t code = 0; code < FText.size(); ++code)
    if (const char32_t character = CodeCharacter(code); character != 0 && !FText[code].empty())
      if (!NamedOnly || !GlyphName(code).empty()) map.AddRec(code, code, character, {}, GlyphName(code));
  map.Sort();
  return map;
}

bool TPDFFont::WantsSystemGlyphs() const
{
  return Composite && !Program && !FHasToUnicode && !FCIDUnicode;
}

void TPDFFont::SetSystemGlyphs(std::shared_ptr<const THtCMap> Glyphs)
{
  FCIDUnicode = std::move(Glyphs);
  UnicodeText = FCIDUnicode != nullptr;
}

bool TPDFFont::LoadToUnicode(TPDFDictionary& Dictionary)
{
  auto* stream = dynamic_cast<TPDFStreamObject*>(Dictionary.ValueOf(u"ToUnicode"));
  if (!stream) return false;
  FToUnicode = ParsePDFCMap(stream->GetDecodedBytes());
  return FToUnicode.Count() > 0;
}

void TPDFFont::LoadSimpleWidths(TPDFDictionary& Dictionary)
{
  if (TPDFDictionary* descriptor = Dictionary.DictOf(u"FontDescriptor")) {
    FMissingWidth = Clamped(descriptor->FloatOf(u"MissingWidth", 0));
    const std::int64_t flags = descriptor->IntOf(u"Flags", 0);
    if (flags & (1 << 6)) Italic = true;
    if (flags & (1 << 18)) Bold = true;
  }
  TPDFArray* widths = Dictionary.ArrayOf(u"Widths");
  if (!widths) return;
  const std::int64_t first = Dictionary.IntOf(u"FirstChar", 0);
  if (first < 0 || first > 255) return;
  const int count = std::min(widths->Count(), 256 - static_cast<int>(first));
  FWidths.assign(256, 0);
  for (int i = 0; i < count; ++i)
    if (TPDFObject* item = widths->Item(i)) FWidths[static_cast<std::size_t>(first + i)] = Clamped(item->GetNumber());
}

// W: "c [w1 w2 …]" gives widths from CID c on, "c1 c2 w" one width for the range.
namespace {

// Walks a W or W2 array: "c [v ...]" gives c, c + 1, ... a group of Group
// values each; "first last v ..." one group for the range. Set(first, last,
// values) takes each, first and last within the CIDs kept.
template <class TSet>
void ReadCIDMetrics(TPDFArray& Array, int Group, TSet Set)
{
  auto cidOf = [](TPDFObject* item) -> std::int64_t {
    const double v = item ? item->GetNumber() : -1;
    return std::isfinite(v) ? static_cast<std::int64_t>(std::clamp(v, -1.0, 4294967295.0)) : -1;
  };
  auto valuesOf = [Group](TPDFArray& from, int at) {
    std::array<float, 3> values{};
    for (int k = 0; k < Group; ++k)
      if (TPDFObject* item = from.Item(at + k)) values[static_cast<std::size_t>(k)] = Clamped(item->GetNumber());
    return values;
  };
  constexpr std::int64_t kLast = TPDFFont::kMaxCode;
  for (int i = 0; i + 1 < Array.Count();) {
    const std::int64_t first = cidOf(Array.Item(i));
    if (auto* list = dynamic_cast<TPDFArray*>(Array.Item(i + 1))) {
      const std::int64_t count = std::min<std::int64_t>(list->Count() / Group, std::max<std::int64_t>(kLast + 1 - first, 0));
      for (int k = 0; first >= 0 && k < count; ++k) Set(first + k, first + k, valuesOf(*list, k * Group));
      i += 2;
      continue;
    }
    if (i + 1 + Group >= Array.Count()) break;
    const std::int64_t last = std::min<std::int64_t>(cidOf(Array.Item(i + 1)), kLast);
    if (first <= last) Set(std::max<std::int64_t>(first, 0), last, valuesOf(Array, i + 2));
    i += 2 + Group;
  }
}

}  // namespace

void TPDFFont::LoadCompositeWidths(TPDFDictionary& Descendant)
{
  FMissingWidth = Clamped(Descendant.FloatOf(u"DW", 1000));
  if (TPDFArray* w = Descendant.ArrayOf(u"W"))
    ReadCIDMetrics(*w, 1, [this](std::int64_t first, std::int64_t last, const std::array<float, 3>& values) {
      if (FWidths.size() <= static_cast<std::size_t>(last)) FWidths.resize(static_cast<std::size_t>(last) + 1, 0);
      std::fill(FWidths.begin() + first, FWidths.begin() + last + 1, values[0]);
    });
  if (TPDFArray* dw2 = Descendant.ArrayOf(u"DW2"); dw2 && dw2->Count() >= 2 && dw2->Item(0) && dw2->Item(1)) {
    FVerticalOrigin = Clamped(dw2->Item(0)->GetNumber());
    FVerticalAdvance = Clamped(dw2->Item(1)->GetNumber());
  }
  if (TPDFArray* w2 = Descendant.ArrayOf(u"W2"))
    ReadCIDMetrics(*w2, 3, [this](std::int64_t first, std::int64_t last, const std::array<float, 3>& values) {
      FVerticalRanges.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), {values[0], values[1], values[2]}});
    });
  // Kept apart for the search: of overlapping entries the one starting first stays.
  std::stable_sort(FVerticalRanges.begin(), FVerticalRanges.end(),
                   [](const TVerticalRange& a, const TVerticalRange& b) { return a.First < b.First; });
  std::size_t kept = 0;
  for (const TVerticalRange& range : FVerticalRanges)
    if (kept == 0 || range.First > FVerticalRanges[kept - 1].Last) FVerticalRanges[kept++] = range;
  FVerticalRanges.resize(kept);
}

TPDFFont::TVerticalMetrics TPDFFont::VerticalMetrics(std::uint32_t CID) const
{
  auto after = std::upper_bound(FVerticalRanges.begin(), FVerticalRanges.end(), CID,
                                [](std::uint32_t cid, const TVerticalRange& range) { return cid < range.First; });
  if (after != FVerticalRanges.begin() && CID <= std::prev(after)->Last) return std::prev(after)->Metrics;
  return {FVerticalAdvance, Clamped(Width(CID) / 2), FVerticalOrigin};
}

// Without Widths the standard fonts are measured by their known widths;
// another font counts every code with the missing width (or 500).
void TPDFFont::SetStandardWidths(StringView BaseFont)
{
  if (BaseFont == u"Courier") {
    FWidths.assign(256, 600);
    return;
  }
  if (const std::int16_t* widths = StandardFontWidths(BaseFont)) {
    FWidths.assign(256, 0);
    std::copy(widths, widths + kStandardCodeCount, FWidths.begin() + kStandardFirstCode);
    return;
  }
  if (FMissingWidth == 0) FMissingWidth = 500;
}

void TPDFFont::DecodeString(const RawByteString& Bytes, String& Text, std::vector<std::uint32_t>& Codes) const
{
  Text.clear();
  Codes.clear();
  if (Composite) {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
      const std::size_t length = FEncoding ? FEncoding->CodeLength(bytes.subspan(i)) : 2;
      if (i + length > bytes.size()) break;  // Identity's odd last byte
      std::uint32_t code = 0;
      for (std::size_t k = 0; k < length; ++k) code = code << 8 | bytes[i + k];
      i += length;
      const std::uint32_t cid = FEncoding ? FEncoding->Decode(code) : code;
      Codes.push_back(cid);
      const char32_t character = CompositeCharacter(code, cid, Text);
      if (MarkUsed(cid)) FShownCharacters.emplace(cid, character);
    }
    return;
  }
  for (const char byte : Bytes) {
    const std::uint32_t code = static_cast<std::uint8_t>(byte);
    Codes.push_back(code);
    MarkUsed(code);
    const String& text = FText[code];
    if (FPrivateCodes)
      Text += CodePointText(PrivateCharacter(code));
    else if (text.empty())
      Text += static_cast<char16_t>(code);
    else
      Text += text;
  }
}

double TPDFFont::Width(std::uint32_t Code) const
{
  if (Code < FWidths.size() && FWidths[Code] != 0) return FWidths[Code];
  return FMissingWidth;
}

double TPDFFont::CodesWidth(const std::vector<std::uint32_t>& Codes) const
{
  double sum = 0;
  for (const std::uint32_t code : Codes) sum += Width(code);
  return sum;
}

double TPDFFont::SpaceWidth() const
{
  if (Composite || FPrivateCodes) return 0;
  for (std::uint32_t code = 0; code < 256; ++code)
    if (FText[code] == u" ") return Width(code);
  return 0;
}

const String& TPDFFont::GlyphName(std::uint32_t Code) const
{
  static const String none;
  return Code < FGlyphNames.size() ? FGlyphNames[Code] : none;
}

TPDFStreamObject* TPDFFont::GlyphProcedure(std::uint32_t Code) const
{
  if (!FCharProcs || Code >= FGlyphNames.size() || FGlyphNames[Code].empty()) return nullptr;
  return dynamic_cast<TPDFStreamObject*>(FCharProcs->ValueOf(FGlyphNames[Code]));
}

TPDFFont& TPDFFontCache::Get(TPDFDictionary& Dictionary)
{
  std::unique_ptr<TPDFFont>& font = FFonts[&Dictionary];
  if (!font) {
    font = std::make_unique<TPDFFont>(Dictionary);
    if (font->WantsSystemGlyphs()) font->SetSystemGlyphs(SystemGlyphs(font->FontName));
    FOrder.push_back(font.get());
  }
  return *font;
}

std::shared_ptr<const THtCMap> TPDFFontCache::SystemGlyphs(const String& Family)
{
  const auto found = FSystemGlyphs.find(Family);
  if (found != FSystemGlyphs.end()) return found->second;
  // Each family costs a font lookup and a character map read: a file naming
  // many families gets maps for the first few only.
  if (FSystemGlyphs.size() >= kMaxSystemFamilies) return nullptr;
  auto glyphs = std::make_shared<THtCMap>();
  std::shared_ptr<const THtCMap> map;
  if (SystemFontGlyphMap(Family, *glyphs)) map = std::move(glyphs);
  FSystemGlyphs.emplace(Family, map);
  return map;
}

bool SystemFontGlyphMap(const String& Family, THtCMap& Map)
{
  const auto location = LocateSystemFont(Family, false, false);
  if (!location) return false;
  std::ifstream file(location->File, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  TOTFFont font;
  try {
    font.LoadFromBytes(bytes, static_cast<std::uint32_t>(location->Index));
  } catch (const std::exception&) {
    return false;
  }
  const TCMAPFormatTable* table = font.cmap ? font.cmap->FindFormat(4) : nullptr;
  if (!table) return false;
  // The lowest character of each glyph.
  std::vector<char32_t> characters(font.glyf ? static_cast<std::size_t>(font.glyf->Count()) : 65536, 0);
  for (char32_t c = 0xFFFE; c > 0; --c)
    if (const std::uint16_t glyph = table->GlyphIndex(c); glyph != 0 && glyph < characters.size()) characters[glyph] = c;
  for (std::uint32_t glyph = 1; glyph < characters.size(); ++glyph)
    if (characters[glyph] != 0) Map.AddRec(glyph, glyph, characters[glyph]);
  Map.Sort();
  return Map.Count() > 0;
}

}  // namespace html
