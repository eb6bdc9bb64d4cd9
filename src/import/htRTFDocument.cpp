#include "import/htRTFDocument.h"

#include <algorithm>

#include "import/htRTFProcessor.h"

namespace html {

bool TRTFDocument::OpenContainer()
{
  MarginTop = MarginRight = MarginBottom = MarginLeft = 48;
  const std::int64_t left = std::max<std::int64_t>(0, Stream->Size() - Stream->Position());
  RawByteString bytes(static_cast<std::size_t>(left), '\0');
  bytes.resize(Stream->Read(bytes.data(), bytes.size()));
  TRTFProcessor processor(*this, std::move(bytes));
  processor.Parse();
  processor.WriteBody(*HTML);
  MarginTop = processor.Page.MarginTop;
  MarginRight = processor.Page.MarginRight;
  MarginBottom = processor.Page.MarginBottom;
  MarginLeft = processor.Page.MarginLeft;
  StyleText = processor.StyleText();
  Pictures = std::move(processor.Pictures);
  return true;
}

String TRTFDocument::GetText(const THtTextCallback& OnText)
{
  return TextOnly ? HTML->ToString() : THtOfficeDocument::GetText(OnText);
}

TBytes TRTFDocument::GetImageData(int Index)
{
  if (Index < 0 || static_cast<std::size_t>(Index) >= Pictures.size()) return {};
  const RawByteString& picture = Pictures[static_cast<std::size_t>(Index)];
  return TBytes(picture.begin(), picture.end());
}

}  // namespace html
