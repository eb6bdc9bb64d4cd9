/*
 * Lays equal page slots in one column and paints those that reach into the viewport, asking the
 * owner for a picture when a visible slot has none. Content positions are 64-bit pixels, which
 * FScrollUnit maps to the bar's int steps and PageRect turns into viewport coordinates. Changes to
 * pages, slot size or zoom go through Relayout, which refits the magnification, resets the bars
 * and may bring the current page back to the top. FLayingOut marks such moves, so that
 * scrollContentsBy does not take them for the user's and pick another page. FPages and FKept share
 * page indices and have to change together.
 */
#include "platform/ui/uiNicePreview.h"

#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

// Scroll bars count in int; content taller than this scrolls in coarser steps.
constexpr std::int64_t kScrollLimit = std::int64_t{1} << 30;

// Both limits are tested before rounding, so an infinite or huge size never reaches the conversion
// to int.
int SlotSide(double Pixels)
{
  if (!(Pixels >= 1)) return 1;  // also NaN
  if (Pixels >= TNicePreview::kMaxPageSide) return TNicePreview::kMaxPageSide;
  return static_cast<int>(std::lround(Pixels));
}

// Both ends are excluded, and so is the 0 that FittedMagnification returns for the custom zoom.
bool ValidMagnification(double Value)
{
  return Value > TNicePreview::kMinMagnification && Value < TNicePreview::kMaxMagnification;
}

}  // namespace

TNicePreview::TNicePreview(QWidget* Parent) : QAbstractScrollArea(Parent)
{
  // A bar that always shows keeps the width the fitted views measure steady.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  // paintEvent fills the whole viewport itself.
  viewport()->setAutoFillBackground(false);
}

TNicePreview::~TNicePreview() = default;

void TNicePreview::BeginUpdate()
{
  ++FUpdateCount;
}

void TNicePreview::EndUpdate()
{
  // Inner calls of a nested update only count down; a call without a BeginUpdate does nothing.
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  Relayout(true);
  Changed();
}

void TNicePreview::Clear()
{
  FPages.clear();
  // FKept holds indices into FPages, so stale ones would make DropPictures write outside the
  // emptied vector.
  FKept.clear();
  FPageIndex = 0;
  Relayout(true);
  Changed();
}

void TNicePreview::BeginPage()
{
  FInPage = true;
}

void TNicePreview::EndPage()
{
  QVX_ASSERT(FInPage, "EndPage without BeginPage");
  FInPage = false;
  FPages.emplace_back();
  Relayout(false);
  Changed();
}

void TNicePreview::SetPageSize(QSize Pixels)
{
  FPageSize = QSize(SlotSide(Pixels.width()), SlotSide(Pixels.height()));
  // Decode scaled them down for the old slot; in a larger one they would look coarse.
  DropPictures();
  Relayout(true);
}

void TNicePreview::ReadPrinterConfig(const QPageLayout& Paper)
{
  // In millimetres: the sizes in points are rounded to whole points.
  const QSizeF sheet = Paper.fullRect(QPageLayout::Millimeter).size() * (72 / 25.4);
  SetPageSize(PageSizeAt(sheet.width(), sheet.height(), PixelsPerInch()));
}

int TNicePreview::PixelsPerInch() const
{
  return logicalDpiY();
}

QSize TNicePreview::PageSizeAt(double WidthPt, double HeightPt, int Dpi)
{
  // A sheet of 595.28 by 841.89 points at 96 dpi becomes 794 by 1123 pixels.
  return QSize(SlotSide(WidthPt * Dpi / 72), SlotSide(HeightPt * Dpi / 72));
}

void TNicePreview::SetPageIndex(int Index)
{
  if (Index < 0 || Index >= PageCount()) return;
  FPageIndex = Index;
  // Near the end the bar stops at its maximum and the page may stay below the top, yet it remains
  // current because this move is not taken for the user's.
  ScrollToPage(Index);
  Changed();
}

void TNicePreview::SetMagnification(double Value)
{
  if (!ValidMagnification(Value)) return;
  // Set before Relayout, which would otherwise refit the magnification and overwrite Value.
  FLastZoom = zmCustom;
  FMagnification = Value;
  Relayout(true);
  Changed();
}

void TNicePreview::ViewWholePage()
{
  SetZoom(zmWholePage);
}

void TNicePreview::ViewPageWidth()
{
  SetZoom(zmPageWidth);
}

void TNicePreview::ViewActualSize()
{
  SetZoom(zmActualSize);
}

