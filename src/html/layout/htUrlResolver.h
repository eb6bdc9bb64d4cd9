#pragma once
// Where a document's resources come from. A document asks its resolver for the
// bytes behind every address its content names (images, style sheets and
// their imports, fonts, scripts); the resolver alone decides what may be
// served. A mail document gets a THtMailUrlResolver: mail HTML is untrusted,
// so it serves only what the message carries (its parts by Content-ID, its
// attachments, data: addresses), files only inside the message's own folder,
// and remote images only after the host's consent.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Common/xTypes.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;

// No resource larger than this is served by default (bytes).
inline constexpr std::size_t kMaxResourceSize = std::size_t{32} << 20;

enum THtResourceKind : std::uint8_t { hrkOther, hrkImage, hrkStyleSheet, hrkFont, hrkScript };

class IHtUrlResolver {
public:
  virtual ~IHtUrlResolver() = default;
  // The bytes behind Url; false when the resolver does not serve it.
  virtual bool Resolve(StringView Url, THtResourceKind Kind, RawByteString& Content) = 0;
  // Scripts of the content (script elements, event handlers, host hooks) may
  // reach the document's script adapter.
  virtual bool ScriptsAllowed() const = 0;
  // A "control" element may create a control of this class.
  virtual bool ControlClassAllowed(StringView ClassName) const = 0;
};

// The payload of a data: address (RFC 2397): Base64 with a "base64"
// parameter, else percent-encoded (characters beyond ASCII as UTF-8). False
// for anything that is no data: address or whose payload would exceed
// MaxSize bytes; the size is checked before anything is decoded.
bool DecodeDataURL(StringView Url, std::size_t MaxSize, RawByteString& Data, String* MediaType = nullptr);

// The folder made canonical (links and ".." resolved), with a trailing "/";
// empty when it is no folder.
std::string CanonicalFolder(StringView Folder);
// The bytes of the file at the relative Path inside Folder (a CanonicalFolder
// answer); false for an absolute path, a file that lies outside the folder
// once links and ".." are resolved, or one larger than MaxSize.
bool ReadFileInsideFolder(const std::string& Folder, StringView Path, std::size_t MaxSize, RawByteString& Content);

// A file a document names by a relative address (a "file://" prefix
// dropped), read only inside the folder of the document's own file; nothing
// without one, and nothing for an absolute path or any other scheme.
bool ReadDocumentFile(StringView DocumentFile, StringView Url, RawByteString& Content);
// Resource bytes as text: UTF-8 when valid, else the fallback code page; a
// leading byte-order mark is dropped.
String ResourceText(const RawByteString& Bytes);

class THtMailUrlResolver final : public IHtUrlResolver {
public:
  // Fetches a remote address for the host; false when it could not.
  using TWebFetcher = std::function<bool(StringView Url, RawByteString& Content)>;

  // BaseFolder: the folder the message's files were saved to; relative
  // addresses that name no attachment are looked up inside it and only
  // there. Empty: no file is ever read.
  explicit THtMailUrlResolver(StringView BaseFolder = {});

  // A part of the message, found by "cid:" addresses; the Content-ID may be
  // given with or without its angle brackets.
  void AddPart(StringView ContentId, RawByteString Data);
  // An attachment, found by an address equal to its name (a file name or a
  // Content-Location, also an absolute one), as written or percent-decoded.
  void AddAttachment(StringView Name, RawByteString Data);
  // The host's consent to remote images: http and https images are fetched
  // through Fetcher from then on. Nothing else is ever fetched remotely.
  void AllowRemoteImages(TWebFetcher Fetcher);
  // The host allows "control" elements of this class.
  void AllowControlClass(StringView ClassName);

  // No resource larger than this is served (bytes).
  std::size_t MaxResourceSize = kMaxResourceSize;

  bool Resolve(StringView Url, THtResourceKind Kind, RawByteString& Content) override;
  bool ScriptsAllowed() const override { return false; }
  bool ControlClassAllowed(StringView ClassName) const override;

private:
  bool ResolvePart(StringView Id, RawByteString& Content) const;
  bool ResolveRemote(StringView Url, THtResourceKind Kind, RawByteString& Content) const;
  bool ResolveRelative(StringView Ref, RawByteString& Content) const;
  bool ServeAttachment(const String& Name, RawByteString& Content) const;

  std::string FBaseFolder;  // canonical, with a trailing "/"; empty without one
  std::unordered_map<String, RawByteString> FParts;        // by lower-cased Content-ID
  std::unordered_map<String, RawByteString> FAttachments;  // by name as given
  std::unordered_set<String> FControlClasses;              // lower case
  TWebFetcher FFetcher;
};

}  // namespace html
