// The cover page members that open the cover file with the PDF toolkit.
#include <unistd.h>

#include "Common/xFileUtil.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Core/Formats/cmPDFProp.h"

namespace qvx {

String TPDFCoverPage::GetCoverDocument()
{
  if (!FCopy.Path.empty()) return FCopy.Path;
  if (FCopy.Examined) return FilePath;
  FCopy.Examined = true;
  if (!FileHasExt(FilePath, u".pdf") || !FileExists(FilePath)) {
    FilePath.clear();
    return FilePath;
  }
  TxPDF pdf;
  const int handle = pdf.DAOpenFileReadOnly(FilePath, u"");
  const int pages = handle ? pdf.DAGetPageCount(handle) : 0;
  if (handle) pdf.DACloseFile(handle);
  if (pages == 1) return FilePath;
  if (pages > 1) {
    const String copy = MakeTempFileName(u".pdf");
    if (pdf.ExtractFilePagesEx(FilePath, u"", copy, u"1") == 1) {
      FCopy.Path = copy;
      return copy;
    }
    ::unlink(StringToUtf8(copy).c_str());
  }
  // A file that cannot be read, or has no page, is no cover.
  FilePath.clear();
  return FilePath;
}

bool TPDFCoverPage::CoverPages()
{
  return Style == cpsFirstPage || (Style == cpsCustom && !GetCoverDocument().empty());
}

void TPDFCoverPage::Check()
{
  if (Style == cpsCustom && GetCoverDocument().empty()) Style = cpsNone;
}

}  // namespace qvx
