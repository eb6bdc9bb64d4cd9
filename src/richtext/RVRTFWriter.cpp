/*
 * Writes a document as RTF in two stages: tables of fonts, colours and list overrides are gathered
 * first, then a header and a walk over the items refer to those tables by index. SaveRTFToStream
 * drives both stages, and the same function is called again for headers and footers, which get no
 * header of their own. The saving data carries the tables and index maps from one call to the
 * next, so it has to be filled before the first header byte is written. During the walk the writer
 * remembers the paragraph style, text style, text direction and hyperlink field now in force, and
 * writes formatting when one of them changes. A step that closes an RTF group or resets formatting
 * must also reset that memory, or the text after it comes out in the wrong style.
 */
#include "richtext/RVRTFWriter.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVGrHandler.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVMarker.h"
#include "richtext/RVNote.h"
#include "richtext/RVNoteFind.h"
#include "richtext/RVRandom.h"
#include "richtext/RVRootData.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

std::string Num(long long Value) { return std::to_string(Value); }

// Tests for an attached TRVStyle, which the writer dereferences throughout. It has nothing to do
// with the RTF \stylesheet group.
bool HasStyleSheet(const TCustomRVData& RVData) { return RVData.GetRVStyle() != nullptr; }

// Text meant for another format (HTML, DOCX code) is not written as RTF.
bool WrittenToRTF(const TCustomRVFontInfo& Font)
{
  // A style passes with none of the four code flags or with rvteoRTFCode alone; RTF code combined
  // with an HTML or DOCX flag is rejected.
  const TRVTextOptions codes = Font.Options & (rvteoHTMLCode | rvteoRTFCode | rvteoDocXCode | rvteoDocXInRunCode);
  return codes == 0 || codes == rvteoRTFCode;
}

// The text colours of the style; of a template's style only those it defines.
void AddColors(TCustomRVRTFTables& Tables, const TCustomRVFontInfo& Font,
               const TRVFontInfoProperties& Valid = TRVFontInfoProperties().set())
{
  // With the default Valid all bits are set, so a plain text style registers all six colours; a
  // template passes its own set and skips colours it leaves undefined.
  const std::pair<TColor, TRVFontInfoProperty> colors[] = {{Font.Color, rvfiColor},
                                                           {Font.BackColor, rvfiBackColor},
                                                           {Font.HoverColor, rvfiHoverColor},
                                                           {Font.HoverBackColor, rvfiHoverBackColor},
                                                           {Font.UnderlineColor, rvfiUnderlineColor},
                                                           {Font.HoverUnderlineColor, rvfiHoverUnderlineColor}};
  for (const auto& [color, property] : colors)
    if (Valid.test(property)) Tables.AddColor(color);
}

bool UsesStyleTemplates(TCustomRVData& RVData)
{
  // A document without root properties counts as not using templates.
  const TRVDataRootProperties* root = RVData.GetRootProperties();
  return root && root->UseStyleTemplates;
}

// The colour as RTF components (system colours resolved).
std::string ColorComponents(TColor Color)
{
  // TColor keeps red in the lowest byte and blue in the third, so 0x0000FF becomes
  // \red255\green0\blue0 with a semicolon, which ends the colour table entry.
  const TColor rgb = ColorToRGB(Color);
  return "\\red" + Num(rgb & 0xFF) + "\\green" + Num(rgb >> 8 & 0xFF) + "\\blue" + Num(rgb >> 16 & 0xFF) + ";";
}

// ---- list table

int LevelNumberFormat(TRVListType Type)
{
  // These are the RTF \levelnfc codes. ListLevel compares the result with 23 to decide whether the
  // level gets a start number, so a new counter type needs its own case here.
  switch (Type) {
    case rvlstDecimalLeadingZero: return 22;
    case rvlstLowerAlpha: return 4;
    case rvlstUpperAlpha: return 3;
    case rvlstLowerRoman: return 2;
    case rvlstUpperRoman: return 1;
    case rvlstDecimal:
    case rvlstLowerGreek:
    case rvlstImageListCounter: return 0;
    default: return 23;  // bullets and pictures
  }
}

int LevelJustification(TRVMarkerAlignment Alignment)
{
  // RTF codes for \leveljc: 0 is left, 1 centred, 2 right.
  return Alignment == rvmaCenter ? 1 : Alignment == rvmaRight ? 2 : 0;
}

std::string HexByte(std::size_t Value)
{
  // Two lower-case hex digits of the low eight bits: 10 gives \'0a and 18 gives \'12. Higher bits
  // are dropped.
  static const char digits[] = "0123456789abcdef";
  return std::string("\\'") + digits[Value >> 4 & 15] + digits[Value & 15];
}

// The arguments of the placeholders of levels 0-8 (their RTF escapes, or the
// characters 1-9), then three "?".
std::vector<String> LevelArguments(bool AsRTF)
{
  std::vector<String> args;
  // The RTF form counts levels from 0, as \leveltext does. The plain form uses one character for
  // each level, so that positions and lengths can be counted in the formatted result.
  for (int i = 0; i < 9; ++i) {
    const std::string hex = HexByte(static_cast<std::size_t>(i));
    args.push_back(AsRTF ? String(hex.begin(), hex.end()) : String(1, static_cast<char16_t>(i + 1)));
  }
  for (int i = 0; i < 3; ++i) args.push_back(u"?");
  return args;
}

// \leveltext's and \levelnumbers' contents: the text behind its length, and
// the positions of the level numbers in it.
void RTFLevelText(const TRVListLevel& Level, TRVCodePage CodePage, bool DuplicateUnicode, std::string& Text,
                  std::string& Numbers)
{
  // Text is assigned on each path but Numbers only appended to, so it is cleared first; bullets,
  // pictures and Greek letters return with it empty.
  Numbers.clear();
  if (Level.ListType == rvlstBullet || Level.ListType == rvlstUnicodeBullet) {
    const String& bullet = Level.ListType == rvlstBullet ? Level.FormatString : Level.FormatStringW;
    // The length byte counts the characters of the bullet text itself, not the longer run of
    // escapes that they may turn into.
    Text = HexByte(bullet.size() & 0xFF) + UnicodeToRTFString(bullet, CodePage, DuplicateUnicode, false, false, false);
    return;
  }
  if (!IsCounterTemplateType(Level.ListType)) {
    Text = HexByte(0);  // pictures and Greek letters have no RTF level text
    return;
  }
  // The format string is converted to RTF before the placeholders are filled in, because the \'00
  // style escapes put in their place would otherwise be escaped a second time.
  const std::string rtf = UnicodeToRTFString(Level.FormatString, CodePage, DuplicateUnicode, false, false, true);
  const String formatted = FormatMarkerText(String(rtf.begin(), rtf.end()), LevelArguments(true));
  const String plain = FormatMarkerText(Level.FormatString, LevelArguments(false));
  // The plain text holds level numbers as characters 1 to 9, and positions count from 1 because
  // the length byte comes first. For level 0, a dot, level 1 and a dot, plain has 4 characters
  // with numbers at p = 0 and p = 2, so Numbers is \'01\'03 and Text is \'04\'00.\'01. with its
  // final dot.
  for (std::size_t p = 0; p < plain.size(); ++p)
    if (plain[p] <= 9) Numbers += HexByte(p + 1);
  Text = HexByte(plain.size() & 0xFF) + std::string(formatted.begin(), formatted.end());
}

