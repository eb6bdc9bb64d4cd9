#pragma once
// The FictionBook importer: an FB2 e-book (one XML file whose body holds
// sections, titles, paragraphs and poems, with its pictures in Base64
// "binary" elements) as HTML, or as its plain text streamed from the XML.
#include <memory>

#include "html/xml/htXMLNode.h"
#include "import/base/htOODocument.h"

namespace html {

class TFB2Document : public TOODocument {
public:
  static constexpr char16_t kClassName[] = u"TFB2Document";
  static constexpr bool SupportsTextMode() { return true; }
  String ClassName() const override { return kClassName; }
  // The whole XML text, never a package: the HTML mode builds the page from
  // the element tree, the text-only mode streams the text.
  bool OpenContainer() override;
  String GetStyle() override { return StyleSheet; }
  bool IsPaged() override { return false; }
  // In text-only mode the text the stream gave; otherwise the HTML's inner text.
  String GetText(const THtTextCallback& OnText) override;
  TBytes GetImage(StringView Name) override { return GetPictureBytes(Name); }
  // The decoded picture whose id that is; empty bytes when there is none.
  TBytes GetPictureBytes(StringView Id) const;

  String StyleSheet;

private:
  void OpenHTML();
  void OpenText();
  void WriteElement(const THtXMLNode& Node);
  String PictureSource(const THtXMLNode& Image) const;
  const THtXMLNode* Picture(StringView Id) const;

  std::unique_ptr<THtXMLNode> FTree;
};

using TFB2ConverterInt = TOfficeConverterInt<TFB2Document>;

}  // namespace html
