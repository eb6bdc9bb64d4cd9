/*
 * Turns the metadata held in the parameters into TIFF directory entries and the values they point
 * to. Page blocks and page fields are written straight to the output stream, so their offsets are
 * final at once. The EXIF and GPS directories instead collect their values in a memory stream
 * counted from 0; the finished directory is written first, its offsets are moved by the place
 * where the values will land, and the values follow. The page gets its pointer entry last, when
 * that position is known. A short write sets the shared Aborting flag but does not stop the writes
 * after it.
 */
#include "imaging/ieTIFFMetaWrite.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ieAnnot.h"
#include "imaging/ieICC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieIPTC.h"
#include "imaging/ieMakerNote.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

// The span only borrows the characters, so their owner must outlive the call that takes it. A
// temporary string built inside the same call expression does, because it lives to the end of the
// full expression.
std::span<const std::uint8_t> Bytes(std::string_view Text)
{
  return {reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size()};
}

// The value goes out in the host's own byte order, as do the entries in TIFFWriteDirectory.
void PutWord(qvx::TStream& Stream, std::uint16_t Value, bool& Aborting)
{
  if (Stream.Write(&Value, 2) != 2) Aborting = true;
}

void PutDWord(qvx::TStream& Stream, std::uint32_t Value, bool& Aborting)
{
  if (Stream.Write(&Value, 4) != 4) Aborting = true;
}

bool Listed(const TIOParams& Params, int Tag)
{
  const std::vector<int>& tags = Params.EXIF_Tags();
  return std::find(tags.begin(), tags.end(), Tag) != tags.end();
}

void Rational(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, std::uint16_t Tag, double Value, bool& Aborting)
{
  Ifd.WriteSingleRational(Stream, Tag, Value, Aborting);
}

// -1 marks an absent value. One slot that differs is enough for the whole group to count as
// present.
template <std::size_t N>
bool AnySet(const std::array<double, N>& Values)
{
  return std::any_of(Values.begin(), Values.end(), [](double v) { return v != -1; });
}

// The explicit length keeps the zero byte. Built from the literal alone the string would end at
// that zero with 7 characters and fail the 8-byte test in TIFFWriteUserComment.
const std::string kUnicodeCode("UNICODE\0", 8);

// A maker note whose offsets count from a header of its own moves as it is;
// the others count from outside the block and move with it.
bool MakerNoteCountsFromOutside(qvx::TStream& Values, const TTIFFTAG& Entry)
{
  const std::int64_t back = Values.Position();
  // At most 64 bytes are probed, and the block then shrinks to what was really read, so the
  // identification never sees filler after a short read.
  std::string block(std::min<std::size_t>(Entry.DataNum, 64), '\0');
  Values.SetPosition(Entry.DataPos);
  block.resize(Values.Read(block.data(), block.size()));
  Values.SetPosition(back);
  return IdentifyMakerNote(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()).base != iemnTIFFHeader;
}

// The index text alone decides whether this directory exists. Its values and the directory itself
// go into the EXIF value stream, so the pointer stored under 40965 counts from the start of that
// stream until TIFFRelocateIFD follows it and adds the base.
void WriteInteropIFD(TIETIFFIFDWriter& Exif, qvx::TStream& Values, TIOParams& P, bool& Aborting)
{
  if (P.EXIF_InteropIndex.empty()) return;
  TIETIFFIFDWriter interop;
  interop.WriteString(Values, 1, P.EXIF_InteropIndex, Aborting);
  interop.WriteArrayOfByte(Values, 2, ttUndefined, Bytes(P.EXIF_InteropVersion), Aborting);
  const std::int64_t at = TIFFWriteDirectory(interop, Values, Aborting);
  Exif.WriteSingleLong(40965, static_cast<std::uint32_t>(at));
}

