/*
 * Previews a PDF before printing, with page navigation and a zoom slider, and sends the file to
 * the printer. Open loads the engine, lets the owner adopt the paper size of page 1, fills the
 * panel with blank pages that are drawn on request, and fits the whole page. The panel's
 * magnification is the source of truth for zoom: buttons change it and copy it back to the slider
 * with signals blocked, while a drag of the slider sets it directly. DoPrint reads the file again
 * by name and does not use the preview's engine.
 */
#include "gui/frPrintPreview.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Common/xFileUtil.h"
#include "Common/xGraphicsUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFEngine.h"
#include "Converter/Core/Formats/PDF/PDFPageRanges.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Core/Formats/cmPaperProp.h"
#include "Converter/Core/PrinterList.h"
#include "gui/frPDFView.h"
#include "platform/ui/uiNicePreview.h"

namespace qvx::gui {

namespace {

// Adding the action to the owner is what makes its shortcut work, even for an action that is in no
// menu. The owner is also its parent and deletes it.
QAction* MenuAction(QWidget& Owner, const QString& Caption, const QKeySequence& Shortcut)
{
  auto* action = new QAction(Caption, &Owner);
  action->setShortcut(Shortcut);
  // The shortcuts work while the page panel has the focus.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  Owner.addAction(action);
  return action;
}

}  // namespace

TPrintPreviewFrame::TPrintPreviewFrame(QWidget* Parent)
    : TCommonFrame(Parent), tbNavigation(new QToolBar(this)), edPage(new QLineEdit(this)),
      liPages(new QLabel(QStringLiteral("/ 1"), this)), liZoom(new QLabel(QStringLiteral("61%"), this)),
      tbZoom(new QSlider(Qt::Horizontal, this)), pmView(new QMenu(this)), View(new TNicePreview(this))
{
  tbNavigation->setObjectName(QStringLiteral("tbNavigation"));
  tbNavigation->setMovable(false);
  miPrev = tbNavigation->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Previous page"));
  edPage->setFixedWidth(32);
  // The box only displays the page; UpdateNavigation fills it.
  edPage->setReadOnly(true);
  tbNavigation->addWidget(edPage);
  tbNavigation->addWidget(liPages);
  miNext = tbNavigation->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Next page"));
  tbNavigation->addSeparator();
  tbNavigation->addWidget(liZoom);
  miZoomOut = tbNavigation->addAction(QStringLiteral("Zoom out"));
  tbZoom->setFixedWidth(150);
  // A starting range only: Open raises the minimum to 1 and Resize sets the maximum from the
  // magnification. The slider is connected further down, so nothing reacts to this call.
  tbZoom->setRange(-100, 100);
  tbNavigation->addWidget(tbZoom);
  miZoomIn = tbNavigation->addAction(QStringLiteral("Zoom in"));
  miZoomToFit = tbNavigation->addAction(QStringLiteral("Zoom to fit"));

  // The context menu; the items it hides work by their shortcuts only.
  miPrint = MenuAction(*View, QStringLiteral("Print"), Qt::Key_Return);
  miPrint2 = MenuAction(*View, QStringLiteral("Print2"), QKeySequence(Qt::CTRL | Qt::Key_P));
  miPageUp = MenuAction(*View, QStringLiteral("Previous page"), Qt::Key_PageUp);
  miPageDown = MenuAction(*View, QStringLiteral("Next page"), Qt::Key_PageDown);
  miUp = MenuAction(*View, QStringLiteral("Up"), Qt::Key_Up);
  miDown = MenuAction(*View, QStringLiteral("Down"), Qt::Key_Down);
  miClose2 = MenuAction(*View, QStringLiteral("Close"), Qt::Key_Escape);
  pmView->addAction(miPrint);
  pmView->addSeparator();
  pmView->addAction(miPageUp);
  pmView->addAction(miPageDown);
  pmView->addSeparator();
  pmView->addAction(miClose2);
  View->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(View, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { pmView->popup(View->mapToGlobal(At)); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(View, 1);
  layout->addWidget(tbNavigation);

  // PageIndex counts from 0 and GoToPage from 1, hence +2 for the next page and the bare index for
  // the previous one: on page 4 the index is 3, giving 5 and 3.
  for (QAction* next : {miNext, miPageDown})
    connect(next, &QAction::triggered, this, [this] { GoToPage(View->PageIndex() + 2); });
  for (QAction* previous : {miPrev, miPageUp})
    connect(previous, &QAction::triggered, this, [this] { GoToPage(View->PageIndex()); });
  connect(miDown, &QAction::triggered, this, [this] { View->Scroll(View->LargeChange()); });
  connect(miUp, &QAction::triggered, this, [this] { View->Scroll(-View->LargeChange()); });
  // Closes the top-level window that holds this frame, not just the frame.
  connect(miClose2, &QAction::triggered, this, [this] { window()->close(); });
  // The frame does not print by itself here: the request goes to the owner's handler, and without
  // one the action does nothing.
  for (QAction* print : {miPrint, miPrint2})
    connect(print, &QAction::triggered, this, [this] {
      if (OnPrintRequest) OnPrintRequest(*this);
    });
  connect(miZoomIn, &QAction::triggered, this, [this] {
    View->ZoomBy(TNicePreview::kZoomStep);
    UpdateZoomBar();
  });
  connect(miZoomOut, &QAction::triggered, this, [this] {
    View->ZoomBy(-TNicePreview::kZoomStep);
    UpdateZoomBar();
  });
  connect(miZoomToFit, &QAction::triggered, this, [this] {
    View->ViewWholePage();
    UpdateZoomBar();
  });
  connect(tbZoom, &QSlider::valueChanged, this, &TPrintPreviewFrame::tbZoomChange);
  // Uses the engine held at the time of the request; after Close there is none and the page stays
  // unanswered.
  View->OnPageRequest = [this](TNicePreview& Sender, int Index, std::unique_ptr<TStream>& Page) {
    RenderPanelPage(FPDF.get(), Sender, Index, Page);
  };
  View->OnChange = [this](TNicePreview&) { UpdateNavigation(); };
  View->OnResize = [this](TNicePreview&) { Resize(); };
}

// Defined where TPDFEngine is complete, as unique_ptr needs for deleting it.
TPrintPreviewFrame::~TPrintPreviewFrame() = default;

void TPrintPreviewFrame::Open(const String& PDFFileName)
{
  FFileName = PDFFileName;
  // Frees the old engine before the new one is built; the assignment alone would have both alive
  // for a moment.
  FPDF.reset();
  FPDF = std::make_unique<TPDFEngine>(PDFFileName);
  {
    // The braces end this update before the page is chosen and the zoom fitted below.
    const TNicePreviewUpdate update(*View);
    View->Clear();
    const int count = FPDF->PageCount();
    if (count > 0) {
      const TPDFPageInfo first = FPDF->GetPageInfo(1);
      if (OnAdjustSettings) OnAdjustSettings(*this, TPageSettings{first.Width, first.Height});
      // The form has set the printer's paper to that size meanwhile.
      View->ReadPrinterConfig();
    }
    for (int page = 1; page <= count; ++page) {
      View->BeginPage();
      View->EndPage();
    }
  }
  liPages->setText(QStringLiteral("/ ") + QString::number(View->PageCount()));
  GoToPage(1);
  View->ViewWholePage();
  {
    // Raising the minimum moves a position below 1 up to 1. Unblocked, that would reach
    // tbZoomChange and replace the fitted zoom with magnification 0.1.
    const QSignalBlocker detached(tbZoom);
    tbZoom->setMinimum(1);
  }
  // The track bar follows the whole page also when no resize comes after.
  Resize();
}

// Drops only the engine. The file name stays, and DoPrint needs nothing else to find the document.
void TPrintPreviewFrame::Close()
{
  FPDF.reset();
}

// Builds the job from the current printer settings and throws EPrintError for a bad page list or
// an unreadable file, so the caller has one type to catch for both.
void TPrintPreviewFrame::DoPrint(const TPrintProperties& Properties)
{
  TPrintJob job{CurrentPrinterSettings(), JobTitle.empty() ? ExtractFileNameAny(FFileName) : JobTitle, {}};
  switch (Properties.Interval) {
    // Ranges count pages from 1, so index 4 becomes "5".
    case piCurrentPage: job.PageRanges = IntToStr(View->PageIndex() + 1); break;
    case piSelectedPages:
      job.PageRanges = Properties.SelectedPages;
      // The print system would take a list of pages the file lacks as done.
      if (!job.PageRanges.empty() && !ParsePageRanges(job.PageRanges, View->PageCount()))
        throw EPrintError(TxPDF::ErrorString(pdfErrPageRange));
      break;
    // The range stays empty, as it also does for piSelectedPages with no pages entered.
    case piAllPages: break;
  }
  TMemoryStream pdf;
  try {
    pdf.LoadFromFile(FFileName);
  } catch (const EStreamError& E) {
    throw EPrintError(E.Message());
  }
  PrintPdf(job, pdf.Data());
}

void TPrintPreviewFrame::GoToPage(int N)
{
  // The inner max keeps the upper bound from falling to -1 on an empty document; std::clamp is
  // undefined when its bounds are reversed.
  View->SetPageIndex(std::clamp(N - 1, 0, std::max(View->PageCount() - 1, 0)));
}

void TPrintPreviewFrame::UpdateNavigation()
{
  miNext->setEnabled(View->PageIndex() < View->PageCount() - 1);
  miPrev->setEnabled(View->PageIndex() > 0);
  // The menu actions copy the toolbar's state, which also switches off their PageUp and PageDown
  // shortcuts at the ends of the document.
  miPageUp->setEnabled(miPrev->isEnabled());
  miPageDown->setEnabled(miNext->isEnabled());
  edPage->setText(QString::number(View->PageIndex() + 1));
}

void TPrintPreviewFrame::tbZoomChange(int Position)
{
  // One slider step is a tenth of magnification: position 15 gives 1.5. UpdateZoomBar does the
  // reverse.
  View->SetMagnification(Position / 10.0);
  UpdateZoomLabel();
}

void TPrintPreviewFrame::UpdateZoomBar()
{
  {
    const QSignalBlocker detached(tbZoom);
    // Rounded to the nearest step, so 0.75 becomes position 8. The block matters: otherwise
    // tbZoomChange would write the rounded 0.8 back to the panel.
    tbZoom->setValue(static_cast<int>(std::lround(View->Magnification() * 10)));
  }
  UpdateZoomLabel();
}

void TPrintPreviewFrame::UpdateZoomLabel()
{
  // The percentage is the position's share of the slider's span, not the magnification: position 5
  // on a range of 1 to 21 shows 25%.
  const auto percent = MulDiv64(tbZoom->value(), 100, tbZoom->maximum() - tbZoom->minimum());
  liZoom->setText(QString::number(percent) + QLatin1Char('%'));
}

void TPrintPreviewFrame::Resize()
{
  {
    // A range that moves the position is no choice of the user's.
    const QSignalBlocker detached(tbZoom);
    // Puts the current magnification near the middle of the slider: 1.1 gives a maximum of 20, and
    // UpdateZoomBar then sets position 11.
    tbZoom->setMaximum(static_cast<int>(std::lround((View->Magnification() - 0.1) * 20)));
  }
  // Comes after the new maximum, since the slider would cut the position to the old one.
  UpdateZoomBar();
}

// The painter is already active on the canvas when returned, so the canvas must outlive it.
std::unique_ptr<QPainter> CreateCanvasGraphics(QPaintDevice& Canvas)
{
  auto graphics = std::make_unique<QPainter>(&Canvas);
  graphics->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  return graphics;
}

}  // namespace qvx::gui
