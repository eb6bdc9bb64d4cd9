#pragma once
// The registry of the CSS properties the engine understands: for each name its
// id, value type, inheritance, percentage base, layout effect, keyword
// enumeration and, for shorthands, its longhands in order.
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htDictionary.h"
#include "html/css/htCSSKeywords.h"

namespace html {

// A property's id is its position. The ids from cspClipPath to cspTextAnchor,
// except cspBreakAfter, are the SVG properties (RegisterSVGProperties).
enum TCSSProperty : std::uint8_t {
  cspUnknown,
  cspDisplay,
  cspFloat,
  cspPage,
  cspPointerEvents,
  cspSize,
  cspPosition,
  cspColumnRule,
  cspColumnGap,
  cspColumnWidth,
  cspColumnCount,
  cspTransition,
  cspTransitionDelay,
  cspContentEditable,
  cspAppearance,
  cspMinWidth,
  cspMaxWidth,
  cspMinHeight,
  cspMaxHeight,
  cspLineHeight,
  cspFont,
  cspFontFamily,
  cspTextIndent,
  cspLetterSpacing,
  cspBorderSpacing,
  cspLeft,
  cspTop,
  cspRight,
  cspBottom,
  cspMarginLeft,
  cspMarginTop,
  cspMarginRight,
  cspMarginBottom,
  cspMargin,
  cspPaddingLeft,
  cspPaddingTop,
  cspPaddingRight,
  cspPaddingBottom,
  cspPadding,
  cspWidth,
  cspHeight,
  cspTableLayout,
  cspTextOverflow,
  cspDraggable,
  cspColor,
  cspTextDecorationColor,
  cspTextDecorationStyle,
  cspTextDecorationLine,
  cspTextDecoration,
  cspPageBreakBefore,
  cspPageBreakAfter,
  cspPageBreakInside,
  cspResize,
  cspBoxReflect,
  cspBorder,
  cspBorderRadius,
  cspBorderTopLeftradius,
  cspBorderTopRightRadius,
  cspBorderBottomLeftRadius,
  cspBorderBottomRightRadius,
  cspBorderColor,
  cspBorderTopColor,
  cspBorderRightColor,
  cspBorderBottomColor,
  cspBorderLeftColor,
  cspBorderWidth,
  cspBorderTopWidth,
  cspBorderRightWidth,
  cspBorderBottomWidth,
  cspBorderLeftWidth,
  cspBorderStyle,
  cspBorderTopStyle,
  cspBorderRightStyle,
  cspBorderBottomStyle,
  cspBorderLeftStyle,
  cspBorderTop,
  cspBorderRight,
  cspBorderBottom,
  cspBorderLeft,
  cspBoxShadow,
  cspTextShadow,
  cspFlexDirection,
  cspJustifyContent,
  cspAlignItems,
  cspAlignSelf,
  cspFlexBasis,
  cspFlexGrow,
  cspFlexShrink,
  cspFlexWrap,
  cspFlex,
  cspTextTransform,
  cspCursor,
  cspBorderCollapse,
  cspTextAlign,
  cspFontSize,
  cspFontStyle,
  cspFontWeight,
  cspOpacity,
  cspListStyleType,
  cspListStyle,
  cspBoxSizing,
  cspVerticalAlign,
  cspOverflowX,
  cspOverflowY,
  cspOverflow,
  cspBackground,
  cspBackgroundColor,
  cspBackgroundImage,
  cspBackgroundPositionX,
  cspbackgroundPositionY,
  cspBackgroundPosition,
  cspBackgroundRepeat,
  cspBackgroundAttachment,
  cspBackgroundOrigin,
  cspBackgroundSize,
  cspWritingMode,
  cspContent,
  cspTransform,
  cspTransformOrigin,
  cspVisibility,
  cspZIndex,
  cspDirection,
  cspWordWrap,
  cspWordBreak,
  cspClipPath,
  cspDominantBaseline,
  cspFill,
  cspFillOpacity,
  cspFillRule,
  cspStroke,
  cspStrokeWidth,
  cspStrokeOpacity,
  cspStopColor,
  cspBreakAfter,
  cspStopOpacity,
  cspStrokeDasharray,
  cspStrokeDashoffset,
  cspStrokeLinejoin,
  cspStrokeLinecap,
  cspShapeRendering,
  cspTextAnchor,
  cspWhiteSpace,
  cspZoom,
  cspFilter,
  cspHyphens,
  cspTabStops,
  cspTabInterval,
  cspAnimation,
  cspAnimationName,
  cspAnimationDuration,
  cspAnimationTimingFunction,
  cspClear,
  cspCounterReset,
  cspCounterIncrement,
  cspTransitionDuration,
  cspWordSpacing,
  cspListStylePosition,
  cspMaskImage,
  cspOutline,
  cspOutlineColor,
  cspOutlineStyle,
  cspOutlineWidth,
  cspOutlineOffset,
  cspFontFeatureSettings,
  cspFontKerning
};

constexpr std::size_t kCSSPropertyCount = cspFontKerning + 1;

enum TCSSPropertyType : std::uint8_t { cptLength, cptNumber, cptColor, cptString, cptEnum, cptComplex };

// One property; owned by its table.
struct TCSSPropRec {
  String Name;  // lower case, the table key
  TCSSProperty Id = cspUnknown;
  TCSSPropertyType PropType = cptNumber;
  // What a percentage refers to: 0 the element's inner width, 1 its inner
  // height, 2 the font size, 3 the containing block's inner width, 4 its inner
  // height.
  std::uint8_t PercentBase = 0;
  bool Inherited = false;
  float InitialValue = 0;  // of number properties
  bool AffectsLayout = false;
  std::vector<const TCSSPropRec*> SubProperties;  // a shorthand's longhands, in order
  StringView KeywordPrefix;                       // of the value names; a literal
  const TCSSEnumType* EnumType = nullptr;         // nil when the property takes no keyword

