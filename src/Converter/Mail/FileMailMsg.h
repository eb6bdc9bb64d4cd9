#pragma once
// The one object through which the program opens a message. A consumer creates
// a request for a file or a stream and asks it for IMailMessage (IMailMessage4,
// IMailMessage5, IContact) with Supports<I>(). The first such question reads
// the source: the request tests what the data is, picks the reader and keeps
// the reader's objects for its own lifetime. Every message object it hands out
// shares the request's reference count.
//
// Readers of other formats plug in through TFileMailExt: providers by file
// extension, the TNEF reader for "winmail.dat", the reader of OLE compound
// files (Outlook messages) and the contact file reader.
#include <functional>
#include <memory>

#include "Common/xDiagnostics.h"
#include "Common/xHash.h"
#include "Common/xStartup.h"
#include "Common/xStreams.h"
#include "Converter/Mail/Contacts/ContactIntf.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EInvalidMailFormat, Exception);

class TSmartMailMessage;

class IFileMailMsg {
public:
  virtual ~IFileMailMsg() = default;
  // Whether attachment data was read.
  virtual bool AttachesLoaded() const = 0;
  // What the read met and went on from: damage the readers recovered from and
  // failures swallowed so that the message still shows. Requests for the
  // messages inside share the list of the request that holds them.
  virtual std::shared_ptr<TReadDiagnostics> Diagnostics() const = 0;
  // The name entries and errors give the source: the file name, or the part
  // path of a message read from a part ("outer.eml/inner.msg").
  virtual const String& Source() const = 0;
  // The message of a stream inside one of the request's messages (an attached
  // message at that nesting depth), read as MSG or EML by a request of its own
  // that reports to these diagnostics under source. The message readers reach
  // it through their controller, so that they need not know the request.
  virtual IMailMessagePtr ReadAttachedMessage(TStream& stream, int nestingDepth, String source) = 0;
};

// Makes the message of a file or an attachment, owned by the controller (which
// shares its count). Without a stream the reader opens the file itself.
using TFileMailProvider = std::function<std::unique_ptr<IMailMessage>(
  TMailController& controller, const String& fileName, TStream* stream, bool attachNeeded)>;
// Reads an Outlook message (an OLE compound file; for a stream also a TNEF
// stream) into the empty message; answers the contact card when the file is
// one, and then leaves the message empty. Raises EInvalidMailFormat when the
// message cannot be read.
using TCompoundMailReader = std::function<IContactPtr(TStream& stream, TSmartMailMessage& msg)>;
// Reads a contact file.
using TContactFileReader = std::function<IContactPtr(const String& fileName)>;

// The readers of the process, registered at start-up and only read afterwards.
class TFileMailExt {
public:
  static TFileMailExt& Instance();

  // Registers the provider for each extension of the list (without dots,
  // separated by "," or ";"); a later registration of an extension replaces
  // the earlier one.
  void RegisterProvider(StringView exts, const TFileMailProvider& provider);
  // The provider of an extension given with its dot (case-insensitive); none when none.
  TFileMailProvider Get(StringView ext) const;

  void SetTnefProvider(TFileMailProvider provider)
  {
    AssertRegistryOpen("mail readers");
    FTnefProvider = std::move(provider);
  }
  const TFileMailProvider& TnefProvider() const { return FTnefProvider; }
  void SetCompoundReader(TCompoundMailReader reader)
  {
    AssertRegistryOpen("mail readers");
    FCompoundReader = std::move(reader);
  }
  const TCompoundMailReader& CompoundReader() const { return FCompoundReader; }
  void SetContactReader(TContactFileReader reader)
  {
    AssertRegistryOpen("mail readers");
    FContactReader = std::move(reader);
  }
  const TContactFileReader& ContactReader() const { return FContactReader; }

private:
  THash<String, TFileMailProvider> FExt;
  TFileMailProvider FTnefProvider;
  TCompoundMailReader FCompoundReader;
  TContactFileReader FContactReader;
};

class TFileMailMsgRequest : public TMailController,
                            public IMailMessageFile,
                            public IFileMailMsg,
                            public std::enable_shared_from_this<TFileMailMsgRequest> {
public:
  // A request for a file; attachNeeded false keeps only the attachment data the
  // message view shows inline.
  static std::shared_ptr<TFileMailMsgRequest> Create(const String& fileName, bool attachNeeded);
  // A request for a stream, read from its position; the stream must stay valid
  // until the message has been read. Attachment data is always read. An
  // attached message gets the depth of its parent + 1, and may share the
  // parent's diagnostics under its part path.
  static std::shared_ptr<TFileMailMsgRequest> Create(TStream& stream, int nestingDepth = 0,
                                                     std::shared_ptr<TReadDiagnostics> diagnostics = nullptr,
                                                     String source = {});
  ~TFileMailMsgRequest() override;
  TFileMailMsgRequest(const TFileMailMsgRequest&) = delete;
  TFileMailMsgRequest& operator=(const TFileMailMsgRequest&) = delete;

  String FileName() const override { return FFileName; }
  bool AttachesLoaded() const override { return FAttachNeeded; }
  std::shared_ptr<TReadDiagnostics> Diagnostics() const override { return FDiagnostics; }
  const String& Source() const override { return FSource; }
  IMailMessagePtr ReadAttachedMessage(TStream& stream, int nestingDepth, String source) override;
  std::shared_ptr<void> Anchor() override { return shared_from_this(); }
  // IMailMessage, IMailMessage4 and IMailMessage5 open the source on first
  // use; IContact answers the contact read from it (none before). A file of
  // an extension no reader takes raises EInvalidMailFormat. Errors that pass
  // out carry Source() (Exception::Source).
  std::shared_ptr<void> QueryInterface(const std::type_info& iid) override;

  // The EML message read from the source while the request holds it: a
  // container reader takes the header facts of the carrying message from it.
  TSmartMailMessage* EmlMessage() const { return FMsg.get(); }

  // The message another reader makes of an attachment; none when no reader fits.
  static std::unique_ptr<IMailMessage> GetExtMessage(TMailController& controller, const String& fileName,
                                                     TStream* stream);

private:
  TFileMailMsgRequest(String fileName, TStream* stream, bool attachNeeded, int nestingDepth,
                      std::shared_ptr<TReadDiagnostics> diagnostics, String source);

  void OpenMessage();
  void ReadSource();
  void OpenFile();
  void OpenEmlFile();
  void ReadCompound(TStream& stream);
  void ReplaceLoneSmime();
  [[noreturn]] void RaiseUnknownFormat() const;

  std::unique_ptr<TSmartMailMessage> FMsg;
  std::unique_ptr<IMailMessage> FOtherMsg;
  std::unique_ptr<TSmartMailMessage> FParentMsg;
  String FFileName;
  TStream* FStream;  // not owned
  IContactPtr FContact;
  bool FAttachNeeded;
  int FNestingDepth;
  std::shared_ptr<TReadDiagnostics> FDiagnostics;
  String FSource;
};

// The extensions (lower case, without the dot; none at all) the request reads
// as a mail file: an Outlook message or a MIME message.
bool IsEmlExtension(StringView ext);

// The message of a stream, read as MSG or EML: attached messages are read
// through it, reporting to the diagnostics given (when any) under source.
IMailMessagePtr RequestStreamMessageReader(TStream& stream, int nestingDepth,
                                           std::shared_ptr<TReadDiagnostics> diagnostics = nullptr,
                                           String source = {});

}  // namespace qvx
