/*
 * Turns a loaded calendar into a message whose attachments are its events. The constructor parses
 * the stream and makes one attachment per event; each attachment gives its event either as
 * calendar bytes or as a message of its own. Attachments and event messages refer to events inside
 * the loaded calendar instead of copying them, so whatever leaves this code carries the
 * controller's anchor.
 */
#include "Converter/Mail/ICSMailMsg.h"

#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"

namespace qvx {

// One event as a one-event vCalendar file.
class TICSAttachment : public IMailAttach {
public:
  TICSAttachment(TMailController& controller, const TvEvent& event) : FController(controller), FEvent(event) {}

  // The summary as it is; whoever saves the file makes the name valid.
  String FileName() const override { return FEvent.Summary + u".ics"; }
  TStream* Content() override
  {
    // Built on the first call, then kept: later calls rewind and return the same stream, which
    // this object still owns, so finish one read before asking again.
    if (!FContent) {
      TvCalendar single;
      single.vEvents.push_back(FEvent);
      FContent = std::make_unique<TMemoryStream>();
      single.SaveToStream(*FContent);
    }
    FContent->SetPosition(0);
    return FContent.get();
  }
  String ContentID() const override { return {}; }
  String ContentType() const override { return u"text/calendar"; }
  String ContentDisposition() const override { return {}; }
  String ContentLocation() const override { return {}; }
  IMailMessagePtr AsMailMessage() override
  {
    return std::make_shared<TICSEventMailMsg>(FController.Anchor(), FEvent);
  }

private:
  TMailController& FController;
  const TvEvent& FEvent;
  std::unique_ptr<TMemoryStream> FContent;
};

namespace {

using TICSAttachments = std::vector<std::unique_ptr<TICSAttachment>>;

// Hands out the message's attachments as aliases of the anchor, which keeps
// the message that owns them alive.
class TICSAttachmentList : public IMailAttachList {
public:
  // anchor none: the empty list of an event message.
  TICSAttachmentList(std::shared_ptr<void> anchor, const TICSAttachments& attaches)
      : FAnchor(std::move(anchor)), FAttaches(attaches)
  {
  }
  IMailAttachPtr GetAttach(int index) const override
  {
    if (index < 0 || index >= Count()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    // Shares the anchor's reference count but points at the attachment, so releasing the pointer
    // never deletes the attachment itself.
    return IMailAttachPtr(FAnchor, FAttaches[static_cast<std::size_t>(index)].get());
  }
  int Count() const override { return static_cast<int>(FAttaches.size()); }

private:
  std::shared_ptr<void> FAnchor;
  const TICSAttachments& FAttaches;
};

String DescriptionText(const TvEvent& event, bool html)
{
  String text;
  // Every line gets a break, the last one too: "a" and "b" give "a\r\nb\r\n".
  for (const String& line : event.Description) text.append(html ? EscapeHTMLText(line, false) : line).append(u"\r\n");
  return text;
}

}  // namespace

TICSMailMsg::TICSMailMsg(TMailController& controller, TStream& stream) : TAggregatedObject(controller)
{
  FCal.LoadFromStream(stream);
  // Must follow the load: each attachment keeps a reference to an element of vEvents, so that
  // container may not change afterwards.
  for (const TvEvent& event : FCal.vEvents) FAttaches.push_back(std::make_unique<TICSAttachment>(controller, event));
}

// Defined here because destroying the unique_ptr elements needs the complete TICSAttachment, which
// the header only declares.
TICSMailMsg::~TICSMailMsg() = default;

IMailRecipientPtr TICSMailMsg::Sender()
{
  return std::make_shared<TEmptySender>();
}

IMailAttachListPtr TICSMailMsg::Attaches()
{
  return std::make_shared<TICSAttachmentList>(Controller().Anchor(), FAttaches);
}

IMailRecipientPtr TICSEventMailMsg::Sender()
{
  return std::make_shared<TEmptySender>();
}

String TICSEventMailMsg::Body(TMailBodyType bType)
{
  switch (bType) {
    case mbtText: return FEvent.Summary + u"\r\n" + DescriptionText(FEvent, false);
    case mbtHTML:
      return u"<h1>" + EscapeHTMLText(FEvent.Summary, false) + u"</h1>\r\n" + DescriptionText(FEvent, true);
    default: return {};
  }
}

IMailAttachListPtr TICSEventMailMsg::Attaches()
{
  // Static because the returned list keeps only a reference to it; a local vector would be gone
  // before the caller used the list.
  static const TICSAttachments kNone;
  return std::make_shared<TICSAttachmentList>(nullptr, kNone);
}

void RegisterICSMailMsg()
{
  TFileMailExt::Instance().RegisterProvider(
    u"ics;ical;ifb;icalendar",
    [](TMailController& controller, const String& fileName, TStream* stream, bool) -> std::unique_ptr<IMailMessage> {
      QVX_ASSERT(stream, "The calendar reader needs a stream");
      try {
        return std::make_unique<TICSMailMsg>(controller, *stream);
      } catch (const Exception&) {
        // Passed on unchanged, so its type and text survive instead of being replaced by the
        // general message below.
        throw;
      } catch (const std::exception&) {
        // Only the program's own errors leave a reader: the batch reports them per file.
        throw EInvalidMailFormat(u"Can not read calendar " + fileName);
      }
    });
}

}  // namespace qvx