// Fields may be added in any order, since TIFFWriteDirectory sorts the entries; the order here
// only settles where the longer values lie in the value stream.
void WriteExifDirectory(TIETIFFIFDWriter& Page, qvx::TStream& Stream, TIOParams& P, bool& Aborting)
{
  TIETIFFIFDWriter exif;
  qvx::TMemoryStream values;
  const auto rational = [&](std::uint16_t Tag, double Value) { Rational(exif, values, Tag, Value, Aborting); };
  // Presence is decided by the parameters' tag list and not by the value: a listed field of 0 is
  // written, an unlisted field of 5 is not.
  const auto tracked = [&](TIOParams::TTracked Field, bool IsShort) {
    const auto tag = static_cast<std::uint16_t>(TIOParams::TrackedTag(Field));
    if (!Listed(P, tag)) return;
    if (IsShort)
      exif.WriteSingleShort(tag, static_cast<std::uint16_t>(P.Tracked(Field)));
    else
      rational(tag, P.Tracked(Field));
  };
  const auto text = [&](std::uint16_t Tag, const std::string& Value) { exif.WriteString(values, Tag, Value, Aborting); };
  using T = TIOParams;
  tracked(T::etExposureTime, false);
  tracked(T::etFNumber, false);
  tracked(T::etExposureProgram, true);
  // A second rating other than 0 makes the entry a pair, even when the first is 0; otherwise a
  // first rating other than 0 is written alone, and two zeros write nothing.
  if (P.EXIF_ISOSpeedRatings[1] != 0) {
    const std::uint16_t iso[] = {static_cast<std::uint16_t>(P.EXIF_ISOSpeedRatings[0]),
                                 static_cast<std::uint16_t>(P.EXIF_ISOSpeedRatings[1])};
    exif.WriteMultiShort(values, 34855, iso, Aborting);
  } else if (P.EXIF_ISOSpeedRatings[0] != 0) {
    exif.WriteSingleShort(34855, static_cast<std::uint16_t>(P.EXIF_ISOSpeedRatings[0]));
  }
  // Versions are UNDEFINED bytes: 1 to 4 stay in the entry with their own
  // count, a longer one is written out, an empty one writes nothing.
  exif.WriteArrayOfByte(values, 36864, ttUndefined, Bytes(P.EXIF_ExifVersion), Aborting);
  text(36867, P.EXIF_DateTimeOriginal);
  text(36868, P.EXIF_DateTimeDigitized);
  for (T::TTracked f : {T::etCompressedBitsPerPixel, T::etShutterSpeedValue, T::etApertureValue, T::etBrightnessValue,
                        T::etExposureBiasValue, T::etMaxApertureValue, T::etSubjectDistance})
    tracked(f, false);
  tracked(T::etMeteringMode, true);
  tracked(T::etLightSource, true);
  tracked(T::etFlash, true);
  tracked(T::etFocalLength, false);
  text(37520, P.EXIF_SubsecTime);
  text(37521, P.EXIF_SubsecTimeOriginal);
  text(37522, P.EXIF_SubsecTimeDigitized);
  exif.WriteArrayOfByte(values, 40960, ttUndefined, Bytes(P.EXIF_FlashPixVersion), Aborting);
  tracked(T::etColorSpace, true);
  tracked(T::etExifImageWidth, true);
  tracked(T::etExifImageHeight, true);
  text(40964, P.EXIF_RelatedSoundFile);
  tracked(T::etFocalPlaneXResolution, false);
  tracked(T::etFocalPlaneYResolution, false);
  tracked(T::etFocalPlaneResolutionUnit, true);
  tracked(T::etExposureIndex, false);
  tracked(T::etSensingMethod, true);
  // These two are single UNDEFINED bytes in EXIF, so neither the SHORT nor the rational path of
  // the helper above fits them.
  for (T::TTracked f : {T::etFileSource, T::etSceneType}) {
    const auto tag = static_cast<std::uint16_t>(T::TrackedTag(f));
    if (Listed(P, tag)) exif.WriteSingleUndefined(tag, static_cast<std::uint8_t>(P.Tracked(f)));
  }
  // These fields are not looked up in the tag list: -1 means absent, and 0 is a real value that
  // gets written.
  const auto shortIfSet = [&](std::uint16_t Tag, int Value) {
    if (Value != -1) exif.WriteSingleShort(Tag, static_cast<std::uint16_t>(Value));
  };
  shortIfSet(41986, P.EXIF_ExposureMode);
  shortIfSet(41987, P.EXIF_WhiteBalance);
  if (P.EXIF_DigitalZoomRatio != -1) rational(41988, P.EXIF_DigitalZoomRatio);
  shortIfSet(41989, P.EXIF_FocalLengthIn35mmFilm);
  shortIfSet(41990, P.EXIF_SceneCaptureType);
  shortIfSet(41991, P.EXIF_GainControl);
  shortIfSet(41992, P.EXIF_Contrast);
  shortIfSet(41993, P.EXIF_Saturation);
  shortIfSet(41994, P.EXIF_Sharpness);
  shortIfSet(41996, P.EXIF_SubjectDistanceRange);
  text(42016, P.EXIF_ImageUniqueID);
  text(42032, P.EXIF_CameraOwnerName);
  text(42033, P.EXIF_BodySerialNumber);
  text(42035, P.EXIF_LensMake);
  text(42036, P.EXIF_LensModel);
  text(42037, P.EXIF_LensSerialNumber);
  if (P.EXIF_Gamma != -1) rational(42240, P.EXIF_Gamma);
  const auto& area = P.EXIF_SubjectArea;
  // The last slot in use sets the count, looking from the end: 10, 20, 5, -1 gives 3 and 10, 20,
  // -1, -1 gives 2. A lone first value gives 0 and writes no entry, as the tag is defined for two,
  // three or four values.
  const std::size_t areaCount = area[3] != -1 ? 4 : area[2] != -1 ? 3 : area[1] != -1 ? 2 : 0;
  if (areaCount != 0) {
    std::vector<std::uint16_t> shorts;
    for (std::size_t i = 0; i < areaCount; ++i) shorts.push_back(static_cast<std::uint16_t>(area[i]));
    exif.WriteMultiShort(values, 37396, shorts, Aborting);
  }
  // A location needs both coordinates; with either one at -1 nothing is written.
  if (P.EXIF_SubjectLocationX != -1 && P.EXIF_SubjectLocationY != -1) {
    const std::uint16_t location[] = {static_cast<std::uint16_t>(P.EXIF_SubjectLocationX),
                                      static_cast<std::uint16_t>(P.EXIF_SubjectLocationY)};
    exif.WriteMultiShort(values, 41492, location, Aborting);
  }
  TIFFWriteUserComment(exif, values, P, Aborting);
  TIFFWriteMakerNote(exif, values, P, Aborting);
  WriteInteropIFD(exif, values, P, Aborting);
  if (exif.GetCount() == 0) return;  // a directory without entries is malformed: no pointer to one
  // The page entry can only be added after this call, because the directory's position is not
  // known before it.
  const std::int64_t at = TIFFWriteRelocatedDirectory(exif, Stream, values, Aborting);
  Page.WriteSingleLong(34665, static_cast<std::uint32_t>(at));
}

