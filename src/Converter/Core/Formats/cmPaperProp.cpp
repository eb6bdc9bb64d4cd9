/*
 * Models a sheet of paper and the print settings built on it. Lengths are held in inches and
 * converted to pixels, millimetres or points at the edge of the class. A size comes from a fixed
 * table or from CustomPaperSize; Width and Height then apply the orientation, and RealWidth and
 * RealHeight take off the margins. The size setters, whether given dimensions, text or a Windows
 * paper number, go through SetSize, which also switches ppoAutosize off, so autosizing has to be
 * set after the size. The print settings own one such paper and add printer, copies and page
 * range.
 */
#include "Converter/Core/Formats/cmPaperProp.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmFormatText.h"
#include "Converter/Core/PrinterList.h"

namespace qvx {

namespace {

struct TPaperRow {
  // SizeStr cuts the first three characters off, so a name has to begin with a three-letter prefix
  // such as "pap".
  const char16_t* Name;
  double Width;
  double Height;
  // Not unique: several rows share 256, so a size without a number of its own does not survive a
  // trip through WindowsPaperNumber and SetWindowPaperSize.
  int WindowsNumber;
};

// Indexed directly by TPaperSize, so the rows must stay in the order of that enum. Order matters
// among equal sizes too, because searches take the first match. The papCustom row carries the A4
// dimensions, but BaseDimensions reads CustomPaperSize instead of it.
constexpr TPaperRow kPapers[kPaperSizeCount] = {
    {u"papLetter", 8.5, 11, 1},
    {u"papLetterSmall", 8.5, 11, 2},
    {u"papTabloid", 11, 17, 3},
    {u"papLedger", 17, 11, 4},
    {u"papLegal", 8.5, 14, 5},
    {u"papStatement", 5.5, 8.5, 6},
    {u"papExecutive", 7.25, 10.5, 7},
    {u"papA3", 11.6929, 16.5354, 8},
    {u"papA4", 8.2677, 11.6929, 9},
    {u"papA4Small", 8.2677, 11.6929, 10},
    {u"papA5", 5.8267, 8.2677, 11},
    {u"papB4", 9.8425, 13.8976, 12},
    {u"papB5", 6.9291, 9.8425, 13},
    {u"papFolio", 8.5, 13, 14},
    {u"papQuarto", 8.4645, 10.8267, 15},
    {u"pap10X14", 10, 14, 16},
    {u"pap11X17", 11, 17, 17},
    {u"papNote", 8.5, 11, 18},
    {u"papEnv10", 4.125, 9.5, 20},
    {u"papEnv11", 4.5, 10.375, 21},
    {u"papEnv12", 4.75, 11, 22},
    {u"papEnv14", 5, 11.5, 23},
    {u"papCSheet", 17, 22, 24},
    {u"papDSheet", 22, 34, 25},
    {u"papESheet", 34, 44, 26},
    {u"papEnvDL", 4.3307, 8.6614, 27},
    {u"papEnvC5", 6.3779, 9.0157, 28},
    {u"papEnvC3", 12.7559, 18.0314, 29},
    {u"papEnvC4", 9.0157, 12.7559, 30},
    {u"papEnvC6", 4.4881, 6.3779, 31},
    {u"papEnvC65", 4.4881, 9.0157, 32},
    {u"papEnvB4", 9.8425, 13.8976, 33},
    {u"papEnvB5", 6.9291, 9.8425, 34},
    {u"papEnvB6", 6.9291, 4.9212, 35},
    {u"papEnvItaly", 4.3307, 9.0551, 36},
    {u"papEnvMonarch", 3.875, 7.5, 37},
    {u"papEnvPersonal", 3.625, 6.5, 38},
    {u"papFanfoldUS", 14.875, 11, 39},
    {u"papFanfoldStdGerman", 8.5, 12, 40},
    {u"papISOB4", 9.8425, 13.8976, 42},
    {u"papCustom", 8.2677, 11.6929, 256},
    {u"papA0", 33.1, 46.8, 256},
    {u"papA1", 23.4, 33.1, 256},
    {u"papA2", 16.5354, 23.4, 66},
    {u"papArchD", 36, 24, 256},
    {u"papArchE1", 42, 30, 256},
    {u"papAnsiD", 34, 22, 256},
    {u"papAnsiB", 17, 11, 256},
};

// In inches, about half a millimetre: enough to absorb the rounding in the table and in sizes
// given as whole millimetres or points.
constexpr double kSizeTolerance = 0.02;

// A number of the custom size text: its digits, "," and "." read as decimal point.
double CustomSizePart(StringView Part)
{
  // Everything else is dropped wherever it stands, unit letters, blanks and signs included: "297
  // mm" gives "297".
  String digits;
  for (const char16_t c : Part)
    if ((c >= u'0' && c <= u'9') || c == u',' || c == u'.') digits += c;
  double value = 0;
  if (!TryReadDecimal(digits, value)) throw EConvertError(u"'" + String(Part) + u"' is not a valid size");
  return value;
}

}  // namespace

const TEnumInfo& PaperSizeInfo()
{
  static const TEnumInfo info = [] {
    TEnumInfo result;
    // Taking the names from kPapers keeps the published names and the dimensions in one order.
    for (const TPaperRow& row : kPapers) result.Names.emplace_back(row.Name);
    return result;
  }();
  return info;
}

const TEnumInfo& PaperOptionInfo()
{
  static const TEnumInfo info{{u"ppoFitToPage", u"ppoFitToWidth", u"ppoAutosize", u"ppoAutoRotate"}};
  return info;
}

const TEnumInfo& PaperUnitInfo()
{
  static const TEnumInfo info{{u"puPixels", u"puInches", u"puMM", u"puPoints"}};
  return info;
}

const TEnumInfo& PrintIntervalInfo()
{
  static const TEnumInfo info{{u"piAllPages", u"piSelectedPages", u"piCurrentPage"}};
  return info;
}

const TEnumInfo& PrinterOrientationInfo()
{
  static const TEnumInfo info{{u"poPortrait", u"poLandscape"}};
  return info;
}

TPaperUnit DefaultMeasureUnit()
{
  // The empty name picks the locale set in the environment; with no base locale the other
  // categories are those of "C". When this locale is not installed the call fails and "C" is
  // tried, and failing that the answer is millimetres.
  locale_t locale = newlocale(LC_MEASUREMENT_MASK, "", nullptr);
  if (!locale) locale = newlocale(LC_MEASUREMENT_MASK, "C", nullptr);
  if (!locale) return puMM;
  // glibc answers 1 for metric and 2 for the US system.
  const char* measurement = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
  // The first byte is a small number, not a digit character. It has to be read before freelocale,
  // since the string belongs to the locale.
  const bool metric = measurement && measurement[0] == 1;
  freelocale(locale);
  return metric ? puMM : puInches;
}

// ---------------------------------------------------------------- TPaperProperties

TPaperProperties::TPaperProperties(TCustomProperties* AOwner) : TCustomFormatProperties(AOwner) {}

const TPropTable& TPaperProperties::Table()
{
  using C = TPaperProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPaperProperties", &TCustomFormatProperties::Table());
    t.Add(u"Size", &C::Size, &C::SetSize).Enum(PaperSizeInfo()).Default(papA4);
    // No setter: the short name can be read here, while Size takes the full one.
    t.Add(u"SizeStr", &C::SizeStr);
    t.Add(u"Orientation", &C::Orientation, &C::SetOrientation).Enum(PrinterOrientationInfo()).Default(poPortrait);
    t.Add(u"Options", &C::Options, &C::SetOptions).AsSet(PaperOptionInfo()).Default(ppoFitToPage | ppoAutosize);
    t.Add(u"Units", &C::Units, &C::SetUnits).Enum(PaperUnitInfo()).Default(puInches);
    AddMarginTexts<C, TPaperMargin>(t, u"MarginStr", {pmTop, pmBottom, pmLeft, pmRight}, &C::MarginStr, &C::SetMarginStr);
    AddMarginTexts<C, TPaperMargin>(t, u"CommentMarginStr", {pmTop, pmBottom, pmLeft, pmRight}, &C::CommentMarginStr,
                                    &C::SetCommentMarginStr);
    t.Add(u"CustomPaperSizeStr", &C::CustomPaperSizeStr, [](C& c, const String& v) { c.SetCustomPaperSizeStr(v); });
    // These four are views of single bits in Options, which is stored itself, so storing them as
    // well would keep the same state twice.
    t.Add(u"AutoSizeCmd", &C::AutoSizeCmd, &C::SetAutoSizeCmd).Flags(pfNotStored);
    t.Add(u"AutoRotateCmd", &C::AutoRotateCmd, &C::SetAutoRotateCmd).Flags(pfNotStored);
    t.Add(u"FitToPageCmd", &C::FitToPageCmd, &C::SetFitToPageCmd).Flags(pfNotStored);
    t.Add(u"FitToWidthCmd", &C::FitToWidthCmd, &C::SetFitToWidthCmd).Flags(pfNotStored);
    return t;
  }();
  return table;
}

