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
  // The HTML of a master or layout shape, drawn once and repeated on every
  // slide that shows it (it reads nothing of the slide).
  String SharedHTML;
  bool HasSharedHTML = false;

  String Prefix() const override;
  TOODocument& Document() const override;
  String GetColor(const THtXMLNode* ColorNode, StringView Placeholder, bool SVG) override;
  // Up the placeholder chain (layout, then master) until a part has the node.
  const THtXMLNode* FindChild(StringView Path, const TOORelations** Relations = nullptr) const override;

  TPPTXShape* PlaceholderShape() const { return static_cast<TPPTXShape*>(PlaceholderParent); }

  // Text layered from the presentation's default style, the master's text
  // styles and the placeholder chain (first-level properties only).
  void ParagraphToHTML(const THtXMLNode& Paragraph, const TOORelations* Relations, TFastString& Out,
                       const TCSSStyleSet* BaseStyle, int Number) override;
  void DefaultRunStyle(TCSSStyleSet& Style) override;
  String PictureToHTML(const THtXMLNode& Blip, const TOORelations* Relations, StringView Style, int Height,
                       int Width) override;
  // The diagram drawing part "ppt/" + Target rendered as a slide of its
  // own (over the master) inside the frame's box.
  String DiagramToHTML(StringView Target, int Left, int Height, int Width, int Top) override;
  const THtXMLNode* TableStyles() const override;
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

  // The slide block: backgrounds of master, layout and slide, then the
  // master's drawn shapes, the layout's shapes and the slide's own.
  String GetHTML() override;
  // One shape; a shape that raises while rendering is left out. Shapes
  // drawn without their text (master and layout shapes) are drawn once.
  void RenderShape(TPPTXShape& Shape, bool Own, TFastString& Out);
  // The part's own background; empty when it has none.
  String BackgroundToHTML();
  // One picture; Height and Width in px, 0 meaning the slide's.
  String PictureToHTML(const THtXMLNode& Blip, const TOORelations* APictureRelations, StringView Style, int AHeight,
                       int AWidth);
  // The run properties of the text styles named after the placeholder
  // type, from the master down to this part.
  void ApplyTextStyles(TCSSStyleSet& Style, StringView PlaceholderType, TPPTXShape& Shape) const;
  // A master shape drawn on slides: its "p:nvPr" has userDrawn on.
  static bool IsUserDrawn(const TPPTXShape& Shape);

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
  // The table-styles part: by the presentation's relationship, else by the usual name.
  String TableStylesPartName() const;
  std::vector<std::unique_ptr<TPPTXSlide>> SlideList, Masters, Layouts;
  std::int32_t SlideWidth = 1024;
  std::int32_t SlideHeight = 768;

  // Shapes drawn across the whole document (master shapes repeat on each
  // slide, diagrams repeat the master); past this, shapes are left out so
  // the work stays bounded by the package's size.
  static constexpr std::int64_t kMaxRenderedShapes = 50000;
  std::int64_t RenderedShapes = 0;

  bool OpenContainer() override;
  // The slides' blocks, rendered on the first call.
  String GetHTML() override;
  String GetStyle() override;
  // The bytes of "ppt/media/" + Name; empty when there is none.
  RawByteString GetPictureBytes(StringView Name) const;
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

// A picture's bytes and format ("EMF", "WMF", else "PNG") for a slide
// relationship target; bytes are empty when the entry is missing, or for
// raster pictures when pictures are not embedded.
void LoadSlidePicture(const TPPTXDocument& Document, StringView Target, RawByteString& Bytes, String& Format);

}  // namespace html
