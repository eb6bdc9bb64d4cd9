/*
 * Brings plain text into a rich-text document and writes a document out as plain text or Markdown.
 * Both writers walk the items in order, ask the root event handler for replacement text first, and
 * emit UTF-16 bytes. The ANSI and UTF-8 forms are made at the end by converting a finished UTF-16
 * memory stream, so the item loops know nothing of code pages. Markdown goes through a writer
 * object that collects a paragraph's runs, links and emphasis into one line and then wraps it.
 * That writer also carries list and quote state from one paragraph to the next, so paragraphs have
 * to be written in document order.
 */
#include "richtext/RVTextFile.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVNote.h"
#include "richtext/RVSeqItem.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVSymbolText.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// Writes each code unit low byte first, whatever the machine's byte order: U+20AC goes out as AC
// 20. No signature is added here, so callers can append piece by piece.
void PutUtf16(qvx::TStream& Stream, StringView Text)
{
  std::string bytes;
  bytes.reserve(Text.size() * 2);
  for (char16_t c : Text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  Stream.WriteBytes(bytes);
}

std::string ReadRest(qvx::TStream& Stream) { return Stream.ReadRest(); }

// Gives null without a style sheet or when the item's style number is outside it, so callers must
// test the result before reading the font.
const TFontInfo* TextStyleOf(TCustomRVData& RVData, int ItemNo)
{
  const TRVStyle* style = RVData.GetRVStyle();
  const int styleNo = RVData.GetItem(ItemNo)->GetActualTextStyleNo(&RVData);
  if (!style || styleNo < 0 || styleNo >= style->TextStyles().Count()) return nullptr;
  return &style->TextStyles().Items(styleNo);
}

// The text of one item, or none when the save leaves it out.
bool ItemText(TCustomRVData& RVData, int ItemNo, const TRVTextSavingData& SaveData, String& Text)
{
  TCustomRVItemInfo& item = *RVData.GetItem(ItemNo);
  TRVDataRootEvents* events = RVData.GetRootEvents();
  if (item.StyleNo >= 0) {
    const TFontInfo* font = TextStyleOf(RVData, ItemNo);
    // Hidden text is dropped just for text-only saves; other saves write it like visible text.
    if (SaveData.TextOnly && font && (font->Options & rvteoHidden)) return false;
    Text = item.ItemText;
    // Text already holds the item's own text when the handler is called. If the handler returns
    // true, its text is final and skips the symbol font conversion below.
    if (events && events->SaveItemToFile(SaveData.Path, &RVData, ItemNo, rvsfText, Text)) return true;
    if (font) Text = ConvertSymbolFontText(Text, SaveData.ForANSI, font->FontName);
    return true;
  }
  if (SaveData.TextOnly && (RVData.IsHiddenItem(ItemNo) || !item.GetBoolValue(rvbpAlwaysInText))) return false;
  if (events && events->SaveItemToFile(SaveData.Path, &RVData, ItemNo, rvsfText, Text)) return true;
  Text = item.AsText(RVData, ItemNo, SaveData);
  return true;
}

// After a root document: a rule a third of the line wide, then the texts of
// its endnotes, one after another.
void WriteEndnotes(TCustomRVData& RVData, qvx::TStream& Stream, const TRVTextSavingData& SaveData)
{
  // Data with a parent stops here, so endnotes are written once, after the outermost document, and
  // not again after each nested one.
  if (RVData.GetParentData() || SaveData.TextOnly) return;
  TRVSeqList list;
  list.Collect(RVData);
  TRVTextSavingData noteData = SaveData;
  // The notes go into the middle of the same stream, where a second byte order mark would be stray
  // text.
  noteData.WriteSignature = false;
  bool first = true;
  for (int i = 0; i < list.Count(); ++i) {
    TRVSeqItemInfo* item = list.Items(i);
    // The cast further down relies on this test, as the list can hold other kinds of sequence
    // items.
    if (item->StyleNo != rvsEndnote) continue;
    if (first) {
      // A width of 80 gives 26 dashes. A width below 3 gives an empty rule, which leaves a blank
      // line, and the test also keeps a negative width from becoming a huge size.
      const String rule(SaveData.LineWidth >= 3 ? static_cast<std::size_t>(SaveData.LineWidth / 3) : 0, u'-');
      PutUtf16(Stream, u"\r\n" + rule + u"\r\n");
      first = false;
    } else {
      PutUtf16(Stream, u"\r\n");
    }
    // The nested save reports failure as false; throwing turns that into failure of the whole
    // save, since the caller's catch returns false.
    if (!DoSaveTextToStreamW(static_cast<TCustomRVNoteItemInfo*>(item)->Document(), Stream, noteData))
      throw std::runtime_error("endnote text");
  }
}

}  // namespace

