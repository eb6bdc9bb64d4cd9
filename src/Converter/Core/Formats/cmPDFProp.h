#pragma once
// Options of a PDF output: version and PDF/A, document information, encryption
// and permissions, signing, the initial view, splitting by size, and for
// combined PDFs the table-of-contents page, bookmarks and cover page.
#include <array>
#include <cstdint>

#include "Converter/Core/Formats/cmPageTitle.h"
#include "Converter/Core/cmFormatProp.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

enum TPDFOption : unsigned { poFitToPage = 1u << 0, poNoSearchable = 1u << 1, poLinearized = 1u << 2 };
using TPDFOptions = unsigned;
enum TPDFUserPermissionType : unsigned {
  eupCopy = 1u << 0,
  eupModify = 1u << 1,
  eupPrint = 1u << 2,
  eupFormFill = 1u << 3,
  eupAnnotation = 1u << 4,
  eupAccessibility = 1u << 5,
  eupDocAssembly = 1u << 6,
  eupHighResPrint = 1u << 7,
};
using TPDFUserPermissions = unsigned;
// The ordinal is the strength code of the PDF library.
enum TPDFEncryptionStrength { es40, es128RC, es128AES, es256AES };
enum TPDFPageLayout {
  plSinglePage,
  plOneColum,
  plTwoColumnsOddLeft,
  plTwoColumnsOddRight,
  plTwoPagesOddLeft,
  plTwoPagesOddRight,
  plNoPreference,
};
enum TPDFPageMode {
  ppmNormalView,
  ppmShowOutlines,
  ppmShowThumbnails,
  ppmFullScreen,
  ppmShowOptionalContent,
  ppmShowAttachments,
};
enum TPDFZoomMode { pzmDefault, pzmFitWindow, pzmFitWidth, pzm10, pzm25, pzm50, pzm75, pzm100, pzm150, pzm200, pzm400 };
enum TPDFCompression { hcFastest, hcNormal, hcMaximum };
enum TPDFFontEmbedding { feNone, feFull, feSubset };
enum TPDFFileFeatureType : unsigned { pftPDFA = 1u << 0 };
using TPDFFileFeatures = unsigned;
enum TLineStyle { lsNone, lsDot, lsSolid };
const TEnumInfo& LineStyleInfo();
enum TContentMargin { cmLeft, cmTop, cmRight, cmBottom };
enum TBookmarkType { btNone, btTitle, btFile, btList };
enum TFileBookmarkType : unsigned { fbtFolders = 1u << 0, fbtPDFBookmarks = 1u << 1, fbtNoFileName = 1u << 2 };
using TFileBookmarks = unsigned;
enum TPDFCoverPageStyle { cpsNone, cpsFirstPage, cpsCustom };

// The zoom value the PDF library takes: -1 fit window, -2 fit width, else percent.
int PDFZoomValue(TPDFZoomMode Zoom);

// What Author, Creator and Producer of the document information hold until they
// are changed, and what an empty Creator or Producer is written as.
inline constexpr char16_t kPDFInfoDefault[] = u"Vantrel";

// The document information of a PDF.
class TxPDF;

class TPDFInfoProperties : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  // Something beyond the program's own name is set (Producer plays no part).
  bool IsInfo() const;

  String Author = kPDFInfoDefault;
  String Creator = kPDFInfoDefault;
  String Keywords;
  String Subject;
  String Title;
  String Producer = kPDFInfoDefault;
};

class TPDFSignProperties : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  bool IsSign() const { return !PFXFile.empty() && !PFXPassword.empty() && !SignName.empty(); }

  String PFXFile;
  String PFXPassword;
  String Location;
  String Contact;
  String Reason;
  String SignName;
};

class TPDFEncryptProperties : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  const String& OwnerPassword() const { return FOwnerPassword; }
  // A password that is not empty switches encryption on.
  void SetOwnerPassword(const String& Value);
  const String& UserPassword() const { return FUserPassword; }
  void SetUserPassword(const String& Value);

  // The PDF toolkit's permission bits of UserPermissions (PDF/PDFFileOptions.cpp).
  int PermissionBits() const;
  // The password a reader must give: the user password, else the owner
  // password (an owner password alone also guards opening).
  const String& OpenPassword() const { return FUserPassword.empty() ? FOwnerPassword : FUserPassword; }

  bool IsEncrypt = false;
  TPDFUserPermissions UserPermissions = 0;
  TPDFEncryptionStrength Strength = es128RC;

private:
  String FOwnerPassword;
  String FUserPassword;
};

class TPDFViewProperties : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  bool IsDefault() const { return PageLayout == plNoPreference && PageMode == ppmNormalView && PageZoom == pzmDefault; }
  // These two work on PDF files, so they are defined with the PDF toolkit
  // (PDF/PDFFileOptions.cpp). The view on the toolkit's selected document: page
  // mode, page layout, and an open action to page 1 at the zoom (none for
  // pzmDefault).
  void UpdateDocument(TxPDF& Pdf) const;
  // The view written into a file: loaded and saved for a zoom, else only page
  // mode and layout through direct access. A file that does not open stays.
  void UpdateDocument(const String& FileName) const;

  TPDFPageLayout PageLayout = plNoPreference;
  TPDFPageMode PageMode = ppmNormalView;
  TPDFZoomMode PageZoom = pzmDefault;
};

class TPDFFileProperties : public TCustomFormatProperties {
public:
  // Registers the convert type "pdfa" with the owning job: PDF with PDFA set.
  explicit TPDFFileProperties(TCustomProperties* AOwner);
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  // The minor version: the third character of Version, 4 when it is no digit.
  int VersionInt() const;
  bool ShowWizardPage(StringView Page, TCustomProperties& Job) override;

