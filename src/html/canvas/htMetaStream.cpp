/*
 * Turns canvas objects into little-endian bytes and back. THtMetaWriter appends to one growing
 * buffer, while THtMetaReader moves a cursor over bytes it does not own. The blocks carry no tags
 * or field names, so a composite method must read the same fields, in the same order and width, as
 * its partner writes; changing one side alone shifts everything after it. Larger blocks are built
 * from smaller ones, such as a brush from a matrix, rectangles and float lists. Every read goes
 * through Bytes in the end, so its one bounds check covers all blocks.
 */
#include "html/canvas/htMetaStream.h"

#include <cmath>
#include <cstring>

#include "Common/xByteOrder.h"
#include "Common/xUnicode.h"

namespace html {

namespace {

// Keyword bits of a background length: the position keywords FillImage reads.
constexpr TMeasureFlag kKeywords[] = {mfLeft, mfRight, mfCenter, mfTop, mfBottom};

}  // namespace

// --- THtMetaWriter ---

void THtMetaWriter::U16(std::uint16_t v)
{
  qvx::AppendLE16(FData, v);
}

void THtMetaWriter::U32(std::uint32_t v)
{
  qvx::AppendLE32(FData, v);
}

void THtMetaWriter::F32(float v)
{
  qvx::AppendLEFloat(FData, v);
}

void THtMetaWriter::Bytes(std::string_view bytes)
{
  FData.append(bytes);
}

// Overwrites four bytes that are already in the buffer, for a value known only after later data is
// written. The position must leave four written bytes from there on, as when it was taken from
// Size() just before a placeholder U32.
void THtMetaWriter::PatchU32(std::size_t position, std::uint32_t v)
{
  qvx::SetLE32(FData.data() + position, v);
}

void THtMetaWriter::Str(StringView s)
{
  I32(static_cast<std::int32_t>(s.size()));
  for (const char16_t c : s) U16(c);
}

void THtMetaWriter::Rect(const TRectF& r)
{
  F32(r.Left);
  F32(r.Top);
  F32(r.Right);
  F32(r.Bottom);
}

void THtMetaWriter::Matrix(const THtMatrixData& m)
{
  for (const float v : m.Data) F32(v);
  U8(static_cast<std::uint8_t>(m.Flags));
  // Pads the single flag byte to four, which makes the block 24 + 1 + 3 = 28 bytes, the value of
  // kMetaMatrixSize.
  Zeros(3);
}

void THtMetaWriter::Floats(std::span<const float> values)
{
  I32(static_cast<std::int32_t>(values.size()));
  for (const float v : values) F32(v);
}

void THtMetaWriter::Font(const THtFont& font, THtFontStyles style)
{
  Str(font.Family());
  F32(font.Height());
  U8(static_cast<std::uint8_t>(style.Bits()));
}

// The block has a fixed length, kMetaTextStyleSize: 12 bytes of floats, 4 single bytes, 12 of
// colors, 4 for the decoration style with padding, 12 for the shadow, 4 for the writing mode with
// padding and 4 of zeros, 52 in all. A field added here changes that constant and the reader's
// TextStyle.
void THtMetaWriter::TextStyle(const THtTextStyle& style)
{
  F32(style.WordSpacing);
  F32(style.LetterSpacing);
  F32(style.Opacity);
  U8(static_cast<std::uint8_t>(style.Overflow));
  Bool(style.Shadow);
  Bool(style.RTL);
  Bool(style.EditorMode);
  U32(style.Color);
  U32(style.ShadowColor);
  U32(style.DecorationColor);
  U8(static_cast<std::uint8_t>(style.DecorationStyle));
  Zeros(3);
  F32(style.ShadowX);
  F32(style.ShadowY);
  F32(style.ShadowBlur);
  U8(static_cast<std::uint8_t>(style.WritingMode));
  Zeros(3);
  Zeros(4);  // the place of the font features, which are not stored
}

// All fields are written whatever the kind, so a solid brush also carries its matrix, rectangles
// and two possibly empty lists. The reader can then walk the block without branching on the kind.
void THtMetaWriter::Brush(const THtBrush& brush)
{
  U8(static_cast<std::uint8_t>(brush.Kind));
  U32(brush.GetColor());
  for (const float v : {brush.OffsetX, brush.OffsetY, brush.CX, brush.CY, brush.FX, brush.FY, brush.Radius}) F32(v);
  Matrix(brush.Matrix);
  F32(brush.Angle);
  Rect(brush.GradientRect);
  Rect(brush.FillRect);
  I32(static_cast<std::int32_t>(brush.GradientColors.size()));
  for (const std::uint32_t c : brush.GradientColors) U32(c);
  Floats(brush.GradientPositions);
}

void THtMetaWriter::Pen(const THtPen& pen)
{
  U8(static_cast<std::uint8_t>(pen.GetLineJoin()));
  U8(static_cast<std::uint8_t>(pen.GetLineCap()));
  U32(pen.GetColor());
  F32(pen.GetWidth());
  U8(static_cast<std::uint8_t>(pen.GetStyle()));
  F32(pen.GetDashOffset());
  U8(static_cast<std::uint8_t>(pen.Mode));
  Floats(pen.Dashes);
}

void THtMetaWriter::Background(const THtBackgroundFill& background)
{
  U8(static_cast<std::uint8_t>(background.Repeat));
  U8(static_cast<std::uint8_t>(background.Size));
  for (const TMeasure* m : {&background.SizeWidth, &background.SizeHeight, &background.PositionX,
                            &background.PositionY}) {
    Bool(m->GetAuto());
    // Bit i stands for kKeywords[i], so the order of that table is part of the stored format.
    // Right with bottom gives 2 + 16 = 18. Flags outside the table are not stored.
    std::uint8_t keywords = 0;
    for (std::size_t i = 0; i < std::size(kKeywords); ++i)
      if (m->Flags.Has(kKeywords[i])) keywords |= static_cast<std::uint8_t>(1u << i);
    U8(keywords);
    // The length is stored in whole pixels, also when it is auto, so each of the four entries
    // takes six bytes.
    I32(m->GetPxInt());
  }
}

void THtMetaWriter::Shadow(const THtShadowProps& props)
{
  Rect(props.R);
  F32(props.MaxBorderRadius);
  Bool(props.OneBorderRadius);
  F32(props.HOffset);
  F32(props.VOffset);
  F32(props.Blur);
  U32(props.Color);
  U32(props.BackgroundColor);
  U8(props.Opacity);
  Bool(props.Inset);
  Bool(props.HasBackground);
}

// --- THtMetaReader ---

void THtMetaReader::Fail(const char* what)
{
  throw EHtMetaStreamError(u"Recorded page is damaged: " + qvx::Utf8ToString(what));
}

std::string_view THtMetaReader::Bytes(std::size_t count)
{
  // Compares with what remains instead of adding count to FPos, since that sum could wrap round
  // for a huge count. It also keeps FPos from passing the end, which Remaining() relies on for its
  // subtraction.
  if (count > Remaining()) Fail("a record ends before its data");
  // The result is a view into the caller's data, not a copy, so it is valid only as long as that
  // data is.
  const std::string_view res = FData.substr(FPos, count);
  FPos += count;
  return res;
}

std::uint8_t THtMetaReader::U8()
{
  return static_cast<std::uint8_t>(Bytes(1)[0]);
}

std::uint16_t THtMetaReader::U16()
{
  return qvx::GetLE16(Bytes(2).data());
}

std::uint32_t THtMetaReader::U32()
{
  return qvx::GetLE32(Bytes(4).data());
}

float THtMetaReader::F32()
{
  const float v = qvx::GetLEFloat(Bytes(4).data());
  if (!std::isfinite(v)) Fail("a number is not finite");
  return v;
}

std::size_t THtMetaReader::Count(std::size_t itemSize)
{
  const std::int32_t count = I32();
  if (count < 0) Fail("a count is negative");
  // The product is taken in 64 bits so that a large count cannot wrap to a small one: 0x40000000
  // items of 4 bytes would be 0 in 32 bits. Checking here, before the callers reserve or size
  // their containers, also means a damaged count cannot cause a huge allocation.
  if (static_cast<std::uint64_t>(count) * itemSize > Remaining()) Fail("a count runs past the end of its record");
  return static_cast<std::size_t>(count);
}

String THtMetaReader::Str()
{
  const std::size_t count = Count(2);
  String res;
  res.reserve(count);
  for (std::size_t i = 0; i < count; ++i) res.push_back(static_cast<char16_t>(U16()));
  return res;
}

TRectF THtMetaReader::Rect()
{
  TRectF r;
  r.Left = F32();
  r.Top = F32();
  r.Right = F32();
  r.Bottom = F32();
  return r;
}

THtMatrixData THtMetaReader::Matrix()
{
  THtMatrixData m;
  for (float& v : m.Data) v = F32();
  // Enum takes one byte, and the three skipped next are the writer's padding; their content is not
  // looked at.
  m.Flags = Enum(mfRotation, "unknown matrix kind");
  Skip(3);
  return m;
}

TSingleArray THtMetaReader::Floats()
{
  TSingleArray res(Count(4));
  for (float& v : res) v = F32();
  return res;
}

THtMetaReader::TFontBlock THtMetaReader::Font()
{
  TFontBlock res;
  res.Family = Str();
  res.Height = F32();
  const std::uint8_t style = U8();
  // Leaves only the bits above hfsBlack, the highest style accepted; one set bit there refuses the
  // block before FromBits sees it.
  if (style >> (hfsBlack + 1) != 0) Fail("unknown font style");
  res.Style = THtFontStyles::FromBits(style);
  return res;
}

THtTextStyle THtMetaReader::TextStyle()
{
  THtTextStyle s;
  s.WordSpacing = F32();
  s.LetterSpacing = F32();
  s.Opacity = F32();
  s.Overflow = Enum(toEllipsis, "unknown text overflow");
  s.Shadow = Bool();
  s.RTL = Bool();
  s.EditorMode = Bool();
  s.Color = U32();
  s.ShadowColor = U32();
  s.DecorationColor = U32();
  s.DecorationStyle = Enum(tsWavy, "unknown decoration style");
  Skip(3);
  s.ShadowX = F32();
  s.ShadowY = F32();
  s.ShadowBlur = F32();
  s.WritingMode = Enum(wmSidewaysLR, "unknown writing mode");
  Skip(3);
  Skip(4);
  return s;
}

// Reads the whole block into locals first and applies it afterwards, because the gradient calls
// need values that are stored after the kind. The kind itself is checked before a brush is
// created.
std::unique_ptr<THtBrush> THtMetaReader::Brush(const THtCanvas& canvas)
{
  const THtBrushKind kind = Enum(hbImage, "unknown brush kind");
  auto brush = canvas.CreateBrush(U32());
  float* const fields[] = {&brush->OffsetX, &brush->OffsetY, &brush->CX, &brush->CY,
                           &brush->FX,      &brush->FY,      &brush->Radius};
  // These seven fields go straight into the brush, as the radial call below takes its geometry
  // from them.
  for (float* field : fields) *field = F32();
  const THtMatrixData matrix = Matrix();
  const float angle = F32();
  const TRectF gradientRect = Rect();
  const TRectF fillRect = Rect();
  TCardinalArray colors(Count(4));
  for (std::uint32_t& c : colors) c = U32();
  TSingleArray positions = Floats();
  if (kind == hbGradient)
    brush->CreateGradient(gradientRect, angle, fillRect);
  else if (kind == hbRadial)
    brush->CreateRadialGradient(brush->OffsetX, brush->OffsetY, brush->CX, brush->CY, brush->FX, brush->FY,
                                brush->Radius, matrix);
  // The image of an image brush is not stored: it comes back solid.
  brush->Kind = kind == hbImage ? hbSolid : kind;
  // Assigned after the gradient calls, so the stored values are the ones that remain whatever
  // those calls have set.
  brush->Matrix = matrix;
  brush->Angle = angle;
  brush->GradientRect = gradientRect;
  brush->FillRect = fillRect;
  if (kind == hbGradient || kind == hbRadial) brush->SetGradientColors(std::move(positions), std::move(colors));
  return brush;
}

std::unique_ptr<THtPen> THtMetaReader::Pen(const THtCanvas& canvas)
{
  const THtLineJoin join = Enum(ljRound, "unknown line join");
  const THtLineCap cap = Enum(lcRound, "unknown line cap");
  // Color and width are read into locals because C++ does not fix the order in which arguments are
  // evaluated; two reads inside the CreatePen call could swap the fields.
  const std::uint32_t color = U32();
  const float width = F32();
  auto pen = canvas.CreatePen(color, width);
  pen->SetStyle(Enum(hpsClear, "unknown pen style"));
  pen->SetDashOffset(F32());
  pen->Mode = Enum(ldmXOR, "unknown line draw mode");
  // Stored as the pen keeps them (relative to the width): SetDashes would divide again.
  pen->Dashes = Floats();
  pen->SetLineJoin(join);
  pen->SetLineCap(cap);
  return pen;
}

THtBackgroundFill THtMetaReader::Background()
{
  THtBackgroundFill res;
  res.Repeat = Enum(brNoRepeat, "unknown background repeat");
  res.Size = Enum(THtBackgroundFill::bsContain, "unknown background size");
  for (TMeasure* m : {&res.SizeWidth, &res.SizeHeight, &res.PositionX, &res.PositionY}) {
    m->Init(nullptr);
    const bool isAuto = Bool();
    const std::uint8_t keywords = U8();
    // Five keywords use bits 0 to 4, so 31 is the highest accepted value; 32 >> 5 is 1 and fails.
    if (keywords >> std::size(kKeywords) != 0) Fail("unknown background position");
    // Read for auto lengths too, though it is then dropped, to keep the cursor in step with the
    // writer.
    const std::int32_t px = I32();
    if (!isAuto) m->SetPxInt(px);
    for (std::size_t i = 0; i < std::size(kKeywords); ++i)
      if (keywords >> i & 1) m->Flags.Include(kKeywords[i]);
  }
  return res;
}

THtShadowProps THtMetaReader::Shadow()
{
  THtShadowProps p;
  p.R = Rect();
  p.MaxBorderRadius = F32();
  p.OneBorderRadius = Bool();
  p.HOffset = F32();
  p.VOffset = F32();
  p.Blur = F32();
  p.Color = U32();
  p.BackgroundColor = U32();
  p.Opacity = U8();
  p.Inset = Bool();
  p.HasBackground = Bool();
  return p;
}

}  // namespace html
