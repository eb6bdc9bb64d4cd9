#pragma once
// A streaming, line-oriented decoder of one MIME entity (a MIME or S/MIME file):
// the top-level header, multipart boundaries, the transfer encodings of the
// parts and inline uuencoded and yEnc blocks, reported through events; and a
// collector that keeps the decoded parts in memory. Text inside the decoder is
// bytes; Unicode appears only in the decoded views.
#include <functional>
#include <memory>
#include <optional>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "Converter/Mail/mime/mpCodec.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EMimeDecodeError, Exception);

// A header line or value as one line. Folds lose their line break and keep
// their blank (RFC 5322); inside an encoded word a fold goes entirely, and
// white space between two encoded words goes (RFC 2047). Fold marks are CR, LF
// and the byte 0x01 that the decoder writes over the line break of a fold.
RawByteString UnfoldHeaderText(std::string_view text);

// Decodes how plain (not encoded-word) runs of a header become text.
using TPlainTextDecoder = std::function<String(std::string_view)>;
// RFC 2047: encoded words from their own charsets, plain runs by plainDecoder
// (default: UTF-8 when valid, else the fallback code page). lastCharset gets the
// charset of the last encoded word.
String DecodeHeaderWordsEx(std::string_view text, RawByteString* lastCharset,
                           const TPlainTextDecoder& plainDecoder = {});
String DecodeHeaderWords(std::string_view text);

// Facts of the top-level header.
struct TMimeHeaderFacts {
  RawByteString From, Dest, Cc, Subject, Date, ReturnPath, MimeVersion;
  RawByteString ContentType, Encoding, CharSet, Format, HeaderName, Disposition, FileName;
  RawByteString Boundary;  // "--" + the lower-cased boundary value
  int CodePage = 0;
  bool IsMultipart = false;
  bool BoundaryFound = false;
  bool EndOfMime = false;
};

// Facts of the current part; PartNumber 0 is the top level or the preamble.
struct TMimePartFacts {
  int PartNumber = 0;
  RawByteString ContentType, Encoding, Charset, Format, Name, FileName, Disposition, ContentID;
  RawByteString ApplicationType;  // the subtype after "application/"
  int CodePage = 0;
  bool IsTextpart = true;
};

class TMimeDecode {
public:
  using TNotify = std::function<void()>;
  using TDataEvent = std::function<void(const char* data, std::size_t count)>;
  using TNameEvent = std::function<void(const RawByteString& name)>;

  TMimeDecode();
  virtual ~TMimeDecode() = default;
  TMimeDecode(const TMimeDecode&) = delete;
  TMimeDecode& operator=(const TMimeDecode&) = delete;

  // Decodes from the stream's position to its end, raising the events.
  void DecodeStream(TStream& stream);
  void DecodeFile(const String& fileName);

  int DefaultCodePage() const { return FDefaultCodePage; }
  // An unknown code page raises EMimeDecodeError.
  void SetDefaultCodePage(int codePage);

  const TMimeHeaderFacts& Header() const { return FHeader; }
  const TMimePartFacts& Part() const { return FPart; }
  const TStringList& HeaderLines() const { return FHeaderLines; }
  int LengthHeader() const { return FLengthHeader; }
  // The line being handled (during the events).
  std::string_view CurrentLine() const { return FCurrentData; }
  bool IsEmbedded() const { return FIsEmbedded; }

  // Every decoded byte of a part body is written here when set (not owned).
  TStream* DestStream = nullptr;
  // Decode the lines of inline blocks even without an inline-line handler.
  bool InlineDecodeLine = false;

  TNotify OnHeaderBegin, OnHeaderLine, OnHeaderEnd, OnPartHeaderBegin, OnPartHeaderLine, OnPartHeaderEnd;
  TNotify OnPartBegin, OnPartEnd, OnMessageEnd;
  TDataEvent OnPartLine, OnInlineDecodeLine;
  TNameEvent OnInlineDecodeBegin, OnInlineDecodeEnd;

protected:
  virtual void TriggerHeaderBegin() { Raise(OnHeaderBegin); }
  virtual void TriggerHeaderLine() { Raise(OnHeaderLine); }
  virtual void TriggerHeaderEnd() { Raise(OnHeaderEnd); }
  virtual void TriggerPartHeaderBegin() { Raise(OnPartHeaderBegin); }
  virtual void TriggerPartHeaderLine() { Raise(OnPartHeaderLine); }
  virtual void TriggerPartHeaderEnd() { Raise(OnPartHeaderEnd); }
  virtual void TriggerPartBegin() { Raise(OnPartBegin); }
  virtual void TriggerPartLine(const char* data, std::size_t count);
  virtual void TriggerPartEnd() { Raise(OnPartEnd); }
  virtual void TriggerMessageEnd() { Raise(OnMessageEnd); }
  virtual void TriggerInlineDecodeBegin(const RawByteString& name);
  virtual void TriggerInlineDecodeLine(const char* data, std::size_t count);
  virtual void TriggerInlineDecodeEnd(const RawByteString& name);

