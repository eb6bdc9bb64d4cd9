#pragma once
// The keyword enumerations of the CSS properties. Each enumeration is written
// once, as a list macro, which gives both the enumeration and its ordered table
// of value names: a keyword reaches a value by name (its hyphens removed, the
// property's prefix in front, ASCII case ignored: "inline-block" with "ds" is
// dsInlineBlock), and a value gives back its name.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>

#include "Common/xTypes.h"
#include "html/base/htEnumSet.h"
#include "html/base/htTiming.h"

namespace html {

using qvx::String;
using qvx::StringView;

// A second spelling that a keyword may use for a value; both are full names
// with the prefix.
struct TCSSEnumAlias {
  StringView Name;
  StringView Target;
};

// One keyword enumeration: its name and its value names in ordinal order.
struct TCSSEnumType {
  StringView Name;
  std::span<const StringView> Names;
  std::span<const TCSSEnumAlias> Aliases;
};

// The keyword with its hyphens removed and the prefix in front, looked up among
// the value names and then the aliases, ignoring ASCII case; true and the
// ordinal when found.
bool TryCSSKeyword(const TCSSEnumType& type, StringView prefix, StringView keyword, int& value);
// The name of an ordinal ("dsInlineBlock"); empty outside the enumeration.
StringView CSSEnumName(const TCSSEnumType& type, int value);

template <class E>
struct TCSSEnumTraits;

#define HT_CSS_ENUM_MEMBER(name) name,
#define HT_CSS_ENUM_NAME(name) u"" #name,
// Declares the enumeration Type from the list macro LIST and its TCSSEnumTraits
// (Names and Info); an optional third argument names its alias array.
#define HT_CSS_ENUMERATION(Type, LIST, ...)              \
  enum Type : std::uint8_t { LIST(HT_CSS_ENUM_MEMBER) }; \
  HT_CSS_ENUM_NAMES(Type, LIST, __VA_ARGS__)
// Declares only the TCSSEnumTraits of an enumeration a lower library declares.
#define HT_CSS_ENUM_NAMES(Type, LIST, ...)                               \
  template <>                                                            \
  struct TCSSEnumTraits<Type> {                                          \
    static constexpr StringView Names[] = {LIST(HT_CSS_ENUM_NAME)};      \
    static constexpr TCSSEnumType Info{u"" #Type, Names, {__VA_ARGS__}}; \
  };

// clang-format off
#define HT_DISPLAY_STYLE(X)                                                                                    \
  X(dsInline) X(dsBlock) X(dsInlineBlock) X(dsNone) X(dsTable) X(dsTableRow) X(dsTableRowGroup) X(dsTableCell) \
  X(dsListItem) X(dsFlex) X(dsInlineFlex) X(dsInlineTable)
HT_CSS_ENUMERATION(TDisplayStyle, HT_DISPLAY_STYLE)
#define HT_FLOAT(X) X(fNone) X(fLeft) X(fRight) X(fFootNote)
HT_CSS_ENUMERATION(TFloat, HT_FLOAT)
#define HT_CSS_POINTER_EVENTS(X) X(peAuto) X(peNone)
HT_CSS_ENUMERATION(TCSSPointerEvents, HT_CSS_POINTER_EVENTS)
#define HT_ELEMENT_POSITION(X) X(epStatic) X(epRelative) X(epAbsolute) X(epFixed) X(epRunning) X(epSticky)
HT_CSS_ENUMERATION(TElementPosition, HT_ELEMENT_POSITION)
#define HT_CSS_APPEARANCE(X) X(caNone) X(caButton) X(caCheckbox) X(caRadio)
HT_CSS_ENUMERATION(TCSSAppearance, HT_CSS_APPEARANCE)
#define HT_CSS_FONT_STYLE(X) X(cfsNormal) X(cfsItalic) X(cfsOblique)
HT_CSS_ENUMERATION(TCSSFontStyle, HT_CSS_FONT_STYLE)
#define HT_CSS_FONT_WEIGHT(X)                                                                                   \
  X(fwNormal) X(fwBold) X(fwLighter) X(fwBolder) X(fw100) X(fw200) X(fw300) X(fw400) X(fw500) X(fw600) X(fw700) \
  X(fw800) X(fw900)
HT_CSS_ENUMERATION(TCSSFontWeight, HT_CSS_FONT_WEIGHT)
#define HT_CSS_TABLE_LAYOUT(X) X(tlAuto) X(tlFixed)
HT_CSS_ENUMERATION(TCSSTableLayout, HT_CSS_TABLE_LAYOUT)
#define HT_CSS_TEXT_OVERFLOW(X) X(toClip) X(toEllipsis)
HT_CSS_ENUMERATION(TCSSTextOverflow, HT_CSS_TEXT_OVERFLOW)
#define HT_CSS_DRAGGABLE(X) X(dgFalse) X(dgTrue) X(dgAuto)
HT_CSS_ENUMERATION(TCSSDraggable, HT_CSS_DRAGGABLE)
#define HT_ELEMENT_RESIZE(X) X(erNone) X(erBoth) X(erHorizontal) X(erVertical)
HT_CSS_ENUMERATION(TElementResize, HT_ELEMENT_RESIZE)
#define HT_CSS_PAGE_BREAK(X) X(pbAuto) X(pbAlways) X(pbAvoid) X(pbLeft) X(pbRight)
HT_CSS_ENUMERATION(TCSSPageBreak, HT_CSS_PAGE_BREAK)
#define HT_LINE_STYLE(X)                                                                                 \
  X(lsNone) X(lsHidden) X(lsSolid) X(lsDotted) X(lsDashed) X(lsDouble) X(lsGroove) X(lsRidge) X(lsInset) \
  X(lsOutset)
HT_CSS_ENUMERATION(TLineStyle, HT_LINE_STYLE)
#define HT_CSS_FLEX_DIRECTION(X) X(fdRow) X(fdRowReverse) X(fdColumn) X(fdColumnReverse)
HT_CSS_ENUMERATION(TCSSFlexDirection, HT_CSS_FLEX_DIRECTION)
#define HT_CSS_JUSTIFY_CONTENT(X) X(jcFlexStart) X(jcFlexEnd) X(jcCenter) X(jcSpaceBetween) X(jcSpaceAround)
HT_CSS_ENUMERATION(TCSSJustifyContent, HT_CSS_JUSTIFY_CONTENT)
#define HT_CSS_ALIGN_ITEMS(X) \
  X(aiNormal) X(aiFlexStart) X(aiFlexEnd) X(aiCenter) X(aiStretch) X(aiBaseLine) X(aiInherit)
HT_CSS_ENUMERATION(TCSSAlignItems, HT_CSS_ALIGN_ITEMS)
#define HT_CSS_FLEX_WRAP(X) X(fwNowrap) X(fwWrap) X(fwReverse)
HT_CSS_ENUMERATION(TCSSFlexWrap, HT_CSS_FLEX_WRAP)
#define HT_CSS_TEXT_TRANSFORM(X) X(cttNone) X(cttLowerCase) X(cttUpperCase) X(cttCapitalize)
HT_CSS_ENUMERATION(TCSSTextTransform, HT_CSS_TEXT_TRANSFORM)
#define HT_CSS_CURSOR(X)                                                                                        \
  X(ecAuto) X(ecCrossHair) X(ecDefault) X(ecPointer) X(ecText) X(ecHelp) X(ecWResize) X(ecEResize) X(ecNResize) \
  X(ecSResize)
HT_CSS_ENUMERATION(TCSSCursor, HT_CSS_CURSOR)
#define HT_BORDER_COLLAPSE(X) X(bcSeparate) X(bcCollapse)
HT_CSS_ENUMERATION(TBorderCollapse, HT_BORDER_COLLAPSE)
#define HT_H_ALIGN(X) X(thInherit) X(thStart) X(thEnd) X(thLeft) X(thRight) X(thCenter) X(thJustify) X(thXCenter)
HT_CSS_ENUMERATION(THAlign, HT_H_ALIGN)
// "disc" is the keyword CSS defines; the default sheet's "disk" still reads.
inline constexpr TCSSEnumAlias kListStyleTypeAliases[] = {{u"lstDisk", u"lstDisc"}};
#define HT_LIST_STYLE_TYPE(X)                                                                                      \
  X(lstCircle) X(lstNone) X(lstDisc) X(lstSquare) X(lstDecimal) X(lstLowerAlpha) X(lstUpperAlpha) X(lstLowerLatin) \
  X(lstUpperLatin) X(lstLowerRoman) X(lstUpperRoman)
HT_CSS_ENUMERATION(TListStyleType, HT_LIST_STYLE_TYPE, kListStyleTypeAliases)
#define HT_CSS_LIST_STYLE_POSITION(X) X(lspOutside) X(lspInside)
HT_CSS_ENUMERATION(TCSSListStylePosition, HT_CSS_LIST_STYLE_POSITION)
#define HT_BOX_SIZING(X) X(bsContentbox) X(bsBorderbox) X(bsPaddingbox)
HT_CSS_ENUMERATION(TBoxSizing, HT_BOX_SIZING)
#define HT_CSS_TEXT_DECORATION_STYLE(X) X(tsSolid) X(tsDouble) X(tsDotted) X(tsDashed) X(tsWavy)
HT_CSS_ENUMERATION(TCSSTextDecorationStyle, HT_CSS_TEXT_DECORATION_STYLE)
#define HT_CSS_TEXT_DECORATION_LINE(X) X(tlNone) X(tlUnderline) X(tlOverLine) X(tlLineThrough)
HT_CSS_ENUMERATION(TCSSTextDecorationLine, HT_CSS_TEXT_DECORATION_LINE)
#define HT_V_ALIGN(X) X(vaBaseLine) X(vaTop) X(vaBottom) X(vaMiddle) X(vaSub) X(vaSuper) X(vaTextTop) X(vaTextBottom)
HT_CSS_ENUMERATION(TVAlign, HT_V_ALIGN)
#define HT_ELEMENT_OVERFLOW(X) X(eoVisible) X(eoHidden) X(eoScroll) X(eoAuto)
HT_CSS_ENUMERATION(TElementOverflow, HT_ELEMENT_OVERFLOW)
#define HT_BACKGROUND_REPEAT(X) X(brRepeat) X(brRepeatX) X(brRepeatY) X(brNoRepeat)
HT_CSS_ENUMERATION(TBackgroundRepeat, HT_BACKGROUND_REPEAT)
#define HT_BACKGROUND_ATTACHMENT(X) X(baScroll) X(baFixed)
HT_CSS_ENUMERATION(TBackgroundAttachment, HT_BACKGROUND_ATTACHMENT)
#define HT_BACKGROUND_ORIGIN(X) X(boPaddingBox) X(boBorderBox) X(boContentBox)
HT_CSS_ENUMERATION(TBackgroundOrigin, HT_BACKGROUND_ORIGIN)
#define HT_CSS_VISIBILITY(X) X(cvVisible) X(cvHidden)
HT_CSS_ENUMERATION(TCSSVisibility, HT_CSS_VISIBILITY)
#define HT_CSS_DIRECTION(X) X(cdLTR) X(cdRTL)
HT_CSS_ENUMERATION(TCSSDirection, HT_CSS_DIRECTION)
#define HT_CSS_WORD_WRAP(X) X(wwNormal) X(wwBreakWord)
HT_CSS_ENUMERATION(TCSSWordWrap, HT_CSS_WORD_WRAP)
#define HT_CSS_WORD_BREAK(X) X(wbNormal) X(wbBreakWord) X(wbBreakAll) X(wbKeepAll) X(wbHyphens)
HT_CSS_ENUMERATION(TCSSWordBreak, HT_CSS_WORD_BREAK)
#define HT_WHITE_SPACE(X) X(wsNormal) X(wsNowrap) X(wsPre) X(wsPreLine) X(wsPreWrap)
HT_CSS_ENUMERATION(TWhiteSpace, HT_WHITE_SPACE)
#define HT_CSS_HYPHENS(X) X(chNone) X(chManual) X(chAuto)
HT_CSS_ENUMERATION(TCSSHyphens, HT_CSS_HYPHENS)
#define HT_CSS_BREAK_AFTER(X)                                                                                 \
  X(cbaAuto) X(cbaAvoid) X(cbaAlways) X(cbaAll) X(cbaAvoidPage) X(cbaPage) X(cbaLeft) X(cbaRight) X(cbaRecto) \
  X(cbaVerso) X(cbaAvoidColumn) X(cbaColumn) X(cbaAvoidRegion) X(cbaRegion)
HT_CSS_ENUMERATION(TCSSBreakAfter, HT_CSS_BREAK_AFTER)
#define HT_CSS_WRITING_MODE(X) X(wmHorizontalTB) X(wmVerticalRL) X(wmVerticalLR) X(wmSidewaysRL) X(wmSidewaysLR)
HT_CSS_ENUMERATION(TCSSWritingMode, HT_CSS_WRITING_MODE)
#define HT_CSS_TIMING(X) X(tmEase) X(tmEaseIn) X(tmEaseOut) X(tmEaseInOut) X(tmLinear)
HT_CSS_ENUM_NAMES(TCSSTiming, HT_CSS_TIMING)  // declared in html/base/htTiming.h
static_assert(std::size(TCSSEnumTraits<TCSSTiming>::Names) == tmLinear + 1);
#define HT_FONT_KERNING_MODE(X) X(kmAuto) X(kmNormal) X(kmNone)
HT_CSS_ENUMERATION(TFontKerningMode, HT_FONT_KERNING_MODE)
// clang-format on

// The name of a value of any keyword enumeration.
template <class E>
StringView CSSEnumName(E value)
{
  return CSSEnumName(TCSSEnumTraits<E>::Info, value);
}

}  // namespace html
