#pragma once
// Small PDF files and objects made by hand for the importer's tests.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFObjects.h"

namespace html {

// A file with one classic cross-reference table; objects: number -> body.
inline RawByteString MakePDF(const std::map<int, std::string>& Objects)
{
  std::string out = "%PDF-1.7\n";
  std::map<int, std::size_t> offsets;
  for (const auto& [number, body] : Objects) {
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  const std::size_t start = out.size();
  const int size = Objects.rbegin()->first + 1;
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (int number = 1; number < size; ++number) {
    char row[24];
    std::snprintf(row, sizeof row, "%010zu 00000 %c \n", offsets.count(number) ? offsets[number] : 0,
                  offsets.count(number) ? 'n' : 'f');
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(start) +
         "\n%%EOF\n";
  return out;
}

inline std::string Stream(const std::string& Data)
{
  return "<< /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

// A document read from File's bytes, ready to draw its pictures.
inline std::unique_ptr<TPDFDocument> LoadPDF(const RawByteString& File)
{
  auto doc = std::make_unique<TPDFDocument>();
  doc->SetTextOnly(true);
  qvx::TMemoryStream stream(File);
  doc->LoadFromStream(stream);
  doc->TextOnly = false;
  doc->Images = true;
  return doc;
}

// Catalog 1, page tree 2, page 3 with PageEntries, and Extra objects.
inline std::unique_ptr<TPDFDocument> OnePage(const std::string& PageEntries, std::map<int, std::string> Extra = {})
{
  Extra[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  Extra[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  Extra[3] = "<< /Type /Page /Parent 2 0 R " + PageEntries + " >>";
  return LoadPDF(MakePDF(Extra));
}

inline std::unique_ptr<TPDFDocument> PageWithContent(const std::string& Content, const std::string& More = "")
{
  return OnePage("/Contents 4 0 R " + More, {{4, Stream(Content)}});
}

// The message of the EHtOfficeException Run raises; empty when it raises none.
template <typename TRunner>
String RaisedMessage(TRunner Run)
{
  try {
    Run();
  } catch (const EHtOfficeException& e) {
    return e.Message();
  }
  return {};
}

inline TPDFObjectPtr Parse(const RawByteString& Text)
{
  TPDFTokenizer tokenizer(Text);
  tokenizer.NextToken();
  return TPDFObject::ReadObject(tokenizer, nullptr);
}

}  // namespace html
