// The document as HTML: its outer and formatted HTML, files and streams in
// four encodings, and a copy with local files of its linked style sheets and
// images.
#include <set>

#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/base/htTextUtils.h"
#include "html/layout/htDocument.h"

namespace html {

namespace {

constexpr std::string_view kUTF8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUTF16Mark = "\xFF\xFE";

// The code page an ANSI save writes: its own, else the fallback code page.
int AnsiCodePage(int CodePage) { return CodePage != 0 ? CodePage : qvx::FallbackCodePage(); }

// The charset a content-type meta declares for the encoding.
String DeclaredCharset(THtmlEncoding Encoding, int CodePage)
{
  switch (Encoding) {
    case heUTF8:
      return u"utf-8";
    case heUTF16:
      return u"utf-16";
    case heANSI: {
      const int CP = AnsiCodePage(CodePage);
      const std::string Name = qvx::CodePageToCharset(CP);
      return Name.empty() ? u"windows-" + qvx::IntToStr(CP) : qvx::Utf8ToString(Name);
    }
    default:
      return {};
  }
}

// Sets the document's declared encoding for one save and restores it
// afterwards, also when the save fails.
class TSaveEncoding {
public:
  TSaveEncoding(THtDocument& D, THtmlEncoding Encoding, int CodePage)
      : FD(D), FEncoding(D.Encoding), FCodePage(D.Codepage)
  {
    D.Encoding = Encoding;
    D.Codepage = CodePage;
  }
  ~TSaveEncoding()
  {
    FD.Encoding = FEncoding;
    FD.Codepage = FCodePage;
  }
  TSaveEncoding(const TSaveEncoding&) = delete;
  TSaveEncoding& operator=(const TSaveEncoding&) = delete;

private:
  THtDocument& FD;
  THtmlEncoding FEncoding;
  int FCodePage;
};

RawByteString UTF16LE(StringView Text)
{
  RawByteString Bytes;
  Bytes.reserve(Text.size() * 2);
  for (const char16_t C : Text) {
    Bytes += static_cast<char>(C & 0xFF);
    Bytes += static_cast<char>(C >> 8);
  }
  return Bytes;
}

// The name of a local copy: the address without leading slashes and query,
// with the characters that would leave the folder or confuse an address
// replaced. Control characters are replaced too, and a name of dots only
// (which would name a folder) counts as empty: the element's number.
String LocalName(StringView Ref, int Number)
{
  while (!Ref.empty() && Ref.front() == u'/') Ref.remove_prefix(1);
  Ref = Ref.substr(0, Ref.find(u'?'));
  String Name(Ref);
  for (char16_t& C : Name)
    if (C < u' ' || StringView(u"*/\\?#%$").find(C) != StringView::npos) C = u'_';
  if (Name.find_first_not_of(u'.') == String::npos) Name = qvx::IntToStr(Number);
  return Name;
}

// Name, or when the save has written a file of that name already, the name
// with the element's number before its extension (and a counter while that
// is taken as well).
String UnusedName(const String& Name, int Number, const std::set<String>& Used)
{
  if (!Used.contains(Name)) return Name;
  const std::size_t Dot = Name.rfind(u'.');
  const bool HasExt = Dot != String::npos && Dot > 0;
  const String Stem = HasExt ? Name.substr(0, Dot) : Name;
  const String Ext = HasExt ? Name.substr(Dot) : String();
  String Candidate = Stem + u"_" + qvx::IntToStr(Number) + Ext;
  for (int i = 2; Used.contains(Candidate); ++i)
    Candidate = Stem + u"_" + qvx::IntToStr(Number) + u"_" + qvx::IntToStr(i) + Ext;
  return Candidate;
}

// The local copies of one save: the folder, made on first use, and the names taken.
class TLocalCopies {
public:
  explicit TLocalCopies(const String& FileName)
      : FFolder(FileName + u".files"), FPrefix(qvx::ExtractFileNameAny(FileName) + u".files/")
  {
  }

