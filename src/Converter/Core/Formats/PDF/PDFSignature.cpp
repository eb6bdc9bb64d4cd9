#include "Converter/Core/Formats/PDF/PDFSignature.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <memory>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFObjects.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

namespace {

// A PKCS#12 file holds a key and a few certificates: a few kilobytes.
constexpr std::int64_t kMaxCertificateFileSize = 1 << 20;
// Bytes kept free beyond a trial signature's size: the final one differs only
// in the signature value of an elliptic-curve key and in the time's encoding.
constexpr std::size_t kSignatureSlack = 64;
// The /ByteRange placeholder: wide enough for the offsets of any file below 10 GB.
constexpr long long kByteRangePlaceholder = 9999999999LL;
// Signature field flags: print (4) and locked (128); the field has no appearance.
constexpr int kSignatureFieldFlags = 132;
// /SigFlags: the document has signatures and is to be changed by appending only.
constexpr int kSigFlags = 3;

struct TOpenSslFree {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
template <class T>
using TOpenSslPtr = std::unique_ptr<T, TOpenSslFree>;

// The certificate password as OpenSSL takes it, wiped when it goes.
class TSecretText {
public:
  explicit TSecretText(const String& text) : FBytes(StringToUtf8(text)) {}
  ~TSecretText() { OPENSSL_cleanse(FBytes.data(), FBytes.size()); }
  TSecretText(const TSecretText&) = delete;
  TSecretText& operator=(const TSecretText&) = delete;
  const char* c_str() const { return FBytes.c_str(); }
  bool empty() const { return FBytes.empty(); }

private:
  std::string FBytes;
};

class TSigner {
public:
  // 0 or the toolkit's error code.
  int Load(const String& fileName, const String& password)
  {
    const int error = Read(fileName, password);
    // Nothing of a failure stays queued for whoever asks OpenSSL next.
    ERR_clear_error();
    return error;
  }

  // DER of a detached CMS signature over the parts, one after the other; empty on failure.
  std::string Sign(std::initializer_list<std::string_view> parts) const
  {
    std::string der;
    TOpenSslPtr<BIO> data(BIO_new(BIO_s_mem()));
    if (data && WriteParts(*data, parts)) {
      TOpenSslPtr<CMS_ContentInfo> cms(
          CMS_sign(FCertificate.get(), FKey.get(), FChain.get(), data.get(), CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP));
      const int size = cms ? i2d_CMS_ContentInfo(cms.get(), nullptr) : 0;
      if (size > 0) {
        der.resize(static_cast<std::size_t>(size));
        auto* out = reinterpret_cast<unsigned char*>(der.data());
        if (i2d_CMS_ContentInfo(cms.get(), &out) != size) der.clear();
      }
    }
    ERR_clear_error();
    return der;
  }

private:
  int Read(const String& fileName, const String& password)
  {
    if (!FileExists(fileName)) return pdfErrFileNotFound;
    const RawByteString bytes = ReadFileHead(fileName, kMaxCertificateFileSize + 1);
    if (bytes.empty() || static_cast<std::int64_t>(bytes.size()) > kMaxCertificateFileSize) return pdfErrOpenInput;
    auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const TOpenSslPtr<PKCS12> p12(d2i_PKCS12(nullptr, &in, static_cast<long>(bytes.size())));
    if (!p12) return pdfErrOpenInput;
    const TSecretText secret(password);
    // An empty password may have been written as none at all.
    const bool macOk = !PKCS12_mac_present(p12.get()) || PKCS12_verify_mac(p12.get(), secret.c_str(), -1) ||
                       (secret.empty() && PKCS12_verify_mac(p12.get(), nullptr, 0));
    if (!macOk) return pdfErrPassword;
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (!PKCS12_parse(p12.get(), secret.c_str(), &key, &certificate, &chain)) return pdfErrOpenInput;
    FKey.reset(key);
    FCertificate.reset(certificate);
    FChain.reset(chain);
    return FKey && FCertificate && X509_check_private_key(FCertificate.get(), FKey.get()) == 1 ? 0 : pdfErrOpenInput;
  }

  static bool WriteParts(BIO& bio, std::initializer_list<std::string_view> parts)
  {
    constexpr std::size_t kChunk = 1 << 30;  // BIO_write takes an int
    for (std::string_view part : parts)
      for (std::size_t at = 0; at < part.size(); at += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, part.size() - at));
        if (BIO_write(&bio, part.data() + at, n) != n) return false;
      }
    return true;
  }