  TMimeHeaderFacts FHeader;
  TMimePartFacts FPart;

private:
  enum TLineState { lsHeader, lsAwaitFirstBoundary, lsPartHeader, lsPartLine, lsBodyLine };

  static void Raise(const TNotify& event)
  {
    if (event) event();
  }
  void ResetForMessage();
  void ResetForPart();
  void HandleLine(std::string_view line);
  void ReadHeaderLine();
  void AwaitFirstBoundary();
  void ClosePart();
  void ReadPartHeaderLine();
  void EndPartHeader();
  void ReadPartLine();
  void ReadBodyLine();
  // Decodes the current line by the transfer encoding of the part or body.
  void DecodeByEncoding(bool inPart);
  void StartTransfer(const RawByteString& encoding);
  void EmitDecoded(const char* data, std::size_t count);
  bool CheckInlineBlock(std::string_view line);
  void FinishMessage();
  bool IsNestedBoundary(std::string_view lowerLine, bool allowClosing) const;
  int CodePageOf(std::string_view charset, bool acceptUnicode) const;

  int FDefaultCodePage;
  TStringList FHeaderLines;
  int FLengthHeader = 0;
  std::vector<RawByteString> FEmbeddedBoundary;
  std::string_view FCurrentData;
  RawByteString FScratch;  // decoded bytes of the current line
  std::optional<TTransferDecoder> FTransfer;  // none for the identity encodings
  TLineState FNext = lsHeader;
  int FLineNum = 0;
  bool FHeaderFlag = true;
  bool FPartOpened = false;
  bool FPartFirstLine = false;
  bool FPartHeaderBeginSignaled = false;
  bool FIsEmbedded = false;
  // Inline blocks.
  bool FUUProcessFlag = false;
  bool FProcessFlagYBegin = false;
  RawByteString FUUFilename;
  TTransferDecoder FInlineUU;
  std::int64_t FSizeFileY = 0;
  int FSizeBlocY = 0;
};

// Adds the decoded views of the header facts and, for a single-part message,
// gives its one part the facts of the top-level header.
class TMimeDecodeW : public TMimeDecode {
public:
  String FromW() const { return DecodeHeaderWords(FHeader.From); }
  String DestW() const { return DecodeHeaderWords(FHeader.Dest); }
  String CcW() const { return DecodeHeaderWords(FHeader.Cc); }
  String SubjectW() const { return DecodeHeaderWords(FHeader.Subject); }
  String DateW() const { return DecodeHeaderWords(FHeader.Date); }
  String ReturnPathW() const { return DecodeHeaderWords(FHeader.ReturnPath); }
  String ContentTypeW() const { return DecodeHeaderWords(FHeader.ContentType); }
  String EncodingW() const { return DecodeHeaderWords(FHeader.Encoding); }
  String CharsetW() const { return DecodeHeaderWords(FHeader.CharSet); }
  String FileNameW() const { return DecodeHeaderWords(FHeader.FileName); }
  String PartNameW() const { return DecodeHeaderWords(FPart.Name); }
  String PartFileNameW() const { return DecodeHeaderWords(FPart.FileName); }

protected:
  void TriggerPartBegin() override;
};

struct TPartInfo {
  RawByteString PContentType, PCharset, PApplType;
  String PName;
  RawByteString PEncoding, PDisposition, PContentId;
  String PFileName;
  std::unique_ptr<TMemoryStream> PartStream;
  std::int64_t PSize = 0;
  int PCodePage = 0;
  bool PIsTextpart = false;
};

// Keeps up to MaxParts decoded parts with their header facts.
class TMimeDecodeEx {
public:
  TMimeDecodeEx();

  void DecodeStreamEx(TStream& stream);
  void DecodeFileEx(const String& fileName);
  void Reset();

  TMimeDecodeW& DecodeW() { return FDecodeW; }
  int MaxParts = 10;
  bool SkipBlankParts = false;
  int TotParts() const { return FTotParts; }
  int DecParts() const { return FDecParts; }
  int TotHeaders() const { return FTotHeaders; }
  const RawByteString& HeaderCharset() const { return FHeaderCharset; }
  const std::vector<RawByteString>& HeaderLines() const { return FHeaderLines; }
  const TStringList& WideHeaders() const { return FWideHeaders; }
  // The kept parts are the first DecParts entries.
  const std::vector<TPartInfo>& PartInfos() const { return FPartInfos; }

private:
  void Initialise();
  void Finalise();
  void Resize(std::size_t count);
  void PartBegin();
  void PartEnd();

  TMimeDecodeW FDecodeW;
  int FTotParts = 0;
  int FDecParts = 0;
  int FTotHeaders = 0;
  RawByteString FHeaderCharset;
  std::vector<RawByteString> FHeaderLines;
  TStringList FWideHeaders;
  std::vector<TPartInfo> FPartInfos;
};

}  // namespace qvx