double TPaperProperties::InchToUnit(TPaperUnit Units, double Inches)
{
  switch (Units) {
    case puPixels:
      return Inches * kScreenPixelsPerInch;
    case puMM:
      return Inches * 25.4;
    case puPoints:
      return Inches * 72;
    case puInches:
      break;
  }
  return Inches;
}

// Divides by the number of units in one inch, so both directions share one set of factors: 297 mm
// / 25.4 = 11.6929 inches.
double TPaperProperties::UnitToInch(TPaperUnit Units, double Value)
{
  return Value / InchToUnit(Units, 1);
}

TPaperDimensions TPaperProperties::PaperSizeInches(TPaperSize Size)
{
  return {kPapers[Size].Width, kPapers[Size].Height};
}

int TPaperProperties::WindowsPaperNumber(TPaperSize Size)
{
  return kPapers[Size].WindowsNumber;
}

// The sheet before orientation is applied; Width and Height swap the two sides for poLandscape, so
// A4 is 8.2677 wide upright and 11.6929 wide in landscape.
TPaperDimensions TPaperProperties::BaseDimensions() const
{
  return FSize == papCustom ? CustomPaperSize : PaperSizeInches(FSize);
}

double TPaperProperties::Width(TPaperUnit Units) const
{
  const TPaperDimensions d = BaseDimensions();
  return InchToUnit(Units, FOrientation == poLandscape ? d.Height : d.Width);
}