// ---- loading

void LoadTextFromStream(TCustomRVData& RVData, qvx::TStream& Stream, int StyleNo, int ParaNo, bool AsSingleParagraph,
                        TRVCodePage CodePage)
{
  // Reads from the stream's current position. With nothing left, the document is not touched.
  // Exceptions pass to the caller here, unlike in the loaders that return bool.
  std::string bytes = ReadRest(Stream);
  if (bytes.empty()) return;
  // Zero bytes are replaced one for one, so the length stays the same: the bytes 'a', 0, 'b' load
  // as "a?b".
  std::replace(bytes.begin(), bytes.end(), '\0', '?');
  // Code page 0 stands for the document's default code page.
  RVData.AddTextNLA(bytes, StyleNo, ParaNo, ParaNo, AsSingleParagraph, {},
                    CodePage == 0 ? RVData.GetDefaultCodePage() : CodePage);
}

// Takes the rest of the stream as raw UTF-16 and turns any exception into false. An empty stream
// isn't singled out here: the empty text is still passed on.
bool LoadTextFromStreamW(TCustomRVData& RVData, qvx::TStream& Stream, int StyleNo, int ParaNo,
                         bool DefAsSingleParagraph)
{
  try {
    const std::string bytes = ReadRest(Stream);
    RVData.AddTextNLW(RawToUnicode(bytes), StyleNo, ParaNo, ParaNo, DefAsSingleParagraph);
    return true;
  } catch (...) {
    return false;
  }
}

// The try block covers opening the file as well as loading, so a file that can't be opened gives
// false. An empty file counts as loaded and gives true.
bool LoadText(TCustomRVData& RVData, const String& FileName, int StyleNo, int ParaNo, bool AsSingleParagraph,
              TRVCodePage CodePage)
{
  try {
    qvx::TFileStream file(FileName, qvx::fmOpenRead);
    LoadTextFromStream(RVData, file, StyleNo, ParaNo, AsSingleParagraph, CodePage);
    return true;
  } catch (...) {
    return false;
  }
}

// The stream loader already catches its own errors; the try block here is for opening the file.
bool LoadTextW(TCustomRVData& RVData, const String& FileName, int StyleNo, int ParaNo, bool DefAsSingleParagraph)
{
  try {
    qvx::TFileStream file(FileName, qvx::fmOpenRead);
    return LoadTextFromStreamW(RVData, file, StyleNo, ParaNo, DefAsSingleParagraph);
  } catch (...) {
    return false;
  }
}

// ---- saving

bool DoSaveTextToStreamW(TCustomRVData& RVData, qvx::TStream& Stream, const TRVTextSavingData& SaveData)
{
  // An empty document succeeds without writing even the signature.
  if (RVData.ItemCount() == 0) return true;
  try {
    if (SaveData.WriteSignature) PutUtf16(Stream, u"\uFEFF");
    for (int i = 0; i < RVData.ItemCount(); ++i) {
      String text;
      if (!ItemText(RVData, i, SaveData, text)) continue;
      // The line break goes before an item that starts a new line, not after the previous one, so
      // the text doesn't end with an extra break. Items continuing a line are joined directly.
      if (i > 0 && !RVData.GetItem(i)->SameAsPrev()) text.insert(0, u"\r\n");
      PutUtf16(Stream, text);
    }
    WriteEndnotes(RVData, Stream, SaveData);
    return true;
  } catch (...) {
    return false;
  }
}

