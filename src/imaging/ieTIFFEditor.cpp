/*
 * Loads a classic TIFF into memory as a list of pages, lets entries and pages be copied between
 * two loaded files, and writes the result as a new TIFF. Loading follows the chain of directories,
 * pulling in each entry's value, nested directory and strip or tile bytes, so nothing refers back
 * to the input. Values stay in the file's byte order throughout, which is why copying needs both
 * sides to have the same order. Writing lays out the data afresh and computes new offsets, putting
 * each directory after the data it points to.
 */
#include "imaging/ieTIFFEditor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include "Common/xUnicode.h"
#include "imaging/ieTIFFIFD.h"

namespace imaging {
namespace {

// Pointer tags whose directories are copied with their entry.
bool IsPointerTag(std::uint16_t Tag) { return Tag == 34665 || Tag == 34853 || Tag == 40965; }

// Offset tags and the tags holding their blocks' lengths.
std::uint16_t LengthTagOf(std::uint16_t Tag)
{
  switch (Tag) {
    case 273: return 279;
    case 324: return 325;
    case 513: return 514;
    // Zero doubles as the test for "not an offset tag", both when loading and when writing.
    default: return 0;
  }
}

// Sub-directories nest EXIF, then interoperability: deeper is hostile.
constexpr int kMaxDepth = 3;

// Parses directories out of the whole file held as a string. One instance serves the entire page
// chain, because the visited offsets and the byte budget must add up across pages and
// sub-directories.
class TLoader {
public:
  TLoader(const std::string& Data, bool LittleEndian)
      : fData(Data), fLittle(LittleEndian),
        // Blocks may share bytes, but together never more than twice the
        // file: offsets repeated to copy the file many times are refused.
        fBudget(2 * static_cast<std::uint64_t>(Data.size()) + (1u << 20))
  {
  }

  // Does no range check, so callers establish the range with Fits first. memcpy is used because a
  // field may lie at an odd address.
  std::uint32_t Get16(std::uint64_t At) const
  {
    std::uint16_t v;
    std::memcpy(&v, fData.data() + At, 2);
    return SwapWordIf(v, !fLittle);
  }
  std::uint32_t Get32(std::uint64_t At) const
  {
    std::uint32_t v;
    std::memcpy(&v, fData.data() + At, 4);
    return SwapDWordIf(v, !fLittle);
  }
  // Comparing with the space left after At, instead of adding At and Length, keeps huge values
  // from wrapping round.
  bool Fits(std::uint64_t At, std::uint64_t Length) const { return At <= fData.size() && Length <= fData.size() - At; }

  // False for a directory that leaves the data or was met before.
  bool ReadDirectory(std::uint32_t Offset, TIETIFFEditorPage& Page, std::uint32_t& Next, int Depth)
  {
    // The offset is recorded before anything is read, so a chain that links back to itself stops
    // here. Pages and sub-directories share the set: a directory reached twice is read only the
    // first time.
    if (!fVisited.insert(Offset).second || !Fits(Offset, 2)) return false;
    const std::uint32_t count = Get16(Offset);
    // Twelve bytes per entry plus the 4-byte link to the next directory: 10 entries need 124 bytes
    // after the count.
    if (!Fits(Offset + 2, 12ull * count + 4)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t at = Offset + 2 + 12ull * i;
      TIETIFFEditorEntry entry;
      entry.Tag = static_cast<std::uint16_t>(Get16(at));
      entry.Type = static_cast<std::uint16_t>(Get16(at + 2));
      entry.Count = Get32(at + 4);
      // An entry that can't be read is left out and the rest of the directory still loads.
      if (ReadEntry(entry, at + 8, Depth)) Page.Entries.push_back(std::move(entry));
    }
    Next = Get32(Offset + 2 + 12ull * count);
    // Blocks wait until all entries are in, since the lengths sit in another entry that may come
    // later, as 279 does after 273. A failure here rejects the whole page, unlike a bad entry.
    for (TIETIFFEditorEntry& entry : Page.Entries)
      if (LengthTagOf(entry.Tag) != 0 && !ReadBlocks(entry, Page)) return false;
    return true;
  }

