#pragma once
// The INI-like settings store over an XML tree: a key is an element (key paths use
// "\" between element names), its values are the element's attributes. The store is
// read when it is opened and written back only by Flush.
#include <memory>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xXML.h"
#include "Common/xXMLIntf.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(IniException, Exception);

class IXMLIni {
public:
  virtual ~IXMLIni() = default;
  // Flushes the old file or stream; a different name loads that file as the new tree.
  virtual void SetFileName(const String& value) = 0;
  virtual String GetFileName() = 0;
  virtual bool GetReadOnly() = 0;
  virtual void SetReadOnly(bool value) = 0;
  virtual void SetKeyNode(const IXMLNodePtr& value) = 0;
  // The current key; none when there is none.
  virtual IXMLNodePtr GetKeyNode() = 0;
  virtual IXMLNodePtr GetRoot() = 0;
  virtual void SetRoot(const IXMLNodePtr& value) = 0;
  // The current key as an opaque value for SetBookmark.
  virtual const void* GetBookmark() = 0;
  virtual void SetBookmark(const void* value) = 0;
  // Removes the values and sub-keys of the current key.
  virtual void SectionClear() = 0;
  // Deletes the current key; afterwards no key is current.
  virtual void SectionDelete() = 0;
  virtual int SectionCount() = 0;
  // Writes the tree to its stream or (atomically) to its file; false when read-only or
  // when there is neither. A failed write raises an error and leaves the old file.
  virtual bool Flush() = 0;
  // Loads the file again; unsaved changes are lost.
  virtual void Reload() = 0;
  // Moves the current key along the existing part of the path; true when all of it exists.
  virtual bool FindKey(StringView key) = 0;
  // An absolute key, or one relative to the current key when it begins with "\"; the
  // last part is looked up among the children after position index.
  virtual bool OpenKey(StringView key, bool canCreate, int index = -1) = 0;
  // The last part is the first element whose attributes match the "name=value" lines of attr.
  virtual bool OpenKey(StringView key, StringView attr, bool canCreate) = 0;
  bool OpenKey(StringView key, const char16_t* attr, bool canCreate)
  {
    return OpenKey(key, StringView(attr), canCreate);
  }
  // Moves Dest next to Source and exchanges their names; answers Dest's element.
  virtual IXMLNodePtr MoveKey(StringView source, StringView dest) = 0;
  virtual void WriteString(const String& name, const String& value) = 0;
  virtual String ReadString(StringView name, const String& defaultValue) = 0;
  virtual void WriteInteger(const String& name, int value) = 0;
  virtual int ReadInteger(StringView name, int defaultValue) = 0;
  virtual void WriteBool(const String& name, bool value) = 0;
  virtual bool ReadBool(StringView name, bool defaultValue) = 0;
  virtual TRect ReadRect(StringView name, const TRect& defaultValue) = 0;
  virtual void WriteRect(const String& name, const TRect& value) = 0;
  virtual TPoint ReadPoint(StringView name, const TPoint& defaultValue) = 0;
  virtual void WritePoint(const String& name, const TPoint& value) = 0;
  // One "Item" child of element Name per line of text (at most count when count > 0).
  virtual void WriteList(const String& name, StringView text, int count = 0) = 0;
  // The items of element Name, trimmed, joined by CR LF.
  virtual String ReadList(StringView name) = 0;
  virtual int ReadOrdValue(StringView name, StringView enumNames, int defaultValue) = 0;
  virtual void WriteOrdValues(const String& name, StringView enumNames, int value) = 0;
};
using IXMLIniPtr = std::shared_ptr<IXMLIni>;

class TXMLIni final : public IXMLIni {
public:
  // Owns a new empty tree; the current key is its top node.
  TXMLIni();
  // Owns the tree of the file (empty when the file is missing).
  explicit TXMLIni(const String& fileName);
  // Owns the tree read from stream; Flush writes back into stream (which must outlive the store).
  explicit TXMLIni(TStream& stream);
  // A second view of another store's tree, which it keeps alive.
  explicit TXMLIni(IXMLIniPtr xmlIni);
  // A view of a tree owned elsewhere; no current key.
  explicit TXMLIni(TxmlNode& node);

  using IXMLIni::OpenKey;
  void SetFileName(const String& value) override;
  String GetFileName() override { return FFileName; }
  bool GetReadOnly() override { return FReadOnly; }
  void SetReadOnly(bool value) override { FReadOnly = value; }
  void SetKeyNode(const IXMLNodePtr& value) override { FNode = XMLNodeOf(value); }
  IXMLNodePtr GetKeyNode() override { return WrapXMLNode(FNode); }
  IXMLNodePtr GetRoot() override { return WrapXMLNode(FRoot); }
  void SetRoot(const IXMLNodePtr& value) override { FRoot = XMLNodeOf(value); }
  const void* GetBookmark() override { return FNode; }
  void SetBookmark(const void* value) override { FNode = static_cast<TxmlNode*>(const_cast<void*>(value)); }
  void SectionClear() override;
  void SectionDelete() override;
  int SectionCount() override;
  bool Flush() override;
  void Reload() override;
  bool FindKey(StringView key) override;
  bool OpenKey(StringView key, bool canCreate, int index = -1) override;
  bool OpenKey(StringView key, StringView attr, bool canCreate) override;
  IXMLNodePtr MoveKey(StringView source, StringView dest) override;
  void WriteString(const String& name, const String& value) override;
  String ReadString(StringView name, const String& defaultValue) override;
  void WriteInteger(const String& name, int value) override;
  int ReadInteger(StringView name, int defaultValue) override;
  void WriteBool(const String& name, bool value) override;
  bool ReadBool(StringView name, bool defaultValue) override;
  TRect ReadRect(StringView name, const TRect& defaultValue) override;
  void WriteRect(const String& name, const TRect& value) override;
  TPoint ReadPoint(StringView name, const TPoint& defaultValue) override;
  void WritePoint(const String& name, const TPoint& value) override;
  void WriteList(const String& name, StringView text, int count = 0) override;
  String ReadList(StringView name) override;
  int ReadOrdValue(StringView name, StringView enumNames, int defaultValue) override;
  void WriteOrdValues(const String& name, StringView enumNames, int value) override;

private:
  // The current key for writing: neither none nor the top node.
  TxmlNode& KeyForWriting();
  // The current key for reading: not none.
  TxmlNode& KeyForReading();
  void LoadTree();
  // The node a key path starts from: the current key for "\"..., else the top node.
  TxmlNode* StartOf(StringView key) const;

  String FFileName;
  TxmlNode* FNode = nullptr;
  bool FReadOnly = false;
  TStream* FStream = nullptr;
  std::unique_ptr<TxmlNode> FOwnedRoot;
  TxmlNode* FRoot = nullptr;
  IXMLIniPtr FSharedWith;
};

}  // namespace qvx
