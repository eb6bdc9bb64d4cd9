/*
 * Checks how an XMP packet turns into nested dictionary entries and how TIOParams keeps the
 * packet's text and its parsed form together. Elements become dictionaries, texts or lists
 * depending on their content, and input that can't be parsed gives an empty dictionary. Setting
 * the text also renews the parsed entry, except when the new text gives no entries.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/ieIOParams.h"
#include "imaging/ieXMP.h"

namespace imaging {
namespace {

// The xmp prefix is never declared here, yet Rating is expected under its written name.
const char kPacket[] =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' xmp:Rating='4'>"
    "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
    "<dc:format>image/jpeg</dc:format>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

// Null both when the key is absent and when its value is not a dictionary. The result points into
// the dictionary passed in, which has to stay alive.
const TIEDictionary* Nested(const TIEDictionary& d, const char16_t* Key)
{
  const TIEDictValue* v = d.Get(Key);
  return v ? v->Dictionary() : nullptr;
}

TEST(XMP, PacketBecomesNestedEntries)
{
  const TIEDictionary d = ParseXMP(kPacket);
  const TIEDictionary* meta = Nested(d, u"x:xmpmeta");
  ASSERT_NE(meta, nullptr);
  const TIEDictionary* desc = Nested(*Nested(*meta, u"rdf:RDF"), u"rdf:Description");
  ASSERT_NE(desc, nullptr);
  // Attributes are stored beside child elements, and the lookup ignores case.
  EXPECT_EQ(*desc->Get(u"XMP:RATING")->Text(), u"4");
  EXPECT_EQ(*desc->Get(u"dc:format")->Text(), u"image/jpeg");
  // Two rdf:li elements share one key, so their value is a list in document order.
  const TIEDictValue* names = Nested(*Nested(*desc, u"dc:creator"), u"rdf:Seq")->Get(u"rdf:li");
  ASSERT_NE(names, nullptr);
  ASSERT_NE(names->List(), nullptr);
  ASSERT_EQ(names->List()->size(), 2u);
  EXPECT_EQ(*(*names->List())[1].Text(), u"Bob");
}

TEST(XMP, HostilePacketsGiveNoEntries)
{
  // 300 open tags with no closing one: deep nesting and a truncated document at once.
  std::string deep;
  for (int i = 0; i < 300; ++i)
    deep += "<a>";
  // The declared entity must not be expanded; the element still appears, without the replacement
  // text among its keys.
  const std::string entity =
      "<!DOCTYPE x [<!ENTITY big 'expanded'>]><x:xmpmeta xmlns:x='adobe:ns:meta/'>&big;</x:xmpmeta>";
  EXPECT_TRUE(ParseXMP(deep).Empty());
  EXPECT_TRUE(ParseXMP("").Empty());
  EXPECT_TRUE(ParseXMP("no markup at all").Empty());
  const TIEDictionary d = ParseXMP(entity);
  ASSERT_NE(d.Get(u"x:xmpmeta"), nullptr);
  ASSERT_NE(d.Get(u"x:xmpmeta")->Dictionary(), nullptr);  // its namespace attribute
  for (const qvx::String& key : d.Get(u"x:xmpmeta")->Dictionary()->Keys())
    EXPECT_EQ(key.find(u"expanded"), qvx::String::npos);
}

TEST(XMP, WritingTheTextRefreshesTheDictionaryEntry)
{
  TIOParams p;
  p.SetXMP_Info(kPacket);
  EXPECT_EQ(p.XMP_Info(), kPacket);
  ASSERT_NE(p.Dict().Get(u"xmp"), nullptr);
  ASSERT_NE(Nested(p.Dict(), u"XMP"), nullptr);
  EXPECT_NE(Nested(p.Dict(), u"XMP")->Get(u"x:xmpmeta"), nullptr);

  p.SetXMP_Info("<other>1</other>");  // replaces the entry
  EXPECT_EQ(Nested(p.Dict(), u"XMP")->Get(u"x:xmpmeta"), nullptr);
  EXPECT_NE(Nested(p.Dict(), u"XMP")->Get(u"other"), nullptr);

  p.SetXMP_Info({});  // no entries: the dictionary stays
  EXPECT_TRUE(p.XMP_Info().empty());
  // What is left is the entry from the previous text, with its key "other", and the copy below
  // takes it over.
  EXPECT_NE(Nested(p.Dict(), u"XMP"), nullptr);

  TIOParams copy;
  copy.Assign(p);
  ASSERT_NE(Nested(copy.Dict(), u"XMP"), nullptr);
  p.SetDefaultParams();  // empties the dictionary; the copy keeps its own
  EXPECT_TRUE(p.Dict().Empty());
  EXPECT_NE(Nested(copy.Dict(), u"XMP")->Get(u"other"), nullptr);
  copy.ResetInfo(ResetItem(ierXMP));  // the text only
  EXPECT_NE(Nested(copy.Dict(), u"XMP"), nullptr);
}

}  // namespace
}  // namespace imaging
