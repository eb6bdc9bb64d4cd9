/*
 * Checks Outlook message files in both directions: property trees are written to compound files
 * and loaded again, and hand-built compound files are loaded to reach forms the tree writer would
 * not give. FillMessage and the MSGFiles fixture supply a sample with a recipient, two attachments
 * and a named property, and the tests compare what the message and property getters answer. Nested
 * storages become nested property lists, so checks walk from a property to its SubProperties.
 * Other tests feed single properties directly to cover RTF decoding, names, categories and code
 * pages.
 */
#include <gtest/gtest.h>


#include "Common/xByteOrder.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/msg/smMSGFile.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "Converter/Mail/msg/smPropNames.h"
#include "support/CDFEdit.h"
#include "support/MSGFixture.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// The transport headers in FillMessage carry this same moment, so the two places a date could come
// from do not disagree.
const TDateTime kSent = EncodeDateTime(2024, 3, 5, 14, 30, 0, 0);

// A message as the storage reader lays it out: properties, the properties
// stream, a recipient, a file attachment, an embedded message and named
// properties.
void FillMessage(TMSGProperties& p)
{
  Put(p, PidTagSubject_W, String(u"Quarterly report"));
  Put(p, PidTagBody_W, String(u"Hello team,\r\nsee attached."));
  Put(p, PidTagSentRepresentingEmailAddress_A, RawByteString("alice@example.com"));
  Put(p, PidTagSentRepresentingName_A, RawByteString("Alice Example"));
  Put(p, PidTagTransportMessageHeaders_A,
      RawByteString("Received: from x\r\nDate: Tue, 5 Mar 2024 14:30:00 +0000\r\n"));
  // Named properties have ids from 0x8000 up; this is the first, and the name table filled at the
  // end of this function refers to it by index 0.
  Put(p, 0x8000001F, String(u"named value"));
  // Fixed-size values such as dates, integers and flags live together in this stream, so they are
  // put below it and not directly in the message's list. Tag 0 marks an element known by its name
  // alone.
  TMSGProperty& props = Put(p, 0, u"__properties_version1.0");
  Put(props.SubProperties(), PidTagClientSubmitTime, TMSGDate{kSent}).Reserved1 = 6;
  Put(props.SubProperties(), PidTagMessageFlags, std::int32_t{1});
  Put(props.SubProperties(), PidTagHasAttachments, true);

  TMSGProperty& recipient = Put(p, kTagRecipientStorage, u"__recip_version1.0_#00000000");
  Put(recipient.SubProperties(), PidTagDisplayName_W, String(u"Bob Builder"));
  Put(recipient.SubProperties(), PidTagEmailAddress_W, String(u"bob@example.com"));
  Put(Put(recipient.SubProperties(), 0, u"__properties_version1.0").SubProperties(), PidTagRecipientType,
      std::int32_t{1});

  TMSGProperty& file = Put(p, kTagAttachmentStorage, u"__attach_version1.0_#00000000");
  Put(file.SubProperties(), PidTagAttachLongFilename_W, String(u"figures.csv"));
  Put(file.SubProperties(), PidTagAttachDataBinary, RawByteString("a,b\r\n1,2\r\n"));

  // This attachment has a display name but no file name, which is what makes the reader fall back
  // on a numbered name.
  TMSGProperty& embedded = Put(p, kTagAttachmentStorage, u"__attach_version1.0_#00000001");
  Put(embedded.SubProperties(), PidTagDisplayName_W, String(u"Forwarded note"));
  // The embedded message is the object's own list of sub-properties, with a properties stream of
  // its own.
  TMSGProperty& inner = Put(embedded.SubProperties(), PidTagAttachDataObject, u"3701000D");
  Put(inner.SubProperties(), PidTagSubject_W, String(u"Inner subject"));
  Put(inner.SubProperties(), PidTagBody_W, String(u"Inner body"));
  Put(inner.SubProperties(), PidTagMessageClass_W, String(u"IPM.Note"));
  // A date different from the outer message's shows which of the two a getter has read. No
  // transport headers are set here, so this entry is the inner message's only date.
  Put(Put(inner.SubProperties(), 0, u"__properties_version1.0").SubProperties(), PidTagClientSubmitTime,
      TMSGDate{kSent - 1});

  TMSGProperty& names = Put(p, kTagNamedPropertyStorage, u"__nameid_version1.0");
  // One record is 8 bytes: the numeric name, a word that qualifies it, and the index of the
  // property. Index 0 stands for id 0x8000.
  RawByteString entries;
  AppendLE32(entries, 0x8233);  // numeric name of the first named property
  AppendLE16(entries, 0x0006);
  AppendLE16(entries, 0x0000);
  Put(names.SubProperties(), PidTagNameidStreamEntry, entries);
}

