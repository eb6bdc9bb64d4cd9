// The DOCX parts that describe the whole document besides its styles: the
// numbering, the font table, the settings and the core properties, and the
// note numbering the settings and the section share.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "richtext/CRVData.h"
#include "richtext/RVDocXParts.h"
#include "richtext/RVDocXStyles.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVGrConvert.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// The kind numbers the note items register under.
constexpr int kFootnoteStyleNo = -203;
constexpr int kEndnoteStyleNo = -204;

std::string Extra(TCustomRVData& RVData, TRVDocXSaveArea Area)
{
  // Without an event handler the result is an empty string, which the callers treat as no extra
  // code. The null object and the two -1 indices go with areas that concern the whole document.
  TRVDataRootEvents* events = RVData.GetRootEvents();
  return events ? events->GetExtraDocXCode(Area, nullptr, -1, -1) : std::string();
}

// The document parameters when the RTF options ask them saved and they exist.
const TRVDocParameters* SavedDocParameters(TCustomRVData& RVData)
{
  const TRVDataRootProperties* props = RVData.GetRootProperties();
  if (!props || !(props->RTFOptions & rvrtfSaveDocParameters)) return nullptr;
  return RVData.GetDocParameters(false);
}

const char* NumberingFormat(TRVSeqType Type)
{
  // Footnotes and endnotes share this mapping. A sequence type not listed here is written as
  // decimal.
  switch (Type) {
    case rvseqLowerAlpha:
      return "lowerLetter";
    case rvseqUpperAlpha:
      return "upperLetter";
    case rvseqLowerRoman:
      return "lowerRoman";
    case rvseqUpperRoman:
      return "upperRoman";
    default:
      return "decimal";
  }
}

// Whether the document (its sub-documents included) holds a note of the kind, hidden or not.
bool HoldsNote(TCustomRVData& RVData, int StyleNo)
{
  bool found = false;
  RVData.EnumItems([&](TCustomRVData* Data, int ItemNo, bool& Continue) {
    if (Data->GetItem(ItemNo)->StyleNo == StyleNo) {
      found = true;
      // One match settles the answer, so the enumeration is told to stop there.
      Continue = false;
    }
  });
  return found;
}

// The part's CurPart for the length of a call, restored however it ends.
class TCurPartScope {
public:
  TCurPartScope(TRVDocXSavingData& SavingData, TRVDocXPart Part) : FSaving(SavingData), FOld(SavingData.CurPart)
  {
    FSaving.CurPart = Part;
  }
  ~TCurPartScope() { FSaving.CurPart = FOld; }
  // A copy would put the old part back a second time when it is destroyed, possibly while the
  // original scope is still in use.
  TCurPartScope(const TCurPartScope&) = delete;
  TCurPartScope& operator=(const TCurPartScope&) = delete;

private:
  TRVDocXSavingData& FSaving;
  TRVDocXPart FOld;
};

}  // namespace

// Tests the same three conditions under which SaveOOXMLNoteProperties writes something: footnotes
// not decimal, endnotes not lower roman, or footnotes restarting on each page. The two functions
// have to change together, or this answer no longer tells whether there is anything to write.
bool HasOOXMLChangedNoteProperties(const TCustomRVData& RVData)
{
  const TRVStyle* style = RVData.GetRVStyle();
  if (!style) return false;
  return style->GetNumbering(rvsntpFootnote) != rvseqDecimal || style->GetNumbering(rvsntpEndnote) != rvseqLowerRoman ||
         style->GetBool(rvsbpFootnotePageReset);
}

