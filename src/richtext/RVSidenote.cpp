// Side notes and text boxes: their box, their RVF properties and their RTF shapes.
#include "richtext/RVSidenote.h"

#include <cmath>

#include "Common/xStreams.h"
#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVTextFile.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVRTFWriter.h"

namespace richtext {

namespace {

// RecalcCounters keeps one running number per name, so these two names let side notes and text
// boxes count independently of each other.
constexpr const char16_t* kSidenoteSeqName = u"@Sidenote@";
constexpr const char16_t* kTextBoxSeqName = u"@TextBox@";
// A box of automatic height counts as 100 standard pixels (15 twips each) high.
constexpr int kAutoHeightTwips = 100 * 15;

// Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double Value) { return static_cast<int>(std::nearbyint(Value)); }

// One property group of an RTF shape; posh with 0 gives "{\sp{\sn posh}{\sv 0}}". The name is
// written unescaped, so it must be plain text without braces or backslashes.
std::string ShapeProperty(const char* Name, long long Value)
{
  return std::string("{\\sp{\\sn ") + Name + "}{\\sv " + std::to_string(Value) + "}}";
}

// The \sp groups of the box: insets, relative sizes, layout, position, fill, line, text anchoring.
std::string ShapeProperties(const TRVBoxProperties& Box, const TRVBoxPosition& Pos, const TRVStyle& Style)
{
  // The insets are held in the style's units, while shape properties take lengths in EMU, so each
  // one is converted.
  const TRVRect& insets = Box.Background.BorderOffsets;
  std::string out = ShapeProperty("dxTextLeft", Style.GetAsEMU(insets.Left)) +
                    ShapeProperty("dyTextTop", Style.GetAsEMU(insets.Top)) +
                    ShapeProperty("dxTextRight", Style.GetAsEMU(insets.Right)) +
                    ShapeProperty("dyTextBottom", Style.GetAsEMU(insets.Bottom));
  // Indexed by the width and height types; the absolute types come first.
  static constexpr int kSizeRelH[] = {0, 1, 0, 2, 3, 4, 5};
  // Both tables depend on the order of the enum values, so a type added or moved there needs its
  // entry here.
  static constexpr int kSizeRelV[] = {0, 1, 0, 2, 3};
  // An absolute width is left to the \shpleft and \shpright pair that SaveRTF writes. A relative
  // one is stored as a share and divided by 100, so 12345 becomes 123.
  if (Box.WidthType != rvbwtAbsolute)
    out += ShapeProperty("sizerelh", kSizeRelH[Box.WidthType]) + ShapeProperty("pctHoriz", RoundHalfEven(Box.Width / 100.0));
  if (Box.HeightType == rvbhtAuto) out += ShapeProperty("fFitShapeToText", 1);
  else if (Box.HeightType != rvbhtAbsolute)
    out += ShapeProperty("sizerelv", kSizeRelV[Box.HeightType]) + ShapeProperty("pctVert", RoundHalfEven(Box.Height / 100.0));

  // Also indexed by enum order, here by the horizontal and vertical anchors.
  static constexpr int kPosRelH[] = {3, 1, 0, 4, 5, 6, 7};
  static constexpr int kPosRelV[] = {3, 2, 1, 0, 4, 5};
  int posRelV = kPosRelV[Pos.VerticalAnchor];
  // A box aligned to its paragraph, rather than offset from it, is written with 3 in place of the
  // table's value.
  if (Pos.VerticalAnchor == rvvanParagraph && Pos.VerticalPositionKind == rvfpkAlignment) posRelV = 3;
  out += ShapeProperty("fLayoutInCell", Pos.RelativeToCell ? 1 : 0) +
         ShapeProperty("fBehindDocument", Pos.PositionInText == rvpitBelowText ? 1 : 0) +
         ShapeProperty("posrelh", kPosRelH[Pos.HorizontalAnchor]) + ShapeProperty("posrelv", posRelV);

  // In posh, 0 means that the offset counts, so the alignments are shifted up by one: the
  // alignment with value 0 is written as 1. A percentage position is written for every anchor but
  // a character, which has no width to take a share of.
  if (Pos.HorizontalPositionKind == rvfpkAlignment) out += ShapeProperty("posh", Pos.HorizontalAlignment + 1);
  else if (Pos.HorizontalPositionKind == rvfpkAbsPosition) out += ShapeProperty("posh", 0);
  else if (Pos.HorizontalAnchor != rvhanCharacter)
    out += ShapeProperty("pctHorizPos", RoundHalfEven(Pos.HorizontalOffset / 100.0));
  // Percentages are written only for these four anchors; with a line or paragraph anchor a
  // percentage position adds no property.
  const bool pageLikeV = Pos.VerticalAnchor == rvvanPage || Pos.VerticalAnchor == rvvanMainTextArea ||
                         Pos.VerticalAnchor == rvvanTopMargin || Pos.VerticalAnchor == rvvanBottomMargin;
  if (Pos.VerticalPositionKind == rvfpkAlignment) out += ShapeProperty("posv", Pos.VerticalAlignment + 1);
  else if (Pos.VerticalPositionKind == rvfpkAbsPosition) out += ShapeProperty("posv", 0);
  else if (pageLikeV) out += ShapeProperty("pctVertPos", RoundHalfEven(Pos.VerticalOffset / 100.0));

  // clNone is no real colour, so it must not reach ColorToRGB; an unfilled box gets the flag
  // alone.
  if (Box.Background.Color == clNone) out += ShapeProperty("fFilled", 0);
  else out += ShapeProperty("fFilled", 1) + ShapeProperty("fillColor", ColorToRGB(Box.Background.Color));

  const TRVBorder& border = Box.Border;
  static constexpr int kLineStyles[] = {0, 0, 1, 4, 3, 2};
  // A line needs a style, a positive width and a colour. If one is missing, fLine is written as 0
  // explicitly instead of being left to the reader's default. The width comes from GetTotalWidth,
  // not from Width alone.
  if (border.Style != rvbNone && border.Width > 0 && border.Color != clNone)
    out += ShapeProperty("fLine", 1) + ShapeProperty("lineStyle", kLineStyles[border.Style]) +
           ShapeProperty("lineColor", ColorToRGB(border.Color)) +
           ShapeProperty("lineWidth", Style.GetAsEMU(border.GetTotalWidth()));
  else out += ShapeProperty("fLine", 0);
  return out + ShapeProperty("anchorText", Box.VAlign == rvbvaCenter ? 1 : Box.VAlign == rvbvaBottom ? 2 : 0);
}

}  // namespace

// The text box class also builds on this constructor, passing its own style number and sequence
// name.
TRVSidenoteItemInfo::TRVSidenoteItemInfo(TCustomRVData* RVData, int AStyleNo, const String& ASeqName)
  : TCustomRVNoteItemInfo(RVData, AStyleNo, ASeqName)
{
}

TRVSidenoteItemInfo::TRVSidenoteItemInfo(TCustomRVData* RVData)
  : TRVSidenoteItemInfo(RVData, rvsSidenote, kSidenoteSeqName)
{
}

TRVSidenoteItemInfo::TRVSidenoteItemInfo(TCustomRVData* RVData, int ATextStyleNo, int AStartFrom, bool AReset)
  : TRVSidenoteItemInfo(RVData)
{
  // Runs after the delegated constructor, when the item already has its style number and sequence
  // name.
  InitSequence(ATextStyleNo, AStartFrom, AReset);
}

void TRVSidenoteItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  // A text box is a side note by inheritance, so the box and position are copied between the two
  // kinds in either direction.
  if (auto* s = dynamic_cast<const TRVSidenoteItemInfo*>(&Source)) {
    SetBoxProperties(s->BoxProperties);
    SetBoxPosition(s->BoxPosition);
  }
  TCustomRVNoteItemInfo::Assign(Source);
}