// Packs the arguments into the saving data. The order of the three flags matters at the call
// sites, where they are bare booleans.
bool SaveTextToStreamW(TCustomRVData& RVData, const String& Path, qvx::TStream& Stream, int LineWidth, bool TextOnly,
                       bool ForANSI, bool WriteSignature)
{
  TRVTextSavingData data;
  data.LineWidth = LineWidth;
  data.TextOnly = TextOnly;
  data.ForANSI = ForANSI;
  data.WriteSignature = WriteSignature;
  data.Path = Path;
  return DoSaveTextToStreamW(RVData, Stream, data);
}

// Builds the text as UTF-16 in memory, without a signature that would otherwise be converted too,
// then converts it in one go. If building fails, nothing has reached Stream.
bool SaveTextToStreamA(TCustomRVData& RVData, const String& Path, qvx::TStream& Stream, int LineWidth, bool TextOnly,
                       TRVCodePage CodePage)
{
  qvx::TMemoryStream utf16;
  if (!SaveTextToStreamW(RVData, Path, utf16, LineWidth, TextOnly, true, false)) return false;
  Stream.WriteBytes(UnicodeToAnsiCP(CodePage, RawToUnicode(utf16.Data())));
  return true;
}

// The output is completed in memory before the file is written, so a failed conversion leaves an
// existing file as it was. CodePage matters just for the non-Unicode form; the Unicode form starts
// with a signature.
bool SaveText(TCustomRVData& RVData, const String& FileName, int LineWidth, bool Unicode, TRVCodePage CodePage)
{
  try {
    qvx::TMemoryStream out;
    const String folder = GetFileFolder(FileName);
    const bool ok = Unicode ? SaveTextToStreamW(RVData, folder, out, LineWidth, false, false, true)
                            : SaveTextToStreamA(RVData, folder, out, LineWidth, false, CodePage);
    if (!ok) return false;
    out.SaveToFile(FileName);
    return true;
  } catch (...) {
    return false;
  }
}

// ---- Markdown

String EncodeMarkdown(StringView Text)
{
  // These characters get a backslash wherever they stand. A full stop gets one just after a digit:
  // "v1.2" becomes "v1\.2", while "end." is unchanged.
  static constexpr std::u16string_view kSpecial = u"\\`*_[]<>#+-!|~()&{}";
  String out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    // "1." or "1)" at a line start would open a list.
    const bool afterDigit = i > 0 && Text[i - 1] >= u'0' && Text[i - 1] <= u'9';
    if (kSpecial.find(c) != std::u16string_view::npos || ((c == u'.' || c == u')') && afterDigit)) out += u'\\';
    out += c;
  }
  return out;
}

// The location stands between angle brackets, so brackets inside it are percent-encoded, and so
// are spaces, at which the line could otherwise be split. "a b.png" with alt text "x" gives
// "![x](<a%20b.png>)". An empty title is left out with its quotes.
String MarkdownImageText(StringView Location, StringView Alt, StringView Title)
{
  String location;
  for (const char16_t c : BackslashesToSlashes(Location)) {
    if (c == u' ') location += u"%20";
    else if (c == u'<') location += u"%3C";
    else if (c == u'>') location += u"%3E";
    else location += c;
  }
  String out = u"![" + EncodeMarkdown(Alt) + u"](<" + location + u">";
  if (!Title.empty()) {
    out += String(1, kMarkdownTitleSeparator) + u"\"";
    for (const char16_t c : EncodeMarkdown(Title)) {
      // EncodeMarkdown leaves quotation marks alone, but one inside the title would end it early.
      if (c == u'"') out += u'\\';
      out += c;
    }
    out += u"\"";
  }
  return out + u")";
}

// An empty location means there is no picture to point to, so the result is empty rather than a
// link to nowhere.
String TRVMarkdownSavingData::SharedImageText(const TRVImageList* ImageList, int ImageIndex, const TRVGraphic* Graphic,
                                              StringView Title, StringView Alt)
{
  const String location =
      SharedImages.SaveSharedImage(ImageList, ImageIndex, Graphic, 0xFFFFFF, Path, ImagesPrefix, ImgSaveNo,
                                   Options & rvmdsoOverrideImages, Options & rvmdsoInlineImages, rvsfMarkdown);
  return location.empty() ? String() : MarkdownImageText(location, Alt, Title);
}

