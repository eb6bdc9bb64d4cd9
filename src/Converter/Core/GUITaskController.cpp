/*
 * Settles a running task's questions, by dialog or by GUI hook, and writes the outcome into the
 * caller's CheckResult. Choices meant for the whole run sit in fields that SetForce or an earlier
 * dialog fills, and AskOverwrite consults them before it opens a new dialog.
 */
#include "Converter/Core/GUITaskController.h"

#include "Common/xException.h"
#include "Common/xUnicode.h"

namespace qvx {

void TGUITaskController::SetForce(TForceFileOpearation Value)
{
  TCustomTaskController::SetForce(Value);
  if (Value == ffoOverwrite) {
    FOverwriteAll = true;
    FLastCheckResult = crOK;
  } else if (Value == ffoRename) {
    FAutoRename = true;
  }
}

void TGUITaskController::AskOverwrite(void*, String& FileName, TConvertResult& CheckResult)
{
  // Tested before FAutoRename, so a repeated answer wins when both are set. After No to all that
  // answer is crSkip, and later existing files are skipped unasked.
  if (FOverwriteAll) {
    CheckResult = FLastCheckResult;
    return;
  }
  if (FAutoRename) {
    CheckResult = crOK;
    FileName = NextFreeName(FileName);
    return;
  }
  const TModalResult answer =
      ShowMessageDialogCustom(u"File " + FileName + u" already exists/nOverwrite?", mtWarning,
                              mbYes | mbNo | mbCancel | mbNoToAll | mbYesToAll, {u"Auto rename"});
  switch (answer) {
    case mrCancel: CheckResult = crCancel; break;
    case mrYes:
    case mrYesToAll: CheckResult = crOK; break;
    case mrNo:
    case mrNoToAll: CheckResult = crSkip; break;
    case mrCustom:
      FileName = NextFreeName(FileName);
      CheckResult = crOK;
      FAutoRename = true;
      break;
    default: break;
  }
  // Both to-all answers set the flag; the result saved below tells them apart.
  FOverwriteAll = answer == mrYesToAll || answer == mrNoToAll;
  FLastCheckResult = CheckResult;
}

void TGUITaskController::FileNotFound(void*, String& FileName, TConvertResult& CheckResult)
{
  const TModalResult answer = ShowMessageDialogCustom(u"File " + FileName + u" not found", mtError, mbCancel | mbIgnore);
  // Any other answer leaves CheckResult as the caller set it.
  if (answer == mrCancel)
    CheckResult = crCancel;
  else if (answer == mrIgnore)
    CheckResult = crSkip;
}

void TGUITaskController::CustomEvent(void* Sender, std::int32_t GUIObjectType, TConvertResult& CheckResult,
                                     TGUIEventData* Data)
{
  TCustomTaskController::CustomEvent(Sender, GUIObjectType, CheckResult, Data);
  const std::int32_t answer = GUIObjectManager().ExecuteEvent(Sender, GUIObjectType, Data);
  // Only the convert results are answers; anything else is a broken hook.
  if (answer < crOK || answer > crRetry)
    throw Exception(u"Invalid answer " + IntToStr(answer) + u" to GUI event " + IntToStr(GUIObjectType));
  // Replaces what the base call left in CheckResult; an answer out of range throws before this.
  CheckResult = static_cast<TConvertResult>(answer);
}

}  // namespace qvx
