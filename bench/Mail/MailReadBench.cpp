// Reading messages of a realistic folder of 10,000 (RealisticMail.h): the header
// fields of every file as the message list reads them, and the full read of every
// file through the reader dispatcher; and one message whose attachment grows, to
// show that reading is linear in the input size.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailSender.h"
#include "Converter/Mail/mime/mpCodec.h"
#include "Mail/RealisticMail.h"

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

const std::vector<String>& RealisticFiles()
{
  static const std::vector<String> files = [] {
    std::vector<String> names;
    for (const auto& path : bench::TRealisticMail::Files()) names.push_back(Utf8ToString(path.string()));
    return names;
  }();
  return files;
}

std::int64_t FolderBytes()
{
  std::int64_t total = 0;
  for (const auto& path : bench::TRealisticMail::Files()) total += static_cast<std::int64_t>(std::filesystem::file_size(path));
  return total;
}

void Report(benchmark::State& state, std::int64_t bytes, std::size_t count)
{
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["messages/s"] =
    benchmark::Counter(static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
}

// The header fields of every message, as the message list reads them: the
// header block only, and the sender IP from the Received lines.
void BM_HeaderFields10000(benchmark::State& state)
{
  const auto& files = RealisticFiles();
  for (auto _ : state) {
    for (const String& file : files) {
      TMpMailMessage msg;
      msg.LoadHeader(file);
      benchmark::DoNotOptimize(msg.Subject);
      benchmark::DoNotOptimize(FindSenderIP(msg));
    }
  }
  Report(state, FolderBytes(), files.size());
}
BENCHMARK(BM_HeaderFields10000)->Unit(benchmark::kMillisecond);

// Every message read whole through the reader dispatcher: both bodies and the
// data of every attachment.
void BM_ReadFull10000(benchmark::State& state)
{
  const auto& files = RealisticFiles();
  for (auto _ : state) {
    for (const String& file : files) {
      const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(file, true));
      benchmark::DoNotOptimize(msg->Subject());
      benchmark::DoNotOptimize(msg->Body(mbtText));
      benchmark::DoNotOptimize(msg->Body(mbtHTML));
      const auto attaches = msg->Attaches();
      for (int i = 0; i < attaches->Count(); ++i) benchmark::DoNotOptimize(attaches->GetAttach(i)->Content()->ReadRest());
    }
  }
  Report(state, FolderBytes(), files.size());
}
BENCHMARK(BM_ReadFull10000)->Unit(benchmark::kMillisecond);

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
