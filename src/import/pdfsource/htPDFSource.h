#pragma once
// The PDF importer's file layer over qpdf: cross-reference sections (repaired
// when broken), object streams, the standard security handler and the general
// stream filters. Objects are handed on as PDF text, which the importer's own
// object reader parses, so no qpdf type crosses this header (it is C++17).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace html {

enum class TPDFOpenResult {
  Opened,
  PasswordNeeded,  // encrypted and the password given does not open it
  Unsupported,     // encrypted by a handler or method qpdf does not know
  Unreadable,      // not a PDF qpdf can read or repair
};

class TPDFSource {
public:
  // Called with the count of bytes the filters made, every 64 KiB as they
  // are made and once for the rest; it may raise to stop decoding, and its
  // exception leaves DecodeStream and StreamData as it was raised.
  using TDecodeCharge = std::function<void(std::size_t Bytes)>;

  TPDFSource();
  ~TPDFSource();
  TPDFSource(const TPDFSource&) = delete;
  TPDFSource& operator=(const TPDFSource&) = delete;

  // The bytes must outlive the source (qpdf reads them in place).
  TPDFOpenResult Open(const std::string& Bytes, const std::string& Password);
  bool Encrypted() const;

  // The trailer dictionary as PDF text; empty before a successful Open.
  std::string TrailerText() const;
  // The object numbers the cross-reference sections know, ascending.
  std::vector<int> ObjectNumbers() const;
  // The object's value as PDF text (references stay "n g R"; strings are
  // decrypted); for a stream its dictionary. False for an absent object.
  bool ObjectText(int Number, std::string& Text, int& Generation, bool& IsStream) const;
  // A stream's data, decrypted and decoded (see DecodeStream), and the size
  // of its raw (encoded) data; false when the object is no stream.
  bool StreamData(int Number, std::size_t MaxSize, std::string& Data, std::size_t& RawSize,
                  const TDecodeCharge& Charge = {}) const;

  // Runs Raw through the general filters named by the dictionary's "Filter"
  // with their "DecodeParms" (Flate, LZW, ASCII85, ASCIIHex, RunLength,
  // predictors). A chain that ends in an image filter (DCT, JPX, CCITTFax,
  // JBIG2) is decoded up to it, that filter's bytes are answered. Output stops
  // at MaxSize bytes. Raw comes back unchanged when no filter applies and
  // empty when a filter fails. Charge (when set) pays for the bytes made.
  static std::string DecodeStream(const std::string& DictText, const std::string& Raw, std::size_t MaxSize,
                                  const TDecodeCharge& Charge = {});

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace html
