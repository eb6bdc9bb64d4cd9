#pragma once
// The documents and pictures of the message view, built from a message: the
// header block (sender with avatar, date, subject, recipients, attachment
// list) and the Headers and Text pages.
#include <array>
#include <functional>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xTypes.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx::gui {

// The key of the avatar picture in the view's image list.
inline constexpr StringView kAvatarSource = u"internal:brisklane_internal_avatar";

// The Headers and Text pages' escaping: "<", ">", the double quote and "&" as
// entities, every character from 128 on as "&#n;".
String EscapeViewText(StringView Text);
// The Text page: the body preformatted.
String BodyTextToHTML(StringView Body);
// The Headers page: "Name:" in bold (escaped, so markup in a hostile header
// stays text) and the value escaped, one line each; an empty line, a
// continuation line or a line without a colon is a "<pre>" of its own.
String HeadersToHTML(StringView Headers);

// The one or two letters of the avatar: the initial of the first word that
// has one and of the last word after it that has one; "~" for an empty name.
String AvatarInitials(StringView Name);
// The avatar: a 48 x 48 BMP, the initials in white on a #5BC2E5 circle.
RawByteString DrawAvatar(StringView Name);
// A BMP of the text in white on #A9A9A9, for "sys://" sources.
RawByteString MakeTextImage(StringView Text);

// The style sheet of the header block ("<style>...</style>").
String LoadHeaderCSS();
// A date as the header shows it: date and time, the date alone at midnight,
// nothing for 0.
String HeaderDateText(TDateTime Date);

struct THeaderBlock {
  String Html;
  // The attachment summary, collapsed [0] and expanded [1]; empty without attachments.
  std::array<String, 2> AttachExpand;
  // The name the avatar shows.
  String AvatarName;
  // The indexes of the attachments listed in the table, and counted.
  std::vector<int> Listed;
};
// Whether the message's body shows the attachment (a picture it names).
using TShownInBody = std::function<bool(IMailAttach& Attach)>;
// The header document of a message; ExpandAttachments chooses the summary
// shown and whether the table is visible. Every attachment is listed (and
// counted) but a part marked inline that the body shows: one the body does
// not show (a photo, a PDF) is reached only here.
THeaderBlock BuildHeaderHTML(IMailMessage& Msg, bool ExpandAttachments, const TShownInBody& ShownInBody = nullptr);

}  // namespace qvx::gui
