/*
 * Pins down how read failures acquire a place and where they end up. An exception starts with a
 * message alone, and SetContext or WithContext adds source and offset later. Reports go to the
 * list of the innermost TReadDiagnosticsScope alive at that moment, so the nesting of blocks in
 * the second test decides which list receives each entry.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Common/xDiagnostics.h"
#include "Common/xException.h"
#include "Common/xStreams.h"

namespace qvx {
namespace {

TEST(ExceptionContext, SetContextFillsOnlyWhatIsStillUnknown)
{
  EReadError error(u"Stream read error");
  EXPECT_EQ(error.Source(), u"");
  EXPECT_EQ(error.Offset(), -1);
  EXPECT_EQ(error.Describe(), u"Stream read error");

  error.SetContext({}, 42);  // the reader knows the offset
  EXPECT_EQ(error.Describe(), u"Stream read error (at offset 42)");
  error.SetContext(u"outer.eml", 7);  // the request knows the file; the offset stays
  EXPECT_EQ(error.Source(), u"outer.eml");
  EXPECT_EQ(error.Offset(), 42);
  // Both parts are known by now, so this call changes neither; unknown is an empty source or an
  // offset of -1.
  error.SetContext(u"other.eml", 0);
  EXPECT_EQ(error.Describe(), u"Stream read error (in outer.eml, at offset 42)");
  EXPECT_EQ(error.Message(), u"Stream read error");
  EXPECT_STREQ(error.what(), "Stream read error");

  const EConvertError named = WithContext(EConvertError(u"bad"), u"a.msg");
  EXPECT_EQ(named.Describe(), u"bad (in a.msg)");
}

TEST(ReadDiagnostics, ReportsGoToTheInnermostScopeUnderItsSource)
{
  ReportReadWarning(1, u"no one listens");  // no scope: nothing to record, no failure

  TReadDiagnostics outer, inner;
  {
    const TReadDiagnosticsScope outerScope(outer, u"outer.eml");
    ReportReadWarning(10, u"first");
    {
      const TReadDiagnosticsScope innerScope(inner, u"outer.eml/inner.msg");
      ReportReadWarning(-1, u"nested");
      // The exception brings its own source and offset, and these win over the source of the inner
      // scope.
      ReportReadError(WithContext(EReadError(u"known place"), u"elsewhere", 5));
    }
    // An exception without a place takes the source of the outer scope, current again once the
    // inner block has closed.
    ReportReadError(std::runtime_error("not ours"));
  }
  ReportReadWarning(2, u"after the scopes");

  const std::vector<TReadDiagnostic> o = outer.Entries();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].Describe(), u"first (in outer.eml, at offset 10)");
  EXPECT_EQ(o[1].Describe(), u"not ours (in outer.eml)");
  const std::vector<TReadDiagnostic> i = inner.Entries();
  ASSERT_EQ(i.size(), 2u);
  EXPECT_EQ(i[0].Describe(), u"nested (in outer.eml/inner.msg)");
  EXPECT_EQ(i[1].Source, u"elsewhere");
  EXPECT_EQ(i[1].Offset, 5);
  EXPECT_EQ(i[1].Message, u"known place");
}

}  // namespace
}  // namespace qvx