// An id from 0 to 2147483646 that none of Taken holds; it is taken then.
int DrawListId(std::unordered_set<int>& Taken)
{
  int id = 0;
  // A number already in the set is drawn again. WriteListTable passes one set for both kinds of
  // id, which keeps a list id from matching a template id.
  do id = RVRandomUpTo(2147483646);
  while (Taken.count(id));
  Taken.insert(id);
  return id;
}

// The walk of one document (or sub-document) into the stream.
class TRTFWriter {
public:
  // The style and the root properties are dereferenced here, so both must exist; the root events
  // may be null. The writer keeps references to its arguments, which must outlive it, but the RTF
  // options are copied once.
  TRTFWriter(TCustomRVData& RVData, qvx::TStream& Stream, int Level, TColor Color, TRVRTFSavingData& SavingData,
             TRVRTFDocType DocType, bool HiddenParent, const TRVRTFHeaderFooters& HeaderFooters)
    : FData(RVData), FStream(Stream), FLevel(Level), FColor(Color), FSaving(SavingData), FDocType(DocType),
      FHiddenParent(HiddenParent), FHF(HeaderFooters), FStyle(*RVData.GetRVStyle()),
      FEvents(RVData.GetRootEvents()), FOptions(RVData.GetRootProperties()->RTFOptions)
  {
  }

  // Called for a complete top-level document only, and before WriteBody. It opens the outer RTF
  // group that Finish closes.
  void WriteHeader();
  void WriteBody();
  void Finish(bool CompleteDocument);

private:
  void Put(std::string_view Text) { FStream.WriteBytes(Text); }
  bool DuplicateUnicode() const { return FOptions & rvrtfDuplicateUnicode; }
  // Needs RTFTables to be set, which SaveRTFToStream sees to before it creates a writer.
  const TCustomRVRTFTables& Tables() const { return *FSaving.RTFTables; }
  // Code supplied by the application's event handler for the given object, put in unchanged; empty
  // when there are no events.
  std::string Extra(TRVRTFSaveArea Area, const void* Obj, int Index, bool InStyleSheet)
  {
    return FEvents ? FEvents->GetExtraRTFCode(Area, Obj, Index, -1, InStyleSheet) : std::string();
  }

  void WriteFontTable();
  void WriteColorTable();
  void WritePlainStyleSheet();
  // The style sheet of the style templates, and the map of their \s and \cs numbers.
  void WriteTemplateStyleSheet();
  TRVStyleTemplateCollection& Templates() { return FData.GetRVStyle()->StyleTemplates(); }
  // Keyword and the style-sheet number of the template's paragraph or
  // character entry; empty when it has none.
  std::string TemplateReference(const char* Keyword, TRVStyleTemplateId Id, bool CharStyle);
  void WriteHeaderFooterGroups();
  void WritePageBackground();
  void WriteListTable();
  // Separators for each kind of note the document holds (hidden ones too).
  void WriteNoteSeparators();
  // Footnote and endnote numbering: Prefix "" for the document, "s" for the section.
  std::string NoteNumbering(const char* Prefix) const;
  std::string ListLevel(const TRVListInfo& List, int ListIndex, int LevelNo);

  // A list paragraph's indents are its level's (ListLevel, none for others).
  std::string ParaProps(int ParaNo, bool InStyleSheet, const TRVListLevel* ListLevel = nullptr);
  std::string ListIndents(const TRVListLevel& Level) const;
  std::string CharProps(int StyleNo, bool InStyleSheet);
  void StartParagraph(int ItemNo, TCustomRVItemInfo& Item);
  void WriteBookmark(const TRVCPInfo& Checkpoint);
  void OpenHyperlink(int ItemNo, TCustomRVItemInfo& Item);
  void CloseHyperlink();
  void WriteTextLike(int ItemNo, TCustomRVItemInfo& Item, int StyleNo);
  void WriteOther(int ItemNo, TCustomRVItemInfo& Item);
  void WriteItem(int ItemNo, TCustomRVItemInfo& Item);
  bool HookText(int ItemNo, TCustomRVItemInfo& Item);
  bool IsHypertext(const TCustomRVItemInfo& Item) const;

  TCustomRVData& FData;
  qvx::TStream& FStream;
  // Table nesting depth: ParaProps writes \intbl for 1 and \itap with the number for other values.
  int FLevel;
  TColor FColor;
  TRVRTFSavingData& FSaving;
  TRVRTFDocType FDocType;
  // When set, text is marked hidden even if its own style is not.
  bool FHiddenParent;
  const TRVRTFHeaderFooters& FHF;
  const TRVStyle& FStyle;
  TRVDataRootEvents* FEvents;
  TRVRTFOptions FOptions;

  // Paragraph style of the last \pard written. The starting -1 matches no style, so the first
  // paragraph states its properties.
  int FLastPara = -1;
  // Text style now in force in the output, or -1 when unknown, which makes the next text write
  // \plain and its full properties.
  int FLastTextStyle = -1;
  // Paragraph style whose direction the running text last took over, or -1 when none has been
  // applied since the last \plain.
  int FLastBiDiPara = -1;
  // True when the next paragraph must not be preceded by \par: at the start of the walk, and after
  // an item that asked for it.
  bool FSkipPar = true;
  bool FPrevParaHasMarker = false;
  // Compared by address, so a change of list or of level within a list is noticed even when the
  // paragraph style stays the same.
  const TRVListLevel* FLastListLevel = nullptr;
  std::string FField;  // the open field's instruction; empty when none
  // Kept to recognise that the next item leads to the same place and can go on in the open field.
  String FFieldTarget, FFieldAnchor, FFieldExtras;
};

// ---- header

void TRTFWriter::WriteFontTable()
{
  std::string out = "{\\fonttbl";
  const TRVRTFFontTable& fonts = FSaving.RTFTables->FontTable();
  // The \f number is the position in the table, the same index that StyleToFont and
  // StyleTemplateToFont hold, so entries must be written in order and without gaps.
  for (int i = 0; i < fonts.Count(); ++i) {
    const TRVRTFFontTableItem& font = fonts.Get(i);
    out += "{\\f" + Num(i) + "\\fnil";
    if (font.Charset != DEFAULT_CHARSET) out += "\\fcharset" + Num(font.Charset);
    out += " " + UnicodeToRTFStringSimple(font.FontName, 0, DuplicateUnicode()) + ";}";
  }
  Put(out + "}");
}

