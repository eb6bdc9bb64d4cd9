#pragma once
// TxPDF: the PDF toolkit the converter merges, outlines, informs and renders PDF
// files with. Structure goes through qpdf, page images through Poppler.
// Conventions: results 1 for success and 0 for failure unless an identifier or a
// count is returned; identifiers, pages and list items count from 1; lengths are
// points; after a failure LastErrorCode holds the reason (LastErrorStr gives its text).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

class QPDF;
class QPDFWriter;

namespace qvx {

class TPdfDrawing;

// Error codes of LastErrorCode.
enum : int {
  pdfErrStrength = 101,
  pdfErrPermissions = 102,
  pdfErrInfoEncrypted = 201,
  pdfErrInfoKey = 202,
  pdfErrOpenInput = 401,
  pdfErrOpenOutput = 403,
  pdfErrPassword = 404,
  pdfErrDamaged = 409,
  pdfErrInputEncrypted = 410,
  pdfErrFileNotFound = 411,
  pdfErrPageRange = 412,
  pdfErrFileHandle = 501,
};

// The largest file AddEmbeddedFile and EmbedFile take.
constexpr std::int64_t kMaxEmbeddedFileSize = std::int64_t{1} << 30;

// The render option that writes a page image (PNG here).
constexpr int kRenderPageImage = 8;

// The list a merge fills with one status per input file.
inline constexpr char16_t kMergeListResult[] = u"MergeListResult";

class TxPDF {
public:
  TxPDF();
  virtual ~TxPDF();
  TxPDF(const TxPDF&) = delete;
  TxPDF& operator=(const TxPDF&) = delete;

  // Documents: each open document has an identifier; one of them is selected.
  virtual int LoadFromFile(const String& fileName, const String& password);
  int NewDocument();
  int SelectDocument(int documentID);
  int SelectedDocument() const;
  int RemoveDocument(int documentID);
  int GetDocumentID(int index) const;
  int SaveToFile(const String& fileName);

  // Pages of the selected document.
  virtual int PageCount();
  int SelectPage(int pageNumber);
  int SetOrigin(int origin);
  double PageWidth();
  double PageHeight();
  int SetPageDimensions(double width, double height);
  int NewPage();
  int InsertPages(int startPage, int pageCount);
  int DeletePages(int startPage, int pageCount);
  int CopyPageRanges(int documentID, const String& rangeList);

  // Document information: 0 version, 1 Author, 2 Title, 3 Subject, 4 Keywords,
  // 5 Creator, 6 Producer, 7 CreationDate, 8 ModificationDate.
  String GetInformation(int key);
  int SetInformation(int key, const String& value);
  String GetVersion() { return GetInformation(0); }

  // Outlines of the selected document.
  int GetFirstOutline();
  int GetNextOutline(int outlineID);
  int GetFirstChildOutline(int outlineID);
  String OutlineTitle(int outlineID);
  int GetOutlinePage(int outlineID);
  int OutlineCount();
  int GetOutlineID(int index);
  int NewOutline(int parent, const String& title, int destPage, double destPosition);
  int RemoveOutline(int outlineID);
  int MoveOutlineBefore(int outlineID, int siblingID);
  int SetOutlineTitle(int outlineID, const String& newTitle);

  // View settings of the selected document's catalog. Page mode 0 UseNone,
  // 1 UseOutlines, 2 UseThumbs, 3 FullScreen, 4 UseOC, 5 UseAttachments; page
  // layout 0 SinglePage, 1 OneColumn, 2 TwoColumnLeft, 3 TwoColumnRight,
  // 4 TwoPageLeft, 5 TwoPageRight, 6 no preference (the entry removed). Zoom
  // -1 fits the window, -2 the width, else a percentage.
  int SetPageMode(int newPageMode);
  int SetPageLayout(int newPageLayout);
  int SetOpenActionDestination(int openPage, int zoom);
  int RemoveOpenAction();

  // Annotations of the selected page, counted from 1. Properties 105 left,
  // 106 top, 107 width and 108 height of the rectangle, in points from the
  // corner SetOrigin chose (so they fit AddLinkToPage); 0 for anything else.
  int AnnotationCount();
  double GetAnnotDblProperty(int index, int tag);
  // The annotation's action for GetActionURL, 0 when it has none. Valid until
  // another page or document is selected.
  int GetAnnotActionID(int index);
  // The address of a URI action, the file of a GoToR or Launch action; empty
  // for any other action.
  String GetActionURL(int actionID);
  int DeleteAnnotation(int index);

