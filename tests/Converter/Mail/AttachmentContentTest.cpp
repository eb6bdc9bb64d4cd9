// An attachment's content stream read in one expression from the list, for
// every reader that gives attachments (the calendar reader's own case is in
// ICSMailMsgTest). A vCard gives none.
#include <gtest/gtest.h>

#include "Common/xByteOrder.h"
#include "Common/xFileUtil.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/msg/MapiTags.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "Converter/Mail/msg/smMessage.h"
#include "support/TempFolder.h"

namespace qvx {
namespace {

using testing::TempFolder;

void WriteBytes(const String& path, const RawByteString& bytes)
{
  TMemoryStream(bytes).SaveToFile(path);
}

// Two parts are separated by the boundary "b": a plain text body, and a second text part that its
// Content-Disposition makes an attachment. In MIME the line break before a boundary belongs to the
// boundary and not to the part's content.
void WriteEml(const String& path)
{
  WriteBytes(path,
             "From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
             "--b\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n"
             "--b\r\nContent-Type: text/plain; name=\"a.txt\"\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\n"
             "attached data\r\n--b--\r\n");
}

// Builds the message as a tree of property lists, where an entry with SubProperties plays the part
// of a storage or stream inside the file, and saves the tree at the end.
void WriteMsg(const String& path)
{
  TSMMessage message;
  TMSGProperties& props = message.Properties();
  // Returns the new entry so that a call can go straight on into its SubProperties, as the nested
  // calls below do.
  auto put = [](TMSGProperties& list, std::uint32_t tag, TMSGValue value) -> TMSGProperty& {
    TMSGProperty& p = list.Add();
    p.TagID = tag;
    // Only binary values get their length set here. The size has to be read before the move on the
    // next line, which may leave the value empty.
    if (const auto* bytes = std::get_if<RawByteString>(&value)) p.ValueLength = static_cast<std::uint32_t>(bytes->size());
    p.Value = std::move(value);
    return p;
  };
  put(props, PidTagSubject_W, String(u"s"));
  put(props, PidTagMessageClass_W, String(u"IPM.Note"));
  TMSGProperties& attach = put(props, kTagAttachmentStorage, String(u"__attach_version1.0_#00000000")).SubProperties();
  put(attach, PidTagAttachLongFilename_W, String(u"a.txt"));
  put(attach, PidTagAttachDataBinary, RawByteString("attached data"));
  // The integer goes one level deeper than the name and the data, into the
  // "__properties_version1.0" entry. The MSG format keeps fixed-size values together in that
  // stream, while strings and binary data have streams of their own.
  put(put(attach, 0, String(u"__properties_version1.0")).SubProperties(), PidTagAttachMethod, std::int32_t{1});
  put(put(props, 0, String(u"__properties_version1.0")).SubProperties(), PidTagMessageFlags, std::int32_t{1});
  SavePropertiesToMsgFile(props, path);
}

// A winmail.dat with one attachment: signature, key, then level-2 attributes.
void WriteTnef(const String& path)
{
  RawByteString data;
  AppendLE32(data, 0x223E9F78);
  AppendLE16(data, 0x0001);
  // Writes one attribute: level byte, 32-bit id, 32-bit length, the data, and a 16-bit field that
  // TNEF uses for a checksum, left at zero here. The six bytes of "a.txt" with its terminator thus
  // take 1 + 4 + 4 + 6 + 2 = 17 bytes.
  auto attribute = [&](std::uint8_t level, std::uint32_t id, const RawByteString& value) {
    data.push_back(static_cast<char>(level));
    AppendLE32(data, id);
    AppendLE32(data, static_cast<std::uint32_t>(value.size()));
    data += value;
    AppendLE16(data, 0);
  };
  // The explicit length is needed because the value begins with a zero byte; without it the
  // literal would end there and give an empty string.
  attribute(1, 0x00089006, RawByteString("\x00\x00\x01\x00", 4));
  attribute(2, 0x00069002, RawByteString(14, '\0'));
  attribute(2, 0x00018010, RawByteString("a.txt\0", 6));
  attribute(2, 0x0006800F, "attached data");
  WriteBytes(path, data);
}

TEST(AttachmentContent, ReadsInOneExpressionForEveryReader)
{
  InitMailUnits();
  TempFolder dir;
  const struct {
    const char16_t* name;
    void (*write)(const String&);
  } cases[] = {{u"m.eml", WriteEml}, {u"m.msg", WriteMsg}, {u"winmail.dat", WriteTnef}};
  for (const auto& c : cases) {
    c.write(dir / c.name);
    // The request and the message are temporaries that end with this statement. The list has to
    // keep whatever it needs of them alive by itself.
    const IMailAttachListPtr list = Supports<IMailMessage>(TFileMailMsgRequest::Create(dir / c.name, true))->Attaches();
    ASSERT_GE(list->Count(), 1) << StringToUtf8(c.name);
    // The attachment and its stream are temporaries as well and have to last until ReadRest has
    // returned. Just the first 13 characters, the length of "attached data", are compared, so a
    // line end that a reader leaves behind the data does not matter.
    EXPECT_EQ(list->GetAttach(list->Count() - 1)->Content()->ReadRest().substr(0, 13), "attached data")
      << StringToUtf8(c.name);
  }
}

}  // namespace
}  // namespace qvx