class MSGFiles : public TTempFolderTest {
protected:
  // Each call writes a fresh file in the test's temporary folder and returns its path; the source
  // message is gone by then, so what a test reads comes from the file.
  String WriteSample()
  {
    TSMMessage source;
    FillMessage(source.Properties());
    const String path = Utf8ToString(PathOf("sample.msg"));
    source.Properties().SaveToMsgFile(path);
    return path;
  }
};

// Looks at the first level only and keeps the order of the list, so comparing two results also
// compares the order of the recipients.
std::vector<String> RecipientNames(const TMSGProperties& list)
{
  std::vector<String> names;
  for (std::size_t i = 0; i < list.Count(); ++i)
    if (list[i].TagID == kTagRecipientStorage)
      names.push_back(list[i].SubProperties().GetPropertyAsString(PidTagDisplayName_W, false, false));
  return names;
}

}  // namespace

TEST_F(MSGFiles, WrittenMessageReadsBackThroughThePropertyModel)
{
  TExtSMMSGFile msg;
  msg.LoadFromFile(WriteSample());
  EXPECT_EQ(msg.GetSubject(), u"Quarterly report");
  EXPECT_EQ(msg.GetBody(), u"Hello team,\r\nsee attached.");
  // The getter joins the separate name and address properties and puts quotes around the name.
  EXPECT_EQ(msg.GetSenderName(), u"\"Alice Example\" <alice@example.com>");
  EXPECT_EQ(msg.GetMessageDate(), kSent);
  EXPECT_NE(msg.GetTransportHeader().find(u"Date: Tue"), String::npos);
  EXPECT_EQ(RecipientNames(msg.Properties()), std::vector<String>{u"Bob Builder"});

  const TMSGProperties& list = msg.Properties();
  ASSERT_EQ(list.GetAttachmentCount(), 2);
  const TMSGProperty* file = list.GetAttachment(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->AttachmentKind(), akAttachment);
  EXPECT_EQ(file->GetAttachmentName(0), u"figures.csv");
  EXPECT_EQ(file->SubProperties().GetPropertyAsString(PidTagAttachDataBinary, false, false), u"a,b\r\n1,2\r\n");

  const TMSGProperty* embedded = list.GetAttachment(1);
  ASSERT_NE(embedded, nullptr);
  EXPECT_TRUE(embedded->AttachmentIsEmbeddedMessage());
  // The argument is the attachment's position, counted from 0. The display name serves as its
  // name, while the file name, for want of a stored one, is built from position + 1: 1 gives
  // "Attachment 2".
  EXPECT_EQ(embedded->GetAttachmentName(1), u"Forwarded note");
  EXPECT_EQ(embedded->GetAttachmentFileName(1), u"Attachment 2");
  const TMSGProperty* inner = embedded->SubProperties().GetPropertyByTag(PidTagAttachDataObject, false, false);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->SubProperties().GetSubject(), u"Inner subject");
  EXPECT_EQ(inner->SubProperties().GetMessageDate(), kSent - 1);
  // The main list is searched at its first level only; an embedded list also below.
  EXPECT_EQ(list.GetPropertyByTag(PidTagBody_W, false, false)->GetAsString(), u"Hello team,\r\nsee attached.");
  // With the last argument false the search stays in the attachment's own list, which has no body,
  // and a missing property reads as an empty string. With true it goes down into the embedded
  // message.
  EXPECT_EQ(embedded->SubProperties().GetPropertyAsString(PidTagBody_W, false, false), u"");
  EXPECT_EQ(embedded->SubProperties().GetPropertyAsString(PidTagBody_W, false, true), u"Inner body");

  ASSERT_EQ(msg.Entries().size(), 1u);
  // The lookup goes from the numeric name to the full tag, type included: index 0 gives id 0x8000,
  // and the stored property supplies 001F. The tag can then be used in a normal property search,
  // as below; an unknown name gives 0.
  EXPECT_EQ(msg.FindTag(0x8233), 0x8000001Fu);
  EXPECT_EQ(msg.FindTag(0x1234), 0u);
  EXPECT_EQ(list.GetPropertyAsString(msg.FindTag(0x8233), false, false), u"named value");
}

