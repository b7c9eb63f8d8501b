#include "process_start.h"

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tavrin::cli {

void KeepStandardStreams() {
#ifdef __linux__
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int opened = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
#endif
}

std::string ExecutablePath(const char* argv0) {
#ifdef __linux__
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
#endif
  return argv0 ? argv0 : "";
}

}  // namespace tavrin::cli