// Records only the mode; Relayout works out the magnification. When the fit falls outside the
// limits, the mode changes but the previous magnification stays.
void TNicePreview::SetZoom(TPreviewZoom Zoom)
{
  FLastZoom = Zoom;
  Relayout(true);
  Changed();
}

void TNicePreview::Scroll(int Change)
{
  QScrollBar& bar = *verticalScrollBar();
  bar.setValue(bar.value() + static_cast<int>(Change / FScrollUnit));
}

int TNicePreview::LargeChange() const
{
  return static_cast<int>(verticalScrollBar()->pageStep() * FScrollUnit);
}

QSize TNicePreview::ScaledPage() const
{
  // The small allowance keeps 0.9999999 of a pixel from losing the pixel.
  const auto scaled = [this](int Side) { return std::max(1, static_cast<int>(Side * FMagnification + 1e-6)); };
  return QSize(scaled(FPageSize.width()), scaled(FPageSize.height()));
}

std::int64_t TNicePreview::ContentHeight() const
{
  // One gap above the first page and one below each: two pages 100 high give 10 + 2 * 110 = 230.
  return kPageGap + PageCount() * Step();
}

std::int64_t TNicePreview::ViewTop() const
{
  return verticalScrollBar()->value() * FScrollUnit;
}

QRect TNicePreview::PageRect(int Index) const
{
  const QSize page = ScaledPage();
  const int free = viewport()->width() - page.width();
  // A 600 wide page in an 800 wide viewport is centred at 100. With 20 pixels or less to spare it
  // starts at the gap and follows the horizontal bar.
  const int left = free > 2 * kPageGap ? free / 2 : kPageGap - horizontalScrollBar()->value();
  return QRect(QPoint(left, static_cast<int>(PageTop(Index) - ViewTop())), page);
}

// An 800 by 1200 page in an 820 by 620 viewport gives 1 for the width and 0.5 for the height, so
// the whole page shows at 0.5.
double TNicePreview::FittedMagnification() const
{
  const double width = double(viewport()->width() - 2 * kPageGap) / FPageSize.width();
  const double height = double(viewport()->height() - 2 * kPageGap) / FPageSize.height();
  switch (FLastZoom) {
    case zmWholePage: return std::min(width, height);
    case zmPageWidth: return width;
    case zmActualSize: return 1;
    case zmCustom: break;
  }
  return 0;
}

void TNicePreview::Relayout(bool ScrollToCurrent)
{
  if (FUpdateCount > 0) return;
  // The view moves with the layout; the current page stays.
  const QScopedValueRollback keepPage(FLayingOut, true);
  const double fitted = FittedMagnification();
  bool rescaled = false;
  if (ValidMagnification(fitted) && fitted != FMagnification) {
    FMagnification = fitted;
    rescaled = true;
  }
  // Needs the new magnification, from which the content size follows, and must precede the
  // scrolling, since a bar limits its value to its range.
  UpdateScrollBars();
  if ((ScrollToCurrent || rescaled) && PageCount() > 0) ScrollToPage(FPageIndex);
  viewport()->update();
}

void TNicePreview::UpdateScrollBars()
{
  const std::int64_t content = ContentHeight();
  FScrollUnit = std::max<std::int64_t>(1, (content + kScrollLimit - 1) / kScrollLimit);
  const int height = viewport()->height();
  QScrollBar& vertical = *verticalScrollBar();
  // Rounded up, so that the last rows can still be reached when a step covers several pixels.
  vertical.setRange(0, static_cast<int>(std::max<std::int64_t>(0, content - height + FScrollUnit - 1) / FScrollUnit));
  vertical.setPageStep(static_cast<int>(std::max<std::int64_t>(1, height / FScrollUnit)));
  vertical.setSingleStep(static_cast<int>(std::max<std::int64_t>(1, 40 / FScrollUnit)));
  const int width = ScaledPage().width() + 2 * kPageGap;
  QScrollBar& horizontal = *horizontalScrollBar();
  horizontal.setRange(0, std::max(0, width - viewport()->width()));
  horizontal.setPageStep(viewport()->width());
}

void TNicePreview::ScrollToPage(int Index)
{
  const QScopedValueRollback keepPage(FLayingOut, true);
  // Rounded up, so that in coarse steps no row of the page before shows.
  verticalScrollBar()->setValue(static_cast<int>((PageTop(Index) - kPageGap + FScrollUnit - 1) / FScrollUnit));
}

void TNicePreview::Changed()
{
  if (FUpdateCount == 0 && OnChange) OnChange(*this);
}

