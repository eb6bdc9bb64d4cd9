// The toolkit's file utilities: version changes, encryption, linearization,
// page extraction, image copies and signing.
#include <cstdlib>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFFileUtils.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

int TxPDF::SetVersion(const String& version)
{
  const std::size_t dot = version.find(u'.');
  const int minor = dot == String::npos ? 0 : std::atoi(StringToUtf8(version.substr(dot + 1)).c_str());
  const int source = SelectedDocument();
  if (!source || minor <= 0 || minor > 9 || version == GetVersion()) return 0;
  TOutlineStore outlines(*this);
  const int pages = PageCount();
  NewDocument();
  if (!CopyPageRanges(source, u"1-" + IntToStr(pages)) || !DeletePages(1, 1)) {
    RemoveDocument(SelectedDocument());
    SelectDocument(source);
    return 0;
  }
  SetInformation(0, u"1." + IntToStr(minor));
  outlines.Restore();
  RemoveDocument(source);
  return 1;
}

}  // namespace qvx
