#include "imaging/ieTIFFPages.h"

#include <memory>
#include <string>

#include "imaging/ieEXIF.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"
#include "imaging/ieTIFFEditor.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieTIFFRead.h"

namespace imaging {

int TIFFGetPageCount(qvx::TStream& Stream)
{
  TIOParams params;
  params.SetImageIndex(0);
  bool aborting = false;
  TProgressRec progress;
  InitProgressRec(aborting, true, progress);
  std::unique_ptr<TIEMask> noAlpha;
  int pages = 0;
  Stream.SetPosition(0);
  TIFFReadStream(nullptr, Stream, pages, params, progress, true, noAlpha, true, true, false, false);
  return pages;
}

void TIFFExtractPage(qvx::TStream& Source, int PageIndex, qvx::TStream& Destination)
{
  Source.SetPosition(0);
  const TIETIFFHandler source(Source);
  if (!source.Loaded()) return;
  // An index past the last page writes the header alone.
  source.WriteStream(Destination, PageIndex >= 0 && PageIndex < source.PageCount() ? PageIndex : source.PageCount());
}

bool TIFFReadIFDByIndex(qvx::TStream& Stream, int& Count, int Index, TIETIFFIFDReader& Reader)
{
  Reader.Clear();
  Count = 0;
  Stream.SetPosition(0);
  TTIFFHeaderInfo header;
  if (!TIFFReadHeader(Stream, header)) return false;
  Reader.Stream = &Stream;
  Reader.StreamBase = 0;
  Reader.LittleEndian = header.LittleEndian;
  Reader.IsBigTIFF = header.BigTIFF;
  Reader.DataPosSize = header.DataPosSize;
  return header.FirstIFD != 0 && Reader.ReadIFD(Index, header.FirstIFD, Count);
}

int TIFFInjectEXIF(qvx::TStream* InputStream, qvx::TStream* OutputStream, const qvx::String& InputFileName,
                   TIOParams& IOParams, int PageIndex, const qvx::String& OutputFileName)
{
  static constexpr std::uint16_t kTags[] = {271,   272,   306,   274,   282,   283,   296,   305,
                                            315,   318,   531,   319,   529,   532,   33432, 18246,
                                            40091, 40092, 40093, 40094, 40095, 34665, 34853};
  qvx::TMemoryStream encoded(SaveEXIFToBuffer(IOParams, false));
  const TIETIFFHandler source(encoded);
  const std::int64_t inputAt = InputStream ? InputStream->Position() : 0;
  TIETIFFHandler target = InputStream ? TIETIFFHandler(*InputStream) : TIETIFFHandler(InputFileName);
  if (!target.Loaded()) return 1;  // no TIFF to write back
  for (std::uint16_t tag : kTags) target.CopyTag(0, source.FindTag(0, tag), PageIndex, source);
  if (OutputStream) {
    if (OutputStream == InputStream) OutputStream->SetPosition(inputAt);
    target.WriteStream(*OutputStream);
    // Written over its own input: nothing of the old file stays behind.
    if (OutputStream == InputStream) OutputStream->SetSize(OutputStream->Position());
  } else {
    target.WriteFile(OutputFileName);
  }
  return 1;
}

}  // namespace imaging
