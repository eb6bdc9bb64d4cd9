#pragma once
// A realistic folder of messages, the same for every run of a seed: 58 % small
// plain text, 20 % text and HTML alternatives, 15 % with one to three attachments
// of 3-110 KB, 4 % with one attachment of 150-750 KB, 3 % a forwarded message, an
// inline cid image or a body in a non-UTF-8 charset; 10 % with CR LF line ends;
// two to six Received lines each. The benchmarks of the message list and the
// readers run on it. NextHtml gives the messages of the PDF benchmarks: HTML
// bodies laid out in tables with inline CSS, cid pictures and one to five pages.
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
    if (kind < 58)
      body = PlainPart(Paragraphs(1, 4));
    else if (kind < 78)
      body = Alternative();
    else if (kind < 93)
      body = Mixed(Pick(1, 3), 3 * 1024, 110 * 1024);
    else if (kind < 97)
      body = Mixed(1, 150 * 1024, 750 * 1024);
    else
      body = Unusual();
    std::string message = Header() + body;
    return Pick(0, 9) == 0 ? WithCrLf(message) : message;
  }

  // A message whose HTML body is laid out as newsletters and business mail are:
  // nested tables styled inline, a logo and one or two more pictures by cid, a
  // table of figures and pages (from one to five, at about eight paragraphs a
  // page) of text; half of them carry a plain-text alternative. pages says how
  // many pages of text were asked for.
  std::string NextHtml(int* pages = nullptr)
  {
    ++FNumber;
    const int count = Pick(1, 5);
    if (pages) *pages = count;
    const int pictures = Pick(1, 2);
    const std::string text = Paragraphs(count * 7, count * 9);
    const bool alternative = Pick(0, 1) == 1;
    const std::string b = "rel" + Id();
    std::string body = "Content-Type: multipart/related; boundary=\"" + b + "\"; type=\"" +
                       (alternative ? "multipart/alternative" : "text/html") + "\"\n\n--" + b + "\n";
    FLastHtml = StyledHtml(text, pictures);
    const std::string html = "Content-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n" +
                             QuotedPrintable(FLastHtml);
    if (alternative) {
      const std::string a = "alt" + Id();
      body += "Content-Type: multipart/alternative; boundary=\"" + a + "\"\n\n--" + a + "\n" + PlainPart(text) +
              "\n--" + a + "\n" + html + "\n--" + a + "--\n";
    } else {
      body += html;
    }
    body += "\n--" + b + "\n" + CidPicture("logo", 160, 40);
    for (int i = 1; i <= pictures; ++i) body += "\n--" + b + "\n" + CidPicture("pic" + std::to_string(i), 200, 120);
    return Header() + body + "--" + b + "--\n";
  }

  // The HTML body of the last NextHtml message, decoded.
  const std::string& LastHtml() const { return FLastHtml; }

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

  // An RGB picture of width by height pixels in PNG, shaded from hue: a
  // gradient with a band across, the deflate data kept in stored blocks.
  static std::string Png(int width, int height, std::uint8_t hue)
  {
    std::string raw;
    for (int y = 0; y < height; ++y) {
      raw += '\0';
      for (int x = 0; x < width; ++x) {
        const bool band = y > height / 3 && y < height * 2 / 3;
        raw += static_cast<char>(band ? 255 : hue);
        raw += static_cast<char>(x * 255 / width);
        raw += static_cast<char>(y * 255 / height);
      }
    }
    std::string zlib = "\x78\x01";
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
      const std::size_t size = std::min<std::size_t>(65535, raw.size() - at);
      zlib += static_cast<char>(at + size == raw.size() ? 1 : 0);
      zlib += static_cast<char>(size & 255);
      zlib += static_cast<char>(size >> 8);
      zlib += static_cast<char>(~size & 255);
      zlib += static_cast<char>((~size >> 8) & 255);
      zlib.append(raw, at, size);
    }
    std::uint32_t a = 1, b = 0;
    for (const char c : raw) {
      a = (a + static_cast<unsigned char>(c)) % 65521;
      b = (b + a) % 65521;
    }
    zlib += BigEndian((b << 16) | a);
    std::string header = BigEndian(static_cast<std::uint32_t>(width)) + BigEndian(static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", zlib) + Chunk("IEND", "");
  }

