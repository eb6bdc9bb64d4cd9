// The loop that runs a content stream through the operator table.
#include "import/pdf/htPDFProcessor.h"


namespace html {

TPDFProcessor::TPDFProcessor(const RawByteString& Content, TPDFOutput& Output, TPDFDictionary* Resources)
    : FTokenizer(Content), FState(std::make_unique<TPDFState>()), FOutput(Output), FResources(Resources)
{
}

TPDFProcessor::~TPDFProcessor() = default;

void TPDFProcessor::Run(const THtMatrixData& Initial)
{
  if (FTokenizer.Position >= FTokenizer.End) return;
  if (FResources) FFonts = FResources->DictOf(u"Font");
  FState->CTM = Initial;
  while (FTokenizer.NextToken()) {
    const TPDFToken& token = FTokenizer.Current();
    if (token.Kind != pkKeyword) {
      if (FTokenizer.TokenCount() > kMaxOperands) FTokenizer.ResetTokens();
      continue;
    }
    if (!FOutput.Spend(1)) break;
    // An operator not known, or short of operands, is passed over with its
    // operands, as a reader must inside BX/EX and may elsewhere.
    if (const TCommandRec* rec = FindOperator(token); rec && OperandCount() >= rec->Operands)
      if (const THandler handler = TextOnly ? rec->PlainHandler : rec->Handler) (this->*handler)();
    FTokenizer.ResetTokens();
  }
  if (TextOnly) FOutput.Text.FlushPlain();
}

}  // namespace html
