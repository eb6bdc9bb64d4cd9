/*
 * Lists printers, reads their state and papers, and submits jobs through the CUPS client library.
 * InstallPrinterList registers the two readers and SubmitCupsJob with the conversion core. The
 * readers answer false when the library cannot be loaded, while SubmitCupsJob lets that exception
 * reach its caller. Between them sit helpers that need no printer: they turn CUPS's state words,
 * media keywords and units into the core's status flags and papers, and a job's settings into CUPS
 * options.
 */
#include "platform/draw/drPrinters.h"

#include <QPageSize>
#include <QSizeF>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "platform/draw/drCupsApi.h"

namespace qvx::draw {

namespace {

// Without libcups there are no printers to list; sending a job still says
// which library is missing.
bool CupsInstalled()
{
  // Called only to see whether it throws; the result is dropped.
  try {
    Cups();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

bool ReadCupsPrinters(TPrinterList& List)
{
  if (!CupsInstalled()) return false;
  cups_dest_t* dests = nullptr;
  const int count = Cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    // Instances are saved option sets of a printer, not printers of their own.
    if (dests[i].instance) continue;
    // Taken before the push, so it is the index of the name about to be added. Skipped instances
    // do not count: after "a" and an instance of "a", a default "b" gets index 1, not 2.
    if (dests[i].is_default) List.DefaultIndex = static_cast<int>(List.Names.size());
    List.Names.push_back(Utf8ToString(dests[i].name));
  }
  // The names read in the loop belong to this array, so it is freed only after the loop.
  Cups().cupsFreeDests(count, dests);
  return count > 0;
}

namespace {

// The reasons CUPS reports that have a status flag of their own. A reason
// may end in "-report", "-warning" or "-error", which says how grave it is.
struct TReasonFlag {
  std::string_view Reason;
  unsigned Flag;
};
constexpr TReasonFlag kReasonFlags[] = {
    {"paused", psfPaused},
    {"media-jam", psfPaperJam},
    {"media-empty", psfPaperOut},
    {"media-needed", psfPaperOut},
    {"input-tray-missing", psfPaperProblem},
    {"offline", psfOffline},
    {"shutdown", psfOffline},
    {"timed-out", psfOffline},
    {"output-area-full", psfOutputBinFull},
    {"connecting-to-device", psfInitializing},
    {"toner-low", psfTonerLow},
    {"marker-supply-low", psfTonerLow},
    {"toner-empty", psfNoToner},
    {"marker-supply-empty", psfNoToner},
    {"door-open", psfDoorOpen},
    {"cover-open", psfDoorOpen},
    {"interpreter-resource-unavailable", psfOutOfMemory},
    {"other", psfError},
};

// Cuts at most one suffix: "media-empty-error" becomes "media-empty", and "toner-low" stays as it
// is.
std::string_view WithoutSeverity(std::string_view Reason)
{
  for (const std::string_view suffix : {"-report", "-warning", "-error"})
    if (Reason.ends_with(suffix)) return Reason.substr(0, Reason.size() - suffix.size());
  return Reason;
}

// cupsGetNamedDest hands out a single destination, which is freed as an array of one.
struct TDestsDeleter {
  void operator()(cups_dest_t* Dest) const { Cups().cupsFreeDests(1, Dest); }
};
struct TInfoDeleter {
  void operator()(cups_dinfo_t* Info) const { Cups().cupsFreeDestInfo(Info); }
};

// CUPS lists at most this many papers of a printer for us; a driver that
// reports more is cut off.
constexpr int kMaxPapers = 1000;

}  // namespace

// The flags of the state and of the reasons add up: state 5 with "media-empty-warning,toner-low"
// gives psfPaused, psfPaperOut and psfTonerLow. Keywords that are not in the table set nothing.
unsigned PrinterStatusOf(int State, const std::string& Reasons)
{
  unsigned status = 0;
  if (State == IPP_PSTATE_STOPPED) status |= psfPaused;
  if (State == IPP_PSTATE_PROCESSING) status |= psfPrinting;
  std::string_view rest = Reasons;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view reason = WithoutSeverity(rest.substr(0, comma));
    // Without a comma, substr above has already taken all that was left, so the rest becomes empty
    // and the loop ends.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    for (const TReasonFlag& known : kReasonFlags)
      if (reason == known.Reason) status |= known.Flag;
  }
  return status;
}

namespace {

// What the user reads for a paper: CUPS's caption, but CUPS hands back the
// keyword itself ("iso_a4_210x297mm") when it has none. Then the standard
// size's name, else the name part of the self-describing keyword
// (class_name_size: "custom_photo-label_100x50mm" is "Photo label").
String PaperCaption(const String& Shown, const std::string& Media, const QPageSize& Size)
{
  if (!Shown.empty() && Shown != Utf8ToString(Media)) return Shown;
  if (Size.id() != QPageSize::Custom) return Size.name().toStdU16String();
  // In "custom_photo-label_100x50mm" the underscores are at 6 and 18, which leaves the 11
  // characters "photo-label". With one underscore or none, first is not below last and the whole
  // keyword is used.
  const std::size_t first = Media.find('_'), last = Media.rfind('_');
  std::string name = first < last ? Media.substr(first + 1, last - first - 1) : Media;
  std::replace(name.begin(), name.end(), '-', ' ');
  // The cast matters for UTF-8 bytes above 127: toupper is undefined for negative values.
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return Utf8ToString(name);
}

}  // namespace

TPrinterPaper PaperOfMedia(const String& Name, const std::string& Media, int Width, int Length)
{
  // Width and Length are hundredths of a millimetre, so 21000 is 210 mm. The fuzzy match lets a
  // size slightly off a standard one still take that standard's id and name.
  const QPageSize size(QSizeF(Width / 100.0, Length / 100.0), QPageSize::Millimeter, QString(),
                       QPageSize::FuzzyMatch);
  // Sizes are kept in tenths of a millimetre, rounded.
  return {PaperCaption(Name, Media, size), Media, size.windowsId(), (Width + 5) / 10, (Length + 5) / 10};
}

bool ReadCupsPrinterDetails(const String& Name, TPrinterDetails& Details)
{
  if (!CupsInstalled()) return false;
  const std::string name = StringToUtf8(Name);
  const std::unique_ptr<cups_dest_t, TDestsDeleter> dest(
      Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr));
  if (!dest) return false;
  // CUPS gives the state as text among the destination's options. A missing state counts as idle,
  // and missing reasons as an empty list.
  const char* state = Cups().cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* reasons = Cups().cupsGetOption("printer-state-reasons", dest->num_options, dest->options);
  Details.Status = PrinterStatusOf(state ? std::atoi(state) : IPP_PSTATE_IDLE, reasons ? reasons : "");
  const std::unique_ptr<cups_dinfo_t, TInfoDeleter> info(Cups().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
  // The status is filled in by now, so a printer whose capabilities cannot be fetched still
  // answers true, just without papers.
  if (!info) return true;
  const int count = std::min(Cups().cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest.get(), info.get(), 0), kMaxPapers);
  for (int i = 0; i < count; ++i) {
    cups_size_t size{};
    if (!Cups().cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest.get(), info.get(), i, 0, &size)) continue;
    // When there is no caption the keyword is passed instead, which PaperCaption recognises and
    // replaces with a readable name.
    const char* shown = Cups().cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, dest.get(), info.get(), 0, &size);
    Details.Papers.push_back(
        PaperOfMedia(Utf8ToString(shown ? shown : size.media), size.media, size.width, size.length));
  }
  return true;
}

