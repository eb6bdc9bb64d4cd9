#pragma once
// Encryption settings for qpdf's writer: strength and permission bits.
#include <string>

#include <qpdf/QPDFWriter.hh>

namespace qvx {

// Permission bits as the PDF standard numbers them (user access permissions).
enum : int {
  pdfPermPrint = 1 << 2,
  pdfPermModify = 1 << 3,
  pdfPermCopy = 1 << 4,
  pdfPermAnnotate = 1 << 5,
  pdfPermFillForms = 1 << 8,
  pdfPermAccessibility = 1 << 9,
  pdfPermAssemble = 1 << 10,
  pdfPermPrintFull = 1 << 11,
  pdfPermAll = pdfPermPrint | pdfPermModify | pdfPermCopy | pdfPermAnnotate | pdfPermFillForms |
               pdfPermAccessibility | pdfPermAssemble | pdfPermPrintFull,
};

// Strength 0 40-bit RC4, 1 128-bit RC4, 2 AES-128, 3 AES-256.
struct TPdfEncryption {
  std::string Owner;
  std::string User;
  int Strength = 0;
  int Permissions = 0;
};

// 0 when qpdf can write it, else the toolkit's error code (strength, permissions).
int EncryptionError(const TPdfEncryption& encryption);
// Sets the writer up to encrypt; the settings must have passed EncryptionError.
void ApplyEncryption(QPDFWriter& writer, const TPdfEncryption& encryption);

}  // namespace qvx