// Works like WriteExifDirectory, with a value stream of its own. Most positions and measures are
// gated by their reference text: without a reference the number has no meaning, so neither entry
// is written.
void WriteGPSIFD(TIETIFFIFDWriter& Page, qvx::TStream& Stream, TIOParams& P, bool& Aborting)
{
  TIETIFFIFDWriter gps;
  qvx::TMemoryStream values;
  const auto text = [&](std::uint16_t Tag, const std::string& Value) { gps.WriteString(values, Tag, Value, Aborting); };
  const auto rational = [&](std::uint16_t Tag, double Value) { Rational(gps, values, Tag, Value, Aborting); };
  const auto triple = [&](std::uint16_t Tag, double A, double B, double C) {
    const double v[] = {A, B, C};
    gps.WriteMultiRational(values, Tag, v, Aborting);
  };
  const std::array<std::uint8_t, 4> version = GPSVersionFromText(P.EXIF_GPSVersionID);
  // The version is always four bytes, so this directory has at least one entry and needs no check
  // for emptiness before its pointer is written.
  gps.WriteArrayOfByte(values, 0, ttByte, version, Aborting);
  if (!P.EXIF_GPSLatitudeRef.empty()) {
    text(1, P.EXIF_GPSLatitudeRef);
    triple(2, P.EXIF_GPSLatitudeDegrees, P.EXIF_GPSLatitudeMinutes, P.EXIF_GPSLatitudeSeconds);
  }
  if (!P.EXIF_GPSLongitudeRef.empty()) {
    text(3, P.EXIF_GPSLongitudeRef);
    triple(4, P.EXIF_GPSLongitudeDegrees, P.EXIF_GPSLongitudeMinutes, P.EXIF_GPSLongitudeSeconds);
  }
  if (!P.EXIF_GPSAltitudeRef.empty()) {
    // The reference is kept as text but stored as a BYTE, so "1" becomes the number 1 and not the
    // character.
    gps.WriteSingleByte(5, static_cast<std::uint8_t>(std::atoi(P.EXIF_GPSAltitudeRef.c_str())));
    rational(6, P.EXIF_GPSAltitude);
  }
  triple(7, P.EXIF_GPSTimeStampHour, P.EXIF_GPSTimeStampMinute, P.EXIF_GPSTimeStampSecond);
  text(8, P.EXIF_GPSSatellites);
  // Status and measure mode: an empty text writes no entry (an ASCII entry of
  // count 0 is malformed).
  text(9, P.EXIF_GPSStatus);
  text(10, P.EXIF_GPSMeasureMode);
  rational(11, P.EXIF_GPSDOP);
  // The value's tag directly follows its reference's tag: 12 holds the speed reference and 13 the
  // speed.
  const auto refAndValue = [&](std::uint16_t Tag, const std::string& Ref, double Value) {
    if (Ref.empty()) return;
    text(Tag, Ref);
    rational(static_cast<std::uint16_t>(Tag + 1), Value);
  };
  refAndValue(12, P.EXIF_GPSSpeedRef, P.EXIF_GPSSpeed);
  refAndValue(14, P.EXIF_GPSTrackRef, P.EXIF_GPSTrack);
  refAndValue(16, P.EXIF_GPSImgDirectionRef, P.EXIF_GPSImgDirection);
  text(18, P.EXIF_GPSMapDatum);
  if (!P.EXIF_GPSDestLatitudeRef.empty()) {
    text(19, P.EXIF_GPSDestLatitudeRef);
    triple(20, P.EXIF_GPSDestLatitudeDegrees, P.EXIF_GPSDestLatitudeMinutes, P.EXIF_GPSDestLatitudeSeconds);
  }
  if (!P.EXIF_GPSDestLongitudeRef.empty()) {
    text(21, P.EXIF_GPSDestLongitudeRef);
    triple(22, P.EXIF_GPSDestLongitudeDegrees, P.EXIF_GPSDestLongitudeMinutes, P.EXIF_GPSDestLongitudeSeconds);
  }
  refAndValue(23, P.EXIF_GPSDestBearingRef, P.EXIF_GPSDestBearing);
  refAndValue(25, P.EXIF_GPSDestDistanceRef, P.EXIF_GPSDestDistance);
  text(29, P.EXIF_GPSDateStamp);
  const std::int64_t at = TIFFWriteRelocatedDirectory(gps, Stream, values, Aborting);
  Page.WriteSingleLong(34853, static_cast<std::uint32_t>(at));
}

}  // namespace

