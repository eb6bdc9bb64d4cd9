#pragma once
// Saving a PDF document of the writer's tests into a file at a fixed date.
#include <ctime>
#include <fstream>
#include <string>

#include "Common/xStreams.h"
#include "pdf/pdfDoc.h"

namespace qvx::testing {

// Saves the document to path; answers its bytes.
inline std::string SavePdf(pdf::TPdfDocument& doc, const std::string& path, std::time_t date = 1700000000)
{
  TMemoryStream stream;
  doc.SaveToStream(stream, date);
  stream.SetPosition(0);
  const std::string bytes = stream.ReadRest();
  std::ofstream(path, std::ios::binary) << bytes;
  return bytes;
}

}  // namespace qvx::testing
