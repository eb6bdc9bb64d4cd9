#include "richtext/RVRtfBody.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "richtext/CRVData.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRootData.h"
#include "richtext/RVStyle.h"

namespace richtext {

namespace {

// 64-bit FNV-1a of the bytes in hexadecimal.
std::string ScopeOf(std::string_view Bytes)
{
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : Bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

String RtfBodyToHtml(std::string_view Rtf)
{
  const qvx::TInputBudget budget(Rtf.size());
  TRVStyle style;
  TRVRootOwner owner;
  owner.Style = &style;
  // A bidirectional document keeps each paragraph's direction (\rtlpar).
  owner.BiDiMode = rvbdLeftToRight;
  TRVEditRVData document(&owner);
  TRVRTFReaderProperties reader(&document);
  reader.SetTextStyleMode(rvrsAddIfNeeded);
  reader.SetParaStyleMode(rvrsAddIfNeeded);
  reader.SetFlag(TRVRTFReaderProperties::ReadDocParameters, true);
  owner.RTFProperties = &reader;
  qvx::TMemoryStream input{std::string(Rtf)};
  const bool read = document.LoadRTFFromStream(input);
  if (!read && document.ItemCount() == 0) return {};
  // Pictures inline (a page of a message writes no files) and UTF-8, so that
  // link targets and names outside any code page survive. Each style's CSS is
  // written once, as a class of the page's style sheet: inline on every run it
  // made pages fifty times the size of their RTF. Text and paragraph style 0
  // get classes too, so that no rule for body, p, ul or ol changes the page.
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(rvsoImageSizes | rvsoUseCheckpointsNames | rvsoNoDefCSSStyle | rvsoInlineImages |
                           rvsoUTF8);
  // Messages put into one file each keep their styles: the rules hold inside
  // an element named by the body's bytes (equal bodies have equal rules).
  saving.StyleScope = "rtf" + ScopeOf(Rtf);
  qvx::TMemoryStream output;
  if (!SaveHTMLToStreamEx(document, output, clWindow, saving, rvhtmlspComplete)) return {};
  return qvx::Utf8ToString(output.Data());
}

}  // namespace richtext