// Values go directly to the page's stream, so the offsets recorded here need no relocation. Blocks
// handed over without a check rely on WriteArrayOfByte adding no entry for empty data.
void TIFFWriteBlocks(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIOParams& Params, bool& Aborting)
{
  std::string iptc = Params.IPTC_Info().SaveToStandardBuffer(false);
  // Rounding up to a multiple of 4 turns 5 bytes into 8, counted as 2 LONGs; 8 bytes stay 8.
  if (!iptc.empty()) {
    // Whole LONGs: the count covers every byte written.
    iptc.resize((iptc.size() + 3) / 4 * 4, '\0');
    const auto longs = static_cast<std::uint32_t>(iptc.size() / 4);
    // A single LONG fills the entry's value field exactly, so the four bytes are stored there
    // instead of an offset. Copying them keeps their order in memory, which is the order they have
    // in the stream.
    if (longs == 1) {
      std::uint32_t value = 0;
      std::memcpy(&value, iptc.data(), 4);
      Ifd.AddTag(33723, ttLong, 1, value);
    } else {
      const std::int64_t at = AlignStreamToWord(Stream, Aborting);
      if (Stream.Write(iptc.data(), iptc.size()) != iptc.size()) Aborting = true;
      Ifd.AddTag(33723, ttLong, longs, static_cast<std::uint32_t>(at));
    }
  }
  Ifd.WriteArrayOfByte(Stream, 700, ttByte, Bytes(Params.XMP_Info()), Aborting);
  if (Params.HasImagingAnnot()) Ifd.WriteArrayOfByte(Stream, 32932, ttByte, Bytes(Params.ImagingAnnot().SaveToStandardBuffer()), Aborting);
  Ifd.WriteArrayOfByte(Stream, static_cast<std::uint16_t>(IEGlobalSettings().ObjectsTIFFTag), ttByte,
                       Bytes(Params.ImgKitAnnot().SaveToBuffer()), Aborting);
  // Once a profile has been applied the pixels are no longer in its colour space, and embedding it
  // would make a reader convert them again.
  if (Params.HasInputICCProfile() && Params.InputICCProfile().IsValid() && !Params.InputICCProfile().IsApplied()) {
    const qvx::TBytes& raw = Params.InputICCProfile().Raw();
    Ifd.WriteArrayOfByte(Stream, 34675, ttUndefined, {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()},
                         Aborting);
  }
  Ifd.WriteArrayOfByte(Stream, 34377, ttByte, Bytes(Params.TIFF_PhotoshopImageResources), Aborting);
  Ifd.WriteArrayOfByte(Stream, 37724, ttUndefined, Bytes(Params.TIFF_PhotoshopImageSourceData), Aborting);
}

