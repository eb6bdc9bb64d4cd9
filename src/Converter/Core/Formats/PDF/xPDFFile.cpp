// The toolkit's file utilities: version changes, page extraction, encryption,
// linearization and signing of files.
#include <cstdlib>
#include <filesystem>

#include <qpdf/QPDFWriter.hh>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFObjects.h"
#include "Converter/Core/Formats/PDF/PDFSecurity.h"
#include "Converter/Core/Formats/PDF/PDFSignature.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

// Returns the new document's ID, or 0 when the copy or the deletion fails. In that case the
// half-built document is removed here, so the caller has nothing to release. The deletion runs
// only after a successful copy.
int TxPDF::NewDocumentFrom(int sourceID, const String& rangeList)
{
  const int created = NewDocument();
  // The new document's empty first page goes once the copies are in.
  if (CopyPageRanges(sourceID, rangeList) && DeletePages(1, 1)) return created;
  RemoveDocument(created);
  return 0;
}

int TxPDF::ExtractFilePagesEx(const String& inputFileName, const String& password, const String& outputFileName,
                              const String& rangeList)
{
  // Remembered first because loading the input makes another document the selected one; the ID of
  // the loaded document is read back the same way.
  const int selected = SelectedDocument();
  if (!LoadFromFile(inputFileName, password)) return 0;
  const int source = SelectedDocument();
  const int extract = NewDocumentFrom(source, rangeList);
  // A failed extraction (extract is 0) skips the save, so no output is written for it and the
  // result is 0.
  const int result = extract && SaveToFile(outputFileName);
  RemoveDocument(extract);
  RemoveDocument(source);
  // Both working documents are gone by now, so the selection goes back to the document the caller
  // had.
  SelectDocument(selected);
  return result;
}

// Any non-zero argument adds its bit and all zeros give 0. With only canPrint and canCopy set, the
// result is pdfPermPrint | pdfPermCopy. The mask fits the permissions argument of EncryptFile.
int TxPDF::EncodePermissions(int canPrint, int canCopy, int canChange, int canAddNotes, int canFillFields,
                             int canCopyAccess, int canAssemble, int canPrintFull)
{
  return (canPrint ? pdfPermPrint : 0) | (canCopy ? pdfPermCopy : 0) | (canChange ? pdfPermModify : 0) |
         (canAddNotes ? pdfPermAnnotate : 0) | (canFillFields ? pdfPermFillForms : 0) |
         (canCopyAccess ? pdfPermAccessibility : 0) | (canAssemble ? pdfPermAssemble : 0) |
         (canPrintFull ? pdfPermPrintFull : 0);
}

// The common path of EncryptFile and LinearizeFile: open, let setup configure the writer, write.
// Returns 1 on success; an error code from either step goes through Fail.
int TxPDF::RewriteFile(const String& inputFileName, const String& password, const String& outputFileName,
                       const std::function<void(QPDFWriter&)>& setup)
{
  int error = 0;
  std::shared_ptr<QPDF> pdf = OpenPdfFile(inputFileName, password, error);
  if (!pdf) return Fail(error);
  error = WritePdfFile(*pdf, outputFileName, setup);
  return error ? Fail(error) : 1;
}

int TxPDF::EncryptFile(const String& inputFileName, const String& outputFileName, const String& owner,
                       const String& user, int strength, int permissions)
{
  const TPdfEncryption encryption{StringToUtf8(owner), StringToUtf8(user), strength, permissions};
  // Settings are checked before the input is opened, so unusable ones end the call without
  // touching a file.
  if (const int error = EncryptionError(encryption)) return Fail(error);
  return RewriteFile(inputFileName, u"", outputFileName,
                     [&](QPDFWriter& writer) { ApplyEncryption(writer, encryption); });
}

int TxPDF::LinearizeFile(const String& inputFileName, const String& password, const String& outputFileName)
{
  return RewriteFile(inputFileName, password, outputFileName,
                     [](QPDFWriter& writer) { writer.setLinearization(true); });
}

int TxPDF::SignFile(const String& inputFileName, const String& openPassword, const String& signatureFieldName,
                    const String& outputFileName, const String& pfxFileName, const String& pfxPassword,
                    const String& reason, const String& location, const String& contactInfo)
{
  int error = 0;
  std::shared_ptr<QPDF> pdf = OpenPdfFile(inputFileName, openPassword, error);
  if (!pdf) return Fail(error);
  const TPdfSignature signature{pfxFileName, pfxPassword, signatureFieldName, reason, location, contactInfo};
  // The signed document is built whole in memory. A PDF signature covers exact byte ranges, so
  // these bytes must reach the disk unchanged and can't go through another writer pass.
  std::string signedFile;
  error = Guarded<int>(error, pdfErrDamaged, [&] { return SignPdfDocument(*pdf, signature, signedFile); });
  if (!error)
    error = WriteThroughTempFile(outputFileName, [&](const String& temp) {
      // The stream is local to the lambda, so the temporary file is closed before
      // WriteThroughTempFile continues.
      TFileStream out(temp, fmCreate);
      out.WriteBytes(signedFile);
    });
  return error ? Fail(error) : 1;
}

}  // namespace qvx
