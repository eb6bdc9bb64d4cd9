#pragma once
// The bodies of a MIME message: text, attachment, inline image and a multipart
// body holding further bodies. Each reads its part header, receives the raw
// lines of its part, decodes the transfer encoding and hands the result on.
#include <memory>

#include "Common/xStreams.h"
#include "Converter/Mail/mime/mpCodec.h"
#include "Converter/Mail/mime/mpMailHeader.h"

namespace qvx {

class TMpMailMessage;
class TMpMessageBodies;

class TMpMessageBody {
public:
  explicit TMpMessageBody(TMpMessageBodies& owner) : FOwner(owner) {}
  virtual ~TMpMessageBody() = default;
  TMpMessageBody(const TMpMessageBody&) = delete;
  TMpMessageBody& operator=(const TMpMessageBody&) = delete;

  TMpMessageBodies& Owner() const { return FOwner; }
  // The message whose events and settings the body uses (the top message).
  TMpMailMessage& MailMessage() const;
  int Index() const;

  const String& ContentType() const { return FContentType; }
  virtual void SetContentType(StringView value) { FContentType = value; }
  TMpEncodeMethod Encoding = cmNone;
  String ContentDisposition;
  // Header fields without a property of their own: name, ": ", value (header form).
  TStringList ExtraFields;
  TRawLines RawHeader;
  std::int64_t EncodedSize = 0;
  int EncodedLines = 0;
  int EncodedStart = 0;  // first data line in the whole source
  int RawStart = 0;      // first header line in the whole source

  virtual void Clear();
  virtual TMpEncodeMethod GetEncoding() const;
  // Reads the facts of the part header.
  virtual void ParseBodyHeader(TMpMailHeaderFieldList& list);
  // The header field names with a property of their own (lower case).
  virtual const TStringList& KnownFields() const;
  // Receives the raw lines of the part (count 0: do not record sizes).
  virtual void AddData(TLineSpan lines, int lineCount);

  // Building: the part header, and the data as encoded lines.
  virtual void AssignBodyHeader(TMpMailHeaderFieldList& list) = 0;
  virtual void EncodeData(TRawLines& lines);

protected:
  // The stream the decoded data goes to; none drops the data.
  virtual TStreamPtr GetDestinationStream() { return nullptr; }
  virtual void DataAdded(TStream& /*data*/) {}
  // The bytes to encode when building; none when there are none.
  virtual TStreamPtr GetSourceStream() { return nullptr; }
  // When building: the preferred encoding of the source when none is set.
  void AssignEncodingIfNeed();

private:
  TMpMessageBodies& FOwner;
  String FContentType;
};

// Ends every line of the text with CR LF: a lone CR or LF becomes CR LF, and
// a last line without a break gets one. Text already in that form is left
// as it is, in place.
void EndLinesWithCrLf(String& text);

class TMpTextBody : public TMpMessageBody {
public:
  using TMpMessageBody::TMpMessageBody;
  String CharSet;
  // The file name the part header gives; mostly none.
  String FileName;
  // The text whole, each line ended by CR LF (as it is split at CR LF, LF or CR).
  const String& Text() const { return FText; }
  // Replaces the text. A page is taken over, not copied: its lines already
  // end with CR LF unless it came from elsewhere.
  void SetText(String text);
  // The charset the data is in: the body's own in a multipart message, else the message's.
  String EffectiveCharSet() const;

  void Clear() override;
  void ParseBodyHeader(TMpMailHeaderFieldList& list) override;
  void AssignBodyHeader(TMpMailHeaderFieldList& list) override;

protected:
  TStreamPtr GetDestinationStream() override;
  void DataAdded(TStream& data) override;
  TStreamPtr GetSourceStream() override;

private:
  String FText;
};

class TMpAttachmentBody : public TMpMessageBody {
public:
  using TMpMessageBody::TMpMessageBody;
  const String& FileName() const { return FFileName; }
  // Outside a parse the name is a file of the program's to build the message from.
  virtual void SetFileName(StringView value);
  String ContentID;  // without angle brackets

  void Clear() override;
  void ParseBodyHeader(TMpMailHeaderFieldList& list) override;
  const TStringList& KnownFields() const override;
  TMpEncodeMethod GetEncoding() const override;
  void AddData(TLineSpan lines, int lineCount) override;
  void AssignBodyHeader(TMpMailHeaderFieldList& list) override;

protected:
  TStreamPtr GetDestinationStream() override;
  void DataAdded(TStream& data) override;
  TStreamPtr GetSourceStream() override;
  void ParseAttachmentHeader(TMpMailHeaderFieldList& list);
  void AddAttachmentHeader(TMpMailHeaderFieldList& list, bool inlineImage);

private:
  String FFileName;
  // The name was given by the program, not read from a message: only then is a
  // file of that name opened as the source when building.
  bool FNameIsSourceFile = false;
};

class TMpImageBody : public TMpAttachmentBody {
public:
  using TMpAttachmentBody::TMpAttachmentBody;
  // Outside a parse also makes a content ID and, without one, a content type.
  void SetFileName(StringView value) override;

