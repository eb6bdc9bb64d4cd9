/*
 * Builds the column of print controls and keeps three things in step: the controls, the
 * program-wide settings from CurrentPrinterSettings, and the print options bound by Open. A choice
 * of printer reloads that printer's papers and rebuilds the paper menu; a choice of paper or
 * orientation ends in ApplySettings, which writes from the controls into both stores and then
 * fires OnChange. ReadPrinterSettings goes the other way, from the program-wide settings to the
 * controls, after the first listing and after a system dialog. Both directions call the same
 * selection methods, so BeginUpdate and EndUpdate hold ApplySettings back until the controls
 * agree. Open must come before any use of the controls, because their handlers write through the
 * bound options.
 */
#include "gui/frPrintSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Common/xFormatSettings.h"
#include "Common/xUnicode.h"
#include "gui/frPrintPreview.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

// The Windows number of a paper the table of sizes does not know.
constexpr int kUserPaper = 256;

struct TStatusText {
  unsigned Status;
  const char16_t* Text;
};
// Entries are compared with the whole status, not tested bit by bit: 0x20000 gives "Toner low",
// while 0x20400 (printing with low toner) matches no entry and gives an empty caption.
constexpr TStatusText kStatusTexts[] = {
    {0, u"Ready"},
    {0x1, u"Paused"},
    {0x2, u"Error"},
    {0x4, u"Pending deletion"},
    {0x8, u"Paper jam"},
    {0x10, u"Paper out"},
    {0x20, u"Manual feed"},
    {0x40, u"Paper problem"},
    {0x80, u"Offline"},
    {0x100, u"I/O active"},
    {0x200, u"Busy"},
    {0x400, u"Printing"},
    {0x800, u"Bin full"},
    {0x1000, u"Not available"},
    {0x2000, u"Waiting"},
    {0x4000, u"Processing"},
    {0x8000, u"Initializing"},
    {0x10000, u"Warming up"},
    {0x20000, u"Toner low"},
    {0x40000, u"No toner"},
    {0x80000, u"Page print"},
    {0x100000, u"User intervention"},
    {0x200000, u"Out of memory"},
    {0x400000, u"Door open"},
};

// A number of hundredths as "#.##": no trailing zeros, no leading zero.
String HundredthsText(long Hundredths)
{
  // For example 2970 gives "29.7", 827 gives "8.27", 2100 gives "21" and 5 gives ".05". Zero needs
  // its own case below, as both parts would otherwise be left out and the text would be empty.
  const long whole = Hundredths / 100, fraction = Hundredths % 100;
  String text = whole > 0 ? IntToStr(static_cast<int>(whole)) : String();
  if (fraction == 0) return text.empty() ? String(u"0") : text;
  text += FormatSettings().DecimalSeparator;
  text += static_cast<char16_t>(u'0' + fraction / 10);
  if (fraction % 10 != 0) text += static_cast<char16_t>(u'0' + fraction % 10);
  return text;
}

// The length in tenths of a millimetre in the caption's unit, rounded to
// hundredths, a 9 in the hundredths raised to the next tenth.
String SizeText(int Tenths, int Divisor)
{
  // With divisor 254 a length of 2970 is 1169.29 hundredths of an inch, rounded to 1169; the final
  // 9 lifts it to 1170, shown as "11.7". A length of 2100 gives 827 and stays "8.27".
  long hundredths = std::lround(Tenths * 100.0 / Divisor);
  if (hundredths % 10 == 9) ++hundredths;
  return HundredthsText(hundredths);
}

// Page setup margins are whole hundredths of a millimetre or thousandths of an inch.
int PageSetupFactor(TPaperUnit Unit)
{
  return Unit == puMM ? 100 : 1000;
}

QPageLayout::Unit LayoutUnit(TPaperUnit Unit)
{
  // Any unit but puMM counts as inches, as in PageSetupFactor. The two must agree, since the page
  // setup code scales by one and passes its margins to Qt in the other.
  return Unit == puMM ? QPageLayout::Millimeter : QPageLayout::Inch;
}

