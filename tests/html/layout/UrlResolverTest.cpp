/*
 * Resolves the resource URLs of a mail message to bytes and checks what is served and what is
 * refused. The fixture builds a message folder on disk and a resolver over it; a test may register
 * parts, attachments or a fetch callback, then goes through the Resolve helper, which shares one
 * buffer with the checks that follow. The last tests use a resolver without a folder and decode
 * data URLs directly.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/layout/htUrlResolver.h"
#include "support/TempFolder.h"

namespace html {
namespace {

using qvx::testing::TempFolder;

// A message folder "msg/" with a file inside and neighbours outside it.
class MailResolverTest : public ::testing::Test {
protected:
  // Runs after the members below are built, so the resolver is created over an empty msg folder
  // and the files appear before the first lookup.
  MailResolverTest()
  {
    Temp.File(u"msg/inline.png", u"inside");
    Temp.Folder(u"msg/sub");
    Temp.File(u"x.png", u"outside");
    Temp.Link(u"msg/escape.png", Temp / u"x.png");
  }

  bool Resolve(StringView url, THtResourceKind kind = hrkImage)
  {
    // A stale value goes in first: a refusal has to empty the buffer, and one that left it alone
    // would show here.
    Content = "unchanged";
    const bool served = Resolver.Resolve(url, kind, Content);
    if (!served) {
      EXPECT_EQ(Content, "") << qvx::StringToUtf8(url);
    }
    return served;
  }

  // Declaration order matters: Base needs Temp, and Resolver needs Base.
  TempFolder Temp;
  String Base = Temp.Folder(u"msg");  // made before the resolver looks at it
  THtMailUrlResolver Resolver{Base};
  RawByteString Content;
};

TEST_F(MailResolverTest, RefusesEverythingOutsideTheMessage)
{
  // x.png does exist beside msg, so the paths to it are refused for leaving the folder and not for
  // a missing file. Escapes count after decoding: %2e%2e/x.png is ../x.png, and sub/../../x.png
  // goes down one folder and up two.
  for (StringView url : {StringView(u"file:///etc/passwd"), StringView(u"FILE:///etc/passwd"), StringView(u"/etc/passwd"),
                         StringView(u"../x.png"), StringView(u"..\\x.png"), StringView(u"%2e%2e/x.png"),
                         StringView(u"sub/../../x.png"), StringView(u"escape.png"), StringView(u"sub"),
                         StringView(u"missing.png"), StringView(u"//evil.example/x.png"),
                         StringView(u"javascript:alert(1)"), StringView(u"ftp://example.com/x.png"),
                         StringView(u"in\x01line.png"), StringView(u"inline.png%00.gif"), StringView(u"")})
    EXPECT_FALSE(Resolve(url)) << qvx::StringToUtf8(url);
}

TEST_F(MailResolverTest, ServesFilesInsideTheBaseFolder)
{
  // The query and fragment are cut and %2E is decoded, so the fourth URL names inline.png. Blanks
  // around a URL are trimmed, while the control character inside a name above is refused.
  for (StringView url : {StringView(u"inline.png"), StringView(u"./inline.png"), StringView(u"sub/../inline.png"),
                         StringView(u"inline%2Epng?v=1#top"), StringView(u" inline.png\n")}) {
    ASSERT_TRUE(Resolve(url)) << qvx::StringToUtf8(url);
    EXPECT_EQ(Content, "inside");
  }
}

TEST_F(MailResolverTest, FindsPartsByContentId)
{
  Resolver.AddPart(u"<Image001.PNG@01D0>", "png bytes");
  Resolver.AddPart(u"a b@x", "spaced");
  // Ids match without their angle brackets and without regard to case.
  ASSERT_TRUE(Resolve(u"cid:image001.png@01D0"));
  EXPECT_EQ(Content, "png bytes");
  ASSERT_TRUE(Resolve(u"CID:<image001.png@01d0>"));
  EXPECT_EQ(Content, "png bytes");
  ASSERT_TRUE(Resolve(u"cid:a%20b@x"));
  EXPECT_EQ(Content, "spaced");
  EXPECT_FALSE(Resolve(u"cid:other@01D0"));
}

TEST_F(MailResolverTest, FindsAttachmentsByName)
{
  // The folder holds no such file, so the bytes have to come from the attachment.
  Resolver.AddAttachment(u"logo 1.gif", "gif bytes");
  ASSERT_TRUE(Resolve(u"logo 1.gif"));
  EXPECT_EQ(Content, "gif bytes");
  ASSERT_TRUE(Resolve(u"logo%201.gif"));
  EXPECT_EQ(Content, "gif bytes");
}

TEST_F(MailResolverTest, RemoteImagesNeedTheHostsConsent)
{
  int fetched = 0;
  EXPECT_FALSE(Resolve(u"http://example.com/track.png"));
  EXPECT_FALSE(Resolve(u"https://example.com/track.png"));
  Resolver.AllowRemoteImages([&fetched](StringView, RawByteString& content) {
    ++fetched;
    content = "remote";
    return true;
  });
  ASSERT_TRUE(Resolve(u"https://example.com/a.png"));
  EXPECT_EQ(Content, "remote");
  // Consent covers images only.
  EXPECT_FALSE(Resolve(u"https://example.com/a.css", hrkStyleSheet));
  EXPECT_FALSE(Resolve(u"https://example.com/a.js", hrkScript));
  EXPECT_FALSE(Resolve(u"https://example.com/a.woff", hrkFont));
  // The style sheet, script and font requests were refused without reaching the callback.
  EXPECT_EQ(fetched, 1);
}

TEST_F(MailResolverTest, CapsTheSizeOfEveryResource)
{
  Resolver.MaxResourceSize = 4;
  Resolver.AddPart(u"big", "12345");
  Resolver.AddAttachment(u"big.gif", "12345");
  EXPECT_FALSE(Resolve(u"cid:big"));
  EXPECT_FALSE(Resolve(u"big.gif"));
  EXPECT_FALSE(Resolve(u"inline.png"));  // six bytes
  // The callback reports success with five bytes, so its result is measured after the fetch.
  Resolver.AllowRemoteImages([](StringView, RawByteString& content) {
    content = "12345";
    return true;
  });
  EXPECT_FALSE(Resolve(u"http://example.com/big.png"));
  EXPECT_FALSE(Resolve(u"data:,12345"));
  ASSERT_TRUE(Resolve(u"data:,1234"));
  EXPECT_EQ(Content, "1234");
}

TEST_F(MailResolverTest, ScriptsAndControlsAreTheHostsChoice)
{
  EXPECT_FALSE(Resolver.ScriptsAllowed());
  EXPECT_FALSE(Resolver.ControlClassAllowed(u"TButton"));
  Resolver.AllowControlClass(u"TButton");
  EXPECT_TRUE(Resolver.ControlClassAllowed(u"tbutton"));
  EXPECT_FALSE(Resolver.ControlClassAllowed(u"TMemo"));
}

TEST(MailResolver, WithoutBaseFolderReadsNoFile)
{
  TempFolder temp;
  temp.File(u"a.png", u"a");
  THtMailUrlResolver resolver;
  RawByteString content;
  EXPECT_FALSE(resolver.Resolve(u"a.png", hrkImage, content));
  EXPECT_FALSE(resolver.Resolve(temp / u"a.png", hrkImage, content));
}

TEST(DataURL, DecodesBase64AndPercentForms)
{
  struct Case {
    StringView Url;
    bool Ok;
    RawByteString Data;
    String MediaType;
  };
  // A plus sign stays, and so do a malformed %zz and a lone % at the end; a raw é becomes its two
  // UTF-8 bytes. Without a comma the URL is refused, and the media type of a refused row is not
  // compared.
  const Case cases[] = {
      {u"data:text/css;base64,YSB7Y29sb3I6cmVkfQ==", true, "a {color:red}", u"text/css"},
      {u"DATA:image/png;charset=x;BASE64,QUJD", true, "ABC", u"image/png"},
      {u"data:,a%20b+c%zz%", true, "a b+c%zz%", u""},
      {u"data:text/plain,\u00e9", true, "\xc3\xa9", u"text/plain"},
      {u"data:text/plain", false, "", u"text/plain"},
      {u"http://x/,y", false, "", u""},
  };
  for (const Case& c : cases) {
    RawByteString data = "old";
    String mediaType;
    EXPECT_EQ(DecodeDataURL(c.Url, 1024, data, &mediaType), c.Ok) << qvx::StringToUtf8(c.Url);
    EXPECT_EQ(data, c.Data) << qvx::StringToUtf8(c.Url);
    if (c.Ok) {
      EXPECT_EQ(mediaType, c.MediaType);
    }
  }
}

TEST(DataURL, RefusesPayloadsOverTheCapBeforeDecoding)
{
  RawByteString data;
  EXPECT_TRUE(DecodeDataURL(u"data:;base64,QUJDRA==", 4, data));
  EXPECT_EQ(data, "ABCD");
  // Eight characters with one "=" hold 8 / 4 * 3 - 1 = 5 bytes, one over the cap of 4.
  EXPECT_FALSE(DecodeDataURL(u"data:;base64,QUJDREU=", 4, data));
  EXPECT_FALSE(DecodeDataURL(u"data:,ABCDE", 4, data));
  EXPECT_TRUE(data.empty());
}

}  // namespace
}  // namespace html
