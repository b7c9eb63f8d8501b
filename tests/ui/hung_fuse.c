// A file system that never answers: statfs, getattr and readdir sleep, as a share whose server went away keeps a
// caller waiting. The main window's start must not wait for it.
//   hung_fuse MOUNTPOINT [SECONDS]   (runs in the foreground until unmounted or killed)
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>
#include <stdlib.h>
#include <unistd.h>

static unsigned hang_seconds = 3600;

static void Hang(void) {
  for (unsigned left = hang_seconds; left > 0;) left = sleep(left);
}

static int HungGetattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)path, (void)st, (void)fi;
  Hang();
  return -5;  // EIO, once the hang is over
}

static int HungStatfs(const char* path, struct statvfs* st) {
  (void)path;
  (void)st;
  Hang();
  return -5;
}

static int HungReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t off, struct fuse_file_info* fi,
                       enum fuse_readdir_flags flags) {
  (void)path, (void)buf, (void)fill, (void)off, (void)fi, (void)flags;
  Hang();
  return -5;
}

static const struct fuse_operations kOps = {
    .getattr = HungGetattr,
    .readdir = HungReaddir,
    .statfs = HungStatfs,
};

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 2) hang_seconds = (unsigned)atoi(argv[2]);
  // Foreground, single-threaded, the mount point from the command line.
  char* args[] = {argv[0], "-f", "-s", argv[1], NULL};
  return fuse_main(4, args, &kOps, NULL);
}