// The program's print settings on a Qt printer for its dialogs, and back.
void PrinterFromSettings(QPrinter& Printer)
{
  const TPrinterSettings& settings = CurrentPrinterSettings();
  // With no printer chosen yet, the QPrinter keeps the one Qt gave it.
  if (!settings.Printer.empty()) Printer.setPrinterName(ToQString(settings.Printer));
  // Sizes are held in tenths of a millimetre, so 2100 x 2970 becomes 210 x 297 mm. A missing size
  // leaves Qt's own paper, and the fuzzy match lets a size that is slightly off still count as a
  // standard paper.
  if (settings.PaperWidth > 0 && settings.PaperHeight > 0)
    Printer.setPageSize(QPageSize(QSizeF(settings.PaperWidth / 10.0, settings.PaperHeight / 10.0),
                                  QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
  Printer.setPageOrientation(settings.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  Printer.setCopyCount(settings.Copies);
}

// Copies the dialog's outcome into the program-wide settings, but not the paper's width and
// height. Those follow when ReadPrinterSettings finds the paper and calls UsePaper, so call that
// method next.
void SettingsFromPrinter(const QPrinter& Printer)
{
  TPrinterSettings& settings = CurrentPrinterSettings();
  // Only a printer of the program's list replaces ours: a name Qt does not
  // know, or one only Qt's own print system lists, keeps the chosen printer.
  TPrinterList printers;
  const String name = FromQString(Printer.printerName());
  if (!name.empty() && GetPrinterList(printers) &&
      std::find(printers.Names.begin(), printers.Names.end(), name) != printers.Names.end())
    settings.Printer = name;
  // The dialog's paper is found again in the printer's list by its number.
  settings.Media.clear();
  // This number is what ReadPrinterSettings searches by once the media name is empty; with the old
  // name left in place it would pick the old paper again.
  settings.PaperCode = Printer.pageLayout().pageSize().windowsId();
  settings.Landscape = Printer.pageLayout().orientation() == QPageLayout::Landscape;
  settings.Copies = Printer.copyCount();
}

QPixmap PaperImage(const TPrintSettingsFrame::TPaperInfo& Paper)
{
  QPixmap image(32, 32);
  image.fill(Qt::transparent);
  // A paper without a size gets a blank picture; this also keeps the division below away from
  // zero.
  if (Paper.Width <= 0 || Paper.Height <= 0) return image;
  // The longer side becomes 28 pixels and the other keeps the proportion: 2100 x 2970 is drawn
  // about 19.8 x 28, starting at x 4.1 and y 2 in the 32 x 32 picture.
  const double scale = 28.0 / std::max(Paper.Width, Paper.Height);
  const double w = Paper.Width * scale, h = Paper.Height * scale;
  const std::unique_ptr<QPainter> painter = CreateCanvasGraphics(image);
  painter->setPen(QPen(QColor(128, 128, 128), 1));
  painter->setBrush(Qt::white);
  painter->drawRect(QRectF((28 - w) / 2, (28 - h) / 2 + 2, w, h));
  return image;
}

// The printer takes the paper.
void UsePaper(const TPrintSettingsFrame::TPaperInfo& Paper)
{
  TPrinterSettings& settings = CurrentPrinterSettings();
  // Name, number and size change together: the name or number finds the paper in the menu again,
  // and the size goes to the Qt dialogs through PrinterFromSettings.
  settings.Media = Paper.Media;
  settings.PaperCode = Paper.Code;
  settings.PaperWidth = Paper.Width;
  settings.PaperHeight = Paper.Height;
}

QToolButton* MenuButton(QWidget* Parent, QMenu* Menu)
{
  auto* button = new QToolButton(Parent);
  button->setMenu(Menu);
  // A click anywhere on the button opens the menu; the button has no action of its own.
  button->setPopupMode(QToolButton::InstantPopup);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

// The tag travels as the item's data. For the page choices it is the TPrintInterval value that
// miPagesClick casts back, so the two must stay the same.
QAction* RadioItem(QMenu* Menu, QActionGroup* Group, const char16_t* Caption, int Tag)
{
  QAction* item = Menu->addAction(ToQString(Caption));
  item->setCheckable(true);
  item->setData(Tag);
  Group->addAction(item);
  return item;
}

QLabel* Heading(QWidget* Parent, const char16_t* Caption)
{
  auto* label = new QLabel(ToQString(Caption), Parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// The "#" target is there just to make the text a link: the label reports a click through
// linkActivated, and the constructor ties that to the matching dialog.
QLabel* Link(QWidget* Parent, const char16_t* Caption)
{
  auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(ToQString(Caption)), Parent);
  label->setTextFormat(Qt::RichText);
  return label;
}

}  // namespace

// ---------------------------------------------------------------- TPrinterInfo

void TPrintSettingsFrame::TPrinterInfo::Fill(const String& AName)
{
  Name = AName;
  TPrinterDetails details;
  GetPrinterDetails(AName, details);
  Status = details.Status;
  // The paper menu's items hold indexes into this list, so the menu must be rebuilt after a Fill.
  // SelectPrinterItem does that by calling FillPapers.
  Papers = std::move(details.Papers);
}

String TPrintSettingsFrame::TPrinterInfo::StatusCaption() const
{
  for (const TStatusText& entry : kStatusTexts)
    if (entry.Status == Status) return TranslateText(entry.Text);
  return {};
}

// ---------------------------------------------------------------- TPrintSettingsFrame

String TPrintSettingsFrame::SizeCaption(const TPaperInfo& Paper, bool MetricUnits)
{
  const String unit = TranslateText(MetricUnits ? u"cm" : u"inch");
  // Papers are measured in tenths of a millimetre: 100 of them make a centimetre and 254 an inch.
  const int divisor = MetricUnits ? 100 : 254;
  return SizeText(Paper.Width, divisor) + u" " + unit + u" x " + SizeText(Paper.Height, divisor) + u" " + unit;
}

int TPrintSettingsFrame::PageSetupMargin(const TPaperProperties& Paper, TPaperMargin Margin, TPaperUnit Unit)
{
  // A margin of 12.7 mm becomes 1270 and one of 0.5 inch becomes 500. Rounding, rather than
  // cutting off, keeps a value such as 1269.9999 from losing a unit.
  return static_cast<int>(std::lround(Paper.GetMargin(Margin, Unit) * PageSetupFactor(Unit)));
}

void TPrintSettingsFrame::SetPageSetupMargin(TPaperProperties& Paper, TPaperMargin Margin, TPaperUnit Unit, int Value)
{
  // SetMargin takes a set of sides as bits, so the side's number is turned into its single bit.
  // The division undoes PageSetupMargin: 1270 becomes 12.7 mm again.
  Paper.SetMargin(1u << Margin, Unit, static_cast<double>(Value) / PageSetupFactor(Unit));
}

// The unit for the paper captions is read once here. FillPapers compares captions as text, so a
// unit that changed between two fillings would stop the same paper from being recognised.
TPrintSettingsFrame::TPrintSettingsFrame(QWidget* Parent) : TCommonFrame(Parent), FMetricUnits(DefaultMeasureUnit() == puMM)
{
  setObjectName(QStringLiteral("PrintSettingsFrame"));
  auto* layout = new QVBoxLayout(this);

  lblPrint = Heading(this, u"Print");
  btnPrint = new QToolButton(this);
  btnPrint->setText(QStringLiteral("Print"));
  btnPrint->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
  btnPrint->setIconSize(QSize(32, 32));
  btnPrint->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  lblCopies = new QLabel(QStringLiteral("Copies:"), this);
  edCopies = new QSpinBox(this);
  edCopies->setRange(1, 32767);
  edCopies->setValue(1);

  lblPrinter = Heading(this, u"Printer");
  pmPrinter = new QMenu(this);
  FPrinterGroup = new QActionGroup(this);
  btnPrinter = MenuButton(this, pmPrinter);
  lblPrinterProps = Link(this, u"Printer properties");

  lblSettings = Heading(this, u"Settings");
  pmPages = new QMenu(this);
  auto* pages = new QActionGroup(this);
  miPrintAllPages = RadioItem(pmPages, pages, u"Print all pages", piAllPages);
  miPrintSelection = RadioItem(pmPages, pages, u"Print specific pages", piSelectedPages);
  miPrinCurrentPage = RadioItem(pmPages, pages, u"Print current page", piCurrentPage);
  miPrintAllPages->setChecked(true);
  btnPages = MenuButton(this, pmPages);
  btnPages->setText(miPrintAllPages->text());
  lblPrintPages = new QLabel(QStringLiteral("Pages:"), this);
  edtPrintPages = new QLineEdit(this);

  pmPaperOrientation = new QMenu(this);
  auto* orientations = new QActionGroup(this);
  miPortrait = RadioItem(pmPaperOrientation, orientations, u"Portrait", poPortrait);
  miLandscape = RadioItem(pmPaperOrientation, orientations, u"Landscape", poLandscape);
  miPortrait->setChecked(true);
  btnPaperOrientation = MenuButton(this, pmPaperOrientation);
  btnPaperOrientation->setText(miPortrait->text());

  pmPaperSize = new QMenu(this);
  FPaperGroup = new QActionGroup(this);
  btnPaperSize = MenuButton(this, pmPaperSize);
  btnPaperSize->setIconSize(QSize(32, 32));
  lblPageSetup = Link(this, u"Page setup");

  // The order of this list is the order of the controls from top to bottom.
  for (QWidget* control : std::initializer_list<QWidget*>{
           lblPrint, btnPrint, lblCopies, edCopies, lblPrinter, btnPrinter, lblPrinterProps, lblSettings, btnPages,
           lblPrintPages, edtPrintPages, btnPaperOrientation, btnPaperSize, lblPageSetup})
    layout->addWidget(control);
  layout->addStretch(1);

  connect(btnPrint, &QToolButton::clicked, this, [this] { btnPrintClick(); });
  connect(lblPrinterProps, &QLabel::linkActivated, this, [this] { lblPrinterPropsClick(); });
  connect(lblPageSetup, &QLabel::linkActivated, this, [this] { lblPageSetupClick(); });
  // The groups' triggered signal comes from the user's choice and not from setChecked, so the
  // handlers can check items themselves without being called again.
  connect(pages, &QActionGroup::triggered, this, [this](QAction* item) { miPagesClick(item); });
  connect(orientations, &QActionGroup::triggered, this, [this](QAction* item) { miOrientationClick(item); });
  connect(FPrinterGroup, &QActionGroup::triggered, this, [this](QAction* item) { SelectPrinterItem(item); });
  connect(FPaperGroup, &QActionGroup::triggered, this, [this](QAction* item) { SelectPaperItem(item); });
  connect(edtPrintPages, &QLineEdit::textChanged, this, [this] { edtPrintPagesChange(); });
}

// Keeps a pointer to the options, which must therefore outlive the use of this frame. Call it once
// per frame: each call adds the printers to the menu and connects the copies box again.
bool TPrintSettingsFrame::Open(TPrintProperties& Properties)
{
  FProperties = &Properties;
  edCopies->setValue(1);
  edCopies->setValue(Properties.Copies);
  if (!FillPrinters()) return false;
  // Hooked only now: the copies shown while the printer is first read are not written back.
  connect(edCopies, &QSpinBox::valueChanged, this, [this] { edCopiesChange(); });
  return true;
}

bool TPrintSettingsFrame::FillPrinters()
{
  TPrinterList printers;
  GetPrinterList(printers);
  const QIcon icon = QIcon::fromTheme(QStringLiteral("printer"));
  for (const String& name : printers.Names) {
    QAction* item = pmPrinter->addAction(icon, ToQString(name));
    item->setCheckable(true);
    FPrinterGroup->addAction(item);
  }
  if (pmPrinter->actions().isEmpty()) return false;
  // The program's printer starts as the system's default one.
  TPrinterSettings& settings = CurrentPrinterSettings();
  // The index is raised to at least 0, so a negative one, meaning no default, selects the first
  // printer. The list cannot be empty here because of the check above.
  if (settings.Printer.empty())
    settings.Printer = printers.Names[static_cast<std::size_t>(std::max(printers.DefaultIndex, 0))];
  ReadPrinterSettings();
  return true;
}

void TPrintSettingsFrame::ReadPrinterSettings()
{
  // The selections below would otherwise each run ApplySettings, writing half-updated controls
  // back into the settings being read.
  BeginUpdate();
  // A copy, not a reference: selecting the printer and its papers below can write to the
  // program-wide settings, while the rest of this method still needs the values it started with.
  const TPrinterSettings settings = CurrentPrinterSettings();
  const QString device = ToQString(settings.Printer);
  for (QAction* item : pmPrinter->actions())
    if (item->text().compare(device, Qt::CaseInsensitive) == 0) {
      // This comes before the paper search because a different printer replaces the paper menu.
      // When the printer is already shown, the call returns at once and the menu stays.
      SelectPrinterItem(item);
      break;
    }
  // The chosen paper is known by its media name; a paper from a dialog by its number.
  QAction* paper = nullptr;
  for (QAction* item : pmPaperSize->actions()) {
    const TPaperInfo& info = FPrinterInfo.Papers[static_cast<std::size_t>(item->data().toInt())];
    if (settings.Media.empty() ? info.Code == settings.PaperCode : info.Media == settings.Media) {
      paper = item;
      break;
    }
  }
  const bool matched = paper != nullptr;
  // A paper found by its number gives the printer its media name back.
  if (paper) UsePaper(FPrinterInfo.Papers[static_cast<std::size_t>(paper->data().toInt())]);
  // When the wanted paper is not offered, the printer's first one is taken instead.
  if (!paper && !pmPaperSize->actions().isEmpty()) paper = pmPaperSize->actions().first();
  if (paper) SelectPaperItem(paper);
  miOrientationClick(settings.Landscape ? miLandscape : miPortrait);
  edCopies->setValue(settings.Copies);
  EndUpdate();
  // A replacement paper still has to reach the settings and the options. This must follow
  // EndUpdate, as ApplySettings does nothing while an update is open; when an outer update is
  // still open, it is skipped here too.
  if (!matched) ApplySettings();
}

void TPrintSettingsFrame::SelectPrinterItem(QAction* Item)
{
  // Besides saving a new query to the print system, this ends the recursion through FillPapers and
  // ReadPrinterSettings, which leads back here with the printer just filled in.
  if (Item->text().compare(ToQString(FPrinterInfo.Name), Qt::CaseInsensitive) == 0) return;
  Item->setChecked(true);
  FPrinterInfo.Fill(FromQString(Item->text()));
  btnPrinter->setText(ToQString(FPrinterInfo.Name + u"\n" + FPrinterInfo.StatusCaption()));
  btnPrinter->setIcon(Item->icon());
  // Must be stored before FillPapers: that may call ReadPrinterSettings, which looks up the
  // printer by this name and would switch back to the former one.
  CurrentPrinterSettings().Printer = FPrinterInfo.Name;
  FillPapers();
}

void TPrintSettingsFrame::FillPapers()
{
  // The button still shows the former printer's paper, name and size together, and that text is
  // compared with the new items below.
  const QString current = btnPaperSize->text();
  // actions() returns a list of its own, so deleting items does not disturb the loop.
  for (QAction* item : pmPaperSize->actions()) {
    FPaperGroup->removeAction(item);
    delete item;
  }
  QAction* checked = nullptr;
  for (std::size_t i = 0; i < FPrinterInfo.Papers.size(); ++i) {
    const TPaperInfo& paper = FPrinterInfo.Papers[i];
    QAction* item =
        pmPaperSize->addAction(QIcon(PaperImage(paper)), ToQString(paper.Name + u"\n" + SizeCaption(paper, FMetricUnits)));
    item->setCheckable(true);
    // The position in Papers, through which SelectedPaper, ReadPrinterSettings and LoadPaper get
    // from the item back to its paper.
    item->setData(static_cast<int>(i));
    FPaperGroup->addAction(item);
    // The same paper (name and size) as before the printer changed stays chosen.
    if (!checked && item->text().compare(current, Qt::CaseInsensitive) == 0) checked = item;
  }
  btnPaperSize->setEnabled(!pmPaperSize->actions().isEmpty());
  if (checked) {
    SelectPaperItem(checked);
    return;
  }
  // No caption matched, so the paper is looked up by media name or number, with the first paper as
  // the last resort.
  ReadPrinterSettings();
  if (pmPaperSize->actions().isEmpty()) {
    btnPaperSize->setText(ToQString(TranslateText(u"No available paper sizes")));
    btnPaperSize->setIcon(QIcon());
  }
}

void TPrintSettingsFrame::SelectPaperItem(QAction* Item)
{
  Item->setChecked(true);
  btnPaperSize->setText(Item->text());
  btnPaperSize->setIcon(Item->icon());
  ApplySettings();
}

// Null when no paper is checked, as with a printer that lists none. The pointer leads into
// FPrinterInfo.Papers and is good until the next Fill.
const TPrintSettingsFrame::TPaperInfo* TPrintSettingsFrame::SelectedPaper() const
{
  const QAction* item = FPaperGroup->checkedAction();
  return item ? &FPrinterInfo.Papers[static_cast<std::size_t>(item->data().toInt())] : nullptr;
}

void TPrintSettingsFrame::ApplySettings()
{
  // Holds back the writes and OnChange alike while any update is open; nested updates count, so
  // the outermost EndUpdate has to come first.
  if (FUpdateCount > 0) return;
  // Without a paper, the copies, orientation and paper stay as they were, but the page choice
  // below is still stored and OnChange still fires.
  if (const TPaperInfo* paper = SelectedPaper()) {
    UsePaper(*paper);
    TPrinterSettings& settings = CurrentPrinterSettings();
    settings.Copies = edCopies->value();
    settings.Landscape = miLandscape->isChecked();
    TPaperProperties& options = FProperties->Paper();
    options.SetOrientation(settings.Landscape ? poLandscape : poPortrait);
    options.SetWindowPaperSize(paper->Code);
    if (paper->Code == kUserPaper) {
      // A size of the printer's own: kept in inches, shown in the user's unit.
      options.SetSize(papCustom);
      // 254 tenths of a millimetre make an inch, so a width of 2540 is stored as 10.
      options.CustomPaperSize = {paper->Width / 254.0, paper->Height / 254.0};
      options.SetUnits(FMetricUnits ? puMM : puInches);
    }
    FProperties->Copies = settings.Copies;
  }
  FProperties->Interval = miPrintAllPages->isChecked()    ? piAllPages
                          : miPrintSelection->isChecked() ? piSelectedPages
                                                          : piCurrentPage;
  if (FProperties->Interval == piSelectedPages) FProperties->SelectedPages = FromQString(edtPrintPages->text());
  if (OnChange) OnChange();
}

void TPrintSettingsFrame::LoadPaper()
{
  // Without the update, SelectPaperItem would run ApplySettings and overwrite the options'
  // orientation with the one on the panel before it is read below.
  BeginUpdate();
  const int code = FProperties->Paper().WindowPaperSize();
  QAction* paper = nullptr;
  for (QAction* item : pmPaperSize->actions())
    if (FPrinterInfo.Papers[static_cast<std::size_t>(item->data().toInt())].Code == code) {
      paper = item;
      break;
    }
  if (!paper && !pmPaperSize->actions().isEmpty()) paper = pmPaperSize->actions().first();
  if (paper) SelectPaperItem(paper);
  QAction* orientation = FProperties->Paper().Orientation() == poLandscape ? miLandscape : miPortrait;
  orientation->setChecked(true);
  btnPaperOrientation->setText(orientation->text());
  EndUpdate();
  const TNotifyEvent change = std::move(OnChange);
  // A moved-from function may still hold something callable, so it is emptied explicitly to keep
  // ApplySettings silent. The handler is put back afterwards.
  OnChange = nullptr;
  ApplySettings();
  OnChange = change;
}

void TPrintSettingsFrame::btnPrintClick()
{
  // Typing in the page field changes just the page choice, not SelectedPages, so the text is
  // fetched here, right before the request goes out.
  if (FProperties->Interval == piSelectedPages) FProperties->SelectedPages = FromQString(edtPrintPages->text());
  if (OnPrintRequest) OnPrintRequest();
}

void TPrintSettingsFrame::lblPrinterPropsClick()
{
  QPrinter printer;
  PrinterFromSettings(printer);
  QPrintDialog dialog(&printer, this);
  // Cancelling leaves the settings and the controls untouched, since the dialog worked on its own
  // QPrinter.
  if (dialog.exec() != QDialog::Accepted) return;
  SettingsFromPrinter(printer);
  ReadPrinterSettings();
}

void TPrintSettingsFrame::lblPageSetupClick()
{
  const TPaperUnit unit = DefaultMeasureUnit();
  const int factor = PageSetupFactor(unit);
  TPaperProperties& paper = FProperties->Paper();
  QPrinter printer;
  PrinterFromSettings(printer);
  // The margins go through whole dialog units and back, so the dialog starts from rounded values:
  // 12.704 mm becomes 1270 and is passed as 12.7.
  printer.setPageMargins(QMarginsF(PageSetupMargin(paper, pmLeft, unit) / double(factor),
                                   PageSetupMargin(paper, pmTop, unit) / double(factor),
                                   PageSetupMargin(paper, pmRight, unit) / double(factor),
                                   PageSetupMargin(paper, pmBottom, unit) / double(factor)),
                         LayoutUnit(unit));
  QPageSetupDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const QMarginsF margins = printer.pageLayout().margins(LayoutUnit(unit));
  // The loop uses the side's number as the index, so this order must match TPaperMargin from
  // pmLeft, as 0, to pmBottom.
  const double values[] = {margins.left(), margins.top(), margins.right(), margins.bottom()};
  for (int side = pmLeft; side <= pmBottom; ++side)
    SetPageSetupMargin(paper, static_cast<TPaperMargin>(side), unit, static_cast<int>(std::lround(values[side] * factor)));
  SettingsFromPrinter(printer);
  ReadPrinterSettings();
  if (OnChange) OnChange();
}

void TPrintSettingsFrame::miPagesClick(QAction* Item)
{
  btnPages->setText(Item->text());
  // Stored directly, without ApplySettings, so OnChange does not fire: which pages are printed
  // does not alter their layout.
  FProperties->Interval = static_cast<TPrintInterval>(Item->data().toInt());
  Item->setChecked(true);
}

void TPrintSettingsFrame::miOrientationClick(QAction* Item)
{
  // Comes before ApplySettings, which reads the orientation from the checked item.
  Item->setChecked(true);
  btnPaperOrientation->setText(Item->text());
  // An orientation set through this method switches automatic rotation off. LoadPaper checks the
  // item itself instead of calling this method, so showing the options' orientation does not clear
  // the flag here.
  FProperties->Paper().SetOptions(FProperties->Paper().Options() & ~static_cast<unsigned>(ppoAutoRotate));
  ApplySettings();
}

void TPrintSettingsFrame::edtPrintPagesChange()
{
  // The page choice follows the field: "1-3" selects specific pages, while an empty field or one
  // with just spaces goes back to all pages.
  miPagesClick(edtPrintPages->text().trimmed().isEmpty() ? miPrintAllPages : miPrintSelection);
}

void TPrintSettingsFrame::edCopiesChange()
{
  // Both stores get the number at once and OnChange stays silent, since copies do not affect the
  // layout.
  const int copies = edCopies->value();
  CurrentPrinterSettings().Copies = copies;
  FProperties->Copies = copies;
}

}  // namespace qvx::gui