// Compares the whole name, ignoring case for A to Z only: "Intense Quote" matches, "Quote 2" does
// not.
bool TRVMarkdownSavingData::IsBlockQuoteStyleTemplate(StringView Name)
{
  String lower(Name);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return lower == u"quote" || lower == u"intense quote" || lower == u"block text";
}

namespace {

// Writes one document. It keeps references to the data, stream and saving options, which must
// outlive it, and needs a style sheet, since the constructor dereferences it. FTarget points into
// the object itself, so a copy would append to the original's line.
class TMarkdownWriter {
public:
  TMarkdownWriter(TCustomRVData& RVData, qvx::TStream& Stream, TRVMarkdownSavingData& SavingData)
    : FData(RVData), FStream(Stream), FSaving(SavingData), FStyle(*RVData.GetRVStyle()),
      FEvents(RVData.GetRootEvents())
  {
  }

  void Write();

private:
  int ParagraphEnd(int First) const;
  void WriteParagraph(int First, int Last);
  // The list prefix of a paragraph starting with First (empty outside lists),
  // writing the lines of outer levels it opens; its width's spaces go to FIndent.
  String ListPrefix(const TCustomRVItemInfo& First, StringView Quote);
  // A block quote's "> " with the list part of a line: before it with
  // rvmdsoListInBlockQuote, else after it.
  String WithQuote(StringView ListPart, StringView Quote) const;
  bool IsBlockQuote(int ParaNo) const;
  void EndList();
  void AppendRun(StringView Text, int Emphasis);
  void CloseEmphasis();
  void CloseLink();
  void EndLine(bool HardBreak, int HeadingLevel);
  void Line(StringView Text) { PutUtf16(FStream, String(Text) + u"\r\n"); }
  bool IsHypertext(const TCustomRVItemInfo& Item) const;
  int EmphasisOf(int ItemNo, bool Heading) const;

