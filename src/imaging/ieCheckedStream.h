#pragma once
// An output stream wrapper for the document writers: the first short write
// of the target is noted and nothing is written after it, so a document whose
// output failed is never finished as if whole. Writes always answer the count
// asked, so callers using WriteBuffer do not raise halfway through a document.
#include <cstdint>

#include "Common/xStreams.h"

namespace imaging {

class TIECheckedStream : public qvx::TStream {
public:
  explicit TIECheckedStream(qvx::TStream& Target) : fTarget(Target) {}
  std::size_t Read(void* buffer, std::size_t count) override { return fTarget.Read(buffer, count); }
  std::size_t Write(const void* buffer, std::size_t count) override
  {
    if (!fFailed && count != 0 && fTarget.Write(buffer, count) != count) fFailed = true;
    return count;
  }
  std::int64_t Seek(std::int64_t offset, qvx::TSeekOrigin origin) override { return fTarget.Seek(offset, origin); }
  void SetSize(std::int64_t size) override { fTarget.SetSize(size); }
  std::int64_t Size() override { return fTarget.Size(); }
  bool Failed() const { return fFailed; }

private:
  qvx::TStream& fTarget;
  bool fFailed = false;
};

}  // namespace imaging
