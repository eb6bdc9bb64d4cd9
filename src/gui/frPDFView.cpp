/*
 * Shows a PDF file page by page under a toolbar, or an error label in place of the pages.
 * FileChanged replaces the engine and adds one blank page to the panel for each page of the
 * document; the drawing waits until the panel asks for a page, which RenderPanelPage answers from
 * the engine. Page moves go through GoToPage, which keeps them within the document, and the
 * panel's change callback then brings the arrows, page box and counter up to date. Whether the
 * error label is hidden is the one state that tells the controls if pages are on show.
 */
#include "gui/frPDFView.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "Common/xFileUtil.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/Formats/PDF/PDFEngine.h"
#include "gui/frMailAttachmentHCL.h"
#include "platform/ui/uiNicePreview.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

// Panes narrower than this open no file.
constexpr int kMinViewWidth = 30;

// The first run of digits in the text; -1 when it has none, and a number
// past any page count when the run is too long to hold.
int FirstNumber(StringView Text)
{
  // Only ASCII digits count and a sign is skipped, so "Page 12 of 30" gives 12 and "-5" gives 5.
  const auto start = std::ranges::find_if(Text, [](char16_t c) { return c >= u'0' && c <= u'9'; });
  if (start == Text.end()) return -1;
  constexpr std::int64_t kTooLarge = 1'000'000'000;
  std::int64_t value = 0;
  // The cap is applied at each digit, so the product never passes about ten billion in 64 bits and
  // the result fits an int.
  for (auto c = start; c != Text.end() && *c >= u'0' && *c <= u'9'; ++c)
    value = std::min(value * 10 + (*c - u'0'), kTooLarge);
  return static_cast<int>(value);
}

}  // namespace

