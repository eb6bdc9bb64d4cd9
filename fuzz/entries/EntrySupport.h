#pragma once
// What the entries of several libraries share.
#include <string_view>

#include "Common/xTypes.h"

namespace qvx::fuzz {

// The importers load only with the engine's image service registered.
void NeedImageService();

// The bytes as a temporary file of that extension, for readers that take a
// file name; the file goes when this does.
class TTempInput {
public:
  TTempInput(std::string_view bytes, StringView ext);
  ~TTempInput();
  TTempInput(const TTempInput&) = delete;
  TTempInput& operator=(const TTempInput&) = delete;

  const String& Path() const { return FPath; }

private:
  String FPath;
};

}  // namespace qvx::fuzz
