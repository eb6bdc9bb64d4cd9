#pragma once
// Messages written as HTML pages: one page per message, or every page of a
// combining run in one file. Registered as the task of convert type 0 (HTML).
#include <vector>

#include "Converter/Mail/MailTask.h"

namespace qvx {

// The pages built for one destination, one entry per message.
class TMailHTMLContext final : public TMailTaskContext {
public:
  std::vector<RawByteString> Pages;
};

class TMailHTMLTask : public TMailTask {
public:
  using TMailTask::TMailTask;

  std::unique_ptr<TMailTaskContext> CreateContext() override { return std::make_unique<TMailHTMLContext>(); }
  // Without fotHTMLEmbedImages the pictures are files beside the page.
  bool EmbedsImages() const override;
  // A message with only an RTF body adds nothing.
  TConvertResult ConvertMail(TMailTaskContext& Context) override;
  // Nothing for a contact (crOK) or an RTF-only message (crSkip).
  TConvertResult Commit(TMailTaskContext& Context, const String& Dest) override;
  // The last page as "Message.html" in the temporary folder, CR LF, then the
  // source file, so that an error report names both.
  String GetCurrentFileName() const override;

  // Every page followed by CR LF, as UTF-8 without byte-order mark.
  virtual TConvertResult SaveContext(TMailTaskContext& Context, const String& Dest);
  // The page of the current message.
  virtual RawByteString BuildPage();
  // The page of a message with all its attachments in the plain list.
  RawByteString PreparePreview(const IMailMessagePtr& Message);

private:
  RawByteString FLastHTML;
};

// Registers the task under convert type 0 unless a task is registered there.
void RegisterMailHTMLTask();

}  // namespace qvx
