// A program that starts as nestwick starts, for tests/Startup: a process of
// its own, so it begins without a Qt application and with empty registries.
//   startup_child convert SOURCE DEST  the converter's start-up with a task
//                                      that records HTML on one page, then
//                                      the converter keys SOURCE DEST; says
//                                      whether that made Qt's application
//   startup_child viewer | converter   what that program's start-up
//                                      registers and creates, printed
#include <QCoreApplication>

#include <iostream>
#include <string>

#include "Common/xFileUtil.h"
#include "Common/xStartup.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/ProjectCheck.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmMail.h"
#include "Startup/ProgramStart.h"
#include "html/canvas/htCanvasClass.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/canvas/htPagedExporter.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieMetafilePicture.h"
#include "pdf/pdfNativeExport.h"
#include "platform/draw/drMetaCanvas.h"
#include "support/RecordedDocument.h"

namespace qvx {
namespace {

// The viewer's scheme names four converts; the job answers each of them.
enum TRecordConvertType { rctCopy, rctMove, rctDelete, rctSend };
const TEnumInfo& RecordConvertTypeInfo()
{
  static const TEnumInfo info{{u"rctCopy", u"rctMove", u"rctDelete", u"rctSend"}};
  return info;
}
constexpr std::int32_t kRecordOrigin = 900;

class TRecordJob final : public TCustomProperties {
public:
  TRecordJob() { DefaultExt = u"page"; }
  static const TPropTable& Table()
  {
    static const TPropTableOf<TRecordJob> table = [] {
      TPropTableOf<TRecordJob> t(u"TRecordJob", &TCustomProperties::Table());
      t.Add(u"ConvertType", &TRecordJob::ConvertType, &TRecordJob::SetConvertType).Enum(RecordConvertTypeInfo());
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  std::int32_t ConvertTypeOrigin() const override { return kRecordOrigin; }
  void SetConvertType(TRecordConvertType Value) { ConvertType = Value; }

  TRecordConvertType ConvertType = rctCopy;
};

// Lays the source out on the recording class of the default canvas class and
// writes the recorded page.
class TRecordTask final : public TCustomTask {
public:
  using TCustomTask::TCustomTask;
  TConvertResult Convert(const String& Source, const String& Dest, const TCustomInfoRef&) override
  {
    html::THtDocument document(&html::DefaultCanvasClass()->PrintCanvasClass(), true);
    testing::LayOut(document, Utf8ToString(ReadFileHead(Source, 0)));
    const html::TBytes bytes = html::MetaFileBytes(*testing::RecordPage(document).Meta);
    TFileStream(Dest, fmCreate).WriteBuffer(bytes.data(), bytes.size());
    // Laying out and recording draws no glyph: Qt's application stays unmade.
    std::cout << (QCoreApplication::instance() ? "Qt application made\n" : "no Qt application\n");
    return crOK;
  }
};

int Convert(const std::string& Program, const String& Source, const String& Dest)
{
  InitConverterUnits();
  ConverterManager().RegisterTask({rctCopy, rctMove, rctDelete, rctSend}, kRecordOrigin,
                                  ClassReference<TRecordTask, TCustomTask, TCustomProperties&>(u"TRecordTask"));
  SetGlobalPropertiesClass(ClassReference<TRecordJob, TCustomProperties>(u"TRecordJob"));
  SetRegistriesSealed(true);
  return RunConverter(Program, {u"nestwick", Source, Dest}, std::cout, std::cerr);
}

// The task class of every convert-type number, the job class, the scheme,
// the project modules and the scheme check.
int PrintRegistrations(void (*InitUnits)())
{
  InitUnits();
  SetRegistriesSealed(true);
  for (std::int32_t number = 0; number < 4096; ++number)
    if (const TTaskClass* task = ConverterManager().GetTask(number))
      std::cout << number << ' ' << StringToUtf8(task->ClassName()) << '\n';
  if (ConverterManager().GetCombine(u"PDF")) std::cout << "combine PDF\n";
  if (const TPropertiesClass* job = GlobalPropertiesClass())
    std::cout << "job " << StringToUtf8(job->ClassName()) << '\n';
  std::cout << "scheme " << StringToUtf8(SchemeID) << '\n';
  for (int i = 0; i < html::THtDocumentConverter::ConverterCount(); ++i) {
    const html::THtDocumentConverterRec& rec = html::THtDocumentConverter::Converters(i);
    std::cout << "converter " << StringToUtf8(rec.FileType) << ' ' << StringToUtf8(rec.FileExt) << ' '
              << StringToUtf8(rec.Converter->DocumentClass()) << '\n';
  }
  if (const html::THtPagedExporterClass pdf = html::THtPagedExporter::FindExporter(u"PDF"))
    std::cout << "exporter PDF " << (dynamic_cast<pdf::THtNativePDFExport*>(pdf().get()) ? "native" : "other") << '\n';
  // The metafile entries: the mail library's in place of the imaging ones.
  for (const int id : {int{imaging::ioWMF}, int{imaging::ioEMF}, 10237})
    if (const imaging::TIEFileFormatInfo* format = imaging::FindFileFormatByType(id))
      std::cout << "image format " << id << ' ' << StringToUtf8(format->FullName) << '\n';
  if (imaging::PictureOpener()) std::cout << "picture opener\n";
  const TProjectModules modules = CreateProjectModules();
  std::cout << "modules " << typeid(*modules.EML).name() << ' ' << typeid(*modules.HTML).name() << ' '
            << typeid(*modules.Ambrel).name() << " project " << typeid(*ProjectData).name() << '\n';
  std::cout << "check " << (SchemeCheckFailed() ? "failed" : "passed") << std::endl;
  return 0;
}

}  // namespace
}  // namespace qvx

int main(int argc, char** argv)
{
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "convert" && argc == 4)
    return qvx::Convert(argv[0], qvx::Utf8ToString(argv[2]), qvx::Utf8ToString(argv[3]));
  if (mode == "viewer") return qvx::PrintRegistrations(qvx::InitViewerUnits);
  if (mode == "converter") return qvx::PrintRegistrations(qvx::InitConverterUnits);
  std::cerr << "usage: startup_child convert SOURCE DEST | viewer | converter\n";
  return 2;
}
