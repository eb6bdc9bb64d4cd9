// Reading messages: the headers of 10,000 generated messages (as the message
// list reads them: the first 2,000 lines, header only, sender IP), the full read
// of 1,000 through the reader dispatcher, and one message whose attachment
// grows, to show that reading is linear in the input size.
#include <benchmark/benchmark.h>

#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailSender.h"
#include "Converter/Mail/MailStringList.h"
#include "Converter/Mail/mime/mpCodec.h"

using namespace qvx;

namespace {

RawByteString Base64Lines(std::size_t size, unsigned seed)
{
  RawByteString bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7) & 0xFF);
  TMemoryStream source(bytes);
  TRawLines lines;
  EncodeTransfer(source, cmBase64, 76, lines);
  RawByteString text;
  for (const RawByteString& line : lines) text += line + "\r\n";
  return text;
}

// A multipart message with text, HTML and an attachment of attachSize bytes.
RawByteString Message(int n, std::size_t attachSize)
{
  const std::string id = std::to_string(n);
  return "Received: from relay" + id + ".example.org [198.51.100." + std::to_string(n % 250) + "] by mx\r\n"
         "Received: from client.example.org [203.0.113." + std::to_string(n % 200) + "] by relay\r\n"
         "From: \"Sender " + id + "\" <sender" + id + "@example.org>\r\n"
         "To: Bob <bob@example.org>, carol@example.org\r\n"
         "Subject: =?utf-8?B?w4RwZmVs?= report " + id + "\r\n"
         "Date: Mon, 03 Jun 2024 09:15:00 +0200\r\n"
         "Message-ID: <" + id + "@example.org>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
         "--outer\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n"
         "--inner\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "Hello =C3=A9 number " + id + "\r\n"
         "--inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Hello \xC3\xA9 number " + id + "</p>\r\n"
         "--inner--\r\n"
         "--outer\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"r" + id + ".pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(attachSize, static_cast<unsigned>(n)) +
         "--outer--\r\n";
}

const std::vector<RawByteString>& Messages(std::size_t count)
{
  static std::vector<RawByteString> messages;
  while (messages.size() < count) {
    const int n = static_cast<int>(messages.size());
    messages.push_back(Message(n, 2000 + static_cast<std::size_t>(n % 7) * 3000));
  }
  return messages;
}

std::int64_t TotalBytes(const std::vector<RawByteString>& messages, std::size_t count)
{
  std::int64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += static_cast<std::int64_t>(messages[i].size());
  return total;
}

void BM_ReadHeaders10000(benchmark::State& state)
{
  constexpr std::size_t kCount = 10000;
  const auto& messages = Messages(kCount);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      TMemoryStream stream(messages[i]);
      TMailStringList lines;
      lines.LoadFromStream(stream, 2000);
      TMpMailMessage msg;
      msg.SetHeaderSource(lines.Lines());
      benchmark::DoNotOptimize(FindSenderIP(msg));
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(messages, kCount));
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kCount),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadHeaders10000)->Unit(benchmark::kMillisecond);

void BM_ReadFull1000(benchmark::State& state)
{
  constexpr std::size_t kCount = 1000;
  const auto& messages = Messages(kCount);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      TMemoryStream stream(messages[i]);
      const IMailMessagePtr msg = RequestStreamMessageReader(stream, 0);
      benchmark::DoNotOptimize(msg->Subject());
      benchmark::DoNotOptimize(msg->Body(mbtHTML));
      benchmark::DoNotOptimize(msg->Attaches()->Count());
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(messages, kCount));
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kCount),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadFull1000)->Unit(benchmark::kMillisecond);

// One message whose attachment has state.range(0) bytes.
void BM_ReadBySize(benchmark::State& state)
{
  const RawByteString message = Message(1, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TMemoryStream stream(message);
    const IMailMessagePtr msg = RequestStreamMessageReader(stream, 0);
    benchmark::DoNotOptimize(msg->Attaches()->GetAttach(0)->Content());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
  state.SetComplexityN(static_cast<std::int64_t>(message.size()));
}
BENCHMARK(BM_ReadBySize)->RangeMultiplier(4)->Range(1 << 14, 1 << 23)->Complexity(benchmark::oN)
  ->Unit(benchmark::kMillisecond);

}  // namespace
