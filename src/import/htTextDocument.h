#pragma once
// The importers of documents that are text already: HTML pages (shown as
// they are), plain text and configuration files (shown as pre-wrapped text)
// and Markdown (rendered by TMDParser). TTextDocument reads its stream in
// chunks through one decoder; the CSV importer parses those chunks as a
// sliding window.
#include <cstddef>
#include <memory>
#include <string_view>

#include "Common/xTextDecoder.h"
#include "import/base/htOfficeDocument.h"

namespace html {

// The code page of text bytes: a byte-order mark names it (MarkLength is
// then its length, else 0), else UTF-16 when its zero bytes say so
// (qvx::DetectUTF16ByZeros), else UTF-8 when the bytes hold well-formed
// multi-byte UTF-8 and nothing malformed (IsUTF8Text), else the fallback
// code page (the locale's, set at start-up).
int DetectTextCodePage(std::string_view Bytes, std::size_t& MarkLength);

// An HTML page as it is: decoded by its byte-order mark, else by the charset
// its meta element names in the first 1,000 bytes, else as DetectTextCodePage.
class THTMLContainer : public THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"THTMLContainer";
  String ClassName() const override { return kClassName; }
  bool OpenContainer() override;
  String GetStyle() override { return u"body {background: white}"; }
  bool IsPaged() override { return false; }
  bool IsPlainMarkup() override { return true; }
};

// Plain text in a pre-wrapped block. The text is decoded chunk by chunk
// (kChunkSize bytes) through one decoder, so no character is cut between
// chunks; the first chunk decides the code page unless Encoding is set
// before loading. At most kTextLimit characters are shown, then a
// qvx::kShortened line.
class TTextDocument : public THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"TTextDocument";
  static constexpr std::size_t kChunkSize = 512000;
  static constexpr std::size_t kTextLimit = std::size_t{16} << 20;
  static bool SupportsTextMode() { return true; }

  String ClassName() const override { return kClassName; }
  bool OpenContainer() override;
  // Built once: the pre-wrapped text (light on a dark background with DarkTheme).
  String GetHTML() override;
  // The decoded text itself.
  String GetText(const THtTextCallback& onText) override;
  String GetStyle() override;
  bool IsPaged() override { return false; }
  bool IsPlainMarkup() override { return true; }

  // Decodes the rest of the stream after Text, up to kTextLimit characters.
  void ReadAll();
  // Reads as many bytes as Text holds characters from Start (0-based) on and
  // decodes them into Text from Start; false when no byte came (Text is then
  // cut at Start).
  bool ReadChunk(std::size_t Start);
  // Decodes the bytes of the read buffer into Text from Start.
  void DecodeChunk(std::size_t Start);

  // The code page of the stream; 0: detected from the first chunk.
  int Encoding = 0;
  // The characters decoded so far (for the CSV importer, its window).
  String Text;
  // Text stops at kTextLimit (or the CSV importer at its row limit).
  bool Shortened = false;

protected:
  bool EndReached() const { return FEndReached; }

private:
  RawByteString FBuffer;  // the bytes of the last read
  bool FEndReached = false;
  std::int64_t FResumePosition = 0;
  std::unique_ptr<qvx::TTextDecoder> FDecoder;  // none until a first byte was read
};

// Markdown rendered as HTML, decoded as TTextDocument decodes text.
class TMarkDownDocument : public THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"TMarkDownDocument";
  String ClassName() const override { return kClassName; }
  bool OpenContainer() override;
  String GetStyle() override;
  bool IsPaged() override { return false; }
  bool IsPlainMarkup() override { return true; }
};

}  // namespace html