  // Decodes a value's raw bytes into numbers in host order. Types whose elements aren't 2 or 4
  // bytes wide give an empty list.
  std::vector<std::uint64_t> Elements(const TIETIFFEditorEntry& Entry) const
  {
    std::vector<std::uint64_t> values;
    const int size = TIFFDataTypeSize(Entry.Type);
    if (size != 2 && size != 4) return values;
    for (std::size_t i = 0; i + static_cast<std::size_t>(size) <= Entry.Value.size(); i += static_cast<std::size_t>(size)) {
      if (size == 2) {
        std::uint16_t v;
        std::memcpy(&v, Entry.Value.data() + i, 2);
        values.push_back(SwapWordIf(v, !fLittle));
      } else {
        std::uint32_t v;
        std::memcpy(&v, Entry.Value.data() + i, 4);
        values.push_back(SwapDWordIf(v, !fLittle));
      }
    }
    return values;
  }

private:
  bool ReadEntry(TIETIFFEditorEntry& Entry, std::uint64_t FieldAt, int Depth)
  {
    const std::uint64_t length = TIFFValueLength(Entry.Count, Entry.Type);
    if (TIFFDataTypeSize(Entry.Type) == 0) {
      Entry.Value = fData.substr(FieldAt, 4);  // unknown type: the field as it stands
    } else if (length <= 4) {
      // Values of up to 4 bytes sit in the entry's field itself; longer ones have their offset
      // there.
      Entry.Value = fData.substr(FieldAt, length);
    } else {
      const std::uint32_t at = Get32(FieldAt);
      if (!Fits(at, length) || !Spend(length)) return false;
      Entry.Value = fData.substr(at, length);
    }
    if (IsPointerTag(Entry.Tag) && Entry.Count == 1 && Entry.Value.size() == 4) {
      // Pages are read at depth 0, so sub-directories exist at depths 1 to 3, and a pointer found
      // at depth 3 loses its entry.
      if (Depth >= kMaxDepth) return false;
      TIETIFFEditorPage sub;
      std::uint32_t ignored = 0;
      if (!ReadDirectory(Get32(FieldAt), sub, ignored, Depth + 1)) return false;
      Entry.Directory.push_back(std::move(sub));
    }
    return true;
  }

  bool ReadBlocks(TIETIFFEditorEntry& Entry, const TIETIFFEditorPage& Page)
  {
    const std::vector<std::uint64_t> offsets = Elements(Entry);
    std::vector<std::uint64_t> lengths;
    bool hasLengths = false;
    for (const TIETIFFEditorEntry& e : Page.Entries)
      if (e.Tag == LengthTagOf(Entry.Tag)) {
        lengths = Elements(e);
        hasLengths = true;
      }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      // Ranges are clipped to the data rather than refused: in a 1000-byte file, offset 900 with
      // length 300 yields 100 bytes, and an offset past the end yields an empty block. An offset
      // without a matching length also gets an empty block.
      const std::uint64_t at = std::min<std::uint64_t>(offsets[i], fData.size());
      const std::uint64_t rest = fData.size() - at;
      // Without a length tag a block runs to the end of the file.
      const std::uint64_t length = hasLengths ? std::min(i < lengths.size() ? lengths[i] : 0, rest) : rest;
      if (!Spend(length)) return false;
      Entry.Blocks.push_back(fData.substr(at, length));
    }
    return true;
  }

  bool Spend(std::uint64_t Bytes)
  {
    if (Bytes > fBudget) return false;
    fBudget -= Bytes;
    return true;
  }

  // Only a reference, so the string must outlive the loader.
  const std::string& fData;
  bool fLittle;
  std::uint64_t fBudget;
  std::unordered_set<std::uint32_t> fVisited;
};

// Writes at the stream's current position and counts offsets from where it stood at construction,
// so a TIFF can start in the middle of a stream. The stream must allow seeking, as PutAt goes back
// to fill in links.
class TWriter {
public:
  TWriter(qvx::TStream& Stream, bool LittleEndian) : fStream(Stream), fLittle(LittleEndian), fBase(Stream.Position()) {}

