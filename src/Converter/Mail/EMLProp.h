#pragma once
// The mail job of the EML output and of the print route: its destination is
// named after the source file ("[name]") unless another template is chosen.
#include "Converter/Mail/MailProp.h"

namespace qvx {

enum TFileNameTemplateStyle { fntsKeepOriginal, fntsAddPostfix, fntsBates, fntsTemplate };
const TEnumInfo& FileNameTemplateStyleInfo();

class TEMLProperties : public TMailProperties {
public:
  TEMLProperties();
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // One file (not a workbook or a PST store) keeps the plain destination of the job.
  bool InitDestination() override;
  // Also "name" and "mail": the source file's name without folder and extension.
  void ProcessTemplateMacro(IMailMessage& Msg, int Index, TMacro& Macro) override;
  bool wizardShowFolder() const;

  TFileNameTemplateStyle FileNameTemplateStyle = fntsKeepOriginal;
};

}  // namespace qvx