  // Embedded files of the selected document. AddEmbeddedFile reads the file
  // (at most kMaxEmbeddedFileSize bytes) into a file specification that
  // nothing refers to yet and answers its identifier; AddFileAttachment shows
  // one as an annotation at the top left of the selected page;
  // AddLinkToEmbeddedFile as an annotation over the rectangle (icon 0 PushPin,
  // 1 Paperclip, 2 Graph, 3 Tag; transparency 0 to 100 per cent). EmbedFile
  // lists a file among the document's attachments under the title.
  int AddEmbeddedFile(const String& fileName, const String& mimeType);
  int AddFileAttachment(const String& title, int embeddedFileID);
  int AddLinkToEmbeddedFile(double left, double top, double width, double height, int embeddedFileID,
                            const String& title, const String& contents, int iconType, int transparency);
  int EmbedFile(const String& title, const String& fileName, const String& mimeType);

  // Page images of the selected document (kRenderPageImage writes a PNG).
  virtual int RenderPageToStream(double dpi, int page, int options, TStream& target);

  // Direct access: a file opened by handle, changed and saved without selecting it.
  virtual int DAOpenFile(const String& fileName, const String& password);
  virtual int DAOpenFileReadOnly(const String& fileName, const String& password);
  virtual int DAGetPageCount(int fileHandle);
  virtual int DAFindPage(int fileHandle, int page);
  virtual double DAGetPageWidth(int fileHandle, int pageRef);
  virtual double DAGetPageHeight(int fileHandle, int pageRef);
  String DAGetInformation(int fileHandle, const String& key);
  int DASetInformation(int fileHandle, const String& key, const String& newValue);
  int DASaveAsFile(int fileHandle, const String& outputFileName);
  // The view settings of SetPageMode and SetPageLayout on a file opened for writing.
  int DASetPageMode(int fileHandle, int newMode);
  int DASetPageLayout(int fileHandle, int newLayout);
  // Writes the changes into the file itself. qpdf writes no incremental
  // update, so the file is written whole (through a temporary file).
  int DAAppendFile(int fileHandle);
  virtual int DARenderPageToStream(int fileHandle, int pageRef, int options, double dpi, TStream& target);
  int DACloseFile(int fileHandle);

  // Named file lists and merging them in order into one file.
  int AddToFileList(const String& listName, const String& fileName);
  int ClearFileList(const String& listName);
  int FileListCount(const String& listName) const;
  String FileListItem(const String& listName, int index) const;
  int MergeFileList(const String& listName, const String& outputFileName);
  int MergeFileListFast(const String& listName, const String& outputFileName);

  // Drawing on the selected page (xPDFDrawing.cpp). What is drawn goes onto an
  // overlay page of our PDF writer that SaveToFile places over the page. Text
  // sizes and lengths are points; colours 0 to 1; SetOrigin decides whether y
  // counts from the top (1) or the bottom (0).
  // A font key is a family, optionally " [Bold]", " [Italic]", " [BoldItalic]"
  // and a code-page part "{1252}" (the same family; any text is written with
  // a Unicode variant where needed). embed is kept for the callers: the
  // writer always embeds a subset.
  int AddTrueTypeFont(const String& fontName, int embed);
  int SelectFont(int fontID);
  int SetTextSize(double textSize);
  int SetTextColor(double red, double green, double blue);
  // Thousandths of the text size added after each character.
  int SetTextSpacing(double spacing);
  // 1 centres the text on its x position; anything else starts it there.
  int SetTextAlign(int textAlign);
  double GetTextWidth(const String& text);
  // Ascent + descent at the text size.
  double GetTextHeight();
  // Edge 2 is the ascent; edge 0 the descent (negative); others 0.
  double GetTextBound(int edge);
  int GetWrappedTextLineCount(double width, const String& text);
  // y is the baseline.
  int DrawText(double xPos, double yPos, const String& text);
  // Lines GetTextHeight apart, broken at blanks; the first baseline at yPos.
  int DrawWrappedText(double xPos, double yPos, double width, const String& text);
  int SaveStyle(const String& styleName);
  int ApplyStyle(const String& styleName);
  int SetLineWidth(double lineWidth);
  int SetLineColor(double red, double green, double blue);
  int DrawLine(double startX, double startY, double endX, double endY);
  // A PNG (its alpha becomes a soft mask) or a JPEG (passed through), by its
  // content; options are kept for the callers. Answers the image identifier.
  int AddImageFromFile(const String& fileName, int options);
  int SelectImage(int imageID);
  int ImageWidth();
  int ImageHeight();
  int DrawImage(double left, double top, double width, double height);
  // A borderless link over the rectangle to the page at position (y).
  int AddLinkToPage(double left, double top, double width, double height, int page, double position, int options);
  // File utilities (xPDFFile.cpp).
  // Rebuilds the selected document as that version ("1.6"); nothing for the
  // current version or a text without a minor number. The new document is selected.
  int SetVersion(const String& version);
  // Replaces the selected document by a copy whose pages are pictures of its
  // pages (300 DPI); the copy is selected.
  int MakeNonSearchable();
  // Pages of a file (a range list such as "1-3,5") into a new file.
  int ExtractFilePagesEx(const String& inputFileName, const String& password, const String& outputFileName,
                         const String& rangeList);
  // Permission bits for Encrypt and EncryptFile; each flag is 0 or not.
  static int EncodePermissions(int canPrint, int canCopy, int canChange, int canAddNotes, int canFillFields,
                               int canCopyAccess, int canAssemble, int canPrintFull);
  // The selected document is written encrypted from now on. Strength 0 40-bit
  // RC4, 1 128-bit RC4, 2 AES-128, 3 AES-256.
  int Encrypt(const String& owner, const String& user, int strength, int permissions);
  int EncryptFile(const String& inputFileName, const String& outputFileName, const String& owner, const String& user,
                  int strength, int permissions);
  int LinearizeFile(const String& inputFileName, const String& password, const String& outputFileName);
  // Signs a file with a PKCS#12 certificate: a detached CMS signature in a new,
  // invisible signature field named signatureFieldName. The file is written
  // whole; an encrypted or linearized one stays so. The output may be the input.
  // Empty reason, location or contact are left out.
  int SignFile(const String& inputFileName, const String& openPassword, const String& signatureFieldName,
               const String& outputFileName, const String& pfxFileName, const String& pfxPassword, const String& reason,
               const String& location, const String& contactInfo);

