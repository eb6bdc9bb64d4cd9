#include "html/canvas/htMetaCanvas.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"

namespace html {

namespace {

// A page drawn as an image: replays the page's records.
class TRecordedPageImage : public THtImage {
public:
  TRecordedPageImage(std::shared_ptr<const IHtRecordedDrawing> drawing, int width, int height)
  {
    Drawing = std::move(drawing);
    Width = width;
    Height = height;
    FValid = true;
  }
};

void ReplaceAll(String& text, StringView what, StringView with)
{
  for (std::size_t at = text.find(what); at != String::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

// --- THtPageMeta ---

THtPageMeta::THtPageMeta(float widthMM, float heightMM, int number, int dpi)
    : THtPage(widthMM, heightMM, number, dpi), Meta(std::make_shared<THtMetaList>())
{
  Meta->Page = number - 1;
}

std::unique_ptr<THtImage> THtPageMeta::AsImage(int, int dpi) const
{
  const int d = dpi == 0 ? 96 : dpi;
  return std::make_unique<TRecordedPageImage>(Meta, MMToPixels(WidthMM, d), MMToPixels(HeightMM, d));
}

// --- THtMetaCanvas: objects and measuring ---

THtMetaCanvas::THtMetaCanvas(std::shared_ptr<THtCanvas> refCanvas) : THtMeasuredCanvas(std::move(refCanvas)) {}

std::unique_ptr<THtCanvas> THtMetaCanvas::CreateCanvas() const
{
  std::shared_ptr<THtCanvas> ref = RefCanvas().CreateCanvas();
  return ref ? std::make_unique<THtMetaCanvas>(std::move(ref)) : nullptr;
}

std::unique_ptr<THtPage> THtMetaCanvas::CreatePage(float widthMM, float heightMM, int number, int dpi) const
{
  return std::make_unique<THtPageMeta>(widthMM, heightMM, number, dpi);
}

THtCanvasFlags THtMetaCanvas::GetFlags() const
{
  THtCanvasFlags flags = RefCanvas().GetFlags();
  flags.Exclude(hcfNeedBuffer);
  flags.Exclude(hcfSupportsTextLayouts);
  return flags;
}

// --- recorded calls ---

THtMetaList& THtMetaCanvas::List()
{
  // Drawing before any scene or page still has somewhere to go.
  if (!FList) FList = std::make_shared<THtMetaList>();
  return *FList;
}

std::shared_ptr<const IHtRecordedDrawing> THtMetaCanvas::TakeDrawing()
{
  if (FList) FList->Unify();
  return std::move(FList);
}

void THtMetaCanvas::BeginScene(THtCanvasScene& scene)
{
  THtCanvas::BeginScene(scene);
  List();
  if (Scene.Scale != 1) ScaleTransform(Scene.Scale, Scene.Scale);
  if (Scene.ViewPort.Left != 0 || Scene.ViewPort.Top != 0)
    TranslateTransform(static_cast<float>(Scene.ViewPort.Left), static_cast<float>(Scene.ViewPort.Top));
}

void THtMetaCanvas::SaveState()
{
  THtCanvas::SaveState();
  List().Add<THtMetaStateRec>(true);
}

void THtMetaCanvas::RestoreState()
{
  THtCanvas::RestoreState();
  List().Add<THtMetaStateRec>(false);
}

void THtMetaCanvas::IntersectClip(const TRectF& r)
{
  List().Add<THtMetaClipRec>(r);
}

void THtMetaCanvas::IntersectClip(const THtPath& clipPath)
{
  List().Add<THtMetaClipRec>(clipPath);
}

void THtMetaCanvas::DrawPath(THtPen& pen, const THtPath& path)
{
  List().Add<THtMetaPathRec>(path, nullptr, &pen, false);
}

void THtMetaCanvas::FillPath(THtBrush& brush, const THtPath& path)
{
  List().Add<THtMetaPathRec>(path, &brush, nullptr, true);
}

void THtMetaCanvas::DrawLine(THtPen& pen, float x1, float y1, float x2, float y2)
{
  List().Add<THtMetaLineRec>(x1, y1, x2, y2, pen);
}

void THtMetaCanvas::FillEllipse(THtBrush& brush, float x, float y, float w, float h)
{
  List().Add<THtMetaEllipseRec>(x, y, w, h, &brush, nullptr);
}

void THtMetaCanvas::DrawEllipse(THtPen& pen, float x, float y, float w, float h)
{
  List().Add<THtMetaEllipseRec>(x, y, w, h, nullptr, &pen);
}

void THtMetaCanvas::FillRectangle(THtBrush& brush, float x, float y, float w, float h)
{
  List().Add<THtMetaRectRec>(x, y, w, h, &brush, nullptr);
}

void THtMetaCanvas::DrawRectangle(THtPen& pen, float x, float y, float w, float h)
{
  List().Add<THtMetaRectRec>(x, y, w, h, nullptr, &pen);
}

void THtMetaCanvas::RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY)
{
  auto& rec = List().Add<THtMetaRectRec>(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, nullptr, &pen);
  rec.Rx = radiusX;
  rec.Ry = radiusY;
  rec.Rounded = true;
}

void THtMetaCanvas::FillRoundRect(THtBrush& brush, const TRectF& r, float radiusX, float radiusY)
{
  auto& rec = List().Add<THtMetaRectRec>(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, &brush, nullptr);
  rec.Rx = radiusX;
  rec.Ry = radiusY;
  rec.Rounded = true;
}

namespace {

// The length characters from firstChar (1-based), clipped to the text; a
// negative length takes the rest.
StringView TextPart(StringView s, int firstChar, int& length)
{
  if (length < 0) length = static_cast<int>(s.size());
  const std::size_t start = std::min(s.size(), static_cast<std::size_t>(std::max(firstChar - 1, 0)));
  const StringView part = s.substr(start, static_cast<std::size_t>(length));
  length = static_cast<int>(part.size());
  return part;
}

}  // namespace

void THtMetaCanvas::DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,
                               int firstChar, int length)
{
  const StringView part = TextPart(s, firstChar, length);
  if (length <= 0 || style.Opacity == 0 || (style.Color >> 24) == 0) return;
  List().Add<THtMetaTextRec>(part, font, r, style);
}

void THtMetaCanvas::DrawStringEx(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,
                                 std::span<const float> spacing, THtBrush* fill, THtPen* stroke, int firstChar,
                                 int length)
{
  const StringView part = TextPart(s, firstChar, length);
  if (length <= 0 || style.Opacity == 0) return;
  // Element k + 1 of the spacing belongs to character k of the string: the
  // part, replayed from its first character, keeps its characters' spacing.
  const std::size_t from = std::min(spacing.size(), static_cast<std::size_t>(std::max(firstChar - 1, 0)));
  List().Add<THtMetaTextExRec>(part, font, r, style, spacing.subspan(from), fill, stroke);
}

void THtMetaCanvas::DrawLink(const TRectF& r, const String& href, bool isAnchor)
{
  List().Add<THtMetaLinkRec>(r, href, isAnchor);
}

void THtMetaCanvas::MatrixTransform(const THtMatrixData& m, bool add)
{
  List().Add<THtMetaMatrixRec>(m, add);
  THtCanvas::MatrixTransform(m, add);
}

void THtMetaCanvas::DrawShadow(const THtPath* path, const THtShadowProps& props)
{
  List().Add<THtMetaShadowRec>(path, props);
}

void THtMetaCanvas::DrawImage(const THtImage& image, const TRectF& r, float opacity)
{
  const TRectF source{0, 0, static_cast<float>(image.Width), static_cast<float>(image.Height)};
  List().Add<THtMetaImageRec>(image, source, r, opacity);
}

void THtMetaCanvas::FillImage(const TRectF& r, const THtImage& image, float originDeltaX, float originDeltaY,
                              const THtBackgroundFill& background, float opacity, float radius)
{
  List().Add<THtMetaFillImageRec>(r, image, originDeltaX, originDeltaY, background, opacity, radius);
}

// --- paging and output ---

void THtMetaCanvas::NewPage(TCSSOrientation orientation)
{
  THtCanvas::NewPage(orientation);
  FList = GetMetaPage(GetPageCount() - 1).Meta;
}

void THtMetaCanvas::EndPaging()
{
  THtCanvas::EndPaging();
  const String count = qvx::IntToStr(GetPageCount());
  for (int i = 0; i < GetPageCount(); ++i) {
    const THtMetaList& meta = *GetMetaPage(i).Meta;
    for (int j = 0; j < meta.Count(); ++j) {
      THtMetaCanvasRec& rec = meta.GetRec(j);
      // Exactly the plain text records: extended text keeps its marker.
      if (rec.Kind() == mrkText) ReplaceAll(static_cast<THtMetaTextRec&>(rec).Text, kPageCountMarker, count);
    }
  }
}

void THtMetaCanvas::SheetSize(int& width, int& height) const
{
  width = PageWidthPixels();
  height = PageHeightPixels();
  const bool wide = width > height;
  if (wide != (MultipageOrientation == coLandscape)) std::swap(width, height);
}

void THtMetaCanvas::BuildMultipages()
{
  FMultipages.clear();
  const int across = std::max(1, HPages);
  const int down = std::max(1, VPages);
  const int perSheet = across * down;
  int sheetWidth;
  int sheetHeight;
  SheetSize(sheetWidth, sheetHeight);
  const float cellWidth = static_cast<float>(sheetWidth) / static_cast<float>(across);
  const float cellHeight = static_cast<float>(sheetHeight) / static_cast<float>(down);
  for (int i = 0; i < GetPageCount(); ++i) {
    if (i % perSheet == 0) FMultipages.push_back(std::make_unique<THtMetaList>());
    THtMetaList& sheet = *FMultipages.back();
    const THtPageMeta& page = GetMetaPage(i);
    // The page shrinks to fit its cell of the grid: the same scale both ways.
    const float scale = std::min(page.WidthPx > 0 ? cellWidth / static_cast<float>(page.WidthPx) : 1.0f,
                                 page.HeightPx > 0 ? cellHeight / static_cast<float>(page.HeightPx) : 1.0f);
    const int cell = i % perSheet;
    THtMatrixData m;
    m.Init(scale, 0, 0, scale, cellWidth * static_cast<float>(cell % across),
           cellHeight * static_cast<float>(cell / across));
    sheet.Add<THtMetaStateRec>(true);
    sheet.Add<THtMetaMatrixRec>(m, true);
    for (int j = 0; j < page.Meta->Count(); ++j) sheet.Add(page.Meta->RecPtr(j));
    sheet.Add<THtMetaStateRec>(false);
  }
}

void THtMetaCanvas::UseFontCollection(THtFontCollection* fonts)
{
  FFontCollection = fonts;
  THtMeasuredCanvas::UseFontCollection(fonts);
}

void THtMetaCanvas::ExportTo(THtPagedExporter& exporter)
{
  exporter.DocumentFonts = FFontCollection;
  exporter.BeginDocument();
  try {
    if (MultipageOrientation == coDefault) {
      std::vector<int> order = PrintOrder;
      if (order.empty())
        for (int i = 0; i < GetPageCount(); ++i) order.push_back(i);
      for (const int index : order) {
        // An index outside the pages names nothing to print.
        if (index < 0 || index >= GetPageCount()) continue;
        const THtPageMeta& page = GetMetaPage(index);
        if (page.Disabled) continue;
        if (!exporter.RenderPage(*page.Meta, page.WidthPx, page.HeightPx)) break;
      }
    } else {
      BuildMultipages();
      int sheetWidth;
      int sheetHeight;
      SheetSize(sheetWidth, sheetHeight);
      for (const auto& sheet : FMultipages)
        if (!exporter.RenderPage(*sheet, sheetWidth, sheetHeight)) break;
    }
  } catch (...) {
    exporter.EndDocument();
    throw;
  }
  exporter.EndDocument();
}

void THtMetaCanvas::AddPages(THtMetaCanvas& source)
{
  auto& pages = source.Pages();
  for (auto& page : pages) {
    static_cast<THtPageMeta&>(*page).Meta->Unify();
    Pages().push_back(std::move(page));
  }
  pages.clear();
}

void THtMetaCanvas::SavetoPDFStream(qvx::TStream& stream)
{
  const THtPagedExporterClass exporterClass = THtPagedExporter::FindExporter(u"PDF");
  if (!exporterClass) throw EHtCanvasError(u"PDF exporter not registered (add htnativepdf unit into project)");
  const std::unique_ptr<THtPagedExporter> exporter = exporterClass();
  ExportTo(*exporter);
  exporter->SavetoStream(stream);
}

bool THtMetaCanvas::Print(const THtPrintSettings* settings, const String& title)
{
  if (!settings || !settings->Sink) return false;
  // The dialog's page range (1-based, ToPage 0 for the last) narrows the
  // pages to print; nothing left in it prints nothing.
  const int first = std::max(settings->FromPage, 1) - 1;
  const int last = settings->ToPage <= 0 ? GetPageCount() - 1 : std::min(settings->ToPage, GetPageCount()) - 1;
  std::vector<int> order = PrintOrder;
  if (order.empty())
    for (int i = 0; i < GetPageCount(); ++i) order.push_back(i);
  std::erase_if(order, [&](int index) { return index < first || index > last; });
  if (order.empty()) return false;
  struct TRestoreOrder {
    std::vector<int>& Order;
    std::vector<int> Saved;
    ~TRestoreOrder() { Order = std::move(Saved); }
  } restore{PrintOrder, std::exchange(PrintOrder, std::move(order))};
  qvx::TMemoryStream stream;
  SavetoPDFStream(stream);
  settings->Sink->PrintDocument(title, TBytes(stream.Data().begin(), stream.Data().end()), settings->Copies);
  return true;
}

}  // namespace html
