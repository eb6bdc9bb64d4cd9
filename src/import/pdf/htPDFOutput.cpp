/*
 * Gathers a page's drawing as an ordered list of records and turns it at the end into two streams
 * of markup, one for text and one for graphics. A clip waits as pending text until a path or a
 * further clip needs its group; its level is counted in ClipDepth from the start, and
 * CloseClipGroups takes levels back. Finish comes last and once, since it appends to layers it
 * does not clear. Operators and output bytes share one running count, charged in steps.
 */
#include "import/pdf/htPDFOutput.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/dom/htSerialize.h"
#include "import/pdf/htPDFImage.h"

namespace html {

namespace {

// Work is charged to the input's budget in steps of this many units.
constexpr std::uint64_t kWorkStep = 64 * 1024;

}  // namespace

TPDFOutput::TPDFOutput(TPDFIdCounters& Counters, TStyleIndexer& AStyles)
    : Styles(AStyles), FCounters(Counters)
{
}

TPDFOutput::~TPDFOutput() = default;

bool TPDFOutput::Spend(std::int64_t Operators)
{
  OperatorBudget -= Operators;
  // A negative amount raises the grant but adds nothing here, where the unsigned sum would wrap.
  FUncharged += static_cast<std::uint64_t>(std::max<std::int64_t>(Operators, 0));
  if (FUncharged >= kWorkStep) ChargePending();
  // Zero still passes: with a grant of 1, the first Spend(1) answers true and the next false.
  return OperatorBudget >= 0;
}

void TPDFOutput::ChargePending()
{
  // The count is zeroed before Charge runs, so an exception from it does not leave the same work
  // to be charged again.
  FWriteReserve.Charge(std::exchange(FUncharged, 0));
}

TPDFImageCache& TPDFOutput::ImageCacheInUse()
{
  if (ImageCache) return *ImageCache;
  if (!FOwnImages) FOwnImages = std::make_unique<TPDFImageCache>();
  return *FOwnImages;
}

void TPDFOutput::AddPath(StringView Prefix, const THtCustomPath& Path, const THtMatrixData* Matrix)
{
  // Must run before the search below: a group it opens becomes the last non-text record, so the
  // path is not joined to one outside the clip.
  ApplyClip();
  String data;
  if (Matrix) {
    THtCustomPath moved;
    moved.Assign(Path);
    moved.Transform(*Matrix);
    data = moved.AsString();
  } else {
    data = Path.AsString();
  }
  Made(data.size());
  // Text records are skipped because Finish writes them to a separate layer, so they do not come
  // between two paths.
  auto last = std::find_if(Records.rbegin(), Records.rend(), [](const TPDFRec& r) { return r.Kind != rkText; });
  if (last != Records.rend() && last->Kind == rkPath && last->Prefix == Prefix) {
    last->Body += u' ';
    last->Body += data;
    return;
  }
  TPDFRec& rec = AddRecord(rkPath);
  rec.Prefix = String(Prefix);
  rec.Body = std::move(data);
  rec.Quote = u"\"";
  rec.Suffix = u"/>";
  PathTextLength += static_cast<std::int64_t>(rec.Body.size());
}

void TPDFOutput::SetClip(const THtCustomPath& Path)
{
  if (ClipDepth >= kMaxClipDepth) return;
  String text = Path.AsString();
  if (text == PendingClip) return;
  if (!PendingClip.empty()) ApplyClip();
  ++ClipDepth;
  PendingClip = std::move(text);
  PendingClipIsRect = Path.IsRect();
  if (PendingClipIsRect) PendingClipBounds = Path.GetBounds(nullptr);
}

// The record list ends with a group close whose group, found by scanning back
// over nested groups, opened the clip Id: that group can go on instead.
bool TPDFOutput::ContinuesClosedGroup(int Id) const
{
  if (Records.size() < 2 || Records.back().Kind != rkGroupClose) return false;
  int depth = 0;
  for (std::size_t i = Records.size() - 1; i-- > 0;) {
    const TPDFRec& rec = Records[i];
    if (rec.Kind == rkGroupClose) {
      ++depth;
    } else if (rec.Kind == rkClipOpen) {
      if (depth == 0) return rec.ClipId == Id;
      --depth;
    }
  }
  return false;
}

void TPDFOutput::ApplyClip()
{
  if (PendingClip.empty()) return;
  Text.Flush();
  int id = 0;
  // A path text seen before keeps its id, so Finish defines each distinct clip once.
  if (auto found = FClipIndex.find(PendingClip); found != FClipIndex.end()) {
    id = Clips[found->second].Id;
    if (ContinuesClosedGroup(id)) {
      // Removing the close reopens the group; SetClip has already counted its level.
      Records.pop_back();
      PendingClip.clear();
      return;
    }
  } else {
    id = FCounters.NextClipId++;
    FClipIndex.emplace(PendingClip, Clips.size());
    Clips.push_back({PendingClip, id});
  }
  TPDFRec& rec = AddRecord(rkClipOpen);
  rec.ClipId = id;
  rec.Prefix = u"<g clip-path=\"url(#cl" + qvx::IntToStr(id) + u")\">";
  ++FCounters.NextClipId;
  PendingClip.clear();
}

void TPDFOutput::CloseClipGroups(int Depth)
{
  if (Depth < ClipDepth) {
    // The pending clip is the innermost level and has no group yet, so it goes first, without a
    // close. From ClipDepth 3 with one pending down to Depth 1, one group close is written.
    if (!PendingClip.empty()) {
      PendingClip.clear();
      --ClipDepth;
    }
    for (; ClipDepth > Depth; --ClipDepth) AddRecord(rkGroupClose).Body = u"</g>";
  }
  PendingClipIsRect = false;
}

void TPDFOutput::AssignLink(const TRectF& Rect, StringView Target)
{
  for (TPDFRec& rec : Records)
    if (rec.Kind == rkText && RectFIntersectsRectF(rec.Bounds, Rect)) rec.Href = String(Target);
}

void TPDFOutput::WriteRecord(const TPDFRec& Rec)
{
  GraphicsLayer.Add(Rec.Prefix).Add(Rec.Body).Add(Rec.Quote).Add(Rec.Suffix).Add(u"\r");
}

void TPDFOutput::Finish()
{
  Text.Flush();
  if (!Clips.empty() || !ExtraDefs.empty()) {
    GraphicsLayer.Add(u"<defs>");
    for (const TPDFClip& clip : Clips)
      GraphicsLayer.Add(u"<clipPath id=\"cl")
          .Add(qvx::IntToStr(clip.Id))
          .Add(u"\"><path d=\"")
          .Add(clip.PathText)
          .Add(u"\"/></clipPath>");
    GraphicsLayer.Add(ExtraDefs).Add(u"</defs>");
  }
  for (std::size_t i = 0; i < Records.size(); ++i) {
    const TPDFRec& rec = Records[i];
    if (rec.Kind == rkText) {
      if (!rec.Href.empty()) TextLayer.Add(u"<a href=\"").Add(rec.Href).Add(u"\">");
      TextLayer.Add(rec.Prefix).Add(rec.Body).Add(rec.Suffix).Add(u"\r");
      if (!rec.Href.empty()) TextLayer.Add(u"</a>");
    } else if (rec.Kind == rkClipOpen && i + 2 < Records.size() && Records[i + 1].Kind == rkPath &&
               Records[i + 2].Kind == rkGroupClose) {
      // A group around a single path is folded into that path: the clip becomes an attribute
      // between Quote and Suffix, and i skips the path and the close.
      const TPDFRec& path = Records[i + 1];
      GraphicsLayer.Add(path.Prefix)
          .Add(path.Body)
          .Add(path.Quote)
          .Add(u" clip-path=\"url(#cl")
          .Add(qvx::IntToStr(rec.ClipId))
          .Add(u")\"")
          .Add(path.Suffix)
          .Add(u"\r");
      i += 2;
    } else {
      WriteRecord(rec);
    }
  }
}

}  // namespace html
