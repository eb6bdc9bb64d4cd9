#pragma once
// The PDF importer: the file layer (htPDFSource, over qpdf) reads the
// cross-reference sections, object streams and encryption; the document
// parses each object it is asked for with the object model, finds the
// catalog, pages, title and outline, and writes the pages under one style
// sheet.
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "import/base/htOfficeDocument.h"
#include "import/pdf/htPDFFontFace.h"
#include "import/pdf/htPDFImage.h"
#include "import/pdf/htPDFObjects.h"
#include "import/pdf/htPDFOutput.h"
#include "import/pdfsource/htPDFSource.h"

namespace html {

class TPDFDocument;
class THtPDFCanvas;
class THtPDFFontCollection;
class THtPDFImageList;
class THtImagePDF;

// One page of the document: its dictionary, number, geometry and the matrix
// from PDF user space to page pixels; WritePage draws its content as SVG.
class TPDFPage : public TOfficeObject {
public:
  // The page is A4 without a MediaBox.
  static constexpr float kDefaultWidth = 793.7f;
  static constexpr float kDefaultHeight = 1122.5f;
  static constexpr float kPointToPixel = 1.333333f;

  TPDFPage(TPDFDocument& ADocument, TPDFDictionary& ADictionary);
  ~TPDFPage() override;

  String GetHTML() override;
  String GetText(const THtTextCallback& onText) override;
  THtOfficeDocument& GetDocument() override;
  void WritePage(TFastString& Out);
  // The svg element of the page: the content stream drawn, then annotations.
  void WriteSVG(TFastString& Out);
  // Plain text of the page (none until the font layer reads text).
  // The page's plain text, read by the text-only loop.
  String GetPageText();
  // The decoded content: one stream, or every non-empty stream of an array,
  // each after one blank; at most kHtMaxInflateSize bytes in all. The
  // streams keep none of it (Content is freed after the page is drawn).
  // Answers the raw (encoded) size of the streams read.
  std::uint64_t LoadContent();
  // The page's Resources, else the nearest ancestor's in the page tree.
  TPDFDictionary* GetResources() const;

  TPDFDocument& Document;
  TPDFDictionary& Dictionary;
  TPDFObject* Contents = nullptr;
  int PageNumber = 0;
  // The Rotate value with whole turns taken off.
  int Rotate = 0;
  THtMatrixData Matrix;
  RawByteString Content;
  // The payload GetPictureBytes answers for this page's pictures.
  String PictureData;
  // HTML written after the page's SVG.
  String TrailingHTML;

  // ---- a page of a document being written ----
  // The canvas its content is drawn on.
  std::unique_ptr<THtPDFCanvas> Canvas;
  // The canvas's gradient brushes as the resources' shadings "B" + n.
  void WriteShadings();
  // The canvas's web and mail links as link annotations.
  void WriteLinkAnnotations();

private:
  void SetGeometry();
};

class TPDFDocument : public THtOfficeDocument, public TPDFObjectStore {
public:
  static constexpr char16_t kClassName[] = u"TPDFDocument";
  // Page trees, outlines and name trees are walked at most this deep.
  static constexpr int kMaxTreeDepth = 64;

  TPDFDocument();
  ~TPDFDocument() override;

  static bool SupportsTextMode() { return true; }
  String ClassName() const override { return kClassName; }

  // Raises EHtOfficeFileEncrypted "File is encrypted" when the password (and
  // the one the password event gives, asked once) does not open the file,
  // "Unsupported PDF encryption" for an encryption the file layer does not
  // know, and EHtOfficeException "PDF file cannot be read" for a file it can
  // neither read nor repair.
  bool OpenContainer() override;
  String GetHTML() override;
  String GetStyledHTML() override;
  String GetStyle() override { return StyleSheet; }
  String GetText(const THtTextCallback& onText) override;
  int GetPartCount() override { return PageCount(); }
  TOfficeObject& GetPart(int Index) override { return GetPage(Index); }
  TBytes GetImage(StringView Name) override { return GetPictureBytes(Name); }
  // "page<n>.<…>": the page's picture payload as UTF-8; otherwise an object
  // number (and a colour after "."), answered once images are decoded.
  TBytes GetPictureBytes(StringView Name);
  TBytes GetNamedImage(StringView Name);

