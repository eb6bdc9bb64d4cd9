#include "Converter/Mail/MailCommandKeys.h"

#include <algorithm>

#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/EMLProp.h"

namespace qvx {

TMailCommandKeys::TMailCommandKeys() : TConverterCommandKeys(nullptr), FJob(std::make_unique<TEMLProperties>())
{
  SetProperties(FJob.get());
  auto format = std::make_unique<TPropertyFormat>();
  const std::vector<String>& names = MailConvertTypeInfo().Names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!ConverterManager().GetTask(static_cast<std::int32_t>(i) + FJob->ConvertTypeOrigin())) continue;
    // "mctPDF" is typed "pdf", as the job takes it.
    const String value = AsciiLower(StringView(names[i]).substr(3));
    format->Add(value, value, value, String());
    if (i == mctPDF) format->Add(String(u"pdfa"), u"pdfa", u"pdfa", u"PDF/A");
  }
  Add(u"ConvertTypeCmd", u"c", u"Convert to", u"Conversion", std::move(format));
  auto embedding = std::make_unique<TPropertyFormat>();
  embedding->Add(std::int64_t{feNone}, u"none", u"none", u"Fonts are named, not embedded (default)");
  embedding->Add(std::int64_t{feFull}, u"full", u"full", u"Whole fonts");
  embedding->Add(std::int64_t{feSubset}, u"subset", u"subset", u"The glyphs used");
  Add(u"PDF.FontEmbedding", u"fontembedding", u"Font embedding of PDF outputs", u"PDF", std::move(embedding));
  // The attachment options by name ("aotSave,aotSeparateDocuments" writes the
  // attachments and the body's pictures beside an HTML page).
  Add(u"Attach", u"attach", u"Attachment options", u"Attachments");
}

TMailCommandKeys::~TMailCommandKeys() = default;

bool TMailCommandKeys::AskedFor(const TStringList& Args)
{
  return std::any_of(Args.begin() + std::min<std::size_t>(Args.size(), 1), Args.end(),
                     [](const String& Arg) { return SameTextAscii(Arg, u"-c"); });
}

}  // namespace qvx
