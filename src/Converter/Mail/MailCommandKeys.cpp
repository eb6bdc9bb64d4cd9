/*
 * Builds the command-line keys of the mail outputs over a mail job that the object owns, and
 * decides whether a command line is meant for them. The constructor binds the job to the base
 * class, then adds keys whose allowed values come from the registered tasks and the option names.
 * Parsed values reach the job through SetKeyValue, which adjusts the attachment options after the
 * base class has stored them.
 */
#include "Converter/Mail/MailCommandKeys.h"

#include <algorithm>

#include "Common/xUnicode.h"
#include "Converter/Core/CmdRun.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/EMLProp.h"

namespace qvx {

namespace {

// What each attachment option does, in the order of the options.
constexpr const char16_t* kAttachOptionHelp[] = {
    u"Save the attachments and link them from the page",
    u"Embed the attachments in the PDF",
    u"List the attachments in the message's header",
    u"Unpack attached archives",
    u"Show attached pictures in the page",
    u"Fit pictures to the page width",
    u"Convert attached messages",
    u"Convert attached messages to files of their own",
    u"Pack the output with the source message into a ZIP archive",
    u"Merge attached documents (PDF) into the output",
    u"Write attached documents beside the output instead of merging them",
    u"Merge attached documents before the message",
    u"Merge each attached document into an output of its own",
    u"Attachments chosen by hand in the window",
};

}  // namespace

// The base is constructed before FJob exists, so it gets nullptr and SetProperties hands it the
// job afterwards, before any key is added.
TMailCommandKeys::TMailCommandKeys() : TConverterCommandKeys(nullptr), FJob(std::make_unique<TEMLProperties>())
{
  SetProperties(FJob.get());
  auto format = std::make_unique<TPropertyFormat>();
  const std::vector<String>& names = MailConvertTypeInfo().Names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Only types with a registered task are offered, so the tasks must be registered before this
    // object is made.
    if (!ConverterManager().GetTask(static_cast<std::int32_t>(i) + FJob->ConvertTypeOrigin())) continue;
    // "mctPDF" is typed "pdf", as the job takes it.
    const String value = AsciiLower(StringView(names[i]).substr(3));
    format->Add(value, value, value, u"Convert to " + AsciiUpper(value));
    if (i == mctPDF) format->Add(String(u"pdfa"), u"pdfa", u"pdfa", u"Convert to PDF/A");
  }
  Add(u"ConvertTypeCmd", u"c", u"Convert to", u"Conversion", std::move(format));
  auto embedding = std::make_unique<TPropertyFormat>();
  embedding->Add(std::int64_t{feNone}, u"none", u"none", u"Fonts are named, not embedded (default)");
  embedding->Add(std::int64_t{feFull}, u"full", u"full", u"Whole fonts");
  embedding->Add(std::int64_t{feSubset}, u"subset", u"subset", u"The glyphs used");
  Add(u"PDF.FontEmbedding", u"fontembedding", u"Font embedding of PDF outputs", u"PDF", std::move(embedding));
  // The attachment options by name ("aotSave,aotSeparateDocuments" writes the
  // attachments and the body's pictures beside an HTML page).
  auto attach = std::make_unique<TPropertyFormat>();
  // Option i is paired with help text i, so both must keep the same order. The assertion stops the
  // build when an option is inserted before aotManualSelect without a text; the loop's second
  // bound keeps options after it from reading past the table.
  const std::vector<String>& options = AttachOptionInfo().Names;
  static_assert(std::size(kAttachOptionHelp) == aotManualSelect + 1);
  for (std::size_t i = 0; i < options.size() && i < std::size(kAttachOptionHelp); ++i)
    attach->Add(static_cast<std::int64_t>(i), options[i], options[i], kAttachOptionHelp[i]);
  Add(u"Attach", u"attach", u"Attachment options, separated by commas (the attachment list stays: -attachinfo:off)",
      u"Attachments", std::move(attach));
  Add(u"cmdAttachInfo", u"-attachinfo", u"List the attachments in the message's header (default)", u"Attachments");
}

void TMailCommandKeys::SetKeyValue(const String& Name, const String& Value)
{
  if (!SameTextAscii(Name, u"attach")) {
    TConverterCommandKeys::SetKeyValue(Name, Value);
    return;
  }
  // Read before the base call, which stores the options named in the value. With aotInfo set,
  // "-attach aotSave" ends as aotSave plus aotInfo; with it cleared earlier, aotInfo returns only
  // when the value names it.
  const bool listed = Has(FJob->Attach(), aotInfo);
  TConverterCommandKeys::SetKeyValue(Name, Value);
  TAttachOptions options = FJob->Attach();
  // The list has its own switch; embedding in the PDF saves the files to embed,
  // as the job's own switch for it does.
  if (listed) options |= Bit(aotInfo);
  if (Has(options, aotAttachPDF)) options |= Bit(aotSave);
  FJob->SetAttach(options);
}

// Defined here because the header only declares TEMLProperties, and unique_ptr needs the complete
// type to delete it.
TMailCommandKeys::~TMailCommandKeys() = default;

bool TMailCommandKeys::AskedFor(const TStringList& Args)
{
  // The search skips the first argument, the program's name; std::min keeps the start within an
  // empty list.
  return AsksForHelp(Args) ||
         std::any_of(Args.begin() + std::min<std::size_t>(Args.size(), 1), Args.end(), [](const String& Arg) {
           // "-c" must be the whole argument, while "-combine" is compared on the first 8
           // characters, so text attached to it still matches.
           return SameTextAscii(Arg, u"-c") || SameTextAscii(StringView(Arg).substr(0, 8), u"-combine");
         });
}

}  // namespace qvx