TEST_F(MSGFiles, StreamsAreNamedByTagAndOlefileReadsThem)
{
  const String path = WriteSample();
  const TCompoundFile file(path);
  const TStorage root = file.Root();
  // The eight hex digits are the tag: id 0037, then type 001F for UTF-16 text.
  EXPECT_TRUE(root.HasElement(u"__substg1.0_0037001F"));
  const TStorage attachment = root.OpenStorage(u"__attach_version1.0_#00000001");
  EXPECT_TRUE(attachment.OpenStorage(u"__substg1.0_3701000D").HasElement(u"__substg1.0_0037001F"));
  // The top level has a 32-byte header before its 16-byte entries, an embedded message one of 24.
  // With three entries and one entry that makes 80 and 40 bytes.
  EXPECT_EQ(root.ReadStream(u"__properties_version1.0").size(), 32u + 3 * 16);
  EXPECT_EQ(attachment.OpenStorage(u"__substg1.0_3701000D").ReadStream(u"__properties_version1.0").size(), 24u + 16);
  // The checks from here on need an outside reader of compound files, so those that use
  // TCompoundFile alone come first.
  QVX_NEED_TOOL(HaveOlefile(), "python3-olefile");
  const TToolResult listed =
      RunTool("/usr/bin/python3 " + Quoted(FixturePath("cfb_list.py")) + " " + Quoted(StringToUtf8(path)));
  ASSERT_EQ(listed.ExitCode, 0);
  // "Quarterly report" has 16 characters, so 32 bytes of UTF-16: the stream holds no terminating
  // NUL.
  EXPECT_NE(listed.Output.find("stream __substg1.0_0037001F 32 "), std::string::npos) << listed.Output;
  EXPECT_NE(listed.Output.find("storage __attach_version1.0_#00000001/__substg1.0_3701000D"), std::string::npos);
}

TEST_F(MSGFiles, ReadWriteReadKeepsTheMessage)
{
  TSMMSGFile first;
  first.LoadFromFile(WriteSample());
  const String again = Utf8ToString(PathOf("again.msg"));
  first.Properties().SaveToMsgFile(again);
  TSMMSGFile second;
  second.LoadFromFile(again);
  EXPECT_EQ(second.GetSubject(), first.GetSubject());
  EXPECT_EQ(second.GetBody(), first.GetBody());
  EXPECT_EQ(second.GetMessageDate(), kSent);
  EXPECT_EQ(RecipientNames(second.Properties()), RecipientNames(first.Properties()));
  EXPECT_EQ(second.Properties().GetAttachmentCount(), 2);
  // An embedded message written alone is a message of its own.
  const TMSGProperty* inner =
      first.Properties().GetAttachment(1)->SubProperties().GetPropertyByTag(PidTagAttachDataObject, false, false);
  const String innerPath = Utf8ToString(PathOf("inner.msg"));
  // The list saved here is a nested one, so the new file's top level is what was two storages deep
  // in the first.
  inner->SubProperties().SaveToMsgFile(innerPath);
  TSMMSGFile alone;
  alone.LoadFromFile(innerPath);
  EXPECT_EQ(alone.GetSubject(), u"Inner subject");
  EXPECT_EQ(alone.GetMessageDate(), kSent - 1);
}

