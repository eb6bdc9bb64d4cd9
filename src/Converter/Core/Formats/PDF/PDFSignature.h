#pragma once
// Signing a PDF with a PKCS#12 certificate: a detached CMS signature
// (adbe.pkcs7.detached) in an invisible signature field. qpdf writes the whole
// document with placeholders for /ByteRange and /Contents, which are filled in
// the written bytes afterwards.
#include <string>
#include <string_view>

#include "Common/xTypes.h"

class QPDF;

namespace qvx {

// What goes into the signature; empty texts are left out of the dictionary.
struct TPdfSignature {
  String CertificateFile;  // PKCS#12
  String Password;         // of the certificate file; never stored or shown
  String FieldName;
  String Reason;
  String Location;
  String Contact;
};

// Adds the signature field to the document and writes it, signed, into output.
// 0 on success, else the toolkit's error code: the certificate file missing
// (file not found), unreadable (could not open input) or its password wrong
// (invalid password).
int SignPdfDocument(QPDF& pdf, const TPdfSignature& signature, std::string& output);

// Where the written signature dictionary keeps its values: the /ByteRange array
// and the /Contents string, each from its opening to past its closing bracket.
struct TSignatureSpans {
  std::size_t ByteRangeBegin = 0, ByteRangeEnd = 0;
  std::size_t ContentsBegin = 0, ContentsEnd = 0;
};
// Reads the dictionary that starts at the object at offset (as qpdf writes it:
// direct values only). False when either value is missing or the shape differs.
bool FindSignatureSpans(std::string_view file, std::size_t offset, TSignatureSpans& spans);

}  // namespace qvx
