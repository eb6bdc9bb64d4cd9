/*
 * Runs small header blocks through a real message parse and checks two helpers on the result:
 * FindSenderIP, which looks for an address in trace and originating-address fields, and
 * FixSenderAddress, which completes the sender from Return-Path. Both tests are tables in which
 * each row gets a message of its own, so nothing carries over from row to row. The header text is
 * printed on failure to identify the row.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Mail/MailSender.h"

namespace qvx {
namespace {

// The header must already end in CR LF. The CR LF added here then forms the blank line that closes
// the header, so "body" is not read as a field.
void Parse(TMpMailMessage& msg, const RawByteString& header)
{
  TMemoryStream stream(header + "\r\nbody\r\n");
  msg.LoadMessage(stream);
}

TEST(MailSender, FindsTheSenderIP)
{
  const struct {
    const char* Header;
    const char16_t* IP;
  } cases[] = {
    // The lowest "Received" line is the first hop: it is searched first.
    {"Received: from relay.example.org [198.51.100.7] by mx\r\n"
     "Received: from client.example.org [203.0.113.9] by relay\r\n",
     u"203.0.113.9"},
    {"Received: from relay.example.org [198.51.100.7] by mx\r\n"
     "Received: from localhost by relay with LMTP\r\n",
     u"198.51.100.7"},
    {"X-AOL-ORIG-IP: 192.0.2.44\r\nReceived: from a [203.0.113.9] by b\r\n", u"192.0.2.44"},
    // Continuation lines belong to their "Received" field, folded with blanks or tabs.
    {"Received: from client.example.org\r\n\tby relay (10.1.2.3)\r\n  with SMTP\r\nSubject: x\r\n", u"10.1.2.3"},
    {"Received: from [IPv6:2001:db8:0:0:0:0:0:1] by x\r\n"
     "Received: from h [2001:db8:85a3:0:0:8a2e:370:7334] by y\r\n",
     u"2001:db8:85a3:0:0:8a2e:370:7334"},
    {"Received: from h ([]) by y\r\nX-Originating-IP: [192.0.2.1]\r\n", u"192.0.2.1"},
    {"X-AOL-IP: 192.0.2.2\r\nX-Originating-IP: 192.0.2.3\r\n", u"192.0.2.2"},
    {"Subject: nothing here\r\n", u""},
  };
  for (const auto& c : cases) {
    TMpMailMessage msg;
    Parse(msg, c.Header);
    EXPECT_EQ(FindSenderIP(msg), c.IP) << c.Header;
  }
}

TEST(MailSender, CompletesASenderFromReturnPath)
{
  const struct {
    const char* Header;
    const char16_t* Name;
    const char16_t* Email;
  } cases[] = {
    {"From: Ann Example\r\nReturn-Path: <ann@example.org>\r\n", u"Ann Example", u"ann@example.org"},
    {"From: Ann Example\r\nReturn-Path:   ann@example.org  \r\n", u"Ann Example", u"ann@example.org"},
    {"Return-Path: <ann@example.org>\r\n", u"", u"ann@example.org"},
    // A sender with a name and an address with "@" is left alone.
    {"From: Ann <ann@example.org>\r\nReturn-Path: <bounce@example.org>\r\n", u"Ann", u"ann@example.org"},
    {"From: ann@example.org\r\nReturn-Path: <bounce@example.org>\r\n", u"", u"ann@example.org"},
    {"From: Ann Example\r\nReturn-Path: <>\r\n", u"Ann Example", u""},
  };
  for (const auto& c : cases) {
    TMpMailMessage msg;
    Parse(msg, c.Header);
    // Changes the message in place, so it has to run before From is read. With "Return-Path: <>"
    // there is no address to take, and Email stays empty.
    FixSenderAddress(msg);
    EXPECT_EQ(msg.From.Name(), c.Name) << c.Header;
    EXPECT_EQ(msg.From.Email(), c.Email) << c.Header;
  }
}

}  // namespace
}  // namespace qvx
