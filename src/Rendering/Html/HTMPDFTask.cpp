#include "Rendering/Html/HTMPDFTask.h"

#include <algorithm>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Rendering/Html/LinkCanvas.h"
#include "html/layout/htDocument.h"

namespace qvx {

namespace {

bool StartsWithNoCase(StringView Text, StringView Prefix)
{
  return Text.size() >= Prefix.size() && SameTextAscii(Text.substr(0, Prefix.size()), Prefix);
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Whether the HTML holds a letter of the complex scripts in the form the mail
// page writes them: "&#" and four digits from 1400 to 1599 or 2300 to 2499,
// then ";". A plain scan: the page writes every other non-Latin letter the
// same way, thousands of references a regular expression tries one by one.
bool HasComplexScriptReference(StringView Html)
{
  constexpr std::size_t kLength = 7;  // "&#dddd;"
  for (std::size_t at = Html.find(u"&#"); at != StringView::npos && Html.size() - at >= kLength;
       at = Html.find(u"&#", at + 2)) {
    const StringView digits = Html.substr(at + 2, 4);
    const bool block = (digits[0] == u'1' && (digits[1] == u'4' || digits[1] == u'5')) ||
                       (digits[0] == u'2' && (digits[1] == u'3' || digits[1] == u'4'));
    if (block && IsDigit(digits[2]) && IsDigit(digits[3]) && Html[at + 6] == u';') return true;
  }
  return false;
}

}  // namespace

ThclHTMPDFTask::ThclHTMPDFTask(THTMLConvertProperties& Properties) : ThclHTMTask(Properties) {}

ThclHTMPDFTask::~ThclHTMPDFTask() = default;

std::shared_ptr<IhclHTMPDFSaver> ThclHTMPDFTask::CreatePDFSaver()
{
  auto controller = std::make_shared<THMLPDFController>(*this);
  const THTMPDFEngine engine = HTMLProperties().PDFEngine;
  const bool shaping =
      engine == hpeOutside || (engine == hpeAuto && HasComplexScriptReference(CurrentHTML));
  if (shaping) return std::make_shared<ThclHTMOutsidePDFSaver>(std::move(controller));
  return std::make_shared<THCLHTMPDFDefaultSaver>(std::move(controller));
}

TConvertResult ThclHTMPDFTask::SaveFile(const String& FileName)
{
  FProperties.AddLog(liDebug, FileName, u"ThclHTMPDFTask.SaveFile begin");
  FPDFSaver = CreatePDFSaver();
  PreparePages();
  ForceFolder(ExtractFilePathAny(FileName));
  if (!FPDFSaver->Save(*HTDoc, FileName)) return crSkip;
  FProperties.AddLog(liDebug, FileName, u"ThclHTMPDFTask.SaveFile end");
  return crOK;
}

void ThclHTMPDFTask::AddLinks(int Page)
{
  // Links are collected page by page, so one page's links are neighbours.
  const auto first = std::lower_bound(FHRef.begin(), FHRef.end(), Page,
                                      [](const THRefData& Link, int P) { return Link.Page < P; });
  const auto last = std::upper_bound(first, FHRef.end(), Page,
                                     [](int P, const THRefData& Link) { return P < Link.Page; });
  for (auto link = first; link != last; ++link) FPDFSaver->AddLink(*link, IsWebLink(*link));
}

bool ThclHTMPDFTask::IsWebLink(const THRefData& HRef) const
{
  return !StartsWithNoCase(HRef.URL, u"file://");
}

bool ThclHTMPDFTask::IsPageLimit(int) const
{
  return false;
}

void ThclHTMPDFTask::SetupDocument()
{
  ThclHTMTask::SetupDocument();
  HTDoc->OnNewPage = [this](html::THtDocument*, int Page) { return DoNewPage(Page); };
}

void ThclHTMPDFTask::BeforePaging()
{
  FHRef.clear();
}

bool ThclHTMPDFTask::DoNewPage(int PageIndex)
{
  FCurrentPage = PageIndex;
  const TDrawLinkEvent report = [this](html::THtCanvas&, const html::TRectF& R, const String& Href) {
    AddHRef(R, Href);
  };
  if (auto* screen = dynamic_cast<THtCanvasBLDX*>(HTDoc->Surface.get()))
    screen->OnDrawLink = report;
  else if (auto* plain = dynamic_cast<THtCanvasBLGDI*>(HTDoc->Surface.get()))
    plain->OnDrawLink = report;
  return !IsPageLimit(PageIndex);
}

void ThclHTMPDFTask::AddHRef(const html::TRectF& R, const String& Href)
{
  // A page drawn smaller than it was laid out (content wider than the paper)
  // has its link areas where they are drawn.
  const float s = HTDoc->Surface->ScaleFactor;
  const html::TRectF drawn{R.Left * s, R.Top * s, R.Right * s, R.Bottom * s};
  FHRef.push_back({FCurrentPage, drawn, StartsWithNoCase(Href, u"www.") ? u"http://" + Href : Href});
}

void ThclHTMPDFTask::SaveState(THTMState& State)
{
  ThclHTMTask::SaveState(State);
  State.Save(std::move(FHRef));
  FHRef.clear();
}

void ThclHTMPDFTask::RestoreState(THTMState& State)
{
  FHRef = State.Restore<std::vector<THRefData>>();
  ThclHTMTask::RestoreState(State);
}

bool ThclMailPDFTask::IsWebLink(const THRefData& HRef) const
{
  const auto* owner = dynamic_cast<const IAttachPDFOptions*>(HTMLProperties().Owner);
  return (owner && owner->AttachPDF()) || ThclHTMPDFTask::IsWebLink(HRef);
}

}  // namespace qvx