  TCustomRVData& FData;
  qvx::TStream& FStream;
  TRVMarkdownSavingData& FSaving;
  const TRVStyle& FStyle;
  TRVDataRootEvents* FEvents;
  String FLine;     // the output line being built
  String* FTarget = &FLine;  // where runs go: the line or the open link's text
  // The emphasis open at the end of FTarget: bit 1 for strong, bit 2 for emphasis, 0 for none.
  int FEmphasis = 0;
  bool FLinkOpen = false;
  String FLinkText, FLinkTarget, FLinkTitle;
  // Length of the longest line written for the current paragraph; it sets the length of a
  // heading's underline.
  std::size_t FWidest = 0;
  String FPrefix;  // the list marker and heading marks of the first line
  String FIndent;  // the start of the paragraph's further lines
  // The marker texts of the open list levels, the previous list paragraph's
  // list and level, and whether markers are "*" and "." (else "-" and ")"),
  // which adjacent lists swap.
  std::vector<String> FMarkers;
  // Both are -1 while no list is open, and other methods test FPrevList for that.
  int FPrevList = -1, FPrevLevel = -1;
  bool FFirstMarkers = true;
  // The previous paragraph was a block quote: a quote that follows continues it.
  bool FPrevQuote = false;
};

// With list part "* " and quote "> " the result is "> * " with the option and "* > " without it.
// An empty quote gives just the list part.
String TMarkdownWriter::WithQuote(StringView ListPart, StringView Quote) const
{
  return FSaving.Options & rvmdsoListInBlockQuote ? String(Quote) + String(ListPart) : String(ListPart) + String(Quote);
}

// Depends on style templates: without them, or in single-line output, no paragraph is a quote. A
// template that isn't found counts as no quote.
bool TMarkdownWriter::IsBlockQuote(int ParaNo) const
{
  const TParaInfos& paras = FStyle.ParaStyles();
  if (FSaving.SingleLine || !FData.GetRootProperties() || !FData.GetRootProperties()->UseStyleTemplates ||
      ParaNo < 0 || ParaNo >= paras.Count())
    return false;
  const TRVStyleTemplate* t = FData.GetRVStyle()->StyleTemplates().FindItemById(paras.Items(ParaNo).StyleTemplateId);
  return t && TRVMarkdownSavingData::IsBlockQuoteStyleTemplate(t->Name());
}

// Writes the blank line that separates the list from what follows, because Write adds none while a
// list is open. Does nothing when no list is open, so it can be called for each ordinary
// paragraph.
void TMarkdownWriter::EndList()
{
  if (FPrevList < 0) return;
  Line(u"");
  FMarkers.clear();
  FPrevList = FPrevLevel = -1;
  FFirstMarkers = true;
}

String TMarkdownWriter::ListPrefix(const TCustomRVItemInfo& First, StringView Quote)
{
  const auto* marker = First.StyleNo == rvsListMarker ? static_cast<const TRVMarkerItemInfo*>(&First) : nullptr;
  const TRVListInfos& lists = FStyle.ListStyles();
  const bool inList = marker && marker->ListNo >= 0 && marker->ListNo < lists.Count();
  const TRVListLevel* level = inList ? lists.Items(marker->ListNo).LevelInfo(marker->Level) : nullptr;
  if (!level) {
    EndList();
    return {};
  }
  // Markdown starts a new list when the marker character changes. Swapping "*" with "-" and "."
  // with ")" keeps two adjacent lists from merging into one.
  if (FPrevList >= 0 && marker->ListNo != FPrevList) {
    FFirstMarkers = !FFirstMarkers;
    FMarkers.clear();
    Line(u"");
  } else if (FPrevList >= 0 && marker->Level != FPrevLevel) {
    Line(u"");
  }
  // A negative start becomes 1, as Markdown list numbers are digits only.
  const auto markerText = [this](const TRVListLevel& Level, int Start) -> String {
    if (!Level.HasNumbering()) return FFirstMarkers ? u"*" : u"-";
    const std::string n = std::to_string(Start < 0 ? 1 : Start);
    return String(n.begin(), n.end()) + (FFirstMarkers ? u"." : u")");
  };
  // Each open level takes its marker's length plus one space: "1." and then "*" need 3 + 2 = 5
  // spaces. Nested text must be indented this far to belong to its item.
  const auto indentOf = [this](std::size_t Levels) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < Levels && i < FMarkers.size(); ++i) width += FMarkers[i].size() + 1;
    return String(width, u' ');
  };
  const auto depth = static_cast<std::size_t>(marker->Level);
  // Levels deeper than this one are closed, so returning to them later begins with a fresh marker.
  if (FMarkers.size() > depth + 1) FMarkers.resize(depth + 1);
  // Outer levels not open yet get lines of their own.
  const TRVListInfo& list = lists.Items(marker->ListNo);
  // If a list begins at level 2 with bullets, this writes "* &nbsp;" and "  * &nbsp;", each
  // followed by a blank line, and the paragraph itself then gets "    * ". The &nbsp; gives the
  // outer items some content.
  while (FMarkers.size() < depth) {
    const TRVListLevel& outer = *list.LevelInfo(static_cast<int>(FMarkers.size()));
    const String text = markerText(outer, outer.StartFrom);
    Line(WithQuote(indentOf(FMarkers.size()) + text + u" ", Quote) + u"&nbsp;");
    Line(u"");
    FMarkers.push_back(text);
  }
  // The marker text is stored when a level opens and reused for its later items, so a list
  // starting at 1 shows "1." on each of them; Markdown numbers the items itself from the first.
  if (FMarkers.size() == depth) FMarkers.push_back(markerText(*level, marker->Reset ? marker->StartFrom : level->StartFrom));
  FPrevList = marker->ListNo;
  FPrevLevel = marker->Level;
  FIndent = indentOf(depth + 1);
  return indentOf(depth) + FMarkers[depth] + u" ";
}

// Returns the index of the paragraph's last item, First itself if it stands alone. If items 1 and
// 3 continue a line, item 2 is a line break and item 4 starts a paragraph, then from 0 the result
// is 3.
int TMarkdownWriter::ParagraphEnd(int First) const
{
  int last = First;
  while (last + 1 < FData.ItemCount() && FData.GetItem(last + 1)->SameAsPrev() ) ++last;
  // Line breaks (BR) stay inside the paragraph.
  while (last + 1 < FData.ItemCount() && FData.GetItem(last + 1)->BR()) {
    ++last;
    while (last + 1 < FData.ItemCount() && FData.GetItem(last + 1)->SameAsPrev()) ++last;
  }
  return last;
}

