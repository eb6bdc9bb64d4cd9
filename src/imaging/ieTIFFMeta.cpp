/*
 * Copies metadata from TIFF directories that are already loaded into a TIOParams object. The page
 * directory, the EXIF, GPS and interoperability directories have a function each, and the caller
 * must pair them correctly, because tag numbers are reused: tag 1 is a latitude reference in one
 * and the interoperability index in another. The EXIF function also hands on the user comment and
 * the maker note. Reading moves the position of the reader's stream. What an absent tag does
 * varies: some fields are reset to a default, others keep their former value.
 */
#include "imaging/ieTIFFMeta.h"

#include <algorithm>
#include <array>

#include "imaging/ieAnnot.h"
#include "imaging/ieICC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieIPTC.h"
#include "imaging/ieMakerNote.h"
#include "imaging/ieSettings.h"
#include "imaging/ieStreams.h"

namespace imaging {
namespace {

// Built from the byte range, so zeros inside a binary block are kept.
std::string AsText(const TIEArrayOfByte& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

// Overwrites the whole array. An absent tag gives -1 throughout, while a tag with too few values
// gives 0 for the missing ones, since the default covers only absence.
template <std::size_t N>
void ReadRationals(const TIETIFFIFDReader& Ifd, std::uint16_t Tag, std::array<double, N>& Into)
{
  for (std::size_t i = 0; i < N; ++i) Into[i] = Ifd.ReadRational(Tag, static_cast<std::int64_t>(i), -1);
}

// All the bytes of an entry's values (count x field size), as they lie in the
// file; empty when they do not lie inside the stream.
TIEArrayOfByte ValueBytes(const TIETIFFIFDReader& Ifd, std::uint16_t Tag)
{
  const int index = Ifd.FindTAG(Tag);
  if (index < 0) return {};
  // The length follows the field type, unlike in ReadRawData, which takes the count as bytes: an
  // entry of 100 LONGs yields 400 bytes here. From here on Ifd.Stream must be set when the value
  // lies outside the entry.
  const std::uint64_t length = Ifd.GetDataLengthInBytes(index);
  if (length <= static_cast<std::uint64_t>(Ifd.DataPosSize)) return Ifd.ReadRawData(Tag);
  const std::int64_t size = Ifd.Stream->Size();
  const std::uint64_t at = static_cast<std::uint64_t>(Ifd.StreamBase) + Ifd.GetDataPos(index);
  // The start is tested first, so that size - at cannot go below zero and wrap.
  if (at >= static_cast<std::uint64_t>(size) || length > static_cast<std::uint64_t>(size) - at) return {};
  TIEArrayOfByte bytes(static_cast<std::size_t>(length));
  Ifd.Stream->SetPosition(static_cast<std::int64_t>(at));
  bytes.resize(Ifd.Stream->Read(bytes.data(), bytes.size()));
  return bytes;
}

int Integer(const TIETIFFIFDReader& Ifd, std::uint16_t Tag, std::int64_t Index, int Default)
{
  // Clamped before the cast, so a LONG of 4294967295 in a little-endian file becomes 2147483647
  // instead of wrapping to -1. The lower bound is written as a subtraction because 2147483648 does
  // not fit an int literal.
  return static_cast<int>(std::clamp<std::int64_t>(Ifd.ReadInteger(Tag, Index, Default), -2147483647 - 1, 2147483647));
}

}  // namespace

void TIFFReadBlocks(const TIETIFFIFDReader& Page, TIOParams& Params)
{
  // Cleared before the lookup, so records of an earlier image don't survive when the tag is
  // absent.
  Params.IPTC_Info().Clear();
  const TIEArrayOfByte iptc = ValueBytes(Page, 33723);
  if (!iptc.empty()) Params.IPTC_Info().LoadFromStandardBuffer(iptc.data(), static_cast<int>(iptc.size()));
  const int xmp = Page.FindTAG(700);
  // Accepted only as BYTE or UNDEFINED, where the count equals the length in bytes; any other
  // type, like an absent tag, sets an empty text.
  Params.SetXMP_Info(xmp >= 0 && (Page.GetDataType(xmp) == ttByte || Page.GetDataType(xmp) == ttUndefined)
                         ? AsText(Page.ReadRawData(700))
                         : std::string());
  Params.TIFF_PhotoshopImageResources = AsText(Page.ReadRawData(34377));
  Params.TIFF_PhotoshopImageSourceData = AsText(Page.ReadRawData(37724));
  // The two texts above are emptied when their tags are absent, but this block and the next two
  // are loaded only when there is data. A caller that reuses Params must clear them itself if old
  // contents should not remain.
  const TIEArrayOfByte annot = Page.ReadRawData(32932);
  if (!annot.empty()) Params.ImagingAnnot().LoadFromStandardBuffer(annot.data(), annot.size());
  // The tag number is a global setting, so a file is read back only under the same setting it was
  // written with.
  const TIEArrayOfByte kit = Page.ReadRawData(static_cast<std::uint16_t>(IEGlobalSettings().ObjectsTIFFTag));
  if (!kit.empty()) Params.ImgKitAnnot().LoadFromBuffer(kit.data(), kit.size());
  const TIEArrayOfByte icc = Page.ReadRawData(34675);
  if (!icc.empty()) Params.InputICCProfile().LoadFromBuffer(icc.data(), icc.size());
}

// Every field here is overwritten: absent texts become empty, orientation becomes 1, and rating
// and YCbCr positioning become -1.
void TIFFReadPageEXIF(const TIETIFFIFDReader& Page, TIOParams& Params)
{
  Params.EXIF_ImageDescription = Page.ReadString(270, true);
  Params.EXIF_Make = Page.ReadString(271, true);
  Params.EXIF_Model = Page.ReadString(272, true);
  Params.EXIF_DateTime = Page.ReadString(306, true);
  Params.SetEXIF_Orientation(Integer(Page, 274, 0, 1));
  Params.EXIF_Software = Page.ReadString(305, true);
  Params.EXIF_Artist = Page.ReadString(315, true);
  Params.EXIF_Copyright = Page.ReadString(33432, true);
  Params.EXIF_XPRating = Integer(Page, 18246, 0, -1);
  // The order must follow the tag numbers, as the loop adds the index to 40091: title 40091,
  // comment 40092, author 40093, keywords 40094, subject 40095.
  std::u16string* xp[] = {&Params.EXIF_XPTitle, &Params.EXIF_XPComment, &Params.EXIF_XPAuthor, &Params.EXIF_XPKeywords,
                          &Params.EXIF_XPSubject};
  for (int i = 0; i < 5; ++i) *xp[i] = Page.ReadWideString(static_cast<std::uint16_t>(40091 + i));
  ReadRationals(Page, 318, Params.EXIF_WhitePoint);
  Params.EXIF_YCbCrPositioning = Integer(Page, 531, 0, -1);
  ReadRationals(Page, 319, Params.EXIF_PrimaryChromaticities);
  ReadRationals(Page, 529, Params.EXIF_YCbCrCoefficients);
  ReadRationals(Page, 532, Params.EXIF_ReferenceBlackWhite);
}

// Handles absent tags in two ways: the texts and the ISO ratings are overwritten with empty or 0,
// while fields guarded by a presence test keep what Params held before.
void TIFFReadEXIFIFD(const TIETIFFIFDReader& Exif, TIOParams& Params)
{
  for (int f = 0; f < TIOParams::etTrackedCount; ++f) {
    const auto field = static_cast<TIOParams::TTracked>(f);
    const auto tag = static_cast<std::uint16_t>(TIOParams::TrackedTag(field));
    // Set only when the tag exists, so a field that was absent is not confused with one stored as
    // 0. ReadRational also copes with SHORT entries, whose missing denominator counts as 1.
    if (Exif.FindTAG(tag) >= 0) Params.SetTracked(field, Exif.ReadRational(tag, 0, 0));
  }
  // With a single value stored, the second rating becomes 0.
  for (std::int64_t i = 0; i < 2; ++i) Params.EXIF_ISOSpeedRatings[static_cast<std::size_t>(i)] = Integer(Exif, 34855, i, 0);
  Params.EXIF_ExifVersion = Exif.ReadString(36864, true);
  Params.EXIF_DateTimeOriginal = Exif.ReadString(36867, true);
  Params.EXIF_DateTimeDigitized = Exif.ReadString(36868, true);
  Params.EXIF_SubsecTime = Exif.ReadString(37520, true);
  Params.EXIF_SubsecTimeOriginal = Exif.ReadString(37521, true);
  Params.EXIF_SubsecTimeDigitized = Exif.ReadString(37522, true);
  Params.EXIF_CameraOwnerName = Exif.ReadString(42032, true);
  Params.EXIF_BodySerialNumber = Exif.ReadString(42033, true);
  Params.EXIF_LensMake = Exif.ReadString(42035, true);
  Params.EXIF_LensModel = Exif.ReadString(42036, true);
  Params.EXIF_LensSerialNumber = Exif.ReadString(42037, true);
  const auto present = [&](std::uint16_t Tag) { return Exif.FindTAG(Tag) >= 0; };
  // Pairs each tag with its target; only element 0 is read. Tag 41492 holds two values, so X is
  // read through this table and Y separately below.
  std::pair<std::uint16_t, int*> integers[] = {
      {41986, &Params.EXIF_ExposureMode},      {41987, &Params.EXIF_WhiteBalance}, {41989, &Params.EXIF_FocalLengthIn35mmFilm},
      {41990, &Params.EXIF_SceneCaptureType}, {41991, &Params.EXIF_GainControl},  {41992, &Params.EXIF_Contrast},
      {41993, &Params.EXIF_Saturation},       {41994, &Params.EXIF_Sharpness},    {41996, &Params.EXIF_SubjectDistanceRange},
      {41492, &Params.EXIF_SubjectLocationX}};
  for (const auto& [tag, into] : integers)
    if (present(tag)) *into = Integer(Exif, tag, 0, 0);
  if (present(41492)) Params.EXIF_SubjectLocationY = Integer(Exif, 41492, 1, 0);
  if (present(41988)) Params.EXIF_DigitalZoomRatio = Exif.ReadRational(41988, 0, 0);
  if (present(42240)) Params.EXIF_Gamma = Exif.ReadRational(42240, 0, 0);
  // Elements beyond the stored count become 0: an area of two values x, y is read as x, y, 0, 0.
  for (std::int64_t i = 0; i < 4 && present(37396); ++i)
    Params.EXIF_SubjectArea[static_cast<std::size_t>(i)] = Integer(Exif, 37396, i, 0);
  Params.EXIF_ImageUniqueID = Exif.ReadString(42016, true);
  Params.EXIF_RelatedSoundFile = Exif.ReadString(40964, true);
  Params.EXIF_FlashPixVersion = Exif.ReadString(40960, true);
  const TIEArrayOfByte comment = Exif.ReadRawData(37510);
  // Presence is tested by tag, not by data: a comment that is present but empty or unreadable
  // still goes through and resets the fields, while an absent one leaves them alone.
  if (Exif.FindTAG(37510) >= 0) TIFFReadUserComment(comment, Params);
  TIFFReadMakerNote(Exif, Params);
}

void TIFFReadMakerNote(const TIETIFFIFDReader& Exif, TIOParams& Params)
{
  TIETagsHandler& note = Params.EXIF_MakerNote();
  // Cleared ahead of the early returns, so a note that is absent, discarded or out of bounds
  // leaves nothing from an earlier image.
  note.Clear();
  const TIEEXIFMakerNotesHandling handling = IEGlobalSettings().EXIFMakerNotesHandling;
  const int index = Exif.FindTAG(37500);
  if (handling == iemhDiscard || index < 0 || !Exif.Stream) return;
  const std::uint64_t length = Exif.GetDataLengthInBytes(index);
  // A block held inside its entry is too short for a directory with an entry.
  if (length <= static_cast<std::uint64_t>(Exif.DataPosSize)) return;
  // Positions as the directory sees them: offsets inside the block that
  // count from the TIFF header then hold where the header lies past 0.
  Exif.Stream->SetPosition(Exif.StreamBase);
  TIEBufferedReadStream structure(*Exif.Stream, 0, true);
  // No StreamBase is added, unlike in ValueBytes, because the position counts within structure,
  // which begins at the TIFF header.
  const std::uint64_t at = Exif.GetDataPos(index);
  const auto size = static_cast<std::uint64_t>(structure.Size());
  // As in ValueBytes, the start is tested first so that size - at cannot wrap.
  if (at >= size || length > size - at) return;
  structure.Seek(static_cast<std::int64_t>(at), qvx::soBeginning);
  // The EXIF segment of a TIFF is the structure itself: offsets counted from
  // the segment lie `at` bytes before the block's own.
  note.ReadFromStream(structure, static_cast<std::int64_t>(length), Exif.LittleEndian, static_cast<std::int64_t>(at),
                      handling == iemhDecodeOrDiscardRaw);
}

void TIFFReadGPSIFD(const TIETIFFIFDReader& Gps, TIOParams& P)
{
  // An empty directory leaves P untouched; with at least one entry, all the fields below are
  // overwritten, absent ones with 0 or empty text.
  if (Gps.NumTags() == 0) return;
  const auto r = [&](std::uint16_t Tag, std::int64_t Index = 0) { return Gps.ReadRational(Tag, Index, 0); };
  const auto s = [&](std::uint16_t Tag) { return Gps.ReadString(Tag, true); };
  P.EXIF_GPSVersionID = GPSVersionToText(Gps.ReadRawData(0));
  P.EXIF_GPSLatitudeRef = s(1);
  // An angle is three rationals under one tag: degrees, minutes and seconds at index 0, 1 and 2.
  // The time stamp and the destination coordinates use the same layout.
  P.EXIF_GPSLatitudeDegrees = r(2, 0), P.EXIF_GPSLatitudeMinutes = r(2, 1), P.EXIF_GPSLatitudeSeconds = r(2, 2);
  P.EXIF_GPSLongitudeRef = s(3);
  P.EXIF_GPSLongitudeDegrees = r(4, 0), P.EXIF_GPSLongitudeMinutes = r(4, 1), P.EXIF_GPSLongitudeSeconds = r(4, 2);
  // Unlike the other references, which are letters, this one is a number kept as decimal text; an
  // absent tag gives "0".
  P.EXIF_GPSAltitudeRef = std::to_string(Gps.ReadInteger(5, 0, 0));
  P.EXIF_GPSAltitude = r(6);
  P.EXIF_GPSTimeStampHour = r(7, 0), P.EXIF_GPSTimeStampMinute = r(7, 1), P.EXIF_GPSTimeStampSecond = r(7, 2);
  P.EXIF_GPSSatellites = s(8);
  P.EXIF_GPSStatus = s(9);
  P.EXIF_GPSMeasureMode = s(10);
  P.EXIF_GPSDOP = r(11);
  P.EXIF_GPSSpeedRef = s(12), P.EXIF_GPSSpeed = r(13);
  P.EXIF_GPSTrackRef = s(14), P.EXIF_GPSTrack = r(15);
  P.EXIF_GPSImgDirectionRef = s(16), P.EXIF_GPSImgDirection = r(17);
  P.EXIF_GPSMapDatum = s(18);
  P.EXIF_GPSDestLatitudeRef = s(19);
  P.EXIF_GPSDestLatitudeDegrees = r(20, 0), P.EXIF_GPSDestLatitudeMinutes = r(20, 1), P.EXIF_GPSDestLatitudeSeconds = r(20, 2);
  P.EXIF_GPSDestLongitudeRef = s(21);
  P.EXIF_GPSDestLongitudeDegrees = r(22, 0), P.EXIF_GPSDestLongitudeMinutes = r(22, 1),
  P.EXIF_GPSDestLongitudeSeconds = r(22, 2);
  P.EXIF_GPSDestBearingRef = s(23), P.EXIF_GPSDestBearing = r(24);
  P.EXIF_GPSDestDistanceRef = s(25), P.EXIF_GPSDestDistance = r(26);
  P.EXIF_GPSDateStamp = s(29);
  // Kept last, so that it runs with all fields of the directory in place.
  P.AdjustGPSCoordinates();
}

void TIFFReadInteropIFD(const TIETIFFIFDReader& Interop, TIOParams& Params)
{
  // Both texts become empty when their tags are absent. ReadString ignores the field type, so a
  // version stored as four UNDEFINED bytes reads as text too.
  Params.EXIF_InteropIndex = Interop.ReadString(1, true);
  Params.EXIF_InteropVersion = Interop.ReadString(2, true);
}

void TIFFReadUserComment(std::span<const std::uint8_t> Value, TIOParams& Params)
{
  Params.EXIF_UserComment.clear();
  // The first 8 bytes name the character code and the text follows, so fewer than 9 bytes hold no
  // text. The comment then stays empty and gets the Unicode code.
  if (Value.size() < 9) {
    // The explicit length keeps the zero that belongs to the code; built from the plain literal,
    // the string would stop at 7 characters.
    Params.EXIF_UserCommentCode = std::string("UNICODE\0", 8);
    return;
  }
  Params.EXIF_UserCommentCode.assign(Value.begin(), Value.begin() + 8);
  const auto text = Value.subspan(8);
  if (Params.EXIF_UserCommentCode == std::string("UNICODE\0", 8)) {
    // Pairs are joined low byte first, and an odd last byte gets a zero high half: 41 00 42 gives
    // "AB".
    for (std::size_t i = 0; i < text.size(); i += 2)
      Params.EXIF_UserComment.push_back(
          static_cast<char16_t>(text[i] | (i + 1 < text.size() ? text[i + 1] : 0) << 8));
  } else {
    // Under any other code each byte becomes one character of the same value, with no conversion
    // between character sets.
    for (std::uint8_t b : text) Params.EXIF_UserComment.push_back(static_cast<char16_t>(b));
  }
  // The terminating zero writers put behind the text is not part of it.
  while (!Params.EXIF_UserComment.empty() && Params.EXIF_UserComment.back() == u'\0') Params.EXIF_UserComment.pop_back();
}

std::string GPSVersionToText(std::span<const std::uint8_t> Bytes)
{
  static constexpr std::uint8_t kDefault[] = {2, 2, 0, 0};
  // Cut at the first zero byte, so 2, 3, 0, 0 gives "2.3".
  std::span<const std::uint8_t> used = Bytes.subspan(0, std::find(Bytes.begin(), Bytes.end(), 0) - Bytes.begin());
  if (used.empty()) used = kDefault;
  std::string text;
  for (std::uint8_t b : used) text += (text.empty() ? "" : ".") + std::to_string(b);
  return text;
}

}  // namespace imaging
