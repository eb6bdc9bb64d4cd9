#pragma once
// The entries of each library's readers, one source file beside this header
// per library; fuzz/FuzzEntries.cpp gathers them into the one list of targets.
#include <span>

#include "fuzz/FuzzEntries.h"

namespace qvx::fuzz {

std::span<const TFuzzTarget> StorageEntries();
std::span<const TFuzzTarget> ImagingEntries();
std::span<const TFuzzTarget> HtmlEntries();
std::span<const TFuzzTarget> ImportEntries();
std::span<const TFuzzTarget> MetafileEntries();
std::span<const TFuzzTarget> RichTextEntries();
std::span<const TFuzzTarget> DrawingEntries();
std::span<const TFuzzTarget> SheetEntries();
std::span<const TFuzzTarget> PdfImportEntries();
std::span<const TFuzzTarget> CsvEntries();
std::span<const TFuzzTarget> MailEntries();
std::span<const TFuzzTarget> ImageTaskEntries();
std::span<const TFuzzTarget> HtmlTaskEntries();
#ifdef QVX_PDF_TOOLKIT_ENTRY
std::span<const TFuzzTarget> PdfToolkitEntries();
#endif

}  // namespace qvx::fuzz