// Writes only what differs from decimal footnotes and lower roman endnotes, and returns an empty
// string when nothing does. Decimal footnotes that restart on each page, for example, give a
// w:footnotePr holding w:numRestart and no w:numFmt. The children are added in the order the
// schema asks for.
std::string SaveOOXMLNoteProperties(TCustomRVData& RVData, bool InDocProperties)
{
  const TRVStyle* style = RVData.GetRVStyle();
  if (!style) return {};
  std::string out;
  const TRVSeqType footnotes = style->GetNumbering(rvsntpFootnote);
  const bool restart = style->GetBool(rvsbpFootnotePageReset);
  if (footnotes != rvseqDecimal || restart) {
    out += "<w:footnotePr>";
    if (footnotes != rvseqDecimal) out += OOXMLValProp("numFmt", NumberingFormat(footnotes));
    if (restart) out += "<w:numRestart w:val=\"eachPage\"/>";
    // The w:footnote references are allowed in the settings but not in section properties, hence
    // the InDocProperties test. They are also left out when the document holds no footnote.
    if (InDocProperties && HoldsNote(RVData, kFootnoteStyleNo))
      out += "<w:footnote w:id=\"-1\"/><w:footnote w:id=\"0\"/>";
    out += "</w:footnotePr>";
  }
  const TRVSeqType endnotes = style->GetNumbering(rvsntpEndnote);
  if (endnotes != rvseqLowerRoman) {
    out += "<w:endnotePr>" + OOXMLValProp("numFmt", NumberingFormat(endnotes));
    if (InDocProperties && HoldsNote(RVData, kEndnoteStyleNo)) out += "<w:endnote w:id=\"-1\"/><w:endnote w:id=\"0\"/>";
    out += "</w:endnotePr>";
  }
  return out;
}

namespace {

// The run properties of a marker font: every property in the full form, only
// what differs from 10-point plain Arial in window text in the short one.
std::string GetMarkerFontOOXML(const TRVMarkerFont& Font, bool Full)
{
  // In the short form a 12-point bold Arial marker in window text colour gives just the bold
  // property and a size of 24. The full form also writes properties that are off, so that none of
  // them is left to be inherited.
  std::string out;
  if (Full || !SameTextW(Font.Name, u"Arial")) out += OOXMLFontsProp(Font.Name);
  const std::pair<const char*, TFontStyles> styles[] = {{"b", fsBold}, {"i", fsItalic}, {"strike", fsStrikeOut}};
  for (const auto& [name, style] : styles)
    if (Full || (Font.Style & style)) out += OOXMLBoolProp(name, Font.Style & style);
  // WordprocessingML counts font sizes in half points, so 10 points are written as 20.
  if (Full || Font.Size != 10) out += OOXMLIntProp("sz", Font.Size * 2);
  if (Full || Font.Color != clWindowText) out += OOXMLColorProp("color", Font.Color);
  if (Full || (Font.Style & fsUnderline)) out += OOXMLValProp("u", Font.Style & fsUnderline ? "single" : "none");
  return out;
}

const char* OOXMLNumberFormat(TRVListType Type)
{
  switch (Type) {
    case rvlstDecimalLeadingZero: return "decimalZero";
    case rvlstLowerAlpha: return "lowerLetter";
    case rvlstUpperAlpha: return "upperLetter";
    case rvlstLowerRoman: return "lowerRoman";
    case rvlstUpperRoman: return "upperRoman";
    // Lower Greek and image-list counters have no format of their own here and are written as
    // decimal. List types not named in this switch become bullets.
    case rvlstDecimal:
    case rvlstLowerGreek:
    case rvlstImageListCounter: return "decimal";
    default: return "bullet";
  }
}

const char* OOXMLMultiLevelType(const TRVListInfo& List)
{
  // One level gives "singleLevel". Several levels that are all numbered, or all without numbers,
  // give "multilevel". A mixture, such as two numbered levels and a bullet, gives
  // "hybridMultilevel", and so does a list with no levels.
  if (List.Levels().Count() == 1) return "singleLevel";
  if (List.Levels().Count() > 0 && (List.AllNumbered() || !List.HasNumbering())) return "multilevel";
  return "hybridMultilevel";
}

// w:lvlText: the bullet, or the template with "%1" ... "%9" for the levels.
std::string OOXMLLevelText(const TRVListLevel& Level)
{
  if (Level.ListType == rvlstBullet) return EncodeXmlUtf8Text(Level.FormatString);
  if (Level.ListType == rvlstUnicodeBullet) return EncodeXmlUtf8Text(Level.FormatStringW);
  // The remaining types without a counter template get an empty level text.
  if (!IsCounterTemplateType(Level.ListType)) return {};
  std::vector<String> args;
  // Instead of real counter values the template receives the placeholders themselves: the first
  // argument is "%1" and the ninth "%9". The format has nine levels at most, so the three
  // arguments after them are plain question marks.
  for (char16_t n = u'1'; n <= u'9'; ++n) args.push_back(String(u"%") + n);
  args.insert(args.end(), 3, u"?");
  return EncodeXmlUtf8Text(FormatMarkerText(Level.FormatString, args));
}

// The numbering part's writer: picture bullets, abstract numberings, instances.
class TNumberingWriter {
public:
  // The style is dereferenced at once, so the document must have one; SaveOOXMLListTable checks
  // this before it makes a writer. PictureBullets has to run before AbstractNums, because it fills
  // FBulletIds, which Level consults for each level it writes. The events pointer may be null.
  TNumberingWriter(TCustomRVData& RVData, TRVDocXSavingData& SavingData)
    : FData(RVData), FStyle(*RVData.GetRVStyle()), FSaving(SavingData), FEvents(RVData.GetRootEvents())
  {
  }