  // The keyword's ordinal in the property's enumeration; false for a keyword
  // that is not a member and for a property without one.
  bool TryKeyword(StringView keyword, int& value) const;
};

class TCSSPropertyTable {
public:
  TCSSPropertyTable() = default;
  TCSSPropertyTable(const TCSSPropertyTable&) = delete;
  TCSSPropertyTable& operator=(const TCSSPropertyTable&) = delete;

  TCSSPropRec& RegisterCSSProperty(StringView Name, TCSSProperty Id, TCSSPropertyType PropType, bool Inherited,
                                   std::uint8_t PercentBase, float InitialValue, bool AffectsLayout);
  // Appends the record registered under name; nothing when there is none.
  TCSSPropRec& AddSubProperty(TCSSPropRec& rec, StringView name);
  TCSSPropRec& SetEnumType(TCSSPropRec& rec, StringView prefix, const TCSSEnumType& type);

  // Names compare exactly: callers lower-case them.
  const TCSSPropRec* Find(StringView name) const;
  // The record of the name, else the one registered as "unknown".
  const TCSSPropRec& FindOrUnknown(StringView name) const;
  int Count() const { return FRecords.Count(); }
  // The records in no particular order: the one at or after Position, which
  // moves past it; nil when none is left. Walk from Position 0.
  const TCSSPropRec* Next(std::size_t& Position) const { return FRecords.Next(Position); }

private:
  THtObjectDictionary<std::unique_ptr<TCSSPropRec>> FRecords{511, nullptr, &TCSSPropRec::Name};
};

// Adds the sixteen SVG presentation properties (fill, stroke, stop-color,
// text-anchor, ...) to the table while it is filled.
void RegisterSVGProperties(TCSSPropertyTable& table);

// The process-wide table: filled once, on first use from any thread, and only
// read afterwards.
const TCSSPropertyTable& CSSProperties();

}  // namespace html
