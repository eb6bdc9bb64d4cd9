#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Common/xByteOrder.h"
#include "Common/xDiagnostics.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/msg/MapiTags.h"
#include "Converter/Mail/msg/smTNEFFile.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

class TNEFFiles : public ::testing::Test {
protected:
  // The stream of that variant, as tests/fixtures/tnef/make_tnef.py wrote it.
  static RawByteString Make(const char* variant)
  {
    std::ifstream in(FixturePath("tnef/") + variant + ".tnef", std::ios::binary);
    EXPECT_TRUE(in) << variant;
    return RawByteString(std::istreambuf_iterator<char>(in), {});
  }

  static void Load(TSMTNEFFile& tnef, const char* variant)
  {
    TMemoryStream stream(Make(variant));
    tnef.LoadFromStream(stream);
  }
};

// The offset of the first attribute with that id (after the signature and the key).
std::int64_t AttributeOffset(const RawByteString& tnef, std::uint32_t id)
{
  for (std::size_t at = 6; at + 9 <= tnef.size(); at += 9 + GetLE32(&tnef[at + 5]) + 2)
    if (GetLE32(&tnef[at + 1]) == id) return static_cast<std::int64_t>(at);
  ADD_FAILURE() << "no attribute " << id;
  return -1;
}

String AttachmentBytes(const TMSGProperty& attachment)
{
  return attachment.SubProperties().GetPropertyAsString(PidTagAttachDataBinary, false, false);
}

}  // namespace

TEST_F(TNEFFiles, MessageAndAttachment)
{
  TSMTNEFFile tnef;
  Load(tnef, "normal");
  EXPECT_EQ(tnef.GetSubject(), u"Hello TNEF");
  EXPECT_EQ(tnef.GetBody(), u"Body of the message");
  EXPECT_EQ(tnef.GetMessageDate(), EncodeDateTime(2024, 3, 5, 14, 30, 15, 0));
  const TMSGProperties& list = tnef.Properties();
  EXPECT_EQ(list.GetPropertyAsString(PidTagMessageClass_A, false, false), u"IPM.Microsoft Mail.Note");
  EXPECT_EQ(std::get<std::int32_t>(list.GetPropertyByTag(PidTagImportance, false, false)->Value),
            3);  // 2-byte priority
  EXPECT_EQ(std::get<std::int32_t>(list.GetPropertyByTag(PidTagMessageFlags, false, false)->Value), 0x11);
  EXPECT_EQ(std::get<bool>(list.GetPropertyByTag(PidTagMessageToMe, false, false)->Value), true);
  EXPECT_EQ(std::get<String>(list.GetPropertyByTag(0x8005001F, false, false)->Value), u"abc");  // its NUL dropped
  // A multi-valued string gives one property per value.
  std::vector<String> values;
  for (std::size_t i = 0; i < list.Count(); ++i)
    if (list[i].TagID == 0x6700001E) values.push_back(list[i].GetAsString());
  EXPECT_EQ(values, (std::vector<String>{u"first", u"second"}));

  ASSERT_EQ(list.GetAttachmentCount(), 1);
  const TMSGProperty* attachment = list.GetAttachment(0);
  ASSERT_NE(attachment, nullptr);
  EXPECT_EQ(attachment->TagID, PidTagAttachTag);
  EXPECT_EQ(attachment->GetAttachmentFileName(0), u"a.txt");
  EXPECT_EQ(AttachmentBytes(*attachment), u"hello from a.txt\n");
  EXPECT_EQ(attachment->AttachmentKind(), akAttachment);
  const TMSGProperty* object = attachment->SubProperties().GetPropertyByTag(0x6701000D, false, false);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(std::get<RawByteString>(object->Value), "object");
}

TEST_F(TNEFFiles, BadSignature)
{
  TSMTNEFFile tnef;
  try {
    Load(tnef, "bad-signature");
    FAIL();
  } catch (const EInvalidTNEF& e) {
    EXPECT_EQ(e.Message(), u"Invalid TNEF signature");
  }
}

TEST_F(TNEFFiles, MessagePhaseFailures)
{
  struct {
    const char* variant;
    const char16_t* subject;
    int attachments;
  } const cases[] = {
      {"attachments-only", u"", 1},  // starts at level 2: attachments still come
      {"no-version", u"", 0},         // "Invalid sequence": the attachment phase finds level 1 and stops
      {"kind2-message", u"Hello TNEF", 0},  // properties before the bad entry stay; reading resumes at the start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    TSMTNEFFile tnef;
    Load(tnef, c.variant);
    EXPECT_EQ(tnef.GetSubject(), c.subject);
    EXPECT_EQ(tnef.Properties().GetAttachmentCount(), c.attachments);
  }
  TSMTNEFFile kept;
  Load(kept, "kind2-message");
  EXPECT_EQ(kept.GetBody(), u"Body of the message");  // read before the bad entry
  EXPECT_EQ(kept.Properties().GetPropertyByTag(PidTagConversationTopic_A, false, false), nullptr);
}

