#include "Converter/Mail/FileMailMsg.h"

#include <cstring>

#include "Common/xFileUtil.h"
#include "Common/xStartup.h"
#include "Common/xStrUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/SmartMailMessage.h"
#include "Converter/Mail/msg/smTNEFFile.h"

namespace qvx {

namespace {

// The signature of an OLE compound file (MS-CFB).
constexpr char kCompoundSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::size_t kSignatureSize = sizeof kCompoundSignature - 1;

bool IsCompoundHead(std::string_view head)
{
  return head.size() >= kSignatureSize && std::memcmp(head.data(), kCompoundSignature, kSignatureSize) == 0;
}

bool IsCompoundStream(TStream& stream)
{
  const std::int64_t start = stream.Position();
  char head[kSignatureSize];
  const std::size_t got = stream.Read(head, kSignatureSize);
  stream.SetPosition(start);
  return IsCompoundHead(std::string_view(head, got));
}

}  // namespace

bool IsEmlExtension(StringView ext)
{
  return ext.empty() || ext == u"eml" || ext == u"msg" || ext == u"emlx" || ext == u"mim";
}

// ---------------------------------------------------------------------------
// TFileMailMsgRequest

TFileMailMsgRequest::TFileMailMsgRequest(String fileName, TStream* stream, bool attachNeeded, int nestingDepth,
                                         std::shared_ptr<TReadDiagnostics> diagnostics, String source)
    : FFileName(std::move(fileName)),
      FStream(stream),
      FAttachNeeded(attachNeeded),
      FNestingDepth(nestingDepth),
      FDiagnostics(diagnostics ? std::move(diagnostics) : std::make_shared<TReadDiagnostics>()),
      FSource(source.empty() ? FFileName : std::move(source))
{
}

TFileMailMsgRequest::~TFileMailMsgRequest() = default;

std::shared_ptr<TFileMailMsgRequest> TFileMailMsgRequest::Create(const String& fileName, bool attachNeeded)
{
  return std::shared_ptr<TFileMailMsgRequest>(new TFileMailMsgRequest(fileName, nullptr, attachNeeded, 0, nullptr, {}));
}

std::shared_ptr<TFileMailMsgRequest> TFileMailMsgRequest::Create(TStream& stream, int nestingDepth,
                                                                 std::shared_ptr<TReadDiagnostics> diagnostics,
                                                                 String source)
{
  return std::shared_ptr<TFileMailMsgRequest>(
    new TFileMailMsgRequest({}, &stream, true, nestingDepth, std::move(diagnostics), std::move(source)));
}

std::shared_ptr<void> TFileMailMsgRequest::QueryInterface(const std::type_info& iid)
{
  if (iid == typeid(IMailMessageFile)) return Share<IMailMessageFile>(this);
  if (iid == typeid(IFileMailMsg)) return Share<IFileMailMsg>(this);
  if (iid == typeid(IContact)) return FContact;
  if (iid == typeid(IMailMessage)) {
    OpenMessage();
    ReplaceLoneSmime();
    return FMsg ? Share<IMailMessage>(FMsg.get()) : Share(FOtherMsg.get());
  }
  if (iid == typeid(IMailMessage4)) {
    OpenMessage();
    return Share<IMailMessage4>(FMsg.get());
  }
  if (iid == typeid(IMailMessage5)) {
    OpenMessage();
    return Share<IMailMessage5>(FMsg.get());
  }
  return nullptr;
}

void TFileMailMsgRequest::RaiseUnknownFormat() const
{
  throw EInvalidMailFormat(u"Can not determine format of file " + FFileName);
}

void TFileMailMsgRequest::OpenMessage()
{
  if (FMsg || FOtherMsg) return;
  const TReadDiagnosticsScope scope(*FDiagnostics, FSource);
  try {
    ReadSource();
  } catch (Exception& e) {
    e.SetContext(FSource);
    throw;
  }
}

void TFileMailMsgRequest::ReadSource()
{
  if (!FStream) {
    OpenFile();
  } else if (IsCompoundStream(*FStream) || FindTNEFSignature(*FStream) >= 0) {
    ReadCompound(*FStream);
  } else {
    FMsg = std::make_unique<TSmartMailMessage>(*this, *FStream, FAttachNeeded, FNestingDepth, IsEmlxFileName(FFileName));
  }
}

void TFileMailMsgRequest::ReadCompound(TStream& stream)
{
  const TCompoundMailReader& reader = TFileMailExt::Instance().CompoundReader();
  if (!reader) RaiseUnknownFormat();
  auto msg = std::make_unique<TSmartMailMessage>(*this);
  try {
    FContact = reader(stream, *msg);
  } catch (const EInvalidMailFormat&) {
    // A message file that cannot be read fails as a file, so that a batch
    // names it; a damaged message inside another shows as an empty one (the
    // reader has reported why).
    if (!FStream) throw;
  }
  FMsg = std::move(msg);
}

void TFileMailMsgRequest::OpenFile()
{
  if (IsCompoundHead(ReadFileHead(FFileName, kSignatureSize))) {
    TFileStream stream(FFileName, fmOpenRead);
    ReadCompound(stream);
    return;
  }
  const String ext = GetFileExtLower(FFileName);
  if (IsEmlExtension(ext)) {
    OpenEmlFile();
    return;
  }
  const TFileMailExt& registry = TFileMailExt::Instance();
  if (ext == u"vcf" && registry.ContactReader()) {
    FContact = registry.ContactReader()(FFileName);
    FMsg = std::make_unique<TSmartMailMessage>(*this);
    return;
  }
  if (SameTextAscii(ExtractFileNameAny(FFileName), u"winmail.dat") && registry.TnefProvider()) {
    FOtherMsg = registry.TnefProvider()(*this, FFileName, nullptr, FAttachNeeded);
    return;
  }
  const TFileMailProvider provider = registry.Get(u"." + ext);
  if (!provider) RaiseUnknownFormat();
  TFileStream stream(FFileName, fmOpenRead);
  FOtherMsg = provider(*this, FFileName, &stream, FAttachNeeded);
}

void TFileMailMsgRequest::OpenEmlFile()
{
  try {
    if (GetFileSize64(FFileName) >= 0) {
      TFileStream stream(FFileName, fmOpenRead);
      FMsg = std::make_unique<TSmartMailMessage>(*this, stream, FAttachNeeded, FNestingDepth, IsEmlxFileName(FFileName));
      return;
    }
  } catch (const std::exception& e) {
    // A mail file that cannot be read shows as an empty message; the
    // diagnostics say why.
    ReportReadError(e);
  }
  FMsg = std::make_unique<TSmartMailMessage>(*this);
}

void TFileMailMsgRequest::ReplaceLoneSmime()
{
  if (!FMsg) return;
  const IMailAttachListPtr attaches = FMsg->Attaches();
  if (attaches->Count() != 1) return;
  const IMailAttachPtr attach = attaches->GetAttach(0);
  if (!SameTextAscii(attach->FileName(), u"smime.p7m")) return;
  const TFileMailProvider provider = TFileMailExt::Instance().Get(u".p7m");
  if (!provider) return;
  std::unique_ptr<IMailMessage> container = provider(*this, FFileName, attach->Content(), FAttachNeeded);
  if (!container) return;
  FOtherMsg = std::move(container);
  FParentMsg = std::move(FMsg);
}

IMailMessagePtr TFileMailMsgRequest::ReadAttachedMessage(TStream& stream, int nestingDepth, String source)
{
  return RequestStreamMessageReader(stream, nestingDepth, FDiagnostics, std::move(source));
}

IMailMessagePtr RequestStreamMessageReader(TStream& stream, int nestingDepth,
                                           std::shared_ptr<TReadDiagnostics> diagnostics, String source)
{
  return Supports<IMailMessage>(
    TFileMailMsgRequest::Create(stream, nestingDepth, std::move(diagnostics), std::move(source)));
}

}  // namespace qvx