// The page's own fields go first, straight to the stream. The EXIF and GPS directories are then
// written whole, one after the other, each leaving a pointer entry in Ifd, so the caller must
// write Ifd itself afterwards.
void TIFFWriteEXIFIFD(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIOParams& P, bool& Aborting)
{
  const auto text = [&](std::uint16_t Tag, const std::string& Value) { Ifd.WriteString(Stream, Tag, Value, Aborting); };
  text(270, P.EXIF_ImageDescription);
  // A resolution of 0 means none is known and leaves the entry out.
  if (P.EXIF_XResolution() != 0) Rational(Ifd, Stream, 282, P.EXIF_XResolution(), Aborting);
  if (P.EXIF_YResolution() != 0) Rational(Ifd, Stream, 283, P.EXIF_YResolution(), Aborting);
  Ifd.WriteSingleShort(274, static_cast<std::uint16_t>(P.TIFF_Orientation()));
  // Unit 2 is the inch in TIFF. It is written even when neither resolution is.
  Ifd.WriteSingleShort(296, 2);
  text(305, P.EXIF_Software);
  if (P.EXIF_XPRating >= 0) Ifd.WriteSingleShort(18246, static_cast<std::uint16_t>(P.EXIF_XPRating));
  // The array order is the tag order, 40091 for the title up to 40095 for the subject, because the
  // loop derives each tag from the index.
  const std::u16string* xp[] = {&P.EXIF_XPTitle, &P.EXIF_XPComment, &P.EXIF_XPAuthor, &P.EXIF_XPKeywords,
                                &P.EXIF_XPSubject};
  for (int i = 0; i < 5; ++i) Ifd.WriteWideString(Stream, static_cast<std::uint16_t>(40091 + i), *xp[i], Aborting);
  text(315, P.EXIF_Artist);
  text(271, P.EXIF_Make);
  text(272, P.EXIF_Model);
  text(306, P.EXIF_DateTime);
  if (AnySet(P.EXIF_WhitePoint)) Ifd.WriteMultiRational(Stream, 318, P.EXIF_WhitePoint, Aborting);
  // -1 is the absent value: only a real positioning (1 or 2) is written.
  if (P.EXIF_YCbCrPositioning > 0) Ifd.WriteSingleShort(531, static_cast<std::uint16_t>(P.EXIF_YCbCrPositioning));
  if (AnySet(P.EXIF_PrimaryChromaticities)) Ifd.WriteMultiRational(Stream, 319, P.EXIF_PrimaryChromaticities, Aborting);
  if (AnySet(P.EXIF_YCbCrCoefficients)) Ifd.WriteMultiRational(Stream, 529, P.EXIF_YCbCrCoefficients, Aborting);
  if (AnySet(P.EXIF_ReferenceBlackWhite)) Ifd.WriteMultiRational(Stream, 532, P.EXIF_ReferenceBlackWhite, Aborting);
  text(33432, P.EXIF_Copyright);
  WriteExifDirectory(Ifd, Stream, P, Aborting);
  if (!P.EXIF_GPSVersionID.empty()) WriteGPSIFD(Ifd, Stream, P, Aborting);
}

