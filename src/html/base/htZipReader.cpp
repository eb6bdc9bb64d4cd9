#include "html/base/htZipReader.h"

#include <algorithm>

#include <zip.h>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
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

namespace {

// One entry being inflated. Reading back (a seek to an earlier position)
// starts over; the entry's CRC is checked when its stated size has been read.
class TZipEntryStream : public qvx::TStream {
public:
  TZipEntryStream(struct zip* Zip, std::int64_t Index, std::uint64_t Size, String Name)
      : FZip(Zip), FIndex(static_cast<zip_uint64_t>(Index)), FSize(Size), FName(std::move(Name))
  {
    Open();
  }
  ~TZipEntryStream() override { Close(); }
  TZipEntryStream(const TZipEntryStream&) = delete;
  TZipEntryStream& operator=(const TZipEntryStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override
  {
    std::size_t done = 0;
    while (done < count && FPosition < FSize) {
      const auto want = static_cast<zip_uint64_t>(std::min<std::uint64_t>(count - done, FSize - FPosition));
      const zip_int64_t n = zip_fread(FFile, static_cast<char*>(buffer) + done, want);
      if (n <= 0) RaiseDamaged();
      // Charged as it is made: a reader that stops early pays only for what it read.
      qvx::ChargeWork(static_cast<std::uint64_t>(n));
      done += static_cast<std::size_t>(n);
      FPosition += static_cast<std::uint64_t>(n);
    }
    if (FPosition == FSize && !FChecked) {
      // A read past the stated size tells whether the CRC held: libzip checks it at the end.
      char probe;
      if (zip_fread(FFile, &probe, 1) != 0) RaiseDamaged();
      FChecked = true;
    }
    return done;
  }
  std::size_t Write(const void*, std::size_t) override { throw EHtZipError(u"ZIP entry " + FName + u" is read-only"); }
  void SetSize(std::int64_t) override { throw EHtZipError(u"ZIP entry " + FName + u" is read-only"); }
  std::int64_t Seek(std::int64_t offset, qvx::TSeekOrigin origin) override
  {
    const std::int64_t size = static_cast<std::int64_t>(FSize);
    std::int64_t target = offset;
    if (origin == qvx::soCurrent) target = static_cast<std::int64_t>(FPosition) + offset;
    if (origin == qvx::soEnd) target = size + offset;
    target = std::clamp<std::int64_t>(target, 0, size);
    if (static_cast<std::uint64_t>(target) < FPosition) {
      Close();
      Open();
    }
    char scratch[1 << 14];
    while (FPosition < static_cast<std::uint64_t>(target))
      Read(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof scratch, target - FPosition)));
    return target;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(FSize); }

private:
  [[noreturn]] void RaiseDamaged() const { throw EHtZipError(u"ZIP entry " + FName + u" is damaged"); }
  void Open()
  {
    FFile = zip_fopen_index(FZip, FIndex, 0);
    if (!FFile) RaiseDamaged();
    FPosition = 0;
    FChecked = false;
  }
  void Close()
  {
    if (FFile) zip_fclose(FFile);
    FFile = nullptr;
  }

  struct zip* FZip;
  zip_uint64_t FIndex;
  std::uint64_t FSize;
  String FName;
  zip_file_t* FFile = nullptr;
  std::uint64_t FPosition = 0;
  bool FChecked = false;
};

}  // namespace

std::unique_ptr<qvx::TStream> THtZipReader::OpenEntry(StringView name) const
{
  const std::int64_t index = Locate(name);
  if (index < 0) throw EHtZipError(u"ZIP entry " + String(name) + u" not found");
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The inflate cap stays as a ceiling; the work budget stops most entries far below it.
  if (zip_stat_index(FZip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      stat.size > kHtMaxInflateSize)
    throw EHtZipError(u"ZIP entry " + String(name) + u" is damaged");
  return std::make_unique<TZipEntryStream>(FZip, index, stat.size, String(name));
}

RawByteString THtZipReader::ReadEntry(StringView name) const
{
  const std::unique_ptr<qvx::TStream> entry = OpenEntry(name);
  // The buffer grows with the bytes inflated, not with the size the entry
  // claims: a small hostile package cannot make us reserve the cap.
  RawByteString bytes;
  char chunk[1 << 16];
  while (const std::size_t n = entry->Read(chunk, sizeof chunk)) bytes.append(chunk, n);
  return bytes;
}

std::unique_ptr<qvx::TMemoryStream> THtZipReader::EntryStream(StringView name) const
{
  return std::make_unique<qvx::TMemoryStream>(ReadEntry(name));
}

}  // namespace html
