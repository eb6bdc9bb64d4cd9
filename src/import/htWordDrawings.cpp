#include "import/htWordDrawings.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Common/xSysUtils.h"
#include "import/base/htWordHelpers.h"
#include "import/htWordDocument.h"

namespace html {

namespace {

constexpr std::uint16_t kCropFromTop = 0x0100;
constexpr std::uint16_t kCropFromBottom = 0x0101;
constexpr std::uint16_t kCropFromLeft = 0x0102;
constexpr std::uint16_t kCropFromRight = 0x0103;
constexpr std::size_t kFtxbxsSize = 22;
constexpr std::size_t kSpaSize = 26;

// Visits the records from the stream's position up to End, each body cut to
// End; the stream moves past each record whatever the visitor read.
template <class TVisit>
void ForEachRecord(qvx::TStream& AStream, std::int64_t End, TVisit&& Visit)
{
  TOfficeArtRecordHeader h;
  while (AStream.Position() + 8 <= End && ReadOfficeArtHeader(AStream, h)) {
    const std::int64_t end = std::min(OfficeArtBodyEnd(AStream, h), End);
    Visit(h, end);
    AStream.SetPosition(end);
  }
}

std::int64_t Clamped(double Value)
{
  const double limit = TOfficeArtShape::kMaxCoordinate;
  return static_cast<std::int64_t>(std::llround(std::clamp(Value, -limit, limit)));
}

}  // namespace

TWordPictureBox InlinePictureBox(std::int32_t GoalWidth, std::int32_t GoalHeight, std::int32_t ScaleX,
                                 std::int32_t ScaleY, const TOfficeArtProperties& ShapeProperties)
{
  const double w = static_cast<double>(TwipsToPixels(GoalWidth));
  const double h = static_cast<double>(TwipsToPixels(GoalHeight));
  const double left = w * OfficeArtFixed(ShapeProperties, kCropFromLeft);
  const double top = h * OfficeArtFixed(ShapeProperties, kCropFromTop);
  const double right = w * OfficeArtFixed(ShapeProperties, kCropFromRight);
  const double bottom = h * OfficeArtFixed(ShapeProperties, kCropFromBottom);
  const bool sized = w > 0 && h > 0;
  const double sx = sized ? (w - left - right) / w : 1;
  const double sy = sized ? (h - top - bottom) / h : 1;
  TWordPictureBox box;
  box.Width = Clamped(w * ScaleX / 1000);
  box.Height = Clamped(h * ScaleY / 1000);
  if (sx > 0 && sy > 0) {
    const auto edge = [](double Scale, double Edge, double Share) {
      return static_cast<int>(Clamped(Scale * Edge / (Share * 1000)));
    };
    box.Crop = {edge(ScaleX, left, sx), edge(ScaleY, top, sy), edge(ScaleX, right, sx), edge(ScaleY, bottom, sy)};
  }
  return box;
}

qvx::TMemoryStream& TWordDocument::DataStreamRef()
{
  if (!DataStream)
    DataStream = Container && Container->IndexOf(u"Data") >= 0 ? Container->GetStream(u"Data")
                                                               : std::make_unique<qvx::TMemoryStream>();
  return *DataStream;
}

bool TWordDocument::ChargePicture(std::int64_t Size)
{
  if (Size > PictureBytesLeft) {
    PictureBytesLeft = 0;
    return false;
  }
  PictureBytesLeft -= Size;
  return true;
}

void TWordDocument::ReadDrawingLayer()
{
  const auto ccp = [this](std::size_t FibOffset) { return static_cast<std::int64_t>(Fib.LongAt(FibOffset)); };
  // The stories follow one another: main text, footnotes, headers, comments,
  // endnotes, text boxes, header text boxes.
  const std::int64_t boxes = ccp(0x4C) + ccp(0x50) + ccp(0x54) + ccp(0x5C) + ccp(0x60);
  ReadTextBoxes(wflPlcftxbxTxt, boxes);
  ReadTextBoxes(wflPlcfHdrtxbxTxt, boxes + ccp(0x64));
  ReadAnchors(wflPlcSpaMom, 0);
  ReadAnchors(wflPlcSpaHdr, ccp(0x4C) + ccp(0x50));
  // A drawing group reaching past the table stream is read up to its end.
  qvx::TMemoryStream& table = *TableStream;
  const std::int64_t start = Fib.Fc(wflDggInfo);
  const std::int64_t end = std::min<std::int64_t>(start + Fib.Lcb(wflDggInfo), table.Size());
  if (Fib.Lcb(wflDggInfo) != 0 && start < end) {
    table.SetPosition(start);
    TOfficeArtRecordHeader h;
    if (ReadOfficeArtHeader(table, h) && h.Type == kOfficeArtDggContainer) {
      const std::int64_t groupEnd = std::min(OfficeArtBodyEnd(table, h), end);
      ReadPictureStore(table, groupEnd);
      table.SetPosition(groupEnd);
      ReadDrawings(table, end);
    }
  }
  IndexShapes();
  std::int64_t pictureBytes = StreamSize;
  for (const TOfficeArtPicture& picture : Pictures) pictureBytes += static_cast<std::int64_t>(picture.Bytes.size());
  PictureBytesLeft = kMinPictureBudget + kPictureBudgetPerFileByte * pictureBytes;
}

void TWordDocument::ReadPictureStore(qvx::TMemoryStream& AStream, std::int64_t End)
{
  ForEachRecord(AStream, End, [&](const TOfficeArtRecordHeader& h, std::int64_t storeEnd) {
    if (h.Type != kOfficeArtBStoreContainer) return;
    ForEachRecord(AStream, storeEnd, [&](const TOfficeArtRecordHeader& e, std::int64_t) {
      if (e.Type != kOfficeArtFBSE) return;
      TOfficeArtStoreEntry entry;
      const bool read = ReadOfficeArtStoreEntry(AStream, entry);
      TOfficeArtPicture& picture = Pictures.emplace_back();
      if (!read) return;
      if (entry.DelayOffset == 0xFFFFFFFFu) {
        ReadOfficeArtRecord(entry, AStream, picture);
      } else if (entry.DelayOffset < MainStream->Size()) {
        MainStream->SetPosition(entry.DelayOffset);
        ReadOfficeArtRecord(entry, *MainStream, picture);
      }
    });
  });
}

void TWordDocument::ReadDrawings(qvx::TMemoryStream& AStream, std::int64_t End)
{
  // Each drawing: a story kind byte, then its drawing container.
  while (AStream.Position() + 9 <= End) {
    AStream.SetPosition(AStream.Position() + 1);
    TOfficeArtRecordHeader h;
    if (!ReadOfficeArtHeader(AStream, h) || h.Type != kOfficeArtDgContainer) return;
    const std::int64_t dgEnd = std::min(OfficeArtBodyEnd(AStream, h), End);
    // The drawing record (FDG).
    if (!ReadOfficeArtHeader(AStream, h)) return;
    AStream.SetPosition(std::min(OfficeArtBodyEnd(AStream, h), dgEnd));
    TOfficeArtShape* group = nullptr;
    int depth = 0;
    bool groupOpened = false;
    std::int64_t pendingGroupEnd = 0;
    while (AStream.Position() + 8 <= dgEnd) {
      while (group && AStream.Position() >= group->GroupEnd) {
        group = group->Parent;
        --depth;
      }
      if (!ReadOfficeArtHeader(AStream, h)) break;
      const std::int64_t end = std::min(OfficeArtBodyEnd(AStream, h), dgEnd);
      if (h.Type == kOfficeArtSpgrContainer) {
        // Past the depth cap, deeper members join the innermost group.
        if (depth < TOfficeArtShape::kMaxGroupDepth) {
          groupOpened = true;
          pendingGroupEnd = end;
        }
        continue;  // its members follow
      }
      if (h.Type == kOfficeArtSpContainer) {
        auto shape = std::make_unique<TOfficeArtShape>(this, false);
        shape->Parent = group;
        shape->LoadFromStream(AStream, end);
        TOfficeArtShape* const added = shape.get();
        (group ? group->Children : Shapes).push_back(std::move(shape));
        if (std::exchange(groupOpened, false)) {
          added->GroupEnd = pendingGroupEnd;
          group = added;
          ++depth;
        }
      }
      AStream.SetPosition(end);
    }
    AStream.SetPosition(dgEnd);
  }
}

void TWordDocument::IndexShapes()
{
  // Walked with a stack: groups may nest as deep as the reader let them.
  std::vector<const TOfficeArtShapes*> pending{&Shapes};
  while (!pending.empty()) {
    const TOfficeArtShapes* list = pending.back();
    pending.pop_back();
    for (const auto& shape : *list) {
      FShapesById.emplace(shape->Id, shape.get());
      if (!shape->Children.empty()) pending.push_back(&shape->Children);
    }
  }
}

void TWordDocument::ReadTextBoxes(std::size_t Pair, std::int64_t StoryBase)
{
  const RawByteString plc = WordSlice(TableBytes(), Fib.Fc(Pair), Fib.Lcb(Pair));
  const std::size_t n = plc.size() >= 4 ? (plc.size() - 4) / (4 + kFtxbxsSize) : 0;
  // Boxes may name the same text over and over: all of them together take
  // no more characters than the main stream has bytes, twice over.
  std::size_t budget = 2 * MainStream->Data().size() + 65536;
  for (std::size_t i = 0; i < n; ++i) {
    TWordTextBox box;
    const std::int64_t first = StoryBase + WordLE32(plc, 4 * i) + 1;
    const std::int64_t last = StoryBase + WordLE32(plc, 4 * (i + 1));
    box.ShapeId = static_cast<std::int32_t>(WordLE32(plc, 4 * (n + 1) + kFtxbxsSize * i + 14));
    if (first <= last && last <= INT32_MAX) {
      box.CpFirst = static_cast<std::int32_t>(first);
      box.CpLast = static_cast<std::int32_t>(last);
      if (static_cast<std::uint64_t>(last - first) < budget) {
        box.Text = Text.TextOfCpRange(box.CpFirst, box.CpLast);
        budget -= std::min(budget, box.Text.size() + 1);
      }
    }
    TextBoxes.push_back(std::move(box));
  }
}

void TWordDocument::ReadAnchors(std::size_t Pair, std::int64_t CpBase)
{
  const RawByteString plc = WordSlice(TableBytes(), Fib.Fc(Pair), Fib.Lcb(Pair));
  const std::size_t n = plc.size() >= 4 ? (plc.size() - 4) / (4 + kSpaSize) : 0;
  std::unordered_map<std::int32_t, std::size_t> boxesById;
  for (std::size_t i = 0; i < TextBoxes.size(); ++i) boxesById.emplace(TextBoxes[i].ShapeId, i);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 4 * (n + 1) + kSpaSize * i;
    const std::int64_t cp = CpBase + WordLE32(plc, 4 * i);
    if (cp > INT32_MAX) continue;
    TWordFloatPic pic;
    pic.AnchorCp = static_cast<std::int32_t>(cp);
    pic.ShapeId = static_cast<std::int32_t>(WordLE32(plc, at));
    pic.Left = static_cast<std::int32_t>(WordLE32(plc, at + 4));
    pic.Top = static_cast<std::int32_t>(WordLE32(plc, at + 8));
    pic.Right = static_cast<std::int32_t>(WordLE32(plc, at + 12));
    pic.Bottom = static_cast<std::int32_t>(WordLE32(plc, at + 16));
    const std::uint16_t flags = WordLE16(plc, at + 20);
    const int wr = (flags >> 5) & 0xF;
    const int wrk = (flags >> 9) & 0xF;
    pic.Wrap = wr >= 1 && wr <= 3 ? wr : 0;
    pic.WrapSide = wrk == 0 ? 0 : wrk == 1 ? 2 : wrk == 2 ? 1 : 3;
    if (const auto found = boxesById.find(pic.ShapeId); found != boxesById.end()) {
      TWordTextBox& box = TextBoxes[found->second];
      box.AnchorCp = pic.AnchorCp;
      box.Left = pic.Left;
      box.Top = pic.Top;
      box.Right = pic.Right;
      box.Bottom = pic.Bottom;
      FTextBoxByAnchor.emplace(pic.AnchorCp, found->second);
    }
    FFloatPicByAnchor.emplace(pic.AnchorCp, FloatPics.size());
    FloatPics.push_back(pic);
  }
}