  // "<w:numPicBullet>"s; each picture level gets its bullet id.
  std::string PictureBullets()
  {
    std::string out;
    const TRVListInfos& lists = FStyle.ListStyles();
    for (int i = 0; i < lists.Count(); ++i)
      for (int j = 0; j < lists.Items(i).Levels().Count(); ++j) {
        const TRVListLevel& level = lists.Items(i).Levels().Items(j);
        if (!level.HasMarkerPicture()) continue;
        std::string relId;
        int ownWidth = 0, ownHeight = 0;  // standard pixels
        // A level's own picture is stored as a new media file for each level, while image-list
        // pictures go through the shared registry, which stores each of them once per list and
        // kind.
        if (level.ListType == rvlstPicture) {
          relId = StorePicture(*level.Picture());
          ownWidth = level.Picture()->Width;
          ownHeight = level.Picture()->Height;
        } else {
          std::string fileName;
          FSaving.AddImageListImage(level.ImageList, level.ImageIndex, fileName, relId);
          // The picture could not be stored, so the level gets no bullet id and Level later writes
          // it in the text form.
          if (relId.empty()) continue;
          ownWidth = level.ImageList->Width;
          ownHeight = level.ImageList->Height;
        }
        // An explicit size on the level wins. Zero or a negative value falls back to the picture's
        // own size, converted from standard pixels to the style's units. Width and height are
        // decided separately.
        const TRVStyleLength width = level.ImageWidth > 0 ? level.ImageWidth : FStyle.StandardPixelsToUnits(ownWidth);
        const TRVStyleLength height =
            level.ImageHeight > 0 ? level.ImageHeight : FStyle.StandardPixelsToUnits(ownHeight);
        FSaving.HasNumPics = true;
        // The map grows by one for each picture level, so its size before the insertion is the
        // next free id, starting at 0 with no gaps even when levels are skipped.
        const int id = static_cast<int>(FBulletIds.size());
        FBulletIds[{i, j}] = id;
        const std::string n = std::to_string(id);
        out += "<w:numPicBullet w:numPicBulletId=\"" + n + "\"><w:pict><v:shape id=\"numpic" + n +
               "\" style=\"width:" + FStyle.GetCSSSize(width) + ";height:" + FStyle.GetCSSSize(height) +
               "\" o:bullet=\"t\"><v:imagedata r:id=\"" + relId + "\" o:title=\"numpic" +
               n + "\"/></v:shape></w:pict></w:numPicBullet>";
      }
    return out;
  }

