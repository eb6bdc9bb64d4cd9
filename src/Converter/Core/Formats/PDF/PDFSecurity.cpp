#include "Converter/Core/Formats/PDF/PDFSecurity.h"

#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

int EncryptionError(const TPdfEncryption& encryption)
{
  if (encryption.Strength < 0 || encryption.Strength > 3) return pdfErrStrength;
  if (encryption.Permissions & ~pdfPermAll) return pdfErrPermissions;
  return 0;
}

void ApplyEncryption(QPDFWriter& writer, const TPdfEncryption& encryption)
{
  const int p = encryption.Permissions;
  const auto allowed = [p](int bit) { return (p & bit) != 0; };
  const char* user = encryption.User.c_str();
  const char* owner = encryption.Owner.c_str();
  if (encryption.Strength == 0) {
    writer.setR2EncryptionParametersInsecure(user, owner, allowed(pdfPermPrint), allowed(pdfPermModify),
                                             allowed(pdfPermCopy), allowed(pdfPermAnnotate));
    return;
  }
  const qpdf_r3_print_e print = !allowed(pdfPermPrint)       ? qpdf_r3p_none
                                : allowed(pdfPermPrintFull) ? qpdf_r3p_full
                                                            : qpdf_r3p_low;
  const bool access = allowed(pdfPermAccessibility), copy = allowed(pdfPermCopy), assemble = allowed(pdfPermAssemble),
             annotate = allowed(pdfPermAnnotate), fill = allowed(pdfPermFillForms), modify = allowed(pdfPermModify);
  switch (encryption.Strength) {
    case 1:
      writer.setR3EncryptionParametersInsecure(user, owner, access, copy, assemble, annotate, fill, modify, print);
      break;
    case 2:
      writer.setR4EncryptionParametersInsecure(user, owner, access, copy, assemble, annotate, fill, modify, print, true,
                                               true);
      break;
    default:
      writer.setR6EncryptionParameters(user, owner, access, copy, assemble, annotate, fill, modify, print, true);
      break;
  }
}

}  // namespace qvx
