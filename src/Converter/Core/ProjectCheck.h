#pragma once
// The start-up self-check of the scheme: every wizard page, layout class, tool
// and convert the scheme names must be registered in the built program, so a
// scheme that does not match the program is refused at start instead of
// failing later in a wizard or a conversion.
#include <functional>

#include "Common/xException.h"
#include "Common/xXML.h"

namespace qvx {

// Whether a wizard page class of that name is registered; the window layer installs it.
using TWizardPageLookup = std::function<bool(const String& ClassName)>;
void SetWizardPageLookup(TWizardPageLookup Lookup);

// The scheme hook of the project data modules: CheckProjectXml, then CheckSchemeTasks.
void ProjectXmlCheckHook(TxmlNode& Root);
// Checks wizard pages, layout classes and tools. A failure is shown as an
// error message and marks the start-up as failed; it does not leave.
void CheckProjectXml(TxmlNode& Root);
// Raises "Can not find convert task for " + value for a convert without a task class.
void CheckSchemeTasks(TxmlNode& Root);
// A self-check failed since the program started (or since the last reset).
bool SchemeCheckFailed();
void ResetSchemeCheck();

}  // namespace qvx
