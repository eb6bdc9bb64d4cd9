#include "html/canvas/htMetaList.h"

#include <algorithm>
#include <optional>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/canvas/htMetaStream.h"
#include "html/canvas/htPathData.h"

namespace html {

namespace {

// Kind and body length before each body.
constexpr std::size_t kRecordHeadSize = 6;

bool PlainPen(const THtPen& pen)
{
  return pen.GetStyle() == hpsSolid && pen.Dashes.empty();
}

// The colour of a brush or pen with the replay opacity, for one call.
class TBrushOpacity {
public:
  TBrushOpacity(THtBrush& brush, float opacity) : FBrush(brush), FColor(brush.GetColor())
  {
    brush.SetColor(ApplyOpacity(FColor, opacity));
    if (brush.Kind == hbGradient && !SameSingle(opacity, 1)) {
      FGradient = brush.GradientColors;
      TCardinalArray faded = FGradient;
      for (std::uint32_t& c : faded) c = ApplyOpacity(c, opacity);
      brush.GradientColors = std::move(faded);
    }
  }
  ~TBrushOpacity()
  {
    FBrush.SetColor(FColor);
    if (!FGradient.empty()) FBrush.GradientColors = std::move(FGradient);
  }
  TBrushOpacity(const TBrushOpacity&) = delete;
  TBrushOpacity& operator=(const TBrushOpacity&) = delete;

private:
  THtBrush& FBrush;
  std::uint32_t FColor;
  TCardinalArray FGradient;
};

class TPenOpacity {
public:
  TPenOpacity(THtPen& pen, float opacity) : FPen(pen), FColor(pen.GetColor())
  {
    pen.SetColor(ApplyOpacity(FColor, opacity));
  }
  ~TPenOpacity() { FPen.SetColor(FColor); }
  TPenOpacity(const TPenOpacity&) = delete;
  TPenOpacity& operator=(const TPenOpacity&) = delete;

private:
  THtPen& FPen;
  std::uint32_t FColor;
};

// A path of the loading canvas's class from its stored text and flags.
std::unique_ptr<THtPath> ReadPath(THtMetaReader& r, const THtCanvas& canvas)
{
  const String text = r.Str();
  const bool forClip = r.Bool();
  const bool winding = r.Bool();
  auto path = canvas.CreatePath(forClip);
  try {
    ParsePathData(*path, text);
  } catch (const EHtPathData&) {
    THtMetaReader::Fail("a path is not path data");
  }
  path->SetFillModeWinding(winding);
  return path;
}

void WritePath(THtMetaWriter& w, const THtPath& path)
{
  w.Str(path.AsString());
  w.Bool(path.ForClip());
  w.Bool(path.GetFillModeWinding());
}

String TextForRecord(StringView text)
{
  String res(text);
  for (char16_t& c : res)
    if (c == 0xA0 || c == u'\r' || c == u'\n') c = u' ';
  return res;
}

}  // namespace

// --- THtMetaPlayer ---

namespace {

template <class T>
std::type_index ClassOf(const std::unique_ptr<T>& object)
{
  const T& ref = *object;
  return typeid(ref);
}

}  // namespace

THtMetaPlayer::THtMetaPlayer(THtCanvas& canvas, float opacity)
    : Canvas(canvas), Opacity(opacity), FBrushType(ClassOf(canvas.CreateBrush(0))),
      FPenType(ClassOf(canvas.CreatePen(0, 1))), FPathType(ClassOf(canvas.CreatePath(false))),
      FFontType(ClassOf(canvas.CreateFont(u"", 16, {}))), FImageType(ClassOf(canvas.CreateImage()))
{
}

THtFont& THtMetaPlayer::ConvertFont(const THtFont& font, THtFontStyles style)
{
  String key = font.RealName;
  key.push_back(u'\0');
  key.push_back(static_cast<char16_t>(style.Bits()));
  key += FloatToStrDecimals(font.Height(), 3);
  auto& slot = FFonts[key];
  if (!slot) slot = Canvas.CreateFont(font.RealName, font.Height(), style);
  return *slot;
}

THtMetaPlayer::TBrushRef THtMetaPlayer::ConvertBrush(const THtBrush& brush)
{
  if (brush.Kind != hbGradient && brush.Kind != hbRadial)
    return {nullptr, &Canvas.GetBrush(ApplyOpacity(brush.GetColor(), Opacity))};
  auto res = Canvas.CreateBrush(0);
  if (brush.Kind == hbGradient)
    res->CreateGradient(brush.GradientRect, brush.Angle, brush.FillRect);
  else
    res->CreateRadialGradient(brush.OffsetX, brush.OffsetY, brush.CX, brush.CY, brush.FX, brush.FY, brush.Radius,
                              brush.Matrix);
  res->SetGradientColors(brush.GradientPositions, brush.GradientColors);
  THtBrush* ptr = res.get();
  return {std::move(res), ptr};
}

THtPen& THtMetaPlayer::ConvertPen(const THtPen& pen)
{
  THtPen& res = Canvas.GetPen(pen.GetColor(), pen.GetWidth());
  res.SetStyle(pen.GetStyle());
  res.SetLineJoin(pen.GetLineJoin());
  res.SetLineCap(pen.GetLineCap());
  res.SetDashOffset(pen.GetDashOffset());
  res.Dashes = pen.Dashes;
  return res;
}

THtMetaPlayer::TPathRef THtMetaPlayer::ConvertPath(const THtPath& path)
{
  const THtCustomPath* custom = path.CustomPath();
  if (SamePathClass(path) || !custom) return {nullptr, &path};
  if (CustomPathClass()) return {nullptr, custom};
  auto res = Canvas.CreatePath(path.ForClip());
  ParsePathData(*res, custom->AsString());
  const THtPath* ptr = res.get();
  return {std::move(res), ptr};
}

// --- text ---

THtMetaTextRec::THtMetaTextRec(StringView text, THtFont& font, const TRectF& r, const THtTextStyle& style)
    : Text(TextForRecord(text)), Font(&font), FontStyle(font.Style()), R(r), UnderlineColor(style.DecorationColor),
      Opacity(style.Opacity), TextStyle(style)
{
}

THtFont& THtMetaTextRec::PrepareFont(THtMetaPlayer& player) const
{
  THtFont& font = player.SameFontClass(*Font) ? *Font : player.ConvertFont(*Font, FontStyle);
  font.SetStyle(FontStyle);
  font.SetScale(1);
  return font;
}

THtTextStyle THtMetaTextRec::PlayStyle(const THtMetaPlayer& player) const
{
  THtTextStyle style = TextStyle;
  style.Opacity = Opacity * player.Opacity;
  return style;
}

void THtMetaTextRec::Draw(THtMetaPlayer& player)
{
  if (!Font || !player.Canvas.DocumentRectInView(R)) return;
  player.Canvas.DrawString(Text, R, PrepareFont(player), PlayStyle(player), 1, static_cast<int>(Text.size()));
}

void THtMetaTextRec::SaveBody(THtMetaWriter& w) const
{
  w.Str(Text);
  if (Font)
    w.Font(*Font, FontStyle);
  else
    w.Font(THtFont(u"", 0, {}, u""), FontStyle);
  w.Bool(RTL);
  w.Bool(Ellipsis);
  w.Rect(R);
  w.U32(UnderlineColor);
  w.F32(Opacity);
  w.TextStyle(TextStyle);
}

void THtMetaTextRec::LoadBody(THtMetaReader& r, const THtCanvas& canvas)
{
  Text = r.Str();
  const THtMetaReader::TFontBlock font = r.Font();
  FOwnedFont = canvas.CreateFont(font.Family, font.Height, font.Style);
  Font = FOwnedFont.get();
  FontStyle = font.Style;
  RTL = r.Bool();
  Ellipsis = r.Bool();
  R = r.Rect();
  UnderlineColor = r.U32();
  Opacity = r.F32();
  TextStyle = r.TextStyle();
}

THtMetaTextExRec::THtMetaTextExRec(StringView text, THtFont& font, const TRectF& r, const THtTextStyle& style,
                                   std::span<const float> spacing, const THtBrush* fill, const THtPen* stroke)
    : THtMetaTextRec(text, font, r, style), HasFill(fill), HasStroke(stroke), Spacing(spacing.begin(), spacing.end())
{
  if (fill) {
    if (fill->Kind != hbSolid)
      Fill = fill->Clone();
    else
      FillColor = fill->GetColor();
  }
  if (stroke) {
    if (!PlainPen(*stroke)) {
      Stroke = stroke->Clone();
    } else {
      StrokeColor = stroke->GetColor();
      StrokeWidth = stroke->GetWidth();
    }
  }
}

void THtMetaTextExRec::Draw(THtMetaPlayer& player)
{
  if (!Font || !player.Canvas.DocumentRectInView(R)) return;
  THtFont& font = PrepareFont(player);
  THtMetaPlayer::TBrushRef fill{nullptr, nullptr};
  if (Fill)
    fill = player.SameBrushClass(*Fill) ? THtMetaPlayer::TBrushRef{nullptr, Fill.get()} : player.ConvertBrush(*Fill);
  else if (HasFill)
    fill.Brush = &player.Canvas.GetBrush(FillColor);
  THtPen* stroke = nullptr;
  if (Stroke)
    stroke = player.SamePenClass(*Stroke) ? Stroke.get() : &player.ConvertPen(*Stroke);
  else if (HasStroke)
    stroke = &player.Canvas.GetPen(StrokeColor, StrokeWidth);
  player.Canvas.DrawStringEx(Text, R, font, PlayStyle(player), Spacing, fill.Brush, stroke, 1,
                             static_cast<int>(Text.size()));
  if (stroke && stroke != Stroke.get()) stroke->SetStyle(hpsSolid);
}

void THtMetaTextExRec::SaveBody(THtMetaWriter& w) const
{
  THtMetaTextRec::SaveBody(w);
  w.Bool(HasFill);
  w.Bool(Fill != nullptr);
  if (Fill)
    w.Brush(*Fill);
  else
    w.U32(FillColor);
  w.Bool(HasStroke);
  w.Bool(Stroke != nullptr);
  if (Stroke) {
    w.Pen(*Stroke);
  } else {
    w.U32(StrokeColor);
    w.F32(StrokeWidth);
  }
  w.Floats(Spacing);
}

void THtMetaTextExRec::LoadBody(THtMetaReader& r, const THtCanvas& canvas)
{
  THtMetaTextRec::LoadBody(r, canvas);
  HasFill = r.Bool();
  if (r.Bool())
    Fill = r.Brush(canvas);
  else
    FillColor = r.U32();
  HasStroke = r.Bool();
  if (r.Bool()) {
    Stroke = r.Pen(canvas);
  } else {
    StrokeColor = r.U32();
    StrokeWidth = r.F32();
  }
  Spacing = r.Floats();
}

// --- path ---

THtMetaPathRec::THtMetaPathRec(const THtPath& path, const THtBrush* brush, const THtPen* pen, bool fill)
    : Path(path.Clone()), Brush(brush ? brush->Clone() : nullptr), Pen(pen ? pen->Clone() : nullptr), Fill(fill),
      Bounds(Path->GetBounds(nullptr))
{
}

void THtMetaPathRec::Draw(THtMetaPlayer& player)
{
  if (!player.Canvas.DocumentRectInView(Bounds)) return;
  THtCanvas& canvas = player.Canvas;
  if (player.SamePathClass(*Path) && (!Brush || player.SameBrushClass(*Brush))) {
    if (Fill && Brush) {
      const TBrushOpacity faded(*Brush, player.Opacity);
      canvas.FillPath(*Brush, *Path);
    } else if (!Fill && Pen) {
      const TPenOpacity faded(*Pen, player.Opacity);
      canvas.DrawPath(*Pen, *Path);
    }
    return;
  }
  const THtMetaPlayer::TPathRef path = player.ConvertPath(*Path);
  if (Fill && Brush) {
    const THtMetaPlayer::TBrushRef brush = player.ConvertBrush(*Brush);
    canvas.FillPath(*brush.Brush, *path.Path);
  } else if (!Fill && Pen) {
    canvas.DrawPath(player.ConvertPen(*Pen), *path.Path);
  }
}

void THtMetaPathRec::SaveBody(THtMetaWriter& w) const
{
  WritePath(w, *Path);
  w.Bool(Fill);
  if (Fill)
    w.Brush(Brush ? *Brush : THtBrush(0));
  else
    w.Pen(Pen ? *Pen : THtPen(0, 0));
}

void THtMetaPathRec::LoadBody(THtMetaReader& r, const THtCanvas& canvas)
{
  Path = ReadPath(r, canvas);
  Fill = r.Bool();
  if (Fill)
    Brush = r.Brush(canvas);
  else
    Pen = r.Pen(canvas);
  Bounds = Path->GetBounds(nullptr);
}

// --- line ---

THtMetaLineRec::THtMetaLineRec(float ax1, float ay1, float ax2, float ay2, const THtPen& pen)
    : x1(ax1), y1(ay1), x2(ax2), y2(ay2), Pen(std::make_unique<THtPen>(pen.GetColor(), pen.GetWidth()))
{
  Pen->Assign(pen);
}

void THtMetaLineRec::Draw(THtMetaPlayer& player)
{
  THtPen& pen = player.Canvas.GetPen(Pen->GetColor(), Pen->GetWidth());
  pen.Assign(*Pen);
  pen.SetColor(ApplyOpacity(Pen->GetColor(), player.Opacity));
  player.Canvas.DrawLine(pen, x1, y1, x2, y2);
}

void THtMetaLineRec::SaveBody(THtMetaWriter& w) const
{
  for (const float v : {x1, y1, x2, y2}) w.F32(v);
  w.Pen(*Pen);
}

void THtMetaLineRec::LoadBody(THtMetaReader& r, const THtCanvas& canvas)
{
  for (float* v : {&x1, &y1, &x2, &y2}) *v = r.F32();
  Pen = r.Pen(canvas);
}

// --- images ---

THtMetaImageRec::THtMetaImageRec(const THtImage& image, const TRectF& source, const TRectF& dest, float opacity)
    : Image(&image), RSource(source), RDest(dest), Opacity(opacity), Width(image.Width), Height(image.Height)
{
}

const std::shared_ptr<const TBytes>& THtMetaImageRec::PictureBytes() const
{
  return Image && !Image->GetBytes().empty() ? Image->SharedBytes() : ImageData;
}

const TBytes& THtMetaImageRec::EncodedBytes() const
{
  static const TBytes none;
  const std::shared_ptr<const TBytes>& bytes = PictureBytes();
  return bytes ? *bytes : none;
}

std::unique_ptr<THtImage> THtMetaImageRec::ConvertImage(THtMetaPlayer& player) const
{
  const TBytes& bytes = EncodedBytes();
  if (bytes.empty()) return nullptr;
  auto image = player.Canvas.CreateImage();
  image->LoadFromBytes(bytes);
  if (image->Width == 0 || image->Height == 0) {
    image->Width = Width;
    image->Height = Height;
  }
  return image;
}

void THtMetaImageRec::Draw(THtMetaPlayer& player)
{
  if (!player.Canvas.DocumentRectInView(RDest)) return;
  const float opacity = Opacity * player.Opacity;
  if (Image && (player.SameImageClass(*Image) || Image->Drawing)) {
    player.Canvas.DrawImage(*Image, RDest, opacity);
    return;
  }
  const auto image = ConvertImage(player);
  if (image && image->Valid()) player.Canvas.DrawImage(*image, RDest, opacity);
}

void THtMetaImageRec::Unify()
{
  if (Image && !Image->GetBytes().empty()) ImageData = Image->SharedBytes();
  Image = nullptr;
  FOwnedImage.reset();
}

void THtMetaImageRec::SaveBody(THtMetaWriter& w) const
{
  w.Rect(RSource);
  w.Rect(RDest);
  w.F32(Opacity);
  const TBytes& bytes = EncodedBytes();
  w.I32(static_cast<std::int32_t>(bytes.size()));
  w.Bytes({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  w.I32(Width);
  w.I32(Height);
}

void THtMetaImageRec::LoadBody(THtMetaReader& r, const THtCanvas& canvas)
{
  RSource = r.Rect();
  RDest = r.Rect();
  Opacity = r.F32();
  const std::string_view bytes = r.Bytes(r.Count(1));
  Width = r.I32();
  Height = r.I32();
  if (bytes.empty()) return;
  FOwnedImage = canvas.CreateImage();
  FOwnedImage->LoadFromBytes(TBytes(bytes.begin(), bytes.end()));
  ImageData = FOwnedImage->SharedBytes();
  if (FOwnedImage->Width == 0 || FOwnedImage->Height == 0) {
    FOwnedImage->Width = Width;
    FOwnedImage->Height = Height;
  }
  Image = FOwnedImage.get();
}

THtMetaFillImageRec::THtMetaFillImageRec(const TRectF& r, const THtImage& image, float originDeltaX,
                                         float originDeltaY, const THtBackgroundFill& background, float opacity,
                                         float radius)
    : THtMetaImageRec(image, {}, r, opacity), OriginDeltaX(originDeltaX), OriginDeltaY(originDeltaY),
      Radius(radius), Background(background)
{
  // Lengths may refer to the document's styles: keep their pixels and keywords only.
  for (TMeasure* m : {&Background.SizeWidth, &Background.SizeHeight, &Background.PositionX,
                      &Background.PositionY}) {
    TMeasure detached;
    detached.Init(nullptr);
    if (!m->GetAuto()) detached.SetPxInt(m->GetPxInt());
    for (const TMeasureFlag keyword : {mfLeft, mfRight, mfCenter, mfTop, mfBottom})
      if (m->Flags.Has(keyword)) detached.Flags.Include(keyword);
    *m = detached;
  }
}

void THtMetaFillImageRec::Draw(THtMetaPlayer& player)
{
  const float opacity = Opacity * player.Opacity;
  if (Image && player.SameImageClass(*Image)) {
    player.Canvas.FillImage(RDest, *Image, OriginDeltaX, OriginDeltaY, Background, opacity, Radius);
    return;
  }
  // After Unify the bytes are all there is: they are drawn too.
  if (const auto image = ConvertImage(player))
    player.Canvas.FillImage(RDest, *image, OriginDeltaX, OriginDeltaY, Background, opacity, Radius);
}

void THtMetaFillImageRec::SaveBody(THtMetaWriter& w) const
{
  THtMetaImageRec::SaveBody(w);
  w.F32(OriginDeltaX);
  w.F32(OriginDeltaY);
  w.F32(Radius);
  w.Background(Background);
}

void THtMetaFillImageRec::LoadBody(THtMetaReader& r, const THtCanvas& canvas)
{
  THtMetaImageRec::LoadBody(r, canvas);
  OriginDeltaX = r.F32();
  OriginDeltaY = r.F32();
  Radius = r.F32();
  Background = r.Background();
}

// --- matrix, state, clip ---

void THtMetaMatrixRec::Draw(THtMetaPlayer& player)
{
  player.Canvas.MatrixTransform(M, Add);
}

void THtMetaMatrixRec::SaveBody(THtMetaWriter& w) const
{
  w.Matrix(M);
}

void THtMetaMatrixRec::LoadBody(THtMetaReader& r, const THtCanvas&)
{
  M = r.Matrix();
}

void THtMetaStateRec::Draw(THtMetaPlayer& player)
{
  if (Save)
    player.Canvas.SaveState();
  else
    player.Canvas.RestoreState();
}

void THtMetaStateRec::SaveBody(THtMetaWriter& w) const
{
  w.Bool(Save);
}

void THtMetaStateRec::LoadBody(THtMetaReader& r, const THtCanvas&)
{
  Save = r.Bool();
}

void THtMetaClipRec::Draw(THtMetaPlayer& player)
{
  if (!Path) {
    player.Canvas.IntersectClip(Clip);
    return;
  }
  const THtMetaPlayer::TPathRef path = player.ConvertPath(*Path);
  player.Canvas.IntersectClip(*path.Path);
}

void THtMetaClipRec::SaveBody(THtMetaWriter& w) const
{
  w.Rect(Clip);
  w.Bool(Path != nullptr);
  if (Path) WritePath(w, *Path);
}

void THtMetaClipRec::LoadBody(THtMetaReader& r, const THtCanvas& canvas)
{
  Clip = r.Rect();
  if (r.Bool()) Path = ReadPath(r, canvas);
}

// --- ellipse, rectangle ---

THtMetaEllipseRec::THtMetaEllipseRec(float x, float y, float aw, float ah, const THtBrush* brush, const THtPen* pen)
    : X(x), Y(y), w(aw), h(ah), Brush(brush ? brush->Clone() : nullptr), Pen(pen ? pen->Clone() : nullptr)
{
}

void THtMetaEllipseRec::Draw(THtMetaPlayer& player)
{
  THtCanvas& canvas = player.Canvas;
  if (Brush) {
    if (player.SameBrushClass(*Brush)) {
      const TBrushOpacity faded(*Brush, player.Opacity);
      canvas.FillEllipse(*Brush, X, Y, w, h);
    } else {
      canvas.FillEllipse(*player.ConvertBrush(*Brush).Brush, X, Y, w, h);
    }
  } else if (Pen) {
    if (player.SamePenClass(*Pen)) {
      const TPenOpacity faded(*Pen, player.Opacity);
      canvas.DrawEllipse(*Pen, X, Y, w, h);
    } else {
      canvas.DrawEllipse(player.ConvertPen(*Pen), X, Y, w, h);
    }
  }
}

void THtMetaEllipseRec::SaveBody(THtMetaWriter& wr) const
{
  for (const float v : {X, Y, w, h}) wr.F32(v);
  wr.Bool(Brush != nullptr);
  if (Brush)
    wr.Brush(*Brush);
  else
    wr.Pen(Pen ? *Pen : THtPen(0, 0));
}

void THtMetaEllipseRec::LoadBody(THtMetaReader& r, const THtCanvas& canvas)
{
  for (float* v : {&X, &Y, &w, &h}) *v = r.F32();
  if (r.Bool())
    Brush = r.Brush(canvas);
  else
    Pen = r.Pen(canvas);
}

THtMetaRectRec::THtMetaRectRec(float x, float y, float aw, float ah, const THtBrush* brush, const THtPen* pen)
    : X(x), Y(y), w(aw), h(ah)
{
  if (brush) {
    Fill = true;
    if (brush->Kind != hbSolid)
      Brush = brush->Clone();
    else
      BrushColor = brush->GetColor();
  } else if (pen) {
    Stroke = true;
    if (!PlainPen(*pen)) {
      Pen = pen->Clone();
    } else {
      PenColor = pen->GetColor();
      PenWidth = pen->GetWidth();
    }
  }
}

void THtMetaRectRec::Draw(THtMetaPlayer& player)
{
  if (!player.Canvas.DocumentRectInView({X, Y, X + w, Y + h})) return;
  THtCanvas& canvas = player.Canvas;
  const TRectF r{X, Y, X + w, Y + h};
  if (Fill) {
    THtMetaPlayer::TBrushRef brush{nullptr, nullptr};
    std::optional<TBrushOpacity> faded;
    if (!Brush) {
      brush.Brush = &canvas.GetBrush(ApplyOpacity(BrushColor, player.Opacity));
    } else if (player.SameBrushClass(*Brush)) {
      faded.emplace(*Brush, player.Opacity);
      brush.Brush = Brush.get();
    } else {
      brush = player.ConvertBrush(*Brush);
    }
    if (Rounded)
      canvas.FillRoundRect(*brush.Brush, r, Rx, Ry);
    else
      canvas.FillRectangle(*brush.Brush, X, Y, w, h);
  }
  if (!Stroke) return;
  THtPen* pen;
  std::optional<TPenOpacity> faded;
  if (!Pen) {
    pen = &canvas.GetPen(ApplyOpacity(PenColor, player.Opacity), PenWidth);
  } else if (player.SamePenClass(*Pen)) {
    faded.emplace(*Pen, player.Opacity);
    pen = Pen.get();
  } else {
    pen = &player.ConvertPen(*Pen);
  }
  if (Rounded)
    canvas.RoundRect(*pen, r, Rx, Ry);
  else
    canvas.DrawRectangle(*pen, X, Y, w, h);
  if (Pen && pen != Pen.get()) pen->SetStyle(hpsSolid);
}

void THtMetaRectRec::SaveBody(THtMetaWriter& wr) const
{
  for (const float v : {X, Y, w, h, Rx, Ry}) wr.F32(v);
  wr.Bool(Rounded);
  wr.Bool(Fill);
  if (Fill) {
    wr.Bool(Brush != nullptr);
    if (Brush)
      wr.Brush(*Brush);
    else
      wr.U32(BrushColor);
  } else {
    wr.Bool(Pen != nullptr);
    if (Pen) {
      wr.Pen(*Pen);
    } else {
      wr.U32(PenColor);
      wr.F32(PenWidth);
    }
  }
}

void THtMetaRectRec::LoadBody(THtMetaReader& r, const THtCanvas& canvas)
{
  for (float* v : {&X, &Y, &w, &h, &Rx, &Ry}) *v = r.F32();
  Rounded = r.Bool();
  Fill = r.Bool();
  Stroke = !Fill;
  if (Fill) {
    if (r.Bool())
      Brush = r.Brush(canvas);
    else
      BrushColor = r.U32();
  } else if (r.Bool()) {
    Pen = r.Pen(canvas);
  } else {
    PenColor = r.U32();
    PenWidth = r.F32();
  }
}

// --- link, shadow ---

void THtMetaLinkRec::Draw(THtMetaPlayer& player)
{
  player.Canvas.DrawLink(R, Href, IsAnchor);
}

void THtMetaLinkRec::SaveBody(THtMetaWriter& w) const
{
  w.Rect(R);
  w.Str(Href);
  w.Bool(IsAnchor);
}

void THtMetaLinkRec::LoadBody(THtMetaReader& r, const THtCanvas&)
{
  R = r.Rect();
  Href = r.Str();
  IsAnchor = r.Bool();
}

THtMetaShadowRec::THtMetaShadowRec(const THtPath* path, const THtShadowProps& props) : FProps(props)
{
  if (const THtCustomPath* custom = path ? path->CustomPath() : nullptr) FPathData = custom->AsString();
}

void THtMetaShadowRec::Draw(THtMetaPlayer& player)
{
  if (FPathData.empty()) {
    player.Canvas.DrawShadow(nullptr, FProps);
    return;
  }
  const auto path = player.Canvas.CreatePath(false);
  ParsePathData(*path, FPathData);
  path->EndPath();
  player.Canvas.DrawShadow(path.get(), FProps);
}

void THtMetaShadowRec::SaveBody(THtMetaWriter& w) const
{
  w.Str(FPathData);
  w.Shadow(FProps);
}

void THtMetaShadowRec::LoadBody(THtMetaReader& r, const THtCanvas&)
{
  FPathData = r.Str();
  // Checked now, so that a damaged page fails where it is read, not where it is drawn.
  THtCustomPath probe;
  try {
    ParsePathData(probe, FPathData);
  } catch (const EHtPathData&) {
    THtMetaReader::Fail("a path is not path data");
  }
  FProps = r.Shadow();
}

// --- THtMetaList ---

THtMetaCanvasRec& THtMetaList::Add(THtMetaRecPtr rec)
{
  FRecs.push_back(std::move(rec));
  return *FRecs.back();
}

void THtMetaList::Play(THtCanvas& canvas, float opacity) const
{
  THtMetaPlayer player(canvas, opacity);
  for (const THtMetaRecPtr& rec : FRecs) {
    if (OnDrawRecord) OnDrawRecord(*rec, canvas, opacity, Page);
    rec->Draw(player);
  }
}

void THtMetaList::Unify()
{
  for (const THtMetaRecPtr& rec : FRecs) rec->Unify();
}

void THtMetaList::SavetoStream(qvx::TStream& stream) const
{
  THtMetaWriter w;
  w.I32(static_cast<std::int32_t>(FRecs.size()));
  for (const THtMetaRecPtr& rec : FRecs) {
    w.U16(rec->Kind());
    const std::size_t lengthAt = w.Size();
    w.U32(0);
    rec->SaveBody(w);
    w.PatchU32(lengthAt, static_cast<std::uint32_t>(w.Size() - lengthAt - 4));
  }
  stream.WriteBytes(w.Data());
}

namespace {

template <class R>
THtMetaRecPtr LoadRec(THtMetaReader& r, const THtCanvas& canvas)
{
  auto rec = std::make_shared<R>();
  rec->LoadBody(r, canvas);
  return rec;
}

template <bool Add>
THtMetaRecPtr LoadMatrixRec(THtMetaReader& r, const THtCanvas& canvas)
{
  auto rec = std::make_shared<THtMetaMatrixRec>();
  rec->LoadBody(r, canvas);
  rec->Add = Add;
  return rec;
}

using TRecLoader = THtMetaRecPtr (*)(THtMetaReader&, const THtCanvas&);

// By kind number; none for kinds without records.
TRecLoader RecLoader(std::uint16_t kind)
{
  switch (kind) {
    case mrkText: return LoadRec<THtMetaTextRec>;
    case mrkPath: return LoadRec<THtMetaPathRec>;
    case mrkLine: return LoadRec<THtMetaLineRec>;
    case mrkImage: return LoadRec<THtMetaImageRec>;
    case mrkMatrix: return LoadMatrixRec<true>;
    case mrkState: return LoadRec<THtMetaStateRec>;
    case mrkClip: return LoadRec<THtMetaClipRec>;
    case mrkEllipse: return LoadRec<THtMetaEllipseRec>;
    case mrkRect: return LoadRec<THtMetaRectRec>;
    case mrkTextEx: return LoadRec<THtMetaTextExRec>;
    case mrkFillImage: return LoadRec<THtMetaFillImageRec>;
    case mrkLink: return LoadRec<THtMetaLinkRec>;
    case mrkShadow: return LoadRec<THtMetaShadowRec>;
    case mrkSetMatrix: return LoadMatrixRec<false>;
    default: return nullptr;
  }
}

// Exactly count bytes of the stream, refused before anything is allocated
// when fewer remain.
std::string ReadExactly(qvx::TStream& stream, std::uint64_t count, std::int64_t& remaining)
{
  if (count > static_cast<std::uint64_t>(remaining)) THtMetaReader::Fail("a record runs past the end of the page");
  std::string res(static_cast<std::size_t>(count), '\0');
  stream.ReadBuffer(res.data(), res.size());
  remaining -= static_cast<std::int64_t>(count);
  return res;
}

}  // namespace

void THtMetaList::LoadfromStream(qvx::TStream& stream, const THtCanvas& canvasClass)
{
  std::int64_t remaining = std::max<std::int64_t>(0, stream.Size() - stream.Position());
  const std::int64_t start = stream.Position();
  std::vector<THtMetaRecPtr> loaded;
  int index = -1;
  try {
    const std::string head = ReadExactly(stream, 4, remaining);
    THtMetaReader countReader(head);
    const std::int32_t count = countReader.I32();
    if (count < 0 || static_cast<std::uint64_t>(count) * kRecordHeadSize > static_cast<std::uint64_t>(remaining))
      THtMetaReader::Fail("the record count does not fit the page");
    for (index = 0; index < count; ++index) {
      const std::string recordHead = ReadExactly(stream, kRecordHeadSize, remaining);
      THtMetaReader headReader(recordHead);
      const std::uint16_t kind = headReader.U16();
      const std::uint32_t length = headReader.U32();
      const TRecLoader loader = RecLoader(kind);
      if (!loader) {
        // A kind this reader does not know: its length says how far to skip.
        if (length > static_cast<std::uint64_t>(remaining))
          THtMetaReader::Fail("a record runs past the end of the page");
        stream.Seek(length, qvx::soCurrent);
        remaining -= length;
        continue;
      }
      const std::string body = ReadExactly(stream, length, remaining);
      THtMetaReader bodyReader(body);
      loaded.push_back(loader(bodyReader, canvasClass));
    }
  } catch (EHtMetaStreamError& e) {
    if (index >= 0)
      throw WithContext(EHtMetaStreamError(e.Message() + u" (record " + qvx::IntToStr(index + 1) + u")"), {},
                        stream.Position() - start);
    throw;
  }
  for (THtMetaRecPtr& rec : loaded) FRecs.push_back(std::move(rec));
}

// --- walking records ---

void THtCustomMatrixStack::RestoreState()
{
  QVX_ASSERT(!FSaved.empty(), "RestoreState without a saved matrix");
  CurrentMatrix = FSaved.back();
  FSaved.pop_back();
}

const THtMetaTextRec* FindTextRecAt(const THtMetaList& list, TPointF point)
{
  THtCustomMatrixStack stack;
  const THtMetaTextRec* res = nullptr;
  for (int i = 0; i < list.Count(); ++i) {
    const THtMetaCanvasRec& rec = list.GetRec(i);
    switch (rec.Kind()) {
      case mrkMatrix:
      case mrkSetMatrix: {
        const auto& m = static_cast<const THtMetaMatrixRec&>(rec);
        if (m.Add)
          stack.Multiply(m.M);
        else
          stack.CurrentMatrix.Matrix = m.M;
        break;
      }
      case mrkState:
        // A page read from a file may restore more than it saved.
        if (static_cast<const THtMetaStateRec&>(rec).Save)
          stack.SaveState();
        else if (stack.Count() > 0)
          stack.RestoreState();
        break;
      case mrkText:
      case mrkTextEx:
        if (PtFInRectF(stack.CurrentMatrix.TransformRect(static_cast<const THtMetaTextRec&>(rec).R), point))
          res = &static_cast<const THtMetaTextRec&>(rec);
        break;
      default:
        break;
    }
  }
  return res;
}

}  // namespace html
