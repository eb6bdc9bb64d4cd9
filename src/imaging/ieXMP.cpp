#include "imaging/ieXMP.h"

#include "Common/xXML.h"
#include "Common/xXMLParser.h"

namespace imaging {
namespace {

// The XML reader keeps the marks of a value quoted with apostrophes.
qvx::String AttributeText(const qvx::String& Value)
{
  if (Value.size() >= 2 && Value.front() == u'\'' && Value.back() == u'\'')
    return Value.substr(1, Value.size() - 2);
  return Value;
}

bool IsElement(const qvx::TxmlNode& Node)
{
  return Node.NodeType() == qvx::xnText && !Node.Name().empty();
}

TIEDictValue ElementValue(qvx::TxmlNode& Node);

// Puts Value under Name; a name already there becomes a list of both.
void AddEntry(TIEDictionary& Into, const qvx::String& Name, TIEDictValue Value)
{
  TIEDictValue* earlier = Into.Get(Name);
  if (!earlier) {
    Into.Insert(Name, std::move(Value));
    return;
  }
  if (TIEDictValue::TList* list = earlier->List()) {
    list->push_back(std::move(Value));
    return;
  }
  TIEDictValue::TList pair;
  pair.push_back(std::move(*earlier));
  pair.push_back(std::move(Value));
  *earlier = TIEDictValue(std::move(pair));
}

// The attributes and child elements of Node; the depth is the XML reader's.
void AddChildren(qvx::TxmlNode& Node, TIEDictionary& Into)
{
  Node.Prepare();
  if (const qvx::TStrAttrHash* attrs = Node.Attr())
    for (int i = 0; i < attrs->Count(); ++i)
      AddEntry(Into, attrs->GetItem(i).Name, TIEDictValue(AttributeText(attrs->GetItem(i).Value)));
  for (int i = 0; i < Node.Count(); ++i) {
    qvx::TxmlNode& child = *Node.GetNodes(i);
    if (IsElement(child))
      AddEntry(Into, child.Name(), ElementValue(child));
  }
}

TIEDictValue ElementValue(qvx::TxmlNode& Node)
{
  TIEDictionary nested;
  AddChildren(Node, nested);
  if (nested.Empty())
    return TIEDictValue(Node.GetValue());
  return TIEDictValue(std::move(nested));
}

}  // namespace

TIEDictionary ParseXMP(std::string_view Packet)
{
  TIEDictionary result;
  qvx::TxmlNode root;
  try {
    qvx::TxmlParser(root).LoadFromBytes(Packet);
  } catch (const qvx::EXMLParseError&) {
    return result;
  }
  for (int i = 0; i < root.Count(); ++i) {
    qvx::TxmlNode& child = *root.GetNodes(i);
    if (IsElement(child))
      AddEntry(result, child.Name(), ElementValue(child));
  }
  return result;
}

}  // namespace imaging
