#pragma once
// A regular-expression replacer over the bytes of a memory stream: one pass of
// PCRE2's DFA matcher (8-bit, the leftmost longest match), with a callback
// that decides what each match becomes.
#include <cstdint>
#include <functional>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace qvx {

// What a replace callback sees of one match.
struct TReplaceInfo {
  TMemoryStream* InStream = nullptr;
  TMemoryStream* OutStream = nullptr;
  // Byte offset of the match in the input; on return, the offset from which
  // copying of the input resumes.
  std::int64_t ByteStart = 0;
  std::int64_t ByteLength = 0;
};

// NewPattern arrives empty; a non-empty one is written in place of the match.
using TReplaceProc = std::function<void(TReplaceInfo& Info, RawByteString& NewPattern)>;

struct TReplaceParams {
  bool IgnoreCase = true;
  TReplaceProc ReplaceProc;
  RawByteString RegExp;
};

// Writes Source, from its start, to Dest (another stream) with every match of the expression
// handled by ReplaceProc; without one, matches are dropped. Raises
// ERegExError when the expression does not compile or the matcher fails.
void ReplaceInStream(TMemoryStream& Source, TMemoryStream& Dest, const TReplaceParams& Params);

}  // namespace qvx
