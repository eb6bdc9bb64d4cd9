#pragma once
// A realistic folder of messages, the same for every run of a seed: 58 % small
// plain text, 20 % text and HTML alternatives, 15 % with one to three attachments
// of 3-110 KB, 4 % with one attachment of 150-750 KB, 3 % a forwarded message, an
// inline cid image or a body in a non-UTF-8 charset; 10 % with CR LF line ends;
// two to six Received lines each. The benchmarks of the message list and the
// readers run on it.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qvx::bench {

class TRealisticMail {
public:
  explicit TRealisticMail(unsigned seed) : FRandom(seed) {}

  // The next message, with LF line ends or, one time in ten, CR LF.
  std::string Next()
  {
    ++FNumber;
    const int kind = Pick(0, 99);
    std::string body;
    if (kind < 58) body = PlainPart(Paragraphs(1, 4));
    else if (kind < 78) body = Alternative();
    else if (kind < 93) body = Mixed(Pick(1, 3), 3 * 1024, 110 * 1024);
    else if (kind < 97) body = Mixed(1, 150 * 1024, 750 * 1024);
    else body = Unusual();
    std::string message = Header() + body;
    return Pick(0, 9) == 0 ? WithCrLf(message) : message;
  }

  // count messages written as m00000.eml, m00001.eml, ... into folder (made if missing).
  static std::uint64_t WriteFolder(const std::filesystem::path& folder, int count, unsigned seed)
  {
    std::filesystem::create_directories(folder);
    TRealisticMail mail(seed);
    std::uint64_t bytes = 0;
    for (int i = 0; i < count; ++i) {
      const std::string message = mail.Next();
      char name[32];
      std::snprintf(name, sizeof name, "m%05d.eml", i);
      std::ofstream(folder / name, std::ios::binary) << message;
      bytes += message.size();
    }
    return bytes;
  }

  // The folder of kRealisticCount messages of seed 1, written once per process into a
  // temporary folder that goes with the process.
  static const std::filesystem::path& Folder()
  {
    struct TFolder {
      std::filesystem::path Path;
      std::uint64_t Bytes = 0;
      TFolder()
      {
        char pattern[] = "/tmp/qvx-mail-XXXXXX";
        Path = mkdtemp(pattern);
        Bytes = WriteFolder(Path, kRealisticCount, 1);
      }
      ~TFolder() { std::filesystem::remove_all(Path); }
    };
    static const TFolder folder;
    return folder.Path;
  }