void TNicePreview::scrollContentsBy(int /*Dx*/, int /*Dy*/)
{
  viewport()->update();
  if (FLayingOut || FUpdateCount > 0 || PageCount() == 0) return;
  const std::int64_t middle = ViewTop() + viewport()->height() / 2 - kPageGap;
  // The gap below a page counts as that page. With a step of 110, a view 300 high at 220 gives
  // (220 + 150 - 10) / 110, page 3.
  const int index = static_cast<int>(std::clamp<std::int64_t>(middle / Step(), 0, PageCount() - 1));
  if (index == FPageIndex) return;
  FPageIndex = index;
  Changed();
}

void TNicePreview::resizeEvent(QResizeEvent* Event)
{
  QAbstractScrollArea::resizeEvent(Event);
  Relayout(false);
}

void TNicePreview::mouseDoubleClickEvent(QMouseEvent* Event)
{
  if (Event->button() == Qt::LeftButton && OnDblClick) OnDblClick(*this);
}

void TNicePreview::paintEvent(QPaintEvent* /*Event*/)
{
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
  // During an update the bars still describe the old pages, so only the background is drawn.
  if (FUpdateCount > 0 || PageCount() == 0) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const std::int64_t top = ViewTop(), bottom = top + viewport()->height(), step = Step();
  const std::int64_t pageHeight = ScaledPage().height();
  // The pages whose slots reach into the view: top < slot bottom, slot top < bottom.
  const std::int64_t past = top - kPageGap - pageHeight;
  // With pages 100 high and the view's top at 230, past is 120 and the first page is 2, as page 1
  // ends at 220. A negative past is handled apart because division truncates towards zero: -5 /
  // 110 + 1 would skip page 0.
  const std::int64_t first = past < 0 ? 0 : past / step + 1;
  const std::int64_t last = std::min<std::int64_t>(PageCount(), (bottom - kPageGap + step - 1) / step) - 1;
  for (std::int64_t i = first; i <= last; ++i) {
    const int index = static_cast<int>(i);
    const QRect slot = PageRect(index);
    painter.fillRect(slot, Qt::white);
    const QImage& picture = Picture(index);
    if (!picture.isNull()) painter.drawImage(slot, picture);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    // Grown by one pixel to the left and top, so that the one-pixel outline runs just outside the
    // picture.
    painter.drawRect(slot.adjusted(-1, -1, 0, 0));
  }
}

const QImage& TNicePreview::Picture(int Index)
{
  // This reference into FPages is held across OnPageRequest, so the handler must not add or clear
  // pages.
  QImage& picture = FPages[static_cast<std::size_t>(Index)];
  if (picture.isNull() && OnPageRequest) {
    std::unique_ptr<TStream> stream;
    OnPageRequest(*this, Index, stream);
    if (stream) picture = Decode(*stream);
  }
  if (!picture.isNull()) Keep(Index);
  return picture;
}

QImage TNicePreview::Decode(TStream& Stream) const
{
  // The owner may hand over a stream it has just written, still positioned at its end.
  Stream.SetPosition(0);
  const RawByteString bytes = Stream.ReadRest();
  const QImage picture = QImage::fromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  const QSize kept = KeptPictureSize(picture.size(), FPageSize);
  if (picture.isNull() || kept == picture.size()) return picture;
  return picture.scaled(kept, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QSize TNicePreview::KeptPictureSize(QSize Picture, QSize Slot)
{
  if (Picture.width() <= Slot.width() && Picture.height() <= Slot.height()) return Picture;
  const double pixels = double(Slot.width()) * Slot.height();
  // Both sides shrink by the root of the ratio, which keeps the slot's shape: 4000 by 4000 becomes
  // 2000 by 2000, and a 6000 by 3000 picture is then kept at 2000 by 1000.
  if (pixels > kMaxPagePixels) Slot *= std::sqrt(kMaxPagePixels / pixels);
  return Picture.scaled(Slot.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
}

void TNicePreview::Keep(int Index)
{
  // Moves the page to the back without a duplicate. The list grows by at most one a call, so
  // dropping the front one is enough, and the page just painted is not the one dropped.
  std::erase(FKept, Index);
  FKept.push_back(Index);
  if (FKept.size() <= kMaxKeptPages) return;
  FPages[static_cast<std::size_t>(FKept.front())] = QImage();
  FKept.erase(FKept.begin());
}

void TNicePreview::DropPictures()
{
  // Only pages listed in FKept hold a picture, so the others need no visit; the slots themselves
  // remain.
  for (const int index : FKept) FPages[static_cast<std::size_t>(index)] = QImage();
  FKept.clear();
}

}  // namespace qvx
