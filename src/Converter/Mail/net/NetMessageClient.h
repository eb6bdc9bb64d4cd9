#pragma once
// Writes a message as an EML file: the header block, then the body or the
// parts between their boundaries, with their transfer encodings. An EML file
// is no SMTP stream: lines are not dot-stuffed and no "." line ends it.
#include "Common/xStreams.h"
#include "Converter/Mail/net/NetMessage.h"

namespace qvx {

class TNetMessageClient {
public:
  // Past limit bytes the writing stops with EIdException.
  TNetMessageClient(TStream& stream, std::int64_t limit) : FStream(stream), FLimit(limit) {}

  void SendMsg(TNetMessage& message, bool headersOnly);

private:
  void WriteMessageHeader(TNetMessage& message);
  void WriteMessageBody(TNetMessage& message);
  void WritePart(TNetMessage& message, int index, char16_t encoding, StringView charset);
  void WriteTextPart(TNetText& part, char16_t encoding, StringView charset);
  void WriteAttachment(TNetAttachmentMemory& part, char16_t encoding, StringView charset);
  // Content-Type, Content-Transfer-Encoding, Content-Disposition, Content-ID,
  // Content-Description, the extra headers and the empty line.
  void WritePartHeader(const TNetMessagePart& part, char16_t encoding, StringView charset);
  // The bytes in a transfer encoding; raw lines for any other encoding.
  void WriteContent(std::string_view bytes, StringView transfer);
  // The line, then, with a name, ";" and a tab-indented param="name" line.
  void WriteWithName(StringView line, StringView param, StringView name);
  void WriteLine(std::string_view line);
  void WriteText(StringView line);

  TStream& FStream;
  std::int64_t FLimit;
  std::int64_t FWritten = 0;
};

}  // namespace qvx
