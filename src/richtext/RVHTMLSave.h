#pragma once
// The HTML writer of a rich-text document: one save's options and state,
// the page with its CSS inline or in a style sheet, and the saving of its
// pictures as data URIs or numbered files.
#include <cstdint>
#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "richtext/RVGrHandler.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVSaveSharedImages.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVTypes.h"

namespace richtext {

class TCustomRVData;
class TRVStyle;
class TCustomRVFontInfo;
class TRVSeqList;

// The document-level save options (bit n is option n).
enum TRVSaveOption : std::uint32_t {
  rvsoOverrideImages = 1u << 0, rvsoFirstOnly = 1u << 1, rvsoMiddleOnly = 1u << 2, rvsoLastOnly = 1u << 3,
  rvsoDefault0Style = 1u << 4, rvsoNoHypertextImageBorders = 1u << 5, rvsoImageSizes = 1u << 6,
  rvsoForceNonTextCSS = 1u << 7, rvsoUseCheckpointsNames = 1u << 8, rvsoMarkersAsText = 1u << 9,
  rvsoInlineCSS = 1u << 10, rvsoNoDefCSSStyle = 1u << 11, rvsoUseItemImageFileNames = 1u << 12,
  rvsoXHTML = 1u << 13, rvsoUTF8 = 1u << 14, rvsoHeaderFooter = 1u << 15, rvsoInlineImages = 1u << 16
};
using TRVSaveOptions = std::uint32_t;

enum TRVHTMLSavingPart { rvhtmlspComplete, rvhtmlspFirst, rvhtmlspMiddle, rvhtmlspLast };
// The part a set of save options selects.
TRVHTMLSavingPart SavingPartOf(TRVSaveOptions Options);

enum TRVHTMLImageOption : std::uint32_t {
  rvhtmlsioInlineImages = 1u << 0, rvhtmlsioOverrideImages = 1u << 1, rvhtmlsioImageSizes = 1u << 2,
  rvhtmlsioImageSizeAttributes = 1u << 3, rvhtmlsioUseItemImageFileNames = 1u << 4
};

// List paragraphs as ul/ol and li, or as paragraphs that begin with their
// marker's text.
enum TRVHTMLListMarkerSavingType { rvhtmlmstNormal, rvhtmlmstAsText };

// Where the CSS of styles goes: into the page's style sheet, once per style,
// with elements naming their style's class; or onto every element.
enum TRVCSSSavingType { rvcssstStyleSheet, rvcssstInline };

enum TRVHTMLCSSSaveOption : std::uint32_t {
  // Text style 0 and paragraph style 0 get classes of their own instead of
  // the rules for body, p, ul and ol.
  rvcsssoNoDefCSSStyle = 1u << 0
};

// The HTML settings a document keeps between saves; a save copies them into
// its TRVHTMLSavingData (AssignProps).
struct TRVHTMLSaveProperties {
  // PreferInlineImages starts ImageOptions with inline pictures.
  explicit TRVHTMLSaveProperties(bool PreferInlineImages = false)
    : ImageOptions(PreferInlineImages ? std::uint32_t{rvhtmlsioInlineImages} : 0u)
  {
  }

  TRVHTMLEncoding Encoding = rvhtmleUTF8;
  String EncodingStr;
  TRVHTMLVersion HTMLVersion = rvhtmlvHTML;
  TRVHTMLSaveType HTMLSavingType = rvhtmlstNormal;
  std::uint32_t ImageOptions;
  TRVCSSSavingType CSSSavingType = rvcssstStyleSheet;
  std::uint32_t CSSOptions = 0;
  TRVHTMLListMarkerSavingType ListMarkerSavingType = rvhtmlmstNormal;
  bool Default0Style = false;
  bool SaveHeaderAndFooter = false;
  bool UseCheckpointNames = true;
  String ImagesPrefix = u"img";
  String CheckpointsPrefix = u"cp";
  String ExtraStyles;
  String ExternalCSSFileName;
};

// The options and running state of one HTML save.
class TRVHTMLSavingData {
public:
  // Sets the option fields from the set; strings, margins and counters stay.
  void AssignHTMLOptions(TRVSaveOptions Options);
  // Takes the document's HTML settings.
  void AssignProps(const TRVHTMLSaveProperties& Props);

