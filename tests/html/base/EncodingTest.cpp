/*
 * Checks Base64 coding, URL escaping and the joining of relative URLs. Most tests are tables of
 * input and expected output, run in one loop. Text is turned into UTF-8 before it is Base64-coded
 * or escaped, so one character can yield several coded bytes.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"

using namespace html;

TEST(HtBase64, EncodesAndDecodes)
{
  struct Case {
    std::string bytes;
    std::string base64;
  };
  // One byte leaves two padding signs and two bytes leave one. The last row holds a zero byte, so
  // its string needs an explicit length; 00 FF FE splits into the six-bit values 0, 15, 63 and 62,
  // which gives AP/+.
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                        {std::string("\0\xFF\xFE", 3), "AP/+"}};
  for (const Case& c : cases) {
    EXPECT_EQ(RawToBase64(c.bytes), c.base64);
    const TBytes bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(BytesToBase64(bytes), qvx::String(c.base64.begin(), c.base64.end()));
    EXPECT_EQ(Base64ToBytes(qvx::String(c.base64.begin(), c.base64.end())), bytes);
  }
  EXPECT_EQ(StrToBase64(u"\u00E9"), u"w6k=");
  // Line breaks are skipped on decoding, but the first padding sign ends it: Zm8= after Zg== is
  // ignored.
  EXPECT_EQ(Base64ToBytes(u"Zm9v\r\nYg=="), (TBytes{'f', 'o', 'o', 'b'}));
  EXPECT_EQ(Base64ToBytes(u"Zg==Zm8="), (TBytes{'f'}));
}

TEST(HtBase64, BytesAndStringsAreWrittenInLinesRawBytesUnbroken)
{
  const std::string raw(100, 'a');
  const RawByteString unbroken = RawToBase64(raw);
  // 100 bytes make 34 groups of three, the last one padded, and 34 * 4 is 136.
  EXPECT_EQ(unbroken.size(), 136u);
  EXPECT_EQ(unbroken.find('\r'), std::string::npos);
  const qvx::String lined = BytesToBase64(TBytes(raw.begin(), raw.end()));
  // A break follows character 76 and none follows the final 60.
  EXPECT_EQ(lined, qvx::String(unbroken.begin(), unbroken.begin() + 76) + u"\r\n" +
                       qvx::String(unbroken.begin() + 76, unbroken.end()));
  EXPECT_EQ(StrToBase64(qvx::String(100, u'a')), lined);
  EXPECT_EQ(Base64ToBytes(lined), TBytes(raw.begin(), raw.end()));
}

TEST(HtUrl, EncodesUtf8BytesAndWholeCodePoints)
{
  EXPECT_EQ(URLEncode(u"a b/c~"), u"a+b%2fc~");
  EXPECT_EQ(URLEncode(u"\u00E9\u20AC"), u"%c3%a9%e2%82%ac");
  // The surrogate pair must be joined into one code point first, which gives four UTF-8 bytes; its
  // halves coded separately would give six.
  EXPECT_EQ(URLEncode(u"\U0001F600"), u"%f0%9f%98%80");
}

TEST(HtUrl, Decodes)
{
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // Malformed escapes raise no error. A percent sign at the end is dropped, %zz loses just the
  // sign, and %4xy loses the sign and the 4. Characters outside ASCII pass through unchanged.
  const Case cases[] = {
      {u"a%20b", u"a b"}, {u"%C3%A9", u"\u00E9"}, {u"a+b", u"a b"}, {u"100%%", u"100%"},
      {u"ab%", u"ab"},    {u"%zz", u"zz"},        {u"%4xy", u"xy"}, {u"\u00E9t\u00E9", u"\u00E9t\u00E9"},
  };
  for (const Case& c : cases) EXPECT_EQ(URLDecode(c.in), c.out);
}

// A plain reference replaces what follows the last slash of the base path, so g lands in /b/c/.
// Surplus .. steps stop at the root, and dots inside a query or fragment are left alone. The
// reference http:g has a scheme and is therefore returned as it stands, even though the scheme
// equals that of the base.
TEST(HtUrl, ResolvesTheReferenceExamplesOfRfc3986)
{
  // RFC 3986 section 5.4: normal and abnormal examples against one base.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"g:h", u"g:h"},
      {u"g", u"http://a/b/c/g"},
      {u"./g", u"http://a/b/c/g"},
      {u"g/", u"http://a/b/c/g/"},
      {u"/g", u"http://a/g"},
      {u"//g", u"http://g"},
      {u"?y", u"http://a/b/c/d;p?y"},
      {u"g?y", u"http://a/b/c/g?y"},
      {u"#s", u"http://a/b/c/d;p?q#s"},
      {u"g#s", u"http://a/b/c/g#s"},
      {u"g?y#s", u"http://a/b/c/g?y#s"},
      {u";x", u"http://a/b/c/;x"},
      {u"g;x", u"http://a/b/c/g;x"},
      {u"g;x?y#s", u"http://a/b/c/g;x?y#s"},
      {u"", u"http://a/b/c/d;p?q"},
      {u".", u"http://a/b/c/"},
      {u"./", u"http://a/b/c/"},
      {u"..", u"http://a/b/"},
      {u"../", u"http://a/b/"},
      {u"../g", u"http://a/b/g"},
      {u"../..", u"http://a/"},
      {u"../../", u"http://a/"},
      {u"../../g", u"http://a/g"},
      {u"../../../g", u"http://a/g"},
      {u"../../../../g", u"http://a/g"},
      {u"/./g", u"http://a/g"},
      {u"/../g", u"http://a/g"},
      {u"g.", u"http://a/b/c/g."},
      {u".g", u"http://a/b/c/.g"},
      {u"g..", u"http://a/b/c/g.."},
      {u"..g", u"http://a/b/c/..g"},
      {u"./../g", u"http://a/b/g"},
      {u"./g/.", u"http://a/b/c/g/"},
      {u"g/./h", u"http://a/b/c/g/h"},
      {u"g/../h", u"http://a/b/c/h"},
      {u"g;x=1/./y", u"http://a/b/c/g;x=1/y"},
      {u"g;x=1/../y", u"http://a/b/c/y"},
      {u"g?y/./x", u"http://a/b/c/g?y/./x"},
      {u"g?y/../x", u"http://a/b/c/g?y/../x"},
      {u"g#s/./x", u"http://a/b/c/g#s/./x"},
      {u"g#s/../x", u"http://a/b/c/g#s/../x"},
      {u"http:g", u"http:g"},
  };
  for (const auto& [reference, result] : cases)
    EXPECT_EQ(CombineURL(u"http://a/b/c/d;p?q", reference), result) << qvx::StringToUtf8(reference);
}

TEST(HtUrl, CombinesReferencesWithTheirBase)
{
  struct Case {
    const char16_t* base;
    const char16_t* reference;
    const char16_t* result;
  };
  // A host without a path gains a slash before the name. A reference starting with two slashes
  // takes just the scheme from the base. The last three bases have no scheme and are treated as
  // plain paths.
  const Case cases[] = {
      {u"http://host", u"x.png", u"http://host/x.png"},
      {u"https://h.example/d/p.html", u"//cdn/x", u"https://cdn/x"},
      {u"https://h.example/d/p.html", u"x.png", u"https://h.example/d/x.png"},
      {u"http://h.example/d/p.html", u"/x.png", u"http://h.example/x.png"},
      {u"https://h.example", u"/x.png", u"https://h.example/x.png"},
      {u"http://h.example/d/p.html", u"https://o.example/y", u"https://o.example/y"},
      {u"page.html", u"x.png", u"x.png"},
      {u"/srv/d/page.html", u"/x.png", u"/x.png"},
      {u"/srv/d/page.html", u"../img/x.png", u"/srv/img/x.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(CombineURL(c.base, c.reference), c.result) << qvx::StringToUtf8(c.reference);
}
