// Header and footer copies of a save, and the DOCX package: its parts in
// order, the relationships of each part and the content types.
#include "richtext/RVHFSavingData.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Common/xFileUtil.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXStyles.h"
#include "richtext/RVDocXWriter.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVRVF.h"
#include "richtext/RVRootData.h"
#include "richtext/RVZip.h"

namespace richtext {

namespace {

// Guards the indexed accessors, ProcessRVData and GetHeaderFooterByIndex: with Count at 6, indexes
// 0 to 5 pass and -1 or 6 do not. It has to run before the casts to std::size_t, which would turn
// -1 into a huge index.
bool ValidIndex(int Index) { return Index >= 0 && Index < TRVHFSavingData::Count; }

// The copy of a header or footer on Main's style sheet, which gains the
// styles the copy needs; none when the document already uses that sheet.
std::unique_ptr<TRVHiddenDocument> CopyOnMainStyleSheet(TCustomRVData* RVData, TCustomRVData& Main)
{
  // Style sheets are compared by address, so a separate sheet with equal styles still leads to a
  // copy. On null ProcessRVData keeps the pointer it was given.
  if (!RVData || RVData->GetRVStyle() == Main.GetRVStyle()) return nullptr;
  auto copy = std::make_unique<TRVHiddenDocument>(Main.GetRVStyle());
  copy->Owner.Options = RVData->GetOptions();
  if (auto* root = dynamic_cast<TRVEditRVData*>(RVData->GetAbsoluteRootData()); root && root->Owner())
    copy->Owner.Events = root->Owner()->Events;
  TRVDataRootProperties& props = *copy->Data.GetRootProperties();
  TRVDataRootProperties* source = RVData->GetRootProperties();
  // Taken before the two style flags are added further down, so the copy gets the source's own RVF
  // options without them.
  if (source) props.RVFOptions = source->RVFOptions;
  if (const TRVDataRootProperties* main = Main.GetRootProperties()) {
    props.RTFOptions = main->RTFOptions;
    props.UseStyleTemplates = main->UseStyleTemplates;
  }
  qvx::TMemoryStream rvf;
  {
    // The styles travel with the copy only while it is made.
    struct TOptionsScope {
      TRVDataRootProperties* Props;
      TRVFOptions Old;
      // Runs when the block ends and also when the save raises, so the source document gets its
      // options back either way.
      ~TOptionsScope()
      {
        if (Props) Props->RVFOptions = Old;
      }
    } scope{source, source ? source->RVFOptions : 0};
    // The stream has to carry the styles, because the style numbers of the source mean nothing on
    // Main's sheet.
    if (source) source->RVFOptions |= rvfoSaveTextStyles | rvfoSaveParaStyles;
    if (!SaveRVFToStream(*RVData, rvf, clNone, nullptr, true))
      throw EVuzuDedeError(u"A header or footer could not be copied");
  }
  // Nothing was written, so there is nothing to insert; the empty copy is still returned and takes
  // the place of the source.
  if (rvf.Size() == 0) return copy;
  // Writing left the position at the end of the stream, so reading has to start over.
  rvf.SetPosition(0);
  TColor color = clNone;
  if (!InsertRVFFromStream(copy->Data, rvf, 0, color, nullptr, false))
    throw EVuzuDedeError(u"A header or footer could not be copied");
  return copy;
}

}  // namespace

// ---- the header and footer documents of a save

TRVHFSavingData::TRVHFSavingData() = default;
TRVHFSavingData::~TRVHFSavingData() = default;

// A valid index without a document gives true and a null Value, so callers test both. The false
// answer past the last index also ends the writing loop in WriteHeadersFootersAndNumbering.
bool TRVHFSavingData::GetRVDataByIndex(int Index, TCustomRVData*& Value) const
{
  if (!ValidIndex(Index)) return false;
  Value = FDocs[static_cast<std::size_t>(Index)];
  return true;
}

// FDocs holds plain pointers without ownership: the document has to outlive its use here.
bool TRVHFSavingData::SetRVDataByIndex(int Index, TCustomRVData* Value)
{
  if (!ValidIndex(Index)) return false;
  FDocs[static_cast<std::size_t>(Index)] = Value;
  return true;
}

// Lends the copy, which stays owned by FCopies; Value is null where no copy was needed.
bool TRVHFSavingData::GetRVByIndex(int Index, TRVHiddenDocument*& Value) const
{
  if (!ValidIndex(Index)) return false;
  Value = FCopies[static_cast<std::size_t>(Index)].get();
  return true;
}

// Takes ownership. An earlier copy under Index is destroyed by the assignment, and on a bad index
// the document passed in is destroyed on return.
bool TRVHFSavingData::SetRVByIndex(int Index, std::unique_ptr<TRVHiddenDocument> Value)
{
  if (!ValidIndex(Index)) return false;
  FCopies[static_cast<std::size_t>(Index)] = std::move(Value);
  return true;
}

void TRVHFSavingData::ProcessRVData(int Index, TCustomRVData* RVData, TCustomRVData& Main)
{
  if (!ValidIndex(Index)) return;
  // Checked first, so that a mismatch raises before a copy is made and Main's sheet grows.
  CheckStyleTemplates(RVData, Main);
  std::unique_ptr<TRVHiddenDocument> copy = CopyOnMainStyleSheet(RVData, Main);
  // Moving the unique_ptr does not move the document, so this address stays valid after the next
  // line. FDocs is set before FCopies lets go of an earlier copy, so it does not point to a
  // destroyed one in between.
  SetRVDataByIndex(Index, copy ? &copy->Data : RVData);
  SetRVByIndex(Index, std::move(copy));
}

void TRVHFSavingData::CheckStyleTemplates(TCustomRVData* RVData, TCustomRVData& Main)
{
  if (!RVData) return;
  const TRVDataRootProperties* mainProps = Main.GetRootProperties();
  const TRVDataRootProperties* props = RVData->GetRootProperties();
  const bool mainUses = mainProps && mainProps->UseStyleTemplates;
  TRVStyle* style = RVData->GetRVStyle();
  TRVStyle* mainStyle = Main.GetRVStyle();
  // With templates in use both sheets must share one template collection, again compared by
  // address. The test is passed over when either sheet is missing.
  if (mainUses && style && mainStyle && &style->StyleTemplates() != &mainStyle->StyleTemplates())
    throw EVuzuDedeError(u"Headers/footers must use StyleTemplates of the main document");
  // Missing root properties count as not using templates, so a document without them fits a Main
  // that does not use them either.
  if ((props && props->UseStyleTemplates) != mainUses)
    throw EVuzuDedeError(
        u"Headers/footers and main document have mismatched values of UseStyleTemplates and/or StyleTemplateInsertMode");
}

// Has to run before the first ProcessRVData; styles added earlier would count as the sheet's own
// and survive RestoreStylesCount.
void TRVHFSavingData::StoreStylesCount(const TRVStyle& Style)
{
  TextStylesCount = Style.TextStyles().Count();
  ParaStylesCount = Style.ParaStyles().Count();
  ListStylesCount = Style.ListStyles().Count();
}

// Deletes from the end, which relies on new styles standing behind the old ones: with 5 stored and
// 8 present, indexes 7, 6 and 5 go. The counts start at 0, so calling this without
// StoreStylesCount would empty the three lists.
void TRVHFSavingData::RestoreStylesCount(TRVStyle& Style) const
{
  // A negative count is treated as 0; otherwise an empty list would be asked to delete index -1.
  const auto shorten = [](TCustomRVInfos& Styles, int Count) {
    while (Styles.Count() > std::max(Count, 0)) Styles.Delete(Styles.Count() - 1);
  };
  shorten(Style.TextStyles(), TextStylesCount);
  shorten(Style.ParaStyles(), ParaStylesCount);
  shorten(Style.ListStyles(), ListStylesCount);
}

TRVDocXHeaderFooters TRVHFSavingData::DocXHeaderFooters() const
{
  // The pointers are lent, so the result must not be used after this object is gone. The struct is
  // filled by position, which ties the index order to its member order.
  return {FDocs[0], FDocs[1], FDocs[2], FDocs[3], FDocs[4], FDocs[5]};
}

TCustomRVData* GetHeaderFooterByIndex(TCustomRVData& RVData, int Index)
{
  // The position in this table is the index used throughout. kHFNames, HFKind, HFReferenceType and
  // the part values in WriteHeaderFooter follow the same order, so an entry moved here must move
  // there too.
  static constexpr TRVFullHeaderFooterType kKinds[] = {rvfhftNormalHeader,    rvfhftNormalFooter,
                                                       rvfhftFirstPageHeader, rvfhftFirstPageFooter,
                                                       rvfhftEvenPagesHeader, rvfhftEvenPagesFooter};
  const TRVDataRootProperties* props = RVData.GetRootProperties();
  if (!props || !ValidIndex(Index)) return nullptr;
  return props->GetHeaderFooter(kKinds[Index]);
}

// ---- the package

namespace {

constexpr const char* kHFNames[] = {"header",          "footer",          "headerFirstPage",
                                    "footerFirstPage", "headerEvenPages", "footerEvenPages"};
constexpr std::string_view kRelationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kWordML = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// Header and footer of a pair share a type: 0 and 1 are default, 2 and 3 first, 4 and 5 even.
const char* HFReferenceType(int Index) { return Index < 2 ? "default" : Index < 4 ? "first" : "even"; }
const char* HFKind(int Index) { return Index % 2 == 0 ? "header" : "footer"; }

// Type is the last segment of the relationship type and also names the target when none is given,
// so "styles" points to styles.xml. Id and Target go in as they are and must already be fit for an
// attribute.
std::string Relationship(const std::string& Id, std::string_view Type, const std::string& Target = {},
                         bool External = false)
{
  std::string out = "<Relationship Id=\"" + Id + "\" Type=\"" + std::string(kRelationshipType) + std::string(Type) +
                    "\" Target=\"" + (Target.empty() ? std::string(Type) + ".xml" : Target) + "\"";
  if (External) out += " TargetMode=\"External\"";
  return out + "/>";
}

std::string Relationships(const std::string& Items)
{
  return std::string(kOOXMLDeclaration) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + Items +
         "</Relationships>";
}

std::string ImageListExt(TRVDocXImageListPicType Type)
{
  return Type == rvdxilptIcon ? "ico" : Type == rvdxilptPng ? "png" : "bmp";
}

// The image content subtype of a file extension.
std::string ImageSubtype(const std::string& Ext)
{
  // Extensions that differ from their subtype are mapped; others, such as png or bmp, serve as
  // their own.
  if (Ext == "emf") return "x-emf";
  if (Ext == "wmf") return "x-wmf";
  if (Ext == "ico") return "x-icon";
  if (Ext == "svg") return "svg+xml";
  if (Ext == "jpg") return "jpeg";
  return Ext;
}

// Folds A to Z alone, so the order does not depend on the locale, and gives the strict ordering
// std::sort requires.
bool LessIgnoringCase(const std::string& A, const std::string& B)
{
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(),
                                      [&lower](char a, char b) { return lower(a) < lower(b); });
}

// Writes one package. FSaving gathers links, pictures and notes while the documents are written,
// and the flags and FHF record which optional parts were stored; MainRelationships and
// ContentTypes read both afterwards.
class TDocXPackage {
public:
  // FSaving is built from FZip, so FZip must stay declared before it: members are initialised in
  // declaration order.
  TDocXPackage(TCustomRVData& RVData, qvx::TStream& Stream) : FData(RVData), FSaving(FZip)
  {
    FZip.CreateZipInStream(Stream);
  }
  ~TDocXPackage()
  {
    // Placed in the destructor so that progress is also ended when Write raises.
    if (FSaving.CallProgress) FData.SaveProgressDone(rvloDocXWrite);
  }
  TDocXPackage(const TDocXPackage&) = delete;
  TDocXPackage& operator=(const TDocXPackage&) = delete;