void TRTFWriter::WriteColorTable()
{
  // The semicolon straight after the keyword is entry 0, the automatic colour. The loop therefore
  // starts at 1, which keeps RTF colour numbers equal to indexes in Colors().
  std::string out = "{\\colortbl;";
  const std::vector<TColor>& colors = FSaving.RTFTables->Colors();
  for (std::size_t i = 1; i < colors.size(); ++i) out += ColorComponents(colors[i]);
  Put(out + "}");
}

void TRTFWriter::WritePlainStyleSheet()
{
  const TParaInfos& paras = FStyle.ParaStyles();
  const TFontInfos& fonts = FStyle.TextStyles();
  const TRVCodePage codePage = FData.GetDefaultCodePage();
  std::string out = "{\\stylesheet";
  // Styles that are not Standard are skipped but keep their number, so the \s numbers may have
  // gaps. ParaProps relies on \s being the plain style index.
  for (int i = 0; i < paras.Count(); ++i) {
    if (!paras.Items(i).Standard) continue;
    out += "{\\s" + Num(i) + ParaProps(i, true) +
           UnicodeToRTFStringSimple(paras.Items(i).StyleName, codePage, DuplicateUnicode()) + ";}";
  }
  for (int j = 0; j < fonts.Count(); ++j) {
    if (!fonts.Items(j).Standard) continue;
    // Text styles are numbered after all paragraph styles: with 5 paragraph styles, text style 2
    // is \cs7. CharProps computes the same sum for the body.
    out += "{\\*\\cs" + Num(j + paras.Count()) + CharProps(j, true) +
           UnicodeToRTFStringSimple(fonts.Items(j).StyleName, codePage, DuplicateUnicode()) + ";}";
  }
  Put(out + "}");
}

void TRTFWriter::WriteTemplateStyleSheet()
{
  TRVStyleTemplateCollection& templates = Templates();
  TCustomRVRTFTables& tables = *FSaving.RTFTables;
  // Entry i of the map is \s or \cs i; a paragraph-and-text template has two.
  tables.ClearStyleSheetMap();
  bool defaultFontAdded = false;
  for (int k = 0; k < templates.Count(); ++k) {
    const TRVStyleTemplateKind kind = templates.Items(k).Kind();
    if (kind != rvstkPara && !defaultFontAdded) {
      tables.AddStyleSheetMap(-1);
      defaultFontAdded = true;
    }
    tables.AddStyleSheetMap(k);
    if (kind == rvstkParaText) tables.AddStyleSheetMap(k);
  }
  // Turns a template id into its style sheet number, or -1 when the id is unknown, in which case
  // the callers leave the keyword out.
  const auto numberOf = [&](TRVStyleTemplateId Id, bool CharStyle) {
    const int index = templates.FindById(Id);
    return index < 0 ? -1 : tables.GetStyleSheetIndex(index, CharStyle);
  };
  // Relies on MakeFontTable having stored one font index for each template, in template order. A
  // missing or negative index gives no \f.
  const auto fontOf = [this](int k) {
    const std::vector<int>& fonts = FSaving.StyleTemplateToFont;
    const int font = static_cast<std::size_t>(k) < fonts.size() ? fonts[static_cast<std::size_t>(k)] : -1;
    return font < 0 ? std::string() : "\\f" + Num(font);
  };
  const TRVCodePage codePage = FData.GetDefaultCodePage();
  const auto name = [&](const String& Name) { return UnicodeToRTFStringSimple(Name, codePage, DuplicateUnicode()); };
  std::string out = "{\\stylesheet";
  // This counter has to advance exactly as the map above was filled: one for the default font
  // entry, one for a template, and one more for a linked character style. Otherwise references
  // would point to the wrong styles.
  int n = 0, defaultFont = -1;
  for (int k = 0; k < templates.Count(); ++k) {
    TRVStyleTemplate& t = templates.Items(k);
    const bool textOnly = t.Kind() == rvstkText;
    if (t.Kind() != rvstkPara && defaultFont < 0) {
      // Inserted just before the first template that has a text side, and only once, since
      // defaultFont stays at its number from then on.
      out += "{\\*\\cs" + Num(n) + " \\additive \\ssemihidden \\sunhideused Default Paragraph Font;}";
      defaultFont = n++;
    }
    if (textOnly) {
      out += "{\\*\\cs" + Num(n) + " \\additive";
    } else {
      out += "{\\s" + Num(n);
      TParaInfo para;
      TRVStyleTemplate::ApplyToParaStyle(&t, para);
      para.SaveRTFToStream(out, tables, 0, {}, FStyle);
    }
    if (t.Parent())
      if (const int parent = numberOf(t.ParentId(), textOnly); parent >= 0) out += "\\sbasedon" + Num(parent);
    // A template that is followed by itself gets no \snext.
    if (t.Next() && t.Next() != &t)
      if (const int next = numberOf(t.NextId(), textOnly); next >= 0) out += "\\snext" + Num(next);
    // The linked character style is written directly after this entry, so its number is known in
    // advance; that entry links back with n - 1.
    if (t.Kind() == rvstkParaText) out += "\\slink" + Num(n + 1);
    out += fontOf(k);
    TFontInfo text;
    TRVStyleTemplate::ApplyToTextStyle(&t, text, nullptr);
    std::string chars;
    text.SaveRTFToStream(chars, tables, FStyle, textOnly || t.Parent());
    out += chars + Extra(rv_rtfs_StyleTemplate, &t, k, true) + " " + name(t.Name()) + ";}";
    ++n;
    if (t.Kind() != rvstkParaText) continue;
    // The paragraph template's linked character style.
    out += "{\\*\\cs" + Num(n) + " \\additive\\slink" + Num(n - 1);
    if (t.Parent()) {
      // The character side of a child of the Normal template is based on the default font entry;
      // other children are based on the character entry of their parent.
      const int parent = t.Parent() == templates.NormalStyleTemplate() ? defaultFont : numberOf(t.ParentId(), true);
      if (parent >= 0) out += "\\sbasedon" + Num(parent);
    }
    chars.clear();
    text.SaveRTFToStream(chars, tables, FStyle, true);
    // The linked style needs a name of its own, so " Text" is added and the result is made unique
    // among the templates.
    out += fontOf(k) + chars + Extra(rv_rtfs_StyleTemplateText, &t, k, true) + " " +
           name(templates.MakeNameUnique(t.Name() + u" Text")) + ";}";
    ++n;
  }
  Put(out + "}");
  // The font map is used up here: a second style sheet written from the same saving data would
  // have no \f for its templates until MakeFontTable runs again.
  FSaving.StyleTemplateToFont.clear();
}

