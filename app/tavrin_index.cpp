// tavrin-index: the index that tavrin-find --index searches through. The commands live in cli/index_command.cpp;
// this file sets up the messages' language and the console.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/catalogue.h"
#include "cli/index_command.h"

#ifdef __linux__
#include <unistd.h>
#endif

namespace {

std::string ExePath(const char* argv0) {
#ifdef __linux__
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
#endif
  return argv0 ? argv0 : "";
}

}  // namespace

int main(int argc, char** argv) {
  tavrin::cli::UseLanguage(tavrin::cli::MessageLanguageFromEnvironment(),
                           tavrin::cli::CatalogueDir(ExePath(argc > 0 ? argv[0] : nullptr)));
  const tavrin::cli::Console console = tavrin::cli::ProcessConsole();
  const int code = tavrin::cli::IndexMain(std::vector<std::string>(argv + 1, argv + argc), console);
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  std::fflush(stderr);
  return written ? code : 2;
}
