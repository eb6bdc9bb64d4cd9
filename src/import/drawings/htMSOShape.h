#pragma once
// One DrawingML shape of a slide or drawing: its node, its group members and
// the placeholder it inherits from, and the readers of its fill, outline and
// shadow that the shape writers call.
#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/htGraphics.h"
#include "html/css/htCSSStyleSet.h"
#include "import/base/htOODocument.h"

namespace html {

// A shape's outline: colour text, width text ("1.33px"), dash code (0 solid,
// 1 dashed) and width in px.
struct TMSOLine {
  String Color;
  String WidthText;
  int DashCode = 0;
  double Width = 0;
};

// A rectangle in EMU, as group transforms give them.
struct TMSORect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
};

class TMSOShape {
public:
  // Groups rendered inside one another deeper than this draw no members.
  static constexpr int kMaxRenderDepth = 64;

  explicit TMSOShape(THtXMLNode* ANode = nullptr) : Node(ANode) {}
  // Defined with the HTML writers, so the vtable, which names their
  // overrides, lives above every file of the shape.
  virtual ~TMSOShape();
  TMSOShape(const TMSOShape&) = delete;
  TMSOShape& operator=(const TMSOShape&) = delete;

  // The shape's element in its part; not owned.
  THtXMLNode* Node = nullptr;
  // The group holding this shape; null at the top level.
  TMSOShape* Parent = nullptr;
  // The shape this one inherits its properties from (a layout's or master's
  // placeholder); null when none.
  TMSOShape* PlaceholderParent = nullptr;
  // The members of a group, in document order.
  std::vector<std::unique_ptr<TMSOShape>> Members;

  // Set while a group renders, before its members: its box and its
  // members' coordinate space.
  bool IsGroup = false;
  TMSORect GroupRect, ChildRect;

  // Adds a group member, setting its parent to this shape.
  TMSOShape& AddChild(std::unique_ptr<TMSOShape> Member);

  // Namespace prefix of the part's elements ("p:", "xdr:", "dsp:").
  virtual String Prefix() const = 0;
  virtual TOODocument& Document() const = 0;
  // The colour text of a colour container or style reference.
  virtual String GetColor(const THtXMLNode* ColorNode, StringView Placeholder, bool SVG);
  // The node at Path below the shape's own node; Relations become those of
  // the part that answered.
  virtual const THtXMLNode* FindChild(StringView Path, const TOORelations** Relations = nullptr) const;

  // One paragraph of a text body as a div; Number counts paragraphs from 1.
  virtual void ParagraphToHTML(const THtXMLNode& Paragraph, const TOORelations* Relations, TFastString& Out,
                               const TCSSStyleSet* BaseStyle, int Number);
  // Every "a:p" of a text body through ParagraphToHTML, numbered from 1 so
  // auto-numbered bullets count on.
  void ParagraphsToHTML(const THtXMLNode& Body, const TOORelations* Relations, TFastString& Out,
                        const TCSSStyleSet* BaseStyle);
  // A picture of the shape; Height and Width in px (0: the part's size).
  virtual String PictureToHTML(const THtXMLNode& Blip, const TOORelations* Relations, StringView Style, int Height,
                               int Width);
  // The run properties a shape's text inherits.
  virtual void DefaultRunStyle(TCSSStyleSet& Style);
  // A diagram drawing part drawn in the given box.
  virtual String DiagramToHTML(StringView Target, int Left, int Height, int Width, int Top);

  // The table styles part tables look their style up in; null when none.
  virtual const THtXMLNode* TableStyles() const { return nullptr; }

  // The shape as a positioned div: Own allows its text, X and Y move the
  // box (Rebase: put its top-left corner there).
  void RenderHTML(bool Own, const TOORelations* Relations, TFastString& Out, double X = 0, double Y = 0,
                  bool Rebase = false);
  // The box (px) of an "a:xfrm" element, mapped through the enclosing groups.
  TRectF ReadTransform(const THtXMLNode* Transform) const;
  // EMU coordinates of a member into those of the innermost group's box.
  void MapToGroup(TMSORect& Rect) const;
  void GroupToHTML(bool Own, const TOORelations* Relations, TFastString& Out, int Depth = 0);
  void GraphicFrameToHTML(bool Own, const TOORelations* Relations, TFastString& Out);
  // The flex-column text box over Rect (px, the shape box's coordinates).
  void TextBoxToHTML(const TRectF& Rect, bool Own, const TOORelations* Relations, TFastString& Out);
  // An "a:custGeom" anywhere below the node.
  bool HasCustomGeometry() const;

  // Text properties into CSS (body, paragraph and run properties).
  void BodyPropertiesToCSS(TCSSStyleSet& Style, const THtXMLNode& BodyProperties) const;
  void ParagraphPropertiesToCSS(TCSSStyleSet& Style, const THtXMLNode& Properties) const;
  void RunPropertiesToCSS(TCSSStyleSet& Style, const THtXMLNode& Properties);
  // One "a:r", "a:fld" or "a:endParaRPr" as a span (a link, sup or sub);
  // FontSize becomes its "font-size".
  void RunToHTML(const THtXMLNode& Run, const TOORelations* Relations, TFastString& Out, String& FontSize,
                 const TCSSStyleSet& RunDefaults, const TCSSStyleSet* BaseStyle);
  // The children of a paragraph into Out: runs, fields, line breaks and,
  // with EndMark, the end mark (the defaults then take the mark's
  // properties over the base style). Answers the first run's font size.
  String RunsToHTML(const THtXMLNode& Paragraph, const TOORelations* Relations, TFastString& Out,
                    TCSSStyleSet& RunDefaults, const TCSSStyleSet* BaseStyle, bool EndMark);
  // The bullet of a paragraph's own "a:pPr" ("a:buChar", else the number
  // of "a:buAutoNum" and "."); empty when none.
  static String ParagraphBullet(const THtXMLNode* Properties, int Number);
  // The bullet's span in FontSize and the "a:buFont" typeface; with
  // SymbolFonts a charset-2 font's characters become numeric references.
  String BulletToHTML(const THtXMLNode* Properties, StringView Bullet, StringView FontSize, bool SymbolFonts);
  // An "a:tbl" as a positioned HTML table (px).
  void TableToHTML(const THtXMLNode& Table, const TOORelations* Relations, TFastString& Out, int Left, int Top,
                   int Width, int Height);

  // "#ffffff" for a fill element without children, else its colour.
  String FillColor(const THtXMLNode& Fill, bool SVG);
  // The gradient fill as an SVG element (one id per shape object, so a
  // master shape drawn on several slides repeats one definition) or a CSS
  // function.
  String GradientToSVG(const THtXMLNode& Fill);
  String GradientToCSS(const THtXMLNode& Fill, bool SVG);
  // The outline from "spPr/a:ln" (inherited) or the theme's line style.
  TMSOLine GetLine();
  // "x y blur " and the colour of an "a:outerShdw".
  String ShadowToCSS(const THtXMLNode& Shadow);
  // The text of each paragraph of the own "txBody", each followed by a blank,
  // trimmed.
  String GetPlainText() const;

private:
  std::int32_t FGradientId = 0;
};

}  // namespace html