void TRTFWriter::WriteHeaderFooterGroups()
{
  const std::pair<TCustomRVData*, const char*> groups[] = {
      {FHF.Header, "header"},           {FHF.Footer, "footer"},           {FHF.FirstPageHeader, "headerf"},
      {FHF.FirstPageFooter, "footerf"}, {FHF.EvenPagesHeader, "headerl"}, {FHF.EvenPagesFooter, "footerl"}};
  for (const auto& [doc, keyword] : groups) {
    if (!doc) continue;
    Put(std::string("{\\") + keyword + " ");
    // The nested call shares the saving data and is not a complete document, so it reuses the
    // tables already written to the header and adds neither a header nor a closing brace.
    SaveRTFToStream(*doc, FStream, FLevel, clNone, FSaving, rvrtfdtHeaderFooter, false, false);
    // WriteBody leaves the last paragraph open, so it is ended here before the group closes.
    Put("\\par}");
  }
}

void TRTFWriter::WritePageBackground()
{
  // The window colour and clNone both mean that the page has no background of its own.
  if (FColor == clWindow || FColor == clNone) return;
  // RTF stores a page background as a drawing shape. The fill colour is one decimal number with
  // red in the low byte, so pure red is written as 255, not as a colour table index.
  Put("\\viewbksp1{\\*\\background {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0\\shpfhdr0"
      "\\shpbxmargin\\shpbxignore\\shpbymargin\\shpbyignore\\shpwr0\\shpwrk0\\shpfblwtxt1\\shpz0"
      "{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn fillColor}{\\sv " +
      Num(ColorToRGB(FColor)) +
      "}}{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}"
      "{\\sp{\\sn bWMode}{\\sv 9}}{\\sp{\\sn fBackground}{\\sv 1}}{\\sp{\\sn fLayoutInCell}{\\sv 1}}}}}\r\n");
}

std::string TRTFWriter::ListLevel(const TRVListInfo& List, int ListIndex, int LevelNo)
{
  const TRVListLevel& level = *List.LevelInfo(LevelNo);
  const int nfc = LevelNumberFormat(level.ListType);
  std::string out = "{\\listlevel\\levelnfc" + Num(nfc) + "\\leveljc" + Num(LevelJustification(level.MarkerAlignment)) +
                    ListIndents(level);
  // Bullets and pictures do not count, so they get no start number.
  if (nfc != 23) out += "\\levelstartat" + Num(level.StartFrom);
  if (level.Options & rvloLegalStyleNumbering) out += "\\levellegal1";
  if (!(level.Options & rvloLevelReset)) out += "\\levelnorestart1";
  std::string text, numbers;
  RTFLevelText(level, FData.GetDefaultCodePage(), DuplicateUnicode(), text, numbers);
  out += "{\\leveltext" + text + ";}{\\levelnumbers" + numbers + ";}";
  // The marker font goes through a memory stream because its writer needs a stream, while this
  // method returns a string. The font was registered by MakeFontTable under the same UsesFont
  // test.
  if (level.UsesFont()) {
    qvx::TMemoryStream font;
    WriteRTFMarkerFontProperties(font, level.FontOrDefault().AsFontRecord(), Tables(), FStyle);
    out += font.Data();
  }
  if (FEvents) out += FEvents->GetExtraRTFCode(rv_rtfs_ListStyle, &List, ListIndex, LevelNo, false);
  return out + "}\r\n";
}

void TRTFWriter::WriteListTable()
{
  const TRVListInfos& lists = FStyle.ListStyles();
  // Without list styles there are no overrides either, so both groups are left out.
  if (lists.Count() == 0) {
    Put("\r\n");
    return;
  }
  // Template and list ids are all distinct within the file.
  std::unordered_set<int> taken;
  std::vector<int> listIds;
  std::string out = "{\\*\\listtable";
  for (int i = 0; i < lists.Count(); ++i) {
    const TRVListInfo& list = lists.Items(i);
    const int levels = list.Levels().Count();
    out += "{\\list\\listtemplateid" + Num(DrawListId(taken));
    if (levels == 1) out += "\\listsimple1";
    if (FEvents) out += FEvents->GetExtraRTFCode(rv_rtfs_ListStyle, &list, i, -1, false);
    out += "\r\n";
    // An RTF list has either one level or nine. A style with 3 levels is still asked for levels 3
    // to 8, so LevelInfo must return a level for those too.
    for (int m = 0; m < (levels == 0 ? 0 : levels == 1 ? 1 : 9); ++m) out += ListLevel(list, i, m);
    listIds.push_back(DrawListId(taken));
    out += "\\listid" + Num(listIds.back()) + "}\r\n";
  }
  out += "}\r\n{\\*\\listoverridetable\r\n";
  // The documents are listed in the order in which SaveRTFToStream gathered their tables and in
  // which they are written later, with the main document last. Keep the three orders the same,
  // because override numbers are given out by position.
  const std::vector<std::vector<const TRVMarkerItemInfo*>> restarting = RestartingMarkersByList(
      {FHF.Header, FHF.Footer, FHF.FirstPageHeader, FHF.FirstPageFooter, FHF.EvenPagesHeader, FHF.EvenPagesFooter,
       &FData},
      FStyle);
  // The \ls numbers run on across all lists from 1. With 0, 2 and 0 restarting markers, the first
  // list gets \ls1, the second \ls2 to \ls4 and the third \ls5.
  int override = 1;
  for (int i = 0; i < lists.Count(); ++i) {
    const std::string listId = Num(listIds[static_cast<std::size_t>(i)]);
    out += "{\\listoverride\\listid" + listId + "\\listoverridecount0\\ls" + Num(override++) + "}\r\n";
    for (const TRVMarkerItemInfo* m : restarting[static_cast<std::size_t>(i)]) {
      // Overrides are given for levels 0 up to the marker's own, with empty ones before it. A
      // marker at level 2 that restarts at 5 gets a count of 3, two empty groups, then
      // \levelstartat5.
      out += "{\\listoverride\\listid" + listId + "\\listoverridecount" + Num(m->Level + 1);
      for (int l = 0; l < m->Level; ++l) out += "{\\lfolevel}";
      out += "{\\lfolevel\\listoverridestartat\\levelstartat" + Num(m->StartFrom) + "}\\ls" + Num(override++) + "}\r\n";
    }
  }
  Put(out + "}\r\n");
  // Until now the list held the number of overrides of each list style; from here on it holds
  // offsets, so this must run once and after the counting is done.
  ListOverrideCountsToOffsets(FSaving.ListOverrideOffsetsList1);
}

