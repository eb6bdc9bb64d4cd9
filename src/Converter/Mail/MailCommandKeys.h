#pragma once
// The command line of the mail outputs: "-c html|pdf|pdfa|eml" converts the
// listed messages with the mail tasks instead of running the viewer's own job
// (copy, move, delete), which has no output-type key. The shared converter
// keys (sources, destination, -fo, -combine, logging) come along, and the
// PDF font embedding ("-fontembedding full") and the attachment options
// ("-attach aotSave,aotSeparateDocuments").
#include <memory>

#include "Converter/Core/ConverterKeys.h"

namespace qvx {

class TEMLProperties;

class TMailCommandKeys final : public TConverterCommandKeys {
public:
  // A mail job of its own; "-c" offers each mail output a task is registered
  // for, and PDF/A beside PDF.
  TMailCommandKeys();
  ~TMailCommandKeys() override;

  // Whether the arguments name an output type (the key "c").
  static bool AskedFor(const TStringList& Args);

private:
  std::unique_ptr<TEMLProperties> FJob;
};

}  // namespace qvx
