#pragma once
// Command-line keys declared by the scheme's "cmd" element: keys, categories,
// examples and comments on top of the converter keys, the output-type key "c"
// built from the scheme's converters, and the default source filter from its
// "filter" element.
#include <memory>

#include "Common/xXML.h"
#include "Converter/Core/ConverterKeys.h"

namespace qvx {

// The value table of a key over an enumeration property: the typed values must
// be element names and stand for their ordinals.
class TXMLPropertyFormat final : public TPropertyFormat {
public:
  // Info: the property the key sets; none or not an enumeration takes any text.
  explicit TXMLPropertyFormat(const TPropInfo* Info);
  // Adds the value; false (nothing added) when it is no element name of the enumeration.
  bool AddNamed(const String& Value, const String& LongName, const String& ShortName, const String& Description);

private:
  const TEnumInfo* FValues = nullptr;
};

class TXMLCommandKeys final : public TConverterCommandKeys {
public:
  // The job comes from the registered properties class ("PropertiesClass not
  // defined" when there is none); the scheme's elements must outlive the keys.
  TXMLCommandKeys(TxmlNode* CmdXML, TxmlNode* FilterNode, TxmlNode* ConvNode);
  ~TXMLCommandKeys() override;

  String DefaultFilter() const override { return FFilter; }
  bool IsHelpCommandVisible(const TCommandRecord& Cmd) const override;
  // The description's "visible" attribute: "false", or an ordinal property of
  // Object that must be 1.
  bool ShowInDescription(const TPersistent& Object, const TCommandRecord& Cmd) const override;
  // The description's "caption" attribute, escaped.
  String KeyCaption(const TCommandRecord& Cmd) const override;

private:
  void AddConvertKey(TxmlNode& ConvNode);
  void LoadKey(TxmlNode& Key, StringView Category);
  void LoadCmd(TxmlNode& Cmd);

  std::unique_ptr<TCustomProperties> FJob;
  TxmlNode* FCmdXML;
  String FFilter;
};

// The extensions of the filter's items joined by ";" (only the primary ones
// when any item is primary).
String SchemeDefaultFilter(TxmlNode& FilterNode);

}  // namespace qvx