// The file is built stream by stream, because these forms (empty values, extra NULs, foreign
// streams, OLE objects) have to be in the file exactly as given.
TEST(MSGFile, StreamAndStorageEdgeCases)
{
  TCDFWriter writer;
  TCDFStorageWriter& root = writer.Root();
  root.CreateStream(u"__substg1.0_0E1D001F", "");
  // The suffix after the tag numbers one value of a multi-valued property. Such a stream is kept
  // in the list under tag 0, not under 101F0000.
  root.CreateStream(u"__substg1.0_101F0000-00000000", RawByteString("x\0", 2));
  root.CreateStream(u"__substg1.0_0037001E", RawByteString("abc\0\0", 5));
  root.CreateStream(u"__substg1.0_1000001F", RawByteString("h\0i\0\0\0", 6));
  root.CreateStream(u"Olk10SideProps_0001", "ignored");
  TCDFStorageWriter& ole = root.CreateStorage(u"__attach_version1.0_#00000000").CreateStorage(u"__substg1.0_3701000D");
  // The octal escape ends after three digits; written as \x01 it would take the following C as
  // another hex digit.
  ole.CreateStream(u"\001CompObj", "compobj");
  ole.CreateStream(u"CONTENTS", "payload");
  TCDFStorageWriter& sheet = root.CreateStorage(u"__attach_version1.0_#00000001").CreateStorage(u"__substg1.0_3701000D");
  sheet.CreateStream(u"Workbook", "book bytes");
  TMemoryStream bytes;
  writer.SaveToStream(bytes);
  // Loading reads on from the current position, so the stream has to go back to its start after
  // writing.
  bytes.SetPosition(0);

  TSMMSGFile msg;
  msg.LoadFromStream(bytes);
  const TMSGProperties& list = msg.Properties();
  const TMSGProperty* empty = list.GetPropertyByTag(PidTagNormalizedSubject_W, false, false);
  ASSERT_NE(empty, nullptr);
  // An empty stream still gives a property; only its value is missing, so callers have to tell
  // "not there" (null) from "there without a value".
  EXPECT_FALSE(empty->HasValue());
  EXPECT_NE(list.GetPropertyByTag(0, false, false), nullptr);  // the multi-valued value stream
  const TMSGProperty* subject = list.GetPropertyByTag(PidTagSubject_A, false, false);
  EXPECT_EQ(std::get<RawByteString>(subject->Value), "abc");  // every trailing NUL goes
  EXPECT_EQ(subject->ValueLength, 5u);                         // the bytes read
  EXPECT_EQ(std::get<String>(list.GetPropertyByTag(PidTagBody_W, false, false)->Value), u"hi");
  // Four value streams and two attachment storages remain of the seven elements created.
  EXPECT_EQ(list.Count(), 6u);  // the side-properties stream is skipped

  const TMSGProperty* object = list.GetAttachment(0);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->AttachmentKind(), akOLEObject);
  // The object's elements are packed into a compound file of their own, held as the bytes of one
  // property, so the result can be opened again like any file.
  const auto& data = std::get<RawByteString>(object->SubProperties()[0].Value);
  const TCompoundFile copy(data);
  EXPECT_EQ(copy.Root().ReadStream(u"CONTENTS"), "payload");
  // A workbook without marker elements: its stream is the data.
  const TMSGProperty* book = list.GetAttachment(1);
  ASSERT_NE(book, nullptr);
  // Here the bytes are those of the Workbook stream itself, with no compound file around them and
  // no sub-properties.
  const TMSGProperty& bookData = book->SubProperties()[0];
  EXPECT_EQ(bookData.TagID, PidTagAttachDataObject);
  EXPECT_EQ(std::get<RawByteString>(bookData.Value), "book bytes");
  EXPECT_EQ(bookData.SubProperties().Count(), 0u);
}

TEST(MSGFile, CompressedRTFDecodesThroughHookOrDecoder)
{
  const RawByteString compressed(
      "\x2d\x00\x00\x00\x2b\x00\x00\x00\x4c\x5a\x46\x75\xf1\xc5\xc7\xa7\x03\x00\x0a\x00\x72\x63\x70\x67\x31\x32\x35"
      "\x42\x32\x0a\xf3\x20\x68\x65\x6c\x09\x00\x20\x62\x77\x05\xb0\x6c\x64\x7d\x0a\x80\x0f\xa0",
      49);
  TSMMessage owner;
  TMSGProperty& rtf = owner.Properties().Add();
  TMemoryStream stream(compressed);
  rtf.ApplyValueTag(PidTagRtfCompressed, stream, static_cast<std::uint32_t>(compressed.size()));
  // The 43 characters of RTF are followed by the two zeros of the end reference, 45 in all. They
  // stay, although ordinary string values lose their trailing NULs.
  EXPECT_EQ(std::get<String>(rtf.Value), String(u"{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n\0\0", 45));

  // A hook that is set replaces the built-in decoder: its text becomes the value even though the
  // data would decode.
  owner.OnDecompressRTF = [](TMSGProperty&, TStream&, std::uint32_t&, String& text) { text = u"hooked"; };
  TMSGProperty& hooked = owner.Properties().Add();
  // The first call has read the stream to its end.
  stream.SetPosition(0);
  hooked.ApplyValueTag(PidTagRtfCompressed, stream, static_cast<std::uint32_t>(compressed.size()));
  EXPECT_EQ(std::get<String>(hooked.Value), u"hooked");

  owner.OnDecompressRTF = nullptr;
  RawByteString broken = compressed;
  // The header takes 16 bytes, so index 20 is the fifth byte of the body; the sizes and the
  // signature stay correct and the checksum alone fails.
  broken[20] ^= 0x55;  // the CRC no longer matches: the raw bytes stay
  TMemoryStream brokenStream(broken);
  TMSGProperty& raw = owner.Properties().Add();
  raw.ApplyValueTag(PidTagRtfCompressed, brokenStream, static_cast<std::uint32_t>(broken.size()));
  // The type held tells the outcome: decoded RTF is a String, data that could not be decoded a
  // RawByteString.
  EXPECT_EQ(std::get<RawByteString>(raw.Value), broken);
}

