#pragma once
// Byte streams: the one stream abstraction that message data, attachments and
// files pass through.
#include <cstdint>
#include <memory>

#include "Common/xException.h"
#include "Common/xTypes.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EStreamError, Exception);
QVX_DECLARE_EXCEPTION(EReadError, EStreamError);
QVX_DECLARE_EXCEPTION(EWriteError, EStreamError);
QVX_DECLARE_EXCEPTION(EFOpenError, EStreamError);
QVX_DECLARE_EXCEPTION(EFCreateError, EStreamError);

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  virtual ~TStream() = default;

  // Reads or writes up to count bytes; returns how many moved.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(std::int64_t size) = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
  virtual std::int64_t Size();

  // As Read/Write, but a short transfer raises EReadError / EWriteError.
  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);
  void WriteBytes(std::string_view bytes) { WriteBuffer(bytes.data(), bytes.size()); }

  // Copies count bytes from the source's position; count 0 copies the whole
  // source from its start. Returns the number of bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
  // The bytes from the position to the end.
  RawByteString ReadRest();
};

using TStreamPtr = std::shared_ptr<TStream>;

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(RawByteString data) : FData(std::move(data)) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }

  const RawByteString& Data() const { return FData; }
  void Clear();
  void LoadFromFile(const String& fileName);
  void SaveToFile(const String& fileName) const;

private:
  RawByteString FData;
  std::size_t FPosition = 0;
};

// A stream over an open file descriptor, which it closes.
class THandleStream : public TStream {
public:
  explicit THandleStream(int handle) : FHandle(handle) {}
  ~THandleStream() override;
  THandleStream(const THandleStream&) = delete;
  THandleStream& operator=(const THandleStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  int Handle() const { return FHandle; }

private:
  int FHandle;
};

enum TFileMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate, fmCreatePrivate };

class TFileStream : public THandleStream {
public:
  // fmCreate creates or truncates a user's document (a new file gets mode 0666
  // less the umask); fmCreatePrivate a private temporary copy (mode 0600, also
  // for a file that was there); the others open an existing file. Failures raise EFCreateError / EFOpenError naming the file.
  TFileStream(const String& fileName, TFileMode mode);
  const String& FileName() const { return FFileName; }

private:
  String FFileName;
};

}  // namespace qvx
