#pragma once
// The small web server of the web tests (tests/Converter/Core/web_test_server.py)
// as a child process on 127.0.0.1, stopped with the object.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Common/xUnicode.h"
#include "support/TempFolder.h"

extern char** environ;

namespace qvx::testing {

inline const std::string kWebTestServer = QVX_FIXTURES "/../Converter/Core/web_test_server.py";

// The server; Port is empty when it did not start.
class WebTestServer {
public:
  // With Cert, it serves https with that certificate and key.
  explicit WebTestServer(const TempFolder& Folder, const std::string& Cert = {}, const std::string& Key = {})
    : FLog(StringToUtf8(Folder / u"requests.log")), FPortFile(StringToUtf8(Folder / u"port"))
  {
    std::vector<std::string> args{"/usr/bin/python3", kWebTestServer, FLog, FPortFile};
    if (!Cert.empty()) args.insert(args.end(), {Cert, Key});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) FPid = 0;
    using TClock = std::chrono::steady_clock;
    for (const auto end = TClock::now() + std::chrono::seconds(10); TClock::now() < end && Port.empty();
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
      std::ifstream(FPortFile) >> Port;
  }
  ~WebTestServer()
  {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
  String URL(const std::string& Path, const char* Scheme = "http") const
  {
    return Utf8ToString(std::string(Scheme) + "://127.0.0.1:" + Port + Path);
  }
  // How many requests for paths beginning with Path the server had.
  int Requests(const std::string& Path) const
  {
    std::ifstream log(FLog);
    int count = 0;
    for (std::string line; std::getline(log, line);)
      if (line.starts_with(Path)) ++count;
    return count;
  }
  std::string Port;

private:
  std::string FLog, FPortFile;
  pid_t FPid = 0;
};

}  // namespace qvx::testing
