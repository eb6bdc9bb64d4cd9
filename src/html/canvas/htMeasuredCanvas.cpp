#include "html/canvas/htMeasuredCanvas.h"

namespace html {

THtMeasuredCanvas::THtMeasuredCanvas(std::shared_ptr<THtCanvas> refCanvas) : FRefCanvas(std::move(refCanvas))
{
  QVX_ASSERT(FRefCanvas != nullptr, "A canvas that draws no pixels needs a measuring canvas");
}

std::unique_ptr<THtBrush> THtMeasuredCanvas::CreateBrush(std::uint32_t color) const
{
  return FRefCanvas->CreateBrush(color);
}

std::unique_ptr<THtPen> THtMeasuredCanvas::CreatePen(std::uint32_t color, float width) const
{
  return FRefCanvas->CreatePen(color, width);
}

std::unique_ptr<THtFont> THtMeasuredCanvas::CreateFont(const String& family, float height, THtFontStyles style) const
{
  return FRefCanvas->CreateFont(family, height, style);
}

std::unique_ptr<THtPath> THtMeasuredCanvas::CreatePath(bool forClip) const
{
  return FRefCanvas->CreatePath(forClip);
}

std::unique_ptr<THtImage> THtMeasuredCanvas::CreateImage() const
{
  return FRefCanvas->CreateImage();
}

std::unique_ptr<THtCanvasBitmap> THtMeasuredCanvas::CreateBitmap(int width, int height) const
{
  return FRefCanvas->CreateBitmap(width, height);
}

THtFontNameSet& THtMeasuredCanvas::AllFonts()
{
  return FRefCanvas->AllFonts();
}

void THtMeasuredCanvas::GetFonts(std::vector<String>& list)
{
  FRefCanvas->GetFonts(list);
}

bool THtMeasuredCanvas::HasFont(const String& fontName)
{
  return FRefCanvas->HasFont(fontName);
}

float THtMeasuredCanvas::MeasureString(StringView s, THtFont& font, const THtTextStyle& style, float scale,
                                   int firstChar, int length)
{
  return FRefCanvas->MeasureString(s, font, style, scale, firstChar, length);
}

bool THtMeasuredCanvas::PointInPath(float x, float y, const THtPath& path)
{
  return FRefCanvas->PointInPath(x, y, path);
}

bool THtMeasuredCanvas::PointOnPath(float x, float y, const THtPath& path, float w)
{
  return FRefCanvas->PointOnPath(x, y, path, w);
}

}  // namespace html
