#pragma once
// PowerPoint 97-2003 files written record by record for the tests, the bench
// and the sample fixture: records and containers, shapes and drawings, slides
// and masters, the edit chain, stored with our own compound-file writer.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "Common/xStreams.h"
#include "storage/CDFWriter.h"
#include "support/MetafileWriter.h"

namespace ppttest {

using html::testing::TBin;

inline std::string Rec(std::uint16_t Type, std::uint16_t Instance, const std::string& Body, std::uint8_t Version = 0)
{
  return TBin().U16(Version | (Instance << 4)).U16(Type).U32(static_cast<std::uint32_t>(Body.size())).Str() + Body;
}

inline std::string Box(std::uint16_t Type, const std::string& Body, std::uint16_t Instance = 0)
{
  return Rec(Type, Instance, Body, 0xF);
}

inline std::string UTF16(const std::string& Ascii)
{
  TBin b;
  for (char c : Ascii) b.U16(static_cast<std::uint8_t>(c));
  return b.Str();
}

// A shape: id, fill colour, optional master shape, a text of a type, style text properties.
struct TShapeSpec {
  std::int32_t Id = 2;
  std::string Text;
  std::int32_t MasterShape = 0;
  std::string StyleText;
  std::int32_t TextType = 1;
  std::int32_t Picture = 0;  // a picture-store reference, 1-based
  std::uint32_t Fill = 0x0000FF;  // red in the low byte
  std::array<std::int32_t, 4> Anchor{60, 60, 600, 300};  // top, left, right, bottom in master units
};

inline std::string Shape(const TShapeSpec& S)
{
  TBin props;
  int count = 1;
  props.U16(0x0181).U32(S.Fill);  // fill colour
  if (S.MasterShape) {
    props.U16(0x0301).I32(S.MasterShape);
    ++count;
  }
  if (S.Picture) {
    props.U16(0x4104).I32(S.Picture);
    ++count;
  }
  std::string body = Rec(0xF00A, 1, TBin().I32(S.Id).U32(0xA00).Str(), 2) + Rec(0xF00B, count, props.Str(), 3) +
                     Rec(0xF010, 0, TBin().I32s({S.Anchor[0], S.Anchor[1], S.Anchor[2], S.Anchor[3]}).Str());
  if (!S.Text.empty())
    body += Box(0xF00D, Rec(0x0F9F, 0, TBin().U32(S.TextType).Str()) + Rec(0x0FA0, 0, UTF16(S.Text)) +
                            (S.StyleText.empty() ? std::string() : Rec(0x0FA1, 0, S.StyleText)));
  return Box(0xF004, body);
}

inline std::string Drawing(const std::string& Shapes)
{
  const std::string patriarch = Box(0xF004, Rec(0xF00A, 0, TBin().I32(1).U32(5).Str(), 2));
  return Box(0x040C, Box(0xF002, Rec(0xF008, 0, TBin().U32(2).U32(1).Str()) + Box(0xF003, patriarch + Shapes)));
}

inline std::string SlideAtom(std::uint32_t MasterId)
{
  return Rec(0x03EF, 0, TBin().I32(0).U32(0).U32(0).U32(MasterId).U32(0).U16(0).U16(0).Str());
}

inline std::string SlideRecord(std::uint32_t MasterId, const std::string& Children, bool Master = false)
{
  return Box(Master ? 0x03F8 : 0x03EE, SlideAtom(MasterId) + Children);
}

inline std::string SchemeAtom(std::uint32_t Background)
{
  TBin b;
  b.U32(Background);
  for (int i = 1; i < 8; ++i) b.U32(0x111111 * i);
  return Rec(0x07F0, 0, b.Str());
}

inline std::string Persist(std::uint32_t PersistId, std::uint32_t SlideId)
{
  return Rec(0x03F3, 0, TBin().U32(PersistId).U32(0).U32(0).U32(SlideId).U32(0).Str());
}

inline std::string FontEntity(const std::string& Name)
{
  std::string face = UTF16(Name);
  face.resize(64, '\0');
  return Rec(0x0FB7, 0, face + std::string(4, '\0'));
}

// A presentation file in the making: records go into the document stream,
// edits map persist ids to their offsets.
class TPptFile {
public:
  std::uint32_t Put(const std::string& Record)
  {
    const auto offset = static_cast<std::uint32_t>(Doc.size());
    Doc += Record;
    return offset;
  }
  // A persist directory and a user edit pointing at the previous edit.
  std::uint32_t Edit(const std::map<std::uint32_t, std::uint32_t>& Offsets, std::uint32_t DocPersistId)
  {
    TBin dir;
    for (const auto& [id, offset] : Offsets) dir.U32(id | (1u << 20)).U32(offset);
    const std::uint32_t dirOffset = Put(Rec(0x1772, 0, dir.Str()));
    const auto editOffset = static_cast<std::uint32_t>(Doc.size());
    Put(Rec(0x0FF5, 0,
            TBin().U32(0).U16(0).U8(0).U8(3).U32(CurrentEdit).U32(dirOffset).U32(DocPersistId)
                .U32(10).U16(1).U16(0).Str()));
    CurrentEdit = editOffset;
    return editOffset;
  }
  std::string Save(std::uint16_t UserType = 0x0FF6) const
  {
    qvx::TCDFWriter writer;
    writer.Root().CreateStream(u"Current User", Rec(UserType, 0, TBin().U32(20).U32(0xE391C05F).U32(CurrentEdit).U16(0).U16(0).U32(0).U32(0).Str()));
    writer.Root().CreateStream(u"PowerPoint Document", Doc);
    qvx::TMemoryStream out;
    writer.SaveToStream(out);
    return out.Data();
  }

  std::string Doc;
  std::uint32_t CurrentEdit = 0;
};

// A document container with the slide lists and an environment.
inline std::string DocumentContainer(const std::string& Masters, const std::string& Slides, const std::string& Environment = {},
                              const std::string& Extra = {})
{
  return Box(0x03E8, Rec(0x03E9, 0, TBin().I32s({5760, 4320, 0, 0, 0, 0, 0, 0}).U16(1).U16(0).U32(0).Str()) +
                         Box(0x03F2, Environment) + Extra + Box(0x0FF0, Masters, 1) + Box(0x0FF0, Slides, 0));
}

// A picture-store entry: inline when Delay is -1, else an offset into "Pictures".
inline std::string StoreEntry(std::uint32_t Delay, const std::string& Blip = {})
{
  return Rec(0xF007, 6, TBin().U8(6).U8(6).Raw(std::string(16, 'u')).U16(0).U32(0).U32(1).U32(Delay).U32(0).Str() + Blip, 2);
}

// A picture store of one inline entry holding the picture record Blip.
inline std::string PictureStoreOf(const std::string& Blip)
{
  return Box(0x040B, Box(0xF000, Rec(0xF006, 0, TBin().U32(2).U32(1).U32(1).U32(1).Str()) +
                                      Box(0xF001, StoreEntry(0xFFFFFFFF, Blip))));
}

// A picture store of one inline PNG entry.
inline std::string PictureStore(const std::string& Png)
{
  return PictureStoreOf(Rec(0xF01E, 0x6E0, std::string(16, 'u') + "t" + Png));
}

// A picture record of a PICT picture (without its file header), deflated
// behind the metafile header.
inline std::string PictBlip(const std::string& Pict)
{
  return Rec(0xF01C, 0x542, std::string(16, 'u') + html::testing::MetafileBlipBody(Pict, static_cast<std::uint32_t>(Pict.size())));
}

}  // namespace ppttest
