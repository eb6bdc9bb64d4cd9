#pragma once
// What the mail conversion benchmarks share: the message files of the tests'
// mail corpus and sample folder, and the start-up of the units a conversion
// of messages to PDF needs.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Rendering/Html/HtmlTaskUnits.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailUnits.h"
#include "Rendering/Mail/MailTaskOther.h"
#include "html/fonts/htFontUnits.h"
#include "html/image/htImage.h"
#include "html/layout/htDocument.h"
#include "pdf/pdfUnits.h"
#include "platform/BenchApp.h"

namespace qvx::bench {

// In name order.
inline std::vector<std::string> FixtureMessages()
{
  std::vector<std::string> files;
  for (const char* folder : {QVX_BENCH_FIXTURES "/mail/corpus", QVX_BENCH_FIXTURES "/samples/mail"})
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".eml" || ext == ".msg" || ext == ".dat") files.push_back(entry.path().string());
    }
  std::sort(files.begin(), files.end());
  return files;
}

inline void InitMailToPDF()
{
  App();
  html::InitFontUnits();
  html::RegisterDefaultElementClasses();
  html::InitImageUnits();
  pdf::InitPdfUnits();
  InitHtmlTaskUnits();
  InitMailUnits();
}

// The mail task of the PDF, TIFF and EMF conversions, registered once a
// process: a benchmark's second repetition finds it there (the manager
// refuses a second registration).
inline void RegisterMailTask()
{
  if (!ConverterManager().GetTask(mctPDF)) RegisterMailTaskOther();
}

}  // namespace qvx::bench
