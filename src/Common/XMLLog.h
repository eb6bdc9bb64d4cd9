#pragma once
// The XML-shaped log of a conversion job. In this program it records nothing: it
// hands out its top node to callers that want to attach details, and writes the
// top node's children (declaration and banner only, unless a caller added some)
// to its file when it is destroyed.
#include <memory>

#include "Common/xLogFile.h"
#include "Common/xTypes.h"

namespace qvx {

class TxmlNode;

enum TLogConvertResult { lcrOK, lcrCancel, lcrSkip, lcrRetry };

class TXMLLog {
public:
  TXMLLog();
  // Writes the file when a name was given; a write failure is reported on standard error.
  ~TXMLLog();
  TXMLLog(const TXMLLog&) = delete;
  TXMLLog& operator=(const TXMLLog&) = delete;

  // Remembers the file name; the file is always written whole.
  void Open(const String& FileName, TLogMode Mode);
  bool IsOpen() const { return FIsOpen; }

  // Each answers the top node; nothing is recorded.
  TxmlNode* AddSource(const String& FileName, const String& FileType = String(), TLogConvertResult Res = lcrRetry);
  TxmlNode* AddDestination(const String& FileName);
  TxmlNode* AddInfo(const String& Name);
  // No source entry is kept: always none.
  TxmlNode* GetCurrentSource() const { return nullptr; }

  // Nothing to record.
  void SetConvertResult(TLogConvertResult, const String&) {}
  void StartCombine() {}
  void EndCombine() {}
  void MergeLog(const String&) {}

private:
  std::unique_ptr<TxmlNode> FLog;  // the top node, never written itself
  String FFileName;
  bool FIsOpen = false;
};

}  // namespace qvx