  // Writes the copy of Ref and answers the reference to it.
  String Write(StringView Ref, int Number, std::string_view Bytes)
  {
    const String Name = UnusedName(LocalName(Ref, Number), Number, FUsed);
    if (!qvx::ForceFolder(FFolder)) throw qvx::EFCreateError(u"Cannot create folder " + FFolder);
    SaveRawStringToFile(Bytes, FFolder + u"/" + Name);
    FUsed.insert(Name);
    return FPrefix + Name;
  }

private:
  String FFolder;
  String FPrefix;
  std::set<String> FUsed;
};

}  // namespace

// ---- HTML text ----

void THtDocument::WriteDocumentHTML(TFastString& FS, int Spaces)
{
  // The document stands for its html element (parsing moves that element's
  // content into it), so it writes its own tag unless it holds one.
  const bool Wrap = !NodebyName(u"html") && !Tag().empty();
  FS.Charset = DeclaredCharset(Encoding, Codepage);
  for (const String& Line : ProcessingInstructins) FS.Add(Line).Add(u"\r\n");
  if (Wrap) {
    FS.AddChar(u'<').Add(Tag());
    if (Attributes() && Attributes()->Count() > 0) FS.AddChar(u' ').Add(Attributes()->AsString());
    FS.AddChar(u'>');
  }
  bool AfterBlock = true;
  for (int i = 0; i < Count(); ++i) {
    if (Spaces < 0)
      ChildAt(i)->FastInnerHTML(FS);
    else
      ChildAt(i)->FastFormattedHTML(FS, 1, AfterBlock, Spaces);
  }
  if (Wrap) {
    if (Spaces >= 0) FS.Add(u"\r\n");
    FS.Add(u"</").Add(Tag()).AddChar(u'>');
  }
}

String THtDocument::GetOuterHTML()
{
  if (Changed) RecalcStyles();
  TFastString FS(65535);
  WriteDocumentHTML(FS, -1);
  return FS.ToString();
}

String THtDocument::FormattedHTML(int Spaces)
{
  TFastString FS(65535);
  WriteDocumentHTML(FS, std::max(Spaces, 0));
  return FS.ToString();
}

String THtDocument::SavedHTML()
{
  if (Tag() == u"html" || NodebyName(u"html")) return GetOuterHTML();
  return u"<html>" + GetOuterHTML() + u"</html>";
}

// ---- encodings ----

RawByteString THtDocument::EncodedHTML(THtmlEncoding AEncoding, int ACodePage)
{
  const TSaveEncoding Save(*this, AEncoding, ACodePage);
  const String Text = SavedHTML();
  switch (AEncoding) {
    case heUTF16:
      return RawByteString(kUTF16Mark) + UTF16LE(Text);
    case heANSI:
      return qvx::EncodeText(Text, AnsiCodePage(ACodePage));
    default:
      return RawByteString(kUTF8Mark) + qvx::StringToUtf8(Text);
  }
}

RawByteString THtDocument::NumericallyEncodedHTML(bool Wrapped)
{
  const TSaveEncoding Save(*this, heANSI, AnsiCodePage(Codepage));
  const String Text = Wrapped ? SavedHTML() : GetOuterHTML();
  RawByteString Bytes;
  Bytes.reserve(Text.size());
  for (const char16_t C : Text) {
    if (C == 0) break;
    if (C < 128) {
      Bytes += static_cast<char>(C);
    } else {
      Bytes += "&#";
      Bytes += std::to_string(static_cast<unsigned>(C));
      Bytes += ';';
    }
  }
  return Bytes;
}

// ---- files and streams ----

void THtDocument::SavetoFile(const String& FileName, THtmlEncoding AEncoding)
{
  switch (AEncoding) {
    case heANSI:
      SaveToFileANSI(FileName, 0);
      break;
    case heUTF16:
      SavetoFileUnicode(FileName);
      break;
    default:
      SaveToFileUTF8(FileName);
  }
}

void THtDocument::SaveToFileUTF8(const String& FileName)
{
  SaveRawStringToFile(EncodedHTML(heUTF8, Codepage), FileName);
}

void THtDocument::SavetoFileUnicode(const String& FileName)
{
  SaveRawStringToFile(EncodedHTML(heUTF16, Codepage), FileName);
}

void THtDocument::SaveToFileANSI(const String& FileName, int ACodePage)
{
  SaveRawStringToFile(EncodedHTML(heANSI, ACodePage), FileName);
}

void THtDocument::SaveToFileANSIEncoded(const String& FileName)
{
  SaveRawStringToFile(NumericallyEncodedHTML(true), FileName);
}

void THtDocument::SaveToStreamANSIEncoded(qvx::TStream& AStream) { AStream.WriteBytes(NumericallyEncodedHTML(false)); }

void THtDocument::SavetoStream(qvx::TStream& AStream, THtmlEncoding AEncoding)
{
  AStream.WriteBytes(EncodedHTML(AEncoding, Codepage));
}

// ---- local copies ----

bool THtDocument::LocalImageBytes(const String& Url, TElement* Element, RawByteString& Bytes)
{
  if (UrlResolver) return UrlResolver->Resolve(Url, hrkImage, Bytes) && !Bytes.empty();
  if (!OnGetImage) return false;
  const TBytes HostBytes = OnGetImage(this, Url, Element);
  Bytes.assign(HostBytes.begin(), HostBytes.end());
  return !Bytes.empty();
}

void THtDocument::SavetoLocalFile(const String& FileName, THtmlEncoding AEncoding)
{
  TLocalCopies Copies(FileName);
  // One element that cannot be fetched or written is left as it was.
  const auto Shielded = [](auto&& Step) {
    try {
      Step();
    } catch (const std::exception&) {
    }
  };
  int Links = 0, Images = 0;
  for (TElement* E = NextElement(); E; E = E->NextElement()) {
    if (E->Tag() == u"link") {
      const int Number = Links++;
      const String Href = E->GetAttribute(u"href");
      if (Href.empty() || E->GetAttribute(u"rel").starts_with(u"alternate")) continue;
      Shielded([&] {
        const String Content = GetURL(Href, E, hrkStyleSheet);
        if (Content.empty()) return;
        E->SetAttribute(u"href",
                        Copies.Write(Href, Number, RawByteString(kUTF8Mark) + qvx::StringToUtf8(Content)));
      });
    } else if (E->Tag() == u"img") {
      const int Number = Images++;
      const String Src = E->GetAttribute(u"src");
      if (Src.empty() || Src.starts_with(u"data")) continue;
      Shielded([&] {
        RawByteString Bytes;
        if (LocalImageBytes(Src, E, Bytes)) E->SetAttribute(u"src", Copies.Write(Src, Number, Bytes));
      });
    }
  }
  SavetoFile(FileName, AEncoding);
}

}  // namespace html