// A copy count below 1 is sent as 1. Two landscape copies of pages "1-3" with no media chosen give
// copies=2, orientation-requested=4 and page-ranges=1-3.
std::vector<std::pair<std::string, std::string>> CupsJobOptions(const TPrintJob& Job)
{
  std::vector<std::pair<std::string, std::string>> options;
  options.emplace_back("copies", std::to_string(std::max(Job.Settings.Copies, 1)));
  if (!Job.Settings.Media.empty()) options.emplace_back("media", Job.Settings.Media);
  options.emplace_back("orientation-requested", Job.Settings.Landscape ? "4" : "3");
  if (!Job.PageRanges.empty()) options.emplace_back("page-ranges", StringToUtf8(Job.PageRanges));
  return options;
}

void SubmitCupsJob(const TPrintJob& Job, const RawByteString& Data)
{
  const std::string named = StringToUtf8(Job.Settings.Printer);
  // The pointer may lead into the string above, which therefore has to live until the last call
  // that uses the printer.
  const char* printer = named.empty() ? Cups().cupsGetDefault2(CUPS_HTTP_DEFAULT) : named.c_str();
  // Thrown before any option is allocated, so there is nothing to free on this path.
  if (!printer) throw EPrintError(u"No printer is set up");
  cups_option_t* options = nullptr;
  int count = 0;
  // cupsAddOption may reallocate the array and returns its new length, so both are carried from
  // one call to the next.
  for (const auto& [option, value] : CupsJobOptions(Job))
    count = Cups().cupsAddOption(option.c_str(), value.c_str(), count, &options);
  const std::string title = StringToUtf8(Job.Title);
  const int job = Cups().cupsCreateJob(CUPS_HTTP_DEFAULT, printer, title.c_str(), count, options);
  // The steps must run in this order: create the job, start its document, write the data, finish.
  // Once one fails, the later ones are skipped. The final 1 marks this as the job's last document.
  bool sent = job > 0 && Cups().cupsStartDocument(CUPS_HTTP_DEFAULT, printer, job, title.c_str(), Job.Format.c_str(),
                                                  1) == HTTP_STATUS_CONTINUE;
  sent = sent && Cups().cupsWriteRequestData(CUPS_HTTP_DEFAULT, Data.data(), Data.size()) == HTTP_STATUS_CONTINUE;
  sent = sent && Cups().cupsFinishDocument(CUPS_HTTP_DEFAULT, printer) == IPP_STATUS_OK;
  // Freed before the throw, so the options are released whether or not the job was sent.
  Cups().cupsFreeOptions(count, options);
  if (!sent) throw EPrintError(Utf8ToString(Cups().cupsLastErrorString()));
}

void InstallPrinterList()
{
  // Only function addresses are passed here; whether libcups can be loaded is found out inside the
  // functions when they run.
  SetPrinterListSource(&ReadCupsPrinters);
  SetPrinterDetailsSource(&ReadCupsPrinterDetails);
  SetPrintSink(&SubmitCupsJob);
}

}  // namespace qvx::draw
