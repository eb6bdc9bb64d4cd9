/*
 * Turns a presentation package into positioned HTML blocks. Opening it parses the theme and the
 * masters, then the listed slides up to the page limit, creating layouts as slides name them; Next
 * links a slide to its layout and a layout to its master. While loading, a shape looks up the
 * placeholder it inherits from along these links, so parents must be loaded before children.
 * Rendering comes later: each slide draws backgrounds, then master, layout and own shapes,
 * resolving colors and text styles through the same links. HTML of master and layout shapes is
 * cached for other slides, and the document caches the joined result.
 */
#include "import/drawings/htPPTXDocument.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "Common/xSysUtils.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/dom/htSerialize.h"
#include "import/base/htOOConversions.h"
#include "import/drawings/htDrawingColors.h"
#include "import/drawings/htDrawingHTML.h"
#include "import/metafile/htEMFImage.h"
#include "storage/CDFContainer.h"

namespace html {

using qvx::EHtOfficeException;

namespace {

// Slide, layout and master: the chain is never longer; the bound keeps any
// future link from looping.
constexpr int kMaxChain = 8;

// "../slideLayouts/slideLayout2.xml" gives "slideLayout2.xml"; a path without a slash is returned
// whole.
String AfterLastSlash(StringView Path)
{
  const std::size_t slash = Path.rfind(u'/');
  return String(slash == StringView::npos ? Path : Path.substr(slash + 1));
}

// The separator is a character XML text cannot contain, so different pairs cannot give the same
// key, as "a" with "bc" and "ab" with "c" otherwise would.
String Key(StringView Type, StringView Index)
{
  return String(Type) + u'\x1' + String(Index);
}

}  // namespace

// ---------------------------------------------------------------- shapes

String TPPTXShape::Prefix() const
{
  return Slide.Prefix;
}

TOODocument& TPPTXShape::Document() const
{
  return Slide.Document();
}

String TPPTXShape::GetColor(const THtXMLNode* ColorNode, StringView Placeholder, bool SVG)
{
  return Slide.GetColor(ColorNode, Placeholder, SVG, false);
}

// Looks in the shape itself, then in the placeholder it inherits from, and so on, and returns the
// first match. Relations is set to those of the slide part where the node was found, because
// relationship ids have a meaning only within their own part. When nothing is found it is left at
// the last part visited, so test the result first.
const THtXMLNode* TPPTXShape::FindChild(StringView Path, const TOORelations** Relations) const
{
  const TPPTXShape* shape = this;
  for (int hop = 0; shape && hop < kMaxChain; ++hop, shape = shape->PlaceholderShape()) {
    if (Relations) *Relations = shape->Slide.Relations.get();
    if (const THtXMLNode* found = shape->Node ? shape->Node->NodebyName(Path) : nullptr) return found;
  }
  return nullptr;
}

// ---------------------------------------------------------------- slides

TPPTXSlide::TPPTXSlide(TPPTXDocument& ADocument, StringView APrefix) : Prefix(APrefix), FDocument(ADocument)
{
  // The size is copied here, so the document must know its slide size before it creates a slide.
  Width = static_cast<float>(ADocument.SlideWidth);
  Height = static_cast<float>(ADocument.SlideHeight);
}

THtOfficeDocument& TPPTXSlide::GetDocument()
{
  return FDocument;
}

bool TPPTXSlide::PicturesEnabled() const
{
  return FDocument.Images;
}

// The last part on the Next chain, or null without one. If a layout has no master, the layout
// itself is returned, which GetHTML has to allow for.
TPPTXSlide* TPPTXSlide::Master() const
{
  TPPTXSlide* last = Next;
  for (int hop = 0; last && last->Next && hop < kMaxChain; ++hop) last = last->Next;
  return last;
}

// Next must be set before this call, because InitShape searches the linked parts. The index is
// built last, when types inherited from a parent are already filled in.
void TPPTXSlide::Load()
{
  THtXMLNode* tree = FindNode(Prefix + u"cSld/" + Prefix + u"spTree");
  // Diagram drawings hold the shape tree directly, without the cSld level of slides.
  if (!tree) tree = FindNode(Prefix + u"spTree");
  for (int i = 0; tree && i < tree->GetCount(); ++i) {
    // Every child of the tree gets an entry, even those that are not shapes; RenderShape writes
    // nothing for tags it does not know.
    ShapeList.push_back(std::make_unique<TPPTXShape>(*this, nullptr));
    InitShape(*ShapeList.back(), tree->GetNode(i));
  }
  IndexPlaceholders();
}

void TPPTXSlide::InitShape(TPPTXShape& Shape, THtXMLNode* ANode, int Depth)
{
  Shape.Node = ANode;
  if (ANode->Tag() == u"mc:AlternateContent") {
    // Takes the shape of the first choice. Without one the wrapper stays as the node, and its tag
    // matches no kind of shape.
    if (THtXMLNode* choice = ANode->NodebyName(u"mc:Choice/p:sp")) Shape.Node = choice;
  }
  const String& tag = Shape.Node->Tag();
  const THtXMLNode* ph = nullptr;
  if (tag == Prefix + u"sp")
    ph = Shape.Node->NodebyName(Prefix + u"nvSpPr/" + Prefix + u"nvPr/" + Prefix + u"ph");
  else if (tag == Prefix + u"pic")
    ph = Shape.Node->NodebyName(Prefix + u"nvPicPr/" + Prefix + u"nvPr/" + Prefix + u"ph");
  if (ph) {
    Shape.PlaceholderType = ph->GetAttribute(u"type");
    Shape.PlaceholderIndex = ph->GetAttribute(u"idx");
  }
  // The parent is sought in the next part first, then in the master, and a centered title finally
  // accepts a plain title in the next part. Shapes with neither type nor index inherit nothing.
  if (Next && (!Shape.PlaceholderType.empty() || !Shape.PlaceholderIndex.empty())) {
    TPPTXShape* parent = Next->FindPlaceholder(Shape.PlaceholderType, Shape.PlaceholderIndex);
    if (TPPTXSlide* master = Master(); !parent && master)
      parent = master->FindPlaceholder(Shape.PlaceholderType, Shape.PlaceholderIndex);
    if (!parent && Shape.PlaceholderType == u"ctrTitle")
      parent = Next->FindPlaceholder(u"title", Shape.PlaceholderIndex);
    Shape.PlaceholderParent = parent;
    // A placeholder may give only its index; it then takes the type of its parent, and later style
    // choices and the index of this slide depend on it.
    if (Shape.PlaceholderType.empty() && parent) Shape.PlaceholderType = parent->PlaceholderType;
  }
  // Members of a group are set up the same way, and the depth limit bounds the recursion for
  // deeply nested files.
  if (tag == Prefix + u"grpSp" && Depth < kMaxGroupDepth) {
    for (int i = 0; i < Shape.Node->GetCount(); ++i) {
      auto& member = static_cast<TPPTXShape&>(Shape.AddChild(std::make_unique<TPPTXShape>(*this, nullptr)));
      InitShape(member, Shape.Node->GetNode(i), Depth + 1);
    }
  }
}

// emplace keeps an existing entry, so among shapes with equal keys the first in document order
// wins. The maps hold plain pointers; the shapes stay in place when the lists grow, since the
// lists own them through unique_ptr.
void TPPTXSlide::IndexPlaceholders()
{
  const auto add = [&](TPPTXShape& shape) {
    FByTypeIndex.emplace(Key(shape.PlaceholderType, shape.PlaceholderIndex), &shape);
    FByType.emplace(shape.PlaceholderType, &shape);
    FByIndex.emplace(shape.PlaceholderIndex, &shape);
  };
  // The order of the first pass: each shape, then its direct members.
  for (const auto& shape : ShapeList) {
    add(*shape);
    for (const auto& member : shape->Members) add(static_cast<TPPTXShape&>(*member));
    // Group members are left out of this map, which FindPlaceholder uses as its last resort.
    FTopByType.emplace(shape->PlaceholderType, shape.get());
  }
}

// Matches by whichever of the two values are given, both if possible. For type "body" and index
// "7" that is the exact pair first, then the first top-level shape of type "body".
TPPTXShape* TPPTXSlide::FindPlaceholder(StringView Type, StringView AIndex) const
{
  if (Type.empty() && AIndex.empty()) return nullptr;
  const auto first = [](const std::unordered_map<String, TPPTXShape*>& map, const String& key) -> TPPTXShape* {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
  };
  TPPTXShape* shape = Type.empty()     ? first(FByIndex, String(AIndex))
                      : AIndex.empty() ? first(FByType, String(Type))
                                       : first(FByTypeIndex, Key(Type, AIndex));
  return shape ? shape : first(FTopByType, String(Type));
}

// Compares by substring, since the Type attribute is a long URI and callers pass only its telling
// part, such as "slideLayout". The first match wins.
const THtXMLNode* TPPTXSlide::FindRelation(StringView TypeText) const
{
  for (int i = 0; Relations && i < Relations->GetCount(); ++i) {
    const THtXMLNode* relation = Relations->GetNode(i);
    if (relation->GetAttribute(u"Type").find(TypeText) != String::npos) return relation;
  }
  return nullptr;
}

String TPPTXSlide::GetTitle() const
{
  for (const auto& shape : ShapeList) {
    // Searching for the substring also accepts centered titles and subtitles; the first such
    // top-level shape supplies the text.
    if (qvx::AsciiLower(shape->PlaceholderType).find(u"title") != String::npos) return shape->GetPlainText();
  }
  return {};
}

// The nearest part whose color map has the name decides what it stands for; a master may map "tx1"
// to "dk1", which is then looked up in the document. A name without a mapping is looked up as it
// is.
String TPPTXSlide::SchemeColor(StringView Name) const
{
  const TPPTXSlide* part = this;
  for (int hop = 0; part && hop < kMaxChain; ++hop, part = part->Next) {
    const THtXMLNode* map = part->FindNode(Prefix + u"clrMap");
    if (map && map->HasAttribute(Name)) return FDocument.ResolveSchemeColor(map->GetAttribute(Name));
  }
  return FDocument.ResolveSchemeColor(Name);
}

// ColorNode is an element that contains a color, or a style reference with an idx into the theme's
// lists. NoRefs makes the idx be ignored, so that only the color inside the element counts. The
// result is empty if there is no color.
String TPPTXSlide::GetColor(const THtXMLNode* ColorNode, StringView Placeholder, bool SVG, bool NoRefs)
{
  if (!ColorNode) return {};
  const THtXMLNode* theme = FDocument.Theme.get();
  const auto styleEntry = [&](StringView List, int Entry) -> const THtXMLNode* {
    const THtXMLNode* list = theme ? theme->NodebyName(u"a:themeElements/a:fmtScheme/" + String(List)) : nullptr;
    return list && Entry >= 0 && Entry < list->GetCount() ? list->GetNode(Entry) : nullptr;
  };
  String placeholder(Placeholder);
  if (!NoRefs && ColorNode->HasAttribute(u"idx")) {
    const int idx = ColorNode->GetAttrI(u"idx", 0);
    if (ColorNode->Tag() == u"a:fillRef") {
      // Both values stand for no fill. Otherwise 1 to 999 count from 1 in the fill list and 1001
      // upward in the background list: 2 is entry 1 of the first, 1002 entry 1 of the second.
      if (idx == 0 || idx == 1000) return {};
      const THtXMLNode* style =
          idx <= 1000 ? styleEntry(u"a:fillStyleLst", idx - 1) : styleEntry(u"a:bgFillStyleLst", idx - 1001);
      if (style && style->Tag() == u"a:gradFill") {
        // NoRefs has to be true here, or the same idx would lead back to this line without end.
        // The color found fills the placeholder stops of the theme's gradient.
        const String own = GetColor(ColorNode, Placeholder, SVG, true);
        return SVG ? GradientToSVG(*style, own) : GradientToCSS(*style, own);
      }
    } else if (ColorNode->Tag() == u"a:lnRef") {
      if (idx == 0) return {};
      const THtXMLNode* style = styleEntry(u"a:lnStyleLst", idx - 1);
      if (const THtXMLNode* fill = style ? style->NodebyName(u"a:solidFill") : nullptr) {
        // The reference's scheme color becomes the placeholder, and the search goes on in the
        // theme's line fill. So the theme decides how the color is varied, and the shape decides
        // which color it is.
        if (ColorNode->NodebyName(u"a:schemeClr")) placeholder = GetColor(ColorNode, Placeholder, SVG, true);
        ColorNode = fill;
      }
    }
  }
  const THtXMLNode* color = FirstColorElement(*ColorNode);
  if (!color) return {};
  // Names that do not resolve to a hex color are passed on as empty, so that no other text is
  // taken for a color value.
  return DrawingColorValue(*color, placeholder, [this](StringView name) {
    const String value = SchemeColor(name);
    return IsHexColor(value) ? value : String();
  });
}

String TPPTXSlide::GradientToSVG(const THtXMLNode& Fill, StringView Placeholder)
{
  // The counter belongs to the document, not the slide, so each gradient gets a number of its own
  // across all slides.
  return GradientElementSVG(Fill, ++FDocument.GradientCounter,
                            [&](const THtXMLNode& Stop) { return GetColor(&Stop, Placeholder, true, false); });
}

String TPPTXSlide::GradientToCSS(const THtXMLNode& Fill, StringView Placeholder)
{
  return GradientFunctionCSS(Fill, [&](const THtXMLNode& Stop) { return GetColor(&Stop, Placeholder, false, false); });
}

// ---------------------------------------------------------------- document

TPPTXDocument::TPPTXDocument() = default;

// Slides go before the parts their shapes point into.
TPPTXDocument::~TPPTXDocument()
{
  SlideList.clear();
  Layouts.clear();
  Masters.clear();
}

TPPTXSlide* TPPTXDocument::FindSlide(const std::vector<std::unique_ptr<TPPTXSlide>>& List, StringView AFileName)
{
  const auto found = std::ranges::find_if(List, [&](const auto& slide) { return slide->FileName == AFileName; });
  return found == List.end() ? nullptr : found->get();
}

// Only parses the part and its relationships. The caller sets Next and then calls Load. The
// reference stays valid while the list grows, because the list holds pointers.
TPPTXSlide& TPPTXDocument::CreateSlide(std::vector<std::unique_ptr<TPPTXSlide>>& List, const THtXMLNode& Relationship,
                                       StringView Folder)
{
  auto slide = std::make_unique<TPPTXSlide>(*this, u"p:");
  // Only the file name of the target is used; the directory comes from the caller.
  slide->FileName = AfterLastSlash(Relationship.GetAttribute(u"Target"));
  const String folder = u"ppt/" + String(Folder) + u"/";
  slide->Part = ParsePart(folder + slide->FileName);
  slide->Relations = ParsePart<TOORelations>(folder + u"_rels/" + slide->FileName + u".rels");
  slide->Relations->BasePath = folder;
  List.push_back(std::move(slide));
  return *List.back();
}

// Masters are loaded first, then each slide's layout before the slide, so every placeholder lookup
// finds its parents ready. An id in the slide or master list without a relationship ends the
// opening with an exception.
bool TPPTXDocument::OpenContainer()
{
  TOODocument::OpenContainer();
  Presentation = ParsePart(u"ppt/presentation.xml");
  PresentationRelations = ParsePart<TOORelations>(u"ppt/_rels/presentation.xml.rels");
  PresentationRelations->BasePath = u"ppt/";
  Theme = ParsePart(u"ppt/theme/theme1.xml");
  ThemeRelations = ParsePart<TOORelations>(u"ppt/theme/_rels/theme1.xml.rels");
  ThemeRelations->BasePath = u"ppt/theme/";
  const THtXMLNode* slideIds = Presentation->NodebyName(u"p:sldIdLst");
  const THtXMLNode* masterIds = Presentation->NodebyName(u"p:sldMasterIdLst");
  // Without both lists the document still opens, but with no slides.
  if (!slideIds || !masterIds) return true;
  TableStyles = ParsePart(TableStylesPartName());
  // Used when the presentation names no size. This must be settled before the first CreateSlide,
  // as slides copy it.
  SlideWidth = 1024;
  SlideHeight = 768;
  if (const THtXMLNode* size = Presentation->NodebyName(u"p:sldSz")) {
    SlideWidth = static_cast<std::int32_t>(EMUToPixels(size->GetAttrI(u"cx", 0)));
    SlideHeight = static_cast<std::int32_t>(EMUToPixels(size->GetAttrI(u"cy", 0)));
  }
  const auto relation = [&](const THtXMLNode& id, const char16_t* message) -> const THtXMLNode& {
    const String rid = id.GetAttribute(u"r:id");
    const THtXMLNode* found = PresentationRelations->NodebyAttr(u"Id", rid);
    if (!found) throw EHtOfficeException(qvx::ReplaceAllText(message, u"%s", rid));
    return *found;
  };
  std::unordered_map<String, TPPTXSlide*> masterByName, layoutByName;
  for (int i = 0; i < masterIds->GetCount(); ++i) {
    TPPTXSlide& master = CreateSlide(
        Masters, relation(*masterIds->GetNode(i), u"Relation for master slide %s not found"), u"slideMasters");
    masterByName.emplace(master.FileName, &master);
    master.Load();
  }
  // A negative limit counts as 0. The limit applies to list entries, so a repeated slide that is
  // skipped below still uses up one of them.
  const int count = std::min(slideIds->GetCount(), std::max(PageLimit, 0));
  std::unordered_set<String> slideParts;
  for (int i = 0; i < count; ++i) {
    const THtXMLNode& slideRelation = relation(*slideIds->GetNode(i), u"Relation for slide %s not found");
    // A slide part listed again is shown once: repeating it would be work
    // the package's size does not pay for.
    if (!slideParts.insert(AfterLastSlash(slideRelation.GetAttribute(u"Target"))).second) continue;
    TPPTXSlide& slide = CreateSlide(SlideList, slideRelation, u"slides");
    if (const THtXMLNode* layoutRel = slide.FindRelation(u"slideLayout")) {
      const String name = AfterLastSlash(layoutRel->GetAttribute(u"Target"));
      // Entering the name with a null pointer first tells in one lookup whether the layout is new.
      // Slides with the same layout share one object, and with it the cached HTML of its shapes.
      auto [found, isNew] = layoutByName.emplace(name, nullptr);
      if (isNew) {
        TPPTXSlide& layout = CreateSlide(Layouts, *layoutRel, u"slideLayouts");
        if (const THtXMLNode* masterRel = layout.FindRelation(u"slideMaster")) {
          const auto master = masterByName.find(AfterLastSlash(masterRel->GetAttribute(u"Target")));
          // With an unknown master the layout becomes the end of the chain.
          layout.Next = master == masterByName.end() ? nullptr : master->second;
        }
        layout.Load();
        found->second = &layout;
      }
      // Has to be set before Load, which resolves the slide's placeholders through it.
      slide.Next = found->second;
    }
    slide.Load();
  }
  Contents.clear();
  for (int i = 0; i < SlideCount(); ++i) {
    TPPTXSlide& slide = *Slides(i);
    // Numbered only now, over the slides actually kept. The visible number starts at 1 but the
    // anchor at 0: the first entry reads "1. " plus the title and points to "slide0", the id
    // GetHTML writes.
    slide.Index = i;
    Contents.push_back(
        {qvx::IntToStr(i + 1) + u". " + EncodeHTMLEntities(slide.GetTitle()), 1, u"slide" + qvx::IntToStr(i)});
  }
  return true;
}

}  // namespace html

