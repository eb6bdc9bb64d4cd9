#pragma once
// Small PDF files for the PDF toolkit's tests and benchmarks, built with qpdf:
// pages that show a text in Helvetica, with a size and a /Rotate, and a hook to
// add more objects (outlines, links) before the file is written.
#include <functional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace qvx::testing {

struct TFixturePage {
  std::string Text;
  double Width = 595.28;
  double Height = 841.89;
  int Rotate = 0;
};

inline std::vector<TFixturePage> TextPages(const std::string& prefix, int count)
{
  std::vector<TFixturePage> pages;
  for (int i = 1; i <= count; ++i) pages.push_back({prefix + std::to_string(i)});
  return pages;
}

inline QPDFObjectHandle Dict(QPDF& pdf, const std::string& text)
{
  return pdf.makeIndirectObject(QPDFObjectHandle::parse(text));
}

// Writes the pages (and whatever extra adds) to path as a PDF of that version.
inline void MakePdf(const std::string& path, const std::vector<TFixturePage>& pages,
                    const std::function<void(QPDF&, std::vector<QPDFObjectHandle>&)>& extra = {},
                    const std::string& version = "1.7")
{
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle font = Dict(pdf, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::vector<QPDFObjectHandle> objects;
  for (const TFixturePage& p : pages) {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, p.Width, p.Height)));
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/Resources", resources);
    if (!p.Text.empty())
      page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "BT /F1 24 Tf 72 " + std::to_string(p.Height - 100) +
                                                                          " Td (" + p.Text + ") Tj ET"));
    if (p.Rotate) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(p.Rotate));
    page = pdf.makeIndirectObject(page);
    QPDFPageDocumentHelper(pdf).addPage(page, false);
    objects.push_back(page);
  }
  if (extra) extra(pdf, objects);
  QPDFWriter writer(pdf, path.c_str());
  writer.forcePDFVersion(version);
  writer.write();
}

}  // namespace qvx::testing