  String Path, Title, ImagesPrefix, CheckpointsPrefix, ExtraStyles, Description, Author;
  // Not empty: the page links this style sheet file and leaves its styles'
  // rules out of its head (writing the file is the caller's).
  String ExternalCSSFileName;
  // The root document's header before its body and its footer after it.
  bool SaveHeaderAndFooter = false;
  // The root's sequence list, collected once by the first note of the save (its anchors are indexes in it).
  std::shared_ptr<const TRVSeqList> NoteSeqList;
  // The charset name of the page; empty: from the encoding.
  String EncodingStr;
  int ImgSaveNo = 0;
  // Pictures several items show, saved once.
  TRVSharedImageSaveInfoList SharedImages;
  // Page margins in standard pixels.
  int LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
  TRVHTMLEncoding Encoding = rvhtmleANSI;
  TRVHTMLVersion HTMLVersion = rvhtmlvHTML;
  // Set by the writer called: the CSS page or the simplified one.
  TRVHTMLSaveType HTMLSavingType = rvhtmlstNormal;
  std::uint32_t ImageOptions = 0;
  // Inline until options are assigned: items written on their own carry their CSS.
  TRVCSSSavingType CSSSavingType = rvcssstInline;
  std::uint32_t CSSOptions = 0;
  // With a style sheet: the id of an element put around the page's content,
  // to which the sheet's rules are limited, so that pages put together (a
  // file of several messages) keep their own styles. The body then keeps its
  // declarations inline. Empty: the rules hold for the whole page.
  std::string StyleScope;
  TRVHTMLListMarkerSavingType ListMarkerSavingType = rvhtmlmstNormal;
  // Marker and list CSS texts that the page's style sheet gave a class
  // ("listN", or "bulletN" for markers written as text; N: the position).
  TRVHTMLListCSSList ListBullets;
  bool UseCheckpointNames = false;
  // Text style 0 is the page's default font: it gets no rule or font tags of its own.
  bool Default0Style = false;
  TColor CurrentFileColor = clNone;
  std::string Indent;
  // Nesting of sub-documents (0 for the page's own document).
  int Level = 0;

  // Markers written as text leave no list markup: the page can claim the
  // strict document type.
  bool IsStrict() const { return UseCSS() && ListMarkerSavingType == rvhtmlmstAsText; }
  // CSS is written by the CSS page only.
  bool UseCSS() const { return HTMLSavingType == rvhtmlstNormal; }
  // The options of the style sheet's rules that this save's elements refer to.
  TRVSaveCSSOptions GetCSSOptions() const;
  // Sub-documents written inline (notes) switch to inline CSS and back.
  TRVCSSSavingType BeginInlineStyles()
  {
    const TRVCSSSavingType old = CSSSavingType;
    CSSSavingType = rvcssstInline;
    return old;
  }
  void EndInlineStyles(TRVCSSSavingType Old) { CSSSavingType = Old; }
  // " /" for XHTML, else empty.
  std::string EndingSlash() const { return HTMLVersion == rvhtmlvXHTML ? " /" : ""; }
  // A value as an attribute value: quoted for XHTML.
  std::string AttrValue(std::string_view Value) const;
  // The page's charset name: EncodingStr, else text style 0's charset's for
  // 8-bit output (empty for the default charset), else "utf-8".
  std::string GetHTMLEncoding(const TRVStyle& Style) const;
  // Text in the output encoding: UTF-8, or the style sheet's code page.
  std::string EncodeHTMLText(StringView Text, const TRVStyle& Style) const;
  std::string EncodeHTMLTextCP(StringView Text, TRVCodePage CodePage) const;
  // Font tags of old-style markup: absolute, or relative to the normal style
  // (only what differs). The face is escaped for its attribute.
  String OpenFontTag(const TCustomRVFontInfo& ts, const TCustomRVFontInfo& normalts, bool Relative) const;
  std::string CloseFontTag(const TCustomRVFontInfo& ts, const TCustomRVFontInfo& normalts, bool Relative) const;
};

// The HTML font size (1-7) of a size in points.
int HTMLFontSize(int Points);

// Writes the document as an HTML page (or the part of one Part selects) with
// Color as the page's background. False without a style sheet or when
// writing raised (what was written stays in the stream).
bool SaveHTMLToStreamEx(TCustomRVData& RVData, qvx::TStream& Stream, TColor Color, TRVHTMLSavingData& SavingData,
                        TRVHTMLSavingPart Part);

// The same page in old-style markup: font, b, i, u, s, sub and sup tags for
// runs, align and dir attributes for paragraphs, no CSS.
bool SaveHTMLToStream(TCustomRVData& RVData, qvx::TStream& Stream, TColor Color, TRVHTMLSavingData& SavingData,
                      TRVHTMLSavingPart Part);

// True when the item after ItemNo continues its line and begins with a space
// (a tab, or text starting with U+0020).
bool NextItemFromSpace(const TCustomRVData& RVData, int ItemNo);

// The location of a picture in a page: a data URI with InlineImage, else a
// numbered file written under Path (the location then names the file
// relative to the page). An empty picture (0 wide or high) is written as a
// 1 x 1 picture of CurrentFileColor; an empty background gives nothing.
String SavePicture(const TRVGraphic* Graphic, TRVSaveFormat Format, StringView ImagesPrefix, StringView Path,
                   int& ImgSaveNo, bool OverrideFiles, bool InlineImage, TColor CurrentFileColor,
                   bool IsBackgroundImage);
// A data URI of the picture: as it is in a format pages show, else drawn on
// CurrentFileColor and converted.
std::string GetAsBase64StringForHTML(const TRVGraphic* Graphic, TColor CurrentFileColor, bool IsBackgroundImage);
// The next free numbered file name base + number + Ext. The name stays inside
// Path: a prefix that is absolute or climbs with ".." keeps only its file name.
String GetNextFileName(StringView ImagesPrefix, StringView Path, StringView Ext, int& ImgSaveNo, bool OverrideFiles);

}  // namespace richtext
