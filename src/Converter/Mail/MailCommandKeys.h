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

  // Whether the line is the mail outputs': it names an output type (the key
  // "c"), asks for the help (which lists the mail keys too) or combines (which
  // needs an output type).
  static bool AskedFor(const TStringList& Args);

protected:
  // "-attach" sets the options it names, but leaves the attachment list to its
  // own switch ("-attachinfo:off").
  void SetKeyValue(const String& Name, const String& Value) override;

private:
  std::unique_ptr<TEMLProperties> FJob;
};

}  // namespace qvx
