// The PDF toolkit (Converter/Core/Formats/PDF), built where qpdf compiles
// (fuzz/CMakeLists.txt).
#include "fuzz/entries/LibraryEntries.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx::fuzz {
namespace {

// A PDF file as the toolkit meets it: opened, its pages measured, its outline
// tree walked, its information read, an outline added and the document written,
// page 1 drawn small, and the file merged. qpdf and Poppler read files by name,
// so the bytes go through a temporary file.
void FuzzPdfToolkit(std::string_view bytes)
{
  struct TTempPdf {
    const std::string Path = StringToUtf8(MakeTempPathName()) + ".pdf";
    ~TTempPdf() { std::remove(Path.c_str()); }
  };
  const TTempPdf input;
  const TTempPdf output;
  if (FILE* f = std::fopen(input.Path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const String in = Utf8ToString(input.Path);
  const String out = Utf8ToString(output.Path);
  TxPDF pdf;
  if (pdf.LoadFromFile(in, u"") == 1) {
    const int pages = std::min(pdf.PageCount(), 20);
    for (int page = 1; page <= pages; ++page)
      if (pdf.SelectPage(page)) (void)(pdf.PageWidth() + pdf.PageHeight());
    const int outlines = std::min(pdf.OutlineCount(), 200);
    for (int i = 1; i <= outlines; ++i) {
      const int id = pdf.GetOutlineID(i);
      (void)pdf.OutlineTitle(id);
      (void)pdf.GetOutlinePage(id);
      (void)pdf.GetFirstChildOutline(id);
      (void)pdf.GetNextOutline(id);
    }
    for (int key = 0; key <= 8; ++key) (void)pdf.GetInformation(key);
    if (pages > 0) pdf.NewOutline(0, u"x", 1, 0);
    pdf.SaveToFile(out);
  }
  const int handle = pdf.DAOpenFileReadOnly(in, u"");
  TMemoryStream image;
  if (handle) pdf.DARenderPageToStream(handle, 1, kRenderPageImage, 2, image);
  pdf.AddToFileList(u"parts", in);
  pdf.MergeFileList(u"parts", out);
}

constexpr TFuzzTarget kEntries[] = {
    {"pdftoolkit", FuzzPdfToolkit},
};

}  // namespace

std::span<const TFuzzTarget> PdfToolkitEntries() { return kEntries; }

}  // namespace qvx::fuzz