private:
  std::mt19937 FRandom;
  int FNumber = 0;
  std::string FLastHtml;

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

  std::string Id() { return std::to_string(FNumber); }

  std::string Word()
  {
    static const char* const kWords[] = {"report",   "meeting",  "budget", "project", "quarter", "review", "invoice",
                                         "update",   "schedule", "the",    "and",     "for",     "with",   "please",
                                         "attached", "draft",    "team",   "office",  "client",  "numbers"};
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
           std::to_string(Pick(1, 254)) + "])\n\tby mx.example.org with ESMTPS id " + Id() + "x" + std::to_string(i) +
           ";\n\tTue, 5 Mar 2024 14:" + std::to_string(10 + i) + ":00 +0000\n";
    h += "From: \"Sender " + Id() + "\" <sender" + Id() + "@example.com>\n";
    h += "To: Recipient <to" + std::to_string(Pick(1, 500)) + "@example.org>";
    for (int i = Pick(0, 3); i > 0; --i)
      h += ",\n\tOther " + std::to_string(i) + " <o" + std::to_string(i) + "@example.org>";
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
    return "Content-Type: multipart/alternative; boundary=\"" + b + "\"\n\n--" + b + "\n" + PlainPart(text) + "\n--" +
           b + "\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n" +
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
    static const char* const kTypes[][2] = {
        {"application/pdf", "pdf"},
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
    for (int i = 0; i < attachments; ++i)
      body += "\n--" + b + "\n" + Attachment(static_cast<std::size_t>(Pick(low, high)));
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
        return PlainPart(
            "Gr\xFC\xDF"
            "e aus K\xF6ln.\n" +
                Paragraphs(1, 2),
            "iso-8859-1");
    }
  }

  // The paragraphs of text in a centred 600 px table: a banner row with the
  // logo, the text with a picture beside every third paragraph, a table of
  // figures after the first paragraph and a footer row.
  std::string StyledHtml(const std::string& text, int pictures)
  {
    std::string html =
        "<html><head><meta charset=\"utf-8\"><style>body{margin:0;background:#eef1f4;font-family:Arial,sans-serif}"
        "td{font-size:14px;line-height:20px;color:#333333}.figures td{border-bottom:1px solid #d0d6dc;padding:4px 8px}"
        "</style></head><body>\n<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"background:#eef1f4\">"
        "<tr><td align=\"center\">\n<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" "
        "style=\"background:#ffffff;border:1px solid #d0d6dc\">\n<tr><td style=\"padding:12px "
        "16px;background:#1f4e79\">"
        "<img src=\"cid:logo-" +
        Id() +
        "\" width=\"160\" height=\"40\" alt=\"Logo\"></td></tr>\n"
        "<tr><td style=\"padding:16px 24px\"><h1 style=\"margin:0 0 12px;font-size:24px;color:#1f4e79\">" +
        Sentence() + "</h1>\n";
    int paragraph = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\n\n", start)) != std::string::npos; start = end + 2, ++paragraph) {
      const std::string p = text.substr(start, end - start);
      if (paragraph % 3 == 2) {
        const int picture = 1 + paragraph / 3 % pictures;
        html +=
            "<table cellpadding=\"0\" cellspacing=\"0\" style=\"margin:0 0 12px\"><tr><td width=\"212\" valign=\"top\">"
            "<img src=\"cid:pic" +
            std::to_string(picture) + "-" + Id() +
            "\" width=\"200\" height=\"120\" style=\"border:0;display:block\"></td><td valign=\"top\">" + p +
            "</td></tr></table>\n";
      } else {
        html += "<p style=\"margin:0 0 12px\">" + p + "</p>\n";
      }
      if (paragraph == 0) html += Figures();
    }
    return html +
           "</td></tr>\n<tr><td style=\"padding:12px 24px;background:#f6f7f9;font-size:11px;color:#777777;"
           "text-align:center\">You receive this mail as a customer of Example Ltd. <a href=\"https://example.com/u\" "
           "style=\"color:#777777\">Unsubscribe</a></td></tr>\n</table></td></tr></table></body></html>\n";
  }

  // A table of three to eight rows of figures with a heading row.
  std::string Figures()
  {
    std::string table =
        "<table class=\"figures\" width=\"100%\" cellspacing=\"0\" style=\"border-collapse:collapse;"
        "margin:0 0 12px\"><tr style=\"background:#1f4e79;color:#ffffff\"><td style=\"color:#ffffff\">"
        "Item</td><td align=\"right\" style=\"color:#ffffff\">Quantity</td><td align=\"right\" "
        "style=\"color:#ffffff\">Amount</td></tr>";
    for (int row = Pick(3, 8); row > 0; --row)
      table += "<tr><td>" + Word() + " " + Word() + "</td><td align=\"right\">" + std::to_string(Pick(1, 40)) +
               "</td><td align=\"right\">" + std::to_string(Pick(10, 9999)) + "." + std::to_string(Pick(10, 99)) +
               " EUR</td></tr>";
    return table + "</table>\n";
  }

  // A picture part of the message's related body, named by the cid name plus
  // the message number.
  std::string CidPicture(const std::string& name, int width, int height)
  {
    const std::string id = name + "-" + Id();
    return "Content-Type: image/png; name=\"" + name + ".png\"\nContent-ID: <" + id +
           ">\nContent-Disposition: inline; filename=\"" + name + ".png\"\nContent-Transfer-Encoding: base64\n\n" +
           Base64Of(Png(width, height, static_cast<std::uint8_t>(Pick(0, 255)))) + "\n";
  }

  static std::string BigEndian(std::uint32_t value)
  {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
  }

  static std::string Chunk(const std::string& type, const std::string& data)
  {
    const std::string typed = type + data;
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : typed) {
      crc ^= static_cast<unsigned char>(c);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return BigEndian(static_cast<std::uint32_t>(data.size())) + typed + BigEndian(~crc);
  }

  // bytes in base64 lines of 76 characters.
  static std::string Base64Of(const std::string& bytes)
  {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
      if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
      out += kAlphabet[group >> 18 & 63];
      out += kAlphabet[group >> 12 & 63];
      out += i + 1 < bytes.size() ? kAlphabet[group >> 6 & 63] : '=';
      out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
      if ((column += 4) == 76) {
        out += '\n';
        column = 0;
      }
    }
    return out;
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
