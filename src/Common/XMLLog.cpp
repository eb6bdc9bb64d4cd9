/*
 * Hands out one node for each kind of entry and saves it once, on destruction, if Open gave a
 * name.
 */
#include "Common/XMLLog.h"

#include <iostream>

#include "Common/xUnicode.h"
#include "Common/xXML.h"

namespace qvx {

TXMLLog::TXMLLog() : FLog(std::make_unique<TxmlNode>()) {}

TXMLLog::~TXMLLog()
{
  if (FFileName.empty()) return;
  // A destructor must not let an exception out, or the program ends.
  try {
    FLog->SaveToFile(FFileName, String(), kDefaultWriteXMLOptions);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
  }
}

void TXMLLog::Open(const String& FileName, TLogMode)
{
  FFileName = FileName;
  FIsOpen = true;
}

TxmlNode* TXMLLog::AddSource(const String&, const String&, TLogConvertResult)
{
  // The log keeps ownership, so the pointer dies with it.
  return FLog.get();
}

TxmlNode* TXMLLog::AddDestination(const String&)
{
  return FLog.get();
}

TxmlNode* TXMLLog::AddInfo(const String&)
{
  return FLog.get();
}

}  // namespace qvx