void TIFFWriteUserComment(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIOParams& Params, bool& Aborting)
{
  // An empty code falls back to "UNICODE". Any other length than 8 is refused, since a reader
  // takes the first 8 bytes as the code and would cut into the text.
  const std::string code = Params.EXIF_UserCommentCode.empty() ? kUnicodeCode : Params.EXIF_UserCommentCode;
  if (Params.EXIF_UserComment.empty() || code.size() != 8) return;
  std::string value = code;
  if (code == kUnicodeCode) {
    // The low byte goes first whatever the host's order: U+20AC becomes AC 20. The text "Hi" thus
    // gives 8 + 4 + 2 = 14 bytes with the code and the closing zeros.
    for (char16_t c : Params.EXIF_UserComment) {
      value.push_back(static_cast<char>(c & 0xFF));
      value.push_back(static_cast<char>(c >> 8));
    }
    value.append(2, '\0');
  } else {
    // The system code page is Latin-1 here: characters above it become "?".
    for (char16_t c : Params.EXIF_UserComment) value.push_back(c < 256 ? static_cast<char>(c) : '?');
    value.push_back('\0');
  }
  Ifd.WriteArrayOfByte(Stream, 37510, ttUndefined, Bytes(value), Aborting);
}

void TIFFWriteMakerNote(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIOParams& Params, bool& Aborting)
{
  TIETagsHandler& note = Params.EXIF_MakerNote();
  const TIEEXIFMakerNotesHandling handling = IEGlobalSettings().EXIFMakerNotesHandling;
  const std::size_t decoded = note.NormalisedData().size();
  // With iemhDecodeOrMaintainRaw the raw bytes are kept only when decoding gave under 12 bytes,
  // too little to be a useful block. If raw is chosen but there are no unparsed bytes, the decoded
  // branch below still gets its chance.
  const bool raw = handling == iemhDecodeAndSaveRaw || (handling == iemhDecodeOrMaintainRaw && decoded < 12);
  if (raw && !note.UnparsedData().empty()) {
    Ifd.WriteArrayOfByte(Stream, 37500, ttUndefined, Bytes(note.UnparsedData()), Aborting);
  } else if (decoded > 12) {
    // The block starts at an even position taken before writing, and the entry is added afterwards
    // because its count is the number of bytes WriteToStream reports. A result of 0 or less adds
    // no entry.
    const std::int64_t at = AlignStreamToWord(Stream, Aborting);
    const int written = note.WriteToStream(Stream, 0);
    if (written > 0) Ifd.AddTag(37500, ttUndefined, static_cast<std::uint32_t>(written), static_cast<std::uint32_t>(at));
  }
}

std::array<std::uint8_t, 4> GPSVersionFromText(std::string_view Text)
{
  std::array<std::uint8_t, 4> bytes{};
  std::size_t n = 0;
  // "10.2" is taken as "10", then "2"; with no further dot the text becomes empty, the loop ends
  // and the other bytes stay 0. A part that does not start with a number gives 0, and text after
  // the fourth part is ignored.
  while (n < 4 && !Text.empty()) {
    const std::size_t dot = Text.find('.');
    const std::string part(Text.substr(0, dot));
    bytes[n++] = static_cast<std::uint8_t>(std::atoi(part.c_str()));
    Text = dot == std::string_view::npos ? std::string_view() : Text.substr(dot + 1);
  }
  return bytes;
}

