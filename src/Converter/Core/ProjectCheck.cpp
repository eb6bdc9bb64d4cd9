#include "Converter/Core/ProjectCheck.h"

#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"

namespace qvx {

namespace {

TWizardPageLookup& PageLookup()
{
  static TWizardPageLookup lookup;
  return lookup;
}

bool& CheckFailed()
{
  static bool failed = false;
  return failed;
}

void CheckWizardPages(TxmlNode& Node, const String& XmlPath)
{
  for (TxmlNode* child : Node.Children()) {
    if (child->IsName(u"category")) {
      CheckWizardPages(*child, XmlPath);
    } else if (child->IsName(u"page")) {
      const String cls = child->GetValues(u"class");
      if (!PageLookup() || !PageLookup()(cls)) throw Exception(u"Page " + cls + u" not exists\rXML: " + XmlPath);
    }
  }
}

void CheckToolWizard(const String& Name)
{
  const String path = XMLFolder + Name + u".xml";
  std::unique_ptr<TxmlNode> tree;
  try {
    tree = LoadSchemeXML(path);
  } catch (const EResNotFound&) {
  }
  TxmlNode* wizard = tree ? tree->FindNode(u"wizard") : nullptr;
  if (!wizard) throw Exception(u"Can not find wizard for tool\r" + Name);
  CheckWizardPages(*wizard, path);
}

void CheckTools(TxmlNode& Node)
{
  for (TxmlNode* tool : Node.Children()) {
    if (!tool->IsName(u"tool")) continue;
    CheckToolWizard(tool->GetValues(u"wizard"));
    if (tool->ValueExists(u"properties")) {
      const String properties = tool->GetValues(u"properties");
      if (!FindClassByName(properties)) throw Exception(u"Tools properties class not found\r" + properties);
    }
  }
}

}  // namespace

void SetWizardPageLookup(TWizardPageLookup Lookup)
{
  PageLookup() = std::move(Lookup);
}

bool SchemeCheckFailed()
{
  return CheckFailed();
}

void ResetSchemeCheck()
{
  CheckFailed() = false;
}

void ProjectXmlCheckHook(TxmlNode& Root)
{
  CheckProjectXml(Root);
  CheckSchemeTasks(Root);
}

void CheckProjectXml(TxmlNode& Root)
{
  try {
    String xmlPath = XMLFolder + SchemeID + u".xml";
    std::unique_ptr<TxmlNode> separate;
    TxmlNode* wizard = Root.FindNode(u"wizard");
    if (!wizard) {
      TxmlNode* converters = Root.FindNode(u"converters");
      const String name = converters ? converters->GetValues(u"wizard") : String();
      if (name.empty()) throw EAbort(u"No wizard found\rXML: " + xmlPath);
      xmlPath = XMLFolder + name + u".xml";
      separate = std::make_unique<TxmlNode>();
      separate->LoadFromFile(xmlPath);
      wizard = separate->FindNode(u"wizard");
      if (!wizard) throw EAbort(u"No wizard found: " + xmlPath);
    }
    CheckWizardPages(*wizard, xmlPath);
    separate.reset();
    if (TxmlNode* layout = Root.FindNode(u"layout")) {
      for (TxmlNode* child : layout->Children()) {
        if ((child->IsName(u"browse") || child->IsName(u"info")) && !child->GetValues(u"name").empty()) {
          const String name = child->GetValues(u"name");
          if (!FindClassByName(name)) throw Exception(u"No class found: " + name);
        } else if (child->IsName(u"tools")) {
          CheckTools(*child);
        }
      }
    }
  } catch (const Exception& e) {
    CheckFailed() = true;
    ShowTypedMessage(e.Message(), mtError);
  }
}

void CheckSchemeTasks(TxmlNode& Root)
{
  TxmlNode* converters = Root.FindNode(u"converters");
  const TPropertiesClass* cls = GlobalPropertiesClass();
  if (!converters || !cls) return;
  const std::unique_ptr<TCustomProperties> props = cls->Create();
  if (!FindPropInfo(*props, u"ConvertType")) return;
  for (TxmlNode* convert : converters->Children()) {
    if (!convert->IsName(u"convert")) continue;
    if (AsciiLower(convert->GetValues(u"options")).find(u"noconv") != String::npos) continue;
    const String value = convert->GetValues(u"value");
    props->SetConvertTypeStr(value);
    if (!ConverterManager().GetTask(ConvertTypeNumber(*props)))
      throw Exception(u"Can not find convert task for " + value);
  }
}

}  // namespace qvx
