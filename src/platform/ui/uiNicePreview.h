#pragma once
// The page panel of the PDF pane and of the print preview: one column of page
// slots of one size. A page's picture is asked of the owner only when the page
// is first painted (OnPageRequest) and drawn scaled into its slot. The panel
// keeps the pictures of at most kMaxKeptPages pages; a page whose picture was
// dropped is asked for again when it is painted again.
#include <QAbstractScrollArea>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Common/xStreams.h"

class QPageLayout;

namespace qvx {

// How the magnification was chosen: the fitted views follow the panel's size.
enum TPreviewZoom { zmWholePage, zmPageWidth, zmActualSize, zmCustom };

class TNicePreview : public QAbstractScrollArea {
public:
  // Magnifications are kept strictly between these; others are ignored.
  static constexpr double kMinMagnification = 0.1, kMaxMagnification = 5;
  static constexpr int kMaxKeptPages = 32;
  // A slot side in pixels at magnification 1 is 1 to kMaxPageSide.
  static constexpr int kMaxPageSide = 20000;
  // A kept picture has at most this many pixels (a larger one is scaled down).
  static constexpr int kMaxPagePixels = 4'000'000;
  // Pixels around and between the pages.
  static constexpr int kPageGap = 10;

  explicit TNicePreview(QWidget* Parent = nullptr);
  ~TNicePreview() override;

  // ---- pages ----
  // Between BeginUpdate and the matching EndUpdate the panel neither lays out,
  // paints nor raises OnChange; EndUpdate does all three once.
  void BeginUpdate();
  void EndUpdate();
  void Clear();
  // Appends an empty page slot; its picture is asked for when it is painted.
  void BeginPage();
  void EndPage();
  int PageCount() const { return static_cast<int>(FPages.size()); }
  // The slot size in pixels at magnification 1; each side is limited to 1 to
  // kMaxPageSide. Pictures kept for the old size are dropped.
  QSize PageSize() const { return FPageSize; }
  void SetPageSize(QSize Pixels);
  // The slot size of the paper, turned as the layout says, at the screen's resolution.
  void ReadPrinterConfig(const QPageLayout& Paper);
  // The screen's pixels per inch, at which slot sizes are measured.
  int PixelsPerInch() const;
  // A page of that size in points at dpi, limited as SetPageSize does.
  static QSize PageSizeAt(double WidthPt, double HeightPt, int Dpi);
  // The size a picture is kept at in a slot of that size: unchanged when it
  // fits the slot, else scaled down (aspect kept) to fit the slot and
  // kMaxPagePixels.
  static QSize KeptPictureSize(QSize Picture, QSize Slot);

  // ---- view ----
  // The current page, from 0: set, it scrolls that page to the top; scrolling
  // makes the page under the middle of the view current. A number outside
  // the pages is ignored.
  int PageIndex() const { return FPageIndex; }
  void SetPageIndex(int Index);
  // 1 shows a slot at its size. Setting it chooses the custom zoom.
  double Magnification() const { return FMagnification; }
  void SetMagnification(double Value);
  TPreviewZoom LastZoom() const { return FLastZoom; }
  bool IsWholePage() const { return FLastZoom == zmWholePage; }
  void ViewWholePage();
  void ViewPageWidth();
  void ViewActualSize();
  // Scrolls down by Change pixels (up when negative).
  void Scroll(int Change);
  // The pixels a page of scrolling moves.
  int LargeChange() const;
  // How many pages' pictures are kept now.
  int RenderedPageCount() const { return static_cast<int>(FKept.size()); }

  // ---- events ----
  // The picture of a page (from 0) is needed: set Page to a stream holding an
  // image file (PNG); the panel decodes it and frees it. Left empty, or
  // holding no image, the page stays blank and is asked for again next time.
  std::function<void(TNicePreview& Sender, int PageIndex, std::unique_ptr<TStream>& Page)> OnPageRequest;
  // The current page, the magnification or the pages changed.
  std::function<void(TNicePreview& Sender)> OnChange;
  std::function<void(TNicePreview& Sender)> OnDblClick;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;

private:
  // The slot at the magnification.
  QSize ScaledPage() const;
  std::int64_t Step() const { return ScaledPage().height() + kPageGap; }
  std::int64_t ContentHeight() const;
  std::int64_t PageTop(int Index) const { return kPageGap + Index * Step(); }
  // The content's y at the top of the view.
  std::int64_t ViewTop() const;
  // The page's slot in viewport coordinates.
  QRect PageRect(int Index) const;
  // The magnification of the fitted views; 0 for the others.
  double FittedMagnification() const;
  // Lays out again: fits the magnification, sets the bars and, when asked or
  // when the magnification changed, scrolls the current page to the top.
  void Relayout(bool ScrollToCurrent);
  void UpdateScrollBars();
  void ScrollToPage(int Index);
  void SetZoom(TPreviewZoom Zoom);
  void Changed();
  // The page's picture, asked for when not kept; null when none.
  const QImage& Picture(int Index);
  QImage Decode(TStream& Stream) const;
  void Keep(int Index);
  void DropPictures();

  std::vector<QImage> FPages;  // each page's picture; null when not kept
  bool FInPage = false;        // between BeginPage and EndPage
  std::vector<int> FKept;      // pages with a picture, most recently painted last
  QSize FPageSize{1, 1};
  double FMagnification = 1;
  TPreviewZoom FLastZoom = zmActualSize;
  int FPageIndex = 0;
  int FUpdateCount = 0;
  // Content pixels per scroll-bar step, so that tall documents fit the bar's range.
  std::int64_t FScrollUnit = 1;
  bool FLayingOut = false;  // the view moves for the layout, not the user
};

// BeginUpdate for a scope: EndUpdate also when the scope is left by an exception.
class TNicePreviewUpdate {
public:
  explicit TNicePreviewUpdate(TNicePreview& View) : FView(View) { FView.BeginUpdate(); }
  ~TNicePreviewUpdate() { FView.EndUpdate(); }
  TNicePreviewUpdate(const TNicePreviewUpdate&) = delete;
  TNicePreviewUpdate& operator=(const TNicePreviewUpdate&) = delete;

private:
  TNicePreview& FView;
};

}  // namespace qvx
