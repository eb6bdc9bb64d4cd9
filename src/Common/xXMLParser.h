#pragma once
// Reading XML files into trees of TxmlNode and writing trees back. The reader is
// forgiving: it is made for the files the program writes itself and for simple
// hand-written ones; it skips declarations, document types and CDATA sections,
// accepts unbalanced end tags and expands only the five predefined entity names
// and character references (never an external entity). The writer (the
// TxmlNode::SaveTo... operations) puts one element per line, indented, with CR LF
// line ends, in UTF-8 without a byte-order mark.
#include <memory>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xXML.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EXMLParseError, Exception);

// Elements nested deeper than this make the reader fail with EXMLParseError.
constexpr int kMaxXMLDepth = 256;

// The comment the writer puts first; a node with this value is never written again.
inline constexpr char16_t kXMLBanner[] = u"created by Vantrel XML package";


class TxmlParser {
public:
  // Fills root, which stays the caller's.
  explicit TxmlParser(TxmlNode& root);
  ~TxmlParser();
  TxmlParser(const TxmlParser&) = delete;
  TxmlParser& operator=(const TxmlParser&) = delete;

  TxmlNode& Root() const { return FRoot; }
  // The encoding named by the last declaration read (the bytes are always read
  // as UTF-8 when valid, else in the fallback code page).
  const String& Encoding() const { return FEncoding; }

  // Replaces the root's children by the parsed document.
  void LoadFromStream(TStream& stream);
  // A missing file loads nothing; a file that cannot be read raises EFOpenError.
  void LoadFromFile(const String& fileName);
  void LoadFromBytes(std::string_view bytes);
  void SaveToFile(const String& fileName);

private:
  struct TxmlToken;
  void Next();
  void ReadWord(String& word);
  void ReadName(String& name);
  void ReadAttributes(TStrAttrHash& attrs);
  void ReadComment(String& text);
  void GetToken(TxmlToken& token);
  void Parse();

  TxmlNode& FRoot;
  String FEncoding;
  String FText;
  std::size_t FPos = 0;
  char16_t FLastChar = 0;
  bool FEOF = true;
  String FPrevWord;
  // Scratch buffers reused for every token (their storage is kept).
  String FWord, FAttrWord, FAttrName, FQuoted;
  std::unique_ptr<TStrAttrHash> FCurAttrHash;
};

// A new tree with a top node named "Root"; a missing file gives it no children.
std::unique_ptr<TxmlNode> LoadXMLFile(const String& fileName);
std::unique_ptr<TxmlNode> LoadXMLStream(TStream& stream);

}  // namespace qvx