void TRTFWriter::WriteNoteSeparators()
{
  if (FindFirstEndnote(FData, true))
    Put("\\fet2{\\*\\aftnsep\\pard\\plain\\chftnsep }{\\*\\aftnsepc\\pard\\plain\\chftnsepc}");
  if (FindFirstFootnote(FData, true))
    Put("\\fet2{\\*\\ftnsep\\pard\\plain\\chftnsep }{\\*\\ftnsepc\\pard\\plain\\chftnsepc}");
}

std::string TRTFWriter::NoteNumbering(const char* Prefix) const
{
  // The defaults (decimal footnotes, lower Roman endnotes) need no keyword.
  static constexpr const char* kFootnote[] = {nullptr, "ftnnalc", "ftnnauc", "ftnnrlc", "ftnnruc"};
  static constexpr const char* kEndnote[] = {"aftnnar", "aftnnalc", "aftnnauc", nullptr, "aftnnruc"};
  std::string out;
  const auto add = [&out, Prefix](const char* Keyword) {
    // The same keywords serve both places: type 1 for footnotes gives \ftnnalc for the document
    // and \sftnnalc for the section.
    if (Keyword) out += std::string("\\") + Prefix + Keyword;
  };
  add(kFootnote[FStyle.GetNumbering(rvsntpFootnote)]);
  if (FStyle.GetBool(rvsbpFootnotePageReset)) add("ftnrstpg");
  add(kEndnote[FStyle.GetNumbering(rvsntpEndnote)]);
  return out;
}

void TRTFWriter::WriteHeader()
{
  // The document language comes from the first text style, so at least one text style must exist.
  const int language = FontCharsetToLanguage(FStyle.TextStyles().Items(0).Charset);
  Put("{\\rtf1\\fbidis\\ansi\\ansicpg" + Num(RealCodePage(FStyle.DefCodePage())) + "\\uc" +
      Num(DuplicateUnicode() ? 1 : 0) + "\\deff0\\deflang" + Num(language) + "\\deflangfe" + Num(language) +
      "\\notvatxbx");
  if (FData.GetBiDiMode() == rvbdLeftToRight) Put("\\ltrdoc");
  if (FData.GetBiDiMode() == rvbdRightToLeft) Put("\\rtldoc");
  WriteNoteSeparators();
  Put(NoteNumbering(""));
  if (FOptions & rvrtfSaveDocParameters) {
    if (const TRVDocParameters* params = FData.GetDocParameters(false))
      Put(params->SaveToRTF(DuplicateUnicode()));
    else
      Put("\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440\r\n");
  }
  // Fonts and colours come before the style sheet and the lists, which refer to them by number.
  WriteFontTable();
  WriteColorTable();
  if (UsesStyleTemplates(FData))
    WriteTemplateStyleSheet();
  else if (FOptions & rvrtfSaveStyleSheet)
    WritePlainStyleSheet();
  WriteListTable();
  // Copied after WriteListTable has turned the counts into offsets, and before the headers and
  // footers are written with the same saving data.
  FSaving.ListOverrideOffsetsList2 = FSaving.ListOverrideOffsetsList1;
  WriteHeaderFooterGroups();
  WritePageBackground();
  Put(NoteNumbering("s"));
  Put(Extra(rv_rtfs_Doc, nullptr, -1, false) + "\r\n");
}

// ---- formatting

std::string TRTFWriter::ListIndents(const TRVListLevel& Level) const
{
  // \fi is relative to \li. With LeftIndent 720, MarkerIndent 360 and FirstIndent 0 twips the
  // result is \li720\fi-360 and a list tab at 720.
  return "\\li" + Num(FStyle.GetAsTwips(Level.LeftIndent)) + "\\fi" +
         Num(FStyle.GetAsTwips(Level.MarkerIndent - Level.LeftIndent)) + "\\jclisttab\\tx" +
         Num(FStyle.GetAsTwips(Level.FirstIndent + Level.LeftIndent));
}

std::string TRTFWriter::ParaProps(int ParaNo, bool InStyleSheet, const TRVListLevel* ListLevel)
{
  std::string out;
  const TParaInfo& para = FStyle.ParaStyles().Items(ParaNo);
  // A style sheet entry neither refers to itself nor counts as the current paragraph, so the
  // walk's memory changes only for body text.
  if (!InStyleSheet) {
    if (UsesStyleTemplates(FData))
      out += TemplateReference("\\s", para.StyleTemplateId, false);
    else if ((FOptions & rvrtfSaveStyleSheet) && para.Standard)
      out += "\\s" + Num(ParaNo);
    FLastPara = ParaNo;
    FLastListLevel = ListLevel;
  }
  // Readers take a list paragraph's indents from the paragraph, not from its list.
  const std::string listIndents = ListLevel ? ListIndents(*ListLevel) : std::string();
  // The same position as the \tx that ListIndents writes, here in style units.
  const TRVStyleLength minTab = ListLevel ? ListLevel->FirstIndent + ListLevel->LeftIndent : 0;
  para.SaveRTFToStream(out, Tables(), minTab, listIndents, FStyle);
  if (!InStyleSheet) {
    out += FLevel == 1 ? std::string("\\intbl") : "\\itap" + Num(FLevel);
    // The request for a page break is shared through the saving data and used up by the first
    // paragraph that writes its properties.
    if (FSaving.SavePageBreakBeforePara) {
      out += "\\pagebb";
      FSaving.SavePageBreakBeforePara = false;
    }
  }
  // The closing space ends the last control word, so that letters or digits after it are not read
  // as part of it.
  out += Extra(rv_rtfs_ParaStyle, &para, ParaNo, InStyleSheet) + " ";
  return out;
}

std::string TRTFWriter::TemplateReference(const char* Keyword, TRVStyleTemplateId Id, bool CharStyle)
{
  const int k = Templates().FindById(Id);
  // An unknown template, or one without an entry of the wanted kind, gives -1 and so no reference;
  // the paragraph or text then carries just its direct properties.
  const int number = k < 0 ? -1 : Tables().GetStyleSheetIndex(k, CharStyle);
  return number < 0 ? std::string() : Keyword + Num(number);
}