// Non-text items answer for themselves; text items are links when their style is marked as a jump.
bool TMarkdownWriter::IsHypertext(const TCustomRVItemInfo& Item) const
{
  if (Item.StyleNo < 0) return Item.GetBoolValueEx(rvbpJump, &FStyle);
  const int styleNo = Item.GetActualTextStyleNo(&FStyle);
  return styleNo >= 0 && styleNo < FStyle.TextStyles().Count() && FStyle.TextStyles().Items(styleNo).Jump;
}

// Without style templates bold is strong and italic emphasis, except in headings.
int TMarkdownWriter::EmphasisOf(int ItemNo, bool Heading) const
{
  if (Heading) return 0;
  const int styleNo = FData.GetItem(ItemNo)->GetActualTextStyleNo(&FStyle);
  if (styleNo < 0 || styleNo >= FStyle.TextStyles().Count()) return 0;
  const TFontStyles s = FStyle.TextStyles().Items(styleNo).Style;
  // The two bits form the index into Delimiter's table: bold italic gives 3, which is "***".
  return (s & fsBold ? 1 : 0) | (s & fsItalic ? 2 : 0);
}

// Emphasis must be 0 to 3, as it indexes the table unchecked. The same string opens and closes a
// run.
const char16_t* Delimiter(int Emphasis)
{
  static const char16_t* const kDelimiters[] = {u"", u"**", u"*", u"***"};
  return kDelimiters[Emphasis];
}

// Delimiters hug the text: edge spaces stay outside them, as CommonMark asks.
void TMarkdownWriter::AppendRun(StringView Text, int Emphasis)
{
  // " big " in bold comes out as " **big** ": the leading space, the opening mark, the word, the
  // closing mark, the trailing space.
  if (Text.empty()) return;
  if (Emphasis == 0) {
    CloseEmphasis();
    *FTarget += Text;
    return;
  }
  const std::size_t first = Text.find_first_not_of(u' ');
  if (first == StringView::npos) {
    CloseEmphasis();
    *FTarget += Text;
    return;
  }
  const std::size_t last = Text.find_last_not_of(u' ');
  if (first > 0) CloseEmphasis();
  *FTarget += Text.substr(0, first);
  // Adjacent runs with the same emphasis share one pair of marks: bold "ab" and "cd" give
  // "**abcd**". A change closes the old marks before opening new ones.
  if (Emphasis != FEmphasis) {
    CloseEmphasis();
    *FTarget += Delimiter(Emphasis);
    FEmphasis = Emphasis;
  }
  *FTarget += Text.substr(first, last + 1 - first);
  if (last + 1 < Text.size()) {
    CloseEmphasis();
    *FTarget += Text.substr(last + 1);
  }
}

// Writes to the current target, so it must run before FTarget is switched. With no emphasis open
// it appends an empty string.
void TMarkdownWriter::CloseEmphasis()
{
  *FTarget += Delimiter(FEmphasis);
  FEmphasis = 0;
}

// Emphasis inside the link text is closed while FTarget still points to that text; switching first
// would put the closing marks outside the brackets. The finished link is then added to the line in
// one piece.
void TMarkdownWriter::CloseLink()
{
  if (!FLinkOpen) return;
  CloseEmphasis();
  FTarget = &FLine;
  FLine += u"[" + FLinkText + u"](<" + FLinkTarget + u">";
  if (!FLinkTitle.empty()) FLine += String(1, kMarkdownTitleSeparator) + u"\"" + FLinkTitle + u"\"";
  FLine += u")";
  FLinkOpen = false;
}

