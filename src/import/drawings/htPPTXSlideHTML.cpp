// PPTX slides as positioned HTML blocks: backgrounds, the shapes of master,
// layout and slide, pictures (metafiles as svg, raster pictures cropped and
// faded), diagram drawings, and the layered text styles of slide text.
#include <exception>

#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/dom/htSerialize.h"
#include "import/drawings/htDrawingHTML.h"
#include "import/drawings/htPPTXDocument.h"
#include "import/metafile/htEMFImage.h"

namespace html {

namespace {

// Longest run of parts along Next that ApplyTextStyles collects. It sizes a fixed array there, so
// a longer or looping chain stops after eight parts and the farthest ones are ignored.
constexpr int kMaxChain = 8;

bool IsMetafileFormat(StringView Format)
{
  return Format == u"EMF" || Format == u"WMF";
}

// A layer as large as the slide block, for a plain colour or a CSS gradient alike. It is
// positioned absolutely, so layers added one after another cover each other instead of stacking
// down the page.
String ColorDiv(StringView Background)
{
  return u"<div style=\"position: absolute; width: 100%; height: 100%; background: " + String(Background) +
         u"\"></div>";
}

// "#rrggbb" as 0xRRGGBB; 0 for anything else.
std::uint32_t ColorValue(StringView Color)
{
  // Longer text passes too, and only the six digits after the # are read: "#ff800000" gives
  // 0xFF8000, with the alpha digits ignored.
  if (Color.size() < 7 || Color[0] != u'#') return 0;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char16_t c = Color[i];
    // Setting bit 0x20 folds A-F onto a-f, so "B" and "b" both give 11. The -1 marks any other
    // character.
    const int digit = c >= u'0' && c <= u'9'                     ? c - u'0'
                      : (c | 0x20) >= u'a' && (c | 0x20) <= u'f' ? (c | 0x20) - u'a' + 10
                                                                 : -1;
    if (digit < 0) return 0;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

// ---------------------------------------------------------------- pictures

void LoadSlidePicture(const TPPTXDocument& Document, StringView Target, RawByteString& Bytes, String& Format)
{
  // Targets are relative to the folder of the part that holds the relationship, so
  // "../media/image1.png" loses its first three characters and becomes "ppt/media/image1.png". A
  // target without leading dots is taken as relative to "ppt/" as it stands.
  String target(Target);
  if (target.starts_with(u"..")) target.erase(0, std::min<std::size_t>(3, target.size()));
  target = u"ppt/" + target;
  const String lower = qvx::AsciiLower(target);
  // The extension alone decides, compared in lower case, while the package lookup keeps the
  // spelling of the target. Every raster type is labelled PNG, and the label later becomes the
  // image type of the data URI.
  Format = lower.ends_with(u".emf") ? u"EMF" : lower.ends_with(u".wmf") ? u"WMF" : u"PNG";
  // Cleared before the early returns, so a caller that reuses its buffer gets no bytes of an
  // earlier picture. Format is already set by then and stays valid even when nothing is read.
  Bytes.clear();
  if (!Document.Package || !Document.Package->HasEntry(target)) return;
  // Raster bytes are needed only for a data URI; a linked picture is just named in the HTML.
  // Metafiles are read in both modes because they are converted to markup here.
  if (!Document.EmbedImages && !IsMetafileFormat(Format)) return;
  Bytes = Document.Package->ReadEntry(target);
}

RawByteString TPPTXDocument::GetPictureBytes(StringView Name) const
{
  // Name is a bare file name, the same form PictureToHTML writes after ImagePrefix when pictures
  // are linked instead of embedded.
  const String entry = u"ppt/media/" + String(Name);
  if (!Package || !Package->HasEntry(entry)) return {};
  return Package->ReadEntry(entry);
}

String TPPTXSlide::PictureToHTML(const THtXMLNode& Blip, const TOORelations* APictureRelations, StringView Style,
                                 int AHeight, int AWidth)
{
  // The id has a meaning only within the relations of the part the blip was read from, so the
  // caller must pass that part's own: the theme's for a theme fill, for example. Null relations or
  // an unknown id give an empty string.
  const String id = Blip.GetAttribute(u"r:embed");
  const THtXMLNode* relation = APictureRelations ? APictureRelations->NodebyAttr(u"Id", id) : nullptr;
  if (!relation) return {};
  const String target = relation->GetAttribute(u"Target");
  // Both kinds of slash are made one so that a single search finds the last folder:
  // "../media/image1.png" leaves "image1.png".
  String fileName = qvx::ReplaceAllText(target, u"/", u"\\");
  if (const std::size_t slash = fileName.rfind(u'\\'); slash != String::npos) fileName.erase(0, slash + 1);
  const String upper = qvx::AsciiUpper(fileName);
  // With pictures turned off, raster images end here, but metafiles go on and MetafileToHTML is
  // told of the setting through its last argument.
  if (!FDocument.Images && !upper.ends_with(u".WMF") && !upper.ends_with(u".EMF")) return {};
  RawByteString bytes;
  String format;
  LoadSlidePicture(FDocument, target, bytes, format);
  // The slide's size stands in only for the metafile's rectangle. The raster branches below test
  // AWidth and AHeight themselves and write no px size for a zero.
  const int width = AWidth == 0 ? FDocument.SlideWidth : AWidth;
  const int height = AHeight == 0 ? FDocument.SlideHeight : AHeight;
  if (IsMetafileFormat(format))
    return MetafileToHTML(bytes, TRect{0, 0, width, height}, u"position: absolute;" + String(Style), !FDocument.Images);

  // Replacing a colour means editing the picture's bytes, which are at hand only when pictures are
  // embedded.
  if (const THtXMLNode* change = FDocument.EmbedImages ? Blip.NodebyName(u"a:clrChange") : nullptr) {
    const String from = GetColor(change->NodebyName(u"a:clrFrom"), {}, false, false);
    const String to = GetColor(change->NodebyName(u"a:clrTo"), {}, false, false);
    // Only a change to full transparency is carried out: nine characters ending in "00", such as
    // "#ffffff00", are a colour with zero alpha. Without an image converter the picture stays as
    // it is.
    if (to.size() == 9 && to.ends_with(u"00") && THtDocumentConverter::ImageConverter()) {
      TBytes data(bytes.begin(), bytes.end());
      String ext = format;
      FDocument.MakeTransparent(data, ext, ColorValue(from));
      bytes.assign(data.begin(), data.end());
      // Taken back together with the bytes, since the data URI below has to name the format of the
      // data it carries.
      format = ext;
    }
  }
  // This text is inserted inside an open style attribute. It may first add opacity, then closes
  // the style with a quote and opens src, whose closing quote comes from the code that appends it.
  // Anything meant as CSS must therefore go in before the src part.
  String source;
  // The amount is in thousandths of a percent, so 50000 / 100000 gives an opacity of 0.5.
  if (const THtXMLNode* fade = Blip.NodebyName(u"a:alphaModFix"); fade && fade->HasAttribute(u"amt"))
    source = u"opacity:" + Decimals2(fade->GetAttrI(u"amt", 0) / 100000.0) + u";";
  if (FDocument.EmbedImages)
    source += u"\" src=\"data:image/" + format + u";base64," + BytesToBase64(TBytes(bytes.begin(), bytes.end()));
  else
    source += u"\" loading=\"lazy\" src=\"" + EscapeXMLChars(FDocument.ImagePrefix + fileName);

  TFastString out(256);
  // The crop rectangle is a sibling of the blip, hence the step up to the parent. One without
  // attributes crops nothing and takes the plain branch.
  const THtXMLNode* crop = Blip.Parent() ? Blip.Parent()->NodebyName(u"a:srcRect") : nullptr;
  if (crop && crop->Attributes() && crop->Attributes()->Count() > 0) {
    // Thousandths of a percent to percent: 25000 gives 25, and a missing side gives 0.
    const auto percent = [&](StringView name) { return crop->GetAttrI(name, 0) / 1000.0; };
    double cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    out.Add(u"<div style=\"position:absolute;max-width:100%;max-height:100%;overflow:hidden;");
    // A crop in px can be worked out only from a known px size, so a zero width or height leaves
    // its two crops at 0. With a width of 200 and l at 25000, cropLeft is 200 * 25 / 100 = 50.
    if (AWidth != 0) {
      out.Add(u"width:").Add(width).Add(u"px;");
      cropLeft = width * percent(u"l") / 100;
      cropRight = width * percent(u"r") / 100;
    }
    if (AHeight != 0) {
      out.Add(u"height:").Add(height).Add(u"px;");
      cropTop = height * percent(u"t") / 100;
      cropBottom = height * percent(u"b") / 100;
    }
    // The negative offset pushes the cropped left and top strips out of the box, where
    // overflow:hidden cuts them off; a cropLeft of 50 becomes left:-50px.
    out.Add(u"\"><img style=\"position:relative;left:")
        .Add(Decimals2(-cropLeft))
        .Add(u"px;top:")
        .Add(Decimals2(-cropTop))
        .Add(u"px;");
    if (AWidth != 0 && AHeight != 0)
      out.Add(u"width:")
          .Add(Decimals2(width + cropLeft + cropRight))
          .Add(u"px;height:")
          .Add(Decimals2(height + cropTop + cropBottom))
          .Add(u"px;");
    else
      out.Add(u"width:100%;height:100%;");
    out.Add(source).Add(u"\"/></div>");
  } else {
    out.Add(u"<img style=\"position:absolute;max-width:100%;max-height:100%; ");
    if (AWidth != 0) out.Add(u"width:").Add(width).Add(u"px;");
    if (AHeight != 0) out.Add(u"height:").Add(height).Add(u"px;");
    out.Add(source).Add(u"\"/>");
  }
  return out.AsString();
}

// ---------------------------------------------------------------- slides

bool TPPTXSlide::IsUserDrawn(const TPPTXShape& Shape)
{
  // The path fits plain shapes only, so pictures, connectors, groups and frames answer false.
  // GetHTML lets master pictures in by their tag instead.
  const THtXMLNode* properties = Shape.Node ? Shape.Node->NodebyName(u"p:nvSpPr/p:nvPr") : nullptr;
  return properties && properties->GetAttrB(u"userDrawn", false);
}

void TPPTXSlide::RenderShape(TPPTXShape& Shape, bool Own, TFastString& Out)
{
  // The budget belongs to the document, not to the slide. Repeats from SharedHTML count as well,
  // since each one still adds its markup to the output.
  if (!Shape.Node || FDocument.RenderedShapes >= TPPTXDocument::kMaxRenderedShapes) return;
  ++FDocument.RenderedShapes;
  if (!Own && Shape.HasSharedHTML) {
    Out.Add(Shape.SharedHTML);
    return;
  }
  // Tags are compared using the shape's prefix instead of a fixed "p:", because diagram drawings
  // use "dsp:". An element of another kind produces nothing.
  const String& tag = Shape.Node->Tag();
  const String p = Shape.Prefix();
  // A buffer of its own keeps half-written markup out of the slide: if rendering raises, only this
  // buffer is cleared and Out still has balanced tags.
  TFastString shape(256);
  try {
    if (tag == p + u"sp" || tag == p + u"pic" || tag == p + u"cxnSp")
      Shape.RenderHTML(Own, Relations.get(), shape);
    else if (tag == p + u"grpSp")
      Shape.GroupToHTML(Own, Relations.get(), shape);
    else if (tag == p + u"graphicFrame")
      Shape.GraphicFrameToHTML(Own, Relations.get(), shape);
  } catch (const std::exception&) {
    // The shape is left out; the slide goes on with the next one.
    shape.Clear();
  }
  // Stored even when rendering failed, so a broken master or layout shape is not tried again on
  // each slide. The copy is taken before the buffer is handed over to Out.
  if (!Own) {
    Shape.SharedHTML = shape.AsString();
    Shape.HasSharedHTML = true;
  }
  Out.Grab(shape);
}

String TPPTXSlide::BackgroundToHTML()
{
  // The first fill found wins: picture, gradient, solid colour, and only then a reference into the
  // theme.
  const THtXMLNode* background = FindNode(Prefix + u"cSld/" + Prefix + u"bg");
  if (!background) return {};
  if (const THtXMLNode* blip = background->NodebyName(u"p:bgPr/a:blipFill/a:blip"))
    return PictureToHTML(*blip, Relations.get(), {}, 0, 0);
  if (const THtXMLNode* gradient = background->NodebyName(u"p:bgPr/a:gradFill"))
    return ColorDiv(GradientToCSS(*gradient, {}));
  if (const THtXMLNode* solid = background->NodebyName(u"p:bgPr/a:solidFill"))
    return ColorDiv(GetColor(solid, {}, false, false));
  const THtXMLNode* reference = background->NodebyName(u"p:bgRef");
  if (!reference) return {};
  // The reference's own colour replaces the placeholder colour inside the theme fill. It is read
  // with NoRefs on, as otherwise the reference would be followed to the fill instead of giving its
  // colour.
  const String placeholder = reference->NodebyName(u"a:schemeClr") ? GetColor(reference, {}, false, true) : String();
  const int index = reference->GetAttrI(u"idx", 0);
  const THtXMLNode* theme = FDocument.Theme.get();
  const THtXMLNode* list = nullptr;
  int entry = -1;
  // The index counts from 1 in the fill list and from 1001 in the background fill list: 2 is entry
  // 1 of the former, 1003 is entry 2 of the latter. Zero selects no list, so there is no
  // background.
  if (index > 1000) {
    list = theme ? theme->NodebyName(u"a:themeElements/a:fmtScheme/a:bgFillStyleLst") : nullptr;
    entry = index - 1001;
  } else if (index >= 1) {
    list = theme ? theme->NodebyName(u"a:themeElements/a:fmtScheme/a:fillStyleLst") : nullptr;
    entry = index - 1;
  }
  // The index comes from the package and may point past the list, or the theme may be absent.
  if (!list || entry < 0 || entry >= list->GetCount()) return {};
  const THtXMLNode& fill = *list->GetNode(entry);
  // The blip lies in the theme part, so its id must be looked up in the theme's relations, not the
  // slide's.
  if (fill.Tag() == u"a:blipFill" && fill.GetCount() > 0)
    return PictureToHTML(*fill.GetNode(0), FDocument.ThemeRelations.get(), {}, 0, 0);
  if (fill.Tag() == u"a:gradFill") return ColorDiv(GradientToCSS(fill, placeholder));
  if (fill.Tag() == u"a:solidFill") return ColorDiv(GetColor(&fill, placeholder, false, true));
  return {};
}

String TPPTXSlide::GetHTML()
{
  // Only an explicit "0" or "false" hides the master; a missing attribute shows it. The flag
  // covers the master's background and shapes and the layout's shapes, but not the layout's
  // background.
  const String flag = Part ? Part->GetAttribute(u"showMasterSp") : String();
  const bool showMaster = flag != u"0" && flag != u"false";
  TPPTXSlide* master = Master();
  // False when Next is itself the master, as for diagram drawings, so that the master is not drawn
  // a second time as a layout.
  const bool ownLayout = Next && Next != master;
  TFastString out(4096);
  const String index = qvx::IntToStr(Index);
  out.Add(u"<div class=\"slide part\" style=\"position: relative; overflow: hidden; width: ")
      .Add(FDocument.SlideWidth)
      .Add(u"px; height: ")
      .Add(FDocument.SlideHeight)
      .Add(u"px;\" id=\"slide")
      .Add(index)
      .Add(u"\" _toc_id=\"slide")
      .Add(index)
      .Add(u"\">\r\n");
  const auto background = [&](TPPTXSlide& part) {
    try {
      out.Add(part.BackgroundToHTML());
    } catch (const std::exception&) {
      // A background that cannot be read is left out.
    }
  };
  // Order is depth here: each later background covers the earlier ones, and the slide's own comes
  // last.
  if (master && showMaster) background(*master);
  if (ownLayout) background(*Next);
  background(*this);
  if (master && showMaster) {
    for (const auto& shape : master->ShapeList) {
      // Other master shapes are skipped, which keeps ordinary placeholders of the master from
      // appearing on the slides.
      if (IsUserDrawn(*shape) || shape->HasCustomGeometry() || (shape->Node && shape->Node->Tag() == u"p:pic"))
        master->RenderShape(*shape, false, out);
    }
  }
  if (ownLayout && showMaster)
    for (const auto& shape : Next->ShapeList) Next->RenderShape(*shape, false, out);
  for (const auto& shape : ShapeList) RenderShape(*shape, true, out);
  out.Add(u"</div>\r\n");
  return out.AsString();
}

void TPPTXSlide::ApplyTextStyles(TCSSStyleSet& Style, StringView PlaceholderType, TPPTXShape& Shape) const
{
  const TPPTXSlide* chain[kMaxChain];
  int count = 0;
  // Collected from this part outwards and then walked backwards, so the master is applied first
  // and nearer parts can override it. For slide, layout and master, the loop below visits entries
  // 2, 1 and 0.
  for (const TPPTXSlide* part = this; part && count < kMaxChain; part = part->Next) chain[count++] = part;
  // The type "title" gives "titleStyle", to which the part's prefix is added below.
  const String style = qvx::AsciiLower(String(PlaceholderType)) + u"Style";
  while (count-- > 0) {
    const TPPTXSlide& part = *chain[count];
    if (const THtXMLNode* defaults =
            part.FindNode(part.Prefix + u"txStyles/" + part.Prefix + style + u"/a:lvl1pPr/a:defRPr"))
      Shape.RunPropertiesToCSS(Style, *defaults);
  }
}

// ---------------------------------------------------------------- shape text

void TPPTXShape::DefaultRunStyle(TCSSStyleSet& Style)
{
  // The layers run from general to specific, so their order matters: presentation defaults, text
  // styles, the inherited placeholder's list style, and last the shape's font reference colour.
  TPPTXDocument& document = Slide.Document();
  if (const THtXMLNode* defaults =
          document.Presentation ? document.Presentation->NodebyName(u"p:defaultTextStyle/a:lvl1pPr/a:defRPr") : nullptr)
    RunPropertiesToCSS(Style, *defaults);
  Slide.ApplyTextStyles(Style, PlaceholderType, *this);
  const TPPTXShape* parent = PlaceholderShape();
  if (const TPPTXSlide* master = Slide.Master()) {
    // A shape may leave its type out and be tied to its placeholder by index alone, so the type is
    // then taken from the parent, or from the parent's parent. If that is "body", the body style
    // applies; with no type at all, the other style does.
    String kind = PlaceholderType;
    if (kind.empty() && parent) kind = parent->PlaceholderType;
    if (kind.empty() && parent && parent->PlaceholderShape()) kind = parent->PlaceholderShape()->PlaceholderType;
    const char16_t* name = kind == u"ctrTitle" || kind == u"title" ? u"p:txStyles/p:titleStyle/a:lvl1pPr/a:defRPr"
                           : !kind.empty()                         ? u"p:txStyles/p:bodyStyle/a:lvl1pPr/a:defRPr"
                                                                   : u"p:txStyles/p:otherStyle/a:lvl1pPr/a:defRPr";
    if (const THtXMLNode* defaults = master->FindNode(name)) RunPropertiesToCSS(Style, *defaults);
  }
  const char16_t kListDefaults[] = u"p:txBody/a:lstStyle/a:lvl1pPr/a:defRPr";
  // Only one list style is applied: the nearest parent's, or the next one's if the nearest has
  // none.
  const THtXMLNode* inherited = parent && parent->Node ? parent->Node->NodebyName(kListDefaults) : nullptr;
  if (!inherited && parent && parent->PlaceholderShape() && parent->PlaceholderShape()->Node)
    inherited = parent->PlaceholderShape()->Node->NodebyName(kListDefaults);
  if (inherited) RunPropertiesToCSS(Style, *inherited);
  if (const THtXMLNode* font = Node ? Node->NodebyName(Prefix() + u"style/a:fontRef") : nullptr)
    Style.SetValue(u"color", GetColor(font, {}, false));
}

void TPPTXShape::ParagraphToHTML(const THtXMLNode& Paragraph, const TOORelations* Relations, TFastString& Out,
                                 const TCSSStyleSet* BaseStyle, int Number)
{
  TPPTXDocument& document = Slide.Document();
  TCSSStyleSet style;
  if (const THtXMLNode* level =
          document.Presentation ? document.Presentation->NodebyName(u"p:defaultTextStyle/a:lvl1pPr") : nullptr)
    ParagraphPropertiesToCSS(style, *level);
  if (const TPPTXSlide* master = Slide.Master()) {
    // Only the shape's own type counts here, not an inherited one; types not listed get no
    // paragraph layer from the master.
    const String& type = PlaceholderType;
    const char16_t* name = type == u"ctrTitle" || type == u"title" || type == u"subTitle"
                               ? u"p:txStyles/p:titleStyle/a:lvl1pPr"
                           : type == u"body" ? u"p:txStyles/p:bodyStyle/a:lvl1pPr"
                                             : nullptr;
    if (const THtXMLNode* level = name ? master->FindNode(name) : nullptr) ParagraphPropertiesToCSS(style, *level);
  }
  const TPPTXShape* parent = PlaceholderShape();
  if (const THtXMLNode* level =
          parent && parent->Node ? parent->Node->NodebyName(u"p:txBody/a:lstStyle/a:lvl1pPr") : nullptr)
    ParagraphPropertiesToCSS(style, *level);
  // The paragraph's own properties come after all inherited ones so that they win. The node may be
  // null, and the bullet functions are then given null.
  const THtXMLNode* own = Paragraph.NodebyName(u"a:pPr");
  if (own) ParagraphPropertiesToCSS(style, *own);
  const String bullet = ParagraphBullet(own, Number);
  TCSSStyleSet defaults;
  DefaultRunStyle(defaults);
  // The block takes the default run size, which also serves as the bullet's size when the runs
  // report none.
  style.SetValue(u"font-size", defaults.GetValue(u"font-size"));
  TFastString runs(256);
  // Runs go to a side buffer first because the bullet precedes them in the output but needs the
  // size this call returns.
  String size = RunsToHTML(Paragraph, Relations, runs, defaults, BaseStyle, true);
  runs.Add(u" ");
  Out.Add(u"<div style=\"").Add(style.AsString()).Add(u"\">");
  if (!bullet.empty()) {
    if (size.empty()) size = style.GetValue(u"font-size");
    Out.Add(BulletToHTML(own, bullet, size, true));
  }
  Out.Grab(runs).Add(u"</div>");
}

String TPPTXShape::PictureToHTML(const THtXMLNode& Blip, const TOORelations* Relations, StringView Style, int Height,
                                 int Width)
{
  return Slide.PictureToHTML(Blip, Relations, Style, Height, Width);
}

const THtXMLNode* TPPTXShape::TableStyles() const
{
  return Slide.Document().TableStyles.get();
}

String TPPTXShape::DiagramToHTML(StringView Target, int Left, int Height, int Width, int Top)
{
  TPPTXDocument& document = Slide.Document();
  // A temporary slide that lives only for this call, so its HTML is complete before it is
  // destroyed. Its Next is the master directly, which leaves out the layout, and its shapes count
  // towards the document's limit. Part must be set before Load, which builds the shapes from it.
  TPPTXSlide drawing(document, u"dsp:");
  drawing.Next = Slide.Master();
  drawing.Part = document.ParsePart(u"ppt/" + String(Target));
  drawing.Load();
  return u"<div style=\"position: absolute; left: " + qvx::IntToStr(Left) + u"px; top: " + qvx::IntToStr(Top) +
         u"px; width: " + qvx::IntToStr(Width) + u"px; height: " + qvx::IntToStr(Height) + u"px;\">" +
         drawing.GetHTML() + u"</div>";
}

// ---------------------------------------------------------------- document

String TPPTXDocument::GetHTML()
{
  // An empty buffer means not rendered yet. Later calls return the stored text, so changes made to
  // slides after the first call do not show.
  if (HTML->TotalLength() == 0) {
    for (const auto& slide : SlideList) HTML->Add(slide->GetHTML());
  }
  return HTML->AsString();
}

String TPPTXDocument::GetStyle()
{
  // Slide text keeps repeated spaces through pre-wrap, and svg shapes start without fill or stroke
  // unless they set their own. When printing, each slide begins a new landscape page; the margin
  // applies on screen only.
  return u".slide {background:white;page-break-inside:avoid;page-break-before:always;} .slide svg "
         u"{fill:none;stroke:none;} "
         u".slide span {white-space:pre-wrap;}@media screen {.slide {margin: 10px 10px; } }@page {size: landscape}";
}

}  // namespace html
