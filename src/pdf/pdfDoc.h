#pragma once
// The PDF writer's document: catalog, page tree, information dictionary,
// outlines, named destinations, link annotations, the PDF/A-1 parts, and the
// save. It owns the object graph, the canvas, the fonts and the images.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/pdfTypes.h"

namespace pdf {

class TPdfCanvas;
class TPdfDocument;
class TPdfFontList;
class IPdfFontSource;

enum TPDFPaperSize { psA4, psA5, psA3, psA2, psA1, psA0, psLetter, psLegal, psUserDefined };
enum TPdfALevel { pdfaNone, pdfa1A, pdfa1B, pdfa2A, pdfa2B, pdfa3A, pdfa3B };
enum TPdfDestinationType { dtXYZ, dtFit, dtFitH, dtFitV, dtFitR, dtFitB, dtFitBH, dtFitBV };
enum TPdfAnnotationSubType { asTextNotes, asLink };
enum TPdfAnnotationBorderStyle { abSolid, abDashed, abBeveled, abInset, abUnderline };
// How a viewer opens the document: the catalog's "PageMode".
enum TPdfPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };

class TPdfPage : public TPdfDictionary {
public:
  TPdfPage(TPdfDocument& doc, TPdfObjectMgr* mgr, int width, int height);
  int GetPageWidth() const;
  int GetPageHeight() const;
  void SetPageWidth(int value);
  void SetPageHeight(int value);
  TPdfDocument& Document() const { return FDoc; }
  TPdfStream* Contents = nullptr;

  // The text state the canvas keeps per page.
  class TPdfFont* Font = nullptr;
  double FontSize = 0;
  double WordSpace = 0;
  double CharSpace = 0;
  double HorizontalScaling = 100;

private:
  TPdfDocument& FDoc;
};

class TPdfDestination {
public:
  TPdfDestination(TPdfDocument& doc, TPdfDestinationType type);
  void SetValue(int index, int value) { FValues[index & 3] = value < 0 ? -1 : value; }
  void SetZoom(double zoom);
  // The destination array: page reference, type name and its values.
  std::unique_ptr<TPdfArray> GetValue() const;
  TPdfPage* Page() const { return FPage; }

private:
  TPdfPage* FPage;
  TPdfDestinationType FType;
  int FValues[4] = {0, 0, 0, 0};  // left, top, right, bottom
  double FZoom = 1.0;
};

class TPdfOutlineEntry {
public:
  TPdfOutlineEntry(TPdfOutlineEntry* parent, TPdfDictionary* data, int level);
  TPdfOutlineEntry* AddChild(TPdfDictionary* data, int level);
  void Save() const;
  TPdfOutlineEntry* Parent() const { return FParent; }
  int Level() const { return FLevel; }
  int Count() const { return FCount; }
  String Title;
  bool Opened = false;
  std::unique_ptr<TPdfDestination> Dest;

private:
  TPdfOutlineEntry* FParent;
  TPdfDictionary* FData;
  std::vector<std::unique_ptr<TPdfOutlineEntry>> FChildren;
  int FLevel;
  int FCount = 0;
};

class TPdfDocument {
public:
  // ttf provides the installed families and their font files.
  TPdfDocument(bool useOutlines, TPdfALevel pdfa, std::shared_ptr<IPdfFontSource> fonts);
  ~TPdfDocument();
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;

  void NewDoc();
  TPdfPage* AddPage();
  // forcedModDate 0 means now.
  void SaveToStream(qvx::TStream& stream, std::time_t forcedModDate = 0);

  // A text note; links are made only by CreateLink and CreateUriLink, so
  // asLink raises EPdfInvalidOperation.
  TPdfDictionary* CreateAnnotation(TPdfAnnotationSubType subtype, double left, double top, double right, double bottom,
                                   double borderWidth = 1, TPdfAnnotationBorderStyle style = abSolid);
  // A link to a bookmark of this document.
  TPdfDictionary* CreateLink(double left, double top, double right, double bottom, const String& bookmark,
                             double borderWidth = 0, TPdfAnnotationBorderStyle style = abSolid);
  // A link to an address from a document, as LinkTargetOf sorts it: "#name"
  // links to the bookmark "#name", http, https and mailto addresses open
  // through a URI action; any other address makes no link (none answered).
  // The address is UTF-8; the action's URI percent-encodes every byte that
  // is not printable ASCII, since a URI in a PDF is 7-bit text.
  TPdfDictionary* CreateUriLink(double left, double top, double right, double bottom, const std::string& uri);
  // A link that opens another PDF file in a new window ("GoToR"), Path
  // as written ("UF" as text, "F" as PDFDocEncoding or UTF-16 text).
  // Nothing is ever launched: callers decide which files a link may open.
  TPdfDictionary* CreateFileLink(double left, double top, double right, double bottom, const String& path);
  // A URI link to the local file, "file://" and the path percent-encoded:
  // a placeholder that a later pass over the file replaces (with a link to
  // the file embedded into the PDF); readers do not open it.
  TPdfDictionary* CreateFileUriLink(double left, double top, double right, double bottom, const String& path);
  void CreateBookMark(const String& name, double top);
  TPdfOutlineEntry* CreateOutline(const String& title, int level, double top);
  // Registers an image or form; answers its index, -1 when it has its name already.
  int RegisterXObject(TPdfXObject* object, const std::string& name);
  TPdfXObject* GetXObject(const std::string& name) const;

