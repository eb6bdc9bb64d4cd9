// The resources that operators name: fonts, forms, images, graphics states,
// colour spaces, shadings and patterns of the stream's resource dictionary.
#include "import/pdf/htPDFProcessor.h"

namespace html {

TPDFDictionary* TPDFProcessor::ResourceDictionary(StringView Kind) const
{
  return FResources ? FResources->DictOf(Kind) : nullptr;
}

TPDFObject* TPDFProcessor::Resource(StringView Kind, StringView Name) const
{
  TPDFDictionary* dictionary = ResourceDictionary(Kind);
  return dictionary ? dictionary->ValueOf(Name) : nullptr;
}

}  // namespace html
