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
  FUncharged += static_cast<std::uint64_t>(std::max<std::int64_t>(Operators, 0));
  if (FUncharged >= kWorkStep) ChargePending();
  return OperatorBudget >= 0;
}

void TPDFOutput::ChargePending()
{
  FWriteReserve.Charge(std::exchange(FUncharged, 0));
}

TPDFImageCache& TPDFOutput::ImageCacheInUse()
{
  if (ImageCache) return *ImageCache;
  if (!FOwnImages) FOwnImages = std::make_unique<TPDFImageCache>();
  return *FOwnImages;
}

TPDFRec& TPDFOutput::AddRecord(TPDFRecKind Kind)
{
  Records.emplace_back().Kind = Kind;
  return Records.back();
}

void TPDFOutput::AddPath(StringView Prefix, const THtCustomPath& Path, const THtMatrixData* Matrix)
{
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
  FlushText();
  int id = 0;
  if (auto found = FClipIndex.find(PendingClip); found != FClipIndex.end()) {
    id = Clips[found->second].Id;
    if (ContinuesClosedGroup(id)) {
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

namespace {

bool IsZero(float Value)
{
  return std::fabs(Value) <= 0.0001f;
}

}  // namespace

void TPDFOutput::FlushText()
{
  if (RunCount == 0) return;
  FScratch.ClearandLeaveSpace();
  FScratch.Add(u"<text class=\"").Add(RunClass).Add(u"\"");
  // Shifts below what the page's scale can show are left out.
  double r = std::round(std::max(std::fabs(RunMatrix.a11()), std::fabs(RunMatrix.a12())));
  if (r < 2) r = 1;
  double threshold = 0.001;
  int decimals = 3;
  if (r < 3) {
    threshold = 0.2;
    decimals = 1;
  } else if (r <= 10) {
    threshold = 0.3 / r;
    decimals = 2;
  }
  int last = 0;
  for (int k = 1; k < RunCount; ++k)
    if (std::fabs(Advances[static_cast<std::size_t>(k)]) > threshold) last = k;
  THtMatrixData matrix = RunMatrix;
  if (!IsZero(StartOffset)) {
    matrix.a31() += StartOffset * matrix.a11();
    matrix.a32() += StartOffset * matrix.a12();
  }
  matrix.UpdateFlags();
  const float x = matrix.a31(), y = matrix.a32();
  float firstShift = 0;
  if (UseTransform) {
    FScratch.Add(u" transform=\"").Add(matrix.AsString(false)).Add(u"\"");
  } else {
    FScratch.Add(u" y=\"").Add(y, 1, false).Add(u"\"");
    if (last == 0)
      FScratch.Add(u" x=\"").Add(x, 1, false).Add(u"\"");
    else
      firstShift = x;
  }
  if (last > 0) {
    FScratch.Add(u" dx=\"").Add(firstShift, 1, false);
    for (int k = 1; k <= last; ++k) FScratch.Add(u" ").Add(Advances[static_cast<std::size_t>(k)], decimals, false);
    FScratch.Add(u"\"");
  }
  FScratch.Add(u">");
  const StringView text = StringView(RunText).substr(0, static_cast<std::size_t>(RunCount));
  if (text.find_first_of(u"&<>") != StringView::npos)
    FScratch.Add(EncodeHTMLEntities(text));
  else
    FScratch.Add(text);
  FScratch.Add(u"</text>");
  Made(FScratch.TotalLength());
  const TRectF box{x, y - RunFontSize * 0.8f, EndX, EndY + RunFontSize * 0.2f};
  if (!CullText || RectFIntersectsRectF(box, CullRect)) {
    TPDFRec& rec = AddRecord(rkText);
    rec.Bounds = box;
    rec.Body = FScratch.ToString();
  }
  RunText.clear();
  RunCount = 0;
  UseTransform = false;
}

bool TPDFOutput::PlainEndsWithHyphen() const
{
  return !PlainText.empty() && (PlainText.back() == u'-' || PlainText.back() == 0x00AD);
}

void TPDFOutput::PlainLineBreak()
{
  if (!PlainText.empty() && !PlainEndsWithHyphen()) PlainText += u'\r';
}

void TPDFOutput::FlushPlainText()
{
  if (RunCount == 0) return;
  if (PlainEndsWithHyphen())
    PlainText.pop_back();
  else if (SpacePending && !PlainText.empty() && PlainText.back() != u'\r')
    PlainText += u' ';
  const StringView text(RunText);
  std::size_t written = 0;
  for (int k = 2; k <= RunCount; ++k) {
    if (std::fabs(Advances[static_cast<std::size_t>(k)]) <= RunFontSize / 6) continue;
    PlainText.append(text.substr(written, static_cast<std::size_t>(k) - written));
    PlainText += u' ';
    written = static_cast<std::size_t>(k);
  }
  PlainText.append(text.substr(std::min(written, text.size())));
  RunText.clear();
  RunCount = 0;
  SpacePending = true;
}

void TPDFOutput::WriteRecord(const TPDFRec& Rec)
{
  GraphicsLayer.Add(Rec.Prefix).Add(Rec.Body).Add(Rec.Quote).Add(Rec.Suffix).Add(u"\r");
}

void TPDFOutput::Finish()
{
  FlushText();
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