std::string TRTFWriter::CharProps(int StyleNo, bool InStyleSheet)
{
  std::string out;
  const TFontInfos& fonts = FStyle.TextStyles();
  const TFontInfo& font = fonts.Items(StyleNo);
  if (!InStyleSheet && UsesStyleTemplates(FData))
    out += TemplateReference("\\cs", font.StyleTemplateId, true);
  else if (!InStyleSheet && (FOptions & rvrtfSaveStyleSheet) && font.Standard)
    out += "\\cs" + Num(StyleNo + FStyle.ParaStyles().Count());
  const std::vector<int>& styleToFont = FSaving.StyleToFont;
  // Text styles missing from the map, as when no font table was made for this save, fall back to
  // font 0.
  out += "\\f" + Num(static_cast<std::size_t>(StyleNo) < styleToFont.size() ? styleToFont[StyleNo] : 0);
  font.SaveRTFToStream(out, Tables(), FStyle, false);
  // Inside a hidden parent the text has to be hidden as well; a style with its own rvteoHidden is
  // left out of this addition.
  if (!InStyleSheet && FHiddenParent && !(font.Options & rvteoHidden)) out += "\\v ";
  out += Extra(rv_rtfs_TextStyle, &font, StyleNo, InStyleSheet) + " ";
  return out;
}

// ---- body

void TRTFWriter::StartParagraph(int ItemNo, TCustomRVItemInfo& Item)
{
  // RTF readers ignore raw line breaks, so this only splits the output into lines.
  Put("\r\n");
  const bool fullWidth = Item.GetBoolValue(rvbpFullWidth);
  // For a full-width item the page break precedes the \par of the paragraph before it; for other
  // items it follows that \par.
  if (fullWidth && Item.PageBreakBefore()) {
    CloseHyperlink();
    Put("\\page ");
    // Table rows that follow each other directly are read as one table, so a paragraph is put
    // between two tables. The ItemNo test keeps the look back inside the document.
    if (Item.StyleNo == rvsTable && ItemNo > 0 && FData.GetItem(ItemNo - 1)->StyleNo == rvsTable) Put("\\par ");
  }
  // A line break stays within the paragraph, so neither \par nor new paragraph properties are
  // written and the remembered paragraph state still holds.
  if (Item.BR()) {
    CloseHyperlink();
    Put("\\line ");
    return;
  }
  if (!FSkipPar) {
    // The field must end before the paragraph does, so a link that spans two paragraphs is written
    // as two fields.
    CloseHyperlink();
    Put("\\par ");
    if (FPrevParaHasMarker) {
      // Stops character formatting of the list paragraph from running on; the remembered text
      // style is no longer in force after it.
      Put("\\plain");
      FLastTextStyle = -1;
    }
  }
  if (!fullWidth && Item.PageBreakBefore()) Put("\\page ");
  const bool marker = Item.StyleNo == rvsListMarker;
  const TRVListLevel* level = marker ? MarkerLevelInfo(static_cast<const TRVMarkerItemInfo&>(Item), FStyle) : nullptr;
  // Paragraph properties carry over \par in RTF, so \pard and the properties are repeated only
  // when the style, the list level or the presence of a marker differs.
  if (Item.ParaNo != FLastPara || marker != FPrevParaHasMarker || level != FLastListLevel)
    Put("\\pard" + ParaProps(Item.ParaNo, false, level));
  FPrevParaHasMarker = marker;
}

void TRTFWriter::WriteBookmark(const TRVCPInfo& Checkpoint)
{
  if (Checkpoint.Name.empty()) return;
  const std::string name =
      UnicodeToRTFStringSimple(MakeRTFBookmarkName(Checkpoint.Name), FData.GetDefaultCodePage(), DuplicateUnicode());
  // Turning the checkpoint name into a valid bookmark name may leave nothing, and then no bookmark
  // is written.
  if (name.empty()) return;
  // Start and end stand together, since a checkpoint marks a point and not a range of text.
  Put("{\\*\\bkmkstart " + name + "}{\\*\\bkmkend " + name + "}");
}

void TRTFWriter::CloseHyperlink()
{
  // Two groups are open, the field and its result. Closing them brings back the formatting from
  // before the field, which is why the text style is forgotten below. That reset also happens when
  // no field was open, so callers may use this freely at the cost of repeated formatting.
  if (!FField.empty()) Put("}}");
  FField.clear();
  FFieldTarget.clear();
  FFieldAnchor.clear();
  FFieldExtras.clear();
  FLastTextStyle = -1;
}

void TRTFWriter::OpenHyperlink(int ItemNo, TCustomRVItemInfo& Item)
{
  if (!IsHypertext(Item)) {
    if (!FField.empty()) CloseHyperlink();
    return;
  }
  String target, extras, anchor;
  if (FEvents) FEvents->WriteHyperlink(&FData, ItemNo, rvsfRTF, target, extras);
  if (!(FData.GetOptions() & rvoPercentEncodedURL)) target = EncodeURLSpecialChars(target);
  SplitLinkTarget(target, anchor);
  // Neighbouring items with the same target, anchor and extras share one field, so a link made of
  // several differently formatted pieces remains one link.
  if (!FField.empty() && target == FFieldTarget && anchor == FFieldAnchor && extras == FFieldExtras) return;
  if (!FField.empty()) CloseHyperlink();
  FFieldTarget = target;
  FFieldAnchor = anchor;
  FFieldExtras = extras;
  const TRVCodePage codePage = FData.GetDefaultCodePage();
  std::string instruction;
  const auto join = [&instruction](const std::string& Piece) {
    if (!instruction.empty()) instruction += ' ';
    instruction += Piece;
  };
  if (!target.empty()) join("\"" + UnicodeToRTFFieldString(target, codePage, DuplicateUnicode()) + "\"");
  // The backslash of the \l switch is doubled because it has to reach the field instruction as
  // text. Target a.htm with anchor top gives "a.htm" followed by \\l "top".
  if (!anchor.empty()) join(" \\\\l \"" + UnicodeToRTFFieldString(anchor, codePage, DuplicateUnicode()) + "\"");
  if (!target.empty() && !extras.empty()) join(UnicodeToRTFString(extras, codePage, DuplicateUnicode(), false, false, false));
  // With neither target nor anchor no field is opened. FField stays empty, so the item is written
  // as ordinary text and nothing is closed later.
  if (instruction.empty()) return;
  Put("{\\field{\\*\\fldinst HYPERLINK " + instruction + "}{\\fldrslt ");
  FField = instruction;
  // The result group starts afresh, so the item's text style is stated inside it.
  FLastTextStyle = -1;
}

bool TRTFWriter::IsHypertext(const TCustomRVItemInfo& Item) const
{
  // Items with a negative style number answer for themselves; text depends on the Jump flag of its
  // style, and a style number out of range is no link.
  if (Item.StyleNo < 0) return Item.GetBoolValueEx(rvbpJump, &FStyle);
  const int styleNo = Item.GetActualTextStyleNo(&FStyle);
  return styleNo >= 0 && styleNo < FStyle.TextStyles().Count() && FStyle.TextStyles().Items(styleNo).Jump;
}

