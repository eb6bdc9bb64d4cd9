#include "import/htImporterUnits.h"

#include <mutex>

#include "Common/xUnicode.h"
#include "import/base/htFormatQualifier.h"
#include "import/base/htOODocument.h"
#include "import/drawings/htOfficeArt.h"
#include "import/drawings/htPPTDocument.h"
#include "import/drawings/htPPTXDocument.h"
#include "import/htCHMContainer.h"
#include "import/htCSVDocument.h"
#include "import/htDOCXClasses.h"
#include "import/htDOCXDocument.h"
#include "import/htEPUBDocument.h"
#include "import/htFB2Document.h"
#include "import/htRTFDocument.h"
#include "import/htSXCConverter.h"
#include "import/htTextDocument.h"
#include "import/htTiffImage.h"
#include "import/htWordDocument.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htMetafilePicture.h"
#include "import/metafile/htPictImage.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFExport.h"
#include "import/sheets/htExcelDocument.h"
#include "import/sheets/htXLSXDocument.h"

namespace html {

namespace {

using THTMLConverterInt = TOfficeConverterInt<THTMLContainer>;
using TTextConverterInt = TOfficeConverterInt<TTextDocument>;
using TCSVConverterInt = TOfficeConverterInt<TCSVDocument>;
using TMarkDownConverterInt = TOfficeConverterInt<TMarkDownDocument>;
using TWordConverterInt = TOfficeConverterInt<TWordDocument>;
using TDOCXConverterInt = TOfficeConverterInt<TDOCXDocument>;
using TPDFConverterInt = TOfficeConverterInt<TPDFDocument>;
using TEPUBConverterInt = TOfficeConverterInt<TEPUBDocument>;
using TSXCConverterInt = TOfficeConverterInt<TSXCConverter>;
using TXLSXConverterInt = TOfficeConverterInt<TXLSXDocument>;
using TXLSConverterInt = TOfficeConverterInt<TExcelDocument>;
using TPPTXConverterInt = TOfficeConverterInt<TPPTXDocument>;
using TPPTConverterInt = TOfficeConverterInt<TPowerPointDocument>;

template <class TConverter>
std::shared_ptr<IHtDocumentConverter> New()
{
  return std::make_shared<TConverter>();
}

// MSG is registered by the mail units.
constexpr TImporterRow kImporterTable[] = {
    {u"DOC", u"Word 97-2003", New<TWordConverterInt>},
    {u"DOCX", u"Word", New<TDOCXConverterInt>},
    {u"XLS", u"Excel 97-2003", New<TXLSConverterInt>},
    {u"XLSX", u"Excel", New<TXLSXConverterInt>},
    {u"XLSB", u"Excel Binary", New<TXLSXConverterInt>},
    {u"PPT", u"PowerPoint 97-2003", New<TPPTConverterInt>},
    {u"PPTX", u"PowerPoint", New<TPPTXConverterInt>},
    {u"EPUB", u"EPub", New<TEPUBConverterInt>},
    {u"PDF", u"PDF", New<TPDFConverterInt>},
    {u"RTF", u"Rich Text Format", New<TRTFConverterInt>},
    {u"HTML", u"HTML", New<THTMLConverterInt>},
    {u"HTM", u"HTML", New<THTMLConverterInt>},
    {u"TXT", u"Text", New<TTextConverterInt>},
    {u"CSV", u"Comma Separated", New<TCSVConverterInt>},
    {u"CFG", u"Config", New<TTextConverterInt>},
    {u"MD", u"Markdown", New<TMarkDownConverterInt>},
    {u"FB2", u"FB2", New<TFB2ConverterInt>},
    {u"PICT", u"PICT", New<TPictConverterInt>},
    {u"PCT", u"PICT", New<TPictConverterInt>},
    {u"SXC", u"SXC", New<TSXCConverterInt>},
    {u"CHM", u"CHM", New<TCHMConverterInt>},
    {u"CHML", u"CHM", New<TCHMConverterInt>},
    {u"TIFF", u"TIFF", New<TTiffConverterInt>},
    {u"TIF", u"TIF", New<TTiffConverterInt>},
    // Templates, macro-enabled files and shows are packages (or compound
    // files) of their siblings' layout, read by the same importers.
    {u"DOCM", u"Word Macro-Enabled", New<TDOCXConverterInt>},
    {u"DOTX", u"Word Template", New<TDOCXConverterInt>},
    {u"DOTM", u"Word Macro-Enabled Template", New<TDOCXConverterInt>},
    {u"DOT", u"Word 97-2003 Template", New<TWordConverterInt>},
    {u"XLSM", u"Excel Macro-Enabled", New<TXLSXConverterInt>},
    {u"XLTX", u"Excel Template", New<TXLSXConverterInt>},
    {u"XLTM", u"Excel Macro-Enabled Template", New<TXLSXConverterInt>},
    {u"XLT", u"Excel 97-2003 Template", New<TXLSConverterInt>},
    {u"PPTM", u"PowerPoint Macro-Enabled", New<TPPTXConverterInt>},
    {u"PPSX", u"PowerPoint Show", New<TPPTXConverterInt>},
    {u"PPSM", u"PowerPoint Macro-Enabled Show", New<TPPTXConverterInt>},
    {u"POTX", u"PowerPoint Template", New<TPPTXConverterInt>},
    {u"PPS", u"PowerPoint 97-2003 Show", New<TPPTConverterInt>},
    {u"POT", u"PowerPoint 97-2003 Template", New<TPPTConverterInt>},
    {u"ODS", u"OpenDocument Spreadsheet", New<TSXCConverterInt>},
};

// The OLE previews' and RTF pictures' metafile renderer; pictures are left
// out of text-only renderings.
String RenderMetafile(const RawByteString& Data, const TRect& Rect, bool NoImages, StringView Target)
{
  return MetafileToHTML(Data, Rect, Target, NoImages);
}

}  // namespace

std::span<const TImporterRow> ImporterTable()
{
  return kImporterTable;
}

void InitImporterUnits()
{
  static std::once_flag once;
  std::call_once(once, [] {
    for (const TImporterRow& row : kImporterTable)
      THtDocumentConverter::RegisterConverter(row.Format, u"*." + qvx::AsciiLower(row.Format), row.Name,
                                              row.NewConverter());
    THtDocumentConverter::RegisterFormatQualifier(std::make_shared<THtFormatQualifier>());
    EnsureOfficeResources();
    THtOfficeDocument::SetPictRenderer(PictPictureHTML);
    THtOfficeDocument::SetMetafileRenderer(RenderMetafile);
    // The load/save object rasterises WMF and EMF files through the interpreter.
    imaging::RegisterPictureOpener(OpenMetafilePicture);
    RegisterDOCXElementClasses();
    // The PDF library's start-up registers its exporter under the same name
    // later and replaces this one.
    THtPagedExporter::RegisterExporter(u"PDF", [] { return std::make_unique<THtPDFExport>(); });
  });
}

}  // namespace html