  TOpenSslPtr<EVP_PKEY> FKey;
  TOpenSslPtr<X509> FCertificate;
  TOpenSslPtr<STACK_OF(X509)> FChain;
};

// "D:20240604102030Z"
std::string PdfDateNow()
{
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
  return text;
}

// The array under key, made (direct) when the key holds anything else.
QPDFObjectHandle ArrayAt(QPDFObjectHandle dictionary, const std::string& key)
{
  QPDFObjectHandle array = dictionary.getKey(key);
  if (array.isArray()) return array;
  array = QPDFObjectHandle::newArray();
  dictionary.replaceKey(key, array);
  return array;
}

// The signature dictionary with its placeholders, in an invisible field on page 1.
QPDFObjectHandle AddSignatureField(QPDF& pdf, const TPdfSignature& signature, std::size_t reserve)
{
  QPDFObjectHandle sig = QPDFObjectHandle::newDictionary();
  sig.replaceKey("/Type", QPDFObjectHandle::newName("/Sig"));
  sig.replaceKey("/Filter", QPDFObjectHandle::newName("/Adobe.PPKLite"));
  sig.replaceKey("/SubFilter", QPDFObjectHandle::newName("/adbe.pkcs7.detached"));
  QPDFObjectHandle range = QPDFObjectHandle::newArray();
  range.appendItem(QPDFObjectHandle::newInteger(0));
  for (int i = 0; i < 3; ++i) range.appendItem(QPDFObjectHandle::newInteger(kByteRangePlaceholder));
  sig.replaceKey("/ByteRange", range);
  sig.replaceKey("/Contents", QPDFObjectHandle::newString(std::string(reserve, '\0')));
  sig.replaceKey("/M", QPDFObjectHandle::newString(PdfDateNow()));
  const std::pair<const char*, const String*> texts[] = {
      {"/Reason", &signature.Reason}, {"/Location", &signature.Location}, {"/ContactInfo", &signature.Contact}};
  for (const auto& [key, text] : texts)
    if (!text->empty()) sig.replaceKey(key, PdfTextString(*text));
  sig = pdf.makeIndirectObject(sig);

  QPDFObjectHandle field = QPDFObjectHandle::newDictionary();
  field.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
  field.replaceKey("/T", PdfTextString(signature.FieldName));
  field.replaceKey("/V", sig);
  field.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
  field.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
  field.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 0, 0)));
  field.replaceKey("/F", QPDFObjectHandle::newInteger(kSignatureFieldFlags));
  field = pdf.makeIndirectObject(field);
  const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  if (!pages.empty()) {
    QPDFObjectHandle page = QPDFPageObjectHelper(pages.front()).getObjectHandle();
    field.replaceKey("/P", page);
    ArrayAt(page, "/Annots").appendItem(field);
  }

  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle form = root.getKey("/AcroForm");
  if (!form.isDictionary()) {
    form = QPDFObjectHandle::newDictionary();
    root.replaceKey("/AcroForm", form);
  }
  ArrayAt(form, "/Fields").appendItem(field);
  QPDFObjectHandle flags = form.getKey("/SigFlags");
  form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger((flags.isInteger() ? flags.getIntValue() : 0) | kSigFlags));
  return sig;
}

void PutHex(std::string& file, std::size_t at, std::string_view bytes)
{
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    file[at++] = kDigits[b >> 4];
    file[at++] = kDigits[b & 15];
  }
}

// Fills the placeholders of the written file: the byte ranges around the
// /Contents string, then the signature over them. False when the file does
// not have the shape qpdf was asked for.
bool FillSignature(std::string& file, std::size_t offset, std::size_t reserve, const TSigner& signer)
{
  TSignatureSpans spans;
  if (!FindSignatureSpans(file, offset, spans) || spans.ContentsEnd - spans.ContentsBegin != 2 * reserve + 2)
    return false;
  const std::size_t after = file.size() - spans.ContentsEnd;
  std::string range = "[0 " + std::to_string(spans.ContentsBegin) + " " + std::to_string(spans.ContentsEnd) + " " +
                      std::to_string(after);
  const std::size_t width = spans.ByteRangeEnd - spans.ByteRangeBegin;
  if (range.size() + 1 > width) return false;
  range.resize(width - 1, ' ');
  range += ']';
  file.replace(spans.ByteRangeBegin, width, range);
  const std::string_view whole(file);
  const std::string der =
      signer.Sign({whole.substr(0, spans.ContentsBegin), whole.substr(spans.ContentsEnd)});
  if (der.empty() || der.size() > reserve) return false;
  PutHex(file, spans.ContentsBegin + 1, der);
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) { return IsSpace(c) || std::strchr("()<>[]{}/%", c); }

