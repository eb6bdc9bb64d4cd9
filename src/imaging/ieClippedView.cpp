#include "imaging/ieClippedView.h"

#include <utility>

namespace imaging {
namespace {

class TClipProvider : public TIEVirtualBitmapProvider {
public:
  TClipProvider(TIEBitmap& Source, const qvx::TRect& Rect, std::unique_ptr<TIEBitmap> Owned)
      : FSource(Source), FRect(Rect), FOwned(std::move(Owned))
  {
  }
  std::uint8_t* GetRow(TIEBitmap&, int Row) override
  {
    return FSource.ScanLine(Row + FRect.Top) + FSource.BitCount() / 8 * FRect.Left;
  }

  TIEBitmap& Source() const { return FSource; }
  const qvx::TRect& Rect() const { return FRect; }

private:
  TIEBitmap& FSource;
  qvx::TRect FRect;
  std::unique_ptr<TIEBitmap> FOwned;
};

// Gives View the geometry of Rect over Source and the source's settings.
void Frame(TIEBitmap& View, TIEBitmap& Source, const qvx::TRect& Rect, std::unique_ptr<TIEBitmap> Owned)
{
  View.SetVirtualBitmapProvider(std::make_unique<TClipProvider>(Source, Rect, std::move(Owned)));
  View.SetBitAlignment(Source.BitAlignment());
  View.Allocate(Rect.Right - Rect.Left + 1, Rect.Bottom - Rect.Top + 1, Source.PixelFormat());
  Source.CopyPaletteTo(View);
  View.SetIsAlpha(Source.IsAlpha());
  View.SetContrast(Source.Contrast());
  for (int i = 0; i < 4; ++i) View.SetChannelOffset(i, Source.ChannelOffset(i));
  View.SetBlackValue(Source.BlackValue());
  View.SetWhiteValue(Source.WhiteValue());
  View.SetModified(false);
}

}  // namespace

TIEVirtualClippedBitmap::TIEVirtualClippedBitmap(TIEBitmap& Source, const qvx::TRect& Rect,
                                                 std::unique_ptr<TIEBitmap> OwnedSource)
{
  Frame(*this, Source, Rect, std::move(OwnedSource));
}

TIEBitmap& TIEVirtualClippedBitmap::AlphaChannel()
{
  if (!AlphaChannelOpt()) {
    // The view keeps its source and rectangle in its provider.
    const auto& frame = dynamic_cast<const TClipProvider&>(*VirtualBitmapProvider());
    auto view = std::make_unique<TIEBitmap>();
    Frame(*view, frame.Source().AlphaChannel(), frame.Rect(), nullptr);
    ReplaceAlphaChannel(std::move(view));
  }
  return *AlphaChannelOpt();
}

}  // namespace imaging
