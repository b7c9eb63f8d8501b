// tavrin-index: the index that tavrin-find --index searches through. The commands live in cli/index_command.cpp;
// this file sets up the messages' language and the console.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/catalogue.h"
#include "cli/index_command.h"
#include "cli/process_start.h"

int main(int argc, char** argv) {
  tavrin::cli::KeepStandardStreams();
  tavrin::cli::UseLanguage(tavrin::cli::MessageLanguageFromEnvironment(),
                           tavrin::cli::CatalogueDir(tavrin::cli::ExecutablePath(argc > 0 ? argv[0] : nullptr)));
  const tavrin::cli::Console console = tavrin::cli::ProcessConsole();
  const int code = tavrin::cli::IndexMain(std::vector<std::string>(argv + 1, argv + argc), console);
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  std::fflush(stderr);
  return written ? code : 2;
}
