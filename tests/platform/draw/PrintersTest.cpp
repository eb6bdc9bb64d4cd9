/*
 * Checks how the draw layer brings CUPS printers into the core, without needing a print server.
 * The first test cuts CUPS off, asks for printers both directly and through the hooks that the
 * core offers, and clears those hooks before it ends. The other tests pass fixed values to the
 * mapping functions: states to status flags, media sizes to papers and names, and a job to its
 * list of options. Only the first one changes state that outlives a test, namely the environment
 * and the hooks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Converter/Core/PrinterList.h"
#include "platform/draw/drPrinters.h"

using namespace qvx;

namespace {

// Points CUPS at a server that does not exist for the life of the object.
class TNoCupsServer {
public:
  TNoCupsServer()
  {
    const char* saved = std::getenv("CUPS_SERVER");
    // Unset and set to an empty string are different states, so a flag keeps them apart for the
    // destructor.
    FHadServer = saved != nullptr;
    // The text is copied before setenv runs, because the pointer from getenv need not stay valid
    // after the environment changes.
    if (saved) FSaved = saved;
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
  }
  ~TNoCupsServer()
  {
    if (FHadServer) setenv("CUPS_SERVER", FSaved.c_str(), 1);
    else unsetenv("CUPS_SERVER");
  }

private:
  bool FHadServer = false;
  std::string FSaved;
};

}  // namespace

// With no print server to ask, CUPS gives no printers and the core sees none.
TEST(CupsPrinters, AnUnreachableServerGivesNoPrintersNoDetailsAndRefusesJobs)
{
  const TNoCupsServer noServer;
  TPrinterList list;
  EXPECT_FALSE(draw::ReadCupsPrinters(list));
  EXPECT_TRUE(list.Names.empty());
  // The read above called the draw layer directly; from here on the core's own functions are
  // asked, which go through the installed hooks.
  draw::InstallPrinterList();
  EXPECT_FALSE(GetPrinterList(list));
  TPrinterDetails details;
  EXPECT_FALSE(GetPrinterDetails(u"office", details));
  EXPECT_EQ(details.Status, psfError);
  TPrintJob job;
  job.Settings.Printer = u"office";
  job.Title = u"Job";
  try {
    PrintPdf(job, "%PDF-1.4\n");
    // Reached only when nothing was thrown. The failure is recorded without leaving the test, so
    // the hooks below are still cleared.
    ADD_FAILURE() << "a job without a server was taken";
  } catch (const EPrintError& e) {
    EXPECT_FALSE(e.Message().empty()) << "CUPS's message is passed on";
  }
  SetPrinterListSource(nullptr);
  SetPrinterDetailsSource(nullptr);
  SetPrintSink(nullptr);
  EXPECT_THROW(PrintPdf(job, "%PDF-1.4\n"), EPrintError) << "no sink: nothing is printed";
}

TEST(CupsPrinters, StateAndReasonsMapOntoStatusWords)
{
  struct TCase {
    int State;
    const char* Reasons;
    unsigned Status;
  };
  // Reasons form a comma-separated list whose flags are joined, so toner and door give two flags
  // at once. The severity ending does not hide the reason before it.
  const TCase cases[] = {
      {3, "none", 0},
      {3, "", 0},
      {4, "none", psfPrinting},
      {5, "paused", psfPaused},
      {3, "offline-report", psfOffline},
      {3, "media-empty-error", psfPaperOut},
      {3, "toner-low-warning,door-open-error", psfTonerLow | psfDoorOpen},
      {3, "media-jam", psfPaperJam},
      {3, "cups-waiting-for-job-completed", 0},
      {3, "other-error", psfError},
  };
  for (const TCase& c : cases) EXPECT_EQ(draw::PrinterStatusOf(c.State, c.Reasons), c.Status) << c.State << c.Reasons;
}

TEST(CupsPrinters, MediaSizesTakeTheirWindowsNumbers)
{
  struct TCase {
    int Width, Length;  // hundredths of a millimetre
    int Code, W, H;     // tenths
  };
  // Hundredths are rounded to tenths: 12345 becomes 1235 and 23456 becomes 2346, where cutting off
  // would give 1234 and 2345.
  const TCase cases[] = {
      {21000, 29700, 9, 2100, 2970},   // A4
      {21590, 27940, 1, 2159, 2794},   // Letter
      {29700, 42000, 8, 2970, 4200},   // A3
      {12345, 23456, 256, 1235, 2346},  // no named size
  };
  for (const TCase& c : cases) {
    const TPrinterPaper paper = draw::PaperOfMedia(u"Name", "media", c.Width, c.Length);
    EXPECT_EQ(paper.Code, c.Code) << c.Width;
    EXPECT_EQ(paper.Width, c.W) << c.Width;
    EXPECT_EQ(paper.Height, c.H) << c.Width;
    EXPECT_EQ(paper.Media, "media");
  }
}

TEST(CupsPrinters, PapersShowCaptionsNotKeywords)
{
  // An empty caption, or one that only repeats the keyword, is replaced by a name made from the
  // keyword: custom_photo-label_100x50mm loses its first and last parts and becomes "Photo label".
  const struct {
    const char16_t* Shown;  // what CUPS gave as the caption
    const char* Media;
    int Width, Length;  // hundredths of a millimetre
    const char16_t* Name;
  } cases[] = {
      {u"A4 (borderless)", "iso_a4_210x297mm.fb", 21000, 29700, u"A4 (borderless)"},  // CUPS's own caption
      {u"iso_a4_210x297mm", "iso_a4_210x297mm", 21000, 29700, u"A4"},
      {u"", "iso_a5_148x210mm", 14800, 21000, u"A5"},
      {u"custom_photo-label_100x50mm", "custom_photo-label_100x50mm", 10000, 5000, u"Photo label"},
      {u"odd", "odd", 12345, 23456, u"Odd"},  // no self-describing keyword
  };
  for (const auto& c : cases)
    EXPECT_EQ(draw::PaperOfMedia(c.Shown, c.Media, c.Width, c.Length).Name, c.Name) << c.Media;
}

TEST(CupsPrinters, JobOptionsCarryCopiesMediaOrientationAndPages)
{
  using TOptions = std::vector<std::pair<std::string, std::string>>;
  TPrintJob job;
  job.Settings.Copies = 2;
  job.Settings.Media = "na_letter_8.5x11in";
  job.Settings.Landscape = true;
  job.PageRanges = u"3";
  // The options are compared as an ordered list, so a changed order fails as well as a changed
  // value.
  EXPECT_EQ(draw::CupsJobOptions(job), (TOptions{{"copies", "2"},
                                                  {"media", "na_letter_8.5x11in"},
                                                  {"orientation-requested", "4"},
                                                  {"page-ranges", "3"}}));
  TPrintJob plain;
  plain.Settings.Copies = 0;
  EXPECT_EQ(draw::CupsJobOptions(plain), (TOptions{{"copies", "1"}, {"orientation-requested", "3"}}))
      << "no chosen media and all pages: the printer's own; at least one copy";
}
