/*
 * Checks how attachments get their names, content and identity once they are gathered for output.
 * Small fakes feed the list: an attachment with nothing but a name and an ID, and a generator that
 * counts how often it is asked. The list tests go from renaming clashes to wrapping and removal;
 * the later ones cover single entries, the shared registry of names on disk and the hand-over of
 * unpacked data. That registry lives as long as someone holds it, so its test has to let go before
 * it can see a fresh one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/DynamicAttach.h"
#include "support/Linearity.h"

using namespace qvx;

namespace {

const std::string kCorpus = QVX_FIXTURES "/mail/corpus/";

// An attachment that only has a name and a content ID.
class TNamedAttach final : public IMailAttach {
public:
  TNamedAttach(String name, String id = {}) : FName(std::move(name)), FID(std::move(id)) {}
  String FileName() const override { return FName; }
  // No data behind this one; tests that need content build an entry from a stream instead.
  TStream* Content() override { return nullptr; }
  String ContentID() const override { return FID; }
  String ContentType() const override { return u"image/gif"; }
  String ContentDisposition() const override { return u"inline"; }
  String ContentLocation() const override { return u"http://x/" + FName; }
  std::shared_ptr<IMailMessage> AsMailMessage() override { return nullptr; }

private:
  String FName;
  String FID;
};

// Names each attachment by its content type, counting.
class TCountingGenerator final : public IEmptyNameGenerator {
public:
  String GenerateAttachName(IMailAttach& attach) override
  {
    // Counts up before use, so the first name is gen1, and the number in a name tells how often
    // the generator had been asked by then.
    return u"gen" + IntToStr(++FCount) + u" " + attach.ContentType();
  }

private:
  int FCount = 0;
};

std::vector<String> Names(const IMailAttachList& list)
{
  std::vector<String> names;
  for (const IMailAttachPtr& attach : list) names.push_back(attach->FileName());
  return names;
}

TEST(DynamicAttachList, UniqueFileNamesWithinTheList)
{
  // Before and After match by position, since renaming keeps the order. In "taken later" the
  // second a.txt gets a (1).txt first, so the third entry, which came with that name, is the one
  // that clashes and is numbered from its own base: a (1) (1).txt. In "folder kept" just the last
  // extension is split off, which puts the number after .tar.
  const struct {
    const char* Name;
    std::vector<String> Before;
    std::vector<String> After;
  } cases[] = {
    {"three equal", {u"a.txt", u"a.txt", u"a.txt"}, {u"a.txt", u"a (1).txt", u"a (2).txt"}},
    {"case ignored", {u"A.TXT", u"a.txt"}, {u"A.TXT", u"a (1).txt"}},
    {"nameless by position", {u"x.gif", u"", u"y.gif", u""}, {u"x.gif", u"Attach 2", u"y.gif", u"Attach 4"}},
    {"taken number", {u"a.txt", u"a (1).txt", u"a.txt"}, {u"a.txt", u"a (1).txt", u"a (2).txt"}},
    {"taken later", {u"a.txt", u"a.txt", u"a (1).txt"}, {u"a.txt", u"a (1).txt", u"a (1) (1).txt"}},
    {"folder kept", {u"d/n.tar.gz", u"d/n.tar.gz"}, {u"d/n.tar.gz", u"d/n.tar (1).gz"}},
    {"no extension", {u"readme", u"readme"}, {u"readme", u"readme (1)"}},
  };
  for (const auto& c : cases) {
    TDynamicAttachList list;
    for (const String& name : c.Before) list.Add(std::make_shared<TNamedAttach>(name));
    list.UniqueFileNames();
    EXPECT_EQ(Names(list), c.After) << c.Name;
  }
}

// Half the entries are named as the numbered names the other half will ask for.
void FillClashingNames(TDynamicAttachList& list, int count)
{
  // Even i gives a (i/2+1).txt and odd i gives a.txt. For i = 0 to 3 that is a (1), a, a (2), a:
  // the last one finds 1 and 2 taken and has to go on to 3, the very name that i = 4 brings along.
  for (int i = 0; i < count; ++i)
    list.Add(std::make_shared<TNamedAttach>(i % 2 ? u"a.txt" : u"a (" + IntToStr(i / 2 + 1) + u").txt"));
}

TEST(DynamicAttachList, ManyEqualNamesStayUniqueInLinearWork)
{
  TDynamicAttachList list;
  FillClashingNames(list, 3000);
  list.UniqueFileNames();
  TWideStringHash seen;
  for (const String& name : Names(list)) EXPECT_TRUE(seen.Add(name)) << StringToUtf8(name);
  // Trying the numbers from 1 again for each a.txt would take quadratic work on this input, which
  // is what the growing sizes are meant to expose.
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int size) {
      TDynamicAttachList clashing;
      FillClashingNames(clashing, size);
      clashing.UniqueFileNames();
    },
    400));
}

TEST(DynamicAttachList, WrappersReadThroughAndRemoveGoesByIdentity)
{
  auto generator = std::make_shared<TCountingGenerator>();
  TDynamicAttachList list(generator);
  const auto source = std::make_shared<TNamedAttach>(u"", u"id1");
  const IMailAttachPtr wrapped = list.Add(source);
  EXPECT_EQ(wrapped->FileName(), u"gen1 image/gif");
  EXPECT_EQ(wrapped->ContentID(), u"id1");
  EXPECT_EQ(wrapped->ContentType(), u"image/gif");
  auto dynamic = std::dynamic_pointer_cast<IDynamicAttach>(wrapped);
  ASSERT_TRUE(dynamic);
  EXPECT_EQ(dynamic->Source(), source);
  dynamic->SetFileName(u"renamed.gif");
  EXPECT_EQ(wrapped->FileName(), u"renamed.gif");

  const IMailAttachPtr data = list.Add(u"", std::make_unique<TMemoryStream>(std::string("bytes")));
  // The number 2 shows that the first entry asked the generator once, although several of its
  // properties were read in between.
  EXPECT_EQ(data->FileName(), u"gen2 ");  // no content type of its own
  EXPECT_EQ(data->Content()->ReadRest(), "bytes");
  EXPECT_EQ(data->Content()->ReadRest(), "bytes");  // each call starts at the beginning
  // An entry made from data has no other attachment behind it and names itself as its source.
  EXPECT_EQ(std::dynamic_pointer_cast<IDynamicAttach>(data)->Source(), data);

  list.Remove(source);  // the source is no entry of the list
  // Same name as the wrapped entry but another object, so nothing is removed.
  list.Remove(std::make_shared<TNamedAttach>(u"renamed.gif"));
  EXPECT_EQ(list.Count(), 2);
  list.Remove(wrapped);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetAttach(0), data);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
}

TEST(DynamicAttach, PatternLendsItsIdentityButNotItsType)
{
  const auto pattern = std::make_shared<TNamedAttach>(u"page.tif", u"cid7");
  TDynamicAttach page(nullptr, u"page1.png", std::make_unique<TMemoryStream>(), pattern);
  EXPECT_EQ(page.ContentID(), u"cid7");
  EXPECT_EQ(page.ContentDisposition(), u"inline");
  EXPECT_EQ(page.ContentLocation(), u"http://x/page.tif");
  // The pattern is an image/gif, yet the page stays without a type, because its data is its own
  // and not the pattern's.
  EXPECT_EQ(page.ContentType(), u"");
  // With no generator, name, data or pattern, the getters answer with empty strings and null.
  TDynamicAttach bare(nullptr, u"", nullptr);
  EXPECT_EQ(bare.FileName(), u"");
  EXPECT_EQ(bare.ContentID(), u"");
  EXPECT_EQ(bare.Content(), nullptr);
}

TEST(DynamicAttach, DataNamedAsAMessageReadsAsOne)
{
  TMemoryStream file;
  file.LoadFromFile(Utf8ToString(kCorpus + "01-plain-ascii.eml"));
  // The extension decides, in any letter case; the same bytes named x.txt below give no message.
  const auto eml = std::make_shared<TDynamicAttach>(nullptr, u"x.EML", std::make_unique<TMemoryStream>(file.Data()));
  const IMailMessagePtr msg = eml->AsMailMessage();
  ASSERT_TRUE(msg);
  EXPECT_FALSE(msg->Subject().empty());
  EXPECT_EQ(eml->AsMailMessage(), msg);  // kept once read

  const auto txt = std::make_shared<TDynamicAttach>(nullptr, u"x.txt", std::make_unique<TMemoryStream>(file.Data()));
  EXPECT_EQ(txt->AsMailMessage(), nullptr);
}

TEST(AttachFileNames, UniqueOnDiskKeepsTheBaseLength)
{
  IAttachFileNamesPtr names = GetAttachFileNames(u'~');
  // The separator of a later caller is ignored while the registry lives: the names below still get
  // ~ and not -.
  EXPECT_EQ(GetAttachFileNames(u'-'), names);  // the run's one registry
  std::vector<String> got;
  // Eleven requests for one name: the first keeps it, the others get 1 to 10. The mark replaces
  // the end of the base, so report with its 6 characters becomes repo~1 and, with two digits,
  // rep~10.
  for (int i = 0; i < 11; ++i) got.push_back(names->GetUnique(u"out/report.pdf"));
  EXPECT_EQ(got[0], u"out/report.pdf");
  EXPECT_EQ(got[1], u"out/repo~1.pdf");
  EXPECT_EQ(got[2], u"out/repo~2.pdf");
  EXPECT_EQ(got[10], u"out/rep~10.pdf");
  EXPECT_EQ(names->GetUnique(u"OUT/REPORT.PDF"), u"OUT/REP~11.PDF");  // letter case ignored
  names->GetUnique(u"ab.pdf");
  // The mark needs both characters of the base, so nothing of ab is left.
  EXPECT_EQ(names->GetUnique(u"ab.pdf"), u"~1.pdf");
  names->GetUnique(u"notes");
  EXPECT_EQ(names->GetUnique(u"notes"), u"not~1");
  // A name handed out as an answer is taken too.
  EXPECT_EQ(names->GetUnique(u"not~1"), u"not~2");

  // Drops the last holder, so the next call builds a registry that knows no names and takes the
  // separator passed to it.
  names.reset();
  const IAttachFileNamesPtr fresh = GetAttachFileNames(u'-');
  EXPECT_EQ(fresh->GetUnique(u"out/report.pdf"), u"out/report.pdf");
  EXPECT_EQ(fresh->GetUnique(u"out/report.pdf"), u"out/repo-1.pdf");
}

TEST(AttachUnpackHelper, KeepsMembersAndHandsTheirDataOver)
{
  TAttachUnpackHelper helper;
  for (const char16_t* name : {u"a.txt", u"d/b.txt"}) {
    String fileName = name;
    // DoExtract points this at the stream for the member's bytes. The helper owns that stream
    // until GetData gives it away, so it is not deleted here.
    TStream* stream = nullptr;
    ASSERT_TRUE(helper.DoExtract(0, fileName, stream));
    ASSERT_TRUE(stream);
    stream->WriteBytes(StringToUtf8(name));
  }
  ASSERT_EQ(helper.Count(), 2);
  EXPECT_EQ(helper.GetFileName(1), u"d/b.txt");
  TDynamicAttachList list;
  const IMailAttachPtr member = list.Add(helper.GetFileName(1), helper.GetData(1));
  EXPECT_EQ(member->Content()->ReadRest(), "d/b.txt");
  EXPECT_EQ(helper.GetData(1), nullptr);  // handed over once
}

}  // namespace
