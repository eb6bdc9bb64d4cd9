#pragma once
// The base of the per-format option groups (paper, PDF, TIFF, JPEG, image, ...)
// that a job owns and publishes.
#include "Converter/Core/PropInfo.h"

namespace qvx {

class TCustomProperties;

class TCustomFormatProperties : public TPersistent {
public:
  explicit TCustomFormatProperties(TCustomProperties* AOwner) : FOwner(AOwner) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // Whether the wizard shows Page for this job.
  virtual bool ShowWizardPage(StringView Page, TCustomProperties& Properties);
  // Copies the published options of another group of the same kind by name
  // (secret ones too); anything else is refused.
  void Assign(const TPersistent& Source) override;
  TCustomProperties* Owner() const { return FOwner; }

private:
  TCustomProperties* FOwner;  // not owned
};

}  // namespace qvx