TEST(MSGFile, PropertiesStreamEntries)
{
  RawByteString stream(32, '\0');
  // Builds one 16-byte entry: type code, id, a 32-bit field and 8 bytes of value. Type before id
  // is the little-endian form of the tag, so code 4 with id 0x6001 is tag 0x60010004. Shorter
  // values are filled up with zeros.
  const auto entry = [&](std::uint16_t code, std::uint16_t id, RawByteString value) {
    AppendLE16(stream, code);
    AppendLE16(stream, id);
    AppendLE32(stream, 2);
    value.resize(8, '\0');
    stream += value;
  };
  RawByteString f;
  AppendLEFloat(f, 1.5f);
  entry(4, 0x6001, f);
  RawByteString money;
  // Currency is an integer count of ten-thousandths, so 123456 reads as 12.3456.
  AppendLE64(money, 123456);
  entry(6, 0x6002, money);
  entry(11, 0x6003, "\x01");
  entry(31, 0x6004, "");  // UTF-16: its data lives in a stream of its own
  TCDFWriter writer;
  // The five bytes at the end are less than an entry; the reader has to drop them and still give
  // the four before.
  writer.Root().CreateStream(u"__properties_version1.0", stream + "short");
  TMemoryStream bytes;
  writer.SaveToStream(bytes);
  bytes.SetPosition(0);
  TSMMSGFile msg;
  msg.LoadFromStream(bytes);
  const TMSGProperties& entries = msg.Properties()[0].SubProperties();
  ASSERT_EQ(entries.Count(), 4u);
  EXPECT_EQ(entries[0].TagID, 0x60010005u);  // a float comes back as a double
  EXPECT_EQ(std::get<double>(entries[0].Value), 1.5);
  EXPECT_EQ(std::get<double>(entries[1].Value), 12.3456);
  EXPECT_EQ(std::get<bool>(entries[2].Value), true);
  // The type half of the tag is cleared, since the entry holds no text itself; the id stays to
  // show that the property was listed.
  EXPECT_EQ(entries[3].TagID, 0x60040000u);
  EXPECT_EQ(entries[0].Reserved1, 2u);

  // Written back, the float entry is a 16-byte entry of type code 5.
  TCDFWriter out;
  WriteMsgProperties(msg.Properties(), out.Root(), 32);
  TMemoryStream written;
  out.SaveToStream(written);
  const RawByteString again = TCompoundFile(written.Data()).Root().ReadStream(u"__properties_version1.0");
  // The entry without a type is written too, so all four are there again.
  ASSERT_EQ(again.size(), 32u + 4 * 16);
  // The first entry starts at 32 and its value 8 bytes later at 40; the second starts at 48 with
  // its value at 56. Currency has to come back to the exact integer, without loss from its time as
  // a double.
  EXPECT_EQ(GetLE16(&again[32]), 5);
  EXPECT_EQ(GetLEDouble(&again[40]), 1.5);
  EXPECT_EQ(GetLE64(&again[56]), 123456u);
}

