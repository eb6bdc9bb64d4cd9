#pragma once
// Streaming XML reader for large, machine-written XML parts (sheets, shared
// strings, document bodies): one event at a time (start tag with attributes,
// end tag, text run) from a fixed 256 KB window refilled from the stream, no
// tree. It checks no well-formedness beyond what the events need and knows no
// DTD: nothing is ever expanded but character references and the predefined
// entity names. Comments and declarations come as start tags named "!--" or
// "!DOCTYPE".
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "html/base/htFastString.h"
#include "html/xml/htXMLNode.h"

namespace html {

enum THtSAXEventType { seTagStart, seTagEnd, seText };

class THtSAXXMLParser {
public:
  // True continues ExtractText.
  using THtTextCallback = std::function<bool(THtSAXXMLParser& Sender, TFastString& AText)>;

  static constexpr std::size_t kWindowSize = 0x40000;
  // Work units an event costs (its tag or text and attributes made anew),
  // charged kEventBatch events at a time.
  static constexpr std::uint64_t kUnitsPerEvent = 16;
  static constexpr std::uint64_t kEventBatch = 4096;

  // The stream stays the caller's. A byte-order mark overrides AEncoding;
  // UTF-16 input (by its mark, or heUTF16) is converted to UTF-8 first.
  THtSAXXMLParser(qvx::TStream& ASourceStream, THtmlEncoding AEncoding);
  static std::unique_ptr<THtSAXXMLParser> CreateFromFile(const String& AFileName, THtmlEncoding AEncoding);
  THtSAXXMLParser(const THtSAXXMLParser&) = delete;
  THtSAXXMLParser& operator=(const THtSAXXMLParser&) = delete;

  // The next event; false at the end of the data.
  bool Next();
  // An attribute of the current start tag (found by binary search); empty when absent.
  String GetAttr(StringView AttrName) const;
  // Reads past the end of the element whose start was just read.
  void SkipLevel();
  // Byte offset of the reading position.
  std::int64_t Position() const { return FBufPosition + static_cast<std::int64_t>(FBufStart); }
  // Appends the text of the rest of the document: paragraph-like elements
  // (names beginning with "p", "td", "div", "li") are set apart by CR, the
  // content of "head" elements is left out, leading whitespace of a run
  // shrinks to one character. AOnText, when set, is called after each run.
  void ExtractText(TFastString& FS, const THtTextCallback& AOnText);

  const String& Tag() const { return FTag; }
  const String& TagNS() const { return FTagNS; }
  // Case-sensitive, sorted by name; a repeated name reads as its last value.
  const THtAttributes& Attributes() const { return FAttributes; }
  const String& Text() const { return FText; }
  THtSAXEventType EventType() const { return FLastEvent; }

  // Element depth: +1 at a start tag, -1 at an end tag.
  int Level = 0;

private:
  THtSAXXMLParser(std::unique_ptr<qvx::TStream> AOwnStream, THtmlEncoding AEncoding);
  void Start(THtmlEncoding AEncoding);
  void ConvertUTF16(int ACodePage);
  std::size_t Refill();
  // The byte at FBufStart + offset; -1 past the end of the data.
  int Peek(std::size_t offset);
  void SkipBlanks();
  // Reads up to the first byte stop accepts (or the end) and appends the
  // decoded text; with references, "&..." references are resolved on the way.
  template <class TStop>
  void ReadRun(String& out, bool references, TStop stop);
  void ResolveReference(String& out);
  void AppendDecoded(String& out, std::string_view bytes) const;
  void ReadStartTag();
  void ReadEndTag();
  void ApplyDeclaration();

  std::unique_ptr<qvx::TStream> FOwnStream;
  qvx::TStream* FStream;
  THtmlEncoding FEncoding = heDefault;
  int FCodePage = 0;
  bool FDeclarationApplied = false;
  String FTag;
  String FTagNS;
  THtAttributes FAttributes{true};
  String FText;
  std::vector<char> FBuf;
  std::size_t FBufStart = 0;
  std::size_t FBufEnd = 0;
  std::int64_t FBufPosition = 0;
  THtSAXEventType FLastEvent = seTagEnd;
  RawByteString FRaw;  // bytes of the run being read, not yet decoded
  std::uint64_t FUncharged = 0;  // events not yet charged
};

}  // namespace html
