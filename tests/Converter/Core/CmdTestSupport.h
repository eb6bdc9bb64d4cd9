#pragma once
// A job class for the command-line tests: the base job's options plus an
// output type, a password, a number with a fraction and a set; and a task that
// copies sources, failing on those whose content is "fail".
#include <fstream>
#include <mutex>
#include <sstream>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmProp.h"

namespace qvx::testing {

enum TCmdConvertType { mctTxt, mctCopy };
inline const TEnumInfo& CmdConvertTypeInfo()
{
  static const TEnumInfo info{{u"mctTxt", u"mctCopy"}};
  return info;
}
inline const TEnumInfo& CmdPartsInfo()
{
  static const TEnumInfo info{{u"cpHeader", u"cpBody", u"cpFooter"}};
  return info;
}
constexpr std::int32_t kCmdOrigin = 800;

class TCmdJob final : public TCustomProperties {
public:
  TCmdJob() { DefaultExt = u"txt"; }
  static const TPropTable& Table()
  {
    static const TPropTableOf<TCmdJob> table = [] {
      TPropTableOf<TCmdJob> t(u"TCmdJob", &TCustomProperties::Table());
      t.Add(u"ConvertType", &TCmdJob::ConvertType, &TCmdJob::SetConvertType).Enum(CmdConvertTypeInfo())
          .Field(u"Password", &TCmdJob::Password).Flags(pfSecret)
          .Field(u"Scale", &TCmdJob::Scale)
          .Field(u"Parts", &TCmdJob::Parts).AsSet(CmdPartsInfo());
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  std::int32_t ConvertTypeOrigin() const override { return kCmdOrigin; }
  void SetConvertType(TCmdConvertType Value)
  {
    ConvertType = Value;
    DefaultExt = Value == mctTxt ? u"txt" : u"copy";
  }

  TCmdConvertType ConvertType = mctTxt;
  String Password;
  double Scale = 0;
  unsigned Parts = 0;
};

inline std::string ReadWholeFile(const String& fileName)
{
  std::ifstream in(StringToUtf8(fileName), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the source's content behind "converted:"; a source holding "fail"
// fails, one holding "empty" is skipped with a warning.
class TCmdCopyTask final : public TCustomTask {
public:
  using TCustomTask::TCustomTask;
  TConvertResult Convert(const String& Source, const String& Dest, const TCustomInfoRef&) override
  {
    const std::string content = ReadWholeFile(Source);
    if (content == "fail") throw Exception(u"broken source");
    if (content == "empty") {
      Properties().AddLog(liWarning, Source, u"nothing to write");
      return crSkip;
    }
    std::ofstream(StringToUtf8(Dest), std::ios::binary) << "converted:" << content;
    return crOK;
  }
};

// Registers the job class as the program's and its task for both output types.
inline void RegisterCmdJob()
{
  static std::once_flag once;
  std::call_once(once, [] {
    ConverterManager().RegisterTask({mctTxt, mctCopy}, kCmdOrigin,
                                    ClassReference<TCmdCopyTask, TCustomTask, TCustomProperties&>(u"TCmdCopyTask"));
  });
  SetGlobalPropertiesClass(ClassReference<TCmdJob, TCustomProperties>(u"TCmdJob"));
}

}  // namespace qvx::testing
