#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Converter/Core/PrinterList.h"
#include "platform/draw/drPrinters.h"

using namespace qvx;

// With no print server to ask, CUPS gives no printers and the core sees none.
TEST(CupsPrinters, AnUnreachableServerGivesNoPrinters)
{
  const char* saved = std::getenv("CUPS_SERVER");
  const std::string restore = saved ? saved : "";
  setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
  TPrinterList list;
  EXPECT_FALSE(draw::ReadCupsPrinters(list));
  EXPECT_TRUE(list.Names.empty());
  draw::InstallPrinterList();
  EXPECT_FALSE(GetPrinterList(list));
  SetPrinterListSource(nullptr);
  if (saved) setenv("CUPS_SERVER", restore.c_str(), 1);
  else unsetenv("CUPS_SERVER");
}