double TPaperProperties::Height(TPaperUnit Units) const
{
  const TPaperDimensions d = BaseDimensions();
  return InchToUnit(Units, FOrientation == poLandscape ? d.Width : d.Height);
}

int TPaperProperties::WidthI(TPaperUnit Units) const
{
  // Rounds to the nearest whole unit instead of cutting off: A4 in points is 595.27 by 841.89,
  // which gives 595 by 842.
  return static_cast<int>(std::lrint(Width(Units)));
}

int TPaperProperties::HeightI(TPaperUnit Units) const
{
  return static_cast<int>(std::lrint(Height(Units)));
}

// The page's own margin and the comment margin overlap rather than add up: 0.4 and 0.7 give 0.7.
// MarginStr, by contrast, returns the page's own margin alone.
double TPaperProperties::GetMarginIdx(TPaperMargin Index) const
{
  return std::max(FMargins[Index], FCommentMargins[Index]);
}

double TPaperProperties::GetMargin(TPaperMargin Index, TPaperUnit Units) const
{
  return InchToUnit(Units, GetMarginIdx(Index));
}

// Not clamped: margins wider than the sheet together give a negative result.
double TPaperProperties::RealWidth(TPaperUnit Units) const
{
  return Width(Units) - GetMargin(pmLeft, Units) - GetMargin(pmRight, Units);
}

double TPaperProperties::RealHeight(TPaperUnit Units) const
{
  return Height(Units) - GetMargin(pmTop, Units) - GetMargin(pmBottom, Units);
}

void TPaperProperties::SetMargin(TPaperMargins Margins, double Value)
{
  // Margins is a set with bit 1 << side for each side; sides not in it keep their value. The loop
  // relies on pmLeft being the lowest side and pmBottom the highest.
  for (int side = pmLeft; side <= pmBottom; ++side)
    if (Margins & (1u << side)) FMargins[side] = Value;
}

void TPaperProperties::SetMargin(TPaperMargins Margins, TPaperUnit Units, double Value)
{
  SetMargin(Margins, UnitToInch(Units, Value));
}

// Folds the comment margins into the page margins. With margins of zero or more GetMarginIdx
// answers the same before and after, and a second call changes nothing, but MarginStr now shows
// the larger values.
void TPaperProperties::ApplyCommentMargins()
{
  for (int side = pmLeft; side <= pmBottom; ++side) {
    FMargins[side] = std::max(FMargins[side], FCommentMargins[side]);
    FCommentMargins[side] = 0;
  }
}