TEST(MSGFile, NamesAndCategories)
{
  TSMMessage owner;
  TMSGProperty& name = Put(owner.Properties(), PidTagDisplayName_W, String(u"x"));
  EXPECT_EQ(name.GetName(true, false), u"DISPLAY_NAME (Display Name)");
  EXPECT_EQ(name.GetName(false, false), u"DISPLAY_NAME");
  // A tag that is not in the name table gives an empty name, not an error.
  EXPECT_EQ(Put(owner.Properties(), 0x7A7A0003, std::int32_t{1}).GetName(true, true), u"");
  TMSGProperty& recipient = Put(owner.Properties(), kTagRecipientStorage, u"__recip_version1.0_#00000000");
  Put(recipient.SubProperties(), PidTagDisplayName_W, String(u"Bob"));
  // For a storage the second flag decides: false falls back on the name of the element, true
  // leaves the name empty.
  EXPECT_EQ(recipient.GetName(false, false), u"__recip_version1.0_#00000000");
  EXPECT_EQ(recipient.GetName(false, true), u"");
  EXPECT_EQ(MAPIPropNameIndex(PidTagDisplayName_W), 14);
  EXPECT_EQ(MAPIPropNameIndex(0x0FFF0003), 1);

  // The category comes from the range of the id, the upper 16 bits, so the type half can be zero
  // here. The ids 0x0000 and 0xFFFF belong to no range and count as general.
  struct {
    std::uint32_t tag;
    TMSGPropertyCategory category;
  } const cases[] = {{0x00010000, mpcEnvelope},  {0x0C000000, mpcRecipient}, {0x37000000, mpcAttachment},
                     {0x80000000, mpcUserProperty}, {0xFFFF0000, mpcGeneral}, {0x00000000, mpcGeneral},
                     {0x7C000000, mpcMessageClassNonTransmittable}};
  for (const auto& c : cases) {
    TMSGProperty& p = owner.Properties().Add();
    p.TagID = c.tag;
    EXPECT_EQ(p.Category(), c.category) << std::hex << c.tag;
  }
}

TEST(MSGFile, LoadFailuresNameTheFile)
{
  TSMMSGFile msg;
  try {
    msg.LoadFromFile(u"/nonexistent/x.msg");
    // FAIL records the failure and returns from the test without throwing, so the handler below
    // sees only exceptions from the load.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"File /nonexistent/x.msg is not found.");
  }
  // This file exists but is a Python script, so opening it succeeds and the format check is what
  // has to refuse it.
  const String self = Utf8ToString(FixturePath("cfb_list.py"));
  try {
    msg.LoadFromFile(self);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"File " + self + u" is not valid file (compound storage)");
  }
}

// A message whose first directory entry after the root was freed (a deleted
// stream) still has all of its properties.
TEST_F(MSGFiles, FreeDirectoryEntryBeforeTheRootChildren)
{
  TFileStream written(WriteSample(), fmOpenRead);
  // The root is entry 0, so 1 is the entry right after it. A reader that stopped at a free entry
  // would lose the properties that come later.
  TMemoryStream edited(FreeDirectoryEntry(written.ReadRest(), 1));
  TExtSMMSGFile msg;
  msg.LoadFromStream(edited);
  EXPECT_EQ(msg.GetSubject(), u"Quarterly report");
  EXPECT_EQ(msg.GetBody(), u"Hello team,\r\nsee attached.");
  EXPECT_EQ(msg.GetSenderName(), u"\"Alice Example\" <alice@example.com>");
  EXPECT_EQ(msg.Properties().GetAttachmentCount(), 2);
}

// String values lose the NUL characters that end them, 8-bit and UTF-16 alike.
TEST_F(MSGFiles, StringsLoseTrailingNuls)
{
  TSMMessage source;
  TMSGProperties& p = source.Properties();
  // The explicit length keeps the two NULs, which a plain literal would lose at the first one.
  Put(p, PidTagSubject_W, String(u"Hello\0\0", 7));
  Put(p, PidTagBody_A, RawByteString("Body\0\0", 6));
  TMSGProperties& attachment = Container(p, kTagAttachmentStorage, u"__attach_version1.0_#00000000");
  Put(attachment, PidTagAttachContentId_W, String(u"img1@x\0", 7));
  Put(attachment, PidTagAttachDataBinary, RawByteString("data"));
  const String path = Utf8ToString(PathOf("nuls.msg"));
  p.SaveToMsgFile(path);

  TExtSMMSGFile msg;
  msg.LoadFromFile(path);
  EXPECT_EQ(msg.GetSubject(), u"Hello");
  // The body was stored in its 8-bit form only, so the getter has to look for that when there is
  // no Unicode one.
  EXPECT_EQ(msg.GetBody(), u"Body");
  ASSERT_EQ(msg.Properties().GetAttachmentCount(), 1);
  EXPECT_EQ(msg.Properties().GetAttachment(0)->SubProperties().GetOwnPropertyAsString(PidTagAttachContentId_W, false),
            u"img1@x");
}