  // A picture level's picture as the next "img" n media file of the numbering
  // part (bitmaps and icons as PNG where they convert); its relation id.
  std::string StorePicture(const TRVGraphic& Picture)
  {
    std::unique_ptr<TRVGraphic> stored;
    if (Picture.Type == rvgtBitmap || Picture.Type == rvgtIcon) stored = GraphicToPng(Picture);
    if (!stored) stored = std::make_unique<TRVGraphic>(Picture);
    // The file number comes from a counter kept for the whole save, while the relation number is
    // the position in the current part's catalog. If four pictures were counted before and this
    // catalog is empty, the file is "img5" plus its extension and the relation is "prId1".
    ++FSaving.ImageIndex;
    const std::string fileName = "img" + std::to_string(FSaving.ImageIndex) + "." + GetGraphicExtByType(stored->Type);
    std::vector<std::string>& images = FSaving.CurCatalog().Images;
    images.push_back(fileName);
    FSaving.AddGraphic(*stored, fileName);
    // The name is already in the catalog here, so the size is the 1-based number of this picture.
    return "prId" + std::to_string(images.size());
  }

  // The abstract numbering id is the index of the list style, starting at 0, and Nums refers to
  // the lists by the same index.
  std::string AbstractNums()
  {
    std::string out;
    const TRVListInfos& lists = FStyle.ListStyles();
    for (int i = 0; i < lists.Count(); ++i) {
      const TRVListInfo& list = lists.Items(i);
      out += "<w:abstractNum w:abstractNumId=\"" + std::to_string(i) + "\">" +
             OOXMLValProp("multiLevelType", OOXMLMultiLevelType(list)) + Extra(rv_docxs_ListStyle, &list, i, -1);
      const int levels = list.Levels().Count();
      // A list with two or more levels is filled up to all nine: with three levels, numbers 3 to 8
      // repeat the settings of level 2. A single level stays alone, and a list without levels
      // writes none, which also keeps Level from looking up index -1.
      for (int m = 0; m < (levels == 0 ? 0 : levels == 1 ? 1 : 9); ++m) out += Level(list, i, m);
      out += "</w:abstractNum>";
    }
    return out;
  }

  // Instance ids start at 1 and run on across the lists. Each list gets a plain instance first,
  // then one for each marker that restarts its numbering. If list 0 has two such markers and list
  // 1 has none, list 0 takes ids 1 to 3 and list 1 takes id 4. The ids therefore depend on which
  // documents are passed in.
  std::string Nums(const std::vector<TCustomRVData*>& Docs)
  {
    std::string out;
    const std::vector<std::vector<const TRVMarkerItemInfo*>> restarting = RestartingMarkersByList(Docs, FStyle);
    int n = 1;
    const auto num = [&](int List, const std::string& Override) {
      out += "<w:num w:numId=\"" + std::to_string(n++) + "\"><w:abstractNumId w:val=\"" + std::to_string(List) +
             "\"/>" + Override + "</w:num>";
    };
    for (int i = 0; i < FStyle.ListStyles().Count(); ++i) {
      num(i, {});
      // Each restarting marker needs an instance of its own, since the start override belongs to
      // the instance and not to the paragraph.
      for (const TRVMarkerItemInfo* m : restarting[static_cast<std::size_t>(i)])
        num(i, "<w:lvlOverride w:ilvl=\"" + std::to_string(m->Level) + "\"><w:startOverride w:val=\"" +
                   std::to_string(m->StartFrom) + "\"/></w:lvlOverride>");
    }
    return out;
  }

private:
  // Inside the class this hides the function of the same name above, and passes on the list and
  // its indices. A second index of -1 stands for the list as a whole; Level passes the number of
  // the level being written, even when its settings are repeated from an earlier one.
  std::string Extra(TRVDocXSaveArea Area, const void* Obj, int Index1, int Index2) const
  {
    return FEvents ? FEvents->GetExtraDocXCode(Area, Obj, Index1, Index2) : std::string();
  }

