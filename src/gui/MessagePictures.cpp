/*
 * Finds the attachment a picture source refers to and returns its bytes, remembering each answer
 * by source, refusals included, and each part's bytes by index. Those indexes belong to one list,
 * so Clear must run before another is used.
 */
#include "gui/MessagePictures.h"

#include "Common/xStreams.h"
#include "Converter/Mail/MailHTMLImage.h"

namespace qvx::gui {

void TMessagePictures::Clear()
{
  FParts.clear();
  FSources.clear();
  FServed = FHeld = 0;
}

TBytes TMessagePictures::Serve(int Part) const
{
  const RawByteString& bytes = FParts.at(Part);
  return TBytes(bytes.begin(), bytes.end());
}

TBytes TMessagePictures::Get(IMailAttachList& List, const String& Source)
{
  if (const auto known = FSources.find(Source); known != FSources.end())
    return known->second == kNone ? TBytes() : Serve(known->second);
  int part = kNone;
  for (int i = 0; i < List.Count() && part == kNone; ++i)
    if (const IMailAttachPtr attach = List.Item(i); attach && MatchAttachSource(Source, *attach)) part = i;
  TStream* content = part == kNone ? nullptr : List.Item(part)->Content();
  // A part whose contents are not read yet may be asked for again once they are.
  if (part != kNone && !content) return {};
  const std::int64_t size = content ? content->Size() : 0;
  // FServed never passes Budget, so the subtraction cannot wrap. A second source for the same part
  // counts again, though its bytes are held once.
  if (!content || size <= 0 || static_cast<std::uint64_t>(size) > Budget - FServed) {
    FSources.emplace(Source, kNone);
    return {};
  }
  if (!FParts.contains(part)) {
    // ReadRest starts at the current position, so the stream is rewound first.
    content->SetPosition(0);
    FHeld += FParts.emplace(part, content->ReadRest()).first->second.size();
  }
  FServed += static_cast<std::size_t>(size);
  FSources.emplace(Source, part);
  return Serve(part);
}

}  // namespace qvx::gui