// Writes the line split at the line width: spaces break it, never the
// separator of a link title, which is written as a space.
void TMarkdownWriter::EndLine(bool HardBreak, int HeadingLevel)
{
  CloseLink();
  CloseEmphasis();
  String rest = FPrefix + FLine;
  FLine.clear();
  // The paragraph's further lines start at its text.
  FPrefix = FIndent;
  // Headings and single-line output are not split; with npos as the width the length test below
  // can't succeed.
  const std::size_t width = FSaving.SingleLine || FSaving.LineWidth <= 0 || HeadingLevel > 0
                                ? String::npos
                                : static_cast<std::size_t>(FSaving.LineWidth);
  // Positions into the paragraph's text, so that a long paragraph costs its length.
  std::size_t start = 0;
  while (true) {
    std::size_t cut = String::npos;
    // "alpha beta gamma" at width 10 is cut at the space at index 10, giving "alpha beta" and
    // "gamma". If no usable space lies within the width, the next one after it is taken, so a long
    // word overflows instead of being broken. Rejecting a cut at or before start keeps the loop
    // moving forward.
    if (rest.size() - start > width) {
      cut = rest.rfind(u' ', start + width);
      if (cut == String::npos || cut <= start) cut = rest.find(u' ', start + width);
    }
    String line = (start > 0 ? FIndent : String()) + rest.substr(start, cut == String::npos ? String::npos : cut - start);
    std::replace(line.begin(), line.end(), kMarkdownTitleSeparator, u' ');
    // The backslash marks a hard break, so it belongs on the last piece; the splits made for width
    // are soft.
    if (cut == String::npos && HardBreak) line += u"\\";
    FWidest = std::max(FWidest, line.size());
    Line(line);
    if (cut == String::npos) break;
    start = cut + 1;
  }
}

void TMarkdownWriter::WriteParagraph(int First, int Last)
{
  const TCustomRVItemInfo& firstItem = *FData.GetItem(First);
  const int paraNo = firstItem.ParaNo;
  int heading = 0;
  if (paraNo >= 0 && paraNo < FStyle.ParaStyles().Count() && FStyle.ParaStyles().Items(paraNo).IsHeading(6))
    heading = FStyle.ParaStyles().Items(paraNo).OutlineLevel;
  const bool atx = heading > 0 && FSaving.UseATXHeadingFor(heading);
  const String quote = IsBlockQuote(paraNo) ? u"> " : u"";
  FIndent.clear();
  // ListPrefix must run before FIndent is given its final value, as it fills FIndent with the
  // list's indent. It may also write whole lines of its own, so FLine must not hold pending text
  // here.
  FPrefix = WithQuote(ListPrefix(firstItem, quote), quote);
  // Further lines repeat the quote unless compact output keeps it to the first.
  FIndent = FSaving.Options & rvmdsoCompact ? String() : WithQuote(FIndent, quote);
  if (atx) FPrefix += String(static_cast<std::size_t>(heading), u'#') + u" ";
  FWidest = 0;
  for (int i = First; i <= Last; ++i) {
    TCustomRVItemInfo& item = *FData.GetItem(i);
    const TFontInfo* font = TextStyleOf(FData, i);
    const bool hidden = item.StyleNo >= 0 ? font && (font->Options & rvteoHidden) : FData.IsHiddenItem(i);
    // Skipped before the break test, so a hidden item that starts a line adds no line break
    // either.
    if (hidden && !FSaving.SaveHiddenText) continue;
    // A heading has to stay on one line, so a break inside it becomes "<br>" or a space, as in
    // single-line output.
    if (i > First && item.BR()) {
      if (FSaving.SingleLine || heading > 0) {
        CloseLink();
        CloseEmphasis();
        FLine += FSaving.Options & rvmdsoUseBR ? u"<br>" : u" ";
      } else {
        EndLine(true, heading);
      }
    }
    if (IsHypertext(item)) {
      // Both strings come from the event handler and stay empty without one.
      String target, title;
      if (FEvents) FEvents->WriteHyperlink(&FData, i, rvsfMarkdown, target, title);
      if (!(FData.GetOptions() & rvoPercentEncodedURL)) target = EncodeURLSpecialChars(target);
      target = EncodeMarkdown(target);
      title = EncodeMarkdown(title);
      // Neighbouring items with the same target and title go into one link, so a link whose words
      // differ in style isn't split. Before a new link opens, emphasis is closed in the line
      // itself, because FTarget then moves to the link text.
      if (!FLinkOpen || target != FLinkTarget || title != FLinkTitle) {
        CloseLink();
        CloseEmphasis();
        FLinkOpen = true;
        FLinkTarget = target;
        FLinkTitle = title;
        FLinkText.clear();
        FTarget = &FLinkText;
      }
    } else {
      CloseLink();
    }
    String text;
    bool encode = true;
    if (FEvents && FEvents->SaveItemToFile(FSaving.Path, &FData, i, rvsfMarkdown, text)) {
      // the hook's text, escaped as any text
    } else if (item.StyleNo >= 0) {
      text = font ? ConvertSymbolFontText(item.ItemText, false, font->FontName) : item.ItemText;
    } else {
      text = item.AsMarkdown(FData, i, FSaving, encode);
    }
    // Non-text items are appended with emphasis 0, which also closes any emphasis left open by the
    // text before them.
    AppendRun(encode ? EncodeMarkdown(text) : text, item.StyleNo >= 0 ? EmphasisOf(i, heading > 0) : 0);
  }
  EndLine(false, heading);
  // Underlines a heading that has no "#" marks, with "=" for level 1 and "-" otherwise, at least 3
  // characters long: "Hi" at level 1 gets "===".
  if (heading > 0 && !atx && !FSaving.SingleLine)
    Line((FIndent.empty() ? quote : FIndent) + String(std::max<std::size_t>(FWidest, 3), heading == 1 ? u'=' : u'-'));
  FPrefix.clear();
  FIndent.clear();
}