  const String& Version() const { return FVersion; }
  // "1." and the minor version 2 ... 6 (4 for anything else); empty stays empty.
  void SetVersion(const String& Value);
  // The split size as "1.43 MB"; writing takes a number with K, M or G.
  String CmdSplitSize() const;
  void SetCmdSplitSize(const String& Value);
  TPDFSignProperties& Sign() { return FSign; }
  TPDFEncryptProperties& Encrypt() { return FEncrypt; }
  TPDFInfoProperties& Info() { return FInfo; }
  TPDFViewProperties& View() { return FView; }
  const TPDFInfoProperties& Info() const { return FInfo; }
  const TPDFEncryptProperties& Encrypt() const { return FEncrypt; }
  const TPDFViewProperties& View() const { return FView; }
  const TPDFSignProperties& Sign() const { return FSign; }

  // The operations on PDF files, defined with the PDF toolkit
  // (PDF/PDFFileOptions.cpp). The document information on the toolkit's
  // selected document; an empty Creator or Producer is written as "Vantrel".
  void SetInfo(TxPDF& Pdf) const;
  // The same on a file opened for direct access; raises EAssertionFailed when
  // the author cannot be written.
  void DASetInfo(TxPDF& Pdf, int FileHandle) const;
  // With an owner password: the file encrypted over itself with no permission
  // granted; an empty user password takes the owner password.
  void EncryptFile(const String& FileName) const;
  // With a password: the file encrypted over itself with AES-128 and the
  // user permissions, and given the information; without one only the
  // information is written (WritePDFFileInformation).
  void FixProducer(const String& FileName, const TPDFInfoProperties* Info) const;
  // With poLinearized: the file linearized through a temporary file that
  // replaces it only on success. True when it was replaced.
  bool Linearize(const String& FileName) const;

  bool PDFA = false;
  TPDFCompression Compression = hcMaximum;
  TPDFOptions Options = poFitToPage;
  TPDFFontEmbedding FontEmbedding = feNone;
  std::int32_t SplitSize = 0;  // bytes; 0: no split
  TPDFFileFeatures Features = pftPDFA;

private:
  String FVersion;
  TPDFSignProperties FSign;
  TPDFEncryptProperties FEncrypt;
  TPDFInfoProperties FInfo;
  TPDFViewProperties FView;
};

// The cover page of a combined PDF: none, the first page, or a PDF file.
class TPDFCoverPage : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  void Assign(const TPersistent& Source) override;
  String CmdFilePath() const { return FilePath; }
  // Names the cover file and selects cpsCustom.
  void SetCmdFilePath(const String& Value);
  // These three open the cover file, so they are defined with the PDF toolkit
  // (PDF/PDFCoverPage.cpp) and callable from code that links it.
  // The one-page PDF the cover is, or empty: FilePath when it is a PDF of one
  // page, else a temporary copy of its first page. Examined once; a cover that
  // is no readable PDF empties FilePath.
  String GetCoverDocument();
  // A cover page is added: cpsFirstPage, or cpsCustom with a cover document.
  bool CoverPages();
  // cpsCustom without a cover document becomes cpsNone.
  void Check();

  TPDFCoverPageStyle Style = cpsNone;
  String FilePath;

private:
  // The temporary first-page copy, deleted with its holder; a copy of the
  // holder holds none (the copy examines the cover again).
  struct TCoverCopy {
    TCoverCopy() = default;
    TCoverCopy(const TCoverCopy&) {}
    TCoverCopy& operator=(const TCoverCopy&);
    ~TCoverCopy();
    void Reset();
    String Path;
    bool Examined = false;
  };
  TCoverCopy FCopy;
};

// The table-of-contents page of a combined PDF.
class TPDFContentProperties : public TPersistent {
public:
  TPDFContentProperties();
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  void Assign(const TPersistent& Source) override;
  double GetMarginIdx(TContentMargin Index) const { return FMargins[Index]; }
  void SetMarginIdx(TContentMargin Index, double Value) { FMargins[Index] = Value; }
  // Inches; the same texts as the paper margins.
  String MarginStr(TContentMargin Index) const;
  void SetMarginStr(TContentMargin Index, StringView Text);
  // "[left,top,right,bottom]" with two decimals; a part that is missing or no
  // number keeps its margin.
  String CmdMargins() const;
  void SetCmdMargins(const String& Value);
  String CmdLineColor() const;
  void SetCmdLineColor(const String& Value);
  String CmdFont() const { return FFont.FontCmd(); }
  void SetCmdFont(const String& Value) { FFont.ReadFontCmd(Value); }
  TFontProperties& Font() { return FFont; }
  TPDFCoverPage& Cover() { return FCover; }

  TLineStyle LineStyle = lsDot;
  TColor LineColor = 0xC0C0C0;
  bool Visible = false;
  bool AddOddPage = false;

private:
  TFontProperties FFont;
  TPDFCoverPage FCover;
  std::array<double, 4> FMargins{0.8, 0.8, 0.8, 0.8};
};

class TPDFBookmarkProperties : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  const String& BFile() const { return FBFile; }
  // A caption file selects btList.
  void SetBFile(const String& Value);
  bool CmdFileBookmarkFolders() const { return (FileBookmarks & fbtFolders) != 0; }
  void SetCmdFileBookmarkFolders(bool Value);
  bool CmdFileBookmarkPDF() const { return (FileBookmarks & fbtPDFBookmarks) != 0; }
  void SetCmdFileBookmarkPDF(bool Value);

  TBookmarkType BType = btTitle;
  TFileBookmarks FileBookmarks = fbtFolders | fbtPDFBookmarks;
  int OddPageCount = 0;

private:
  String FBFile;
};

}  // namespace qvx
