#pragma once
// The header field list with mail decoding and encoding: RFC 2047 encoded
// words, raw 8-bit text, RFC 2231/5987 extended parameters and address lists.
#include "Converter/Mail/mime/mpEmailAddress.h"
#include "Converter/Mail/mime/mpHeaderFieldList.h"

namespace qvx {

// Content transfer encodings.
enum TMpEncodeMethod { cmNone, cmQuotedPrintable, cmBase64, cmUUEncode, cm8Bit };

// The bytes of header text: lines read from a message hold one byte per code
// unit; text with code units above 0xFF was put in as text and gives UTF-8.
RawByteString HeaderTextToBytes(StringView text);

// Raw 8-bit text: its declared charset when it decodes cleanly, else the
// detected charset, else UTF-8 when valid or the fallback code page.
String DecodeRawHeaderText(std::string_view bytes, std::string_view charset);
// Text whose charset is not declared: detection, then the fallback.
String DetectAndDecodeText(std::string_view bytes);
// Encoded words of a text without a declared charset, as UTF-8.
RawByteString DecodeEncodedWords(StringView text);

// The preferred transfer encoding of bytes for a line width.
TMpEncodeMethod PreferredEncoding(std::string_view bytes, bool allowEsc, int lineWidth);

class TMpRfc5987HeaderEncoder {
public:
  virtual ~TMpRfc5987HeaderEncoder() = default;
  String CharSet;
  String Language;

  // charset in/out: used when the value names none; gets the one it names.
  String Decode(StringView value, String* charset = nullptr);
  String Encode(StringView charset, StringView language, StringView value);

protected:
  virtual bool ParseExtendedValue(StringView text, String& value);
  virtual String FormatExtendedValue(StringView value) const;
};

class TMpMailHeaderFieldList : public TMpHeaderFieldList {
public:
  TMpMailHeaderFieldList(StringView charset, int charsPerLine, TMpEncodeMethod encoding);

  String CharSet;
  TMpEncodeMethod Encoding;

  StringView GetQuoteChars() const override;

  using TMpHeaderFieldList::GetFieldValue;
  String GetFieldValue(int field) const override;
  String GetDecodedFieldValue(int field) const;
  String GetDecodedFieldValue(StringView name) const { return GetDecodedFieldValue(GetFieldIndex(name)); }
  String GetDecodedEmail(int field) const;
  String GetDecodedEmail(StringView name) const { return GetDecodedEmail(GetFieldIndex(name)); }
  TMpEmailAddressItem GetDecodedEmailItem(int field) const;
  TMpEmailAddressItem GetDecodedEmailItem(StringView name) const { return GetDecodedEmailItem(GetFieldIndex(name)); }
  void GetDecodedEmailList(int field, TMpEmailAddressList& list) const;
  void GetDecodedEmailList(StringView name, TMpEmailAddressList& list) const
  {
    GetDecodedEmailList(GetFieldIndex(name), list);
  }
  // An item ending in "*" is an extended item; charset in/out carries its
  // charset on to later continuation segments.
  String GetDecodedFieldValueItem(StringView value, StringView itemName, String* charset = nullptr);

  static String DecodeField(StringView value, StringView charset);
  // The address split from the raw text, then its name and address decoded.
  static TMpEmailAddressItem DecodeEmailItem(StringView fullAddress, StringView charset);
  static String DecodeEmail(StringView fullAddress, StringView charset);
  static String EncodeField(StringView value, StringView charset, int charsPerLine, TMpEncodeMethod encoding);
  static String EncodeEmail(StringView fullAddress, StringView charset, int charsPerLine,
                            TMpEncodeMethod encoding);

  void AddEncodedField(StringView name, StringView value);
  void AddEncodedEmail(StringView name, StringView fullAddress);
  void AddEncodedEmailList(StringView name, const TMpEmailAddressList& list);
  void AddEncodedFieldItem(int field, StringView itemName, StringView value);
  void AddEncodedFieldItem(StringView name, StringView itemName, StringView value)
  {
    AddEncodedFieldItem(GetFieldIndex(name), itemName, value);
  }

private:
  // The value with its folds (CR LF) kept, for decoding.
  String FoldedFieldValue(int field) const;
  // Inserts the CR LF separated lines of text at index, later ones after a TAB.
  void InsertTextLines(int index, StringView text, bool tabFirst);

  bool FIsRfc5987 = false;
};

}  // namespace qvx