  void Put16(std::uint32_t Value)
  {
    const std::uint16_t v = SwapWordIf(static_cast<std::uint16_t>(Value), !fLittle);
    fStream.WriteBuffer(&v, 2);
  }
  void Put32(std::uint32_t Value)
  {
    const std::uint32_t v = SwapDWordIf(Value, !fLittle);
    fStream.WriteBuffer(&v, 4);
  }
  std::uint32_t Here() { return static_cast<std::uint32_t>(fStream.Position() - fBase); }
  void Align()
  {
    // The byte written is the literal's terminating zero.
    if (Here() % 2 != 0) fStream.WriteBuffer("", 1);
  }
  void PutAt(std::uint32_t At, std::uint32_t Value)
  {
    const std::int64_t back = fStream.Position();
    fStream.SetPosition(fBase + At);
    Put32(Value);
    fStream.SetPosition(back);
  }

  // The values and blocks of a page in entry order, then its directory
  // (next offset 0); answers the directory's offset.
  std::uint32_t Directory(const TIETIFFEditorPage& Page)
  {
    struct TOut {
      std::uint16_t Tag, Type;
      std::uint32_t Count;
      std::string Field;  // 4 bytes in file order
    };
    std::vector<TOut> out;
    for (const TIETIFFEditorEntry& e : Page.Entries) {
      TOut o{e.Tag, e.Type, e.Count, {}};
      if (!e.Directory.empty()) {
        // The nested directory is written in full first, because its offset is known only then.
        o.Field = Encoded32(Directory(e.Directory.front()));
      } else if (LengthTagOf(e.Tag) != 0) {
        o.Field = Offsets(e, o.Type);
      } else {
        o.Field = Placed(e.Value);
      }
      out.push_back(std::move(o));
    }
    // TIFF wants entries in ascending tag order, while CopyTag appends at the end.
    std::stable_sort(out.begin(), out.end(), [](const TOut& a, const TOut& b) { return a.Tag < b.Tag; });
    Align();
    const std::uint32_t at = Here();
    Put16(static_cast<std::uint32_t>(out.size()));
    for (const TOut& o : out) {
      Put16(o.Tag);
      Put16(o.Type);
      Put32(o.Count);
      fStream.WriteBuffer(o.Field.data(), 4);
    }
    Put32(0);
    return at;
  }

private:
  std::string Encoded32(std::uint32_t Value) const
  {
    const std::uint32_t v = SwapDWordIf(Value, !fLittle);
    return std::string(reinterpret_cast<const char*>(&v), 4);
  }

  // Values of more than 4 bytes go out at the next even position.
  std::string Placed(const std::string& Value)
  {
    if (Value.size() <= 4) return Value + std::string(4 - Value.size(), '\0');
    Align();
    const std::uint32_t at = Here();
    fStream.WriteBuffer(Value.data(), Value.size());
    return Encoded32(at);
  }

  // Copies the blocks and answers the new offsets, as SHORTs while they fit.
  std::string Offsets(const TIETIFFEditorEntry& Entry, std::uint16_t& Type)
  {
    std::vector<std::uint32_t> offsets;
    for (const std::string& block : Entry.Blocks) {
      offsets.push_back(Here());
      if (!block.empty()) fStream.WriteBuffer(block.data(), block.size());
    }
    // One offset above 65535 turns the whole list into LONGs; Type is changed through the
    // reference so that the entry matches. A list that was LONG stays LONG.
    const bool shorts = Type == ttShort && std::all_of(offsets.begin(), offsets.end(), [](std::uint32_t v) { return v <= 0xFFFF; });
    Type = shorts ? ttShort : ttLong;
    std::string values;
    for (std::uint32_t v : offsets) {
      if (shorts) {
        const std::uint16_t s = SwapWordIf(static_cast<std::uint16_t>(v), !fLittle);
        values.append(reinterpret_cast<const char*>(&s), 2);
      } else {
        values += Encoded32(v);
      }
    }
    return Placed(values);
  }

