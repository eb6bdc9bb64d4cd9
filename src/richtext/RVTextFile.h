#pragma once
// Plain text and Markdown for rich-text documents: text read into items (8-bit
// in a code page, or UTF-16), the document written as UTF-16 text lines or
// converted to a code page, and the Markdown writer with its saving state.
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "richtext/RVSaveSharedImages.h"
#include "richtext/RVTypes.h"

namespace richtext {

class TCustomRVData;

// The settings of one text save, handed to every item.
struct TRVTextSavingData {
  // Nominal line width in characters (horizontal lines are this long).
  int LineWidth = 80;
  // Hidden items and non-text items not always in text are left out.
  bool TextOnly = false;
  // The text goes to a code page afterwards: symbol fonts get plain stand-ins.
  bool ForANSI = false;
  // FF FE first.
  bool WriteSignature = false;
  String Path;
};

// Appends the rest of the stream as 8-bit text in CodePage (0: the document's
// default); NUL bytes become "?".
void LoadTextFromStream(TCustomRVData& RVData, qvx::TStream& Stream, int StyleNo, int ParaNo, bool AsSingleParagraph,
                        TRVCodePage CodePage);
// Appends the rest of the stream as UTF-16 LE text; false (nothing added) for
// an odd byte count.
bool LoadTextFromStreamW(TCustomRVData& RVData, qvx::TStream& Stream, int StyleNo, int ParaNo,
                         bool DefAsSingleParagraph);
bool LoadText(TCustomRVData& RVData, const String& FileName, int StyleNo, int ParaNo, bool AsSingleParagraph,
              TRVCodePage CodePage);
bool LoadTextW(TCustomRVData& RVData, const String& FileName, int StyleNo, int ParaNo, bool DefAsSingleParagraph);

// The document as UTF-16 LE text, lines separated by CR LF, no final line end;
// an empty document writes nothing. False when writing raised.
bool DoSaveTextToStreamW(TCustomRVData& RVData, qvx::TStream& Stream, const TRVTextSavingData& SaveData);
bool SaveTextToStreamW(TCustomRVData& RVData, const String& Path, qvx::TStream& Stream, int LineWidth, bool TextOnly,
                       bool ForANSI, bool WriteSignature);
// The same text converted to CodePage ("?" for what it lacks).
bool SaveTextToStreamA(TCustomRVData& RVData, const String& Path, qvx::TStream& Stream, int LineWidth, bool TextOnly,
                       TRVCodePage CodePage);
// A new file: UTF-16 with its byte-order mark, or 8-bit in CodePage.
bool SaveText(TCustomRVData& RVData, const String& FileName, int LineWidth, bool Unicode, TRVCodePage CodePage);

// ---- Markdown

enum TRVMarkdownSaveOption : std::uint32_t {
  rvmdsoUseSetextHeadings = 1u << 0, rvmdsoCompact = 1u << 1, rvmdsoListInBlockQuote = 1u << 2,
  rvmdsoUseBR = 1u << 3, rvmdsoOverrideImages = 1u << 4, rvmdsoUseItemImageFileNames = 1u << 5,
  rvmdsoInlineImages = 1u << 6
};
using TRVMarkdownSaveOptions = std::uint32_t;

// rvmdeFootnotes: notes as footnote references "[^n]" with their texts in
// definitions after the document.
enum TRVMarkdownExtension : std::uint32_t { rvmdeFootnotes = 1u << 1 };
using TRVMarkdownExtensions = std::uint32_t;

// The saving state of one Markdown save.
struct TRVMarkdownSavingData {
  int Level = 0;
  int LineWidth = 80;
  String Path;
  bool SaveHiddenText = true;
  // Everything on one line (table cells).
  bool SingleLine = false;
  TRVMarkdownSaveOptions Options = rvmdsoUseSetextHeadings | rvmdsoUseItemImageFileNames;
  TRVMarkdownExtensions Extensions = 0;
  // The kinds of note written as references with rvmdeFootnotes (bit 1 << the
  // note type): footnotes, endnotes and side notes; text boxes stay inline.
  std::uint32_t NoteTypes = 0b0111;
  // While a note's text is written: what its note references show, and that
  // notes inside it give nothing.
  String NoteReferenceText;
  bool InNote = false;
  // The number of the next note written.
  int NoteNumber = 1;
  // Footnote definitions, written after the saved document.
  std::vector<String> References;
  // Pictures saved as numbered files ImagesPrefix + n beside Path, and the
  // ones several items show, saved once.
  String ImagesPrefix = u"img";
  int ImgSaveNo = 0;
  TRVSharedImageSaveInfoList SharedImages;
  // The image text of a picture shared by several items (an image of
  // ImageList, or Graphic), drawn on white; empty when it has no location.
  String SharedImageText(const TRVImageList* ImageList, int ImageIndex, const TRVGraphic* Graphic, StringView Title,
                         StringView Alt);
  // Headings written with "#" marks (levels 1 and 2 take underlines with
  // rvmdsoUseSetextHeadings).
  // Paragraphs of a template of these names are block quotes: "Quote",
  // "Intense Quote" and "Block Text", ignoring case.
  static bool IsBlockQuoteStyleTemplate(StringView Name);
  bool UseATXHeadingFor(int HeadingLevel) const
  {
    return !(Options & rvmdsoUseSetextHeadings) || HeadingLevel > 2 || SingleLine;
  }
};

// The separator of a link's or picture's title from its destination: a space
// that lines are never split at.
constexpr char16_t kMarkdownTitleSeparator = u'\u0001';
// "![alt](<location> "title")" (no title part for an empty title): the
// location's backslashes become slashes and its spaces and angle brackets
// are percent-encoded so that it stays one destination.
String MarkdownImageText(StringView Location, StringView Alt, StringView Title);

// Text escaped for CommonMark: the punctuation that could open markup gets a
// backslash; "<" and "&" become entities.
String EncodeMarkdown(StringView Text);

// The document as UTF-16 Markdown, lines ending CR LF; nothing for an empty document.
bool DoSaveMarkdownToStream(TCustomRVData& RVData, qvx::TStream& Stream, TRVMarkdownSavingData& SavingData);
// The same as UTF-8 without a byte-order mark.
bool SaveMarkdownToStream(TCustomRVData& RVData, qvx::TStream& Stream, const String& Path);
// No reader builds a document from HTML or Markdown: these answer false.
bool LoadHTML(TCustomRVData& RVData, const String& FileName, TRVCodePage CodePage);
bool LoadMarkdown(TCustomRVData& RVData, const String& FileName);

}  // namespace richtext
