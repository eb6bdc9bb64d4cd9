// The message pages of the mail corpus (tests/fixtures/mail/corpus), composed
// 20 times as the HTML output task does: every header field, the attachment
// rows and the pictures. Reported: pages per second.
#include <benchmark/benchmark.h>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailUnits.h"

using namespace qvx;

namespace {

constexpr int kRounds = 20;

void BM_ComposeCorpusPages(benchmark::State& state)
{
  InitMailUnits();
  TStringList files;
  EnumFolderFiles(Utf8ToString(QVX_BENCH_FIXTURES "/mail/corpus"), files, false, u"", u"eml", false);
  std::vector<IMailMessagePtr> messages;
  for (const String& file : files)
    if (IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(file, true)))
      messages.push_back(std::move(msg));
  TMailProperties job;
  job.SetConvertType(mctHTML);
  job.Fields = ~0u & ~Bit(mitDateUTC);
  job.SetAttach(Bit(aotInfo) | Bit(aotSave) | Bit(aotEmbedImages));
  job.FormatOptions = Bit(fotHTMLEmbedImages);
  std::int64_t pages = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      for (const IMailMessagePtr& msg : messages) {
        TMailHTMLTask task(job);
        task.SetMsg(msg);
        task.GatherAttachments();
        benchmark::DoNotOptimize(task.BuildPage());
        ++pages;
      }
    }
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ComposeCorpusPages)->Unit(benchmark::kMillisecond)->Iterations(1);