// Compares width with width and height with height, so a turned sheet is not recognised here. The
// first row within tolerance wins: 8.5 by 11 inches gives papLetter, never papLetterSmall or
// papNote. papCustom is skipped in the search, as its A4 row is no real match, and is returned
// when nothing fits.
TPaperSize TPaperProperties::FindPaperSize(TPaperUnit Units, double AWidth, double AHeight)
{
  const double w = UnitToInch(Units, AWidth);
  const double h = UnitToInch(Units, AHeight);
  for (int size = 0; size < kPaperSizeCount; ++size)
    if (size != papCustom && std::abs(kPapers[size].Width - w) < kSizeTolerance &&
        std::abs(kPapers[size].Height - h) < kSizeTolerance)
      return static_cast<TPaperSize>(size);
  return papCustom;
}

void TPaperProperties::SetPaperSize(TPaperUnit Units, double AWidth, double AHeight)
{
  // SetSize comes first because for papCustom it writes CustomPaperSize itself and would overwrite
  // the dimensions stored on the next line.
  SetSize(FindPaperSize(Units, AWidth, AHeight));
  if (FSize == papCustom) CustomPaperSize = {UnitToInch(Units, AWidth), UnitToInch(Units, AHeight)};
}

// Unlike SetPaperSize this also derives the orientation when a table size fits. The size is tried
// as given before it is turned: 297 by 210 mm matches only when turned and becomes papA4 in
// landscape, while 17 by 11 inches is already papLedger and stays portrait.
void TPaperProperties::InitFromPaperSize(TPaperUnit Units, double AWidth, double AHeight)
{
  TPaperSize size = FindPaperSize(Units, AWidth, AHeight);
  if (size != papCustom) {
    SetSize(size);
    SetOrientation(poPortrait);
    return;
  }
  size = FindPaperSize(Units, AHeight, AWidth);
  if (size != papCustom) {
    SetSize(size);
    SetOrientation(poLandscape);
    return;
  }
  SetSize(papCustom);
  CustomPaperSize = {UnitToInch(Units, AWidth), UnitToInch(Units, AHeight)};
}

String TPaperProperties::GetCommandLine() const
{
  // Starts with a blank so that it can be appended to other arguments. Portrait is left out, and
  // the margins are the page's own, without the comment margins.
  String line = u" -ps " + SizeStr();
  if (FOrientation == poLandscape) line += u" -po Landscape";
  line += u" -lm " + MarginStr(pmLeft) + u" -rm " + MarginStr(pmRight) + u" -tm " + MarginStr(pmTop) + u" -bm " +
          MarginStr(pmBottom);
  return line;
}

bool TPaperProperties::ShowWizardPage(StringView, TCustomProperties& Job)
{
  const String type = Job.GetConvertTypeCmd();
  return SameTextAscii(type, u"PDF") || SameTextAscii(type, u"DOC");
}

void TPaperProperties::SetSize(TPaperSize Value)
{
  FSize = Value;
  if (FSize == papCustom) CustomPaperSize = {Width(puInches), Height(puInches)};
  FOptions &= ~static_cast<unsigned>(ppoAutosize);
}

String TPaperProperties::SizeStr() const
{
  return String(StringView(kPapers[FSize].Name).substr(3));
}

void TPaperProperties::SetOrientation(TPrinterOrientation Value)
{
  // An orientation set once the owner reports CreatedCmd switches automatic rotation off; without
  // an owner, or before that, the option stays as it is.
  if (Owner() && Owner()->CreatedCmd()) SetAutoRotateCmd(false);
  FOrientation = Value;
}

String TPaperProperties::MarginStr(TPaperMargin Index) const
{
  return FloatToStrG(FMargins[Index]);
}

void TPaperProperties::SetMarginStr(TPaperMargin Index, StringView Text)
{
  FMargins[Index] = StrToLength(Text);
}

String TPaperProperties::CommentMarginStr(TPaperMargin Index) const
{
  return FloatToStrG(FCommentMargins[Index]);
}

void TPaperProperties::SetCommentMarginStr(TPaperMargin Index, StringView Text)
{
  FCommentMargins[Index] = StrToLength(Text);
}