// Walks the tokens of one dictionary as qpdf writes it.
struct TCursor {
  std::string_view Text;
  std::size_t Pos;

  void SkipSpace()
  {
    while (Pos < Text.size() && IsSpace(Text[Pos])) ++Pos;
  }
  bool At(std::string_view token) const { return Text.substr(Pos, token.size()) == token; }
  std::string_view Token()
  {
    const std::size_t begin = Pos;
    while (Pos < Text.size() && !IsDelimiter(Text[Pos])) ++Pos;
    return Text.substr(begin, Pos - begin);
  }
  bool SkipPast(char close)
  {
    const std::size_t end = Text.find(close, Pos);
    if (end == std::string_view::npos) return false;
    Pos = end + 1;
    return true;
  }
  // A literal string: balanced parentheses, a backslash escapes the next byte.
  bool SkipLiteral()
  {
    int depth = 0;
    for (; Pos < Text.size(); ++Pos) {
      const char c = Text[Pos];
      if (c == '\\')
        ++Pos;
      else if (c == '(')
        ++depth;
      else if (c == ')' && --depth == 0) {
        ++Pos;
        return true;
      }
    }
    return false;
  }
  // One direct value: a string, a name, a number or an array of numbers.
  bool SkipValue()
  {
    if (Pos >= Text.size()) return false;
    switch (Text[Pos]) {
      case '(': return SkipLiteral();
      case '<': return !At("<<") && SkipPast('>');
      case '[': return SkipPast(']');
      case '/': ++Pos; Token(); return true;
      default: return !Token().empty();
    }
  }
};

}  // namespace

bool FindSignatureSpans(std::string_view file, std::size_t offset, TSignatureSpans& spans)
{
  if (offset >= file.size()) return false;
  TCursor cursor{file, offset};
  // "12 0 obj <<"
  for (const bool keyword : {false, false, true}) {
    cursor.SkipSpace();
    const std::string_view token = cursor.Token();
    if (token.empty() || (keyword && token != "obj")) return false;
  }
  cursor.SkipSpace();
  if (!cursor.At("<<")) return false;
  cursor.Pos += 2;
  bool range = false, contents = false;
  for (;;) {
    cursor.SkipSpace();
    if (cursor.At(">>")) return range && contents;
    if (!cursor.At("/")) return false;
    ++cursor.Pos;
    const std::string_view key = cursor.Token();
    cursor.SkipSpace();
    const std::size_t begin = cursor.Pos;
    if (!cursor.SkipValue()) return false;
    if (key == "ByteRange" && file[begin] == '[') {
      spans.ByteRangeBegin = begin;
      spans.ByteRangeEnd = cursor.Pos;
      range = true;
    } else if (key == "Contents" && file[begin] == '<') {
      spans.ContentsBegin = begin;
      spans.ContentsEnd = cursor.Pos;
      contents = true;
    }
  }
}

int SignPdfDocument(QPDF& pdf, const TPdfSignature& signature, std::string& output)
{
  TSigner signer;
  if (const int error = signer.Load(signature.CertificateFile, signature.Password)) return error;
  // A signature over nothing is as large as the real one, but for a few bytes.
  const std::string trial = signer.Sign({});
  if (trial.empty()) return pdfErrOpenInput;
  const std::size_t reserve = trial.size() + kSignatureSlack;
  QPDFObjectHandle sig = AddSignatureField(pdf, signature, reserve);

  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // A linearized file stays so: the placeholders keep their width when filled.
  writer.setLinearization(pdf.isLinearized());
  writer.write();
  const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  output.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  const auto written = writer.getWrittenXRefTable();
  const auto entry = written.find(writer.getRenumberedObjGen(sig.getObjGen()));
  // qpdf writes a signature dictionary as an object of its own, outside object streams.
  if (entry == written.end() || entry->second.getType() != 1 ||
      !FillSignature(output, static_cast<std::size_t>(entry->second.getOffset()), reserve, signer)) {
    output.clear();
    return pdfErrDamaged;
  }
  return 0;
}

}  // namespace qvx
