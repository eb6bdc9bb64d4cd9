#pragma once
// Small PDF files for the PDF toolkit's tests and benchmarks, built with qpdf:
// pages that show a text in Helvetica, with a size and a /Rotate, and a hook to
// add more objects (outlines, links) before the file is written; and files
// built object by object whose streams are written as given (PdfBytes).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>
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

// Adds a page of the size in points whose content is Contents (a stream, an
// array of streams, or null for none) under Resources.
inline QPDFObjectHandle AddPdfPage(QPDF& pdf, QPDFObjectHandle Contents, QPDFObjectHandle Resources,
                                   double Width = 595.28, double Height = 841.89)
{
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, Width, Height)));
  page.replaceKey("/Resources", Resources);
  if (!Contents.isNull()) page.replaceKey("/Contents", Contents);
  page = pdf.makeIndirectObject(page);
  QPDFPageDocumentHelper(pdf).addPage(page, false);
  return page;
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
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/F1", font);
    QPDFObjectHandle contents =
        p.Text.empty() ? QPDFObjectHandle::newNull()
                       : QPDFObjectHandle::newStream(&pdf, "BT /F1 24 Tf 72 " + std::to_string(p.Height - 100) + " Td (" +
                                                               p.Text + ") Tj ET");
    QPDFObjectHandle page = AddPdfPage(pdf, contents, resources, p.Width, p.Height);
    if (p.Rotate) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(p.Rotate));
    objects.push_back(page);
  }
  if (extra) extra(pdf, objects);
  QPDFWriter writer(pdf, path.c_str());
  writer.forcePDFVersion(version);
  writer.write();
}

// A stream holding Data as it is, already encoded by Filter (a name or an
// array of names as PDF text; empty: none).
inline QPDFObjectHandle EncodedStream(QPDF& pdf, const std::string& Data, const std::string& Filter = "")
{
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
  stream.replaceStreamData(Data, Filter.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::parse(Filter),
                           QPDFObjectHandle::newNull());
  return stream;
}

// The bytes of a file Build fills; streams keep the data and filters they
// were given (nothing is decoded or compressed on writing).
inline std::string PdfBytes(const std::function<void(QPDF&)>& Build)
{
  QPDF pdf;
  pdf.emptyPDF();
  Build(pdf);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setCompressStreams(false);
  writer.write();
  const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace qvx::testing
