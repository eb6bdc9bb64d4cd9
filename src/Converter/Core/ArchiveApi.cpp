#include "Converter/Core/ArchiveApi.h"

#include "Common/xSharedLibrary.h"
#include "Converter/Core/ArchiveFiles.h"

namespace qvx {

namespace {

TArchiveApi LoadArchive()
{
  try {
    static const TSharedLibrary library("libarchive.so.13", "Packing and unpacking archives");
    TArchiveApi api;
#define QVX_ARCHIVE_LOAD(Name) api.Name = library.Function<decltype(api.Name)>(#Name);
    QVX_ARCHIVE_FUNCTIONS(QVX_ARCHIVE_LOAD)
#undef QVX_ARCHIVE_LOAD
    return api;
  } catch (const EInOutError& e) {
    throw EArchiveError(e.Message());
  }
}

}  // namespace

const TArchiveApi& ArchiveLib()
{
  static const TArchiveApi api = LoadArchive();
  return api;
}

}  // namespace qvx