void TMarkdownWriter::Write()
{
  bool first = true;
  for (int i = 0; i < FData.ItemCount();) {
    const int last = ParagraphEnd(i);
    // The first item decides for the whole paragraph; a skipped paragraph adds no blank line.
    if (FSaving.SaveHiddenText || !FData.IsHiddenItem(i)) {
      // A list paragraph follows the previous one directly; quoted paragraphs
      // stay in one block quote.
      const bool quote = IsBlockQuote(FData.GetItem(i)->ParaNo);
      // FPrevList and FPrevQuote still describe the previous paragraph here, so this must come
      // before WriteParagraph. Between two quoted paragraphs the separator is ">", as an empty
      // line would end the quote.
      if (!first && FPrevList < 0) Line(quote && FPrevQuote ? u">" : u"");
      first = false;
      FPrevQuote = quote;
      WriteParagraph(i, last);
    }
    i = last + 1;
  }
  // Nested documents leave their link definitions in the shared saving data, and the outermost
  // writer puts them all at the end. Clearing them afterwards keeps a later save with the same
  // data from repeating them.
  if (FSaving.Level > 0 || FSaving.SingleLine || FSaving.References.empty()) return;
  Line(u"");
  for (const String& definition : FSaving.References) Line(definition);
  FSaving.References.clear();
}

}  // namespace

bool DoSaveMarkdownToStream(TCustomRVData& RVData, qvx::TStream& Stream, TRVMarkdownSavingData& SavingData)
{
  // The style sheet test must precede the writer, whose constructor dereferences it. A document
  // without items or style sheet counts as saved with no output.
  if (RVData.ItemCount() == 0 || !RVData.GetRVStyle()) return true;
  try {
    TMarkdownWriter(RVData, Stream, SavingData).Write();
    return true;
  } catch (...) {
    return false;
  }
}

bool SaveMarkdownToStream(TCustomRVData& RVData, qvx::TStream& Stream, const String& Path)
{
  TRVMarkdownSavingData data;
  data.Path = Path;
  // No folder to write pictures into: they go into the text.
  if (Path.empty()) data.Options |= rvmdsoInlineImages;
  qvx::TMemoryStream utf16;
  const bool ok = DoSaveMarkdownToStream(RVData, utf16, data);
  // Converted and written even when saving failed, so Stream may hold the part made before the
  // error; the return value tells the two cases apart.
  Stream.WriteBytes(qvx::StringToUtf8(RawToUnicode(utf16.Data())));
  return ok;
}

bool LoadHTML(TCustomRVData&, const String&, TRVCodePage) { return false; }

bool LoadMarkdown(TCustomRVData&, const String&) { return false; }

}  // namespace richtext