String TWordDocument::TextBoxText(std::int32_t TextId) const
{
  const std::size_t number = static_cast<std::uint32_t>(TextId) >> 16;
  return number >= 1 && number <= TextBoxes.size() ? TextBoxes[number - 1].Text : String();
}

const TOfficeArtPicture* TWordDocument::PictureByIndex(int Index) const
{
  return Index >= 0 && static_cast<std::size_t>(Index) < Pictures.size() ? &Pictures[static_cast<std::size_t>(Index)]
                                                                         : nullptr;
}

TBytes TWordDocument::GetImageData(int Index)
{
  const TOfficeArtPicture* picture = PictureByIndex(Index);
  return picture ? picture->Bytes : TBytes();
}

const TOfficeArtPicture* TWordDocument::GetPicture(int Index)
{
  const TOfficeArtPicture* picture = StorePicturesOff ? nullptr : PictureByIndex(Index);
  if (!picture || !ChargePicture(static_cast<std::int64_t>(picture->Bytes.size()))) return nullptr;
  return picture;
}

TBytes TWordDocument::GetImage(StringView Name)
{
  int index = 0;
  if (!Name.starts_with(u"P") || !qvx::TryStrToInt(Name.substr(1), index))
    return THtOfficeBinaryDocument::GetImage(Name);
  if (index < 0 || static_cast<std::size_t>(index) >= InlinePictures.size()) return {};
  const TWordPicture& where = InlinePictures[static_cast<std::size_t>(index)];
  where.Stream->SetPosition(where.Position);
  TOfficeArtStoreEntry entry;
  if (!ReadOfficeArtStoreEntry(*where.Stream, entry)) return {};
  TOfficeArtPicture picture;
  ReadOfficeArtRecord(entry, *where.Stream, picture);
  return picture.Bytes;
}

TOfficeArtShape* TWordDocument::FindShape(std::int32_t Id) const
{
  const auto found = FShapesById.find(Id);
  return found == FShapesById.end() ? nullptr : found->second;
}

const TWordTextBox* TWordDocument::TextBoxAt(std::int32_t AnchorCp) const
{
  const auto found = FTextBoxByAnchor.find(AnchorCp);
  return found == FTextBoxByAnchor.end() ? nullptr : &TextBoxes[found->second];
}

const TWordFloatPic* TWordDocument::FloatPicAt(std::int32_t AnchorCp) const
{
  const auto found = FFloatPicByAnchor.find(AnchorCp);
  return found == FFloatPicByAnchor.end() ? nullptr : &FloatPics[found->second];
}

}  // namespace html
