#pragma once
// The HTML page of one message, from which every output of a message starts:
// a head with the page's style sheet, the header table (sender, recipients,
// date, subject, attachments, raw headers), the body and a table of picture
// attachments. The page is UTF-8; every header value is escaped, so only the
// elements written here (and the message's own HTML body) reach the page.
#include <cstdint>
#include <string>
#include <string_view>

#include "Common/xTempFile.h"
#include "Common/xTypes.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx {

class TMailProperties;
class TMailTask;

// Page text kept in a temporary file behind a buffer, so that a page with a
// large body does not sit in memory twice while it is built.
class TTempStringStream {
public:
  // Writes the bytes and CR LF.
  void Add(std::string_view Text);
  // The whole text written so far.
  RawByteString Text();
  // The bytes already moved from the buffer to the file.
  std::int64_t StoredBytes() { return FStream.Size(); }

private:
  void Flush();

  TTemporaryFileStream FStream;
  std::string FBuffer;
};

// The page's style sheet, cached for one options object (told apart by the
// object and its GUID); changes to the same object later do not rebuild it.
class TCSSLoader {
public:
  String Load(TMailProperties& Properties);

private:
  // The sheet's text before its macros are filled; the default sheet on failure.
  String ReadSheet(TMailProperties& Job) const;

  const TMailProperties* FProperties = nullptr;
  String FLastGUID;
  String FText;
};

// The process's loader.
TCSSLoader& CSSLoader();

class TMailMsgHTML {
public:
  TMailMsgHTML(IMailMessagePtr Msg, TMailTask& Task, TMailProperties& Properties);

  void Start();
  void CreateHeader();
  void CreateBody();
  void EmbedImages();
  // Empty when nothing worth showing was written.
  RawByteString Finish();

  // A body with a meta tag: its Content-Type meta tag cut out, and Arial
  // Unicode MS offered behind Arial, Verdana and Helvetica in the font-family
  // lists of its style rules (AddUnicodeFontFamily); its text stays.
  static String PrepareMeta(const String& Body);
  // Lines HTML-encoded, each followed by "<br>" CR LF; a run of more than
  // 1,000 blank lines, and the blank lines at the end, become one. Tabs keep
  // their stops every 8 columns as blanks the page does not collapse.
  static String TextLinesToHTML(const TStringList& Lines);
  // Plain web addresses outside tags and attributes become links.
  static String LinkPlainURLs(const String& Body);
  // The attachment path for a URL: non-ASCII, blank, "%" and the characters
  // "#&+-<>?^`{|} percent-encoded as UTF-8.
  static RawByteString EncodeURLText(StringView Text);

private:
  void Add(StringView Text);
  void AddBytes(std::string_view Bytes) { FText.Add(Bytes); }
  const char16_t* NextRowClass();
  String CaptionCell(StringView Id, StringView Caption) const;
  void AddMessageRows();
  void AddMeetingRows();
  void AddRecipientRows(TMailRecipientType Type, StringView Name, StringView Caption, bool ShowEmpty);
  void AddAttachmentRows();
  String HTMLBody();
  String TextBody();
  String InsertPageBreaks(const String& Body) const;
  String ResolveImageReferences(const String& Body);
  // "data:" URI of a picture attachment when the job embeds pictures; empty otherwise.
  String ImageDataURI(IMailAttach& Attach) const;
  // "width=W height=H " of a picture the image service reads, fitted into the
  // page; empty for others.
  String PictureSizeText(IMailAttach& Attach) const;

  IMailMessagePtr FMsg;
  TMailProperties& FProperties;
  TMailTask& FTask;
  TTempStringStream FText;
  bool FOddHeader = true;
  bool FEmpty = true;
  bool FHeaderOpen = false;  // the header div waits for its end
};

}  // namespace qvx
