/*
 * Builds a PDF as a graph of dictionaries, arrays and streams registered in FXref, then writes
 * that graph out once. NewDoc lays down the fixed skeleton, AddPage hangs a page on it and makes
 * it current through the canvas, and annotations, bookmarks and outline entries bind to that
 * current page. Links and bookmarks may come in either order, matched through FBookmarks and
 * FPendingLinks. SaveToStream fills in what is known only at the end (info texts, metadata,
 * outline chain, font data) before the trailer writes everything; another save needs NewDoc first.
 */
#include "pdf/pdfDoc.h"

#include <algorithm>
#include <random>

#include "Common/xResources.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "html/base/htChecksum.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfFonts.h"

namespace pdf {

namespace {

// Indexed by TPdfDestinationType, so the order must follow that enum: dtFitR is 4 and picks
// "FitR".
constexpr const char* kDestinationNames[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};

std::string Utf8(const String& s) { return qvx::StringToUtf8(s); }

// Formats in UTC, which the trailing "Z" declares; 0 gives "1970-01-01T00:00:00Z". The tm fields
// count years from 1900 and months from 0, hence the two additions.
std::string IsoDate(std::time_t when)
{
  std::tm t{};
  gmtime_r(&when, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// A date object: "D:" form written raw inside a literal string.
class TPdfDate : public TPdfObject {
public:
  explicit TPdfDate(std::time_t when) : FWhen(when) {}
  void WriteBodyTo(TPdfWrite& w) const override { w.Add('(').AddDate(FWhen).Add(')'); }
  // The opening parenthesis is a PDF delimiter, so the value can follow its key directly.
  bool NoSpaceBefore() const override { return true; }

private:
  std::time_t FWhen;
};

}  // namespace

// Works byte by byte, which is sound for UTF-8: the bytes of a multi-byte character are all 0x80
// or above and can't match a case. A single pass also keeps the "&" of an inserted entity from
// being escaped again: "a<b" becomes "a&lt;b".
std::string XmlEscape(std::string_view utf8)
{
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

TPdfLinkTarget LinkTargetOf(std::string_view address)
{
  // A lone "#" names no bookmark and falls through to ltNone, as it has no colon. Testing "#"
  // before the colon keeps "#a:b" internal.
  if (address.size() > 1 && address[0] == '#') return ltInternal;
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return ltNone;
  std::string scheme(address.substr(0, colon));
  // Schemes ignore case, so "MailTo:" counts as "mailto". The cast to unsigned char is needed
  // because tolower is undefined for negative char values.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The whole text before the first colon must match, so a leading space as in " http:" already
  // gives ltNone.
  return scheme == "http" || scheme == "https" || scheme == "mailto" ? ltUri : ltNone;
}

// Hands out a reference to one static string: assigning to it changes the producer of every
// document saved afterwards in this process.
String& TPdfDocument::Producer()
{
  static String producer = u"Quorvex PDF engine 1.18.6445";
  return producer;
}

// ---- pages and destinations

TPdfPage::TPdfPage(TPdfDocument& doc, TPdfObjectMgr* mgr, int width, int height) : TPdfDictionary(mgr), FDoc(doc)
{
  SaveAtTheEnd = true;
  AddItem("MediaBox", TPdfArray::OfIntegers({0, 0, width, height}));
}

// Reads the third number of MediaBox [0 0 width height]; answers 0 when the box is absent or the
// entry is not a TPdfNumber.
int TPdfPage::GetPageWidth() const
{
  const auto* box = dynamic_cast<const TPdfArray*>(ValueByName("MediaBox"));
  const auto* n = box ? dynamic_cast<const TPdfNumber*>(box->Items(2)) : nullptr;
  return n ? n->Value : 0;
}

int TPdfPage::GetPageHeight() const
{
  const auto* box = dynamic_cast<const TPdfArray*>(ValueByName("MediaBox"));
  const auto* n = box ? dynamic_cast<const TPdfNumber*>(box->Items(3)) : nullptr;
  return n ? n->Value : 0;
}

// Both setters rebuild the whole box and read the other side back from the old one, so MediaBox
// stays the single place where the page size is kept.
void TPdfPage::SetPageWidth(int value) { AddItem("MediaBox", TPdfArray::OfIntegers({0, 0, value, GetPageHeight()})); }
void TPdfPage::SetPageHeight(int value) { AddItem("MediaBox", TPdfArray::OfIntegers({0, 0, GetPageWidth(), value})); }

// The page is fixed here, as the one current at this moment; pages added later don't move the
// destination.
TPdfDestination::TPdfDestination(TPdfDocument& doc, TPdfDestinationType type) : FPage(doc.CurrentPage()), FType(type)
{
  if (!FPage) throw EPdfInvalidOperation(u"GetPage");
}

// Accepts 0 to 10 inclusive as a factor, not a percentage. In an XYZ destination 0 tells the
// viewer to keep its present zoom.
void TPdfDestination::SetZoom(double zoom)
{
  if (zoom < 0) throw EPdfInvalidValue(u"Zoom<0");
  if (zoom > 10) throw EPdfInvalidValue(u"Zoom>10");
  FZoom = zoom;
}

// Builds a new array on each call, so one destination can serve a bookmark's many links, each
// owning its own copy.
std::unique_ptr<TPdfArray> TPdfDestination::GetValue() const
{
  auto a = std::make_unique<TPdfArray>();
  a->AddItem(FPage);
  a->AddItem(std::make_unique<TPdfName>(kDestinationNames[FType]));
  auto coordinate = [&](int value) -> TPdfObjectPtr {
    if (value < -100) return std::make_unique<TPdfNull>();
    return std::make_unique<TPdfNumber>(value);
  };
  switch (FType) {
    case dtXYZ:
      a->AddItem(coordinate(FValues[0]));
      a->AddItem(coordinate(FValues[1]));
      a->AddItem(std::make_unique<TPdfReal>(FZoom < 0 ? 0 : FZoom));
      break;
    case dtFitH: case dtFitBH: a->AddItem(std::make_unique<TPdfNumber>(FValues[1])); break;
    case dtFitV: case dtFitBV: a->AddItem(std::make_unique<TPdfNumber>(FValues[0])); break;
    case dtFitR:
      // PDF wants left, bottom, right, top, while FValues holds left, top, right, bottom. Values
      // {10, 700, 200, 500} are thus written as 10 500 200 700.
      for (int i : {0, 3, 2, 1}) a->AddItem(std::make_unique<TPdfNumber>(FValues[i]));
      break;
    case dtFit: case dtFitB: break;
  }
  return a;
}

// ---- outlines

TPdfOutlineEntry::TPdfOutlineEntry(TPdfOutlineEntry* parent, TPdfDictionary* data, int level)
    : FParent(parent), FData(data), FLevel(level)
{
  FData->SaveAtTheEnd = true;
}

// Children are held by unique_ptr, so the returned pointer stays valid when the vector grows;
// FLastOutline relies on that.
TPdfOutlineEntry* TPdfOutlineEntry::AddChild(TPdfDictionary* data, int level)
{
  FChildren.push_back(std::make_unique<TPdfOutlineEntry>(this, data, level));
  // FCount covers all descendants, not just direct children: adding B under A, itself under the
  // root, raises A to 1 and the root to 2.
  for (TPdfOutlineEntry* e = this; e; e = e->FParent) ++e->FCount;
  return FChildren.back().get();
}

// Runs at save time because totals, last child and next sibling are settled only once every entry
// exists. It recurses from the root, which gets no Parent, Title or Dest.
void TPdfOutlineEntry::Save() const
{
  const bool isRoot = !FParent;
  // The sign carries the open state: an entry with 3 descendants writes 3 when Opened and -3 when
  // closed. The root is always written as positive.
  FData->AddNumber("Count", isRoot || Opened ? FCount : -FCount);
  if (!isRoot) {
    FData->AddItem("Parent", FParent->FData);
    FData->AddItem("Title", std::make_unique<TPdfTextString>(Title));
    if (Dest) FData->AddItem("Dest", Dest->GetValue());
  }
  if (!FChildren.empty()) {
    FData->AddItem("First", FChildren.front()->FData);
    FData->AddItem("Last", FChildren.back()->FData);
  }
  for (std::size_t i = 0; i < FChildren.size(); ++i) {
    // A parent links its children to each other, since an entry doesn't know its own siblings; the
    // first gets no Prev and the last no Next.
    if (i > 0) FChildren[i]->FData->AddItem("Prev", FChildren[i - 1]->FData);
    if (i + 1 < FChildren.size()) FChildren[i]->FData->AddItem("Next", FChildren[i + 1]->FData);
    FChildren[i]->Save();
  }
}

// ---- document

TPdfDocument::TPdfDocument(bool useOutlines, TPdfALevel pdfa, std::shared_ptr<IPdfFontSource> fonts)
    : FUseOutlines(useOutlines), FPDFA(pdfa), FFontSource(std::move(fonts)), FCanvas(std::make_unique<TPdfCanvas>(*this))
{
  // The canvas has to exist by now, as NewDoc calls SetPage on it. It was constructed while FXref
  // was still null.
  NewDoc();
}

// Defined here rather than in the header because destroying the unique_ptr members needs the
// complete TPdfCanvas and TPdfFontList types.
TPdfDocument::~TPdfDocument() = default;

TPdfPage* TPdfDocument::CurrentPage() const { return FCanvas->Page(); }

// Starts an empty document and drops the old graph, so page, annotation and outline pointers
// handed out earlier must not be used again. Info texts and the default page size are kept.
void TPdfDocument::NewDoc()
{
  // Everything that points into the old graph is cleared before the graph itself goes.
  FLastOutline = nullptr;
  FCanvas->SetPage(nullptr);
  FXObjects.clear();
  FFonts.reset();
  FOutlineRoot.reset();
  FPages.clear();
  FBookmarks.clear();
  FPendingLinks.clear();
  FMetadata = nullptr;
  // The trailer was built on a reference to the old FXref, so it is released before that table is
  // replaced.
  FTrailer.reset();
  FXref = std::make_unique<TPdfXref>();
  FTrailer = std::make_unique<TPdfTrailer>(*FXref);
  FFonts = std::make_unique<TPdfFontList>(*this);

  // Add takes ownership and returns a plain pointer; FCatalog, FInfo and FPagesNode are such
  // non-owning pointers, good until the next NewDoc.
  FCatalog = FXref->Add(std::make_unique<TPdfDictionary>(FXref.get()));
  FCatalog->SaveAtTheEnd = true;
  FCatalog->AddName("Type", "Catalog");
  FTrailer->Attributes().AddItem("Root", FCatalog);
  FCatalog->AddName("PageLayout", "SinglePage");
  if (FUseOutlines) {
    auto* outlines = FXref->Add(std::make_unique<TPdfDictionary>(FXref.get()));
    outlines->AddName("Type", "Outlines");
    // Level -1 puts the root above entries of level 0 and up. Without FUseOutlines it stays null,
    // and CreateOutline then answers nullptr.
    FOutlineRoot = std::make_unique<TPdfOutlineEntry>(nullptr, outlines, -1);
    FOutlineRoot->Opened = true;
    FCatalog->AddItem("Outlines", outlines);
  }
  FInfo = FXref->Add(std::make_unique<TPdfDictionary>(FXref.get()));
  FInfo->SaveAtTheEnd = true;
  FTrailer->Attributes().AddItem("Info", FInfo);
  FCreationDate = std::time(nullptr);

  FPagesNode = FXref->Add(std::make_unique<TPdfDictionary>(FXref.get()));
  FPagesNode->SaveAtTheEnd = true;
  FPagesNode->AddName("Type", "Pages");
  // AddPage casts this entry to TPdfArray without a check, so Kids must be created here and stay
  // an array.
  FPagesNode->AddItem("Kids", std::make_unique<TPdfArray>(FXref.get()));
  FPagesNode->AddNumber("Count", 0);
  FCatalog->AddItem("Pages", FPagesNode);

  FFileID.clear();
  FSaved = false;
  // Comes last because the PDF/A parts are added to the catalog and the trailer made above.
  if (FPDFA != pdfaNone) AddPDFAParts();
}

// Called from NewDoc for every level except pdfaNone. It may change the caller's settings: a pdf13
// FileFormat is raised to pdf14 and font fallback is switched on.
void TPdfDocument::AddPDFAParts()
{
  if (FileFormat == pdf13) FileFormat = pdf14;
  UseFontFallBack = true;
  auto profile = std::make_unique<TPdfStream>(FXref.get(), CompressionMethod);
  const auto icc = qvx::FindResource(u"SRGBICC");
  // Since NewDoc runs in the constructor, a missing profile resource makes the construction of a
  // PDF/A document throw.
  if (!icc) throw EPdfInvalidOperation(u"sRGB profile missing");
  profile->Writer().Add(*icc);
  profile->Attributes().AddNumber("N", 3);
  auto* profileObject = FXref->Add(std::move(profile));
  auto intent = std::make_unique<TPdfDictionary>(FXref.get());
  intent->AddName("Type", "OutputIntent");
  intent->AddName("S", "GTS_PDFA1");
  intent->AddItem("OutputConditionIdentifier", std::make_unique<TPdfText>("sRGB"));
  intent->AddItem("RegistryName", std::make_unique<TPdfText>("http://www.color.org"));
  intent->AddItem("DestOutputProfile", profileObject);
  auto intents = std::make_unique<TPdfArray>(FXref.get());
  intents->AddItem(std::move(intent));
  FCatalog->AddItem("OutputIntents", std::move(intents));

  // Only an empty, uncompressed stream for now; SaveToStream writes the XMP packet into it, and a
  // non-null FMetadata is its sign to do so.
  FMetadata = FXref->Add(std::make_unique<TPdfStream>(FXref.get(), cmNone));
  FMetadata->Attributes().AddName("Subtype", "XML");
  FMetadata->Attributes().AddName("Type", "Metadata");
  FCatalog->AddItem("Metadata", FMetadata);
  FCatalog->AddItem("MarkInfo", std::make_unique<TPdfRawText>("<</Marked true>>"));
  FCatalog->AddItem("StructTreeRoot", std::make_unique<TPdfDictionary>());

  std::random_device random;
  TBytes seed(16);
  // Keeps the low 8 bits of each random number. The digest of the 16 bytes becomes 32 hex digits
  // between angle brackets.
  for (auto& b : seed) b = static_cast<std::uint8_t>(random());
  const TBytes digest = html::MD5Bytes(seed);
  TPdfWrite hex;
  hex.Add('<').AddHex(digest.data(), digest.size()).Add('>');
  FFileID = hex.ToPDFString();
  auto id = std::make_unique<TPdfArray>();
  id->AddItem(std::make_unique<TPdfRawText>(FFileID));
  // Both halves of the ID are equal, as fits a newly created file: the first names the original,
  // the second the current revision.
  id->AddItem(std::make_unique<TPdfRawText>(FFileID));
  FTrailer->Attributes().AddItem("ID", std::move(id));
}

void TPdfDocument::NoteUncoveredCharacter(char32_t c)
{
  // Looks for a repeat before checking the limit, so a character already kept never sets
  // FMoreUncovered; only a 65th distinct one does. The list's limit keeps this linear search
  // short.
  if (std::find(FUncovered.begin(), FUncovered.end(), c) != FUncovered.end()) return;
  if (FUncovered.size() < kMaxUncoveredCharacters)
    FUncovered.push_back(c);
  else
    FMoreUncovered = true;
}

// Goes through NewDoc, because the PDF/A parts are made only there: all pages and links so far are
// discarded, so set the level before adding content.
void TPdfDocument::SetPDFA(TPdfALevel level)
{
  FPDFA = level;
  NewDoc();
}

void TPdfDocument::SetDefaultPaperSize(TPDFPaperSize size)
{
  // Rows follow TPDFPaperSize, in points and upright: psA3 is index 2 and gives 842 by 1190.
  // Choosing a size therefore also undoes a landscape setting.
  static constexpr int kSizes[][2] = {{595, 842},   {419, 595},   {842, 1190}, {1190, 1683},
                                      {1683, 2382}, {2382, 3369}, {612, 792},  {612, 1008}};
  // psUserDefined has no row in the table and must return before the lookup; the current width and
  // height stay.
  if (size == psUserDefined) return;
  FDefaultPageWidth = kSizes[size][0];
  FDefaultPageHeight = kSizes[size][1];
}

// The defaults are read when AddPage runs, so a change affects later pages only.
void TPdfDocument::SetDefaultPageWidth(int value) { FDefaultPageWidth = value; }
void TPdfDocument::SetDefaultPageHeight(int value) { FDefaultPageHeight = value; }

void TPdfDocument::SetDefaultPageLandscape(bool value)
{
  // Swaps only when the orientation differs, so repeating a call is harmless: 595 by 842 turns
  // into 842 by 595 once. A square page counts as portrait whatever is asked.
  if (value != DefaultPageLandscape()) std::swap(FDefaultPageWidth, FDefaultPageHeight);
}

// Registers the page, appends it to the page tree and makes it current. FXref keeps the object;
// FPages and the result only point to it.
TPdfPage* TPdfDocument::AddPage()
{
  if (!FPagesNode) throw EPdfInvalidOperation(u"AddPage");
  auto* page = FXref->Add(std::make_unique<TPdfPage>(*this, FXref.get(), FDefaultPageWidth, FDefaultPageHeight));
  FPages.push_back(page);
  static_cast<TPdfArray*>(FPagesNode->ValueByName("Kids"))->AddItem(page);
  // Count has to equal the number of Kids, so it is written anew with each page.
  FPagesNode->AddNumber("Count", static_cast<std::int32_t>(FPages.size()));
  page->AddName("Type", "Page");
  page->AddItem("Parent", FPagesNode);
  auto resources = std::make_unique<TPdfDictionary>(FXref.get());
  resources->AddItem("Font", std::make_unique<TPdfDictionary>(FXref.get()));
  resources->AddItem("XObject", std::make_unique<TPdfDictionary>(FXref.get()));
  resources->AddItem("ProcSet", TPdfArray::OfNames({"PDF", "Text", "ImageC"}));
  page->AddItem("Resources", std::move(resources));
  page->Contents = NewStream();
  page->AddItem("Contents", page->Contents);
  // The document keeps no current page of its own: CurrentPage asks the canvas, so this call
  // directs later annotations and bookmarks to the new page.
  FCanvas->SetPage(page);
  return page;
}

// Repeats the info dictionary's dates and texts as XMP, since PDF/A expects the two to agree;
// SaveToStream passes the same modDate to both.
std::string TPdfDocument::XMPPacket(std::time_t modDate) const
{
  // Indexed by TPdfALevel, giving part and conformance: pdfa2B is 4 and yields "2" and "B". The
  // empty first row only keeps the indexes aligned, as pdfaNone has no metadata stream.
  static constexpr const char* kLevels[][2] = {{"", ""},   {"1", "A"}, {"1", "B"}, {"2", "A"},
                                               {"2", "B"}, {"3", "A"}, {"3", "B"}};
  auto li = [](const String& text) { return "<rdf:li xml:lang=\"x-default\">" + XmlEscape(Utf8(text)) + "</rdf:li>"; };
  std::string x;
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"QuorvexPdf\">";
  x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
  x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">";
  x += "<xmp:CreateDate>" + IsoDate(FCreationDate) + "</xmp:CreateDate>";
  x += "<xmp:ModifyDate>" + IsoDate(modDate) + "</xmp:ModifyDate>";
  x += "<xmp:CreatorTool>" + XmlEscape(Utf8(Creator)) + "</xmp:CreatorTool></rdf:Description>";
  x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
  x += "<dc:title><rdf:Alt>" + li(Title) + "</rdf:Alt></dc:title>";
  x += "<dc:description><rdf:Alt>" + li(Subject) + "</rdf:Alt></dc:description>";
  x += "<dc:creator><rdf:Seq>" + li(Author) + "</rdf:Seq></dc:creator></rdf:Description>";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">";
  x += "<pdf:Keywords>" + XmlEscape(Utf8(Keywords)) + "</pdf:Keywords>";
  x += "<pdf:Producer>" + XmlEscape(Utf8(Producer())) + "</pdf:Producer></rdf:Description>";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">";
  x += std::string("<pdfaid:part>") + kLevels[FPDFA][0] + "</pdfaid:part>";
  x += std::string("<pdfaid:conformance>") + kLevels[FPDFA][1] + "</pdfaid:conformance></rdf:Description>";
  x += "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  return x;
}

void TPdfDocument::SaveToStream(qvx::TStream& stream, std::time_t forcedModDate)
{
  // The checks come before either flag is set, so a call without pages changes nothing: add a page
  // and save again.
  if (!CurrentPage()) throw EPdfInvalidOperation(u"TPdfDocument.Document is null");
  if (FSaving) throw EPdfInvalidOperation(u"SaveToStreamDirectBegin called twice");
  // Saving fixes offsets and writes the font data into the graph: a second save
  // would write a broken file, so it needs NewDoc first.
  if (FSaved) throw EPdfInvalidOperation(u"SaveToStream: the document was saved already");
  FSaving = true;
  // Set before any work is done, so a save that fails halfway also counts as saved and needs
  // NewDoc.
  FSaved = true;
  // Clears FSaving on every way out, including an exception; FSaved is left set.
  struct TSavingGuard {
    bool& Flag;
    ~TSavingGuard() { Flag = false; }
  } guard{FSaving};

  // Taken once, so that ModDate and the XMP ModifyDate can't differ by a clock tick.
  const std::time_t modDate = forcedModDate ? forcedModDate : std::time(nullptr);
  FInfo->AddItem("Producer", std::make_unique<TPdfTextString>(Producer()));
  FInfo->AddItem("CreationDate", std::make_unique<TPdfDate>(FCreationDate));
  FInfo->AddItem("ModDate", std::make_unique<TPdfDate>(modDate));
  const std::pair<const char*, const String*> texts[] = {
      {"Author", &Author}, {"Creator", &Creator}, {"Title", &Title}, {"Subject", &Subject}, {"Keywords", &Keywords}};
  for (const auto& [key, text] : texts)
    if (!text->empty()) FInfo->AddItem(key, std::make_unique<TPdfTextString>(*text));
  if (FMetadata) {
    FMetadata->Writer().Clear();
    FMetadata->Writer().Add(XMPPacket(modDate));
  }
  TPdfWrite w(&stream);
  // Outlines and fonts still add to the graph, so both must finish before the trailer writes it
  // out.
  if (FOutlineRoot) FOutlineRoot->Save();
  FFonts->WriteFontData();
  FTrailer->SaveTo(w, FileFormat, CompressionMethod);
}

// ---- annotations, links, bookmarks, outlines

TPdfDictionary* TPdfDocument::CreateAnnotation(TPdfAnnotationSubType subtype, double left, double top, double right,
                                               double bottom, double borderWidth, TPdfAnnotationBorderStyle style)
{
  if (subtype == asLink) throw EPdfInvalidOperation(u"CreateAnnotation: links are made by CreateLink or CreateUriLink");
  return AddAnnotation(subtype, left, top, right, bottom, borderWidth, style);
}

// Shared by notes and links: registers the annotation and appends it to the current page's Annots.
// Unlike CreateAnnotation it accepts asLink, whose callers add the Dest or action themselves.
TPdfDictionary* TPdfDocument::AddAnnotation(TPdfAnnotationSubType subtype, double left, double top, double right,
                                            double bottom, double borderWidth, TPdfAnnotationBorderStyle style)
{
  TPdfPage* page = CurrentPage();
  if (!page) throw EPdfInvalidOperation(u"GetPage");
  auto* a = FXref->Add(std::make_unique<TPdfDictionary>(FXref.get()));
  a->SaveAtTheEnd = true;
  a->AddName("Type", "Annot");
  a->AddName("Subtype", subtype == asLink ? "Link" : "Text");
  a->AddNumber("F", 4);
  // A solid border of width 1 is the PDF default and needs no BS entry. Links usually pass width
  // 0, which writes W 0 and so hides the border.
  if (style != abSolid || borderWidth != 1) {
    static constexpr const char* kStyles[] = {"S", "D", "B", "I", "U"};
    auto bs = std::make_unique<TPdfDictionary>();
    if (style != abSolid) bs->AddName("S", kStyles[style]);
    if (borderWidth != 1) bs->AddReal("W", borderWidth);
    a->AddItem("BS", std::move(bs));
  }
  a->AddItem("Rect", TPdfArray::OfReals({left, top, right, bottom}));
  auto* annots = dynamic_cast<TPdfArray*>(page->ValueByName("Annots"));
  if (!annots) {
    page->AddItem("Annots", std::make_unique<TPdfArray>(FXref.get()));
    // Fetched again by name because the new array was moved into the page dictionary.
    annots = static_cast<TPdfArray*>(page->ValueByName("Annots"));
  }
  annots->AddItem(a);
  return a;
}

TPdfDictionary* TPdfDocument::CreateLink(double left, double top, double right, double bottom, const String& bookmark,
                                         double borderWidth, TPdfAnnotationBorderStyle style)
{
  TPdfDictionary* link = AddAnnotation(asLink, left, top, right, bottom, borderWidth, style);
  // A known bookmark gives the link its Dest at once. Otherwise the link waits under that name
  // until CreateBookMark supplies it; the stored pointers last until NewDoc, which clears the
  // list.
  const auto it = FBookmarks.find(bookmark);
  if (it != FBookmarks.end())
    link->AddItem("Dest", it->second->GetValue());
  else
    FPendingLinks[bookmark].push_back(link);
  return link;
}

void TPdfDocument::SetPageMode(TPdfPageMode mode)
{
  // Rows follow TPdfPageMode. The mode is stored in the catalog, which NewDoc replaces, so set it
  // after NewDoc.
  static constexpr const char* kModes[] = {"UseNone", "UseOutlines", "UseThumbs", "FullScreen"};
  FCatalog->AddName("PageMode", kModes[mode]);
}

TPdfDictionary* TPdfDocument::CreateUriLink(double left, double top, double right, double bottom,
                                            const std::string& uri)
{
  switch (LinkTargetOf(uri)) {
    case ltNone:
      return nullptr;
    case ltInternal:
      return CreateLink(left, top, right, bottom, qvx::Utf8ToString(uri));
    case ltUri:
      break;
  }
  return AddUriAction(left, top, right, bottom, qvx::Utf8ToString(uri));
}

TPdfDictionary* TPdfDocument::AddUriAction(double left, double top, double right, double bottom, const String& uri)
{
  TPdfDictionary* link = AddAnnotation(asLink, left, top, right, bottom, 0, abSolid);
  auto action = std::make_unique<TPdfDictionary>();
  action->AddName("S", "URI");
  // The predicate names the bytes to keep. A space becomes %20 and "é" becomes %C3%A9, while "%"
  // itself is kept, so an address already encoded isn't encoded twice.
  action->AddItem("URI", std::make_unique<TPdfText>(
                             qvx::PercentEncodeUtf8(uri, [](unsigned char c) { return c > 0x20 && c < 0x7F; })));
  link->AddItem("A", std::move(action));
  return link;
}

TPdfDictionary* TPdfDocument::CreateFileUriLink(double left, double top, double right, double bottom,
                                                const String& path)
{
  // Goes straight to AddUriAction, because LinkTargetOf answers ltNone for the file scheme and
  // CreateUriLink would make no link.
  return AddUriAction(left, top, right, bottom, u"file://" + path);
}

TPdfDictionary* TPdfDocument::CreateFileLink(double left, double top, double right, double bottom, const String& path)
{
  TPdfDictionary* link = AddAnnotation(asLink, left, top, right, bottom, 0, abSolid);
  auto file = std::make_unique<TPdfDictionary>();
  file->AddName("Type", "Filespec");
  file->AddItem("F", std::make_unique<TPdfTextString>(path));
  file->AddItem("UF", std::make_unique<TPdfTextString>(path));
  auto action = std::make_unique<TPdfDictionary>();
  action->AddName("Type", "Action");
  action->AddName("S", "GoToR");
  action->AddItem("F", std::move(file));
  auto destination = std::make_unique<TPdfArray>();
  // A page of another file can't be referenced as an object, so it is given by its number counted
  // from 0: the first page.
  destination->AddItem(std::make_unique<TPdfNumber>(0));
  destination->AddItem(std::make_unique<TPdfName>("Fit"));
  action->AddItem("D", std::move(destination));
  action->AddItem("NewWindow", std::make_unique<TPdfBoolean>(true));
  link->AddItem("A", std::move(action));
  return link;
}

void TPdfDocument::CreateBookMark(const String& name, double top)
{
  if (!CurrentPage()) throw EPdfInvalidOperation(u"GetPage");
  // Names must be unique, since links find their target by name alone; a repeat throws and leaves
  // the first bookmark in place.
  if (name.empty() || FBookmarks.count(name))
    throw EPdfInvalidValue(u"Duplicated or void bookmark name \"" + name + u"\"");
  auto dest = std::make_unique<TPdfDestination>(*this, dtXYZ);
  dest->SetZoom(0);
  // Slot 1 is the top, rounded to the nearest whole unit: 700.5 gives 701. The left stays at 0.
  dest->SetValue(1, static_cast<int>(std::lround(top)));
  if (const auto pending = FPendingLinks.find(name); pending != FPendingLinks.end()) {
    // Resolves the links made before this bookmark, each with its own array. The name is then
    // removed, as later links find the bookmark directly.
    for (TPdfDictionary* link : pending->second) link->AddItem("Dest", dest->GetValue());
    FPendingLinks.erase(pending);
  }
  // Comes last because it moves dest away, which the loop above still reads.
  FBookmarks.emplace(name, std::move(dest));
}

TPdfOutlineEntry* TPdfDocument::CreateOutline(const String& title, int level, double top)
{
  // Climbs from the latest entry to the nearest one of a lower level, stopping at the root at the
  // latest. After levels 0, 1 a new level 1 climbs to the 0 and becomes a sibling; a jump from 0
  // to 3 simply nests one deeper.
  TPdfOutlineEntry* parent = FLastOutline;
  while (parent && parent->Parent() && parent->Level() >= level) parent = parent->Parent();
  if (!parent) parent = FOutlineRoot.get();
  if (!parent) return nullptr;
  // Made before anything is registered: without a current page it throws, and no half-finished
  // entry is left in the outline.
  auto dest = std::make_unique<TPdfDestination>(*this, dtXYZ);
  auto* data = FXref->Add(std::make_unique<TPdfDictionary>(FXref.get()));
  TPdfOutlineEntry* entry = parent->AddChild(data, level);
  dest->SetValue(1, static_cast<int>(top));
  dest->SetZoom(0);
  entry->Dest = std::move(dest);
  entry->Title = title;
  FLastOutline = entry;
  return entry;
}

// ---- XObjects

int TPdfDocument::RegisterXObject(TPdfXObject* object, const std::string& name)
{
  if (!object) throw EPdfInvalidValue(u"RegisterXObject: no AObject");
  if (object->Attributes().GetTypeOf() != "XObject") throw EPdfInvalidValue(u"RegisterXObject: no XObject");
  if (object->ObjectNumber() <= 0) throw EPdfInvalidValue(u"RegisterXObject: not registered");
  // An object that already carries a name is left as it is, under its first name; the new name is
  // neither checked nor stored.
  if (object->Attributes().ValueByName("Name")) return -1;
  if (GetXObject(name)) throw EPdfInvalidValue(u"RegisterXObject: dup name " + qvx::Utf8ToString(name));
  object->Attributes().AddName("Name", name);
  // Stores a plain pointer, as the object must already be registered and so is not owned here. The
  // index is the map's size before the insertion: 0 for the first object.
  FXObjects.emplace(name, object);
  return static_cast<int>(FXObjects.size()) - 1;
}

TPdfXObject* TPdfDocument::GetXObject(const std::string& name) const
{
  const auto it = FXObjects.find(name);
  return it == FXObjects.end() ? nullptr : it->second;
}

}  // namespace pdf
