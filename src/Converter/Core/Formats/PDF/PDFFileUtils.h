#pragma once
// File-level operations on finished PDF files: the document information, an
// outline snapshot that survives rebuilding a document, non-searchable copies,
// splitting by size and signing.
#include <cstdint>
#include <vector>

#include "Common/xTypes.h"

namespace qvx {

class TxPDF;
class TPDFInfoProperties;

// Writes the document information into the file in place. Files of 1 MiB or more
// keep theirs. Never raises; whatever fails, the file stays under its own name.
// wait: pause 700 ms after moving the file aside (lets scanners let go of it).
void WritePDFFileInformation(const String& fileName, const TPDFInfoProperties* info, bool wait);

// A copy of the source whose pages are pictures, so its text cannot be searched
// or copied. The destination may be the source; false (and the destination
// untouched) when the source cannot be read or the copy not written.
bool MakePDFFileNonSearchable(const String& source, const String& destination);

// Splits the source into files of at most limit bytes, named after the
// destination: "X 1-3.pdf", "X 4-9.pdf"... A page larger than the limit makes a
// part of its own. A source below the limit is moved to the destination. The
// source stays otherwise; false when it cannot be read.
bool SplitPDFFileBySize(const String& source, const String& destination, std::int64_t limit);

// Signs the input with the PKCS#12 certificate into the output (TxPDF::SignFile);
// an empty field name means the application title. An output equal to the
// input is replaced by rename, never deleted first; raises EInOutError when the
// signed file cannot be moved over it. The toolkit's result.
int SignPDFFile(const String& input, const String& openPassword, const String& fieldName, const String& output,
                const String& certificateFile, const String& certificatePassword, const String& reason,
                const String& location, const String& contact);

// The outlines of a toolkit's selected document: titles, pages and nesting.
class TOutlineStore {
public:
  explicit TOutlineStore(TxPDF& pdf);
  // Recreates the outlines in the toolkit's (now) selected document, each
  // pointing at the top of its page.
  void Restore();

private:
  struct TPDFOutline {
    String Title;
    int Page = 0;
    std::vector<TPDFOutline> Children;
  };
  void Store(int outlineID, std::vector<TPDFOutline>& into);
  void Recreate(const std::vector<TPDFOutline>& items, int parent, double top);

  TxPDF& FPdf;
  std::vector<TPDFOutline> FItems;
};

}  // namespace qvx