// PPTX slides as positioned HTML blocks: backgrounds, the shapes of master,
// layout and slide, pictures (metafiles as svg, raster pictures cropped and
// faded), diagram drawings, and the layered text styles of slide text.
namespace html {

namespace {

bool IsMetafileFormat(StringView Format)
{
  return Format == u"EMF" || Format == u"WMF";
}

String ColorDiv(StringView Background)
{
  return u"<div style=\"position: absolute; width: 100%; height: 100%; background: " + String(Background) +
         u"\"></div>";
}

}  // namespace

// ---------------------------------------------------------------- pictures

void LoadSlidePicture(const TPPTXDocument& Document, StringView Target, RawByteString& Bytes, String& Format)
{
  // Targets are relative to a folder below ppt: "../media/image1.png" loses its first three
  // characters and becomes "ppt/media/image1.png".
  String target(Target);
  if (target.starts_with(u"..")) target.erase(0, std::min<std::size_t>(3, target.size()));
  target = u"ppt/" + target;
  const String lower = qvx::AsciiLower(target);
  // "PNG" here covers every picture that is not a metafile, so a .jpg gets it too.
  Format = lower.ends_with(u".emf") ? u"EMF" : lower.ends_with(u".wmf") ? u"WMF" : u"PNG";
  Bytes.clear();
  if (!Document.Package || !Document.Package->HasEntry(target)) return;
  // Bytes stays empty for raster pictures that are not to be embedded, while Format is still set.
  // Metafiles are read in either case, because they are converted from their data.
  if (!Document.EmbedImages && !IsMetafileFormat(Format)) return;
  Bytes = Document.Package->ReadEntry(target);
}

RawByteString TPPTXDocument::GetPictureBytes(StringView Name) const
{
  const String entry = u"ppt/media/" + String(Name);
  if (!Package || !Package->HasEntry(entry)) return {};
  return Package->ReadEntry(entry);
}

String TPPTXSlide::PictureToHTML(const THtXMLNode& Blip, const TOORelations* APictureRelations, StringView Style,
                                 int AHeight, int AWidth)
{
  // The id must be looked up in the relationships of the part that holds the blip, which may be
  // the theme or a layout and not this slide. An unknown id gives no output.
  const String id = Blip.GetAttribute(u"r:embed");
  const THtXMLNode* relation = APictureRelations ? APictureRelations->NodebyAttr(u"Id", id) : nullptr;
  if (!relation) return {};
  const String target = relation->GetAttribute(u"Target");
  String fileName = qvx::ReplaceAllText(target, u"/", u"\\");
  if (const std::size_t slash = fileName.rfind(u'\\'); slash != String::npos) fileName.erase(0, slash + 1);
  const String upper = qvx::AsciiUpper(fileName);
  // With images turned off, raster pictures are left out but metafiles go on, and MetafileToHTML
  // is told of the setting.
  if (!FDocument.Images && !upper.ends_with(u".WMF") && !upper.ends_with(u".EMF")) return {};
  RawByteString bytes;
  String format;
  LoadSlidePicture(FDocument, target, bytes, format);
  // A size of 0 stands for the whole slide, as backgrounds pass it. This applies to metafiles; the
  // raster branch receives the 0 unchanged.
  const int width = AWidth == 0 ? FDocument.SlideWidth : AWidth;
  const int height = AHeight == 0 ? FDocument.SlideHeight : AHeight;
  if (IsMetafileFormat(format))
    return MetafileToHTML(bytes, TRect{0, 0, width, height}, u"position: absolute;" + String(Style), !FDocument.Images);

  // The callback resolves colors inside the blip with this slide's color map.
  return RasterPictureHTML(FDocument, Blip, std::move(bytes), format, fileName, AWidth, AHeight,
                           [this](const THtXMLNode* Container) { return GetColor(Container, {}, false, false); });
}

// ---------------------------------------------------------------- slides

bool TPPTXSlide::IsUserDrawn(const TPPTXShape& Shape)
{
  // The path runs through nvSpPr, so pictures and groups do not match here. A missing attribute
  // counts as false.
  const THtXMLNode* properties = Shape.Node ? Shape.Node->NodebyName(u"p:nvSpPr/p:nvPr") : nullptr;
  return properties && properties->GetAttrB(u"userDrawn", false);
}

// Own is true for a slide's own shapes and false for those drawn from its master or layout. The
// latter keep their HTML after the first rendering, and later slides reuse it.
void TPPTXSlide::RenderShape(TPPTXShape& Shape, bool Own, TFastString& Out)
{
  // The limit counts shapes over the whole document, and cached ones too, so it also bounds the
  // size of output made by repeating a large master on many slides.
  if (!Shape.Node || FDocument.RenderedShapes >= TPPTXDocument::kMaxRenderedShapes) return;
  ++FDocument.RenderedShapes;
  if (!Own && Shape.HasSharedHTML) {
    Out.Add(Shape.SharedHTML);
    return;
  }
  const String& tag = Shape.Node->Tag();
  const String p = Shape.Prefix();
  // Written to a separate buffer, so that a failure halfway leaves no broken markup in Out.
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
  if (!Own) {
    // An empty result after a failure is stored as well, so the shape is not tried again for each
    // slide. The copy is made before Out grabs the buffer.
    Shape.SharedHTML = shape.AsString();
    Shape.HasSharedHTML = true;
  }
  Out.Grab(shape);
}

// The first form found wins: picture, gradient, solid color, then a reference into the theme. The
// result is empty if the part defines no background.
String TPPTXSlide::BackgroundToHTML()
{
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
  // The color given with the reference stands in for the placeholder color in the theme's fill.
  // NoRefs is true, since the idx is resolved separately below.
  const String placeholder = reference->NodebyName(u"a:schemeClr") ? GetColor(reference, {}, false, true) : String();
  const int index = reference->GetAttrI(u"idx", 0);
  const THtXMLNode* theme = FDocument.Theme.get();
  const THtXMLNode* list = nullptr;
  int entry = -1;
  // 1001 is entry 0 of the background list, and 3 is entry 2 of the ordinary fill list. 0 leaves
  // the list null and gives no background.
  if (index > 1000) {
    list = theme ? theme->NodebyName(u"a:themeElements/a:fmtScheme/a:bgFillStyleLst") : nullptr;
    entry = index - 1001;
  } else if (index >= 1) {
    list = theme ? theme->NodebyName(u"a:themeElements/a:fmtScheme/a:fillStyleLst") : nullptr;
    entry = index - 1;
  }
  if (!list || entry < 0 || entry >= list->GetCount()) return {};
  const THtXMLNode& fill = *list->GetNode(entry);
  // This picture is named in the theme, so its id belongs to the theme's relationships.
  if (fill.Tag() == u"a:blipFill" && fill.GetCount() > 0)
    return PictureToHTML(*fill.GetNode(0), FDocument.ThemeRelations.get(), {}, 0, 0);
  if (fill.Tag() == u"a:gradFill") return ColorDiv(GradientToCSS(fill, placeholder));
  if (fill.Tag() == u"a:solidFill") return ColorDiv(GetColor(&fill, placeholder, false, true));
  return {};
}

String TPPTXSlide::GetHTML()
{
  const String flag = Part ? Part->GetAttribute(u"showMasterSp") : String();
  // Master shapes are shown unless the slide turns them off; a missing attribute means shown.
  const bool showMaster = flag != u"0" && flag != u"false";
  TPPTXSlide* master = Master();
  // When the chain ends at the layout, Master returns that same part. The test keeps it from being
  // drawn twice.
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
  // Everything is absolutely positioned, so what is written later covers what came before: master,
  // layout, slide. The layout's background does not depend on showMaster, though its shapes do.
  if (master && showMaster) background(*master);
  if (ownLayout) background(*Next);
  background(*this);
  if (master && showMaster) {
    for (const auto& shape : master->ShapeList) {
      // Of the master's shapes only drawn content is shown: user-drawn ones, custom geometry and
      // pictures. Others, such as its plain text placeholders, serve for inheritance and would
      // show sample text.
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

// Collects the chain nearest first and walks it backward, so the master's style is applied before
// that of the layout and the slide. Type "body" leads to txStyles/bodyStyle, of which only the
// first level is used.
void TPPTXSlide::ApplyTextStyles(TCSSStyleSet& Style, StringView PlaceholderType, TPPTXShape& Shape) const
{
  const TPPTXSlide* chain[kMaxChain];
  int count = 0;
  for (const TPPTXSlide* part = this; part && count < kMaxChain; part = part->Next) chain[count++] = part;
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
  // Applies the layers from general to specific: presentation defaults, text styles by type, the
  // master's style, the list style of the inherited placeholder and finally the font color of the
  // shape's own style. The order matters because later layers refine earlier ones.
  TPPTXDocument& document = Slide.Document();
  if (const THtXMLNode* defaults =
          document.Presentation ? document.Presentation->NodebyName(u"p:defaultTextStyle/a:lvl1pPr/a:defRPr") : nullptr)
    RunPropertiesToCSS(Style, *defaults);
  Slide.ApplyTextStyles(Style, PlaceholderType, *this);
  const TPPTXShape* parent = PlaceholderShape();
  if (const TPPTXSlide* master = Slide.Master()) {
    // A shape that does not know its type takes that of its parent or grandparent. Titles then use
    // titleStyle, other placeholders bodyStyle, and shapes without a type otherStyle.
    String kind = PlaceholderType;
    if (kind.empty() && parent) kind = parent->PlaceholderType;
    if (kind.empty() && parent && parent->PlaceholderShape()) kind = parent->PlaceholderShape()->PlaceholderType;
    const char16_t* name = kind == u"ctrTitle" || kind == u"title" ? u"p:txStyles/p:titleStyle/a:lvl1pPr/a:defRPr"
                           : !kind.empty()                         ? u"p:txStyles/p:bodyStyle/a:lvl1pPr/a:defRPr"
                                                                   : u"p:txStyles/p:otherStyle/a:lvl1pPr/a:defRPr";
    if (const THtXMLNode* defaults = master->FindNode(name)) RunPropertiesToCSS(Style, *defaults);
  }
  const char16_t kListDefaults[] = u"p:txBody/a:lstStyle/a:lvl1pPr/a:defRPr";
  const THtXMLNode* inherited = parent && parent->Node ? parent->Node->NodebyName(kListDefaults) : nullptr;
  // The list style is sought in the parent, then one step further, which for a slide's shape
  // usually means layout and master.
  if (!inherited && parent && parent->PlaceholderShape() && parent->PlaceholderShape()->Node)
    inherited = parent->PlaceholderShape()->Node->NodebyName(kListDefaults);
  if (inherited) RunPropertiesToCSS(Style, *inherited);
  // Only fillRef and lnRef are followed into the theme, so for a font reference GetColor takes the
  // color inside the element.
  if (const THtXMLNode* font = Node ? Node->NodebyName(Prefix() + u"style/a:fontRef") : nullptr)
    Style.SetValue(u"color", GetColor(font, {}, false));
}

void TPPTXShape::ParagraphToHTML(const THtXMLNode& Paragraph, const TOORelations* Relations, TFastString& Out,
                                 const TCSSStyleSet* BaseStyle, int Number)
{
  // Paragraph properties are layered like the run defaults: presentation, master, inherited
  // placeholder, then the paragraph's own.
  TPPTXDocument& document = Slide.Document();
  TCSSStyleSet style;
  if (const THtXMLNode* level =
          document.Presentation ? document.Presentation->NodebyName(u"p:defaultTextStyle/a:lvl1pPr") : nullptr)
    ParagraphPropertiesToCSS(style, *level);
  if (const TPPTXSlide* master = Slide.Master()) {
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
  const THtXMLNode* own = Paragraph.NodebyName(u"a:pPr");
  if (own) ParagraphPropertiesToCSS(style, *own);
  const String bullet = ParagraphBullet(own, Number);
  TCSSStyleSet defaults;
  DefaultRunStyle(defaults);
  // The block carries the default run size, which also serves the bullet below when the runs
  // report none.
  style.SetValue(u"font-size", defaults.GetValue(u"font-size"));
  TFastString runs(256);
  // The runs are rendered first, into their own buffer, because the bullet stands before them but
  // takes its size from the one returned here.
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

String TPPTXDocument::TableStylesPartName() const
{
  // The part the presentation's relationships name; the usual name without one.
  for (int i = 0; i < PresentationRelations->GetCount(); ++i) {
    const THtXMLNode& relation = *PresentationRelations->GetNode(i);
    if (relation.GetAttribute(u"Type").ends_with(u"/tableStyles"))
      if (String name = PresentationRelations->GetFileName(relation.GetAttribute(u"Id")); !name.empty()) return name;
  }
  return u"ppt/tableStyles.xml";
}

const THtXMLNode* TPPTXShape::TableStyles() const
{
  return Slide.Document().TableStyles.get();
}

String TPPTXShape::DiagramToHTML(StringView Target, int Left, int Height, int Width, int Top)
{
  TPPTXDocument& document = Slide.Document();
  // A temporary slide reads the drawing with the dsp: prefix. It lives only for this call; just
  // the finished string leaves it.
  TPPTXSlide drawing(document, u"dsp:");
  // Linked before Load, so that scheme colors and placeholders of the drawing can be resolved
  // through the master.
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
  // Slides are rendered on the first call only. While the buffer holds text it is returned as it
  // is, so changes to options such as Images have to come before that call.
  if (HTML->TotalLength() == 0) {
    for (const auto& slide : SlideList) HTML->Add(slide->GetHTML());
  }
  return HTML->AsString();
}

String TPPTXDocument::GetStyle()
{
  // The rules rely on the "slide" class that GetHTML puts on each block. Spans keep their white
  // space, so repeated blanks in slide text stay visible, and each slide begins a new page in
  // print.
  return u".slide {background:white;page-break-inside:avoid;page-break-before:always;} .slide svg "
         u"{fill:none;stroke:none;} "
         u".slide span {white-space:pre-wrap;}@media screen {.slide {margin: 10px 10px; } }@page {size: landscape}";
}

}  // namespace html
