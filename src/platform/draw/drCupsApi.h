#pragma once
// libcups, opened when the printers are first listed or a job is sent rather
// than loaded with the program: a conversion never prints, and CUPS brings
// its own network and encryption libraries.
// The header gives the types and constants; the functions come from Cups().
#include <cups/cups.h>

namespace qvx::draw {

// The CUPS functions the printer layer calls.
#define QVX_CUPS_FUNCTIONS(F) \
  F(cupsGetDests2)            \
  F(cupsFreeDests)            \
  F(cupsGetNamedDest)         \
  F(cupsGetOption)            \
  F(cupsCopyDestInfo)         \
  F(cupsFreeDestInfo)         \
  F(cupsGetDestMediaCount)    \
  F(cupsGetDestMediaByIndex)  \
  F(cupsLocalizeDestMedia)    \
  F(cupsGetDefault2)          \
  F(cupsAddOption)            \
  F(cupsFreeOptions)          \
  F(cupsCreateJob)            \
  F(cupsStartDocument)        \
  F(cupsWriteRequestData)     \
  F(cupsFinishDocument)       \
  F(cupsLastErrorString)

struct TCupsApi {
#define QVX_CUPS_MEMBER(Name) decltype(&::Name) Name = nullptr;
  QVX_CUPS_FUNCTIONS(QVX_CUPS_MEMBER)
#undef QVX_CUPS_MEMBER
};

// The functions, the library loaded on the first call; EInOutError when
// libcups is not installed.
const TCupsApi& Cups();

}  // namespace qvx::draw