  void SetDefaultPaperSize(TPDFPaperSize size);
  void SetDefaultPageWidth(int value);
  void SetDefaultPageHeight(int value);
  void SetDefaultPageLandscape(bool value);
  bool DefaultPageLandscape() const { return FDefaultPageHeight < FDefaultPageWidth; }
  int DefaultPageWidth() const { return FDefaultPageWidth; }
  int DefaultPageHeight() const { return FDefaultPageHeight; }
  void SetPageMode(TPdfPageMode mode);
  void SetPDFA(TPdfALevel level);
  TPdfALevel PDFA() const { return FPDFA; }

  // Info texts.
  String Author, Creator, Title, Subject, Keywords;

  TPdfCompressionMethod CompressionMethod = cmFlateDecode;
  TPdfFileFormat FileFormat = pdf13;
  double ScreenLogPixels = 96;
  bool EmbeddedTTF = false;
  bool EmbeddedWholeTTF = false;
  std::vector<String> EmbeddedTTFIgnore;
  bool UseFontFallBack = true;
  // Complex scripts and right-to-left text are shaped and written as glyph runs.
  bool UseUniscribe = false;
  // The base direction of shaped paragraphs.
  bool RightToLeftText = false;
  int ForceJPEGCompression = 0;
  // The Windows code page of the document's single-byte text; 1252 is Western.
  int CodePage = 1252;
  // Times, Helvetica, Courier and their usual TrueType names become the
  // standard Type 1 fonts; only a Western document can switch it on.
  void SetStandardFontsReplace(bool value) { FStandardFontsReplace = value && CodePage == 1252; }
  bool StandardFontsReplace() const { return FStandardFontsReplace; }

  TPdfXref& Xref() { return *FXref; }
  TPdfDictionary& Catalog() { return *FCatalog; }
  TPdfDictionary& Info() { return *FInfo; }
  TPdfCanvas& Canvas() { return *FCanvas; }
  TPdfFontList& Fonts() { return *FFonts; }
  IPdfFontSource& FontSource() { return *FFontSource; }
  TPdfPage* CurrentPage() const;
  const std::vector<TPdfPage*>& Pages() const { return FPages; }
  // A new registered stream with the document's compression.
  TPdfStream* NewStream() { return FXref->Add(std::make_unique<TPdfStream>(FXref.get(), CompressionMethod)); }
  const std::string& FileID() const { return FFileID; }

  // The process-wide producer text.
  static String& Producer();

  // A character of a PDF/A document that no font covers is written with the
  // .notdef glyph of the embedded font; the document keeps the first
  // kMaxUncoveredCharacters such characters, each once, in the order met, and
  // whether there were more.
  static constexpr std::size_t kMaxUncoveredCharacters = 64;
  void NoteUncoveredCharacter(char32_t c);
  const std::vector<char32_t>& UncoveredCharacters() const { return FUncovered; }
  bool MoreUncoveredCharacters() const { return FMoreUncovered; }

private:
  void AddPDFAParts();
  TPdfDictionary* AddAnnotation(TPdfAnnotationSubType subtype, double left, double top, double right, double bottom,
                                double borderWidth, TPdfAnnotationBorderStyle style);
  std::string XMPPacket(std::time_t modDate) const;
  // A borderless link with a URI action; the address is percent-encoded to 7 bits.
  TPdfDictionary* AddUriAction(double left, double top, double right, double bottom, const String& uri);

  bool FUseOutlines;
  TPdfALevel FPDFA;
  std::vector<char32_t> FUncovered;
  bool FMoreUncovered = false;
  std::shared_ptr<IPdfFontSource> FFontSource;
  int FDefaultPageWidth = 595;
  int FDefaultPageHeight = 842;
  std::time_t FCreationDate = 0;
  std::unique_ptr<TPdfXref> FXref;
  std::unique_ptr<TPdfTrailer> FTrailer;
  TPdfDictionary* FCatalog = nullptr;
  TPdfDictionary* FInfo = nullptr;
  TPdfDictionary* FPagesNode = nullptr;
  TPdfStream* FMetadata = nullptr;
  std::unique_ptr<TPdfOutlineEntry> FOutlineRoot;
  TPdfOutlineEntry* FLastOutline = nullptr;
  std::unique_ptr<TPdfCanvas> FCanvas;
  std::unique_ptr<TPdfFontList> FFonts;
  std::vector<TPdfPage*> FPages;
  std::unordered_map<std::string, TPdfXObject*> FXObjects;
  std::map<String, std::unique_ptr<TPdfDestination>> FBookmarks;
  // Links waiting for their bookmark, by its name.
  std::unordered_map<String, std::vector<TPdfDictionary*>> FPendingLinks;
  std::string FFileID;
  bool FSaving = false;
  bool FSaved = false;
  bool FStandardFontsReplace = false;
};

// "&", "<", ">", quotes escaped for XML text and attributes.
std::string XmlEscape(std::string_view utf8);
enum TPdfLinkTarget { ltNone, ltInternal, ltUri };
// The one filter of link addresses: "#" and a name is a bookmark of this
// document; http, https and mailto addresses are opened; any other address
// (javascript:, file:, a path, ...) is not linked, so no link can launch
// anything or open a file.
TPdfLinkTarget LinkTargetOf(std::string_view address);

}  // namespace pdf
