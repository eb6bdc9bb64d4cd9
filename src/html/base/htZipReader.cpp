#include "html/base/htZipReader.h"

#include <algorithm>

#include <zip.h>

#include "Common/xUnicode.h"
#include "html/base/htZip.h"

namespace html {

THtZipReader::THtZipReader(RawByteString data) : FData(std::move(data))
{
  // libzip takes no bytes at all for an empty package; we take it for no package.
  constexpr std::size_t kEndRecordSize = 22;
  if (FData.size() < kEndRecordSize) throw EHtZipError(u"Invalid ZIP package");
  zip_error_t error;
  zip_error_init(&error);
  // The buffer stays ours (freep 0): FData outlives the archive.
  zip_source_t* source = zip_source_buffer_create(FData.data(), FData.size(), 0, &error);
  if (source) {
    FZip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!FZip) zip_source_free(source);
  }
  zip_error_fini(&error);
  if (!FZip) throw EHtZipError(u"Invalid ZIP package");
}

std::unique_ptr<THtZipReader> THtZipReader::FromStream(qvx::TStream& stream)
{
  return std::make_unique<THtZipReader>(stream.ReadRest());
}

THtZipReader::~THtZipReader()
{
  if (FZip) zip_discard(FZip);
}

std::int64_t THtZipReader::EntryCount() const
{
  return zip_get_num_entries(FZip, 0);
}

String THtZipReader::EntryName(std::int64_t index) const
{
  const char* name = zip_get_name(FZip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  return name ? qvx::Utf8ToString(name) : String();
}

std::int64_t THtZipReader::Locate(StringView name) const
{
  const std::string utf8 = qvx::StringToUtf8(name);
  return zip_name_locate(FZip, utf8.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
}

bool THtZipReader::HasEntry(StringView name) const
{
  return Locate(name) >= 0;
}

RawByteString THtZipReader::ReadEntry(StringView name) const
{
  const std::int64_t index = Locate(name);
  if (index < 0) throw EHtZipError(u"ZIP entry " + String(name) + u" not found");
  const String damaged = u"ZIP entry " + String(name) + u" is damaged";
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(FZip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      stat.size > kHtMaxInflateSize)
    throw EHtZipError(damaged);
  zip_file_t* file = zip_fopen_index(FZip, static_cast<zip_uint64_t>(index), 0);
  if (!file) throw EHtZipError(damaged);
  // The buffer grows with the bytes inflated, not with the size the entry
  // claims: a small hostile package cannot make us reserve the cap.
  const std::size_t expected = static_cast<std::size_t>(stat.size);
  RawByteString bytes;
  char chunk[1 << 16];
  while (bytes.size() < expected) {
    const zip_int64_t n = zip_fread(file, chunk, std::min(sizeof chunk, expected - bytes.size()));
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  // A read past the stated size tells whether the CRC held: libzip checks it at the end.
  char probe;
  const bool whole = bytes.size() == expected && zip_fread(file, &probe, 1) == 0;
  zip_fclose(file);
  if (!whole) throw EHtZipError(damaged);
  return bytes;
}

std::unique_ptr<qvx::TMemoryStream> THtZipReader::EntryStream(StringView name) const
{
  return std::make_unique<qvx::TMemoryStream>(ReadEntry(name));
}

}  // namespace html