  int LastErrorCode() const { return FLastError; }
  String LastErrorStr() const { return ErrorString(FLastError); }
  // The text of an error code; "Unknown error: " and the number for a code without one.
  static String ErrorString(int code);

private:
  // A file-attachment annotation for the embedded file over the rectangle of
  // the selected page, measured from the origin's corner.
  int PlaceFileAttachment(int embeddedFileID, int origin, double left, double top, double width, double height,
                          const String& title, const String& contents, int iconType, int transparency);
  // A new selected document holding the range list's pages of another.
  int NewDocumentFrom(int sourceID, const String& rangeList);
  // Writes a file read with the password through a writer set up by setup.
  int RewriteFile(const String& inputFileName, const String& password, const String& outputFileName,
                  const std::function<void(QPDFWriter&)>& setup);

  struct TDocument;
  struct TDAFile;

  TDocument* Selected();
  // body (qpdf document, page) on the selected page, guarded as OnSelected.
  template <class T, class F>
  T OnSelectedPage(T failure, F&& body);
  // body on the selected document, a qpdf exception turned into failure and the
  // damaged-file code; failure when no document is selected.
  template <class T, class F>
  T OnSelected(T failure, F&& body);
  TDocument* FindDocument(int documentID);
  TDAFile* FindFile(int fileHandle);
  // body on the qpdf document of a file opened for writing, guarded as OnSelected.
  template <class F>
  int OnWritableFile(int fileHandle, F&& body);
  int OpenFile(const String& fileName, const String& password, bool readOnly);
  int Fail(int code);
  double PageSize(bool width);
  double DAPageSize(int fileHandle, int pageRef, bool width);

  // What the drawing needs of the selected document: its qpdf document, its
  // selected page (0 when none) and the documents its writing reads from.
  struct TDrawTarget {
    QPDF* Pdf = nullptr;
    int Page = 0;
    std::vector<std::shared_ptr<QPDF>>* Sources = nullptr;
  };
  TDrawTarget DrawTarget();
  TPdfDrawing& Drawing();
  // Places the selected document's overlays over their pages (xPDFDrawing.cpp).
  void FlushDrawing(QPDF& pdf, std::vector<std::shared_ptr<QPDF>>& sources);

  std::map<int, std::unique_ptr<TDocument>> FDocuments;
  std::unique_ptr<TPdfDrawing> FDrawing;
  std::map<int, std::unique_ptr<TDAFile>> FFiles;
  std::map<String, std::vector<String>> FFileLists;
  std::vector<String> FActionURLs;  // GetAnnotActionID's answers of the selected page
  int FNextID = 1;
  int FSelected = 0;
  int FOrigin = 0;
  int FLastError = 0;
};

}  // namespace qvx
