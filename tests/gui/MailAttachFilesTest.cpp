// The files the message view writes for attachments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "gui/MailAttachFiles.h"
#include "support/FakeMail.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

// An attached message: it answers AsMailMessage.
class MessageAttach final : public IMailAttach {
public:
  explicit MessageAttach(String Name) : FName(std::move(Name)) {}
  String FileName() const override { return FName; }
  // Gives no content, so this class suits the test of proposed names and not the tests that write
  // files.
  TStream* Content() override { return nullptr; }
  String ContentID() const override { return {}; }
  String ContentType() const override { return u"message/rfc822"; }
  String ContentDisposition() const override { return {}; }
  String ContentLocation() const override { return {}; }
  std::shared_ptr<IMailMessage> AsMailMessage() override { return std::make_shared<FakeMessage>(); }

private:
  String FName;
};

std::shared_ptr<FakeAttach> Attach(String Name, RawByteString Data)
{
  auto attach = std::make_shared<FakeAttach>(std::move(Name));
  attach->SetData(std::move(Data));
  return attach;
}

RawByteString Read(const String& FileName)
{
  TMemoryStream stream;
  stream.LoadFromFile(FileName);
  return stream.Data();
}

// Names without their folder, one level deep. Sorted because directory_iterator gives its entries
// in no fixed order and the callers compare whole lists.
std::vector<String> Entries(const String& Folder)
{
  std::vector<String> names;
  for (const auto& entry : std::filesystem::directory_iterator(StringToUtf8(Folder)))
    names.push_back(Utf8ToString(entry.path().filename().string()));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(AttachFiles, OpeningTwiceMakesASecondNumberedCopy)
{
  TempFolder temp;
  const auto first = Attach(u"report.txt", "one");
  const auto second = Attach(u"report.txt", "two");
  EXPECT_EQ(WriteOpenCopy(*first, temp.Path()), temp / u"report.txt");
  // A taken name gets a number before its extension, counted from 0. With report.txt and
  // report(0).txt both there, the next copy is report(1).txt.
  EXPECT_EQ(WriteOpenCopy(*second, temp.Path()), temp / u"report(0).txt");
  EXPECT_EQ(WriteOpenCopy(*second, temp.Path()), temp / u"report(1).txt");
  // Read after all three writes, so a later copy that had overwritten the first would show here.
  EXPECT_EQ(Read(temp / u"report.txt"), "one");
  EXPECT_EQ(Read(temp / u"report(0).txt"), "two");
}

TEST(AttachFiles, SaveProposesMsgForAnAttachedMessageWithoutExtension)
{
  // Only the attached message without an extension gains ".msg". "Meeting.eml" keeps its own, the
  // plain attachment "notes" gets none, and in "a:b?.txt" both ":" and "?" become "_".
  const struct {
    std::shared_ptr<IMailAttach> Attach;
    const char16_t* Proposed;
  } cases[] = {{std::make_shared<MessageAttach>(u"Meeting"), u"Meeting.msg"},
               {std::make_shared<MessageAttach>(u"Meeting.eml"), u"Meeting.eml"},
               {std::make_shared<FakeAttach>(u"notes"), u"notes"},
               {std::make_shared<FakeAttach>(u"a:b?.txt"), u"a_b_.txt"}};
  for (const auto& c : cases) EXPECT_EQ(ProposedSaveName(*c.Attach), c.Proposed) << StringToUtf8(c.Proposed);
}

TEST(AttachFiles, SaveAllKeepsEveryAttachmentOfARepeatedName)
{
  TempFolder temp;
  FakeAttachList list;
  // The third item has no bytes; it must still give a file, an empty one.
  list.Items = {Attach(u"a.txt", "first"), Attach(u"a.txt", "second"), Attach(u"b", "")};
  const std::vector<String> written = WriteAllAttachments(list, temp.Path());
  EXPECT_EQ(written, (std::vector<String>{temp / u"a.txt", temp / u"a(0).txt", temp / u"b"}));
  EXPECT_EQ(Read(temp / u"a.txt"), "first");
  EXPECT_EQ(Read(temp / u"a(0).txt"), "second");
  EXPECT_EQ(Read(temp / u"b"), "");
}

TEST(AttachFiles, SaveAllOverwritesAFileThatWasThere)
{
  TempFolder temp;
  // Unlike a name repeated within one call, a file already in the folder is replaced: the result
  // is a.txt with the new bytes and no a(0).txt beside it.
  temp.File(u"a.txt", u"old");
  FakeAttachList list;
  list.Items = {Attach(u"a.txt", "new")};
  WriteAllAttachments(list, temp.Path());
  EXPECT_EQ(Entries(temp.Path()), (std::vector<String>{u"a.txt"}));
  EXPECT_EQ(Read(temp / u"a.txt"), "new");
}

TEST(AttachFiles, HostileNamesStayInsideTheChosenFolder)
{
  TempFolder root;
  const String folder = root.Folder(u"out");
  FakeAttachList list;
  for (const char16_t* name : {u"../x", u"a/b", u"..", u".", u"", u"/etc/passwd"}) list.Items.push_back(Attach(name, "x"));
  const std::vector<String> written = WriteAllAttachments(list, folder);
  for (const String& file : written) EXPECT_EQ(ExtractFilePathAny(file), folder) << StringToUtf8(file);
  // The root may hold nothing but "out", so a name such as "../x" has not written one level up.
  EXPECT_EQ(Entries(root.Path()), (std::vector<String>{u"out"}));
  // Separators become "_", so "../x" gives ".._x" and "/etc/passwd" gives "_etc_passwd". The names
  // "", "." and ".." get a "_" in front. The six results differ, so none needs a number.
  EXPECT_EQ(Entries(folder), (std::vector<String>{u".._x", u"_", u"_.", u"_..", u"_etc_passwd", u"a_b"}));
}
