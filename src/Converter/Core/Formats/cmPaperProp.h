#pragma once
// Paper of a rendering (size, orientation, page and comment margins, fitting)
// and the options of printing. Lengths are kept in inches; pixels count 96 to
// the inch.
#include <array>
#include <cstdint>

#include "Converter/Core/cmFormatProp.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

enum TPaperSize {
  papLetter, papLetterSmall, papTabloid, papLedger, papLegal, papStatement, papExecutive, papA3, papA4, papA4Small,
  papA5, papB4, papB5, papFolio, papQuarto, pap10X14, pap11X17, papNote, papEnv10, papEnv11, papEnv12, papEnv14,
  papCSheet, papDSheet, papESheet, papEnvDL, papEnvC5, papEnvC3, papEnvC4, papEnvC6, papEnvC65, papEnvB4, papEnvB5,
  papEnvB6, papEnvItaly, papEnvMonarch, papEnvPersonal, papFanfoldUS, papFanfoldStdGerman, papISOB4, papCustom, papA0,
  papA1, papA2, papArchD, papArchE1, papAnsiD, papAnsiB,
};
constexpr int kPaperSizeCount = papAnsiB + 1;
const TEnumInfo& PaperSizeInfo();

enum TPaperOption : unsigned {
  ppoFitToPage = 1u << 0,
  ppoFitToWidth = 1u << 1,
  ppoAutosize = 1u << 2,
  ppoAutoRotate = 1u << 3,
};
using TPaperOptions = unsigned;
const TEnumInfo& PaperOptionInfo();

enum TPaperWizardOption : unsigned { pwoCommentFormats = 1u << 0, pwoAllowSizeInPixels = 1u << 1 };
using TPaperWizardOptions = unsigned;

enum TPaperUnit { puPixels, puInches, puMM, puPoints };
const TEnumInfo& PaperUnitInfo();
enum TPaperMargin { pmLeft, pmTop, pmRight, pmBottom };
using TPaperMargins = unsigned;  // bit N: TPaperMargin N
constexpr TPaperMargins kAllMargins = 0xF;
enum TPrintInterval { piAllPages, piSelectedPages, piCurrentPage };
const TEnumInfo& PrintIntervalInfo();
enum TPrinterOrientation { poPortrait, poLandscape };
const TEnumInfo& PrinterOrientationInfo();

struct TPaperDimensions {
  double Width = 0;
  double Height = 0;
};

// Pixels per inch of the screen units of lengths.
constexpr int kScreenPixelsPerInch = 96;

// puMM when the user's measurement locale (LC_MEASUREMENT) is metric, else puInches.
TPaperUnit DefaultMeasureUnit();

class TPaperProperties : public TCustomFormatProperties {
public:
  explicit TPaperProperties(TCustomProperties* AOwner);
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  static double InchToUnit(TPaperUnit Units, double Inches);
  static double UnitToInch(TPaperUnit Units, double Value);
  // The dimensions of a table size in inches, portrait.
  static TPaperDimensions PaperSizeInches(TPaperSize Size);
  static int WindowsPaperNumber(TPaperSize Size);

  // Paper width and height after orientation.
  double Width(TPaperUnit Units) const;
  double Height(TPaperUnit Units) const;
  int WidthI(TPaperUnit Units) const;
  int HeightI(TPaperUnit Units) const;
  // The larger of the page and the comment margin of a side.
  double GetMarginIdx(TPaperMargin Index) const;
  double GetMargin(TPaperMargin Index, TPaperUnit Units) const;
  double RealWidth(TPaperUnit Units) const;
  double RealHeight(TPaperUnit Units) const;
  void SetMarginIdx(TPaperMargin Index, double Value) { FMargins[Index] = Value; }
  void SetMargin(TPaperMargins Margins, double Value);
  void SetMargin(TPaperMargins Margins, TPaperUnit Units, double Value);
  double GetCommentMarginIdx(TPaperMargin Index) const { return FCommentMargins[Index]; }
  void SetCommentMarginIdx(TPaperMargin Index, double Value) { FCommentMargins[Index] = Value; }
  // Page margins grow to the comment margins, which become 0.
  void ApplyCommentMargins();
  // The first table size within 0.02 inch of the dimensions, papCustom when none.
  static TPaperSize FindPaperSize(TPaperUnit Units, double AWidth, double AHeight);
  void SetPaperSize(TPaperUnit Units, double AWidth, double AHeight);
  // Finds the size as given (portrait) or turned (landscape); else a custom size.
  void InitFromPaperSize(TPaperUnit Units, double AWidth, double AHeight);
  // " -ps A4 -po Landscape -lm 0.3 -rm 0.3 -tm 0.3 -bm 0.3".
  String GetCommandLine() const;
  bool ShowWizardPage(StringView Page, TCustomProperties& Job) override;

  TPaperSize Size() const { return FSize; }
  void SetSize(TPaperSize Value);
  String SizeStr() const;
  TPrinterOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation Value);
  TPaperOptions Options() const { return FOptions; }
  void SetOptions(TPaperOptions Value) { FOptions = Value; }
  TPaperUnit Units() const { return FUnits; }
  void SetUnits(TPaperUnit Value) { FUnits = Value; }
  // Margin texts: "0.5", "0,5", "10mm", "1cm"; EConvertError for a text that is
  // no number, which keeps the margin.
  String MarginStr(TPaperMargin Index) const;
  void SetMarginStr(TPaperMargin Index, StringView Text);
  String CommentMarginStr(TPaperMargin Index) const;
  void SetCommentMarginStr(TPaperMargin Index, StringView Text);
  String CustomPaperSizeStr() const;
  void SetCustomPaperSizeStr(StringView Text);
  bool AutoSizeCmd() const;
  void SetAutoSizeCmd(bool Value);
  bool AutoRotateCmd() const { return (FOptions & ppoAutoRotate) != 0; }
  void SetAutoRotateCmd(bool Value);
  bool FitToPageCmd() const { return (FOptions & ppoFitToPage) != 0; }
  void SetFitToPageCmd(bool Value) { SetOption(ppoFitToPage, Value); }
  bool FitToWidthCmd() const { return (FOptions & ppoFitToWidth) != 0; }
  void SetFitToWidthCmd(bool Value) { SetOption(ppoFitToWidth, Value); }
  int WindowPaperSize() const { return WindowsPaperNumber(FSize); }
  void SetWindowPaperSize(int Value);

  TPaperOptions AvailableOptions = ppoFitToPage;
  TPaperWizardOptions WizardOptions = 0;
  TPaperDimensions CustomPaperSize{10, 10};

private:
  void SetOption(TPaperOption Option, bool Value);
  // The portrait dimensions in inches: the table's or the custom size.
  TPaperDimensions BaseDimensions() const;

  std::array<double, 4> FMargins{0.3, 0.3, 0.3, 0.3};
  std::array<double, 4> FCommentMargins{};
  TPaperSize FSize = papA4;
  TPrinterOrientation FOrientation = poPortrait;
  TPaperOptions FOptions = ppoFitToPage | ppoAutosize;
  TPaperUnit FUnits = puInches;
};

class TPrintProperties : public TCustomProperties {
public:
  TPrintProperties();
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  // The print system answers and knows at least one printer.
  static bool PrinterAvailable();

  TPaperProperties& Paper() { return FPaper; }
  String Printer;
  int Copies = 1;
  TPrintInterval Interval = piAllPages;
  String SelectedPages;

private:
  TPaperProperties FPaper;
};

}  // namespace qvx
