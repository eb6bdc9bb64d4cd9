/*
 * Feeds generated pictures to two decoding roads, the converter's image service and the imaging
 * loader, and turns each decoder's yes or no into an outcome. The runners are closures chosen when
 * the list is built, while bytes are made and decoded only when a row runs. Most rows expect a
 * refusal; the last one expects a complete read and also bounds the work spent on it.
 */
#include "HostileInputs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Common/xStreams.h"
#include "Common/xWorkBudget.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/fonts/htBitmapData.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "support/HostilePictures.h"

namespace qvx::hostile {

namespace {

using imaging::testing::TBytes;

RawByteString AsRaw(const TBytes& Bytes) { return RawByteString(Bytes.begin(), Bytes.end()); }

// Html stays empty, as these roads yield no page. The test leaves Refused as it is, but may still
// turn Whole into Shortened.
THostileRun Outcome(bool Decoded) { return {Decoded ? THostileOutcome::Whole : THostileOutcome::Refused, {}}; }

// Through the engine's image service, as an attachment's picture is embedded.
using TServiceDecoder = bool (html::IHtImageConverter::*)(const html::TBytes&, html::THtBitmapData&);

// The pointer to member lets one function serve the BMP, GIF and JPEG rows. The service is fetched
// inside the closure, when the row runs, because the list is built before the suite's set-up.
std::function<THostileRun(const RawByteString&)> ThroughService(TServiceDecoder Decoder)
{
  return [Decoder](const RawByteString& Bytes) {
    html::THtBitmapData bitmap;
    const std::shared_ptr<html::IHtImageConverter> service = html::THtDocumentConverter::ImageConverter();
    return Outcome(((*service).*Decoder)(html::TBytes(Bytes.begin(), Bytes.end()), bitmap));
  };
}

// TIFF pages through the image service (one page).
THostileRun TiffThroughService(const RawByteString& Bytes)
{
  TMemoryStream stream(Bytes);
  std::vector<html::TBytes> pages;
  // A true result with no page still counts as refused.
  return Outcome(html::THtDocumentConverter::ImageConverter()->DecodeTiff(stream, pages, 1) && !pages.empty());
}

// Through imaging's loader, as the image pane reads a picture.
std::function<THostileRun(const RawByteString&)> ThroughLoader(int FileType)
{
  return [FileType](const RawByteString& Bytes) {
    TMemoryStream stream(Bytes);
    imaging::TIEBitmap picture;
    return Outcome(picture.Read(stream, FileType) && !picture.IsEmpty());
  };
}

// Only the pointer Make is captured, so a row holds no picture bytes until the test asks for them.
THostileInput Claiming(const char* Name, TBytes (*Make)(), std::function<THostileRun(const RawByteString&)> Run)
{
  return {Name, THostileOutcome::Refused, [Make] { return AsRaw(Make()); }, std::move(Run)};
}

}  // namespace

std::vector<THostileInput> HostilePictureInputs()
{
  namespace pictures = imaging::testing;
  std::vector<THostileInput> inputs = {
      Claiming("ClaimingBMP", pictures::ClaimingBMP, ThroughService(&html::IHtImageConverter::DecodeBMP)),
      Claiming("ClaimingRLETGA", pictures::ClaimingRLETGA, ThroughLoader(imaging::ioTGA)),
      Claiming("ClaimingPPM", pictures::ClaimingPPM, ThroughLoader(imaging::ioPXM)),
      Claiming("ClaimingDeflateRGBATIFF", pictures::ClaimingDeflateRGBATIFF, TiffThroughService),
      Claiming("ClaimingGIF", pictures::ClaimingGIF, ThroughService(&html::IHtImageConverter::DecodeGIF)),
      Claiming("ClaimingJPEG", pictures::ClaimingJPEG, ThroughService(&html::IHtImageConverter::DecodeJPEG)),
  };
  // The page is read (one pixel); its tile costs the bytes the file holds.
  inputs.push_back({"OnePixelInAHugeTile", THostileOutcome::Whole, [] { return AsRaw(pictures::OnePixelInAHugeTile()); },
                    [](const RawByteString& Bytes) {
                      THostileRun run = TiffThroughService(Bytes);
                      // This check has to stand in Run and not in Check: the budget is the
                      // thread's current one only while Run is called. The bound is 1,048,576
                      // units.
                      EXPECT_LT(TWorkBudget::Current()->Used(), std::uint64_t{1} << 20);
                      return run;
                    }});
  return inputs;
}

}  // namespace qvx::hostile