// Reading past damage in the message phase leaves a warning that names the
// damage and the attribute where it lies.
TEST_F(TNEFFiles, MessagePhaseDamageIsReportedAtItsAttribute)
{
  RawByteString cutLength = Make("normal");
  SetLE32(&cutLength[AttributeOffset(cutLength, 0x00018004) + 5], 0x7FFFFFF0);  // the subject's length
  struct {
    const char* name;
    RawByteString bytes;
    std::int64_t offset;
    const char16_t* damage;
  } const cases[] = {
      {"length past the end", cutLength, AttributeOffset(cutLength, 0x00018004), u"Stream read error"},
      {"no-version", Make("no-version"), 6, u"Invalid sequence"},
      {"kind2-message", Make("kind2-message"), AttributeOffset(Make("kind2-message"), 0x00069003),
       u"Invalid property kind (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TReadDiagnostics diagnostics;
    {
      const TReadDiagnosticsScope scope(diagnostics, u"winmail.dat");
      TSMTNEFFile tnef;
      TMemoryStream stream(c.bytes);
      tnef.LoadFromStream(stream);
    }
    const std::vector<TReadDiagnostic> entries = diagnostics.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Source, u"winmail.dat");
    EXPECT_EQ(entries[0].Offset, c.offset);
    EXPECT_EQ(entries[0].Message,
              u"TNEF message attributes are damaged (" + String(c.damage) + u"); reading goes on with the attachments");
  }
  TReadDiagnostics clean;
  {
    const TReadDiagnosticsScope scope(clean, u"winmail.dat");
    TSMTNEFFile tnef;
    Load(tnef, "normal");
  }
  EXPECT_TRUE(clean.Entries().empty());
}

TEST_F(TNEFFiles, BadKindInAnAttachmentEndsTheLoad)
{
  TSMTNEFFile tnef;
  try {
    Load(tnef, "kind2-attachment");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid property kind (2)");
    EXPECT_EQ(e.Offset(), AttributeOffset(Make("kind2-attachment"), 0x00069005));
  }
}

// An attachment whose data is an embedded object: the value after its
// interface identifier is the data, and the stream reads on.
TEST_F(TNEFFiles, ObjectAttachmentData)
{
  TSMTNEFFile tnef;
  Load(tnef, "object-data");
  EXPECT_EQ(tnef.GetSubject(), u"Hello TNEF");
  ASSERT_EQ(tnef.Properties().GetAttachmentCount(), 1);
  const TMSGProperty* attachment = tnef.Properties().GetAttachment(0);
  EXPECT_EQ(attachment->AttachmentKind(), akOLEObject);
  const TMSGProperty* data = attachment->SubProperties().GetPropertyByTag(PidTagAttachDataObject, false, false);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::get<RawByteString>(data->Value), "embedded storage");
}

// Each value of a multi-valued fixed-size property is padded to 4 bytes; the
// properties after it are read as well.
TEST_F(TNEFFiles, MultiValuedFixedSizeProperties)
{
  TSMTNEFFile tnef;
  Load(tnef, "multi-fixed");
  const TMSGProperties& list = tnef.Properties();
  std::vector<std::int32_t> shorts, longs;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (list[i].TagID == 0x66000002) shorts.push_back(std::get<std::int32_t>(list[i].Value));
    if (list[i].TagID == 0x66010003) longs.push_back(std::get<std::int32_t>(list[i].Value));
  }
  EXPECT_EQ(shorts, (std::vector<std::int32_t>{1, 2, -3}));
  EXPECT_EQ(longs, (std::vector<std::int32_t>{7, 8}));
  EXPECT_EQ(tnef.GetBody(), u"Body of the message");
  EXPECT_EQ(std::get<std::int32_t>(list.GetPropertyByTag(PidTagMessageFlags, false, false)->Value), 0x11);
  EXPECT_EQ(list.GetAttachmentCount(), 1);
}

// An attachment holding a message (its data object of the IMessage interface)
// is one attachment, whose data object holds the message's properties; what
// cannot be read as a message stays the object's bytes, and messages nested
// deeper than the reader follows end as bytes too.
TEST_F(TNEFFiles, EmbeddedMessagesAreReadIntoTheirDataObject)
{
  struct {
    const char* variant;
    int messages;         // readable messages down the chain of data objects
    const char* warning;  // none when empty
  } const cases[] = {
      {"embedded-message", 2, ""},
      {"embedded-damaged", 1, "TNEF embedded message is damaged (Invalid TNEF signature); its data is kept as stored"},
      {"embedded-deep", 9, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    TReadDiagnostics diagnostics;
    TSMTNEFFile tnef;
    {
      const TReadDiagnosticsScope scope(diagnostics, u"winmail.dat");
      Load(tnef, c.variant);
    }
    const TMSGProperties* message = &tnef.Properties();
    int depth = 0;
    for (;;) {
      ++depth;
      const int count = message->GetAttachmentCount();
      ASSERT_TRUE(count == 1 || count == 2) << count;  // the note, and the message when there is one
      const TMSGProperty* note = message->GetAttachment(0);
      EXPECT_EQ(note->SubProperties().GetPropertyAsString(PidTagAttachLongFilename_A, false, false), u"note.txt");
      if (count == 1) break;
      const TMSGProperty* attachment = message->GetAttachment(1);
      const TMSGProperty* object = attachment->SubProperties().GetPropertyByTag(PidTagAttachDataObject, false, false);
      ASSERT_NE(object, nullptr);
      if (object->SubProperties().Empty()) {
        EXPECT_EQ(attachment->AttachmentKind(), akAttachment);  // the placeholder's data
        EXPECT_TRUE(std::holds_alternative<RawByteString>(object->Value));
        break;
      }
      EXPECT_EQ(attachment->AttachmentKind(), akMessage);
      message = &object->SubProperties();
    }
    EXPECT_EQ(depth, c.messages);
    const std::vector<TReadDiagnostic> entries = diagnostics.Entries();
    ASSERT_EQ(entries.size(), c.warning[0] ? 1u : 0u);
    if (!entries.empty()) {
      EXPECT_EQ(entries[0].Message, Utf8ToString(c.warning));
    }
  }
}
