// The command line of the mail outputs: "-c" picks the output of a mail job
// of its own, with the PDF font embedding and the attachment options.
#include "Converter/Mail/MailCommandKeys.h"

#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/EMLProp.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailUnits.h"
#include "support/TempFolder.h"

namespace qvx {
namespace {

TEST(MailCommandKeys, TheOutputTypeKeySendsTheLineToTheMailJob)
{
  const struct {
    TStringList Args;
    bool Mail;
  } cases[] = {
      {{u"nestwick", u"/in", u"/out/", u"-c", u"pdf"}, true},
      {{u"nestwick", u"/in", u"/out/", u"-C", u"eml"}, true},
      {{u"nestwick", u"/in", u"/out/", u"-fo"}, false},
      {{u"nestwick", u"/in/-c"}, false},
      // The help lists the mail keys; combining needs their output type.
      {{u"nestwick", u"-help"}, true},
      {{u"nestwick", u"/in", u"/out/all.pdf", u"-combine"}, true},
      {{u"-c"}, false},  // the program's own name
      {{}, false},
  };
  for (const auto& c : cases) {
    String line;
    for (const String& arg : c.Args) line += arg + u" ";
    EXPECT_EQ(TMailCommandKeys::AskedFor(c.Args), c.Mail) << StringToUtf8(line);
  }
}

TEST(MailCommandKeys, KeysSetTheOutputTheFontEmbeddingAndTheAttachmentOptions)
{
  InitMailUnits();
  RegisterMailHTMLTask();
  RegisterMailEMLTask();
  const testing::TempFolder dir;
  const String source = dir.File(u"a.eml", u"Subject: a\r\n\r\nbody\r\n");
  const struct {
    TStringList Keys;
    TMailConvertType Type;
    TPDFFontEmbedding Embedding;
    TAttachOptions Attach;
  } cases[] = {
      // The viewer's scheme converts no attachments: the job saves them instead,
      // and a web page gets the files it links written beside it.
      {{u"-c", u"html"},
       mctHTML,
       feNone,
       Bit(aotSave) | Bit(aotInfo) | Bit(aotFitImages) | Bit(aotSeparateDocuments) | Bit(aotSeparateMsg)},
      {{u"-c", u"eml", u"-fontembedding", u"full"}, mctEML, feFull, Bit(aotSave) | Bit(aotInfo) | Bit(aotFitImages)},
      // The attachment list has its own switch; embedding saves the files it embeds.
      {{u"-fontembedding", u"subset", u"-c", u"html", u"-attach", u"aotSave,aotSeparateDocuments"},
       mctHTML,
       feSubset,
       Bit(aotSave) | Bit(aotInfo) | Bit(aotSeparateDocuments) | Bit(aotSeparateMsg)},
      {{u"-c", u"pdf", u"-attach", u"aotAttachPDF"}, mctPDF, feNone, Bit(aotSave) | Bit(aotAttachPDF) | Bit(aotInfo)},
      {{u"-c", u"pdf", u"-attachinfo:off", u"-attach", u"aotAttachPDF"}, mctPDF, feNone,
       Bit(aotSave) | Bit(aotAttachPDF)},
      {{u"-c", u"pdf", u"-attach", u"aotConvertDocuments", u"-attachinfo:off"}, mctPDF, feNone,
       Bit(aotConvertDocuments)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Keys[1]));
    TMailCommandKeys keys;
    TStringList args{u"nestwick", source, dir / u"out/"};
    args.insert(args.end(), c.Keys.begin(), c.Keys.end());
    keys.ProcessArguments(args);
    auto& job = dynamic_cast<TEMLProperties&>(*keys.GetProperties());
    EXPECT_EQ(job.ConvertType(), c.Type);
    EXPECT_EQ(job.PDF().FontEmbedding, c.Embedding);
    EXPECT_EQ(job.Attach(), c.Attach);
    // Its pictures go inside the page unless the run writes them beside it.
    EXPECT_EQ(job.List().Count(), 1);
  }
  // The viewer's own converts and full enumeration names are no mail outputs.
  for (const char16_t* type : {u"copy", u"mctHTML"}) {
    TMailCommandKeys keys;
    EXPECT_THROW(keys.ProcessArguments({u"nestwick", source, dir / u"out/", u"-c", type}), Exception)
        << StringToUtf8(type);
  }
}

TEST(MailCommandKeys, CombineWithoutAnOutputTypeIsRefused)
{
  InitMailUnits();
  const testing::TempFolder dir;
  const String source = dir.File(u"a.eml", u"Subject: a\r\n\r\nbody\r\n");
  for (const char16_t* combine : {u"-combine", u"-combine:on"}) {
    TMailCommandKeys keys;
    try {
      keys.ProcessArguments({u"nestwick", source, dir / u"all.pdf", combine});
      ADD_FAILURE() << StringToUtf8(combine);
    } catch (const EInvalidParam& e) {
      EXPECT_EQ(e.Message(), u"-combine needs an output type given with -c (-c pdf)");
    }
  }
  TMailCommandKeys keys;
  EXPECT_NO_THROW(keys.ProcessArguments({u"nestwick", source, dir / u"out/", u"-combine:off"}));
  EXPECT_FALSE(FileOrFolderExists(dir / u"all.pdf"));
}

TEST(MailCommandKeys, CombineWithoutAPDFOutputIsRefusedAndWritesNothing)
{
  InitMailUnits();
  RegisterMailHTMLTask();
  RegisterMailEMLTask();
  const testing::TempFolder dir;
  const TStringList sources{dir.File(u"a.eml", u"Subject: a\r\n\r\nbody\r\n"),
                            dir.File(u"b.eml", u"Subject: b\r\n\r\nbody\r\n")};
  // Both messages into one file of the type.
  const auto combine = [&](TMailCommandKeys& Keys, const char16_t* Type) {
    TStringList args{u"nestwick"};
    args.insert(args.end(), sources.begin(), sources.end());
    args.insert(args.end(), {dir / u"all.pdf", u"-c", Type, u"-combine"});
    Keys.ProcessArguments(args);
  };
  for (const char16_t* type : {u"html", u"eml"}) {
    TMailCommandKeys keys;
    try {
      combine(keys, type);
      ADD_FAILURE() << StringToUtf8(type);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"-combine needs a PDF output type (-c pdf or -c pdfa)");
    }
    EXPECT_FALSE(FileOrFolderExists(dir / u"all.pdf")) << StringToUtf8(type);
  }
  for (const char16_t* type : {u"pdf", u"pdfa"}) {
    TMailCommandKeys keys;
    EXPECT_NO_THROW(combine(keys, type)) << StringToUtf8(type);
    EXPECT_TRUE(keys.GetProperties()->CombineFiles());
  }
}

}  // namespace
}  // namespace qvx
