#pragma once
// Base64 (RFC 4648 alphabet) and hexadecimal digits: the byte codecs every
// reader and writer shares.
#include <string>
#include <string_view>

#include "Common/xTypes.h"

namespace qvx {

// The value of a hexadecimal digit, -1 for any other character.
int HexDigitValue(char16_t c);
// The value of a base64 character, -1 for any other character (padding included).
int Base64Value(char16_t c);

// Decodes base64 leniently, as RFC 2045 asks of mail: characters outside the
// alphabet are skipped, so decoding never fails. Feed it piece by piece.
class TBase64Decoder {
public:
  // Appends the bytes completed by text to out.
  void Add(std::string_view text, RawByteString& out);

private:
  unsigned FBits = 0;
  int FCount = 0;
};

RawByteString DecodeBase64(std::string_view text);

// Appends the four characters of one group of 1 to 3 bytes ("=" pads).
void EncodeBase64Group(const unsigned char* bytes, std::size_t count, std::string& out);
// One unbroken line, 4 * ceil(n / 3) characters.
std::string EncodeBase64(std::string_view bytes);
// Lines of 76 characters separated by CR LF (none after the last), as MIME
// bodies and the platform encoder write them.
std::string EncodeBase64Lines(std::string_view bytes);

}  // namespace qvx