  std::string Level(const TRVListInfo& List, int ListIndex, int LevelNo)
  {
    // A level past the list's last repeats it, picture bullet included.
    const int source = std::min(LevelNo, List.Levels().Count() - 1);
    const TRVListLevel& level = List.Levels().Items(source);
    const char* justification = level.MarkerAlignment == rvmaRight    ? "right"
                                : level.MarkerAlignment == rvmaCenter ? "center"
                                                                      : "left";
    // In the schema's order of a level's elements.
    std::string out = "<w:lvl w:ilvl=\"" + std::to_string(LevelNo) + "\">";
    // The lookup uses the source level, because PictureBullets recorded ids only for levels that
    // really exist in the list. Levels that repeat it thus share one picture bullet.
    const auto bullet = FBulletIds.find({ListIndex, source});
    if (bullet != FBulletIds.end()) {
      out += "<w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"*\"/><w:lvlPicBulletId w:val=\"" +
             std::to_string(bullet->second) + "\"/>";
    } else {
      if (level.HasNumbering()) out += OOXMLIntProp("start", level.StartFrom);
      out += "<w:numFmt w:val=\"" + std::string(OOXMLNumberFormat(level.ListType)) + "\"/>";
      // Without this element a level starts again after any higher level; the value 0 keeps it
      // counting on.
      if (!(level.Options & rvloLevelReset)) out += OOXMLIntProp("lvlRestart", 0);
      // Legal style shows the numbers of all levels in the text as decimal, whatever format each
      // level has.
      if (level.Options & rvloLegalStyleNumbering) out += OOXMLBoolProp("isLgl", true);
      out += "<w:lvlText w:val=\"" + OOXMLLevelText(level) + "\"/>";
    }
    out += "<w:lvlJc w:val=\"" + std::string(justification) + "\"/>";
    out += Extra(rv_docxs_ListStyle, &List, ListIndex, LevelNo);
    // The marker's position relative to the text decides which attribute is used, as neither takes
    // a negative value. With a left indent of 720 twips, a marker at 360 gives -360 and is written
    // as hanging 360, while a marker at 1080 is written as firstLine 360. Equal indents give
    // firstLine 0.
    const int hanging = FStyle.GetAsTwips(level.MarkerIndent - level.LeftIndent);
    // A tab stop lives in w:tabs, which comes before w:ind.
    out += "<w:pPr><w:tabs><w:tab w:val=\"num\" w:pos=\"" +
           std::to_string(FStyle.GetAsTwips(level.FirstIndent + level.LeftIndent)) + "\"/></w:tabs><w:ind w:left=\"" +
           std::to_string(FStyle.GetAsTwips(level.LeftIndent)) + "\" w:" + (hanging < 0 ? "hanging" : "firstLine") +
           "=\"" + std::to_string(hanging < 0 ? -hanging : hanging) + "\"/></w:pPr>";
    if (level.UsesFont()) {
      const TRVDataRootProperties* props = FData.GetRootProperties();
      // Documents that use style templates get the full form of the font, others the short one.
      const std::string font = GetMarkerFontOOXML(level.FontOrDefault(), props && props->UseStyleTemplates);
      // The short form is empty for a marker in the default font, and then no w:rPr is written.
      if (!font.empty()) out += "<w:rPr>" + font + "</w:rPr>";
    }
    return out + "</w:lvl>";
  }

  // The writer only borrows the document, its style and the saving state, so it must not outlive
  // them.
  TCustomRVData& FData;
  const TRVStyle& FStyle;
  TRVDocXSavingData& FSaving;
  TRVDataRootEvents* FEvents;
  std::map<std::pair<int, int>, int> FBulletIds;  // (list, level) -> picture bullet
};

}  // namespace