// A non-Unicode message's 8-bit strings are read in its own code page, found
// in this order: message code page, Internet code page (unless ISO-2022, a
// form for the wire only), the locale's.
TEST_F(MSGFiles, EightBitStringsFollowTheMessageCodePage)
{
  using TCodes = std::vector<std::pair<std::uint32_t, std::int32_t>>;
  // The last literal is split after \x83 because the C that follows is a hex digit and would be
  // taken into the escape.
  const RawByteString japanese = "\x93\xFA\x96{\x8C\xEA Non Unicode \x83^\x83" "C\x83g\x83\x8B";
  const String japaneseText = u"\u65E5\u672C\u8A9E Non Unicode \u30BF\u30A4\u30C8\u30EB";
  // Each row gives the code page properties to store and the text the same bytes must then give.
  // For the Czech locale byte E8 is U+010D, while Windows-1252 would make it U+00E8. The row with
  // 932, 50222 and locale 1033 shows that the message code page wins over both others.
  struct {
    const char* what;
    TCodes codes;
    RawByteString subject;
    String expected;
  } const cases[] = {
      {"message code page", {{PidTagMessageCodepage, 1251}}, "\xCF\xF0\xE8\xE2\xE5\xF2",
       u"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"Internet code page", {{PidTagInternetCodepage, 1253}}, "\xE3\xE5\xE9\xDC", u"\u03B3\u03B5\u03B9\u03AC"},
      {"Russian locale", {{PidTagMessageLocaleId, 0x0419}}, "\xCF\xF0\xE8\xE2\xE5\xF2",
       u"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"Czech locale", {{PidTagMessageLocaleId, 0x0405}}, "\xE8\x61\x6A", u"\u010Daj"},
      {"ISO-2022-JP, Japanese locale", {{PidTagInternetCodepage, 50220}, {PidTagMessageLocaleId, 1041}}, japanese,
       japaneseText},
      {"ISO-2022-JP (ESC), Japanese locale", {{PidTagInternetCodepage, 50221}, {PidTagMessageLocaleId, 1041}},
       japanese, japaneseText},
      {"message code page before ISO-2022",
       {{PidTagMessageCodepage, 932}, {PidTagInternetCodepage, 50222}, {PidTagMessageLocaleId, 1033}}, japanese,
       japaneseText},
      {"ISO-2022-KR, Korean locale", {{PidTagInternetCodepage, 50225}, {PidTagMessageLocaleId, 1042}},
       "\xC7\xD1\xB1\xB9", u"\uD55C\uAD6D"},
      {"none: Windows-1252", {}, "caf\xE9", u"caf\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSMMessage source;
    TMSGProperties& p = source.Properties();
    Put(p, PidTagSubject_A, c.subject);
    TMSGProperties& recipient = Container(p, kTagRecipientStorage, u"__recip_version1.0_#00000000");
    // The recipient's list holds no code page itself, so its name decodes correctly only if it
    // takes the one of the message around it.
    Put(recipient, PidTagDisplayName_A, c.subject);
    // Without codes no properties stream is put in at all, which leaves the reader to its default.
    if (!c.codes.empty()) {
      TMSGProperties& fixed = PropertiesStream(p);
      for (const auto& [tag, value] : c.codes) Put(fixed, tag, value);
    }
    const String path = Utf8ToString(PathOf("codepage.msg"));
    p.SaveToMsgFile(path);
    TExtSMMSGFile msg;
    msg.LoadFromFile(path);
    EXPECT_EQ(msg.GetSubject(), c.expected);
    const TMSGProperty* stored = msg.Properties().GetPropertyByTag(kTagRecipientStorage, false, false);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->SubProperties().GetOwnPropertyAsString(PidTagDisplayName_A, false), c.expected);
  }
}