TColor TRVSidenoteItemInfo::GetSubDocColor() const
{
  return BoxProperties.Background.Color == clNone ? TCustomRVNoteItemInfo::GetSubDocColor()
                                                   : BoxProperties.Background.Color;
}

bool TRVSidenoteItemInfo::SetExtraIntPropertyEx(int Prop, int Value)
{
  // The first part that knows the property takes it and the rest are not asked. A property number
  // used by both the box and the position would therefore reach only the box, so their numbers
  // must not overlap.
  return BoxProperties.SetExtraIntPropertyEx(Prop, Value) || BoxPosition.SetExtraIntPropertyEx(Prop, Value) ||
         TCustomRVNoteItemInfo::SetExtraIntPropertyEx(Prop, Value);
}

bool TRVSidenoteItemInfo::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  return BoxProperties.GetExtraIntPropertyEx(Prop, Value) || BoxPosition.GetExtraIntPropertyEx(Prop, Value) ||
         TCustomRVNoteItemInfo::GetExtraIntPropertyEx(Prop, Value);
}

bool TRVSidenoteItemInfo::SetExtraCustomProperty(const std::string& Name, const String& Value)
{
  return BoxProperties.SetExtraCustomProperty(Name, Value) || BoxPosition.SetExtraCustomProperty(Name, Value) ||
         TCustomRVNoteItemInfo::SetExtraCustomProperty(Name, Value);
}

