/*
 * Turns a rich text document into an HTML page, whole or in parts, and stores or embeds its
 * pictures. SaveHTMLToStreamEx and SaveHTMLToStream pick CSS or old-style font markup and go
 * through SavePage, whose TWriter walks the items, opens and closes paragraphs and lists as lines
 * begin, and sends its buffer to the stream in pieces. Headers, footers and notes are written by
 * nested calls with writers of their own that share the stream and the TRVHTMLSavingData. The
 * buffer must therefore be flushed before a nested call, and Level tells such a call from the page
 * itself.
 */
#include "richtext/RVHTMLSave.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/fonts/htBitmapData.h"
#include "richtext/CRVData.h"
#include "richtext/RVDocParams.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVGrConvert.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRootData.h"
#include "richtext/RVSeqItem.h"
#include "richtext/RVSidenote.h"
#include "richtext/RVStyle.h"
#include "richtext/RVSymbolText.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// Output goes to the stream in pieces of this size.
constexpr std::size_t kFlushSize = 64 * 1024;

// Characters outside ASCII become question marks, so the result reads the same in the encodings a
// page may use.
std::string Ascii(StringView Text)
{
  std::string out;
  out.reserve(Text.size());
  for (char16_t c : Text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::string UpperAscii(std::string Text)
{
  for (char& c : Text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return Text;
}

// Meant for ASCII: each byte becomes one code unit without decoding. The callers here pass digits,
// base64 data and file extensions.
String Widen(std::string_view Text) { return String(Text.begin(), Text.end()); }

// These formats go to a page unchanged; pictures of other types pass through PagePictureOf.
bool IsHTMLGraphic(const TRVGraphic& Graphic)
{
  return Graphic.Type == rvgtPNG || Graphic.Type == rvgtJPEG || Graphic.Type == rvgtGIF || Graphic.Type == rvgtSVG;
}

// A 1 x 1 picture of Color (clNone and system colours: white).
std::unique_ptr<TRVGraphic> OnePixelOf(TColor Color)
{
  std::uint32_t rgb = 0xFFFFFF;
  // System colours have bits set in the high byte and carry no RGB value, so they keep the white
  // set above.
  if (Color != clNone && (Color & 0xFF000000u) == 0) {
    const std::uint32_t c = static_cast<std::uint32_t>(Color);
    // TColor has red in its low byte, the pixel has it in the third: pure red, 0x0000FF, becomes
    // 0xFF0000.
    rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  html::THtBitmapData pixels(1, 1, 32);
  pixels.SetPixel(0, 0, 0xFF000000u | rgb);
  return BitmapFromPixels(pixels);
}

// The picture a page can show: in a page format as it is, a metafile played
// as SVG, else drawn on Color, as JPEG when a JPEG encoder is there; none
// when it cannot be drawn.
std::unique_ptr<TRVGraphic> PagePictureOf(const TRVGraphic* Graphic, TColor Color)
{
  // An absent or sizeless picture still gives something to show, one pixel of the background
  // colour. Pictures in a page format and metafiles return early; just the bitmap cases reach the
  // JPEG step.
  std::unique_ptr<TRVGraphic> bitmap;
  if (!Graphic || Graphic->Width <= 0 || Graphic->Height <= 0)
    bitmap = OnePixelOf(Color);
  else if (IsHTMLGraphic(*Graphic))
    return std::make_unique<TRVGraphic>(*Graphic);
  else if (std::unique_ptr<TRVGraphic> svg = MetafileAsSvg(*Graphic))
    return svg;
  else
    bitmap = ToBitmap(*Graphic, Color, true);
  if (!bitmap) return nullptr;
  // Without an encoder, or when encoding fails, the bitmap itself is the answer.
  if (IsJpegClassAssigned())
    if (auto jpeg = GraphicToJpeg(*bitmap, Color)) return jpeg;
  return bitmap;
}

bool IsEmptyGraphic(const TRVGraphic* Graphic) { return !Graphic || Graphic->Width <= 0 || Graphic->Height <= 0; }

// Tells whether a picture may be written under this name. An existing file needs OverrideFiles and
// the owner's write permission; if the permissions cannot be read the name is refused, and
// GetNextFileName goes on to the next number.
bool WritableOrAbsent(const String& FileName, bool OverrideFiles)
{
  if (!qvx::FileExists(FileName)) return true;
  if (!OverrideFiles) return false;
  std::error_code error;
  const auto perms = std::filesystem::status(qvx::StringToUtf8(FileName), error).permissions();
  return !error && (perms & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
}

// The value attribute (with its leading space) of Marker's numbered li after
// the open marker Prev: the counter where the marker restarts its list, or where
// its li is the first of a list just opened and does not count from 1; else "".
std::string ListItemValue(const TRVMarkerItemInfo& Marker, const TRVMarkerItemInfo* Prev, const TRVStyle& Style,
                          const TRVHTMLSavingData& Saving)
{
  const TRVListLevel* level = MarkerLevelInfo(Marker, Style);
  if (!level || !level->HasNumbering()) return {};
  // A list is opened when no marker is open, when the open one belongs to another list, or when
  // this level is deeper. Prev must therefore be the marker that was open before SwitchList ran.
  const bool opensList = !Prev || Prev->ListNo != Marker.ListNo || Prev->Level < Marker.Level;
  // Browsers count a new list from 1, so a first item with counter 1 needs no attribute unless the
  // marker resets the list. Counter 5 gives value=5, with quotes in XHTML.
  if (!Marker.Reset && !(opensList && Marker.Counter != 1)) return {};
  return " value=" + Saving.AttrValue(std::to_string(Marker.Counter));
}

// Inline CSS while it lives, then the save's own kind again.
struct TInlineStyles {
  TRVHTMLSavingData& Saving;
  TRVCSSSavingType Old;
  ~TInlineStyles() { Saving.EndInlineStyles(Old); }
};

// The item walk of one document, with its styles' CSS inline or as classes
// of the page's style sheet.
class TWriter {
public:
  // The style sheet is dereferenced here, so SavePage tests it before it makes a writer.
  TWriter(TCustomRVData& RVData, qvx::TStream& Stream, TColor Color, TRVHTMLSavingData& SavingData)
    : FData(RVData), FStream(Stream), FColor(Color), FSaving(SavingData), FStyle(*RVData.GetRVStyle()),
      FEvents(RVData.GetRootEvents())
  {
  }
  ~TWriter() = default;

  void WriteHead();
  void WriteBody();
  void WriteEnd()
  {
    // Closes the div that WriteHead opened for the scope, so a page saved in parts needs the same
    // scope settings in its first and last call.
    if (Scoped()) Line("</div>");
    FOut += "</body></html>\r\n";
    Flush();
  }
  // The destructor does not flush: text still in the buffer when an exception passes is dropped,
  // and SavePage has to flush at its end.
  void Flush()
  {
    // HTML written is work the body's bytes pay for, charged a piece at a time.
    qvx::ChargeWork(FOut.size());
    FStream.WriteBytes(FOut);
    FOut.clear();
  }

private:
  // What CloseParagraph must write for the open block: nothing, the paragraph or heading tag, a
  // div's end or a list item's end.
  enum TClosing { clNothing, clTag, clDiv, clListItem };

  void Line(std::string_view Text)
  {
    FOut += Text;
    FOut += "\r\n";
  }
  bool StyleSheet() const { return FSaving.UseCSS() && FSaving.CSSSavingType == rvcssstStyleSheet; }
  bool Simplified() const { return !FSaving.UseCSS(); }
  // The simplified page's head and body tag.
  void WriteSimplifiedHead(const std::string& Charset);
  // The old-style tags of text style 0 (the page's font), opening or closing.
  std::string Style0Tags(bool Open) const;
  // A simplified paragraph's align and dir attributes with leading spaces.
  std::string AlignAttributes(const TCustomRVItemInfo& Item) const;
  bool IsHeadingPara(int ParaNo) const;
  // With a scope, rules apply inside the div of that id, and the page's own declarations go on the
  // body tag instead of into a body rule.
  bool Scoped() const { return StyleSheet() && !FSaving.StyleScope.empty(); }
  // The page's margins, colour and direction, each declaration after the first
  // preceded by Separator.
  std::string BodyDeclarations(std::string_view Separator) const;
  // The rules of every style, once: the style sheet's, then the list-item
  // forms of the paragraph styles.
  void WriteStyleSheet();
  void StartLine(int ItemNo, TCustomRVItemInfo& Item);
  void CloseParagraph();
  // Opens the list levels of a paragraph's marker (none: closes the open lists).
  void SwitchList(const TRVMarkerItemInfo* Marker);
  void WriteCheckpoint(const TRVCPInfo& Checkpoint);
  void WriteItem(int ItemNo, TCustomRVItemInfo& Item);
  // After the root document: the texts of its footnotes, endnotes and side
  // notes, each under the anchor its link points to.
  void WriteNotes();
  // A sub-document's body content, one level down, with this page's writer.
  void WriteSubDocument(TCustomRVData& Doc);
  // The header or footer the page shows around the top document's body: the
  // title page's when the document has one; none when empty or not asked for.
  TCustomRVData* HeaderOrFooter(bool Header) const;
  void WriteHeaderOrFooter(TCustomRVData& Doc);
  void WriteRun(int ItemNo, TCustomRVItemInfo& Item, int StyleNo);
  std::string LinkTag(int ItemNo, std::string_view Attr);
  std::string ParagraphTag(int ParaNo) const;
  // The paragraph's inline CSS; start indents are left out where a marker
  // written as text sets the paragraph's indents.
  std::string ParagraphCSS(const TCustomRVItemInfo& Item, bool IgnoreStartIndents = false) const;
  // A paragraph's attributes with a leading space: its CSS inline, or its
  // class and the item's own break declarations; may be empty.
  std::string ParagraphAttributes(const TCustomRVItemInfo& Item) const;
  // The attributes of a list item or of a paragraph that begins with its
  // marker's text: the paragraph's CSS without start indents (the marker's
  // level sets them), inline or as the list-item class, then Extra inline.
  std::string ListParagraphAttributes(const TCustomRVItemInfo& Item, std::string_view Extra) const;
  // A paragraph that begins with its marker's text, indented as the marker's level.
  void OpenMarkerParagraph(const TCustomRVItemInfo& Item, const TRVListLevel& Level);
  const std::string& TextStyleAttributes(int StyleNo) const;
  // Text style 0 is the body's: its runs need no span of their own.
  bool Style0IsPlain() const;
  bool IsHypertext(const TCustomRVItemInfo& Item) const;
  static std::string BreakDeclarations(const TCustomRVItemInfo& Item);

  TCustomRVData& FData;
  qvx::TStream& FStream;
  TColor FColor;
  TRVHTMLSavingData& FSaving;
  const TRVStyle& FStyle;
  TRVDataRootEvents* FEvents;
  // Text not yet in the stream. A nested writer has a buffer of its own, so the order on the page
  // depends on flushing this one first.
  std::string FOut;
  // The attributes of each text style and the inline CSS of each paragraph
  // style, made once per document: every run of a style carries the same.
  mutable std::vector<std::optional<std::string>> FTextAttributes, FParaCSS, FParaCSSNoStartIndents;
  // The paragraph style of the block opened last, from which CloseParagraph derives the tag; -1
  // before the first block and after a full-width item.
  int FOpenPara = -1;
  TClosing FClosing = clNothing;
  int FCheckpointNo = 0;
  // The marker of the last list item written while its lists are open.
  const TRVMarkerItemInfo* FOpenMarker = nullptr;
};

// Writes the page up to the opening body tag and the scope's div, which WriteEnd closes. XHTML
// names its encoding in the XML declaration, HTML in a meta element ahead of the title, so that it
// is known before document text follows.
void TWriter::WriteHead()
{
  const std::string charset = FSaving.GetHTMLEncoding(FStyle);
  const std::string slash = FSaving.EndingSlash();
  if (Simplified()) return WriteSimplifiedHead(charset);
  if (FSaving.HTMLVersion == rvhtmlvXHTML) {
    FOut += "<?xml version=\"1.0\"";
    if (!charset.empty()) FOut += " encoding=\"" + UpperAscii(charset) + "\"";
    Line("?>");
    if (FSaving.IsStrict())
      Line("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");
    else
      Line("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
    Line("<html xmlns=\"http://www.w3.org/1999/xhtml\">");
  } else {
    if (FSaving.IsStrict())
      Line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">");
    else
      Line("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
    FOut += "<html>";
  }
  Line("<head>");
  if (FSaving.HTMLVersion == rvhtmlvHTML && !charset.empty())
    Line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">");
  // The title is escaped: a document's title must not open markup.
  Line("<title>" + FSaving.EncodeHTMLText(HtmlEscapeUnicode(FSaving.Title), FStyle) + "</title>");
  const std::string description = FSaving.EncodeHTMLText(HtmlEscapeUnicode(FSaving.Description), FStyle);
  if (!description.empty()) Line("<meta name=\"description\" content=\"" + description + "\"" + slash + ">");
  const std::string author = FSaving.EncodeHTMLText(HtmlEscapeUnicode(FSaving.Author), FStyle);
  if (!author.empty()) Line("<meta name=\"author\" content=\"" + author + "\"" + slash + ">");
  Line("<meta http-equiv=\"Content-Style-Type\" content=\"text/css\"" + slash + ">");
  if (!FSaving.ExternalCSSFileName.empty())
    Line("<link href=\"" + FSaving.EncodeHTMLText(HtmlEscapeUnicode(FSaving.ExternalCSSFileName), FStyle) +
         "\" rel=\"stylesheet\"" + slash + ">");
  if (StyleSheet() || !FSaving.ExtraStyles.empty()) {
    Line("<style type=\"text/css\">");
    if (StyleSheet()) WriteStyleSheet();
    // Placed after the generated rules, so that the extra ones win where both have equal
    // specificity.
    if (!FSaving.ExtraStyles.empty()) Line(FSaving.EncodeHTMLText(FSaving.ExtraStyles, FStyle));
    Line("</style>");
  }
  Line("</head>");
  FOut += "<body";
  // With an unscoped style sheet the body rule in WriteStyleSheet carries these declarations; in
  // the other cases no such rule is written and the tag has to.
  if (!StyleSheet() || Scoped()) FOut += " style=\"" + BodyDeclarations(" ") + "\"";
  Line(">");
  if (Scoped()) Line("<div id=" + FSaving.AttrValue(FSaving.StyleScope) + ">");
}

// Old-style markup takes no CSS from the document, so page colour and margins become attributes of
// the body tag.
void TWriter::WriteSimplifiedHead(const std::string& Charset)
{
  if (FSaving.HTMLVersion == rvhtmlvXHTML) {
    FOut += "<?xml version=\"1.0\"";
    if (!Charset.empty()) FOut += " encoding=\"" + UpperAscii(Charset) + "\"";
    Line("?>");
  }
  Line("<html>");
  Line("<head>");
  if (FSaving.HTMLVersion == rvhtmlvHTML && !Charset.empty())
    Line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + Charset + "\">");
  Line("<title>" + FSaving.EncodeHTMLText(HtmlEscapeUnicode(FSaving.Title), FStyle) + "</title>");
  if (!FSaving.ExtraStyles.empty()) {
    Line("<style type=\"text/css\">");
    Line(FSaving.EncodeHTMLText(FSaving.ExtraStyles, FStyle));
    Line("</style>");
  }
  Line("</head>");
  FOut += "<body";
  if (FColor != clNone) FOut += " bgcolor=" + ColorToHtmlAttr(FColor, true);
  const auto margin = [this](int Pixels) {
    return FSaving.AttrValue(std::to_string(FStyle.StandardPixelsToHTMLPixels(Pixels)));
  };
  Line(" leftmargin=" + margin(FSaving.LeftMargin) + " topmargin=" + margin(FSaving.TopMargin) +
       " rightmargin=" + margin(FSaving.RightMargin) + " bottommargin=" + margin(FSaving.BottomMargin) + ">");
}

std::string TWriter::Style0Tags(bool Open) const
{
  const TFontInfos& fonts = FStyle.TextStyles();
  if (fonts.Count() == 0) return {};
  const TFontInfo& normal = fonts.Items(0);
  // Style 0 is compared with itself in the absolute form, so a font element with size, colour and
  // face is written in full and the closing call has one to match.
  return Open ? FSaving.EncodeHTMLText(FSaving.OpenFontTag(normal, normal, false), FStyle)
              : FSaving.CloseFontTag(normal, normal, false);
}

std::string TWriter::AlignAttributes(const TCustomRVItemInfo& Item) const
{
  const TParaInfos& paras = FStyle.ParaStyles();
  if (Item.ParaNo < 0 || Item.ParaNo >= paras.Count()) return {};
  std::string out;
  // Left alignment is the browser's default and gets no attribute. Distributed text has no HTML
  // counterpart and is written as justified.
  switch (paras.Items(Item.ParaNo).Alignment) {
    case rvaRight: out = " align=" + FSaving.AttrValue("right"); break;
    case rvaCenter: out = " align=" + FSaving.AttrValue("center"); break;
    case rvaJustify:
    case rvaDistribute: out = " align=" + FSaving.AttrValue("justify"); break;
    default: break;
  }
  const TRVBiDiMode bidi = paras.Items(Item.ParaNo).BiDiMode;
  if (bidi == rvbdLeftToRight) out += " dir=" + FSaving.AttrValue("LTR");
  if (bidi == rvbdRightToLeft) out += " dir=" + FSaving.AttrValue("RTL");
  return out;
}

// HTML has six heading levels, so a deeper outline level is treated as an ordinary paragraph.
bool TWriter::IsHeadingPara(int ParaNo) const
{
  return ParaNo >= 0 && ParaNo < FStyle.ParaStyles().Count() && FStyle.ParaStyles().Items(ParaNo).IsHeading(6);
}

// The margins follow the CSS order top, right, bottom, left. Separator lets the same declarations
// stand on one line in an attribute or on indented lines in the style sheet.
std::string TWriter::BodyDeclarations(std::string_view Separator) const
{
  std::string out = "margin: " + std::to_string(FStyle.StandardPixelsToHTMLPixels(FSaving.TopMargin)) + "px " +
                    std::to_string(FStyle.StandardPixelsToHTMLPixels(FSaving.RightMargin)) + "px " +
                    std::to_string(FStyle.StandardPixelsToHTMLPixels(FSaving.BottomMargin)) + "px " +
                    std::to_string(FStyle.StandardPixelsToHTMLPixels(FSaving.LeftMargin)) + "px;";
  const std::string color = ColorToCSSColor(FColor);
  if (!color.empty()) out += std::string(Separator) + "background-color: " + color + ";";
  if (FData.GetBiDiMode() != rvbdUnspecified)
    out += std::string(Separator) + "direction: " + GetCSSDirection(FData.GetBiDiMode()) + ";";
  return out;
}

void TWriter::WriteStyleSheet()
{
  const std::string indent = " ";
  // For a scope named doc the prefix is #doc and a space, which limits a selector to elements
  // inside that div.
  const std::string scope = Scoped() ? "#" + FSaving.StyleScope + " " : std::string();
  if (!Scoped()) {
    Line("body {");
    Line(indent + BodyDeclarations("\r\n" + indent));
    Line("}");
  }
  // The linked file holds the styles' rules.
  if (!FSaving.ExternalCSSFileName.empty()) return;
  const TRVSaveCSSOptions options = FSaving.GetCSSOptions();
  // The list tags of the page find their rules by these positions.
  if (FSaving.Level == 0)
    FStyle.ListStyles().SaveCSSToStream(nullptr, FSaving.ListBullets, options, FSaving.Encoding, "");
  FStyle.SaveCSSToStream(FOut, options, FSaving.Encoding, indent, scope);
  // The forms written below serve list items, so they are not needed without list styles.
  if (FStyle.ListStyles().Count() == 0) return;
  const TParaInfos& paras = FStyle.ParaStyles();
  // The class rvlps with the style's number is the one ListParagraphAttributes writes. The third
  // true leaves out the start indents, which come from the marker's level.
  for (int i = 0; i < paras.Count(); ++i) {
    Line(ScopedSelectors(scope, ".rvlps" + std::to_string(i)));
    Line("{");
    paras.Items(i).SaveCSSToStream(FOut, nullptr, true, false, true, FData.GetBiDiMode(), indent);
    Line("}");
  }
}

// The tag depends on the paragraph style alone, so CloseParagraph can work out from FOpenPara the
// same tag that StartLine opened.
std::string TWriter::ParagraphTag(int ParaNo) const
{
  const TParaInfos& paras = FStyle.ParaStyles();
  if (ParaNo >= 0 && ParaNo < paras.Count()) {
    const TParaInfo& para = paras.Items(ParaNo);
    if (para.IsHeading(6)) return "h" + std::to_string(para.OutlineLevel);
  }
  return "p";
}

// Page breaks and clearing belong to the single item and not to its style, so they are kept out of
// the cached CSS and the classes.
std::string TWriter::BreakDeclarations(const TCustomRVItemInfo& Item)
{
  std::string out;
  if (Item.PageBreakBefore()) out = "break-before: always;";
  if (Item.ClearLeft() && Item.ClearRight())
    AppendWithSeparator(out, "clear: both;", " ");
  else if (Item.ClearLeft())
    AppendWithSeparator(out, "clear: left;", " ");
  else if (Item.ClearRight())
    AppendWithSeparator(out, "clear: right;", " ");
  return out;
}

std::string TWriter::ParagraphCSS(const TCustomRVItemInfo& Item, bool IgnoreStartIndents) const
{
  const TParaInfos& paras = FStyle.ParaStyles();
  std::string css;
  if (Item.ParaNo >= 0 && Item.ParaNo < paras.Count()) {
    // There are two caches because one style gives different CSS with and without its start
    // indents.
    auto& cache = IgnoreStartIndents ? FParaCSSNoStartIndents : FParaCSS;
    if (cache.size() < static_cast<std::size_t>(paras.Count())) cache.resize(paras.Count());
    std::optional<std::string>& cached = cache[Item.ParaNo];
    // The optional tells CSS that was not made yet from CSS that came out empty.
    if (!cached) {
      std::string own;
      paras.Items(Item.ParaNo).SaveCSSToStream(own, nullptr, false, false, IgnoreStartIndents, FData.GetBiDiMode(),
                                               " ");
      // Surrounding blanks and line ends are trimmed so that the text fits into an attribute; a
      // style of nothing but blanks is cached as empty.
      const auto first = own.find_first_not_of(" \t\r\n");
      cached = first == std::string::npos ? std::string()
                                          : own.substr(first, own.find_last_not_of(" \t\r\n") - first + 1);
    }
    css = *cached;
  }
  AppendWithSeparator(css, BreakDeclarations(Item), " ");
  return css;
}

std::string TWriter::ParagraphAttributes(const TCustomRVItemInfo& Item) const
{
  if (Simplified()) return AlignAttributes(Item);
  // The inline form writes its attribute even around empty CSS, so the result is not empty here.
  // StartLine relies on that emptiness test to decide whether a div is needed.
  if (!StyleSheet()) return " style=\"" + ParagraphCSS(Item) + "\"";
  const std::string breaks = BreakDeclarations(Item);
  std::string out;
  // Paragraph style 0 normally goes without a class; rvcsssoNoDefCSSStyle makes it name one like
  // the others. Style 3 gives class=rvps3, quoted in XHTML.
  if (Item.ParaNo > 0 || (FSaving.CSSOptions & rvcsssoNoDefCSSStyle))
    out = " class=" + FSaving.AttrValue("rvps" + std::to_string(Item.ParaNo));
  if (!breaks.empty()) out += " style=\"" + breaks + "\"";
  return out;
}

std::string TWriter::ListParagraphAttributes(const TCustomRVItemInfo& Item, std::string_view Extra) const
{
  if (Simplified()) return {};
  if (!StyleSheet()) {
    std::string css = ParagraphCSS(Item, true);
    AppendWithSeparator(css, std::string(Extra), " ");
    return " style=\"" + css + "\"";
  }
  // The class covers the paragraph style, while the item's breaks and the marker's CSS in Extra
  // differ from item to item and stay inline.
  std::string css = BreakDeclarations(Item);
  AppendWithSeparator(css, std::string(Extra), " ");
  std::string out = " class=" + FSaving.AttrValue("rvlps" + std::to_string(Item.ParaNo));
  if (!css.empty()) out += " style=\"" + css + "\"";
  return out;
}

// The reference points into the cache. It stays valid because the cache is sized once, to the
// count of text styles, so that count must not change while the writer lives. The text has no
// leading space; callers put one in front.
const std::string& TWriter::TextStyleAttributes(int StyleNo) const
{
  static const std::string none = "style=\"\"";
  const TFontInfos& fonts = FStyle.TextStyles();
  // An unknown style still gives an attribute, though an empty one, so the span around the run
  // stays well formed.
  if (StyleNo < 0 || StyleNo >= fonts.Count()) return none;
  if (FTextAttributes.size() < static_cast<std::size_t>(fonts.Count())) FTextAttributes.resize(fonts.Count());
  std::optional<std::string>& cached = FTextAttributes[StyleNo];
  if (!cached) {
    if (StyleSheet()) {
      cached = "class=\"rvts" + std::to_string(StyleNo) + "\"";
    } else {
      std::string css;
      const TFontInfo& font = fonts.Items(StyleNo);
      font.SaveCSSToStream(css, nullptr, false, font.Jump, FSaving.Encoding, " ");
      cached = "style=\"" + css + "\"";
    }
  }
  return *cached;
}

// A run of style 0 may go without a span when the body rule already gives it its look. A link
// style, a text background or left-out default rules exclude that.
bool TWriter::Style0IsPlain() const
{
  const TFontInfos& fonts = FStyle.TextStyles();
  return fonts.Count() > 0 && !fonts.Items(0).Jump && fonts.Items(0).BackColor == clNone &&
         !(FSaving.CSSOptions & rvcsssoNoDefCSSStyle);
}

bool TWriter::IsHypertext(const TCustomRVItemInfo& Item) const
{
  // A negative style number marks an item that is not plain text, and the item itself says whether
  // it is a link. For text the Jump flag of its style decides.
  if (Item.StyleNo < 0) return Item.GetBoolValueEx(rvbpJump, &FStyle);
  const int styleNo = Item.GetActualTextStyleNo(&FStyle);
  const TFontInfos& fonts = FStyle.TextStyles();
  return styleNo >= 0 && styleNo < fonts.Count() && fonts.Items(styleNo).Jump;
}

// Closes in the reverse order of StartLine: in a simplified heading the page's font tags end
// before the heading does. Resetting FClosing makes a second call write nothing.
void TWriter::CloseParagraph()
{
  if (FClosing == clTag)
    Line((Simplified() && IsHeadingPara(FOpenPara) ? Style0Tags(false) : std::string()) + "</" +
         ParagraphTag(FOpenPara) + ">");
  else if (FClosing == clDiv)
    Line(FSaving.Indent + "</div>");
  else if (FClosing == clListItem)
    Line("</li>");
  FClosing = clNothing;
}

// Without a Marker the open levels are closed down to -1, that is, completely. FOpenMarker points
// to an item of the document, so the items must stay in place while the page is written.
void TWriter::SwitchList(const TRVMarkerItemInfo* Marker)
{
  if (!Marker && !FOpenMarker) return;
  if (Marker)
    SaveHTMLSpecial(FOut, *Marker, FOpenMarker, FStyle, FSaving, FData.GetBiDiMode());
  else
    HTMLOpenOrCloseTags(FOut, FStyle, FOpenMarker->ListNo, FOpenMarker->Level, -1, FSaving, FData.GetBiDiMode());
  FOpenMarker = Marker;
}

// Ends the block before and opens the one for an item that begins a line. The paragraph is closed
// before the lists are switched, because it lies inside them.
void TWriter::StartLine(int ItemNo, TCustomRVItemInfo& Item)
{
  // After a full-width item no block is open whose closing tag would end the line.
  if (ItemNo > 0 && FOpenPara < 0) FOut += "\r\n";
  // A line break inside a paragraph: the open block and its lists go on, so nothing is closed.
  if (Item.BR()) {
    const std::string clear = Simplified() ? std::string() : BreakDeclarations(Item);
    FOut += "<br" + (clear.empty() ? std::string() : " style=\"" + clear + "\"") + FSaving.EndingSlash() + ">";
    return;
  }
  CloseParagraph();
  const TParaInfos& paras = FStyle.ParaStyles();
  // A background colour of the paragraph replaces the page's colour for what is written next;
  // without one the page's colour comes back.
  const TColor back = Item.ParaNo >= 0 && Item.ParaNo < paras.Count() ? paras.Items(Item.ParaNo).Background.Color : clNone;
  FSaving.CurrentFileColor = back == clNone ? FColor : back;
  const auto* marker = Item.StyleNo == rvsListMarker ? static_cast<const TRVMarkerItemInfo*>(&Item) : nullptr;
  const TRVListLevel* level = marker ? MarkerLevelInfo(*marker, FStyle) : nullptr;
  // A marker whose level cannot be found opens an ordinary paragraph instead of a list item.
  if (!level) marker = nullptr;
  // Markers written as text open no lists: their paragraphs carry the indents.
  if (marker && FSaving.ListMarkerSavingType == rvhtmlmstAsText) {
    SwitchList(nullptr);
    OpenMarkerParagraph(Item, *level);
    return;
  }
  // Must be worked out before SwitchList, which replaces FOpenMarker and with it the answer to
  // whether this item opens a list.
  const std::string value = marker ? ListItemValue(*marker, FOpenMarker, FStyle, FSaving) : std::string();
  SwitchList(marker);
  if (marker) {
    bool noIndent = false;
    // The list item's own CSS places the marker: the paragraph's start indents would move it twice.
    FOut += FSaving.Indent + "<li" + value +
            ListParagraphAttributes(Item, GetLICSS(*marker, FStyle, FData.GetBiDiMode(), noIndent)) + ">";
    FClosing = clListItem;
    FOpenPara = Item.ParaNo;
    return;
  }
  // Lines and tables are blocks of their own, outside any paragraph.
  if (Item.GetBoolValue(rvbpFullWidth)) {
    // FClosing is already clNothing here; with -1 as well, WriteBody finds nothing to close at the
    // end and the next line starts with a line end.
    FOpenPara = -1;
    return;
  }
  const std::string attributes = ParagraphAttributes(Item);
  if (Item.GetBoolValue(rvbpNoHTML_P)) {
    // A table must not sit inside a paragraph: a div carries its paragraph's attributes.
    if (!attributes.empty()) Line(FSaving.Indent + "<div" + attributes + ">");
    // Without attributes no div was opened, so none may be closed later.
    FClosing = attributes.empty() ? clNothing : clDiv;
  } else {
    FOut += FSaving.Indent + "<" + ParagraphTag(Item.ParaNo) + attributes + ">";
    // A heading's own font would replace the page's.
    if (Simplified() && IsHeadingPara(Item.ParaNo)) FOut += Style0Tags(true);
    FClosing = clTag;
  }
  FOpenPara = Item.ParaNo;
}

void TWriter::OpenMarkerParagraph(const TCustomRVItemInfo& Item, const TRVListLevel& Level)
{
  // A paragraph style outside the list takes the document's direction instead of its own.
  const bool known = Item.ParaNo >= 0 && Item.ParaNo < FStyle.ParaStyles().Count();
  const TRVBiDiMode bidi = known ? FData.GetParaBiDiMode(Item.ParaNo) : FData.GetBiDiMode();
  FOut += FSaving.Indent + "<" + ParagraphTag(Item.ParaNo) +
          ListParagraphAttributes(Item, Level.GetIndentCSSForTextVersion(FStyle, bidi)) + ">";
  FClosing = clTag;
  FOpenPara = Item.ParaNo;
}

// The number also goes up for checkpoints written by name, so an unnamed one is numbered by its
// place: with the prefix p the third becomes p2, whatever the first two were called.
void TWriter::WriteCheckpoint(const TRVCPInfo& Checkpoint)
{
  // Names come from the document: escaped so that they cannot end the attribute.
  String name = FSaving.UseCheckpointNames && !Checkpoint.Name.empty()
                    ? Checkpoint.Name
                    : FSaving.CheckpointsPrefix + Widen(std::to_string(FCheckpointNo));
  FOut += "<a name=\"" + FSaving.EncodeHTMLText(HtmlEscapeUnicode(name), FStyle) + "\"></a>";
  ++FCheckpointNo;
}

// The event handler supplies the target and any extra attributes. If both come back empty the
// result is empty and callers write no link; extras alone give an anchor without a target.
std::string TWriter::LinkTag(int ItemNo, std::string_view Attr)
{
  String target, extras;
  FEvents->WriteHyperlink(&FData, ItemNo, rvsfHTML, target, extras);
  if (target.empty() && extras.empty()) return {};
  const std::string extra = extras.empty() ? std::string() : " " + FSaving.EncodeHTMLText(extras, FStyle);
  const std::string attr = Attr.empty() ? std::string() : " " + std::string(Attr);
  if (target.empty()) return "<a" + attr + extra + ">";
  target = XmlEscapeAttrValue(target);
  // With rvoPercentEncodedURL the target counts as encoded already, and a second pass could alter
  // it.
  if (!(FData.GetOptions() & rvoPercentEncodedURL)) target = EncodeURLSpecialChars(target);
  return "<a" + attr + " href=\"" + FSaving.EncodeHTMLText(target, FStyle) + "\"" + extra + ">";
}

// Export codes: text meant for another format is left out of the page.
bool WrittenToHTML(const TFontInfo& Font)
{
  // Text without any code option passes, and so does text marked as HTML code alone. A style
  // marked as both HTML and RTF code does not, because codes then differs from rvteoHTMLCode.
  const TRVTextOptions codes = Font.Options & (rvteoHTMLCode | rvteoRTFCode | rvteoDocXCode | rvteoDocXInRunCode);
  return codes == 0 || codes == rvteoHTMLCode;
}

// The run is nested from the outside in: heading span, link or style span, hint span, font tags,
// content. The end of the method closes them in reverse, so a layer added here needs its
// counterpart there.
void TWriter::WriteRun(int ItemNo, TCustomRVItemInfo& Item, int StyleNo)
{
  const TFontInfos& fonts = FStyle.TextStyles();
  const bool known = StyleNo >= 0 && StyleNo < fonts.Count();
  if (known && !WrittenToHTML(fonts.Items(StyleNo))) return;
  // Browsers give headings a font of their own, so the run starts from text style 0 again before
  // its own style applies.
  const bool heading = !Simplified() && IsHeadingPara(Item.ParaNo);
  const auto openSpan = [this](int StyleNo) {
    FOut += "<span ";
    FOut += TextStyleAttributes(StyleNo);
    FOut += '>';
  };
  if (heading) openSpan(0);
  std::string link;
  // The link tag carries the run's style itself and needs no span. When LinkTag returns nothing,
  // the run gets its span like ordinary text.
  if (IsHypertext(Item)) link = LinkTag(ItemNo, Simplified() ? std::string() : TextStyleAttributes(StyleNo));
  FOut += link;
  // Runs of the body's own style inherit it from the style sheet's body rule.
  const bool span = !Simplified() && link.empty() && (StyleNo != 0 || !StyleSheet() || !Style0IsPlain());
  if (span) openSpan(StyleNo);
  // The simplified page marks what a run changes against the page's font.
  const bool fontTags = Simplified() && known && StyleNo != 0 && fonts.Count() > 0;
  std::string closeFont;
  std::string hintSpan;
  if (link.empty()) {
    String hint;
    Item.GetExtraStrProperty(rvespHint, hint);
    const String attribute = GetHintAttribute(rvsfHTML, hint);
    if (!attribute.empty()) hintSpan = "<span " + FSaving.EncodeHTMLText(attribute, FStyle) + ">";
  }
  FOut += hintSpan;
  if (fontTags) {
    FOut += FSaving.EncodeHTMLText(FSaving.OpenFontTag(fonts.Items(StyleNo), fonts.Items(0), true), FStyle);
    // Needs the same arguments as the opening tag, because both work out the differences for
    // themselves.
    closeFont = FSaving.CloseFontTag(fonts.Items(StyleNo), fonts.Items(0), true);
  }
  if (Item.StyleNo < 0) {
    Item.SaveToHTML(FOut, FData, FSaving, ItemNo);
  } else {
    String text = Item.ItemText;
    // When the handler answers true, text holds what it wants on the page: it is encoded for the
    // page but not escaped.
    if (FEvents->SaveItemToFile(FSaving.Path, &FData, ItemNo, rvsfHTML, text)) {
      FOut += FSaving.EncodeHTMLTextCP(text, FData.GetStyleCodePage(StyleNo));
    } else if (text.empty() && FData.IsFromNewLine(ItemNo) &&
               (ItemNo + 1 == FData.ItemCount() || FData.IsParaStart(ItemNo + 1))) {
      // An empty paragraph keeps its height.
      FOut += "<br" + FSaving.EndingSlash() + ">";
    } else {
      // The converter is told what surrounds the run, because browsers collapse spaces at the
      // edges of a line and next to other spaces.
      THtmlTextOptions options;
      options.IsHTMLCode = known && (fonts.Items(StyleNo).Options & rvteoHTMLCode);
      options.NextFromSpace = NextItemFromSpace(FData, ItemNo);
      options.FromNewLine = FData.IsFromNewLine(ItemNo);
      options.LineEnd = FData.IsLineEnd(ItemNo);
      FOut += TextToHtmlForFont(text, options, FSaving.Encoding == rvhtmleUTF8,
                                known ? StringView(fonts.Items(StyleNo).FontName) : StringView());
    }
  }
  FOut += closeFont;
  if (!hintSpan.empty()) FOut += "</span>";
  if (!link.empty())
    FOut += "</a>";
  else if (span)
    FOut += "</span>";
  if (heading) FOut += "</span>";
}

void TWriter::WriteItem(int ItemNo, TCustomRVItemInfo& Item)
{
  // An item that continues the line of the one before it stays in the open block.
  if (!Item.SameAsPrev()) StartLine(ItemNo, Item);
  // Written after StartLine, so that the anchor lies in the item's own block and not at the end of
  // the one before.
  if (Item.Checkpoint) WriteCheckpoint(*Item.Checkpoint);
  if (Item.StyleNo == rvsListMarker) {
    Item.SaveToHTML(FOut, FData, FSaving, ItemNo);
    return;
  }
  // Items without a text style need no run markup; a link is put around them directly.
  if (Item.StyleNo < 0 && Item.GetAssociatedTextStyleNo() < 0) {
    const std::string link = IsHypertext(Item) ? LinkTag(ItemNo, {}) : std::string();
    FOut += link;
    String text;
    if (FEvents->SaveItemToFile(FSaving.Path, &FData, ItemNo, rvsfHTML, text))
      FOut += FSaving.EncodeHTMLTextCP(text, FData.GetItemCodePage(ItemNo));
    else
      Item.SaveToHTML(FOut, FData, FSaving, ItemNo);
    if (!link.empty()) FOut += "</a>";
    return;
  }
  int styleNo = Item.GetActualTextStyleNo(&FData);
  // Falls back to the item's own number, which may lie outside the text styles; WriteRun tests the
  // range before it uses a font.
  if (styleNo < 0) styleNo = Item.StyleNo;
  WriteRun(ItemNo, Item, styleNo);
}

// Puts the page together in reading order: header, items, notes, footer. In a nested call Level is
// above 0, which leaves out progress, header, footer and notes, so just the items and their
// checkpoints are written.
void TWriter::WriteBody()
{
  const int count = FData.ItemCount();
  // Progress is the whole page's: only the top document reports it.
  int progress = 0;
  const bool reporting = FSaving.Level == 0 && FData.SaveProgressInit(progress, count, rvloHTMLWrite);
  struct TDone {
    TCustomRVData* Data;
    // Ends the progress on exceptions too; a null Data means that this call does not report any.
    ~TDone()
    {
      if (Data) Data->SaveProgressDone(rvloHTMLWrite);
    }
  } done{reporting ? &FData : nullptr};
  TCustomRVData* header = HeaderOrFooter(true);
  TCustomRVData* footer = HeaderOrFooter(false);
  const std::string separator =
    header || footer ? "<br clear=" + FSaving.AttrValue("all") + FSaving.EndingSlash() + ">" : std::string();
  if (header) {
    WriteHeaderOrFooter(*header);
    Line(separator);
  }
  // Sets the page's font once around the items, so that their runs need to mark just what differs
  // from it.
  const bool wrapped = Simplified() && !FSaving.Default0Style;
  if (wrapped) Line(FSaving.Indent + Style0Tags(true));
  for (int i = 0; i < count; ++i) {
    WriteItem(i, *FData.GetItem(i));
    if (reporting) FData.SaveProgressRun(progress, i + 1, count, rvloHTMLWrite);
    // Keeps the buffer near 64 KB however long the document is; a single large item may still
    // exceed that for a moment.
    if (FOut.size() >= kFlushSize) Flush();
  }
  // Has to come before SwitchList, since the last list item lies inside the lists closed there.
  if (FOpenPara >= 0 || FClosing != clNothing) CloseParagraph();
  SwitchList(nullptr);
  if (wrapped) Line(FSaving.Indent + Style0Tags(false));
  // This checkpoint is attached to no item, so the loop above does not reach it.
  if (const TRVCPInfo* last = FData.NotAddedCP()) WriteCheckpoint(*last);
  // A header or footer is a root of its own: the page's notes are its body's.
  if (FSaving.Level == 0 && !FData.GetParentData()) WriteNotes();
  if (footer) {
    Line(separator);
    WriteHeaderOrFooter(*footer);
  }
  Flush();
}

void TWriter::WriteNotes()
{
  // Collected once and kept in the saving data for later use. The local shared_ptr holds the list
  // while the notes are being written.
  if (!FSaving.NoteSeqList) {
    auto list = std::make_shared<TRVSeqList>();
    list->Collect(FData);
    FSaving.NoteSeqList = std::move(list);
  }
  const std::shared_ptr<const TRVSeqList> list = FSaving.NoteSeqList;
  // Notes carry their CSS inline, as headers and footers do.
  TInlineStyles inlineStyles{FSaving, FSaving.BeginInlineStyles()};
  // Text boxes have no number to link from: their texts stay in their boxes.
  for (const int kind : {rvsFootnote, rvsEndnote, rvsSidenote}) {
    // Each kind gets one rule, written before its first note; a kind without notes gets none.
    bool separated = false;
    for (int i = 0; i < list->Count(); ++i) {
      if (list->Items(i)->StyleNo != kind) continue;
      // The cast relies on the test above: an item of one of these three kinds is a note with a
      // document of its own.
      auto& note = static_cast<TCustomRVNoteItemInfo&>(*list->Items(i));
      if (!separated) {
        // XML knows no attribute without a value, so XHTML needs the long form.
        const char* noshade = FSaving.HTMLVersion == rvhtmlvXHTML ? "noshade=\"noshade\"" : "noshade";
        const std::string color = Simplified() ? "color=" + ColorToHtmlAttr(0xC0C0C0, true)
                                               : std::string("style=\"color: #c0c0c0; border-width: 0px\"");
        FOut += std::string("<hr ") + noshade + " " + color + " width=\"30%\" align=\"left\" size=\"2\"" +
                FSaving.EndingSlash() + ">";
        separated = true;
      }
      FOut += "<a name=\"" + note.HTMLAnchorName(FData, list.get()) + "\"></a>";
      WriteSubDocument(note.Document());
    }
  }
}

void TWriter::WriteSubDocument(TCustomRVData& Doc)
{
  // The nested writer uses the same stream, so the text waiting here must get there first.
  Flush();
  ++FSaving.Level;
  const bool saved = Simplified() ? SaveHTMLToStream(Doc, FStream, FColor, FSaving, rvhtmlspMiddle)
                                  : SaveHTMLToStreamEx(Doc, FStream, FColor, FSaving, rvhtmlspMiddle);
  --FSaving.Level;
  // The nested SavePage has turned its error into false. Raising here makes the outer one answer
  // false too, instead of completing a page with a gap.
  if (!saved) throw std::runtime_error("sub-document");
}

TCustomRVData* TWriter::HeaderOrFooter(bool Header) const
{
  if (!FSaving.SaveHeaderAndFooter || FSaving.Level != 0 || !(FData.GetFlags() & rvflRoot)) return nullptr;
  TRVDataRootProperties* root = FData.GetRootProperties();
  if (!root) return nullptr;
  const TRVDocParameters* params = FData.GetDocParameters(false);
  const bool title = params && params->TitlePage;
  // A document with a title page uses the first-page variants, without falling back to the normal
  // ones when they are missing.
  TCustomRVData* doc = root->GetHeaderFooter(Header ? (title ? rvfhftFirstPageHeader : rvfhftNormalHeader)
                                                    : (title ? rvfhftFirstPageFooter : rvfhftNormalFooter));
  return doc && doc->ItemCount() > 0 ? doc : nullptr;
}

void TWriter::WriteHeaderOrFooter(TCustomRVData& Doc)
{
  // Its styles are not the page's style sheet's: they go inline.
  TInlineStyles inlineStyles{FSaving, FSaving.BeginInlineStyles()};
  WriteSubDocument(Doc);
}

}  // namespace

// ---- saving data

TRVHTMLSavingPart SavingPartOf(TRVSaveOptions Options)
{
  if (!(Options & (rvsoFirstOnly | rvsoMiddleOnly | rvsoLastOnly))) return rvhtmlspComplete;
  // When several flags are set, the middle wins over the first part and the first over the last.
  if (Options & rvsoMiddleOnly) return rvhtmlspMiddle;
  if (Options & rvsoFirstOnly) return rvhtmlspFirst;
  return rvhtmlspLast;
}

// Fields covered here are set whether or not their flag is present, so nothing lingers from an
// earlier assignment. HTMLSavingType, the encoding name, the prefixes and the extra styles keep
// their values.
void TRVHTMLSavingData::AssignHTMLOptions(TRVSaveOptions Options)
{
  ImageOptions = 0;
  if (Options & rvsoOverrideImages) ImageOptions |= rvhtmlsioOverrideImages;
  if (Options & rvsoImageSizes) ImageOptions |= rvhtmlsioImageSizes;
  if (Options & rvsoUseItemImageFileNames) ImageOptions |= rvhtmlsioUseItemImageFileNames;
  if (Options & rvsoInlineImages) ImageOptions |= rvhtmlsioInlineImages;
  CSSOptions = (Options & rvsoNoDefCSSStyle) ? std::uint32_t{rvcsssoNoDefCSSStyle} : 0u;
  CSSSavingType = (Options & rvsoInlineCSS) ? rvcssstInline : rvcssstStyleSheet;
  ListMarkerSavingType = (Options & rvsoMarkersAsText) ? rvhtmlmstAsText : rvhtmlmstNormal;
  UseCheckpointNames = Options & rvsoUseCheckpointsNames;
  HTMLVersion = (Options & rvsoXHTML) ? rvhtmlvXHTML : rvhtmlvHTML;
  Encoding = (Options & rvsoUTF8) ? rvhtmleUTF8 : rvhtmleANSI;
  Default0Style = Options & rvsoDefault0Style;
  SaveHeaderAndFooter = Options & rvsoHeaderFooter;
}

// The fields are copied one by one, so a new save property has no effect on the page until it is
// added here. Title, Path and Level are not among them and keep their values.
void TRVHTMLSavingData::AssignProps(const TRVHTMLSaveProperties& Props)
{
  Encoding = Props.Encoding;
  EncodingStr = Props.EncodingStr;
  HTMLVersion = Props.HTMLVersion;
  HTMLSavingType = Props.HTMLSavingType;
  ImageOptions = Props.ImageOptions;
  CSSSavingType = Props.CSSSavingType;
  CSSOptions = Props.CSSOptions;
  ListMarkerSavingType = Props.ListMarkerSavingType;
  Default0Style = Props.Default0Style;
  UseCheckpointNames = Props.UseCheckpointNames;
  ImagesPrefix = Props.ImagesPrefix;
  CheckpointsPrefix = Props.CheckpointsPrefix;
  ExtraStyles = Props.ExtraStyles;
  ExternalCSSFileName = Props.ExternalCSSFileName;
  SaveHeaderAndFooter = Props.SaveHeaderAndFooter;
}

// Translates the page's settings into the flags that the style classes take when they write their
// CSS.
TRVSaveCSSOptions TRVHTMLSavingData::GetCSSOptions() const
{
  TRVSaveCSSOptions options = 0;
  if (CSSOptions & rvcsssoNoDefCSSStyle) options |= rvcssNoDefCSSStyle;
  if (ListMarkerSavingType == rvhtmlmstAsText) options |= rvcssMarkersAsText;
  if (Default0Style) options |= rvcssDefault0Style;
  return options;
}

// HTML allows bare values made of letters, digits and a few signs such as the hyphen, so callers
// must not pass spaces or quotes. Nothing is escaped in either form.
std::string TRVHTMLSavingData::AttrValue(std::string_view Value) const
{
  if (HTMLVersion == rvhtmlvXHTML) return "\"" + std::string(Value) + "\"";
  return std::string(Value);
}

// Maps points to the seven sizes of the font element by the first limit not exceeded: up to 8
// gives 1, 11 and 12 give 3, 13 gives 4 and 25 or more gives 7.
int HTMLFontSize(int Points)
{
  constexpr int upTo[] = {8, 10, 12, 14, 18, 24};
  for (int i = 0; i < 6; ++i)
    if (Points <= upTo[i]) return i + 1;
  return 7;
}

namespace {

constexpr std::pair<TFontStyle, const char*> kStyleTags[] = {
  {fsBold, "b"}, {fsItalic, "i"}, {fsUnderline, "u"}, {fsStrikeOut, "s"}};

// Opening tags of Styles in b, i, u, s order, or closing tags in the reverse.
std::string StyleTags(TFontStyles Styles, bool Closing)
{
  std::string r;
  if (Closing) {
    // The reverse order keeps the elements nested: bold and italic open as b, i and close as i, b.
    for (auto it = std::rbegin(kStyleTags); it != std::rend(kStyleTags); ++it)
      if (Styles & it->first) r += std::string("</") + it->second + ">";
  } else {
    for (const auto& [style, tag] : kStyleTags)
      if (Styles & style) r += std::string("<") + tag + ">";
  }
  return r;
}

// "sub", "sup" or nothing: by the script type, else by the sign of the shift.
const char* ScriptTag(const TCustomRVFontInfo& ts)
{
  switch (ts.SubSuperScriptType) {
    case rvsssSubscript: return "sub";
    case rvsssSuperScript: return "sup";
    case rvsssNormal: break;
  }
  return ts.VShift < 0 ? "sub" : ts.VShift > 0 ? "sup" : nullptr;
}

struct TFontDifference {
  bool Size, Color, Face;
  bool Any() const { return Size || Color || Face; }
};

TFontDifference DifferenceOf(const TCustomRVFontInfo& ts, const TCustomRVFontInfo& normalts, bool Relative)
{
  // The absolute form states everything. The relative one compares sizes as HTML sizes, so 11 and
  // 12 points, both size 3, make no difference.
  if (!Relative) return {true, true, true};
  return {HTMLFontSize(ts.Size()) != HTMLFontSize(normalts.Size()), ts.Color != normalts.Color,
          !SameTextW(ts.FontName, normalts.FontName)};
}

}  // namespace

String TRVHTMLSavingData::OpenFontTag(const TCustomRVFontInfo& ts, const TCustomRVFontInfo& normalts, bool Relative) const
{
  const TFontDifference d = DifferenceOf(ts, normalts, Relative);
  String r;
  if (d.Any()) {
    std::string attrs = "<font";
    if (d.Size) attrs += " size=" + AttrValue(std::to_string(HTMLFontSize(ts.Size())));
    // clNone has no colour value to write, so the window text colour is used in its place.
    if (d.Color) attrs += " color=" + ColorToHtmlAttr(ts.Color == clNone ? clWindowText : ts.Color, true);
    r = qvx::Utf8ToString(attrs);
    // A font name may hold characters outside ASCII, so the result is a String that callers encode
    // for the page.
    if (d.Face) r += u" face=\"" + HtmlEscapeUnicode(ts.FontName) + u"\"";
    r += u">";
  }
  // The relative form first closes page styles the run lacks, then opens those it adds: on a bold
  // page an italic run closes b and opens i, and CloseFontTag closes i and opens b again.
  std::string tags = Relative ? StyleTags(normalts.Style & ~ts.Style, true) + StyleTags(ts.Style & ~normalts.Style, false)
                              : StyleTags(ts.Style, false);
  if (const char* script = ScriptTag(ts)) tags += std::string("<") + script + ">";
  return r + qvx::Utf8ToString(tags);
}

std::string TRVHTMLSavingData::CloseFontTag(const TCustomRVFontInfo& ts, const TCustomRVFontInfo& normalts,
                                            bool Relative) const
{
  std::string r;
  // The script tag was opened last, so it closes first. The differences are worked out anew, so
  // ts, normalts and Relative must be those of the opening call.
  if (const char* script = ScriptTag(ts)) r += std::string("</") + script + ">";
  if (Relative) {
    r += StyleTags(ts.Style & ~normalts.Style, true) + StyleTags(normalts.Style & ~ts.Style, false);
    if (DifferenceOf(ts, normalts, true).Any()) r += "</font>";
  } else {
    r += StyleTags(ts.Style, true) + "</font>";
  }
  return r;
}

// A name set in EncodingStr is declared as given, while EncodeHTMLTextCP still picks the bytes by
// Encoding. An ANSI page otherwise takes the name from the charset of text style 0; with no text
// styles the result is empty and the head declares no charset.
std::string TRVHTMLSavingData::GetHTMLEncoding(const TRVStyle& Style) const
{
  if (!EncodingStr.empty()) return Ascii(EncodingStr);
  if (Encoding == rvhtmleUTF8) return "utf-8";
  const TFontInfos& fonts = Style.TextStyles();
  return fonts.Count() > 0 ? CharsetToHTMLName(fonts.Items(0).Charset) : std::string();
}

// Uses the style sheet's default code page, for text such as the title or attributes that does not
// go by a run's own code page.
std::string TRVHTMLSavingData::EncodeHTMLText(StringView Text, const TRVStyle& Style) const
{
  return EncodeHTMLTextCP(Text, Style.DefCodePage());
}

std::string TRVHTMLSavingData::EncodeHTMLTextCP(StringView Text, TRVCodePage CodePage) const
{
  // CodePage matters to ANSI pages alone; in UTF-8 it is ignored.
  if (Encoding == rvhtmleUTF8) return qvx::StringToUtf8(Text);
  return UnicodeToAnsiCP(CodePage, Text);
}

// ---- the page

bool NextItemFromSpace(const TCustomRVData& RVData, int ItemNo)
{
  // The last item, or one followed by a new line, has no neighbour on its line whose space could
  // matter.
  if (ItemNo + 1 >= RVData.ItemCount() || RVData.IsFromNewLine(ItemNo + 1)) return false;
  const TCustomRVItemInfo* next = RVData.GetItem(ItemNo + 1);
  if (next->StyleNo == rvsTab) return true;
  return next->StyleNo >= 0 && !next->ItemText.empty() && next->ItemText.front() == u' ';
}

namespace {

// Common path of both writers. Part decides which of head, body and end are written, so calls for
// the first, middle and last part in turn give the whole page.
bool SavePage(TCustomRVData& RVData, qvx::TStream& Stream, TColor Color, TRVHTMLSavingData& SavingData,
              TRVHTMLSavingPart Part, TRVHTMLSaveType Type)
{
  if (!RVData.GetRVStyle()) return false;
  SavingData.CurrentFileColor = Color;
  // The writer called decides the markup, for this call and the notes inside it.
  struct TType {
    TRVHTMLSavingData& Saving;
    TRVHTMLSaveType Old;
    // Calls are nested for notes, headers and footers, so the outer writer must find its own type
    // again when an inner one ends or raises.
    ~TType() { Saving.HTMLSavingType = Old; }
  } type{SavingData, SavingData.HTMLSavingType};
  SavingData.HTMLSavingType = Type;
  try {
    TWriter writer(RVData, Stream, Color, SavingData);
    if (Part == rvhtmlspComplete || Part == rvhtmlspFirst) writer.WriteHead();
    if (Part == rvhtmlspComplete || Part == rvhtmlspMiddle) writer.WriteBody();
    if (Part == rvhtmlspComplete || Part == rvhtmlspLast) writer.WriteEnd();
    // A call for the first part alone leaves the head in the buffer, since WriteHead does not
    // flush.
    writer.Flush();
    return true;
  } catch (const qvx::EWorkBudgetExceeded&) {
    throw;  // the input's budget decides, not this page
  } catch (const qvx::EWorkCancelled&) {
    // These two handlers must stay ahead of the general one, which could otherwise turn a
    // cancelled save into a plain false.
    throw;
  } catch (const std::exception&) {
    // Pieces already flushed stay in the stream, so after false it may hold part of a page.
    return false;
  }
}

}  // namespace

bool SaveHTMLToStreamEx(TCustomRVData& RVData, qvx::TStream& Stream, TColor Color, TRVHTMLSavingData& SavingData,
                        TRVHTMLSavingPart Part)
{
  return SavePage(RVData, Stream, Color, SavingData, Part, rvhtmlstNormal);
}

bool SaveHTMLToStream(TCustomRVData& RVData, qvx::TStream& Stream, TColor Color, TRVHTMLSavingData& SavingData,
                      TRVHTMLSavingPart Part)
{
  return SavePage(RVData, Stream, Color, SavingData, Part, rvhtmlstSimplified);
}

// ---- pictures

namespace {

// Picture names stay inside the page's folder: a prefix that is absolute or
// climbs with ".." keeps only its file name.
String SafeImagesPrefix(StringView ImagesPrefix)
{
  String prefix(ImagesPrefix);
  // For example ../pics/img is cut down to img.
  const bool climbs = prefix.find(u"..") != String::npos;
  if (climbs || IsAbsoluteFilePath(prefix) || (!prefix.empty() && (prefix.front() == u'/' || prefix.front() == u'\\')))
    prefix = GetFileNamePart(prefix);
  // The file name itself may contain two dots, as in pics/.., and then nothing of the prefix is
  // kept.
  if (prefix.find(u"..") != String::npos) prefix.clear();
  return prefix;
}

}  // namespace

String GetNextFileName(StringView ImagesPrefix, StringView Path, StringView Ext, int& ImgSaveNo, bool OverrideFiles)
{
  // Path and prefix are joined without a separator, so Path has to end with one.
  const String base = String(Path) + SafeImagesPrefix(ImagesPrefix);
  // Past this many taken names the counter has run away (a folder of files).
  for (int tries = 0; tries < 1000000; ++tries) {
    // Leaves before the increment below could overflow.
    if (ImgSaveNo == INT32_MAX) break;
    // The caller's counter goes up before use: from 0, the prefix img and the extension .png give
    // img1.png, and the next picture continues behind the last number tried.
    ++ImgSaveNo;
    String name = base + Widen(std::to_string(ImgSaveNo)) + String(Ext);
    if (WritableOrAbsent(name, OverrideFiles)) return name;
  }
  throw EVuzuDedeError(u"No free picture file name");
}

std::string GetAsBase64StringForHTML(const TRVGraphic* Graphic, TColor CurrentFileColor, bool IsBackgroundImage)
{
  // A missing background is left out, whereas a missing picture in the text is replaced by one
  // pixel further down.
  if (IsBackgroundImage && IsEmptyGraphic(Graphic)) return {};
  if (!IsEmptyGraphic(Graphic) && IsHTMLGraphic(*Graphic)) {
    std::string uri = EncodeBase64Image(*Graphic);
    if (!uri.empty()) return uri;
  }
  std::unique_ptr<TRVGraphic> picture = PagePictureOf(Graphic, CurrentFileColor);
  return picture ? EncodeBase64Image(*picture) : std::string();
}

String SavePicture(const TRVGraphic* Graphic, TRVSaveFormat Format, StringView ImagesPrefix, StringView Path,
                   int& ImgSaveNo, bool OverrideFiles, bool InlineImage, TColor CurrentFileColor,
                   bool IsBackgroundImage)
{
  // Pictures are converted, or embedded on request, for HTML and Markdown; for other formats their
  // bytes are stored as they are.
  const bool page = Format == rvsfHTML || Format == rvsfMarkdown;
  if (InlineImage && page) return Widen(GetAsBase64StringForHTML(Graphic, CurrentFileColor, IsBackgroundImage));
  if (IsBackgroundImage && IsEmptyGraphic(Graphic)) return {};
  std::unique_ptr<TRVGraphic> converted;
  const TRVGraphic* written = Graphic;
  if (page && (IsEmptyGraphic(Graphic) || !IsHTMLGraphic(*Graphic))) {
    converted = PagePictureOf(Graphic, CurrentFileColor);
    // written merely borrows the converted picture, so converted has to live until the bytes are
    // in the file.
    written = converted.get();
  }
  // Either the conversion failed or another format was given no picture; in both cases no number
  // is used up and no file is made.
  if (!written) return {};
  // The extension comes from the picture actually written, so a converted one gets a name that
  // fits its bytes.
  const String name =
      GetNextFileName(ImagesPrefix, Path, u"." + Widen(GetGraphicExtByType(written->Type)), ImgSaveNo, OverrideFiles);
  qvx::TFileStream file(name, qvx::fmCreate);
  file.WriteBytes(written->Bytes);
  // The result is the reference for the document, so it holds the folder of the prefix but not
  // Path: the link stays relative to the page.
  String folder = GetFileFolder(SafeImagesPrefix(ImagesPrefix));
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  return folder + GetFileNamePart(name);
}

}  // namespace richtext
