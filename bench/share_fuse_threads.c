/* Loaded into sshfs by bench/share.sh (LD_PRELOAD): the most requests sshfs has on their way at once.
 *
 * Each of sshfs's threads waits for the answer to the request it took, so the threads libfuse runs it on bound the
 * requests in flight; libfuse 3.12 and later start at most 10 unless told otherwise, and the sshfs of Debian 12
 * (3.7.3) takes no option for it. On a share with milliseconds of latency that bound, not the client, would be
 * measured. This replaces the loop sshfs calls with the same loop and a bound of SHARE_FUSE_THREADS (default 128).
 * Build: cc -shared -fPIC -o share_fuse_threads.so share_fuse_threads.c -Wl,--version-script=VERSIONS libfuse3.so.3
 * with VERSIONS naming fuse_loop_mt_31 in FUSE_3.2, the version sshfs asks for. */
#include <stdlib.h>

struct fuse;
struct fuse_loop_config;
struct fuse_loop_config* fuse_loop_cfg_create(void);
void fuse_loop_cfg_destroy(struct fuse_loop_config* config);
void fuse_loop_cfg_set_max_threads(struct fuse_loop_config* config, unsigned value);
void fuse_loop_cfg_set_idle_threads(struct fuse_loop_config* config, unsigned value);
void fuse_loop_cfg_set_clone_fd(struct fuse_loop_config* config, unsigned value);
int fuse_loop_mt_312(struct fuse* f, struct fuse_loop_config* config);

int fuse_loop_mt_31(struct fuse* f, int clone_fd) {
  const char* asked = getenv("SHARE_FUSE_THREADS");
  const unsigned threads = asked != NULL && atoi(asked) > 0 ? (unsigned)atoi(asked) : 128;
  struct fuse_loop_config* config = fuse_loop_cfg_create();
  if (config == NULL) return -1;
  fuse_loop_cfg_set_clone_fd(config, (unsigned)clone_fd);
  fuse_loop_cfg_set_max_threads(config, threads);
  fuse_loop_cfg_set_idle_threads(config, threads);
  const int result = fuse_loop_mt_312(f, config);
  fuse_loop_cfg_destroy(config);
  return result;
}
