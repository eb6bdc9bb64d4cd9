// The members of the PDF file options that work on PDF files through the
// PDF toolkit: document information, encryption, linearization and the view.
#include <filesystem>

#include "Common/xException.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFFileUtils.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/ShellFileOp.h"

namespace qvx {

namespace {

// The information entries with the toolkit's key numbers and names.
struct TInfoEntry {
  int Key;
  const char16_t* Name;
  const String TPDFInfoProperties::*Value;
  bool NeverEmpty;  // an empty value is written as the program's name
};

constexpr TInfoEntry kInfoEntries[] = {
    {1, u"Author", &TPDFInfoProperties::Author, false},     {5, u"Creator", &TPDFInfoProperties::Creator, true},
    {4, u"Keywords", &TPDFInfoProperties::Keywords, false}, {3, u"Subject", &TPDFInfoProperties::Subject, false},
    {2, u"Title", &TPDFInfoProperties::Title, false},       {6, u"Producer", &TPDFInfoProperties::Producer, true},
};

String InfoValue(const TPDFInfoProperties& info, const TInfoEntry& entry)
{
  const String& value = info.*entry.Value;
  return value.empty() && entry.NeverEmpty ? String(kPDFInfoDefault) : value;
}

constexpr int kEncryptionAES128 = 2;

void RemoveFile(const String& fileName)
{
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(StringToUtf8(fileName)), ec);
}

}  // namespace

int TPDFEncryptProperties::PermissionBits() const
{
  const auto has = [this](TPDFUserPermissionType type) { return (UserPermissions & type) ? 1 : 0; };
  return TxPDF::EncodePermissions(has(eupPrint), has(eupCopy), has(eupModify), has(eupAnnotation), has(eupFormFill),
                                  has(eupAccessibility), has(eupDocAssembly), has(eupHighResPrint));
}

void TPDFFileProperties::SetInfo(TxPDF& Pdf) const
{
  for (const TInfoEntry& entry : kInfoEntries) Pdf.SetInformation(entry.Key, InfoValue(FInfo, entry));
}

void TPDFFileProperties::DASetInfo(TxPDF& Pdf, int FileHandle) const
{
  for (const TInfoEntry& entry : kInfoEntries) {
    const int written = Pdf.DASetInformation(FileHandle, entry.Name, InfoValue(FInfo, entry));
    QVX_ASSERT(written == 1 || entry.Key != 1, "The author of the PDF file cannot be written");
  }
}

void TPDFFileProperties::EncryptFile(const String& FileName) const
{
  if (FEncrypt.OwnerPassword().empty()) return;
  TxPDF pdf;
  if (pdf.LoadFromFile(FileName, u"") != 1) return;
  pdf.Encrypt(FEncrypt.OwnerPassword(), FEncrypt.OpenPassword(), FEncrypt.Strength, 0);
  pdf.SaveToFile(FileName);
}

void TPDFFileProperties::FixProducer(const String& FileName, const TPDFInfoProperties* Info) const
{
  if (FEncrypt.OwnerPassword().empty() && FEncrypt.UserPassword().empty()) {
    WritePDFFileInformation(FileName, Info, false);
    return;
  }
  TxPDF pdf;
  if (pdf.LoadFromFile(FileName, u"") != 1) return;
  pdf.Encrypt(FEncrypt.OwnerPassword(), FEncrypt.OpenPassword(), kEncryptionAES128, FEncrypt.PermissionBits());
  SetInfo(pdf);
  pdf.SaveToFile(FileName);
}

bool TPDFFileProperties::Linearize(const String& FileName) const
{
  if (!(Options & poLinearized)) return false;
  const String temp = MakeTempFileName(u".pdf");
  TxPDF pdf;
  const String password = FEncrypt.IsEncrypt ? FEncrypt.OwnerPassword() : String();
  if (pdf.LinearizeFile(FileName, password, temp) == 1 && MoveFileOver(temp, FileName)) return true;
  RemoveFile(temp);
  return false;
}

void TPDFViewProperties::UpdateDocument(TxPDF& Pdf) const
{
  Pdf.SetPageMode(PageMode);
  Pdf.SetPageLayout(PageLayout);
  if (PageZoom == pzmDefault)
    Pdf.RemoveOpenAction();
  else
    Pdf.SetOpenActionDestination(1, PDFZoomValue(PageZoom));
}

void TPDFViewProperties::UpdateDocument(const String& FileName) const
{
  TxPDF pdf;
  if (PageZoom != pzmDefault) {
    if (pdf.LoadFromFile(FileName, u"") != 1) return;
    UpdateDocument(pdf);
    pdf.SaveToFile(FileName);
    return;
  }
  const int handle = pdf.DAOpenFile(FileName, u"");
  if (!handle) return;
  pdf.DASetPageMode(handle, PageMode);
  pdf.DASetPageLayout(handle, PageLayout);
  pdf.DAAppendFile(handle);
  pdf.DACloseFile(handle);
}

}  // namespace qvx
