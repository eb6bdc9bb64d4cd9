#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htScriptAdapter.h"
#include "html/layout/htUrlResolver.h"
#include "support/FakeHostControl.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFakeHostControl;
using qvx::testing::TFixedMetricsCanvas;

// A document shown in a fake host that offers "Refresh"; each call records
// its sender.
class ScriptAdapter : public ::testing::Test {
protected:
  ScriptAdapter()
  {
    Host.Methods.Register(u"Refresh", [this](TElement* Sender) { Senders.push_back(Sender); });
  }
  // The p element of a new document whose onclick holds Script.
  TElement& Load(StringView Script, bool WithHost = true)
  {
    Document = std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false);
    if (WithHost) Document->Control = &Host;
    Document->ScriptAdapter = std::make_shared<THtScriptAdapter>();
    Document->Parse(u"<p>x</p>", heUTF16, 0);
    auto& P = *static_cast<TElement*>(Document->FindNode(u"p"));
    P.SetAttribute(u"onclick", Script);
    return P;
  }

  TFakeHostControl Host;
  std::unique_ptr<THtDocument> Document;
  std::vector<TElement*> Senders;
};

TEST_F(ScriptAdapter, FormCallsReachOnlyTheHostsRegisteredMethods)
{
  struct TCase {
    const char16_t* Script;
    bool Calls;
  };
  const TCase Cases[] = {
      {u"FORM.Refresh", true}, {u"form.refresh", true},    {u"Form.REFRESH", true},
      {u"form.Close", false},  {u"Refresh", false},        {u"form.", false},
      {u"formRefresh", false}, {u"form.Refresh()", false}, {u"", false},
  };
  for (const TCase& Case : Cases) {
    Senders.clear();
    TElement& P = Load(Case.Script);
    P.RunImmediateEvent(u"click");
    EXPECT_EQ(Senders, Case.Calls ? std::vector<TElement*>{&P} : std::vector<TElement*>{})
        << qvx::StringToUtf8(Case.Script);
  }
}

TEST_F(ScriptAdapter, OnlyTheEventsOwnAttributeRuns)
{
  TElement& P = Load(u"form.Refresh");
  P.RunImmediateEvent(u"scroll");
  EXPECT_TRUE(Senders.empty());
  P.RunImmediateEvent(u"click");
  EXPECT_EQ(Senders.size(), 1u);
}

TEST_F(ScriptAdapter, NothingRunsWithoutAHostOrAnAdapter)
{
  Load(u"form.Refresh", false).RunImmediateEvent(u"click");
  EXPECT_TRUE(Senders.empty());
  TElement& P = Load(u"form.Refresh");
  Document->ScriptAdapter = nullptr;
  P.RunImmediateEvent(u"click");
  EXPECT_TRUE(Senders.empty());
}

// A mail document's resolver allows no scripts: its adapter is never reached.
TEST_F(ScriptAdapter, AMailDocumentRunsNothing)
{
  TElement& P = Load(u"form.Refresh");
  Document->UrlResolver = std::make_shared<THtMailUrlResolver>();
  P.RunImmediateEvent(u"click");
  EXPECT_TRUE(Senders.empty());
}

}  // namespace
}  // namespace html
