#include "import/drawings/htPPTXDocument.h"

#include <algorithm>
#include <unordered_set>

#include "Common/xSysUtils.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "html/dom/htSerialize.h"
#include "import/base/htOOConversions.h"
#include "import/drawings/htDrawingColors.h"
#include "storage/CDFContainer.h"

namespace html {

using qvx::EHtOfficeException;

namespace {

// Slide, layout and master: the chain is never longer; the bound keeps any
// future link from looping.
constexpr int kMaxChain = 8;

String AfterLastSlash(StringView Path)
{
  const std::size_t slash = Path.rfind(u'/');
  return String(slash == StringView::npos ? Path : Path.substr(slash + 1));
}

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

TPPTXSlide* TPPTXSlide::Master() const
{
  TPPTXSlide* last = Next;
  for (int hop = 0; last && last->Next && hop < kMaxChain; ++hop) last = last->Next;
  return last;
}

void TPPTXSlide::Load()
{
  THtXMLNode* tree = FindNode(Prefix + u"cSld/" + Prefix + u"spTree");
  if (!tree) tree = FindNode(Prefix + u"spTree");
  for (int i = 0; tree && i < tree->GetCount(); ++i) {
    ShapeList.push_back(std::make_unique<TPPTXShape>(*this, nullptr));
    InitShape(*ShapeList.back(), tree->GetNode(i));
  }
  IndexPlaceholders();
}

void TPPTXSlide::InitShape(TPPTXShape& Shape, THtXMLNode* ANode, int Depth)
{
  Shape.Node = ANode;
  if (ANode->Tag() == u"mc:AlternateContent") {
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
  if (Next && (!Shape.PlaceholderType.empty() || !Shape.PlaceholderIndex.empty())) {
    TPPTXShape* parent = Next->FindPlaceholder(Shape.PlaceholderType, Shape.PlaceholderIndex);
    if (TPPTXSlide* master = Master(); !parent && master)
      parent = master->FindPlaceholder(Shape.PlaceholderType, Shape.PlaceholderIndex);
    if (!parent && Shape.PlaceholderType == u"ctrTitle")
      parent = Next->FindPlaceholder(u"title", Shape.PlaceholderIndex);
    Shape.PlaceholderParent = parent;
    if (Shape.PlaceholderType.empty() && parent) Shape.PlaceholderType = parent->PlaceholderType;
  }
  if (tag == Prefix + u"grpSp" && Depth < kMaxGroupDepth) {
    for (int i = 0; i < Shape.Node->GetCount(); ++i) {
      auto& member = static_cast<TPPTXShape&>(Shape.AddChild(std::make_unique<TPPTXShape>(*this, nullptr)));
      InitShape(member, Shape.Node->GetNode(i), Depth + 1);
    }
  }
}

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
    FTopByType.emplace(shape->PlaceholderType, shape.get());
  }
}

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
    if (qvx::AsciiLower(shape->PlaceholderType).find(u"title") != String::npos) return shape->GetPlainText();
  }
  return {};
}

String TPPTXSlide::SchemeColor(StringView Name) const
{
  const TPPTXSlide* part = this;
  for (int hop = 0; part && hop < kMaxChain; ++hop, part = part->Next) {
    const THtXMLNode* map = part->FindNode(Prefix + u"clrMap");
    if (map && map->HasAttribute(Name)) return FDocument.ResolveSchemeColor(map->GetAttribute(Name));
  }
  return FDocument.ResolveSchemeColor(Name);
}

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
      if (idx == 0 || idx == 1000) return {};
      const THtXMLNode* style =
          idx <= 1000 ? styleEntry(u"a:fillStyleLst", idx - 1) : styleEntry(u"a:bgFillStyleLst", idx - 1001);
      if (style && style->Tag() == u"a:gradFill") {
        const String own = GetColor(ColorNode, Placeholder, SVG, true);
        return SVG ? GradientToSVG(*style, own) : GradientToCSS(*style, own);
      }
    } else if (ColorNode->Tag() == u"a:lnRef") {
      if (idx == 0) return {};
      const THtXMLNode* style = styleEntry(u"a:lnStyleLst", idx - 1);
      if (const THtXMLNode* fill = style ? style->NodebyName(u"a:solidFill") : nullptr) {
        if (ColorNode->NodebyName(u"a:schemeClr")) placeholder = GetColor(ColorNode, Placeholder, SVG, true);
        ColorNode = fill;
      }
    }
  }
  const THtXMLNode* color = FirstColorElement(*ColorNode);
  if (!color) return {};
  return DrawingColorValue(*color, placeholder, [this](StringView name) {
    const String value = SchemeColor(name);
    return IsHexColor(value) ? value : String();
  });
}

String TPPTXSlide::GradientToSVG(const THtXMLNode& Fill, StringView Placeholder)
{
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

TPPTXSlide& TPPTXDocument::CreateSlide(std::vector<std::unique_ptr<TPPTXSlide>>& List, const THtXMLNode& Relationship,
                                       StringView Folder)
{
  auto slide = std::make_unique<TPPTXSlide>(*this, u"p:");
  slide->FileName = AfterLastSlash(Relationship.GetAttribute(u"Target"));
  const String folder = u"ppt/" + String(Folder) + u"/";
  slide->Part = ParsePart(folder + slide->FileName);
  slide->Relations = ParsePart<TOORelations>(folder + u"_rels/" + slide->FileName + u".rels");
  slide->Relations->BasePath = folder;
  List.push_back(std::move(slide));
  return *List.back();
}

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
  if (!slideIds || !masterIds) return true;
  TableStyles = ParsePart(u"ppt/tableStyles.xml");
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
      auto [found, isNew] = layoutByName.emplace(name, nullptr);
      if (isNew) {
        TPPTXSlide& layout = CreateSlide(Layouts, *layoutRel, u"slideLayouts");
        if (const THtXMLNode* masterRel = layout.FindRelation(u"slideMaster")) {
          const auto master = masterByName.find(AfterLastSlash(masterRel->GetAttribute(u"Target")));
          layout.Next = master == masterByName.end() ? nullptr : master->second;
        }
        layout.Load();
        found->second = &layout;
      }
      slide.Next = found->second;
    }
    slide.Load();
  }
  Contents.clear();
  for (int i = 0; i < SlideCount(); ++i) {
    TPPTXSlide& slide = *Slides(i);
    slide.Index = i;
    Contents.push_back(
        {qvx::IntToStr(i + 1) + u". " + EncodeHTMLEntities(slide.GetTitle()), 1, u"slide" + qvx::IntToStr(i)});
  }
  return true;
}

}  // namespace html