  void Write(bool SelectionOnly);

private:
  // Clears the part stream, lets Write fill it and stores it when Write answers true.
  template <class F>
  bool Part(const std::string& Name, F&& Write)
  {
    // FPart is shared, so Write must not call Part again: the inner call would clear what the
    // outer one has written. On false the bytes are dropped and the package goes without that
    // part.
    FPart.Clear();
    if (!Write(FPart)) return false;
    Store(Name, FPart.Data());
    return true;
  }
  void Store(const std::string& Name, std::string_view Bytes)
  {
    if (!FZip.Add(Name, Bytes.data(), Bytes.size())) throw EVuzuDedeError(u"Error while saving DocX");
  }
  void CountListOverrides(const TRVDocXHeaderFooters& Docs);
  void WriteHeadersFootersAndNumbering(bool SelectionOnly);
  void WriteNumbering(const TRVDocXHeaderFooters& Docs);
  void WriteHeaderFooter(int Index, TCustomRVData& Doc);
  void WriteNotes(bool Footnotes);
  std::string PartRelationshipItems(TRVDocXPart Part) const;
  void WritePartRelationships(TRVDocXPart Part, const std::string& Name);
  std::string MainRelationships() const;
  std::string ContentTypes() const;

  TCustomRVData& FData;
  TRVZipPacker FZip;
  TRVDocXSavingData FSaving;
  qvx::TMemoryStream FPart;
  bool FCore = false, FSettings = false, FNumbering = false;
  std::array<bool, TRVHFSavingData::Count> FHF{};
};

// Headers and footers come before the main document because they add their references to
// SectProps. Relationship parts follow the documents whose links and pictures they list, and the
// content types come last, when the set of parts is known.
void TDocXPackage::Write(bool SelectionOnly)
{
  FCore = Part("docProps/core.xml", [&](qvx::TStream& s) { return SaveOOXMLCorePropertiesToStream(FData, s); });
  const TColor color = FData.GetColor();
  FSettings = Part("word/settings.xml", [&](qvx::TStream& s) {
    return SaveOOXMLDocumentSettingsToStream(FData, s, color != clNone && color != clWindow);
  });
  // Filled from the main document here, so that it is there even if WriteNumbering stops early;
  // CountListOverrides makes it anew once the copies may have added list styles.
  MakeRTFTables(FData, nullptr, &FSaving.ListOverrideOffsetsList1, true);
  WriteHeadersFootersAndNumbering(SelectionOnly);
  FSaving.CurPart = rvdocxpMain;
  Part("word/document.xml", [&](qvx::TStream& s) {
    SaveOOXMLDocumentToStream(FData, s, u"", true, false, false, color, FSaving);
    return true;
  });
  Part("word/fontTable.xml", [&](qvx::TStream& s) {
    SaveOOXMLFontTableToStream(FData, s);
    return true;
  });
  Part("word/styles.xml", [&](qvx::TStream& s) {
    SaveOOXMLStylesToStream(FData, s);
    return true;
  });
  Store("word/_rels/document.xml.rels", Relationships(MainRelationships()));
  if (FSaving.HasNumPics) WritePartRelationships(rvdocxpNumbering, "word/_rels/numbering.xml.rels");
  WriteNotes(true);
  WriteNotes(false);
  std::string package = Relationship("rId1", "officeDocument", "word/document.xml");
  // The core properties type does not begin with kRelationshipType, so this element is written out
  // instead of going through Relationship.
  if (FCore)
    package += "<Relationship Id=\"rId2\" "
               "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
               "Target=\"docProps/core.xml\"/>";
  Store("_rels/.rels", Relationships(package));
  Store("[Content_Types].xml", ContentTypes());
  // A zip archive ends with its directory, so without a successful Close the package cannot be
  // read.
  if (!FZip.Close()) throw EVuzuDedeError(u"Error while saving DocX");
}

// The override counts of every list, as the writers number the instances.
void TDocXPackage::CountListOverrides(const TRVDocXHeaderFooters& Docs)
{
  TRVRTFTables tables;
  MakeRTFTables(FData, nullptr, &FSaving.ListOverrideOffsetsList1, true);
  // The order matches the one in which the parts are written: headers and footers by index, the
  // main document last.
  for (TCustomRVData* doc : {Docs.Header, Docs.Footer, Docs.FirstPageHeader, Docs.FirstPageFooter,
                             Docs.EvenPagesHeader, Docs.EvenPagesFooter, &FData})
    if (doc) FillRTFTables(*doc, tables, &FSaving.ListOverrideOffsetsList1);
}

void TDocXPackage::WriteNumbering(const TRVDocXHeaderFooters& Docs)
{
  // Counted after the copies were made, so list styles they brought are included. WriteDocXPackage
  // has already made sure that there is a style sheet.
  FNumbering = FData.GetRVStyle()->ListStyles().Count() > 0;
  if (!FNumbering) return;
  CountListOverrides(Docs);
  Part("word/numbering.xml", [&](qvx::TStream& s) {
    SaveOOXMLListTable(FData, s, FSaving, Docs);
    return true;
  });
}

void TDocXPackage::WriteHeadersFootersAndNumbering(bool SelectionOnly)
{
  const TRVDataRootProperties* props = FData.GetRootProperties();
  if (SelectionOnly || !props || !(props->RTFOptions & rvrtfSaveHeaderFooter) || !props->HasHeaderOrFooter()) {
    // The main document may have lists of its own, so numbering is written even without headers
    // and footers.
    WriteNumbering({});
    return;
  }
  TRVStyle& style = *FData.GetRVStyle();
  TRVHFSavingData hf;
  hf.StoreStylesCount(style);
  // The main document is written on the style sheet it had.
  struct TRestore {
    const TRVHFSavingData& HF;
    TRVStyle& Style;
    // restore has to be declared after hf: it is then destroyed first, while the counts it reads
    // still exist.
    ~TRestore() { HF.RestoreStylesCount(Style); }
  } restore{hf, style};
  // The whole set is processed before numbering is written, because a later copy may still add
  // list styles.
  for (int i = 0; i < TRVHFSavingData::Count; ++i) hf.ProcessRVData(i, GetHeaderFooterByIndex(FData, i), FData);
  WriteNumbering(hf.DocXHeaderFooters());
  TCustomRVData* doc = nullptr;
  for (int i = 0; hf.GetRVDataByIndex(i, doc); ++i)
    if (doc) WriteHeaderFooter(i, *doc);
}

void TDocXPackage::WriteHeaderFooter(int Index, TCustomRVData& Doc)
{
  // The part values must follow rvdocxpHeader in index order, so that index 3 is rvdocxpHeader +
  // 3.
  const auto part = static_cast<TRVDocXPart>(rvdocxpHeader + Index);
  const std::string name = kHFNames[Index];
  FSaving.CurPart = part;
  Part("word/" + name + ".xml", [&](qvx::TStream& s) {
    SaveOOXMLDocumentToStream(Doc, s, u"", true, false, false, clNone, FSaving);
    return true;
  });
  FSaving.CurPart = rvdocxpMain;
  WritePartRelationships(part, "word/_rels/" + name + ".xml.rels");
  // For index 3 this is a footerReference of type first with the id rIdHF3, the id under which
  // MainRelationships lists footerFirstPage.xml.
  FSaving.SectProps += std::string("<w:") + HFKind(Index) + "Reference w:type=\"" + HFReferenceType(Index) +
                       "\" r:id=\"rIdHF" + std::to_string(Index) + "\"/>";
  FHF[static_cast<std::size_t>(Index)] = true;
}

void TDocXPackage::WriteNotes(bool Footnotes)
{
  // MainRelationships and ContentTypes test the same counters, so a part left out here is not
  // listed there either.
  if ((Footnotes ? FSaving.FootnoteIndex : FSaving.EndnoteIndex) == 0) return;
  const std::string kind = Footnotes ? "footnote" : "endnote";
  std::string out(kOOXMLDeclaration);
  out += "<w:" + kind + "s " + GetOOXMLNamespaceDecls({"ve", "o", "r", "m", "v", "wp", "w10", "w", "wne"}) + ">";
  // The two separator notes come first and take the ids -1 and 0.
  for (const auto& [type, id] : {std::pair{"separator", "-1"}, std::pair{"continuationSeparator", "0"}})
    out += "<w:" + kind + " w:type=\"" + type + "\" w:id=\"" + id +
           "\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:r><w:" + type +
           "/></w:r></w:p></w:" + kind + ">";
  out += (Footnotes ? FSaving.FootnotesStream : FSaving.EndnotesStream).Data();
  out += "</w:" + kind + "s>";
  Store("word/" + kind + "s.xml", out);
  WritePartRelationships(Footnotes ? rvdocxpFootnotes : rvdocxpEndnotes, "word/_rels/" + kind + "s.xml.rels");
}

// Hyperlinks "hrId" n, pictures "prId" n and the image-list pictures the part uses.
std::string TDocXPackage::PartRelationshipItems(TRVDocXPart Part) const
{
  // The ids come from catalog positions, counted from 1, so the catalogs must keep their order
  // once a document has been written.
  std::string out;
  const TRVDocXRelationCatalog& catalog = FSaving.GetCatalogs(Part);
  const bool encoded = FData.GetOptions() & rvoPercentEncodedURL;
  for (std::size_t i = 0; i < catalog.Hyperlinks.size(); ++i)
    out += Relationship("hrId" + std::to_string(i + 1), "hyperlink",
                        EncodeHyperlinkTarget(catalog.Hyperlinks[i], encoded), true);
  for (std::size_t i = 0; i < catalog.Images.size(); ++i)
    out += Relationship("prId" + std::to_string(i + 1), "image", "media/" + catalog.Images[i]);
  const std::vector<TRVDocXImageListItem>& lists = FSaving.ImageLists();
  for (std::size_t l = 0; l < lists.size(); ++l)
    for (std::size_t j = 0; j < lists[l].SavedIndices.size(); ++j)
      if (lists[l].SavedIndices[j] & DocXPart(Part)) {
        // SavedIndices holds a set of part bits per picture, so a picture used in two parts is
        // listed for both and refers to one file. Picture 2 of PNG list 0 gives prId0_2 and
        // media/bullet0_2.png.
        const std::string suffix = std::to_string(l) + "_" + std::to_string(j);
        out += Relationship("prId" + suffix, "image",
                            "media/bullet" + suffix + "." + ImageListExt(lists[l].PicsType));
      }
  return out;
}

void TDocXPackage::WritePartRelationships(TRVDocXPart Part, const std::string& Name)
{
  const std::string items = PartRelationshipItems(Part);
  if (!items.empty()) Store(Name, Relationships(items));
}

std::string TDocXPackage::MainRelationships() const
{
  std::string out = Relationship("rIdFT", "fontTable") + Relationship("rIdSt", "styles");
  for (int i = 0; i < TRVHFSavingData::Count; ++i)
    if (FHF[static_cast<std::size_t>(i)])
      out += Relationship("rIdHF" + std::to_string(i), HFKind(i), std::string(kHFNames[i]) + ".xml");
  if (FSaving.FootnoteIndex > 0) out += Relationship("rIdFn", "footnotes");
  if (FSaving.EndnoteIndex > 0) out += Relationship("rIdEn", "endnotes");
  if (FNumbering) out += Relationship("rIdNm", "numbering");
  if (FSettings) out += Relationship("rIdSet", "settings");
  return out + PartRelationshipItems(rvdocxpMain);
}

std::string TDocXPackage::ContentTypes() const
{
  // "ext=subtype" of every picture stored, each once, in case-blind order.
  std::vector<std::string> images;
  const auto add = [&images](const std::string& Ext) { images.push_back(Ext + "=" + ImageSubtype(Ext)); };
  for (int p = 0; p < kDocXPartCount; ++p)
    for (const std::string& file : FSaving.GetCatalogs(TRVDocXPart(p)).Images) {
      const std::size_t dot = file.rfind('.');
      if (dot != std::string::npos) add(file.substr(dot + 1));
    }
  if (FSaving.HasBitmaps) add("bmp");
  if (FSaving.HasIcons) add("ico");
  if (FSaving.HasPng) add("png");
  std::sort(images.begin(), images.end(), LessIgnoringCase);
  images.erase(std::unique(images.begin(), images.end()), images.end());

  std::string out(kOOXMLDeclaration);
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  for (const std::string& image : images) {
    // The first equals sign splits the entry again: svg=svg+xml gives the extension svg and the
    // type image/svg+xml.
    const std::size_t eq = image.find('=');
    out += "<Default Extension=\"" + XmlEscapeAnsi(image.substr(0, eq), true, false) + "\" ContentType=\"image/" +
           XmlEscapeAnsi(image.substr(eq + 1), true, false) + "\"/>";
  }
  // The part name comes without leading slash and extension: word/document with the kind
  // document.main becomes /word/document.xml, typed as kWordML followed by document.main+xml.
  const auto override = [&out](const std::string& Part, const std::string& Kind) {
    out += "<Override PartName=\"/" + Part + ".xml\" ContentType=\"" + std::string(kWordML) + Kind + "+xml\"/>";
  };
  override("word/document", "document.main");
  if (FSaving.FootnoteIndex > 0) override("word/footnotes", "footnotes");
  if (FSaving.EndnoteIndex > 0) override("word/endnotes", "endnotes");
  override("word/styles", "styles");
  override("word/fontTable", "fontTable");
  if (FNumbering) override("word/numbering", "numbering");
  for (int i = 0; i < TRVHFSavingData::Count; ++i)
    if (FHF[static_cast<std::size_t>(i)]) override(std::string("word/") + kHFNames[i], HFKind(i));
  if (FSettings) override("word/settings", "settings");
  if (FCore)
    out += "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
  return out + "</Types>";
}

}  // namespace

bool WriteDocXPackage(TCustomRVData& RVData, qvx::TStream& Stream, bool SelectionOnly)
{
  // The package code uses the style sheet without testing it. Exceptions end in the handler below,
  // after the package object has been destroyed.
  if (!RVData.GetRVStyle()) return false;
  try {
    TDocXPackage package(RVData, Stream);
    package.Write(SelectionOnly);
    return true;
  } catch (...) {
    return false;
  }
}

bool SaveDocX(TCustomRVData& RVData, const String& FileName, bool SelectionOnly)
{
  // The package is built in memory first, so a document that cannot be written leaves the file
  // system alone.
  qvx::TMemoryStream package;
  if (!WriteDocXPackage(RVData, package, SelectionOnly)) return false;
  try {
    qvx::WriteFileAtomic(FileName, package.Data());
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace richtext