  void Clear() override;
  void AssignBodyHeader(TMpMailHeaderFieldList& list) override;
};

class TMpMultipartBody : public TMpMessageBody {
public:
  explicit TMpMultipartBody(TMpMessageBodies& owner);
  ~TMpMultipartBody() override;

  String ContentSubType;
  TMpMessageBodies& Bodies() const;
  const String& Boundary() const;
  void SetContentType(StringView value) override;

  void Clear() override;
  void ParseBodyHeader(TMpMailHeaderFieldList& list) override;
  void AddData(TLineSpan lines, int lineCount) override;
  void AssignBodyHeader(TMpMailHeaderFieldList& list) override;
  void EncodeData(TRawLines& lines) override;

private:
  std::unique_ptr<TMpMailMessage> FSelfMailMessage;
};

// The owned, ordered bodies of a message.
class TMpMessageBodies {
public:
  int Depth = 0;  // nesting depth of the message that holds the bodies

  // owner: the message whose events and settings the bodies use.
  explicit TMpMessageBodies(TMpMailMessage& owner) : FOwner(&owner) {}
  TMpMessageBodies(const TMpMessageBodies&) = delete;
  TMpMessageBodies& operator=(const TMpMessageBodies&) = delete;

  TMpMailMessage& Owner() const { return *FOwner; }
  void SetOwner(TMpMailMessage& owner) { FOwner = &owner; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TMpMessageBody& Items(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  int IndexOf(const TMpMessageBody& body) const;

  template <class T>
  T& Add()
  {
    auto body = std::make_unique<T>(*this);
    T& added = *body;
    FItems.push_back(std::move(body));
    added.Clear();
    return added;
  }
  TMpTextBody& AddText(String text);
  TMpTextBody& AddHtml(String html);
  TMpAttachmentBody& AddAttachment(StringView fileName);
  TMpImageBody& AddImage(StringView fileName);
  TMpMultipartBody& AddMultipart() { return Add<TMpMultipartBody>(); }
  void Delete(int index);
  void Move(int oldIndex, int newIndex);
  void Clear() { FItems.clear(); }

private:
  TMpMailMessage* FOwner;
  std::vector<std::unique_ptr<TMpMessageBody>> FItems;
};

using TMpAttachmentList = std::vector<TMpAttachmentBody*>;
using TMpImageList = std::vector<TMpImageBody*>;
using TMpTextList = std::vector<TMpTextBody*>;

// The usual extension of a content type (".pdf" for "application/pdf");
// empty for a type without one.
StringView DefaultExtension(StringView contentType);
// The main value of a header field (the text before its first item).
String MainFieldValue(const TMpHeaderFieldList& list, StringView field);
// Lines in header form (one code unit per byte) for the header field list.
TStringList ToHeaderForm(TLineSpan lines);
// The index of the first empty line at or after from; lines.size() when none.
std::size_t FindEmptyLine(TLineSpan lines, std::size_t from);
// A line that can open a header: a field name and a colon, or an mbox "From " line.
bool IsHeaderStartLine(std::string_view line);
// The number of header lines at the start of lines: up to the first empty
// line, none when the first line that is not all blanks cannot open a header
// (the lines are all body). Lines of blanks before the first field belong to
// the header, as a continuation of nothing.
std::size_t HeaderLength(TLineSpan lines);
enum TDelimiterKind { dkNone, dkDelimiter, dkClosing };
// Whether line is the delimiter ("--" + boundary) or, with "--" after it, the
// closing line; white space may follow either (RFC 2046).
TDelimiterKind DelimiterKind(std::string_view line, std::string_view delimiter);

enum TMpPartKind { pkMultipart, pkImage, pkAttachment, pkText };
// The body a part of a multipart becomes, by its type (trimmed, lower case)
// and whether its disposition is "attachment".
TMpPartKind PartKind(StringView type, bool attachment);

// A parameter in its RFC 2231 forms: "name*" with charset and language, or
// continued as "name*0", "name*1*"...; empty when it has neither.
String ExtendedParameter(TMpMailHeaderFieldList& list, StringView value, StringView name);
// The multipart boundary of a Content-Type value, plain or in RFC 2231 form.
String BoundaryParameter(TMpMailHeaderFieldList& list, StringView value);

// A random number from 0 to limit - 1 (boundaries and content IDs).
int RandomBelow(int limit);

// The path under which an attachment named by a message may be written in the
// folder: the last path component of the name without control characters,
// made valid by MakeValidFileName. Raises EInOutError for a name that is
// empty, "." or ".." then, or a path that would leave the folder.
String AttachmentFilePath(StringView folder, StringView name);

}  // namespace qvx