TPDFViewFrame::TPDFViewFrame(QWidget* Parent)
    : TInfoFrame(Parent), tb1(new QToolBar(this)), lbPageSpace(new QLabel(this)), edPage(new QLineEdit(this)),
      lbPageCount(new QLabel(this)), View(new TNicePreview(this)), lbError(NewErrorLabel(*this))
{
  tb1->setObjectName(QStringLiteral("tb1"));
  tb1->setMovable(false);
  miNextPage = tb1->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Next page"));
  miPrevPage = tb1->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Previous page"));
  tb1->addWidget(lbPageSpace);
  edPage->setFixedWidth(40);
  tb1->addWidget(edPage);
  tb1->addWidget(lbPageCount);
  tb1->addSeparator();
  miZoomIn = tb1->addAction(QStringLiteral("Zoom In"));
  miZoomOut = tb1->addAction(QStringLiteral("Zoom Out"));
  tb1->addSeparator();
  miActualSize = tb1->addAction(QStringLiteral("Actual size"));
  miFitToWidth = tb1->addAction(QStringLiteral("Fit to width"));
  miWholePage = tb1->addAction(QStringLiteral("Whole page"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tb1);
  layout->addWidget(View, 1);
  layout->addWidget(lbError, 1);
  // A QLabel has no double-click signal, so eventFilter watches for the event.
  lbError->installEventFilter(this);

  connect(miNextPage, &QAction::triggered, this, [this] { GoToPage(CurrentPage() + 1); });
  connect(miPrevPage, &QAction::triggered, this, [this] { GoToPage(CurrentPage() - 1); });
  connect(miZoomIn, &QAction::triggered, this, [this] { View->ZoomBy(TNicePreview::kZoomStep); });
  connect(miZoomOut, &QAction::triggered, this, [this] { View->ZoomBy(-TNicePreview::kZoomStep); });
  connect(miActualSize, &QAction::triggered, View, &TNicePreview::ViewActualSize);
  connect(miFitToWidth, &QAction::triggered, View, &TNicePreview::ViewPageWidth);
  connect(miWholePage, &QAction::triggered, View, &TNicePreview::ViewWholePage);
  connect(edPage, &QLineEdit::returnPressed, this, [this] {
    String text = FromQString(edPage->text());
    bool accept = true;
    edPageAcceptText(text, accept);
    // A refused text gives way to the page shown.
    edPage->setText(accept ? ToQString(text) : QString::number(CurrentPage()));
  });
  // The engine is looked up at each request, so FileChanged can replace it without setting this
  // callback again.
  View->OnPageRequest = [this](TNicePreview& Sender, int Index, std::unique_ptr<TStream>& Page) {
    RenderPanelPage(FPDF.get(), Sender, Index, Page);
  };
  View->OnChange = [this](TNicePreview&) { UpdateControls(); };
  View->OnDblClick = [this](TNicePreview&) { DoOpenFile(); };
  UpdateControls();
}

// Defined here, where TPDFEngine is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TPDFViewFrame::~TPDFViewFrame() = default;

void TPDFViewFrame::FileChanged(const String& FileName)
{
  TInfoFrame::FileChanged(FileName);
  // The old engine goes before the checks below, so an early return leaves none open.
  FPDF.reset();
  // The panel fills the pane's width, but keeps its old size while the label hides it.
  if (width() < kMinViewWidth || !FileExists(FileName)) return;
  const TNicePreviewUpdate update(*View);
  View->Clear();
  if (GetFileExtLower(FileName) == u"pdf") {
    FPDF = std::make_unique<TPDFEngine>(FileName);
    BuildPages();
  }
  // The page count decides, not the extension: another file type and a PDF that yields no pages
  // both end at the label.
  if (View->PageCount() > 0) {
    ShowError({});
    GoToPage(1);
  } else {
    // Without an engine, as for a file that is not a PDF, the test stops at FPDF and the password
    // line is left out.
    const bool locked = FPDF && FPDF->LastErrorCode() == pdfErrPassword;
    ShowError(String(kCannotPreview) + (locked ? u"\n" + String(kPasswordProtected) : String()));
  }
}

int TPDFViewFrame::CurrentPage() const
{
  return View->PageIndex() + 1;
}

void TPDFViewFrame::GoToPage(int N)
{
  // The lower limit is applied last: with no pages the upper one is -1, and the result is still 0.
  // With 5 pages, N = 9 gives index 4.
  View->SetPageIndex(std::max(std::min(N - 1, View->PageCount() - 1), 0));
}

void TPDFViewFrame::edPageAcceptText(String& NewText, bool& Accept)
{
  const int page = FirstNumber(NewText);
  // FirstNumber's -1 for a text without digits is refused here together with page 0.
  if (page <= 0 || page > View->PageCount()) {
    Accept = false;
    return;
  }
  GoToPage(page);
  // Read back because UpdateControls writes the plain page number into the box when the panel
  // reports the change.
  NewText = FromQString(edPage->text());
  Accept = true;
}

bool TPDFViewFrame::eventFilter(QObject* Watched, QEvent* Event)
{
  // The event is passed on to the base class as well, not swallowed.
  if (Watched == lbError && Event->type() == QEvent::MouseButtonDblClick) DoOpenFile();
  return TInfoFrame::eventFilter(Watched, Event);
}

void TPDFViewFrame::UpdateControls()
{
  // isHidden reflects the label's own flag; isVisible would also be false while the whole pane is
  // not yet on screen.
  const bool pages = lbError->isHidden();
  miNextPage->setEnabled(pages && View->PageIndex() < View->PageCount() - 1);
  miPrevPage->setEnabled(pages && View->PageIndex() > 0);
  edPage->setEnabled(pages);
  edPage->setText(pages ? QString::number(CurrentPage()) : QString());
  lbPageCount->setText(pages ? QStringLiteral(" / ") + QString::number(View->PageCount()) : QString());
}

void TPDFViewFrame::ShowError(const String& Error)
{
  lbError->setText(ToQString(Error));
  // The label and the panel swap before UpdateControls, which reads the label's hidden flag.
  lbError->setHidden(Error.empty());
  View->setHidden(!Error.empty());
  UpdateControls();
}

void TPDFViewFrame::BuildPages()
{
  const int count = FPDF->PageCount();
  if (count > 0) {
    // The engine counts pages from 1. The size of page 1 is set once, before the loop adds the
    // pages.
    const TPDFPageInfo first = FPDF->GetPageInfo(1);
    View->SetPageSize(TNicePreview::PageSizeAt(first.Width, first.Height, View->PixelsPerInch()));
  }
  for (int page = 1; page <= count; ++page) {
    View->BeginPage();
    View->EndPage();
  }
}

void RenderPanelPage(TPDFEngine* PDF, const TNicePreview& View, int Index, std::unique_ptr<TStream>& Page)
{
  if (!PDF) return;
  auto stream = std::make_unique<TMemoryStream>();
  // The panel's index 0 is the engine's page 1. Page is assigned only when bytes were written, so
  // a failed drawing leaves the caller's pointer as it came.
  PDF->RenderMetafile(Index + 1, View.PixelsPerInch(), *stream);
  if (stream->Size() > 0) Page = std::move(stream);
}

void RegisterPDFViewFrame()
{
  RegisterClassByName(u"PDFView", ClassReference<TPDFViewFrame, TInfoFrame, QWidget*>(u"PDFView"));
}

}  // namespace qvx::gui
