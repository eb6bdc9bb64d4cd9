#pragma once
// The program's one reader of ZIP packages (OOXML, EPUB, OpenDocument, the
// rich-text model's unpacker), over libzip: entries are found by name with
// ASCII letter case ignored and read as bytes or as a stream. The package is
// held in memory; an entry larger than the inflate cap is refused, and every
// chunk inflated is charged to the thread's work budget (qvx::ChargeWork), so
// an entry stops at the budget of its package long before the cap.
#include <cstdint>
#include <memory>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"

struct zip;

namespace html {

using qvx::Exception;
using qvx::RawByteString;
using qvx::String;
using qvx::StringView;

// "Invalid ZIP package", "ZIP entry <name> not found", "ZIP entry <name> is damaged".
QVX_DECLARE_EXCEPTION(EHtZipError, Exception);

class THtZipReader {
public:
  // Opens the package; data that is no ZIP (or whose central directory is cut)
  // raises EHtZipError.
  explicit THtZipReader(RawByteString data);
  // The bytes from the stream's position to its end; the position moves to the end.
  static std::unique_ptr<THtZipReader> FromStream(qvx::TStream& stream);
  ~THtZipReader();
  THtZipReader(const THtZipReader&) = delete;
  THtZipReader& operator=(const THtZipReader&) = delete;

  std::int64_t EntryCount() const;
  // The entry's name as stored, decoded from UTF-8.
  String EntryName(std::int64_t index) const;
  bool HasEntry(StringView name) const;
  // The inflated bytes; an absent or damaged entry, or one over the inflate
  // cap, raises EHtZipError.
  RawByteString ReadEntry(StringView name) const;
  std::unique_ptr<qvx::TMemoryStream> EntryStream(StringView name) const;
  // The entry as a forward-only stream that inflates as it is read, for parts
  // read as they stream (sheets, shared strings): what a reader never asks
  // for is never inflated. Damage found on the way raises EHtZipError.
  std::unique_ptr<qvx::TStream> OpenEntry(StringView name) const;

private:
  std::int64_t Locate(StringView name) const;

  RawByteString FData;
  struct zip* FZip = nullptr;
};

}  // namespace html
