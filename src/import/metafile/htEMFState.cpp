// The records that set state in both formats (mapping, colours, modes, clip,
// SAVEDC/RESTOREDC, world transform, path brackets) and the object table with
// its stock objects.
#include <algorithm>
#include <cmath>

#include "Common/xCodePage.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htEMFRecords.h"

namespace html {

namespace {

// Swaps a Windows colour, red in the lowest byte, into ARGB and makes it opaque: 0x00332211
// becomes 0xFF112233. The top byte of the input is dropped.
std::uint32_t OpaqueFromColorRef(std::uint32_t ColorRef)
{
  return 0xFF000000u | (ColorRef & 0xFF) << 16 | (ColorRef & 0xFF00) | (ColorRef >> 16 & 0xFF);
}

// The one special value becomes black. Other text colours keep the Windows byte order in the
// state, unlike pen and brush colours, and are converted only when the text is written.
std::uint32_t TextColorOf(std::uint32_t ColorRef)
{
  return ColorRef == 0x1FFFFFFFu ? 0 : ColorRef;
}

THtMatrixData ReadXForm(TMetaReader& R)
{
  THtMatrixData m;
  // Each declarator is a full step of its own, so the six floats are read in file order. Elements
  // that are not finite, or lie past the end, come in as 0.
  const float m11 = R.F32(), m12 = R.F32(), m21 = R.F32(), m22 = R.F32(), dx = R.F32(), dy = R.F32();
  m.Init(m11, m12, m21, m22, dx, dy);
  return m;
}

TRect ReadRect32(TMetaReader& R)
{
  TRect r;
  r.Left = R.I32();
  r.Top = R.I32();
  r.Right = R.I32();
  r.Bottom = R.I32();
  return r;
}

bool IsPenStyle(std::uint32_t Style)
{
  // Checks the raw number before the callers cast it to the pen style enum.
  return Style <= hpsClear;
}

}  // namespace

// Handles the EMF records that change drawing settings or the object table, and returns false for
// a type it does not know. Records that would affect a pending path flush it first.
bool THtEMFImage::DoEMFStateRecord(std::uint32_t Type, TMetaReader& R)
{
  TEMFState& s = FState;
  switch (Type) {
    // Braced lists are evaluated left to right, so x is read before y here and in the cases below.
    case 9: s.WindowExt = {R.I32(), R.I32()}; return true;
    case 10: s.WindowOrg = {R.I32(), R.I32()}; return true;
    case 11: s.ViewportExt = {R.I32(), R.I32()}; return true;
    case 12: s.ViewportOrg = {R.I32(), R.I32()}; return true;
    case 13: s.BrushOrg = {R.I32(), R.I32()}; return true;
    case 17: s.MapMode = R.I32(); return true;
    case 18: s.BkMode = R.I32(); return true;
    case 19: {
      const std::uint32_t mode = R.U32();
      // Mode 1 is the alternate rule and 2 the winding rule; another value leaves the current rule
      // in place.
      if (mode == 1 || mode == 2) s.Winding = mode == 2;
      return true;
    }
    case 22: SetTextAlign(R.U32(), true); return true;
    case 24: s.TextColor = TextColorOf(R.U32()); return true;
    case 25: s.BackgroundColor = R.U32(); return true;
    case 30: IntersectClip(ReadRect32(R)); return true;
    // The pending path is flushed before the state is saved, restored or transformed, so that it
    // is drawn under the settings it was built with.
    case 33: Flush(true, true); SaveState(); return true;
    case 34: Flush(true, true); RestoreState(); return true;
    // Mode 4 replaces the world transform, which is the default branch in SetWorld.
    case 35: Flush(true, true); SetWorld(ReadXForm(R), 4); return true;
    case 36: {
      Flush(true, true);
      // The matrix is read in a statement of its own because the mode follows it in the record,
      // and argument order would not guarantee that.
      const THtMatrixData m = ReadXForm(R);
      SetWorld(m, R.I32());
      return true;
    }
    // The index is passed on as a wider signed number, so a stock handle with its high bit set
    // stays a large positive value that SelectObject can recognise.
    case 37: Flush(true, false); SelectObject(R.U32()); return true;
    case 38: CreatePen(R); return true;
    case 39: CreateBrush(R); return true;
    case 57: s.ArcDirection = R.I32(); return true;
    case 95: ExtCreatePen(R); return true;
    case 115: s.RightToLeft = R.U32() == 1; return true;
    default: return false;
  }
}

bool THtEMFImage::DoEMFPathRecord(std::uint32_t Type, TMetaReader& R)
{
  switch (Type) {
    case 27: MoveTo(ReadPoint32(R)); return true;
    // Earlier drawing is flushed out before a fresh path is opened. While FBracket is set, the
    // polyline and Bezier records add to that path without drawing it.
    case 59: Flush(true, true); Path(); FBracket = true; return true;
    // Ending the bracket keeps the path, since one of the fill or stroke records below still has
    // to draw it.
    case 60: FBracket = false; return true;
    case 61: if (FPath) FPath->Z(); return true;
    // Filling closes the last figure first. The two flags of Flush are stroke and fill, so the
    // three drawing records differ mainly in them.
    case 62: if (FPath) FPath->Z(); Flush(false, true); return true;
    case 63: if (FPath) FPath->Z(); Flush(true, true); return true;
    case 64: Flush(true, false); return true;
    default: return false;
  }
}

bool THtEMFImage::DoWMFStateRecord(std::uint16_t Function, TMetaReader& R)
{
  TEMFState& s = FState;
  // WMF stores y before x. The y is read into a variable first, because building the point
  // directly would take them in the wrong order.
  const auto yx = [&] {
    const std::int16_t y = R.I16();
    return TPoint{R.I16(), y};
  };
  switch (Function) {
    case 0x001E: Flush(true, true); SaveState(); return true;
    case 0x0127: Flush(true, true); RestoreState(); return true;
    case 0x0102: s.BkMode = R.U16(); return true;
    case 0x0106: {
      const std::uint16_t mode = R.U16();
      if (mode == 1 || mode == 2) s.Winding = mode == 2;
      return true;
    }
    // WMF numbers its objects from 0, while SelectObject counts from 1 and takes 0 for a stock
    // object. Handle 0 therefore becomes 1.
    case 0x012D: SelectObject(std::int64_t{R.U16()} + 1); return true;
    case 0x012E: SetTextAlign(R.U16(), false); return true;
    case 0x0149: s.RightToLeft = R.U32() == 1; return true;
    case 0x01F0: DeleteWMFObject(R.U16()); return true;
    case 0x0209: s.TextColor = TextColorOf(R.U32()); return true;
    case 0x020B: s.WindowOrg = yx(); return true;
    case 0x020C: s.WindowExt = yx(); return true;
    case 0x020D: s.ViewportOrg = yx(); return true;
    case 0x020E: s.ViewportExt = yx(); return true;
    // The position is also kept in FWMFMoveTo, because PlayTextOut16 adds it to the coordinates of
    // the extended text record.
    case 0x0214: FWMFPos = FWMFMoveTo = ReadWMFPoint(R); return true;
    case 0x02FA: CreateWMFPen(R); return true;
    case 0x02FB: CreateWMFFont(R); return true;
    case 0x02FC: CreateWMFBrush(R); return true;
    case 0x0416: {
      TRect r;
      // The sides come in reverse order, so the fields are filled one at a time as they are read.
      r.Bottom = R.I16();
      r.Right = R.I16();
      r.Top = R.I16();
      r.Left = R.I16();
      IntersectClip(r);
      return true;
    }
    default: return false;
  }
}

// --- state

void THtEMFImage::SaveState()
{
  // The limit bounds memory for a file that saves without restoring; a save beyond it is dropped.
  if (FSaved.size() < kMaxSavedStates) FSaved.push_back(FState);
}

void THtEMFImage::RestoreState()
{
  // A restore without a matching save leaves the current state as it is.
  if (FSaved.empty()) return;
  FState = std::move(FSaved.back());
  FSaved.pop_back();
}

// Splits the Windows alignment bits into two fields. VAlign becomes 0 for baseline, 1 for top and
// 2 for bottom; HAlign becomes 3 for left, 4 for right and 5 for centre. A value of 0x1E gives
// baseline and centre. WMF passes false, so its records leave HAlign alone.
void THtEMFImage::SetTextAlign(std::uint32_t Value, bool Horizontal)
{
  // Baseline is both bits together and contains the bottom bit, so the full mask must be tested
  // first. The same holds for centre and right below.
  if ((Value & 0x18) == 0x18)
    FState.VAlign = 0;
  else
    FState.VAlign = (Value & 0x08) != 0 ? 2 : 1;
  if (!Horizontal) return;
  if ((Value & 6) == 6)
    FState.HAlign = 5;
  else
    FState.HAlign = (Value & 2) != 0 ? 4 : 3;
}

void THtEMFImage::IntersectClip(const TRect& Rect)
{
  // An empty or inverted rectangle is ignored, so it does not wipe out the clip.
  if (Rect.Left >= Rect.Right || Rect.Top >= Rect.Bottom) return;
  TRect& c = FState.ClipRect;
  // The new rectangle is built completely from the old sides before it is assigned, so reading c
  // on the right is sound.
  c = {std::max(c.Left, Rect.Left), std::max(c.Top, Rect.Top), std::min(c.Right, Rect.Right),
       std::min(c.Bottom, Rect.Bottom)};
}

// Mode 1 resets the transform and ignores M, 2 and 3 multiply, and other values replace it with M.
void THtEMFImage::SetWorld(const THtMatrixData& M, std::int32_t Mode)
{
  THtMatrixData& world = FState.World;
  switch (Mode) {
    case 1: world.Reset(); break;
    case 2: world.Multiply(M); break;
    case 3: {
      // Modes 2 and 3 differ in the order of the operands, which matters for matrices. Here M
      // comes first, so the product is built in a copy and then stored.
      THtMatrixData res = M;
      res.Multiply(world);
      world = res;
      break;
    }
    default: world = M; break;
  }
  // The flags are derived from the elements, so they are brought up to date after whichever change
  // was made.
  world.UpdateFlags();
}

// --- objects

TEMFObject* THtEMFImage::ObjectAt(std::uint32_t Index)
{
  // The table holds what the header announced; a larger index names nothing.
  if (Index == 0 || Index > FObjectLimit) return nullptr;
  // The table grows on demand: index 5 on an empty table makes five slots and returns the last.
  // Growing may move the objects, so a pointer from an earlier call should not be kept.
  if (FObjects.size() < Index) FObjects.resize(Index);
  return &FObjects[Index - 1];
}

// WMF create records carry no index, so the slot chosen here is the handle that later records use.
// Freed slots are filled before the table grows: with only slot 1 freed, the next object takes 1.
// Returns null when the table is full.
TEMFObject* THtEMFImage::NewWMFObject()
{
  TEMFObject* o = nullptr;
  if (!FFreeWMFObjects.empty()) {
    o = &FObjects[*FFreeWMFObjects.begin()];
    FFreeWMFObjects.erase(FFreeWMFObjects.begin());
  } else if (FObjects.size() < std::min(FObjectLimit, kMaxObjects)) {
    o = &FObjects.emplace_back();
  } else {
    return nullptr;
  }
  *o = TEMFObject();
  // Set after the reset above, which would otherwise overwrite it.
  o->Used = true;
  return o;
}

void THtEMFImage::DeleteWMFObject(std::size_t Index)
{
  // An index outside the table, or a slot already freed, is ignored, so a slot is not released
  // twice.
  if (Index >= FObjects.size() || !FObjects[Index].Used) return;
  FObjects[Index].Used = false;
  FFreeWMFObjects.insert(Index);
}

void THtEMFImage::SelectObject(std::int64_t Index)
{
  // Stock objects arrive with the high bit set, which the mask removes: 0x80000005 selects stock
  // object 5.
  if (Index <= 0 || Index > 0x7FFFFFFF) {
    SelectStock(static_cast<std::uint32_t>(Index) & 0x7FFFFFFFu);
    return;
  }
  if (static_cast<std::uint64_t>(Index) > FObjects.size()) return;
  const TEMFObject& o = FObjects[static_cast<std::size_t>(Index - 1)];
  TEMFState& s = FState;
  // The fields are copied into the state, so a later change to the table or a deletion does not
  // touch what is selected. An empty slot selects nothing.
  switch (o.Kind) {
    case TEMFObject::okPen:
      s.PenColor = o.PenColor;
      s.PenWidth = o.PenWidth;
      s.PenStyle = o.PenStyle;
      s.PenHatch = o.PenHatch;
      break;
    case TEMFObject::okBrush:
      s.BrushColor = o.BrushColor;
      s.BrushHatch = o.BrushHatch;
      break;
    case TEMFObject::okFont:
      s.FontFamily = o.FontFamily;
      s.FontHeight = o.FontHeight;
      s.FontStyle = o.FontStyle;
      s.FontCharset = o.FontCharset;
      s.TextAngle = o.TextAngle;
      break;
    default: break;
  }
}

void THtEMFImage::SelectStock(std::uint32_t Index)
{
  // The position is the Windows stock number: white, light grey, grey, dark grey, black and the
  // null brush. The null brush is colour 0, as in CreateBrush.
  static constexpr std::uint32_t kBrushes[] = {0xFFFFFFFFu, 0xFFAAAAAAu, 0xFF808080u, 0xFF666666u, 0xFF000000u, 0};
  TEMFState& s = FState;
  if (Index < std::size(kBrushes)) {
    s.BrushColor = kBrushes[Index];
  } else if (Index == 6 || Index == 7) {
    s.PenColor = Index == 6 ? 0xFFFFFFFFu : 0xFF000000u;
    s.PenWidth = 1;
    s.PenHatch = -1;
  } else if (Index == 8) {
    s.PenColor = 0;
    s.PenWidth = 0;
  }
  s.BrushHatch = -1;
}

namespace {

// Makes the slot a pen of the colour; false when the slot is missing or the
// negative width makes it a clear pen, which takes nothing more.
bool ResetPen(TEMFObject* o, std::uint32_t Color, std::int32_t Width)
{
  if (!o) return false;
  *o = TEMFObject();
  o->Kind = TEMFObject::okPen;
  o->PenColor = OpaqueFromColorRef(Color);
  if (Width >= 0) return true;
  o->PenStyle = hpsClear;
  return false;
}

}  // namespace

void THtEMFImage::CreatePen(TMetaReader& R)
{
  TEMFObject* o = ObjectAt(R.U32());
  const std::uint32_t style = R.U32();
  const std::int32_t width = R.I32();
  // The pen width is stored as a point of which only x counts; this steps over y.
  R.Skip(4);
  const std::uint32_t color = R.U32();
  // The record is read whether or not the slot exists, and ResetPen sorts out a missing slot or a
  // negative width before the pointer is used.
  if (!ResetPen(o, color, width)) return;
  o->PenWidth = static_cast<float>(width);
  if (IsPenStyle(style)) o->PenStyle = static_cast<THtPenStyle>(style);
}

void THtEMFImage::ExtCreatePen(TMetaReader& R)
{
  TEMFObject* o = ObjectAt(R.U32());
  // Steps over the offsets and sizes of the brush bitmap.
  R.Skip(16);
  const std::uint32_t style = R.U32();
  const std::int32_t width = R.I32();
  const std::uint32_t brushStyle = R.U32();
  const std::uint32_t color = R.U32();
  const std::int32_t hatch = R.I32();
  if (!ResetPen(o, color, width)) return;
  // The bit marks a geometric pen, whose width is in logical units and is scaled by the mapping in
  // force when the pen is created. Otherwise a solid pen is one unit wide and a dashed one keeps
  // its stored width.
  if ((style & 0x10000) != 0)
    o->PenWidth = LogicalToPixels(FState, width);
  else
    o->PenWidth = (style & 0x10007) == 0 ? 1.0f : static_cast<float>(width);
  const std::uint32_t dash = style & 7;
  // Dash values 1 to 5 are taken over; 0, 6 and 7 draw as solid.
  o->PenStyle = dash >= 1 && dash <= 5 ? static_cast<THtPenStyle>(dash) : hpsSolid;
  o->PenHatch = brushStyle == 2 ? hatch : -1;
}

void THtEMFImage::CreateBrush(TMetaReader& R)
{
  TEMFObject* o = ObjectAt(R.U32());
  const std::uint32_t style = R.U32();
  const std::uint32_t color = R.U32();
  const std::int32_t hatch = R.I32();
  if (!o) return;
  *o = TEMFObject();
  o->Kind = TEMFObject::okBrush;
  // Style 1 is the null brush, held as colour 0 without alpha. Style 2 is the hatched one, the
  // only style whose hatch is kept.
  o->BrushColor = style == 1 ? 0 : OpaqueFromColorRef(color);
  if (style == 2) o->BrushHatch = hatch;
}

void THtEMFImage::CreateFont(TMetaReader& R)
{
  TEMFObject* o = ObjectAt(R.U32());
  const std::int32_t height = R.I32();
  R.Skip(8);
  const std::int32_t orientation = R.I32();
  const std::int32_t weight = R.I32();
  const std::uint8_t italic = R.U8(), underline = R.U8(), strikeOut = R.U8();
  R.Skip(5);
  String family;
  // The name field holds 32 UTF-16 units and may fill them without a terminator. In a short record
  // the missing units read as 0 and end the name too.
  for (int i = 0; i < 32; ++i) {
    const char16_t c = R.U16();
    if (c == 0) break;
    family += c;
  }
  if (!o) return;
  *o = TEMFObject();
  o->Kind = TEMFObject::okFont;
  o->FontFamily = std::move(family);
  // Widened to double first, because the lowest 32-bit integer has no positive counterpart.
  o->FontHeight = static_cast<float>(std::fabs(static_cast<double>(height)));
  o->FontCharset = 1;
  // The bits are those WriteText tests. Weight 700 with italic gives 3.
  o->FontStyle = static_cast<std::uint8_t>((weight > 400 ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0) |
                                           (strikeOut ? 8 : 0));
  // Windows gives the angle in tenths of a degree, so 900 becomes 90.
  o->TextAngle = orientation / 10.0f;
}

void THtEMFImage::CreateWMFPen(TMetaReader& R)
{
  const std::uint16_t style = R.U16();
  const std::int16_t width = R.I16();
  R.Skip(2);
  const std::uint32_t color = R.U32();
  // The slot is taken only after the fields are read, and a full table drops the pen.
  TEMFObject* o = NewWMFObject();
  if (!o) return;
  o->Kind = TEMFObject::okPen;
  o->PenColor = OpaqueFromColorRef(color);
  o->PenWidth = width;
  if (IsPenStyle(style)) o->PenStyle = static_cast<THtPenStyle>(style);
}

void THtEMFImage::CreateWMFBrush(TMetaReader& R)
{
  const std::uint16_t style = R.U16();
  const std::uint32_t color = R.U32();
  TEMFObject* o = NewWMFObject();
  if (!o) return;
  o->Kind = TEMFObject::okBrush;
  o->BrushColor = style == 1 ? 0 : OpaqueFromColorRef(color);
}

void THtEMFImage::CreateWMFFont(TMetaReader& R)
{
  const std::int16_t height = R.I16();
  R.Skip(4);
  const std::int16_t orientation = R.I16();
  const std::int16_t weight = R.I16();
  const std::uint8_t italic = R.U8(), underline = R.U8(), strikeOut = R.U8(), charset = R.U8();
  R.Skip(4);
  std::string face(R.Bytes(32));
  // The face name ends at its first zero byte; without one the whole field is used.
  face = face.substr(0, face.find('\0'));
  TEMFObject* o = NewWMFObject();
  if (!o) return;
  o->Kind = TEMFObject::okFont;
  o->FontFamily = qvx::DecodeText(face, 1252);
  // The sign is kept, unlike in CreateFont, because PlayTextOut16 scales a negative height and
  // uses a positive one as it stands.
  o->FontHeight = height;
  o->FontCharset = charset;
  o->FontStyle = static_cast<std::uint8_t>((weight > 400 ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0) |
                                           (strikeOut ? 8 : 0));
  o->TextAngle = orientation / 10.0f;
}

}  // namespace html
