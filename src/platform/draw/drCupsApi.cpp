/*
 * Binds each listed CUPS function by its own name into one table.
 */
#include "platform/draw/drCupsApi.h"

#include "Common/xSharedLibrary.h"

namespace qvx::draw {

namespace {

TCupsApi LoadCups()
{
  // Static, as the pointers in the returned table outlive this call.
  static const TSharedLibrary library("libcups.so.2", "Printing");
  TCupsApi api;
#define QVX_CUPS_LOAD(Name) api.Name = library.Function<decltype(api.Name)>(#Name);
  QVX_CUPS_FUNCTIONS(QVX_CUPS_LOAD)
#undef QVX_CUPS_LOAD
  return api;
}

}  // namespace

const TCupsApi& Cups()
{
  static const TCupsApi api = LoadCups();
  return api;
}

}  // namespace qvx::draw
