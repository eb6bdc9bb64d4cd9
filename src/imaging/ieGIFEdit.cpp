#include "imaging/ieGIFEdit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieGIF.h"
#include "imaging/ieIOParams.h"

namespace imaging {

namespace {

constexpr std::string_view kLoopName = "NETSCAPE2.0";

struct TFrameBlock {
  std::string Bytes;       // the extensions before the image, then the image
  std::size_t Image = 0;   // where the image descriptor begins in Bytes
};

// A GIF cut into its parts. The looping extension is kept apart so that it
// stays one, before the first frame.
struct TGIFLayout {
  std::string Head;  // signature, screen descriptor and global colour table
  std::string Loop;
  std::vector<TFrameBlock> Frames;
  std::string Tail;  // extensions after the last image
};

int U16(const std::string& Data, std::size_t At)
{
  return static_cast<std::uint8_t>(Data[At]) | static_cast<std::uint8_t>(Data[At + 1]) << 8;
}

void Put16(std::string& Data, std::size_t At, int Value)
{
  Data[At] = static_cast<char>(Value & 0xFF);
  Data[At + 1] = static_cast<char>((Value >> 8) & 0xFF);
}

// Moves At past a chain of data sub-blocks; false when it runs past the end.
bool SkipSubBlocks(const std::string& Data, std::size_t& At)
{
  while (At < Data.size()) {
    const std::size_t length = static_cast<std::uint8_t>(Data[At]);
    At += 1 + length;
    if (length == 0) return At <= Data.size();
  }
  return false;
}

std::size_t ColourTableSize(std::uint8_t Packed) { return (Packed & 0x80) ? 3u << ((Packed & 7) + 1) : 0; }

// Every step moves forward, so the work is bounded by the data's size. Data
// that end without a trailer end the layout where the last whole block ends.
bool SplitGIF(const std::string& Data, TGIFLayout& Out)
{
  if (Data.size() < 13 || Data.compare(0, 4, "GIF8") != 0) return false;
  std::size_t at = 13 + ColourTableSize(static_cast<std::uint8_t>(Data[10]));
  if (at > Data.size()) return false;
  Out.Head = Data.substr(0, at);
  std::string pending;
  while (at < Data.size()) {
    const std::uint8_t kind = static_cast<std::uint8_t>(Data[at]);
    const std::size_t start = at;
    if (kind == 0x21) {
      if (at + 2 > Data.size()) return false;
      at += 2;
      const bool loop = static_cast<std::uint8_t>(Data[start + 1]) == 0xFF && Data.size() >= start + 3 + 12 &&
                        Data.compare(start + 3, kLoopName.size(), kLoopName) == 0;
      if (!SkipSubBlocks(Data, at)) return false;
      (loop ? Out.Loop : pending) += Data.substr(start, at - start);
    } else if (kind == 0x2C) {
      if (at + 11 > Data.size()) return false;
      at += 10 + ColourTableSize(static_cast<std::uint8_t>(Data[at + 9])) + 1;  // and the minimum code size
      if (!SkipSubBlocks(Data, at)) return false;
      Out.Frames.push_back({pending + Data.substr(start, at - start), pending.size()});
      pending.clear();
    } else {
      break;  // the trailer, or bytes that are no block
    }
  }
  Out.Tail = pending;
  return true;
}

std::string JoinGIF(const TGIFLayout& Layout)
{
  std::string out = Layout.Head + Layout.Loop;
  for (const TFrameBlock& f : Layout.Frames) out += f.Bytes;
  return out + Layout.Tail + '\x3B';
}

bool ReadWhole(const qvx::String& FileName, std::string& Data)
{
  qvx::TFileStream file(FileName, qvx::fmOpenRead);
  Data = file.ReadRest();
  return true;
}

void WriteWhole(const qvx::String& FileName, const std::string& Data)
{
  qvx::TFileStream file(FileName, qvx::fmCreate);
  file.WriteBuffer(Data.data(), Data.size());
}

// The buffer as one frame whose colour table is its own.
bool EncodeFrame(TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, TFrameBlock& Frame)
{
  qvx::TMemoryStream encoded;
  GIFWriteStream(encoded, Bitmap, IOParams, Progress);
  TGIFLayout single;
  if ((Progress.Aborting && *Progress.Aborting) || !SplitGIF(encoded.Data(), single) || single.Frames.size() != 1)
    return false;
  Frame = single.Frames.front();
  const std::uint8_t screenPacked = static_cast<std::uint8_t>(single.Head[10]);
  const std::size_t descriptor = Frame.Image;
  std::uint8_t& packed = reinterpret_cast<std::uint8_t&>(Frame.Bytes[descriptor + 9]);
  if (!(packed & 0x80) && (screenPacked & 0x80)) {
    packed = static_cast<std::uint8_t>((packed & 0x40) | 0x80 | (screenPacked & 7));
    Frame.Bytes.insert(descriptor + 10, single.Head.substr(13));
  }
  Put16(Frame.Bytes, descriptor + 1, std::clamp(IOParams.GIF_XPos, 0, 0xFFFF));
  Put16(Frame.Bytes, descriptor + 3, std::clamp(IOParams.GIF_YPos, 0, 0xFFFF));
  return true;
}

}  // namespace

int GIFInsertToFile(const qvx::String& FileName, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Replace)
{
  std::string data;
  ReadWhole(FileName, data);
  TGIFLayout layout;
  TFrameBlock frame;
  if (!SplitGIF(data, layout) || !EncodeFrame(Bitmap, IOParams, Progress, frame)) {
    if (Progress.Aborting) *Progress.Aborting = true;
    return 0;
  }
  const std::size_t at = std::min<std::size_t>(std::max(IOParams.GIF_ImageIndex(), 0), layout.Frames.size());
  if (Replace && at < layout.Frames.size())
    layout.Frames[at] = std::move(frame);
  else
    layout.Frames.insert(layout.Frames.begin() + static_cast<std::ptrdiff_t>(at), std::move(frame));
  WriteWhole(FileName, JoinGIF(layout));
  return static_cast<int>(layout.Frames.size());
}

int RemoveGIFFrame(const qvx::String& FileName, int Index)
{
  std::string data;
  ReadWhole(FileName, data);
  TGIFLayout layout;
  if (!SplitGIF(data, layout) || Index < 0 || static_cast<std::size_t>(Index) >= layout.Frames.size()) return -1;
  layout.Frames.erase(layout.Frames.begin() + Index);
  WriteWhole(FileName, JoinGIF(layout));
  return static_cast<int>(layout.Frames.size());
}

bool GIFMakeAnimated(const qvx::String& FileName, int MinWidth, int MinHeight, int LoopCount)
{
  std::string data;
  ReadWhole(FileName, data);
  TGIFLayout layout;
  if (!SplitGIF(data, layout)) return false;
  layout.Head.replace(0, 6, "GIF89a");
  Put16(layout.Head, 6, std::clamp(std::max(U16(layout.Head, 6), MinWidth), 0, 0xFFFF));
  Put16(layout.Head, 8, std::clamp(std::max(U16(layout.Head, 8), MinHeight), 0, 0xFFFF));
  layout.Loop = std::string("\x21\xFF\x0B", 3) + std::string(kLoopName) + std::string("\x03\x01", 2);
  layout.Loop += '\0';
  layout.Loop += '\0';
  Put16(layout.Loop, layout.Loop.size() - 2, std::clamp(LoopCount, 0, 0xFFFF));
  layout.Loop += '\0';
  WriteWhole(FileName, JoinGIF(layout));
  return true;
}

}  // namespace imaging
