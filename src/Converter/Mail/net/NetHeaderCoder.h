#pragma once
// RFC 2047 encoded words of the header block being written, the charset
// coders that give a header text its bytes, and the header forms of addresses.
#include <memory>
#include <vector>

#include "Common/xException.h"
#include "Converter/Mail/net/NetEMailAddress.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EIdHeaderEncodeError, Exception);

// Gives a header text the bytes of a charset.
class TNetHeaderCoder {
public:
  virtual ~TNetHeaderCoder() = default;
  virtual bool CanHandle(StringView charset) const = 0;
  // False when the charset cannot hold every character of the text.
  virtual bool Encode(StringView charset, StringView text, RawByteString& bytes) const = 0;
};

// Searched from the last registered coder to the first.
class TNetHeaderCoderList {
public:
  void Register(std::unique_ptr<TNetHeaderCoder> coder) { FCoders.push_back(std::move(coder)); }
  const TNetHeaderCoder* ByCharSet(StringView charset) const;

private:
  std::vector<std::unique_ptr<TNetHeaderCoder>> FCoders;
};

// The registry, made on first use with the one-byte coder and the coder of
// the charsets iconv knows (asked first).
const TNetHeaderCoderList& HeaderCoders();

// The text's bytes in the charset; false when the charset cannot hold all of
// it. A charset no coder serves raises EIdHeaderEncodeError.
bool HeaderTextToCharsetBytes(StringView charset, StringView text, RawByteString& bytes);

// The text with its words that need it ("=" too when the text already holds
// an encoded word; the characters of specials too) as encoded words of the
// letter "B" or "Q", each at most 75 characters, runs of such words (with the
// blanks between them) as one. Text the charset cannot hold is written in
// UTF-8. Encoded words break between whole characters only.
String EncodeHeaderWords(StringView text, StringView specials, char16_t encoding, StringView charset);
// The text with its encoded words decoded.
String DecodeHeaderWords(StringView text);

// "name" <address> (encoded words for a name that is not printable ASCII),
// the bare address without a name.
String FormatHeaderAddress(const TNetEMailAddressItem& item, char16_t encoding, StringView charset,
                           bool useAddressAsName);
String FormatHeaderAddressList(const TNetEMailAddressList& list, char16_t encoding, StringView charset,
                               bool useAddressAsName);

}  // namespace qvx
