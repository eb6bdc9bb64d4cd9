#include "richtext/RVRtfBody.h"

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRootData.h"
#include "richtext/RVStyle.h"

namespace richtext {

String RtfBodyToHtml(std::string_view Rtf)
{
  TRVStyle style;
  TRVRootOwner owner;
  owner.Style = &style;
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
  // link targets and names outside any code page survive.
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(rvsoImageSizes | rvsoUseCheckpointsNames | rvsoInlineCSS | rvsoInlineImages | rvsoUTF8);
  qvx::TMemoryStream output;
  if (!SaveHTMLToStreamEx(document, output, clWindow, saving, rvhtmlspComplete)) return {};
  return qvx::Utf8ToString(output.Data());
}

}  // namespace richtext