  // Every file of Folder(), in name order.
  static std::vector<std::filesystem::path> Files()
  {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  static constexpr int kRealisticCount = 10000;

private:
  std::mt19937 FRandom;
  int FNumber = 0;

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

  std::string Id() { return std::to_string(FNumber); }

  std::string Word()
  {
    static const char* const kWords[] = {"report", "meeting", "budget", "project", "quarter", "review", "invoice",
                                         "update", "schedule", "the",   "and",     "for",    "with",    "please",
                                         "attached", "draft", "team",  "office",  "client", "numbers"};
    return kWords[Pick(0, static_cast<int>(std::size(kWords)) - 1)];
  }

  std::string Sentence()
  {
    std::string s = Word();
    s[0] = static_cast<char>(s[0] - 'a' + 'A');
    for (int i = Pick(5, 14); i > 0; --i) s += " " + Word();
    return s + ".";
  }

  // Paragraphs of sentences wrapped at about 72 characters.
  std::string Paragraphs(int low, int high)
  {
    std::string text;
    for (int p = Pick(low, high); p > 0; --p) {
      std::string line;
      for (int s = Pick(2, 6); s > 0; --s) {
        const std::string sentence = Sentence();
        if (line.size() + sentence.size() > 72) {
          text += line + "\n";
          line.clear();
        }
        line += (line.empty() ? "" : " ") + sentence;
      }
      text += line + "\n\n";
    }
    return text;
  }

  std::string Header()
  {
    std::string h;
    for (int i = Pick(2, 6); i > 0; --i)
      h += "Received: from relay" + std::to_string(Pick(1, 99)) + ".example.net ([198.51.100." +
           std::to_string(Pick(1, 254)) + "])\n\tby mx.example.org with ESMTPS id " + Id() + "x" +
           std::to_string(i) + ";\n\tTue, 5 Mar 2024 14:" + std::to_string(10 + i) + ":00 +0000\n";
    h += "From: \"Sender " + Id() + "\" <sender" + Id() + "@example.com>\n";
    h += "To: Recipient <to" + std::to_string(Pick(1, 500)) + "@example.org>";
    for (int i = Pick(0, 3); i > 0; --i) h += ",\n\tOther " + std::to_string(i) + " <o" + std::to_string(i) + "@example.org>";
    h += "\n";
    if (Pick(0, 3) == 0) h += "Cc: copy@example.org\n";
    h += "Subject: " + Sentence() + " " + Id() + "\n";
    h += "Date: Tue, " + std::to_string(Pick(1, 28)) + " Mar 2024 " + std::to_string(Pick(10, 23)) + ":30:00 +0100\n";
    h += "Message-ID: <" + Id() + "." + std::to_string(Pick(1000, 9999)) + "@example.com>\n";
    h += "MIME-Version: 1.0\n";
    return h;
  }

  static std::string PlainPart(const std::string& text, const std::string& charset = "utf-8")
  {
    return "Content-Type: text/plain; charset=" + charset + "\nContent-Transfer-Encoding: 8bit\n\n" + text;
  }

  static std::string Html(const std::string& text)
  {
    std::string html = "<html><body>";
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\n\n", start)) != std::string::npos; start = end + 2)
      html += "<p>" + text.substr(start, end - start) + "</p>\n";
    return html + "</body></html>\n";
  }

  static std::string QuotedPrintable(const std::string& text)
  {
    std::string out;
    std::size_t column = 0;
    for (const char c : text) {
      if (c == '\n') {
        out += '\n';
        column = 0;
        continue;
      }
      if (column >= 72) {
        out += "=\n";
        column = 0;
      }
      if (c == '=' || static_cast<unsigned char>(c) > 126) {
        static const char kHex[] = "0123456789ABCDEF";
        out += '=';
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
        column += 3;
      } else {
        out += c;
        ++column;
      }
    }
    return out;
  }

  std::string Alternative()
  {
    const std::string text = Paragraphs(2, 6);
    const std::string b = "alt" + Id();
    return "Content-Type: multipart/alternative; boundary=\"" + b + "\"\n\n--" + b + "\n" + PlainPart(text) + "\n--" + b +
           "\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n" +
           QuotedPrintable(Html(text)) + "\n--" + b + "--\n";
  }

  std::string Base64(std::size_t size)
  {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    const std::size_t chars = (size + 2) / 3 * 4;
    out.reserve(chars + chars / 76 + 1);
    for (std::size_t i = 0; i < chars; ++i) {
      out += kAlphabet[FRandom() & 63];
      if (i % 76 == 75) out += '\n';
    }
    return out + "\n";
  }

  std::string Attachment(std::size_t size)
  {
    static const char* const kTypes[][2] = {{"application/pdf", "pdf"},
                                            {"image/jpeg", "jpg"},
                                            {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
                                            {"application/zip", "zip"}};
    const auto& type = kTypes[Pick(0, 3)];
    const std::string name = Word() + "-" + Id() + "." + type[1];
    return std::string("Content-Type: ") + type[0] + "; name=\"" + name +
           "\"\nContent-Disposition: attachment; filename=\"" + name + "\"\nContent-Transfer-Encoding: base64\n\n" +
           Base64(size);
  }

  std::string Mixed(int attachments, int low, int high)
  {
    const std::string b = "mix" + Id();
    std::string body = "Content-Type: multipart/mixed; boundary=\"" + b + "\"\n\n--" + b + "\n" +
                       (Pick(0, 1) ? PlainPart(Paragraphs(1, 3)) : Alternative());
    for (int i = 0; i < attachments; ++i) body += "\n--" + b + "\n" + Attachment(static_cast<std::size_t>(Pick(low, high)));
    return body + "--" + b + "--\n";
  }

  // A forwarded message, an HTML body with an inline cid image, or Latin-1 text.
  std::string Unusual()
  {
    const std::string b = "rel" + Id();
    switch (Pick(0, 2)) {
      case 0:
        return "Content-Type: multipart/mixed; boundary=\"" + b + "\"\n\n--" + b + "\n" + PlainPart("See below.\n") +
               "\n--" + b + "\nContent-Type: message/rfc822\n\n" + Header() + PlainPart(Paragraphs(1, 3)) + "\n--" + b +
               "--\n";
      case 1:
        return "Content-Type: multipart/related; boundary=\"" + b + "\"\n\n--" + b +
               "\nContent-Type: text/html; charset=utf-8\n\n<p>" + Sentence() + "</p><img src=\"cid:logo" + Id() +
               "\">\n\n--" + b + "\nContent-Type: image/png\nContent-ID: <logo" + Id() +
               ">\nContent-Transfer-Encoding: base64\n\n" + Base64(static_cast<std::size_t>(Pick(2000, 20000))) + "--" +
               b + "--\n";
      default:
        return PlainPart("Gr\xFC\xDF" "e aus K\xF6ln.\n" + Paragraphs(1, 2), "iso-8859-1");
    }
  }

  static std::string WithCrLf(const std::string& text)
  {
    std::string out;
    out.reserve(text.size() + text.size() / 40);
    for (const char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
};

}  // namespace qvx::bench
