#include <gtest/gtest.h>

#include "html/base/htEncoding.h"

using namespace html;

TEST(HtBase64, EncodesAndDecodes)
{
  struct Case {
    std::string bytes;
    std::string base64;
  };
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                        {std::string("\0\xFF\xFE", 3), "AP/+"}};
  for (const Case& c : cases) {
    EXPECT_EQ(RawToBase64(c.bytes), c.base64);
    const TBytes bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(BytesToBase64(bytes), qvx::String(c.base64.begin(), c.base64.end()));
    EXPECT_EQ(Base64ToBytes(qvx::String(c.base64.begin(), c.base64.end())), bytes);
  }
  EXPECT_EQ(StrToBase64(u"\u00E9"), u"w6k=");
  EXPECT_EQ(Base64ToBytes(u"Zm9v\r\nYg=="), (TBytes{'f', 'o', 'o', 'b'}));
}

TEST(HtUrl, EncodesUtf8BytesAndWholeCodePoints)
{
  EXPECT_EQ(URLEncode(u"a b/c~"), u"a+b%2fc~");
  EXPECT_EQ(URLEncode(u"\u00E9\u20AC"), u"%c3%a9%e2%82%ac");
  EXPECT_EQ(URLEncode(u"\U0001F600"), u"%f0%9f%98%80");
}

TEST(HtUrl, Decodes)
{
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"a%20b", u"a b"}, {u"%C3%A9", u"\u00E9"}, {u"a+b", u"a b"}, {u"100%%", u"100%"},
      {u"ab%", u"ab"},    {u"%zz", u"zz"},        {u"%4xy", u"xy"}, {u"\u00E9t\u00E9", u"\u00E9t\u00E9"},
  };
  for (const Case& c : cases) EXPECT_EQ(URLDecode(c.in), c.out);
}

TEST(HtUrl, CombinesReferencesWithTheirBase)
{
  struct Case {
    const char16_t* base;
    const char16_t* reference;
    const char16_t* result;
  };
  const Case cases[] = {
      {u"http://h.example/d/p.html", u"x.png", u"http://h.example/d/x.png"},
      {u"http://h.example/d/p.html", u"/x.png", u"http://h.example/x.png"},
      {u"https://h.example", u"/x.png", u"https://h.example/x.png"},
      {u"http://h.example/d/p.html", u"//cdn/x", u"http://cdn/x"},
      {u"http://h.example/d/p.html", u"https://o.example/y", u"https://o.example/y"},
      {u"page.html", u"x.png", u"x.png"},
      {u"/srv/d/page.html", u"/x.png", u"/x.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(CombineURL(c.base, c.reference), c.result) << qvx::String(c.reference).size();
}