int TRVSidenoteItemInfo::GetRVFExtraPropertyCount() const
{
  // The number must match what SaveRVFExtraProperties writes, since SaveRVF puts it into the item
  // header before the lines themselves. Whatever is added to one of the two methods has to be
  // added to the other.
  return TCustomRVNoteItemInfo::GetRVFExtraPropertyCount() + BoxProperties.GetChangedPropertyCount() +
         BoxPosition.GetChangedPropertyCount();
}

void TRVSidenoteItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  TCustomRVNoteItemInfo::SaveRVFExtraProperties(Stream);
  BoxProperties.SaveRVFExtraProperties(Stream);
  BoxPosition.SaveRVFExtraProperties(Stream);
}

void TRVSidenoteItemInfo::ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool Recursive)
{
  // The base class and both property sets must all be converted with the same pair of units, or
  // the box would no longer fit its own position and contents.
  TCustomRVNoteItemInfo::ConvertToDifferentUnits(Style, OldUnits, NewUnits, Recursive);
  const auto oldUnits = static_cast<TRVStyleUnits>(OldUnits), newUnits = static_cast<TRVStyleUnits>(NewUnits);
  BoxProperties.ConvertToDifferentUnits(Style, oldUnits, newUnits);
  BoxPosition.ConvertToDifferentUnits(Style, oldUnits, newUnits);
}

void TRVSidenoteItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent,
                                  TRVRTFDocType DocType, TRVRTFSavingData& SavingData, int Level, int ItemNo)
{
  // Shapes are not written inside notes or the document types ordered after them, so the order of
  // that enum matters here.
  if (DocType >= rvrtfdtNote) return;
  const TRVStyle& style = *RVData.GetRVStyle();
  // Only a side note has a visible number in the text. It is written as a SEQ field inside a
  // bookmark, so that references can point to it, and the shape follows. A text box goes straight
  // to its shape.
  if (GetNoteType() == rvntSidenote) {
    const std::string bookmark = HTMLAnchorName(RVData);
    Stream.WriteBytes("{\\*\\bkmkstart " + bookmark + "}");
    TRVSeqItemInfo::SaveRTF(Stream, RVData, HiddenParent, DocType, SavingData, Level, ItemNo);
    Stream.WriteBytes("{\\*\\bkmkend " + bookmark + "}");
  }
  const TRVBoxProperties& box = BoxProperties;
  const TRVBoxPosition& pos = BoxPosition;
  // The shape's frame is given in twips. Offsets and sizes that are relative or aligned count as 0
  // here, and ShapeProperties describes them instead.
  const int left = pos.HorizontalPositionKind == rvfpkAbsPosition ? style.GetAsTwips(pos.HorizontalOffset) : 0;
  const int top = pos.VerticalPositionKind == rvfpkAbsPosition ? style.GetAsTwips(pos.VerticalOffset) : 0;
  const int width = box.WidthType == rvbwtAbsolute ? style.GetAsTwips(box.Width) : 0;
  const int height = box.HeightType == rvbhtAbsolute ? style.GetAsTwips(box.Height)
                     : box.HeightType == rvbhtAuto   ? kAutoHeightTwips
                                                     : 0;
  std::string out = "{\\shp{\\*\\shpinst\\shpleft" + std::to_string(left);
  // The right edge is left plus width: left 720 and width 2880 give \shpright3600. A relative
  // width leaves the edge out, as a relative height does with the bottom. An automatic height at
  // top 0 gives \shpbottom1500.
  if (width > 0) out += "\\shpright" + std::to_string(left + width);
  out += "\\shptop" + std::to_string(top);
  if (height > 0) out += "\\shpbottom" + std::to_string(top + height);
  out += DocType == rvrtfdtHeaderFooter ? "\\shpfhdr1" : "\\shpfhdr0";
  out += pos.HorizontalAnchor == rvhanPage || pos.HorizontalAnchor == rvhanLeftMargin ? "\\shpbxpage" : "\\shpbxcolumn";
  // Makes readers that know the posrelh property use it instead of the coarser anchor word before
  // it, which remains for older readers. \shpbyignore does the same for the vertical anchor.
  out += "\\shpbxignore";
  switch (pos.VerticalAnchor) {
    case rvvanLine:
    case rvvanParagraph: out += "\\shpbypara"; break;
    case rvvanMainTextArea: out += "\\shpbymargin"; break;
    default: out += "\\shpbypage"; break;
  }
  out += "\\shpbyignore";
  // One \shpfblwtxt with its value: a second one would override the first.
  out += std::string("\\shpwr3\\shpfblwtxt") + (pos.PositionInText == rvpitBelowText ? "1" : "0");
  out += ShapeProperty("shapeType", 202) + ShapeProperties(box, pos, style) + "{\\shptxt ";
  // The document below writes directly to the stream, so the opening of the shape has to be there
  // first.
  Stream.WriteBytes(out);
  SaveRTFToStream(Document(), Stream, 0, clNone, SavingData, GetSubDocRTFDocType(), false,
                  IsHiddenIn(RVData, ItemNo, HiddenParent));
  // The braces close \shptxt and \shpinst, then an empty \shprslt follows, and the last one closes
  // \shp. They have to balance the groups opened in out above, or the rest of the file would be
  // read as part of the shape.
  Stream.WriteBytes("\\par}}{\\shprslt}}");
}

