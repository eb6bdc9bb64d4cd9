#pragma once
// The program's MIME message: reads the lines of an Internet message (RFC 5322
// header, MIME body or a plain body with uuencoded attachments) into header
// properties and a tree of bodies, and writes a message back as lines. Message
// data stays bytes; decoded text appears only in the values that are shown.
#include <functional>

#include "Common/xDateTime.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpEmailAddress.h"
#include "Converter/Mail/mime/mpMessageBody.h"

namespace qvx {

enum TMpMessagePriority { mpLow, mpNormal, mpHigh };
enum TMpMessageFormat { mfNone, mfMIME, mfUUencode };

class TMpMailMessage;

// fileName and stream in/out; handled tells that the handler gave the stream.
using TMpGetBodyStreamEvent = std::function<void(TMpMailMessage& sender, TMpAttachmentBody& body, String& fileName,
                                                 TStreamPtr& stream, bool& handled)>;
using TMpAttachmentSavedEvent =
    std::function<void(TMpMailMessage& sender, TMpAttachmentBody& body, const String& fileName, TStream& stream)>;
using TMpBodyDataAddedEvent = std::function<void(TMpMailMessage& sender, TMpMessageBody& body, TStream& stream)>;
using TMpBodyEncodingProgress =
    std::function<void(TMpMailMessage& sender, TMpMessageBody& body, std::int64_t done, std::int64_t total)>;

// Multipart bodies nested deeper than this keep no children.
constexpr int kMaxMimeNesting = 32;

class TMpMailMessage {
public:
  TMpMailMessage();
  ~TMpMailMessage();
  TMpMailMessage(const TMpMailMessage&) = delete;
  TMpMailMessage& operator=(const TMpMailMessage&) = delete;

  TMpMessageBodies& Bodies() { return FBodies; }
  const TMpMessageBodies& Bodies() const { return FBodies; }
  String Subject;
  TMpEmailAddressItem From;
  TMpEmailAddressList ToList, CCList, BCCList;
  TMpMessagePriority Priority = mpNormal;
  TDateTime Date = 0;          // local time; 0 when the message has no readable date
  TDateTime DateZoneBias = 0;  // zone offset the message gives, negative west of Greenwich
  TDateTime DateUTC() const { return Date == 0 ? 0 : LocalToUtc(Date); }
  const String& CharSet() const { return FCharSet; }
  // "iso-2022-jp" in any case also sets 8-bit encoding and allows ESC.
  void SetCharSet(StringView value);
  String ContentType = u"text/plain";
  String ContentSubType;
  String ContentDisposition;
  TMpMessageFormat MessageFormat = mfNone;
  TMpEncodeMethod Encoding = cmNone;
  TMpEncodeMethod HeaderEncoding = cmNone;
  TMpEncodeMethod EffectiveHeaderEncoding() const { return HeaderEncoding != cmNone ? HeaderEncoding : Encoding; }
  String MimeOLE;
  String ReplyTo;
  TStringList References, NewsGroups;
  // Header fields without a property of their own: name, ": ", value (header form).
  TStringList ExtraFields;
  String ReadReceiptTo, MessageID, ListUnsubscribe;
  int CharsPerLine = 76;
  bool AllowESC = false;
  bool Rfc5987HeaderEncoding = false;
  bool IncludeRFC822Header = true;
  TRawLines RawHeader;
  int EncodedStart = 0;  // first body line
  String Boundary;
  // Depth of this message among nested messages; a reader of an attached message
  // gives it its parent's depth + 1.
  int NestingDepth() const { return FBodies.Depth; }
  void SetNestingDepth(int depth) { FBodies.Depth = depth; }

  TMpGetBodyStreamEvent OnSaveAttachment, OnLoadAttachment;
  TMpAttachmentSavedEvent OnAttachmentSaved;
  TMpBodyDataAddedEvent OnDataAdded;
  TMpBodyEncodingProgress OnEncodingProgress;
  // Makes the boundaries of written multipart levels.
  std::function<String()> BoundaryGenerator;

  bool IsParse() const { return FIsParse > 0; }
  // Inline, as NewHeaderList: the bodies, which sit below the message, ask them.
  bool IsMultiPartContent() const
  {
    constexpr StringView kMultipart = u"multipart/";
    return FBodies.Count() >= 2 ||
           (ContentType.size() >= kMultipart.size() && SameTextAscii(StringView(ContentType).substr(0, kMultipart.size()), kMultipart));
  }

  // Reads a whole message; lines are bytes without their line breaks.
  void SetMessageSource(const TRawLines& lines);
  void LoadMessage(TStream& stream);
  void LoadMessage(const String& fileName);
  // Reads the header only.
  void SetHeaderSource(const TRawLines& lines);
  void LoadHeader(TStream& stream);
  void LoadHeader(const String& fileName);
  void Clear();

  TMpTextBody* Text();
  TMpTextBody* Html();
  TMpTextBody* Calendar();
  // The text of Html, else Text, else the first text body; empty when none.
  const String& MessageText();
  TMpAttachmentList Attachments() const;
  TMpImageList Images() const;
  // Every text body, depth first.
  TMpTextList TextBodies() const;
  // Depth first; any text body when contentType is empty.
  static TMpTextBody* GetTextBody(const TMpMessageBodies& bodies, StringView contentType);

  // Building.
  // The HTML is taken over as it is when there are no images to point it at.
  void BuildMessage(StringView text, String html, const TStringList& attachments = {},
                    const TStringList& images = {});
  // The header lines (header form: one code unit per byte for 8-bit text).
  TStringList HeaderSource();
  TRawLines BodiesSource();
  TRawLines MessageSource();
  void SaveMessage(TStream& stream);
  void SaveMessage(const String& fileName);
  void SaveHeader(TStream& stream);
  void SaveBodies(TStream& stream);

  // A new boundary from BoundaryGenerator.
  String NewBoundary() const;
  // A header field list with the message's charset, fold width and header encoding.
  TMpMailHeaderFieldList NewHeaderList() const
  {
    return TMpMailHeaderFieldList(FCharSet, CharsPerLine, EffectiveHeaderEncoding());
  }

private:
  friend class TMpMultipartBody;

  void Reset();
  void ParseSource(TLineSpan lines, bool headerOnly);
  void ParseHeader(TLineSpan lines);
  void ReadDate(const TMpMailHeaderFieldList& list);
  void ReadPriority(const TMpMailHeaderFieldList& list);
  void ReadBodies(TLineSpan lines, int base);
  bool ReadMultipart(TLineSpan lines, int base);
  void ReadSinglePart(TLineSpan lines, int base);
  TMpMessageBody& AddPartBody(TMpMailHeaderFieldList& list);
  TMpMessageBody& AddSinglePartBody(TLineSpan headerLines);
  void RemoveEmptyTextBodies();
  void AppendBodyLines(TRawLines& lines);

  TMpMessageBodies FBodies;
  String FCharSet;
  int FIsParse = 0;
  int FLinesFieldPos = 0;
  String FEmptyText;
};

}  // namespace qvx
