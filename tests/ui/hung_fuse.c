// A file system that is slow to answer, or never answers: each getattr, readdir and statfs first sleeps, as a
// share whose server went away keeps a caller waiting, then answers with one folder holding "late.xlsx". Given an
// hour, it never answers within a test; given a second, it is a slow share that answers in the end.
//   hung_fuse MOUNTPOINT [SECONDS]   (runs in the foreground until unmounted or killed)
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fuse3/fuse.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static unsigned hang_seconds = 3600;
static const char kLate[] = "late.xlsx";

static void Hang(void) {
  for (unsigned left = hang_seconds; left > 0;) left = sleep(left);
}

static int SlowGetattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  Hang();
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (path[0] == '/' && strcmp(path + 1, kLate) == 0) {
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    return 0;
  }
  return -ENOENT;
}

static int SlowStatfs(const char* path, struct statvfs* st) {
  (void)path;
  Hang();
  memset(st, 0, sizeof *st);
  st->f_bsize = st->f_frsize = 4096;
  st->f_blocks = st->f_bfree = st->f_bavail = 1024;
  st->f_namemax = 255;
  return 0;
}

static int SlowReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t off, struct fuse_file_info* fi,
                       enum fuse_readdir_flags flags) {
  (void)off, (void)fi, (void)flags;
  Hang();
  if (strcmp(path, "/") != 0) return -ENOENT;
  fill(buf, ".", NULL, 0, 0);
  fill(buf, "..", NULL, 0, 0);
  fill(buf, kLate, NULL, 0, 0);
  return 0;
}

static const struct fuse_operations kOps = {
    .getattr = SlowGetattr,
    .readdir = SlowReaddir,
    .statfs = SlowStatfs,
};

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 2) hang_seconds = (unsigned)atoi(argv[2]);
  // Foreground, the mount point from the command line; several threads, so that one slow question does not queue
  // the others behind it.
  char* args[] = {argv[0], "-f", argv[1], NULL};
  return fuse_main(3, args, &kOps, NULL);
}
