// The reader against python3's email package (policy=default): the corpus and
// what the package reads from it are made by tests/fixtures/mail/make_reader_fixtures.py.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "Common/xUnicode.h"
#include "PythonEmailSupport.h"
#include "Converter/Mail/FileMailMsg.h"

namespace qvx {
namespace {

const std::string kCorpus = QVX_FIXTURES "/mail/corpus/";

// Where this reader deliberately reads a message otherwise than the package:
// message file, field, what this reader gives instead, and why.
struct TKnownDifference {
  const char* File;
  const char* Field;
  const char* Ours;
};
const TKnownDifference kKnownDifferences[] = {
  // An attachment name without extension gets the default extension of its
  // content type (text/plain: ".txt"); the name keeps its folders for display.
  {"17-path-name.eml", "attach",
   "../../etc/passwd.txt\t7cf1f940025c27c78e5e4a707519f0e06178702e6dc16722f3d48e13f5e60d9e"},
};

using TFields = std::multimap<std::string, std::string>;

// file name -> field -> values (attachments: "name\thash", in order).
std::vector<std::pair<std::string, TFields>> ReadExpected()
{
  std::ifstream in(kCorpus + "expected.txt");
  std::vector<std::pair<std::string, TFields>> files;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab);
    const std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    if (key == "file") {
      files.emplace_back(value, TFields());
    } else if (!files.empty()) {
      files.back().second.emplace(key, key == "attach" ? value : testing::UnescapeField(value));
    }
  }
  return files;
}

std::string Addresses(const IMailRecipientListPtr& list)
{
  std::string text;
  for (const IMailRecipientPtr& recipient : *list) text += (text.empty() ? "" : ",") + StringToUtf8(recipient->EMail());
  return text;
}

TFields ReadOurs(const std::string& file)
{
  const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(Utf8ToString(kCorpus + file), true));
  TFields ours;
  ours.emplace("subject", StringToUtf8(msg->Subject()));
  ours.emplace("from", StringToUtf8(msg->Sender()->EMail()));
  ours.emplace("to", Addresses(msg->Recipients(mrtTo)));
  ours.emplace("cc", Addresses(msg->Recipients(mrtCC)));
  const TDateTime date = msg->Date(mdClientSubmit);
  ours.emplace("date", date == 0 ? std::string() : std::to_string(DateTimeToUnix(LocalToUtc(date))));
  ours.emplace("text", msg->Body(mbtText).empty() ? "0" : "1");
  ours.emplace("html", msg->Body(mbtHTML).empty() ? "0" : "1");
  for (const IMailAttachPtr& attach : *msg->Attaches()) {
    TStream* content = attach->Content();
    ours.emplace("attach", StringToUtf8(attach->FileName()) + "\t" + testing::Sha256(content ? content->ReadRest() : ""));
  }
  return ours;
}

std::vector<std::string> ValuesOf(const TFields& fields, const std::string& key)
{
  std::vector<std::string> values;
  for (auto [it, end] = fields.equal_range(key); it != end; ++it) values.push_back(it->second);
  return values;
}

const TKnownDifference* KnownDifference(const std::string& file, const std::string& field)
{
  for (const TKnownDifference& known : kKnownDifferences) {
    if (file == known.File && field == known.Field) return &known;
  }
  return nullptr;
}

TEST(MailCorpus, AgreesWithPythonsEmailPackage)
{
  const auto files = ReadExpected();
  ASSERT_GE(files.size(), 30u);
  for (const auto& [file, expected] : files) {
    const TFields ours = ReadOurs(file);
    for (const char* field : {"subject", "from", "to", "cc", "date", "text", "html", "attach"}) {
      std::vector<std::string> want = ValuesOf(expected, field);
      const std::vector<std::string> got = ValuesOf(ours, field);
      if (const TKnownDifference* known = KnownDifference(file, field)) want = {known->Ours};
      EXPECT_EQ(got, want) << file << " " << field;
    }
  }
}

}  // namespace
}  // namespace qvx