  qvx::TStream& fStream;
  bool fLittle;
  std::int64_t fBase;
};

}  // namespace

TIETIFFHandler::TIETIFFHandler(qvx::TStream& Stream) { Load(Stream); }

TIETIFFHandler::TIETIFFHandler(const qvx::String& FileName)
{
  qvx::TMemoryStream stream;
  stream.LoadFromFile(FileName);
  Load(stream);
}

void TIETIFFHandler::Load(qvx::TStream& Stream)
{
  const std::string data = Stream.ReadRest();
  if (data.size() < 8 || (data.compare(0, 2, "II") != 0 && data.compare(0, 2, "MM") != 0)) return;
  fLittleEndian = data[0] == 'I';
  TLoader loader(data, fLittleEndian);
  if (loader.Get16(2) != 42) return;  // classic TIFF only
  std::uint32_t next = loader.Get32(4);
  while (next != 0) {
    TIETIFFEditorPage page;
    std::uint32_t following = 0;
    if (!loader.ReadDirectory(next, page, following, 0)) break;  // a broken or looping chain ends here
    fPages.push_back(std::move(page));
    next = following;
  }
  // Set even if the chain broke early; pages read up to then are kept.
  fLoaded = true;
}

int TIETIFFHandler::FindTag(int PageIndex, std::uint16_t Tag) const
{
  if (PageIndex < 0 || PageIndex >= PageCount()) return -1;
  const auto& entries = Page(PageIndex).Entries;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Tag == Tag) return static_cast<int>(i);
  return -1;
}

void TIETIFFHandler::CopyTag(int SourcePage, int SourceTagIndex, int TargetPage, const TIETIFFHandler& Source)
{
  if (SourceTagIndex < 0 || SourcePage < 0 || SourcePage >= Source.PageCount() || TargetPage < 0 ||
      TargetPage >= PageCount() || Source.fLittleEndian != fLittleEndian)
    return;
  const auto& from = Source.Page(SourcePage).Entries;
  if (SourceTagIndex >= static_cast<int>(from.size())) return;
  // Taken by value because source and target may be the same page, where the erase below would
  // invalidate a reference.
  const TIETIFFEditorEntry copy = from[static_cast<std::size_t>(SourceTagIndex)];
  auto& to = fPages[static_cast<std::size_t>(TargetPage)].Entries;
  std::erase_if(to, [&](const TIETIFFEditorEntry& e) { return e.Tag == copy.Tag; });
  to.push_back(copy);
}

bool TIETIFFHandler::AppendPage(const TIETIFFHandler& Source, int SourcePage)
{
  if (SourcePage < 0 || SourcePage >= Source.PageCount() || Source.fLittleEndian != fLittleEndian) return false;
  fPages.push_back(Source.Page(SourcePage));
  return true;
}

void TIETIFFHandler::WriteStream(qvx::TStream& Stream, int Page) const
{
  TWriter out(Stream, fLittleEndian);
  Stream.WriteBuffer(fLittleEndian ? "II" : "MM", 2);
  out.Put16(42);
  out.Put32(0);
  // Position of the link to fill next, starting with the header's first-directory offset, written
  // as 0 above. Afterwards it is the field behind the page's last entry: a directory at 100 with
  // 10 entries has it at 222. The last link stays 0 and ends the chain.
  std::uint32_t link = 4;
  for (int i = 0; i < PageCount(); ++i) {
    // A negative Page writes every page.
    if (Page >= 0 && i != Page) continue;
    const std::uint32_t at = out.Directory(fPages[static_cast<std::size_t>(i)]);
    out.PutAt(link, at);
    link = at + 2 + 12 * static_cast<std::uint32_t>(fPages[static_cast<std::size_t>(i)].Entries.size());
  }
}

void TIETIFFHandler::WriteFile(const qvx::String& FileName, int Page) const
{
  qvx::TMemoryStream stream;
  WriteStream(stream, Page);
  stream.SaveToFile(FileName);
}

}  // namespace imaging