String TPaperProperties::CustomPaperSizeStr() const
{
  if (FSize != papCustom) return String();
  return FloatToStrG(CustomPaperSize.Width) + u"x" + FloatToStrG(CustomPaperSize.Height);
}

void TPaperProperties::SetCustomPaperSizeStr(StringView Text)
{
  // Empty is how a table size reads: it names no custom size.
  if (Trim(Text).empty()) return;
  // The lowered copy serves only to find the separator, so "X" works too; its position is then
  // used on the original text.
  const std::size_t x = AsciiLower(Text).find(u'x');
  if (x == String::npos) {
    // A single number changes the width and leaves the height to SetSize. It is parsed before
    // SetSize, so a text that throws leaves the paper as it was.
    const double width = CustomSizePart(Text) * InchesPerUnit(LengthUnitOfText(Text));
    SetSize(papCustom);
    CustomPaperSize.Width = width;
    return;
  }
  const double width = CustomSizePart(Text.substr(0, x));
  const double height = CustomSizePart(Text.substr(x + 1));
  // The unit is looked up in the whole text and applies to both numbers: "210x297mm" gives 8.2677
  // by 11.6929 inches. Plain "210x297" gives the same, as both numbers exceed the limit of 200 and
  // one would be enough.
  TLengthUnit unit = LengthUnitOfText(Text);
  // Without a unit, large numbers can only be millimetres.
  if (unit == luNone && (width > 200 || height > 200)) unit = luMM;
  SetSize(papCustom);
  CustomPaperSize = {width * InchesPerUnit(unit), height * InchesPerUnit(unit)};
}

// True only when the option is both set and available, so it can read false right after
// SetAutoSizeCmd(true), which does not look at AvailableOptions.
bool TPaperProperties::AutoSizeCmd() const
{
  return (FOptions & AvailableOptions & ppoAutosize) != 0;
}

void TPaperProperties::SetAutoSizeCmd(bool Value)
{
  SetOption(ppoAutosize, Value);
}

void TPaperProperties::SetAutoRotateCmd(bool Value)
{
  // Here availability is checked on writing: the bit is never set while unavailable, but clearing
  // it works at any time.
  SetOption(ppoAutoRotate, Value && (AvailableOptions & ppoAutoRotate) != 0);
}

void TPaperProperties::SetOption(TPaperOption Option, bool Value)
{
  if (Value) FOptions |= Option;
  else FOptions &= ~static_cast<unsigned>(Option);
}

void TPaperProperties::SetWindowPaperSize(int Value)
{
  // For 256 the first row is papCustom, so that number selects the custom size and not papA0. A
  // number missing from the table, such as 19, falls back to A4.
  for (int size = 0; size < kPaperSizeCount; ++size)
    if (kPapers[size].WindowsNumber == Value) {
      SetSize(static_cast<TPaperSize>(size));
      return;
    }
  SetSize(papA4);
}

// ---------------------------------------------------------------- TPrintProperties

TPrintProperties::TPrintProperties() : FPaper(this)
{
  TPrinterList printers;
  if (GetPrinterList(printers) && printers.DefaultIndex > 0)
    Printer = printers.Names[static_cast<std::size_t>(printers.DefaultIndex)];
}

const TPropTable& TPrintProperties::Table()
{
  using C = TPrintProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPrintProperties", &TCustomProperties::Table());
    t.Field(u"Printer", &C::Printer);
    t.Field(u"Copies", &C::Copies).Default(1);
    // Publishes the paper as a nested object. The getter receives a const owner, yet the table
    // needs a pointer through which the paper's own properties can be written, hence the cast.
    t.Add(u"Paper", [](const C& c) { return const_cast<TPaperProperties*>(&c.FPaper); });
    t.Field(u"Interval", &C::Interval).Enum(PrintIntervalInfo()).Default(piAllPages);
    t.Field(u"SelectedPages", &C::SelectedPages);
    return t;
  }();
  return table;
}

// Asks for the printer list on each call and keeps nothing, so the answer follows printers being
// added or removed; a failed query counts as no printer.
bool TPrintProperties::PrinterAvailable()
{
  TPrinterList printers;
  return GetPrinterList(printers) && !printers.Names.empty();
}

}  // namespace qvx