std::int64_t TIFFWriteDirectory(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, bool& Aborting)
{
  const std::int64_t at = AlignStreamToWord(Stream, Aborting);
  // TIFF requires ascending tags, so sorting must come before the entries go out.
  Ifd.ReorderTags();
  PutWord(Stream, static_cast<std::uint16_t>(Ifd.GetCount()), Aborting);
  for (int i = 0; i < Ifd.GetCount(); ++i)
    if (Stream.Write(&Ifd.GetTag(i), 12) != 12) Aborting = true;
  // A next offset of 0 ends the chain; these directories are reached through a pointer entry and
  // have no successor.
  PutDWord(Stream, 0, Aborting);
  return at;
}

void TIFFRelocateIFD(qvx::TStream& Stream, qvx::TStream& ValueStream, std::int64_t Base, std::int64_t DirectoryPos)
{
  // Nested calls pass the same stream twice, so the position is saved and restored at each level.
  // It also lets TIFFWriteRelocatedDirectory append right after the directory.
  const std::int64_t saved = Stream.Position();
  Stream.SetPosition(DirectoryPos);
  std::uint16_t count = 0;
  Stream.Read(&count, 2);
  std::vector<TTIFFTAG> entries(count);
  const std::size_t bytes = entries.empty() ? 0 : Stream.Read(entries.data(), entries.size() * 12);
  // A short read leaves only the entries that arrived whole, and only those are patched and
  // written back.
  entries.resize(bytes / 12);
  for (TTIFFTAG& e : entries) {
    if (e.IdTag == 37500 && e.DataNum > 4) {
      // The relocator must find the note at its place in ValueStream, so it runs before DataPos is
      // moved. Notes that count from their own header need just the new DataPos.
      if (MakerNoteCountsFromOutside(ValueStream, e)) TIETagsHandlerRelocator(ValueStream, e.DataPos, Base, true).Relocate();
      e.DataPos += static_cast<std::uint32_t>(Base);
    } else if (TIFFValueLength(e.DataNum, e.DataType) > 4) {
      // Over 4 bytes the entry holds an offset: three SHORTs take 6 and are moved, while two take
      // 4, sit in the entry itself and must not be changed.
      e.DataPos += static_cast<std::uint32_t>(Base);
    } else if (e.IdTag == 34665 || e.IdTag == 34853 || e.IdTag == 40965) {
      // A pointer is one LONG of 4 bytes, so the length test does not catch it and the tag has to.
      // The nested directory is patched while DataPos is still its place in ValueStream; adding
      // Base first would send the recursion to the wrong position.
      TIFFRelocateIFD(ValueStream, ValueStream, Base, e.DataPos);
      e.DataPos += static_cast<std::uint32_t>(Base);
    }
  }
  // Skips the count, which has not changed. The next offset behind the entries is left alone too.
  Stream.SetPosition(DirectoryPos + 2);
  if (!entries.empty()) Stream.Write(entries.data(), entries.size() * 12);
  Stream.SetPosition(saved);
}

std::int64_t TIFFWriteRelocatedDirectory(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, qvx::TMemoryStream& Values,
                                         bool& Aborting)
{
  const std::int64_t at = TIFFWriteDirectory(Ifd, Stream, Aborting);
  // The base is the first byte behind the directory: 2 for the count, 12 per entry and 4 for the
  // next offset. Three entries at 100 give 100 + 36 + 6 = 142. As the directory starts at an even
  // position the base is even, so values aligned within Values stay aligned.
  TIFFRelocateIFD(Stream, Values, at + 12 * std::int64_t{Ifd.GetCount()} + 6, at);
  // Fetched only after the relocation, which also patches nested directories and maker notes
  // inside Values.
  const std::string& data = Values.Data();
  if (!data.empty() && Stream.Write(data.data(), data.size()) != data.size()) Aborting = true;
  return at;
}

}  // namespace imaging