bool TRTFWriter::HookText(int ItemNo, TCustomRVItemInfo& Item)
{
  (void)Item;
  String text;
  // A true result means the handler's text replaces the item, even if that text is empty. Both
  // callers then skip the item's own output.
  if (!FEvents || !FEvents->SaveItemToFile(FSaving.Path, &FData, ItemNo, rvsfRTF, text)) return false;
  WriteRTFUnicodeText(FStream, text, 0, DuplicateUnicode(), false, false, false, false, false);
  return true;
}

void TRTFWriter::WriteTextLike(int ItemNo, TCustomRVItemInfo& Item, int StyleNo)
{
  const TFontInfo& font = FStyle.TextStyles().Items(StyleNo);
  // Subscript and superscript text gets its own group, so its position cannot affect what follows.
  // Closing the group restores the earlier style, which is why FLastTextStyle is not changed for
  // it.
  const bool group = font.SubSuperScriptType != rvsssNormal;
  if (group) Put("{");
  const TRVBiDiMode paraBiDi = FData.GetParaBiDiMode(Item.ParaNo);
  const auto direction = [](TRVBiDiMode Mode) { return Mode == rvbdRightToLeft ? "\\rtlch " : "\\ltrch "; };
  if (StyleNo != FLastTextStyle) {
    Put("\\plain " + CharProps(StyleNo, false));
    if (!group) FLastTextStyle = StyleNo;
    // \plain also resets the direction, so the one remembered no longer holds.
    FLastBiDiPara = -1;
    // A text style without a direction of its own follows its paragraph.
    if (font.BiDiMode == rvbdUnspecified && paraBiDi != rvbdUnspecified) {
      Put(direction(paraBiDi));
      FLastBiDiPara = Item.ParaNo;
    }
  } else if (Item.ParaNo != FLastBiDiPara && font.BiDiMode == rvbdUnspecified) {
    // Same text style, but a new paragraph style. The direction is written only if it differs:
    // going from a right-to-left paragraph to one without a direction writes \ltrch, while two
    // right-to-left paragraphs in a row write nothing.
    const TRVBiDiMode last = FLastBiDiPara < 0 ? rvbdUnspecified : FData.GetParaBiDiMode(FLastBiDiPara);
    if (FLastBiDiPara < 0 || last != paraBiDi) {
      if (paraBiDi != rvbdUnspecified)
        Put(direction(paraBiDi));
      else if (FLastBiDiPara >= 0)
        Put("\\ltrch ");
    }
    FLastBiDiPara = Item.ParaNo;
  }
  if (!HookText(ItemNo, Item)) {
    // Non-text items with an associated text style come here too; they get the character
    // formatting above and then write their own content.
    if (Item.StyleNo < 0)
      Item.SaveRTF(FStream, FData, FHiddenParent, FDocType, FSaving, FLevel, ItemNo);
    else
      WriteRTFUnicodeText(FStream, Item.ItemText, FData.GetStyleCodePage(StyleNo), DuplicateUnicode(), false,
                          font.Options & rvteoRTFCode, false, false, false);
  }
  if (group) Put("}");
}

void TRTFWriter::WriteOther(int ItemNo, TCustomRVItemInfo& Item)
{
  const bool rtl = FLastPara >= 0 && FStyle.ParaStyles().Items(FLastPara).BiDiMode == rvbdRightToLeft;
  // Inside a right-to-left paragraph the item is written with the paragraph switched to
  // left-to-right, and the direction is put back afterwards.
  if (rtl) Put("\\ltrpar");
  if (!HookText(ItemNo, Item)) Item.SaveRTF(FStream, FData, FHiddenParent, FDocType, FSaving, FLevel, ItemNo);
  if (rtl) Put("\\rtlpar");
  // The item may have changed the character formatting, so the next text states its style again.
  FLastTextStyle = -1;
}

void TRTFWriter::WriteItem(int ItemNo, TCustomRVItemInfo& Item)
{
  // The paragraph comes first because starting it may close a field; the link is settled before
  // the content, which has to land inside the field.
  if (!Item.SameAsPrev()) StartParagraph(ItemNo, Item);
  FSkipPar = false;
  if (Item.Checkpoint) WriteBookmark(*Item.Checkpoint);
  OpenHyperlink(ItemNo, Item);
  int styleNo = -1;
  if (Item.StyleNo >= 0 || Item.GetAssociatedTextStyleNo() >= 0) styleNo = Item.GetActualTextStyleNo(&FData);
  const TFontInfos& fonts = FStyle.TextStyles();
  if (styleNo >= 0 && styleNo < fonts.Count() && WrittenToRTF(fonts.Items(styleNo)))
    WriteTextLike(ItemNo, Item, styleNo);
  else
    WriteOther(ItemNo, Item);  // text meant for another format writes only what the hook gives
  // While writing itself, an item can set this flag in the document's state to suppress the \par
  // before the next paragraph. It is cleared at once so that it acts a single time.
  if (FData.State & rvstRTFSkipPar) {
    FData.State &= ~TRVStates{rvstRTFSkipPar};
    FSkipPar = true;
  }
}

void TRTFWriter::WriteBody()
{
  for (int i = 0; i < FData.ItemCount(); ++i) {
    WriteItem(i, *FData.GetItem(i));
  }
  // A checkpoint that stands after the last item belongs to no item and would otherwise be lost.
  if (const TRVCPInfo* last = FData.NotAddedCP()) WriteBookmark(*last);
  // A link in the last item leaves its field open until here.
  CloseHyperlink();
}

void TRTFWriter::Finish(bool CompleteDocument)
{
  // Ends the last paragraph and closes the group that WriteHeader opened; a nested document leaves
  // both to its caller.
  if (CompleteDocument) Put("\\par}");
}

}  // namespace

void MakeFontTable(TCustomRVData& RVData, TCustomRVRTFTables& Tables, std::vector<int>* StyleToFont,
                   std::vector<int>* StyleTemplateToFont)
{
  Tables.ClearFonts();
  if (StyleToFont) StyleToFont->clear();
  if (StyleTemplateToFont) StyleTemplateToFont->clear();
  const TFontInfos& fonts = RVData.GetRVStyle()->TextStyles();
  for (int i = 0; i < fonts.Count(); ++i) {
    // Stored at the position of the text style, so StyleToFont[i] is the \f number that CharProps
    // writes for style i.
    const int index = Tables.AddFontFromStyle(fonts.Items(i));
    if (StyleToFont) StyleToFont->push_back(index);
  }
  if (UsesStyleTemplates(RVData)) {
    const TRVStyleTemplateCollection& templates = RVData.GetRVStyle()->StyleTemplates();
    for (int i = 0; i < templates.Count(); ++i) {
      const TRVStyleTemplate& t = templates.Items(i);
      // A root paragraph template always names a font (Arial unless its own).
      const bool root = !t.Parent() && t.Kind() != rvstkText;
      const int index = Tables.AddFontFromStyleEx(t.TextStyle(), t.ValidTextProperties, root);
      if (StyleTemplateToFont) StyleTemplateToFont->push_back(index);
    }
  }
  const TRVListInfos& lists = RVData.GetRVStyle()->ListStyles();
  for (int i = 0; i < lists.Count(); ++i)
    for (int j = 0; j < lists.Items(i).Levels().Count(); ++j) {
      const TRVListLevel& level = lists.Items(i).Levels().Items(j);
      if (level.UsesFont()) Tables.AddMarkerFont(level.FontOrDefault().AsFontRecord());
    }
}

