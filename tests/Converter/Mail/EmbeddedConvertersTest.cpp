/*
 * Pins down which files the embedded converters accept, what they report when a conversion fails
 * and what they leave behind. The extension of a file name picks a converter family, and family
 * and output format together decide whether a conversion is on offer. No conversion here succeeds,
 * so the tests look at the false result, the message, the output and the run's destination folder.
 * The last test checks the option string made from a format and a job's log settings.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Mail/EmbeddedConverters.h"
#include "support/TempFolder.h"

using namespace qvx;

namespace {

TEST(EmbeddedConverters, FamiliesByExtension)
{
  // Family -1 means that there is none. The whole text after the dot must match, in any letter
  // case: ls finds nothing although xls does, and a bare pdf has no dot and so no extension.
  const struct {
    const char16_t* Name;
    int Family;
  } families[] = {
    {u"a.pdf", 0}, {u"a.ps", 0}, {u"a.xps", 0}, {u"a.ls", -1}, {u"a.HTML", 1}, {u"a.docx", 2},
    {u"a.xls", 3}, {u"a.tsv", 4}, {u"a.json", 5}, {u"a.jpeg", 6}, {u"a.pptx", 8}, {u"a.vsdx", 9},
    {u"a.mpp", 10}, {u"a.zip", -1}, {u"a", -1}, {u"a.", -1}, {u"pdf", -1},
  };
  for (const auto& f : families) EXPECT_EQ(TEmbeddedConverters::FindFamily(f.Name), f.Family) << StringToUtf8(f.Name);

  // Having a family is not enough: pdf goes to EMF but not to XLS, and xls goes to TIFF but not to
  // EMF.
  EXPECT_TRUE(TEmbeddedConverters::CanConvert(u"a.PDF", eofPDF));
  EXPECT_TRUE(TEmbeddedConverters::CanConvert(u"a.PDF", eofEMF));
  EXPECT_FALSE(TEmbeddedConverters::CanConvert(u"a.pdf", eofXLS));
  EXPECT_FALSE(TEmbeddedConverters::CanConvert(u"a.xls", eofEMF));
  EXPECT_TRUE(TEmbeddedConverters::CanConvert(u"a.xls", eofTIFF));
  EXPECT_FALSE(TEmbeddedConverters::CanConvert(u"a.json", eofHTML));
  EXPECT_TRUE(TEmbeddedConverters::CanConvert(u"a.mpp", eofEMF));
  // Goes through the formats by number, so one added outside the range from eofHTML to eofEMF
  // would be missed.
  for (int format = eofHTML; format <= eofEMF; ++format) {
    EXPECT_FALSE(TEmbeddedConverters::CanConvert(u"a", TOutputFormat(format)));
    EXPECT_FALSE(TEmbeddedConverters::CanConvert(u"a.zip", TOutputFormat(format)));
  }
}

bool Convert(const String& name, TStream& in, TOutputFormat format, String& message, TMemoryStream* out = nullptr)
{
  // Takes the output when the caller does not ask for it, so OutStream is never null.
  TMemoryStream sink;
  TConverterParameters parameters;
  parameters.FileName = name;
  parameters.InStream = &in;
  parameters.OutStream = out ? out : &sink;
  parameters.ConvertType = format;
  return TEmbeddedConverters::Convert(parameters, message);
}

TEST(EmbeddedConverters, NoFamilyConvertsAndSaysWhyWhenItHasNone)
{
  // Empty data is reported ahead of an unknown format: a.abc gets the size message when it is
  // empty and the format message when it holds data.
  const struct {
    const char16_t* Name;
    std::string Data;
    TOutputFormat Format;
    const char16_t* Message;
  } cases[] = {
    {u"a.abc", "data", eofPDF, u"File format not supported"},
    {u"a", "data", eofPDF, u"File format not supported"},
    {u"a.pdf", "", eofPDF, u"The file a.pdf can't be processed, its original file size is 0kb."},
    {u"a.abc", "", eofPDF, u"The file a.abc can't be processed, its original file size is 0kb."},
    {u"a.docx", "data", eofPDF, u""},   // a family that cannot convert says nothing
    {u"a.xlsx", "data", eofEMF, u""},   // turned into PDF, which fails without rendering
  };
  for (const auto& c : cases) {
    TMemoryStream in(c.Data);
    // Starts with a leftover text, so the cases that expect an empty message prove that the call
    // clears it.
    String message = u"old";
    EXPECT_FALSE(Convert(c.Name, in, c.Format, message)) << StringToUtf8(c.Name);
    EXPECT_EQ(message, c.Message) << StringToUtf8(c.Name);
  }
}

TEST(EmbeddedConverters, APDFAskedForAsEMFIsCopiedButNotRendered)
{
  TMemoryStream in(std::string("%PDF-1.4 ..."));
  TMemoryStream out;
  String message;
  EXPECT_FALSE(Convert(u"a.pdf", in, eofEMF, message, &out));
  EXPECT_EQ(message, u"");
  // The bytes have reached the output although the call failed, so a false result does not mean an
  // empty stream.
  EXPECT_EQ(out.Data(), "%PDF-1.4 ...");
}

// A stream that moves the run's destination folder, as a converter would, and then fails.
class TFailingStream final : public TMemoryStream {
public:
  TFailingStream(bool ours) : TMemoryStream(std::string("data")), FOurs(ours) {}
  std::size_t Read(void*, std::size_t) override
  {
    // Set before the throw, so the folder is already wrong when the exception leaves.
    LastDestinationFolder = u"/elsewhere/";
    // The library's own Exception ends up as a false result with its text as the message, while
    // the other kind passes through to the caller.
    if (FOurs) throw Exception(u"read failed");
    throw std::runtime_error("not ours");
  }

private:
  bool FOurs;
};

TEST(EmbeddedConverters, TheDestinationFolderComesBackAfterAnException)
{
  LastDestinationFolder = u"/out/";
  String message;
  TFailingStream ours(true);
  // A PDF asked for as EMF is copied first, so the stream is sure to be read and gets its chance
  // to throw.
  EXPECT_FALSE(Convert(u"a.pdf", ours, eofEMF, message));
  EXPECT_EQ(message, u"read failed");
  EXPECT_EQ(LastDestinationFolder, u"/out/");
  TFailingStream foreign(false);
  EXPECT_THROW(Convert(u"a.pdf", foreign, eofEMF, message), std::runtime_error);
  // The folder has to be put back when an exception leaves the call too, not just when the call
  // returns.
  EXPECT_EQ(LastDestinationFolder, u"/out/");
}

TEST(EmbeddedConverters, FilesAreOpenedForTheCall)
{
  qvx::testing::TempFolder dir;
  const String source = dir.File(u"a.abc", u"data");
  String message;
  EXPECT_FALSE(TEmbeddedConverters::Convert(source, dir / u"out.pdf", nullptr, eofPDF, message));
  EXPECT_EQ(message, u"File format not supported");
  // The output file exists although the format was refused, so callers have to expect one after a
  // failure.
  EXPECT_TRUE(FileExists(dir / u"out.pdf"));
  // A source that cannot be opened raises, unlike an unsupported one, which gives false and a
  // message.
  EXPECT_THROW(TEmbeddedConverters::Convert(dir / u"missing.pdf", dir / u"out2.pdf", nullptr, eofPDF, message),
               Exception);
}

TEST(EmbeddedConverters, ParamsNameTheFormatAndTheLog)
{
  EXPECT_EQ(TEmbeddedConverters::Params(nullptr, eofDOC), u"-c docx");
  EXPECT_EQ(TEmbeddedConverters::Params(nullptr, eofTIFF), u"-c TIFF");
  // A format with no option of its own gives an empty string, not a -c without a value.
  EXPECT_EQ(TEmbeddedConverters::Params(nullptr, eofXLS), u"");
  qvx::testing::TempFolder dir;
  TCustomProperties job;
  EXPECT_EQ(TEmbeddedConverters::Params(&job, eofPDF), u"-c pdf");
  // The blank in the name is there to show that the path arrives in quotes.
  job.SetLogFileName(dir / u"my log.txt");
  EXPECT_EQ(TEmbeddedConverters::Params(&job, eofPDF),
            u"-c pdf -logmode a -log \"" + (dir / u"my log.txt") + u"\" -verbosity error");
  job.SetLogVerbosity(lvDetail);
  EXPECT_EQ(TEmbeddedConverters::Params(&job, eofEMF),
            u"-c emf -logmode a -log \"" + (dir / u"my log.txt") + u"\" -verbosity detail");
  job.SetLogFileName(u"");
}

}  // namespace