  // The object with that number, parsed on first use and kept; nil when the
  // file has none (or its read failed and the error event let loading go on).
  TPDFObject* GetObject(std::uint32_t Number) override;
  // A stream's data from the file layer, decrypted and decoded.
  std::size_t ReadStreamData(std::uint32_t Number, RawByteString& Data) override;
  bool ImagesWanted() const override { return Images; }
  bool Encrypted() const { return FSource.Encrypted(); }
  // A text string read by DecodePDFTextString (byte order marks, else PDFDocEncoding).
  String DecodeTextString(TPDFObject* Object, std::uint32_t Number, std::uint32_t Generation);
  int PageCount() const { return static_cast<int>(FPages.size()); }
  TPDFPage& GetPage(int Index);
  void BuildStyleSheet();
  // The "@font-face" rules of the fonts with an embedded program.
  void WriteFontFaces(TFastString& Builder);

  TPDFDictionary* Trailer = nullptr;
  TPDFDictionary* Catalog = nullptr;
  TPDFDictionary* PageRoot = nullptr;
  TPDFDictionary* InfoDictionary = nullptr;
  TPDFDictionary* StructTreeRoot = nullptr;
  TPDFDictionary* NamedDestinations = nullptr;
  TStyleIndexer StyleIndexer;
  // Clip and gradient ids, unique in the document's HTML.
  TPDFIdCounters IdCounters;
  // The fonts of the document's text, made once per font dictionary.
  TPDFFontCache Fonts;
  TPDFFontFaces FontFaces;
  TPDFImageCache ImageCache;
  // The matrix of the page being written (annotations are placed with it).
  THtMatrixData PageMatrix;
  String StyleSheet;
  // The highest page index the style sheet covers, -1: none.
  int StyleSheetPages = -1;

  // ---- the writing side: a new document built object by object ----
  // Makes this a new document: the catalog (object 1) and an empty page tree
  // (object 2), numbering going on from 3.
  void CreateNew();
  std::uint32_t NextObjectNumber() { return FNextObjectNumber++; }
  // Numbers the object, wraps it in an indirect object unless it is one, and
  // keeps it; answers the object.
  TPDFObject& AddObject(TPDFObjectPtr Object);
  // A new empty dictionary added as an object.
  TPDFDictionary& AddDictionary();
  // A page of the size in millimetres (MediaBox in whole points) with a new canvas.
  TPDFPage& AddPage(float WidthMM, float HeightMM);
  // Pictures, fonts, resources and content, then every object, the table and trailer.
  // Not the office document's SaveToStream (the styled HTML of a read file).
  void SavePDFToStream(qvx::TStream& Stream);
  // Families referenced by name only, one per line (CR LF), when the face drawing
  // them is that family itself.
  String NotEmbeddedFonts;

private:
  using TVisited = std::set<const TPDFObject*>;
  void OpenSource(const RawByteString& Bytes);
  void ReadTrailer();
  void ScanForPages();
  void WalkPageTree(TPDFDictionary& Node, int Depth, TVisited& Visited, int& Counter);
  void WalkOutline(TPDFDictionary& First, int Depth, TVisited& Visited);
  String OutlineAnchor(TPDFDictionary& Item);
  String ResolveDestination(TPDFObject* Destination, TPDFDictionary& Item);
  TPDFObject* FindInNameTree(TPDFDictionary& Node, StringView Name, int Depth, TVisited& Visited);
  int DestinationPage(TPDFObject* Destination);
  void WritePages(TFastString& Out);
  // Runs Write for the page. Where the input's work budget runs out, the
  // first page raises (nothing to show); a later one answers false, the
  // input marked shortened.
  template <typename TWrite>
  bool WithinBudget(const TPDFPage& Page, TWrite Write);
  TPDFObject* Keep(TPDFObjectPtr Object);

  RawByteString FBytes;
  TPDFSource FSource;
  std::vector<TPDFObjectPtr> FLoaded;
  std::unordered_map<std::uint32_t, TPDFObject*> FObjects;
  std::vector<std::unique_ptr<TPDFPage>> FPages;
  std::uint32_t FNextObjectNumber = 1;
  // The writing side's shared resources.
  TPDFDictionary* FXObjects = nullptr;
  std::unique_ptr<THtPDFFontCollection> FFontCollection;
  std::unique_ptr<THtPDFImageList> FImageList;
  void AddImage(const THtImagePDF& Image, StringView Name);
  // The font dictionaries and programs; answers the font resource dictionary.
  TPDFDictionary& WriteFonts(std::uint32_t CIDSystemInfo);
  bool Embeds(StringView FaceFamily) const;
};

}  // namespace html