void MakeRTFTables(TCustomRVData& RVData, TCustomRVRTFTables* Tables, std::vector<int>* ListOverrideCountList,
                   bool AddDefColors)
{
  TRVStyle& style = *RVData.GetRVStyle();
  // Each list style starts with one override, the plain one that WriteListTable writes for it; the
  // items may then add to this in FillRTFTables.
  if (ListOverrideCountList) ListOverrideCountList->assign(static_cast<std::size_t>(style.ListStyles().Count()), 1);
  // A caller may pass no tables and just have the override counts reset.
  if (!Tables) return;
  // Colours found earlier are dropped here, so FillRTFTables has to run after this function, not
  // before.
  Tables->ClearColors();
  if (AddDefColors) Tables->AddColor(clWindowText);
  for (int i = 0; i < style.TextStyles().Count(); ++i) AddColors(*Tables, style.TextStyles().Items(i));
  for (int i = 0; i < style.ParaStyles().Count(); ++i) {
    const TParaInfo& para = style.ParaStyles().Items(i);
    // The colour of a border that is not drawn is not needed in the table.
    if (para.Border.Style != rvbNone) Tables->AddColor(para.Border.Color);
    Tables->AddColor(para.Background.Color);
  }
  if (UsesStyleTemplates(RVData))
    for (int i = 0; i < style.StyleTemplates().Count(); ++i) {
      const TRVStyleTemplate& t = style.StyleTemplates().Items(i);
      AddColors(*Tables, t.TextStyle(), t.ValidTextProperties);
      if (t.ValidParaProperties.test(rvpiBorder_Color)) Tables->AddColor(t.ParaStyle().Border.Color);
      if (t.ValidParaProperties.test(rvpiBackground_Color)) Tables->AddColor(t.ParaStyle().Background.Color);
    }
  for (int i = 0; i < style.ListStyles().Count(); ++i)
    for (int j = 0; j < style.ListStyles().Items(i).Levels().Count(); ++j) {
      const TRVListLevel& level = style.ListStyles().Items(i).Levels().Items(j);
      if (level.UsesFont()) Tables->AddColor(level.FontOrDefault().Color);
    }
}

void FillRTFTables(TCustomRVData& RVData, TCustomRVRTFTables& Tables, std::vector<int>* ListOverrideCountList)
{
  for (int i = 0; i < RVData.ItemCount(); ++i) {
    TCustomRVItemInfo* item = RVData.GetItem(i);
    // Text items are skipped because their colours come from the text styles, which MakeRTFTables
    // has already gone through.
    if (item->StyleNo < 0) item->FillRTFTables(Tables, ListOverrideCountList, RVData);
  }
}

bool SaveRTFToStream(TCustomRVData& RVData, qvx::TStream& Stream, int Level, TColor Color,
                     TRVRTFSavingData& SavingData, TRVRTFDocType DocType, bool CompleteDocument, bool HiddenParent,
                     const TRVRTFHeaderFooters& HeaderFooters)
{
  // Without a style the save fails. An empty document counts as success but writes nothing at all,
  // not even an RTF header.
  if (!HasStyleSheet(RVData) || RVData.ItemCount() == 0) return HasStyleSheet(RVData);
  const bool top = Level == 0 && CompleteDocument;
  try {
    // All fonts, colours and override counts must be known before WriteHeader, since the header
    // comes first in the stream and cannot be extended afterwards. That is why the headers and
    // footers are gone through here as well as the main document.
    if (top) {
      SavingData.RTFTables = std::make_unique<TRVRTFTables>();
      TRVRTFTables& tables = *SavingData.RTFTables;
      MakeFontTable(RVData, tables, &SavingData.StyleToFont, &SavingData.StyleTemplateToFont);
      MakeRTFTables(RVData, &tables, &SavingData.ListOverrideOffsetsList1, true);
      for (TCustomRVData* doc : {HeaderFooters.Header, HeaderFooters.Footer, HeaderFooters.FirstPageHeader,
                                 HeaderFooters.FirstPageFooter, HeaderFooters.EvenPagesHeader,
                                 HeaderFooters.EvenPagesFooter})
        if (doc) FillRTFTables(*doc, tables, &SavingData.ListOverrideOffsetsList1);
      FillRTFTables(RVData, tables, &SavingData.ListOverrideOffsetsList1);
      if (Color != clWindow) tables.AddColor(Color);
    }
    // A fragment saved on its own has no tables from an outer call; empty ones keep the writer's
    // lookups valid.
    if (!SavingData.RTFTables) SavingData.RTFTables = std::make_unique<TRVRTFTables>();
    TRTFWriter writer(RVData, Stream, Level, Color, SavingData, DocType, HiddenParent, HeaderFooters);
    if (top) writer.WriteHeader();
    writer.WriteBody();
    writer.Finish(top);
  } catch (...) {
    // The tables belong to the top-level save and are released on failure too. A nested call
    // leaves them for the outer one, and whatever has already reached the stream stays there.
    if (top) SavingData.RTFTables.reset();
    return false;
  }
  if (top) SavingData.RTFTables.reset();
  return true;
}

bool SaveRTF(TCustomRVData& RVData, const String& FileName, TColor Color)
{
  try {
    // The document is built in memory first, so a failure while writing it leaves an existing file
    // untouched.
    qvx::TMemoryStream stream;
    TRVRTFSavingData saving;
    // The folder of the target file, handed to the event handler when it is asked to save an item.
    saving.Path = GetFileFolder(FileName);
    if (!SaveRTFToStream(RVData, stream, 0, Color, saving, rvrtfdtMain, true, false)) return false;
    stream.SaveToFile(FileName);
    return true;
  } catch (...) {
    return false;
  }
}

bool RTFDuplicatesUnicode(TCustomRVData& RVData)
{
  const TRVDataRootProperties* props = RVData.GetRootProperties();
  // False without root properties.
  return props && (props->RTFOptions & rvrtfDuplicateUnicode);
}

}  // namespace richtext
