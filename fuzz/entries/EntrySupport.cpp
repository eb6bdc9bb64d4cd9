/*
 * Sets up the image units once per process and keeps input bytes on disk while their TTempInput
 * lives.
 */
#include "fuzz/entries/EntrySupport.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "html/image/htImage.h"

namespace qvx::fuzz {

void NeedImageService()
{
  static std::once_flag once;
  std::call_once(once, [] { html::InitImageUnits(); });
}

TTempInput::TTempInput(std::string_view bytes, StringView ext) : FPath(MakeTempFileName(ext))
{
  // The unnamed stream closes at the end of this statement, flushing before a reader opens Path().
  std::ofstream(StringToUtf8(FPath), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TTempInput::~TTempInput() { std::filesystem::remove(StringToUtf8(FPath)); }

}  // namespace qvx::fuzz
