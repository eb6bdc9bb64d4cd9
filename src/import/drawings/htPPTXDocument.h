#pragma once
// PowerPoint Open XML packages read into slides, layouts and masters: each
// part's shape tree, the placeholder each shape inherits from, the colour
// maps and theme styles its colours resolve through, and the contents.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "import/base/htOODocument.h"
#include "import/drawings/htMSOShape.h"

namespace html {

class TPPTXDocument;
class TPPTXSlide;

class TPPTXShape : public TMSOShape {
public:
  TPPTXShape(TPPTXSlide& ASlide, THtXMLNode* ANode) : TMSOShape(ANode), Slide(ASlide) {}

  TPPTXSlide& Slide;
  String PlaceholderType;
  String PlaceholderIndex;

  String Prefix() const override;
  TOODocument& Document() const override;
  String GetColor(const THtXMLNode* ColorNode, StringView Placeholder, bool SVG) override;
  // Up the placeholder chain (layout, then master) until a part has the node.
  const THtXMLNode* FindChild(StringView Path, const TOORelations** Relations = nullptr) const override;

  TPPTXShape* PlaceholderShape() const { return static_cast<TPPTXShape*>(PlaceholderParent); }
};

// A slide, slide layout, slide master or diagram drawing.
class TPPTXSlide : public TOfficeObject {
public:
  // Groups nested deeper than this keep their members unread.
  static constexpr int kMaxGroupDepth = 64;

  TPPTXSlide(TPPTXDocument& ADocument, StringView APrefix);

  std::vector<std::unique_ptr<TPPTXShape>> ShapeList;
  String Prefix;
  std::unique_ptr<THtXMLNode> Part;
  std::unique_ptr<TOORelations> Relations;
  String FileName;
  int Index = 0;
  // A slide's layout, a layout's master; null for masters.
  TPPTXSlide* Next = nullptr;

  THtOfficeDocument& GetDocument() override;
  TPPTXDocument& Document() const { return FDocument; }
  bool PicturesEnabled() const;

  // Builds the shape list from the part's shape tree.
  void Load();
  void InitShape(TPPTXShape& Shape, THtXMLNode* ANode, int Depth = 0);
  // The first shape (or direct group member) whose type and index match
  // the given ones (an empty one matches any), else the first top-level
  // shape of that type; null when both are empty or nothing matches.
  TPPTXShape* FindPlaceholder(StringView Type, StringView AIndex) const;
  // The last part of the chain starting at Next.
  TPPTXSlide* Master() const;
  TPPTXShape* Shapes(int AIndex) const { return ShapeList.at(static_cast<std::size_t>(AIndex)).get(); }
  int ShapeCount() const { return static_cast<int>(ShapeList.size()); }
  THtXMLNode* FindNode(StringView Path) const { return Part ? Part->NodebyName(Path) : nullptr; }
  // The first relationship whose Type contains TypeText; null when none.
  const THtXMLNode* FindRelation(StringView TypeText) const;
  // The plain text of the first title-like placeholder ("title",
  // "ctrTitle", "subTitle"); empty when none.
  String GetTitle() const;

  // The colour text of a colour container, a theme fill reference (which
  // may answer a gradient: SVG element or CSS function) or a line reference;
  // NoRefs reads the references as plain colour containers.
  String GetColor(const THtXMLNode* ColorNode, StringView Placeholder, bool SVG, bool NoRefs);
  String GradientToSVG(const THtXMLNode& Fill, StringView Placeholder);
  String GradientToCSS(const THtXMLNode& Fill, StringView Placeholder);

private:
  void IndexPlaceholders();
  // A scheme name through the clrMap of the first part of the chain that
  // maps it, then the theme.
  String SchemeColor(StringView Name) const;

  TPPTXDocument& FDocument;
  // Placeholder lookups by type and index, by type, by index (first of the
  // shapes with their direct members), and by type among top-level shapes.
  std::unordered_map<String, TPPTXShape*> FByTypeIndex, FByType, FByIndex, FTopByType;
};

class TPPTXDocument : public TOODocument {
public:
  static constexpr char16_t kClassName[] = u"TPPTXDocument";
  String ClassName() const override { return kClassName; }

  TPPTXDocument();
  ~TPPTXDocument() override;

  std::unique_ptr<THtXMLNode> Presentation;
  std::unique_ptr<TOORelations> PresentationRelations;
  std::unique_ptr<THtXMLNode> TableStyles;
  std::vector<std::unique_ptr<TPPTXSlide>> SlideList, Masters, Layouts;
  std::int32_t SlideWidth = 1024;
  std::int32_t SlideHeight = 768;

  bool OpenContainer() override;
  int GetPartCount() override { return SlideCount(); }
  TOfficeObject& GetPart(int AIndex) override { return *Slides(AIndex); }

  TPPTXSlide* Slides(int AIndex) const { return SlideList.at(static_cast<std::size_t>(AIndex)).get(); }
  int SlideCount() const { return static_cast<int>(SlideList.size()); }
  static TPPTXSlide* FindSlide(const std::vector<std::unique_ptr<TPPTXSlide>>& List, StringView AFileName);
  // A slide of the part that Relationship targets in "ppt/<Folder>/", with
  // its relations, added to List (not loaded yet).
  TPPTXSlide& CreateSlide(std::vector<std::unique_ptr<TPPTXSlide>>& List, const THtXMLNode& Relationship,
                          StringView Folder);
};

}  // namespace html
