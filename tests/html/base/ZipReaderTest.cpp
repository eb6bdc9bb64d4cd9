#include <gtest/gtest.h>

#include "Common/xWorkBudget.h"
#include "html/base/htZipReader.h"
#include "support/StoredZip.h"

namespace {

using html::EHtZipError;
using html::THtZipReader;
using qvx::testing::StoredZip;

TEST(ZipReader, EntriesAreFoundIgnoringAsciiCase)
{
  THtZipReader zip(StoredZip({{"word/document.xml", "<w/>"}, {"OEBPS/Content.OPF", "opf"}}));
  EXPECT_EQ(zip.EntryCount(), 2);
  EXPECT_EQ(zip.EntryName(1), u"OEBPS/Content.OPF");
  EXPECT_TRUE(zip.HasEntry(u"WORD/Document.XML"));
  EXPECT_TRUE(zip.HasEntry(u"oebps/content.opf"));
  EXPECT_FALSE(zip.HasEntry(u"word/styles.xml"));
  EXPECT_EQ(zip.ReadEntry(u"oebps/content.opf"), "opf");
  const auto stream = zip.EntryStream(u"word/document.xml");
  EXPECT_EQ(stream->ReadRest(), "<w/>");
}

TEST(ZipReader, StreamIsReadFromItsPosition)
{
  qvx::TMemoryStream stream("junk" + StoredZip({{"a", "1"}}));
  stream.SetPosition(4);
  EXPECT_EQ(THtZipReader::FromStream(stream)->ReadEntry(u"A"), "1");
}

TEST(ZipReader, DamageIsRefused)
{
  const qvx::RawByteString good = StoredZip({{"a.txt", "hello"}});
  // A central directory cut short, no ZIP at all, nothing.
  for (const qvx::RawByteString& bad : {good.substr(0, good.size() - 30), qvx::RawByteString("PK\x03\x04xx"),
                                        qvx::RawByteString()})
    EXPECT_THROW(THtZipReader{bad}, EHtZipError);
  THtZipReader zip(good);
  EXPECT_THROW(zip.ReadEntry(u"b.txt"), EHtZipError);
  // The member's bytes changed: its checksum no longer holds.
  qvx::RawByteString flipped = good;
  flipped[flipped.find("hello")] = 'j';
  THtZipReader damaged(flipped);
  EXPECT_THROW(damaged.ReadEntry(u"a.txt"), EHtZipError);
}

// A member of 96 MiB of zeros, about 100 KB deflated.
qvx::RawByteString LargeZeroMember()
{
  return qvx::testing::DeflatedZip({{"big.bin", "", std::string(1 << 20, '\0'), 96, ""}});
}

// What a member inflates is charged to the budget of the thread reading it;
// past the budget the reading stops, far below the inflate cap.
TEST(ZipReader, InflatedBytesAreChargedAndStopAtTheBudget)
{
  THtZipReader zip(LargeZeroMember());
  {
    qvx::TWorkBudget budget(256 << 20);  // room for the whole member
    const qvx::TWorkBudgetScope scope(budget);
    EXPECT_EQ(zip.ReadEntry(u"big.bin").size(), std::size_t{96} << 20);
    EXPECT_GE(budget.Used(), std::uint64_t{96} << 20);
  }
  qvx::TWorkBudget small(0);  // 64 MiB: less than the member
  const qvx::TWorkBudgetScope scope(small);
  EXPECT_THROW(zip.ReadEntry(u"big.bin"), qvx::EWorkBudgetExceeded);
  EXPECT_LE(small.Used(), small.Limit());
}

// A member opened as a stream inflates only what is read from it.
TEST(ZipReader, AnEntryStreamInflatesWhatIsRead)
{
  THtZipReader zip(LargeZeroMember());
  qvx::TWorkBudget budget(0);
  const qvx::TWorkBudgetScope scope(budget);
  const std::unique_ptr<qvx::TStream> entry = zip.OpenEntry(u"BIG.bin");
  EXPECT_EQ(entry->Size(), std::int64_t{96} << 20);
  char head[4096];
  EXPECT_EQ(entry->Read(head, sizeof head), sizeof head);
  EXPECT_EQ(entry->Position(), 4096);
  EXPECT_LT(budget.Used(), std::uint64_t{1} << 20);
  // Back to the start reads the same bytes again; the end ends the reading.
  entry->SetPosition(0);
  EXPECT_EQ(entry->Read(head, 1), 1u);
  THtZipReader small(StoredZip({{"a.txt", "hello"}}));
  const std::unique_ptr<qvx::TStream> text = small.OpenEntry(u"a.txt");
  EXPECT_EQ(text->ReadRest(), "hello");
  EXPECT_EQ(text->Read(head, 1), 0u);
  EXPECT_THROW(small.OpenEntry(u"b.txt"), EHtZipError);
}

}  // namespace