void SaveOOXMLListTable(TCustomRVData& RVData, qvx::TStream& Stream, TRVDocXSavingData& SavingData,
                        const TRVDocXHeaderFooters& HeaderFooters)
{
  // This has to come before the writer runs. The current part selects the catalog that receives
  // the picture relations, and it makes an image-list icon with no PNG form go out as a bitmap.
  const TCurPartScope scope(SavingData, rvdocxpNumbering);
  std::string out(kOOXMLDeclaration);
  out += "<w:numbering " + GetOOXMLNamespaceDecls({"ve", "o", "r", "m", "v", "wp", "w10", "w", "wne"}) + ">";
  // A document without a style still gets a valid numbering part, with an empty root element.
  if (RVData.GetRVStyle()) {
    TNumberingWriter writer(RVData, SavingData);
    // The bullets are written first because the levels refer to their ids, and the schema also
    // wants this order: picture bullets, abstract numberings, instances.
    out += writer.PictureBullets();
    out += writer.AbstractNums();
    out += writer.Nums({HeaderFooters.Header, HeaderFooters.Footer, HeaderFooters.FirstPageHeader,
                        HeaderFooters.FirstPageFooter, HeaderFooters.EvenPagesHeader, HeaderFooters.EvenPagesFooter,
                        &RVData});
  }
  out += "</w:numbering>";
  Stream.WriteBytes(out);
  ListOverrideCountsToOffsets(SavingData.ListOverrideOffsetsList1);
  // The copy has to follow the conversion, or the second list would still hold the values from
  // before it.
  SavingData.ListOverrideOffsetsList2 = SavingData.ListOverrideOffsetsList1;
}

void SaveOOXMLFontTableToStream(TCustomRVData& RVData, qvx::TStream& Stream)
{
  TRVRTFTables tables;
  // The fonts come from the same table builder the RTF code uses.
  MakeFontTable(RVData, tables, nullptr);
  std::string out(kOOXMLDeclaration);
  out += "<w:fonts " + GetOOXMLNamespaceDecls({"r", "w"}) + ">";
  const TRVRTFFontTable& fonts = tables.FontTable();
  char charset[4];
  for (int i = 0; i < fonts.Count(); ++i) {
    const TRVRTFFontTableItem& font = fonts.Get(i);
    // The mask keeps the charset to two hexadecimal digits, so the text and its terminator fit the
    // buffer. Charset 204 is written as "CC".
    std::snprintf(charset, sizeof charset, "%.2X", static_cast<unsigned>(font.Charset & 0xFF));
    out +=
        "<w:font w:name=\"" + EncodeXmlUtf8Value(font.FontName) + "\"><w:charset w:val=\"" + charset + "\"/></w:font>";
  }
  out += "</w:fonts>";
  Stream.WriteBytes(out);
}

bool SaveOOXMLDocumentSettingsToStream(TCustomRVData& RVData, qvx::TStream& Stream, bool SaveColor)
{
  // The extra code, the parameters and the note properties are gathered before any output, because
  // together with SaveColor they decide whether the part is written at all.
  const std::string extra = Extra(RVData, rv_docxs_Settings);
  const TRVDocParameters* params = SavedDocParameters(RVData);
  const std::string notes = SaveOOXMLNoteProperties(RVData, true);
  if (!params && !SaveColor && notes.empty() && extra.empty()) return false;
  std::string out(kOOXMLDeclaration);
  out += "<w:settings " + GetOOXMLNamespaceDecls({"o", "r", "m", "v", "w10", "w"}) + ">";
  if (params) out += params->SaveOOXMLDocumentSettings();
  if (SaveColor) out += "<w:displayBackgroundShape/>";
  // The note properties go before w:compat, as the schema orders the children of w:settings.
  out += notes + extra;
  out +=
      "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
      "w:val=\"15\"/></w:compat></w:settings>";
  Stream.WriteBytes(out);
  return true;
}

bool SaveOOXMLCorePropertiesToStream(TCustomRVData& RVData, qvx::TStream& Stream)
{
  const std::string extra = Extra(RVData, rv_docxs_CoreProperties);
  const TRVDocParameters* params = SavedDocParameters(RVData);
  // Parameters with no author, title or comments count as absent, so only extra code from the
  // events can still cause the part to be written.
  if (params && !params->HasOOXMLCoreProperties()) params = nullptr;
  if (!params && extra.empty()) return false;
  std::string out(kOOXMLDeclaration);
  out += "<cp:coreProperties " + GetOOXMLNamespaceDecls({"cp", "dc"}) + ">";
  if (params) out += params->SaveOOXMLCoreProperties();
  out += extra + "</cp:coreProperties>";
  Stream.WriteBytes(out);
  return true;
}

}  // namespace richtext