String TRVSidenoteItemInfo::AsText(TCustomRVData&, int, const TRVTextSavingData& SaveData) const
{
  const String text = NoteDocumentText(Document(), SaveData);
  // A side note follows the text it belongs to and is set off by a space, which a text box does
  // not get.
  return GetNoteType() == rvntTextBox ? u"[" + text + u"]" : u" [" + text + u"]";
}

void TRVTextBoxItemInfo::SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int)
{
  String text = NoteDocumentText(Document(), {});
  // A box's text ends with its last paragraph, not with an empty line.
  while (text.size() >= 2 && text.ends_with(u"\r\n")) text.resize(text.size() - 2);
  text = u"[" + text + u"]";
  const TRVCodePage codePage = RVData.GetDefaultCodePage();
  const auto line = [&](std::size_t Start, std::size_t End) {
    // Each piece is escaped before it is encoded for the code page, and the line break tags are
    // added outside this step so that they stay markup.
    Out += SavingData.EncodeHTMLTextCP(HtmlEscapeUnicode(StringView(text).substr(Start, End - Start)), codePage);
  };
  std::size_t start = 0;
  // A contents text of "a", a line break, "b" and a final line break becomes "[a<br>b]". The step
  // of 2 skips both characters of the break, and the piece after the last break is written after
  // the loop.
  for (std::size_t end = text.find(u"\r\n"); end != String::npos; end = text.find(u"\r\n", start)) {
    line(start, end);
    Out += "<br" + SavingData.EndingSlash() + ">";
    start = end + 2;
  }
  line(start, text.size());
}

TRVTextBoxItemInfo::TRVTextBoxItemInfo(TCustomRVData* RVData) : TRVSidenoteItemInfo(RVData, rvsTextBox, kTextBoxSeqName)
{
  Text = u"?";
}

TRVTextBoxItemInfo::TRVTextBoxItemInfo(TCustomRVData* RVData, int, int AStartFrom, bool AReset)
  : TRVTextBoxItemInfo(RVData)
{
  // The text style argument is accepted so that the parameters match those of a side note, but it
  // is ignored and style 0 is used.
  InitSequence(0, AStartFrom, AReset);
}

bool TRVTextBoxItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  // These two properties are always on for a text box; the base class answers for the rest.
  return Prop == rvbpDocXOnlyBeforeAfter || Prop == rvbpPlaceholder || TRVSidenoteItemInfo::GetBoolValue(Prop);
}

void RegisterSidenoteItems()
{
  RegisterItemTypeClass(rvsSidenote, RVCreateItem<TRVSidenoteItemInfo>);
  RegisterItemTypeClass(rvsTextBox, RVCreateItem<TRVTextBoxItemInfo>);
}

void UnregisterSidenoteItems()
{
  // Entries are removed by creator function, in the reverse of the order in which they were
  // registered.
  UnregisterItemTypeClass(RVCreateItem<TRVTextBoxItemInfo>);
  UnregisterItemTypeClass(RVCreateItem<TRVSidenoteItemInfo>);
}

}  // namespace richtext
