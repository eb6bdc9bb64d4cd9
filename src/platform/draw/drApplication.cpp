#include "platform/draw/drApplication.h"

#include <QGuiApplication>

namespace qvx::draw {

THeadlessApplication::THeadlessApplication(const std::string& Program) : FArgs{Program, "-platform", "offscreen"}
{
  for (std::string& arg : FArgs) FArgv.push_back(arg.data());
  FArgv.push_back(nullptr);
  FArgc = static_cast<int>(FArgs.size());
  FApp = std::make_unique<QGuiApplication>(FArgc, FArgv.data());
}

THeadlessApplication::~THeadlessApplication() = default;

}  // namespace qvx::draw
