#include "Converter/Core/Formats/PDF/PDFObjects.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

std::shared_ptr<QPDF> NewPdf()
{
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->emptyPDF();
  return pdf;
}

std::shared_ptr<QPDF> OpenPdfFile(const String& fileName, const String& password, int& error)
{
  if (!FileExists(fileName)) {
    error = pdfErrFileNotFound;
    return nullptr;
  }
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  try {
    pdf->processFile(StringToUtf8(fileName).c_str(), StringToUtf8(password).c_str());
    QPDFPageDocumentHelper(*pdf).getAllPages();
  } catch (const QPDFExc& e) {
    error = e.getErrorCode() == qpdf_e_password ? pdfErrPassword
            : e.getErrorCode() == qpdf_e_system ? pdfErrOpenInput
                                                 : pdfErrDamaged;
    return nullptr;
  } catch (const std::exception&) {
    error = pdfErrDamaged;
    return nullptr;
  }
  error = 0;
  return pdf;
}

namespace {

void SetVersion(QPDFWriter& writer, const std::string& version)
{
  if (!version.empty()) writer.forcePDFVersion(version);
}

// The mode the target gets: the old file's, else what a file created now gets.
std::filesystem::perms TargetMode(const std::filesystem::path& target)
{
  std::error_code ec;
  const std::filesystem::file_status old = std::filesystem::status(target, ec);
  if (!ec && std::filesystem::is_regular_file(old)) return old.permissions();
  return static_cast<std::filesystem::perms>(NewFileMode());
}

}  // namespace

int WritePdfFile(QPDF& pdf, const String& fileName, const std::string& version)
{
  return WritePdfFile(pdf, fileName, [&](QPDFWriter& writer) { SetVersion(writer, version); });
}

int WritePdfFile(QPDF& pdf, const String& fileName, const std::function<void(QPDFWriter&)>& setup)
{
  return WriteThroughTempFile(fileName, [&](const String& temp) {
    // The writer keeps the name's pointer until it has written.
    const std::string path = StringToUtf8(temp);
    QPDFWriter writer(pdf, path.c_str());
    setup(writer);
    writer.write();
  });
}

int WriteThroughTempFile(const String& fileName, const std::function<void(const String&)>& write)
{
  const std::filesystem::path target(StringToUtf8(fileName));
  String tempName;
  try {
    tempName = MakeTempFileNameIn(ExtractFilePathAny(fileName), u".tmp");
  } catch (const std::exception&) {
    return pdfErrOpenOutput;
  }
  const std::filesystem::path temp(StringToUtf8(tempName));
  int error = 0;
  try {
    write(tempName);
  } catch (const std::exception&) {
    error = pdfErrDamaged;
  }
  std::error_code ec;
  if (!error) {
    std::filesystem::permissions(temp, TargetMode(target), ec);
    std::filesystem::rename(temp, target, ec);
    if (ec) error = pdfErrOpenOutput;
  }
  if (error) std::filesystem::remove(temp, ec);
  return error;
}

std::string WritePdfToMemory(QPDF& pdf, const std::string& version)
{
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  SetVersion(writer, version);
  writer.write();
  const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

QPDFObjectHandle PdfTextString(StringView text)
{
  std::string bytes;
  bool ascii = true;
  for (const char16_t c : text) ascii = ascii && c < 0x80;
  if (ascii) {
    for (const char16_t c : text) bytes += static_cast<char>(c);
    return QPDFObjectHandle::newString(bytes);
  }
  bytes = "\xFE\xFF";
  for (const char16_t c : text) {
    bytes += static_cast<char>(c >> 8);
    bytes += static_cast<char>(c & 0xFF);
  }
  return QPDFObjectHandle::newString(bytes);
}

String TextOfPdfString(QPDFObjectHandle object)
{
  return object.isString() ? Utf8ToString(object.getUTF8Value()) : String();
}

namespace {

QPDFObjectHandle InfoDictionary(QPDF& pdf)
{
  QPDFObjectHandle trailer = pdf.getTrailer();
  QPDFObjectHandle info = trailer.getKey("/Info");
  return info.isDictionary() ? info : QPDFObjectHandle::newNull();
}

}  // namespace

String GetPdfInfo(QPDF& pdf, const std::string& key)
{
  QPDFObjectHandle info = InfoDictionary(pdf);
  return info.isDictionary() ? TextOfPdfString(info.getKey("/" + key)) : String();
}

void SetPdfInfo(QPDF& pdf, const std::string& key, StringView value)
{
  QPDFObjectHandle info = InfoDictionary(pdf);
  if (!info.isDictionary()) {
    info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    pdf.getTrailer().replaceKey("/Info", info);
  }
  info.replaceKey("/" + key, PdfTextString(value));
}

bool IsPdfInfoKey(StringView key)
{
  if (key.empty() || key.size() > 127) return false;
  for (const char16_t c : key)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
  return true;
}

bool IsPdfVersionText(StringView version)
{
  return version.size() == 3 && version[0] >= u'1' && version[0] <= u'2' && version[1] == u'.' &&
         version[2] >= u'0' && version[2] <= u'9';
}

TPdfPageSize PdfPageSize(QPDFPageObjectHelper page)
{
  QPDFObjectHandle box = page.getCropBox(false, false);
  if (!box.isRectangle()) box = page.getMediaBox(false);
  if (!box.isRectangle()) return {};
  const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  TPdfPageSize size{std::fabs(r.urx - r.llx), std::fabs(r.ury - r.lly)};
  QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
  if (rotate.isInteger() && std::abs(rotate.getIntValue() % 180) == 90) std::swap(size.Width, size.Height);
  return size;
}

QPDFObjectHandle::Rectangle MediaBoxOf(QPDFPageObjectHelper page)
{
  return page.getMediaBox().getArrayAsRectangle();
}

QPDFObjectHandle::Rectangle ToolkitRect(const QPDFObjectHandle::Rectangle& mediaBox, int origin, double left,
                                        double top, double width, double height)
{
  const double bottom = origin == 1 ? mediaBox.ury - top - height : mediaBox.lly + top - height;
  return {mediaBox.llx + left, bottom, mediaBox.llx + left + width, bottom + height};
}

void AppendAnnotation(QPDF& pdf, QPDFPageObjectHelper page, QPDFObjectHandle annotation)
{
  QPDFObjectHandle pageObject = page.getObjectHandle();
  QPDFObjectHandle annots = pageObject.getKey("/Annots");
  if (!annots.isArray()) {
    annots = QPDFObjectHandle::newArray();
    pageObject.replaceKey("/Annots", annots);
  }
  annots.appendItem(pdf.makeIndirectObject(annotation));
}

QPDFObjectHandle NewPdfPage(QPDF& pdf, double width, double height)
{
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
  page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  return pdf.makeIndirectObject(page);
}

}  // namespace qvx
