// The drawing layer of the binary Word HTML writer: inline pictures, text
// boxes and floating shapes at their anchor characters.
#include <algorithm>

#include "Common/xBase64.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/dom/htColors.h"
#include "import/base/htWordHelpers.h"
#include "import/htWordDocument.h"
#include "import/htWordWriter.h"
#include "import/metafile/htEMFImage.h"

namespace html {

namespace {

// Turns the pictures, text boxes and floating shapes behind a character of a binary Word file into
// nodes under CurrentNode. An inline picture is parsed from the data stream: its shape is drawn
// first, then the picture itself through WritePicture. WriteDrawnObject chooses by character
// position between a text box, whose text goes back through the writer's own range output, and a
// floating shape. Pictures and inline shapes are charged to a budget held by FDoc.
constexpr std::uint16_t kPictureLocation = 0x6A03;
constexpr std::uint16_t kFData = 0x0806;
constexpr std::uint16_t kFSpec = 0x0855;
constexpr std::size_t kPicfSize = 68;
constexpr std::uint16_t kShapeFileMapping = 0x0066;
constexpr std::uint16_t kSpContainer = 0xF004;
constexpr std::uint16_t kFBSE = 0xF007;
// Floating shapes whose left edge lies past this float right.
constexpr std::int64_t kFloatRightFrom = 200;

String Int(std::int64_t Value)
{
  return qvx::IntToStr(Value);
}

String Px(std::int64_t Value)
{
  return Int(Value) + u"px";
}

// Twips as px, within the shapes' coordinate range.
int TwipsPx(std::int32_t Twips)
{
  return static_cast<int>(std::clamp<std::int64_t>(TwipsToPixels(Twips), -TOfficeArtShape::kMaxCoordinate,
                                                   TOfficeArtShape::kMaxCoordinate));
}

bool AnchoredToPage(const TOfficeArtShape& Shape)
{
  const TShapeVPositionAnchor anchor = Shape.VPositionAnchor();
  return anchor == TShapeVPositionAnchor::vaPage || anchor == TShapeVPositionAnchor::vaTopMargin;
}

// The picture as a data URL; the type name lower-cased as MIME types are.
String PictureDataURL(const TOfficeArtPicture& Picture)
{
  const std::string_view raw(reinterpret_cast<const char*>(Picture.Bytes.data()), Picture.Bytes.size());
  return u"data:image/" + qvx::AsciiLower(Picture.Kind) + u";base64," + qvx::Utf8ToString(qvx::EncodeBase64(raw));
}

}  // namespace

// Adds the markup under CurrentNode, which has to be a THtmlNode because the cast does not check
// it. Blank markup adds nothing, so callers may pass on an empty rendering.
void TWordHtmlWriter::AddRawHTML(StringView Html)
{
  if (!qvx::Trim(Html).empty()) static_cast<THtmlNode*>(CurrentNode)->AddHTML(Html);
}

bool TWordHtmlWriter::InShapeField() const
{
  return std::any_of(FieldStack.begin(), FieldStack.end(),
                     [](const TWordFieldItem& f) { return qvx::Trim(f.Instruction).starts_with(u"SHAPE"); });
}

// The run's location property is an offset into the data stream, where a 68-byte header, an
// optional name, a shape container and a store entry follow one another. A missing or short part
// ends the method, but a shape already written stays.
void TWordHtmlWriter::WriteInlinePicture()
{
  if (!FRunProperties || PropertyFlag(*FRunProperties, kFData)) return;
  const TWordProperty* location = FindProperty(*FRunProperties, kPictureLocation);
  // Once the picture budget is spent, no more pictures are read.
  if (!location || FDoc.PictureBytesLeft <= 0) return;
  qvx::TMemoryStream& data = FDoc.DataStreamRef();
  const std::int64_t start = OperandDWord(*location);
  if (start + static_cast<std::int64_t>(kPicfSize) > data.Size()) return;
  const RawByteString picf = WordSlice(data.Data(), static_cast<std::size_t>(start), kPicfSize);
  const std::int64_t end = std::min<std::int64_t>(data.Size(), start + WordLE32(picf, 0));
  std::int64_t at = start + static_cast<std::int64_t>(kPicfSize);
  // With this mapping a name stands before the shape: one length byte, then that many bytes. For
  // start 1000 and length 5 the shape begins at 1068 + 1 + 5 = 1074.
  if (WordLE16(picf, 6) == kShapeFileMapping) at += 1 + WordByte(data.Data(), static_cast<std::size_t>(at));
  data.SetPosition(std::min(at, data.Size()));
  TOfficeArtRecordHeader h;
  if (data.Position() + 8 > end || !ReadOfficeArtHeader(data, h) || h.Type != kSpContainer) return;
  const std::int64_t shapeEnd = std::min(OfficeArtBodyEnd(data, h), end);
  // Every picture character may name the same shape again: its bytes are
  // charged to the picture budget as a picture's are.
  if (!FDoc.ChargePicture(shapeEnd - data.Position())) return;
  auto owned = std::make_unique<TOfficeArtShape>(&FDoc, false);
  TOfficeArtShape& shape = *owned;
  shape.LoadFromStream(data, shapeEnd);
  // FDoc owns the shape from here on. The reference stays valid because moving the pointer does
  // not move the object, whose Properties are needed again for the picture's box.
  FDoc.Shapes.push_back(std::move(owned));
  FDoc.StorePicturesOff = true;
  const String shapeHtml = shape.AsHTML(FDoc.PatternCounter, std::nullopt, u"position: absolute;");
  FDoc.StorePicturesOff = false;
  if (!qvx::Trim(shapeHtml).empty()) {
    Open(u"div")->SetAttribute(u"style", u"position: relative");
    AddRawHTML(shapeHtml);
    Close();
  }
  // The store entry begins where the shape ends, wherever loading and drawing left the stream.
  data.SetPosition(shapeEnd);
  if (data.Position() + 8 > end || !ReadOfficeArtHeader(data, h) || h.Type != kFBSE) return;
  const TWordPicture where{&data, data.Position()};
  TOfficeArtStoreEntry entry;
  if (!ReadOfficeArtStoreEntry(data, entry)) return;
  const TWordPictureBox box =
      InlinePictureBox(static_cast<std::int16_t>(WordLE16(picf, 28)), static_cast<std::int16_t>(WordLE16(picf, 30)),
                       WordLE16(picf, 32), WordLE16(picf, 34), shape.Properties);
  TOfficeArtPicture picture;
  ReadOfficeArtRecord(entry, data, picture);
  if (picture.Bytes.empty()) return;
  // The name carries the index the picture is about to get in InlinePictures, so it is built
  // before the push: the first is P0.
  const String name = u"P" + Int(static_cast<std::int64_t>(FDoc.InlinePictures.size()));
  FDoc.InlinePictures.push_back(where);
  WritePicture(picture, box, name);
}

// The charge comes first, so a refused picture writes nothing at all. Metafiles become inline
// markup even when GetImages is off; other kinds become an img element.
void TWordHtmlWriter::WritePicture(const TOfficeArtPicture& Picture, const TWordPictureBox& Box, StringView Name)
{
  if (!FDoc.ChargePicture(static_cast<std::int64_t>(Picture.Bytes.size()))) return;
  if (Picture.Kind == u"EMF" || Picture.Kind == u"WMF") {
    const TRect rect{0, 0, static_cast<int>(Box.Width), static_cast<int>(Box.Height)};
    AddRawHTML(MetafileToHTML(RawByteString(Picture.Bytes.begin(), Picture.Bytes.end()), rect, {}, false));
    return;
  }
  if (!FDoc.GetImages()) return;
  const TRect& crop = Box.Crop;
  const bool cropped = crop != TRect{};
  // A cropped picture shows through a clipping div of the box's size, with the img larger and
  // shifted. For width 100 and crops of 10 left and 20 right, the img is 130 wide at left -10px.
  if (cropped)
    Open(u"div")->SetAttribute(u"style", u"position:relative;display:inline-block;overflow:hidden;width:" +
                                             Px(Box.Width) + u";height:" + Px(Box.Height) + u";");
  THtNode* img = Open(u"img");
  if (cropped)
    img->SetAttribute(
        u"style", u"position:absolute;left:" + Px(-std::int64_t{crop.Left}) + u";top:" + Px(-std::int64_t{crop.Top}));
  img->SetAttribute(u"width", Int(Box.Width + crop.Left + crop.Right));
  img->SetAttribute(u"height", Int(Box.Height + crop.Top + crop.Bottom));
  if (FDoc.EmbedImages || Name.empty()) {
    img->SetAttribute(u"src", PictureDataURL(Picture));
  } else {
    img->SetAttribute(u"loading", u"lazy");
    img->SetAttribute(u"src", FDoc.ImagePrefix + String(Name));
  }
  Close();
  if (cropped) Close();
}

// A text box at the position wins over a floating shape and needs no run properties. Inside a text
// box no other is opened, which keeps WriteTextBox from re-entering itself through WriteCpRange;
// the character is then tried as a floating shape.
void TWordHtmlWriter::WriteDrawnObject(std::int32_t Cp)
{
  if (const TWordTextBox* box = FDoc.TextBoxAt(Cp); box && !FInTextBox) {
    WriteTextBox(*box);
    return;
  }
  if (!FRunProperties || !PropertyFlag(*FRunProperties, kFSpec)) return;
  if (const TWordFloatPic* anchor = FDoc.FloatPicAt(Cp)) WriteFloatingShape(*anchor);
}

// Returns whether a shape with the box's id was found. Without one the box and its text are still
// written, but with no border and no page anchoring.
bool TWordHtmlWriter::WriteTextBox(const TWordTextBox& Box)
{
  TCSSStyleSet style;
  style.SetValue(u"display", u"inline-block");
  style.SetValue(u"resize", u"both");
  style.SetValue(u"draggable", u"true");
  style.SetValue(u"width", Px(std::int64_t{TwipsPx(Box.Right)} - TwipsPx(Box.Left)));
  style.SetValue(u"height", Px(std::int64_t{TwipsPx(Box.Bottom)} - TwipsPx(Box.Top)));
  const TWordSection* page = FDoc.Sections.empty() ? nullptr : &FDoc.Sections.front();
  // Footer boxes are placed by the first section's measures. The page anchoring below leaves
  // footers out, so the two never set the position of the same box.
  if (InFooter && page) {
    style.SetValue(u"position", u"absolute");
    style.SetValue(u"top", Px(std::int64_t{TwipsPx(Box.Top)} + page->FooterDistance + page->Bottom - page->PageHeight));
    style.SetValue(u"left", Px(std::int64_t{TwipsPx(Box.Left)} + page->Left));
  }
  const TOfficeArtShape* shape = FDoc.FindShape(Box.ShapeId);
  if (shape) {
    if (!InFooter && AnchoredToPage(*shape)) {
      style.SetValue(u"display", u"");
      style.SetValue(u"position", u"absolute");
      style.SetValue(u"top", Px(std::int64_t{TwipsPx(Box.Top)} - FDoc.Margins[1]));
      style.SetValue(u"left", Px(TwipsPx(Box.Left)));
    }
    const std::uint32_t color = OfficeArtLineColor(shape->Properties);
    // Colour 0 gives a border only if a line style is present too; any other colour is enough by
    // itself.
    if (color != 0 || !OfficeArtLineStyle(shape->Properties).empty())
      style.SetValue(u"border", u"solid #" + ColorToHex6(OfficeColorToARGB(color & 0xFFFFFF)) + u" 1px");
  }
  THtNode* div = Open(u"div");
  div->SetAttribute(u"style", style.AsString());
  // The inner text runs on the same writer state, so the outer run's properties are put back
  // afterwards, and CurrentNode returns to div so that Close ends this box even if the text left
  // nodes open.
  const TWordPropertyList* const runProperties = FRunProperties;
  FInTextBox = true;
  WriteCpRange(Box.CpFirst, Box.CpLast);
  FInTextBox = false;
  FRunProperties = runProperties;
  CurrentNode = div;
  Close();
  return shape != nullptr;
}

void TWordHtmlWriter::WriteFloatingShape(const TWordFloatPic& Anchor)
{
  TOfficeArtShape* shape = FDoc.FindShape(Anchor.ShapeId);
  // The insert fails for a shape drawn before, so a second anchor naming it writes nothing.
  if (!shape || !FDrawnShapes.insert(shape).second) return;
  TRect rect{TwipsPx(Anchor.Left), TwipsPx(Anchor.Top), TwipsPx(Anchor.Right), TwipsPx(Anchor.Bottom)};
  const bool inShapeField = InShapeField();
  // Wrap 3 leaves the text to run on as if the shape were not there, hence the absolute position.
  // In a SHAPE field it takes the inline-block case below instead.
  if (Anchor.Wrap == 3 && !inShapeField) {
    if (AnchoredToPage(*shape)) {
      rect.Top -= FDoc.Margins[1];
      rect.Bottom -= FDoc.Margins[1];
      AddRawHTML(shape->AsHTML(FDoc.PatternCounter, rect, u"position: absolute;"));
      return;
    }
    Open(u"div")->SetAttribute(u"style", u"position:relative");
    AddRawHTML(shape->AsHTML(FDoc.PatternCounter, rect, u"position: absolute;"));
    Close();
    return;
  }
  if (Anchor.Wrap == 1 || Anchor.Wrap == 3) {
    Open(u"div")->SetAttribute(u"style", u"position:relative; display: inline-block;");
    AddRawHTML(shape->AsHTML(FDoc.PatternCounter, rect, u"position: relative;"));
    Close();
    return;
  }
  String style = rect.Left <= kFloatRightFrom ? u"float: left;margin: 10px;" : u"float: right;margin: 10px;";
  style += Anchor.WrapSide == 3   ? u"clear: both;"
           : Anchor.WrapSide == 1 ? u"clear: left;"
           : Anchor.WrapSide == 2 ? u"clear: right;"
                                  : u"";
  Open(u"div")->SetAttribute(u"style", style);
  // The float settles the horizontal place, so only the width is kept: left 250 and right 400
  // become 0 and 150.
  rect = {0, rect.Top, rect.Right - rect.Left, rect.Bottom};
  AddRawHTML(shape->AsHTML(FDoc.PatternCounter, rect, u"position: relative;"));
  Close();
}

}  // namespace html
