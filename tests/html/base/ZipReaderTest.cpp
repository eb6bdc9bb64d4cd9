#include <gtest/gtest.h>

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

}  // namespace
