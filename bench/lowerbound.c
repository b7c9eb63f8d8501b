/* The least work any search of these workbooks must do: inflate every member
 * of each .xlsx and read every byte of each .xls, and nothing else — no XML,
 * no records, no text.  A searcher's time divided by this one's says how much
 * it spends beyond getting the bytes.
 *
 * Usage: lowerbound [-r] [-d | -z] [-j THREADS] PATH...
 * A folder means the files directly in it whose lower-cased name contains
 * ".xls" (with -r also those in its subfolders), the same choice the search
 * tool makes.  Files are read one after the other on one thread, or with -j
 * on that many threads, one workbook per thread at a time (each takes the next
 * file when it is done): the bound for a tool that uses every core.  A single
 * large workbook is no faster on many threads: its biggest member inflates on
 * one.
 * With -d, members of at most 8 MiB that are deflated are inflated whole by
 * libdeflate and checked, larger ones streamed by libzip: the inflaters
 * tavrin-find uses, for a bound that its own inflating cannot beat.
 * With -z, no library reads the archive: each file is opened and read whole in
 * one read, its central directory walked in memory, and every member inflated
 * by zlib directly: the cost per file of a folder of tiny workbooks, which
 * libzip's own cost per archive would hide.
 * Prints files, members and bytes; exit 2 if any file could not be read. */
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

enum { CHUNK = 1 << 16 };
enum { WHOLE_MAX = 8 << 20 };
static int use_libdeflate, use_raw_zlib;

struct totals {
  uint64_t files, members, bytes, failures;
};

/* The files to read, gathered first so that threads can share them out. */
static char** files;
static size_t nfiles, capfiles;
static atomic_size_t next_file;

static int has_suffix_ci(const char* name, const char* suffix) {
  size_t n = strlen(name), m = strlen(suffix);
  if (n < m) return 0;
  for (size_t i = 0; i < m; i++)
    if (tolower((unsigned char)name[n - m + i]) != suffix[i]) return 0;
  return 1;
}

static int contains_xls_ci(const char* name) {
  for (const char* p = name; *p; p++)
    if (p[0] == '.' && tolower((unsigned char)p[1]) == 'x' && tolower((unsigned char)p[2]) == 'l' &&
        tolower((unsigned char)p[3]) == 's')
      return 1;
  return 0;
}

/* One small deflated member inflated whole and checked: 1 when done, 0 when it
 * is to be streamed instead, -1 when it is damaged. */
static int inflate_whole(zip_t* za, zip_uint64_t i, struct totals* t) {
  zip_stat_t st;
  if (zip_stat_index(za, i, 0, &st) != 0) return 0;
  const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
  if ((st.valid & need) != need || st.comp_method != ZIP_CM_DEFLATE || st.size == 0 || st.size > WHOLE_MAX ||
      st.comp_size > WHOLE_MAX)
    return 0;
  zip_file_t* zf = zip_fopen_index(za, i, ZIP_FL_COMPRESSED);
  if (!zf) return 0;
  char *packed = malloc(st.comp_size), *out = malloc(st.size);
  struct libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  int r = -1;
  if (packed && out && d && zip_fread(zf, packed, st.comp_size) == (zip_int64_t)st.comp_size &&
      libdeflate_deflate_decompress(d, packed, st.comp_size, out, st.size, NULL) == LIBDEFLATE_SUCCESS &&
      libdeflate_crc32(0, out, st.size) == st.crc) {
    t->bytes += st.size;
    r = 1;
  }
  libdeflate_free_decompressor(d);
  free(packed);
  free(out);
  zip_fclose(zf);
  return r;
}

/* Zip-based workbooks: every member is inflated, as a reader that does not know
 * in advance which members matter would have to. */
static int inflate_all(const char* path, struct totals* t, char* buf) {
  int err = 0;
  zip_t* za = zip_open(path, ZIP_RDONLY, &err);
  if (!za) return -1;
  zip_int64_t n = zip_get_num_entries(za, 0);
  int ok = 0;
  for (zip_int64_t i = 0; i < n; i++) {
    if (use_libdeflate) {
      int whole = inflate_whole(za, (zip_uint64_t)i, t);
      if (whole < 0) ok = -1;
      if (whole != 0) {
        t->members++;
        continue;
      }
    }
    zip_file_t* zf = zip_fopen_index(za, (zip_uint64_t)i, 0);
    if (!zf) {
      ok = -1;
      continue;
    }
    zip_int64_t got;
    while ((got = zip_fread(zf, buf, CHUNK)) > 0) t->bytes += (uint64_t)got;
    if (got < 0) ok = -1;
    zip_fclose(zf);
    t->members++;
  }
  zip_close(za);
  return ok;
}

static uint32_t le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static uint16_t le16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

/* The whole file in one read; NULL when it cannot be read. */
static unsigned char* slurp(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat st;
  unsigned char* bytes = NULL;
  if (fstat(fd, &st) == 0 && st.st_size > 0 && (bytes = malloc((size_t)st.st_size)) != NULL) {
    size_t got = 0;
    while (got < (size_t)st.st_size) {
      ssize_t n = read(fd, bytes + got, (size_t)st.st_size - got);
      if (n <= 0) break;
      got += (size_t)n;
    }
    if (got != (size_t)st.st_size) {
      free(bytes);
      bytes = NULL;
    }
    *size = got;
  }
  close(fd);
  return bytes;
}

/* -z: every member of the archive inflated by zlib from the bytes in memory. */
static int inflate_raw(const char* path, struct totals* t, char* buf) {
  size_t size = 0;
  unsigned char* z = slurp(path, &size);
  if (!z) return -1;
  int ok = -1;
  size_t end = size >= 22 ? size - 22 + 1 : 0;
  while (end-- > 0 && le32(z + end) != 0x06054b50) {
  }
  if (end < size) {
    size_t cd = le32(z + end + 16), entries = le16(z + end + 10);
    ok = 0;
    for (size_t i = 0; i < entries && ok == 0; i++) {
      if (cd + 46 > size || le32(z + cd) != 0x02014b50) {
        ok = -1;
        break;
      }
      uint16_t method = le16(z + cd + 10);
      size_t packed = le32(z + cd + 20), local = le32(z + cd + 42);
      size_t next = cd + 46 + le16(z + cd + 28) + le16(z + cd + 30) + le16(z + cd + 32);
      if (local + 30 > size) {
        ok = -1;
        break;
      }
      size_t data = local + 30 + le16(z + local + 26) + le16(z + local + 28);
      if (data + packed > size) {
        ok = -1;
        break;
      }
      if (method == 0) {
        t->bytes += packed;
      } else {
        z_stream s;
        memset(&s, 0, sizeof s);
        if (inflateInit2(&s, -MAX_WBITS) != Z_OK) {
          ok = -1;
          break;
        }
        s.next_in = z + data;
        s.avail_in = (uInt)packed;
        int r;
        do {
          s.next_out = (Bytef*)buf;
          s.avail_out = CHUNK;
          r = inflate(&s, Z_NO_FLUSH);
          t->bytes += CHUNK - s.avail_out;
        } while (r == Z_OK);
        if (r != Z_STREAM_END) ok = -1;
        inflateEnd(&s);
      }
      t->members++;
      cd = next;
    }
  }
  free(z);
  return ok;
}

static int read_all(const char* path, struct totals* t, char* buf) {
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  size_t got;
  while ((got = fread(buf, 1, CHUNK, f)) > 0) t->bytes += got;
  int ok = ferror(f) ? -1 : 0;
  fclose(f);
  return ok;
}

static const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static void do_file(const char* path, struct totals* t, char* buf) {
  const char* base = base_name(path);
  int zipped = has_suffix_ci(base, ".xlsx") || has_suffix_ci(base, ".xlsm");
  int (*zip_reader)(const char*, struct totals*, char*) = use_raw_zlib ? inflate_raw : inflate_all;
  if ((zipped ? zip_reader(path, t, buf) : read_all(path, t, buf)) != 0) {
    fprintf(stderr, "lowerbound: cannot read %s\n", path);
    t->failures++;
  }
  t->files++;
}

static int by_name(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

static void do_path(const char* path, int recurse, int top, struct totals* t) {
  struct stat st;
  if (stat(path, &st) != 0) {
    fprintf(stderr, "lowerbound: no such file or folder: %s\n", path);
    t->failures++;
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    /* A file named on the command line is read whatever its name. */
    if (top || contains_xls_ci(base_name(path))) {
      if (nfiles == capfiles) {
        capfiles = capfiles ? capfiles * 2 : 256;
        char** grown = realloc(files, capfiles * sizeof *files);
        if (!grown) {
          t->failures++;
          return;
        }
        files = grown;
      }
      files[nfiles++] = strdup(path);
    }
    return;
  }
  if (!top && !recurse) return;
  DIR* d = opendir(path);
  if (!d) {
    fprintf(stderr, "lowerbound: cannot list %s\n", path);
    t->failures++;
    return;
  }
  /* Sorted, so that runs visit files in the same order. */
  char** names = NULL;
  size_t count = 0, cap = 0;
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (count == cap) {
      cap = cap ? cap * 2 : 64;
      char** grown = realloc(names, cap * sizeof *names);
      if (!grown) break;
      names = grown;
    }
    size_t len = strlen(path) + strlen(e->d_name) + 2;
    names[count] = malloc(len);
    if (!names[count]) break;
    snprintf(names[count], len, "%s/%s", path, e->d_name);
    count++;
  }
  closedir(d);
  qsort(names, count, sizeof *names, by_name);
  for (size_t i = 0; i < count; i++) {
    do_path(names[i], recurse, 0, t);
    free(names[i]);
  }
  free(names);
}

static void* reader(void* arg) {
  struct totals* t = arg;
  char* buf = malloc(CHUNK);
  if (!buf) {
    t->failures++;
    return NULL;
  }
  for (size_t i; (i = atomic_fetch_add(&next_file, 1)) < nfiles;) do_file(files[i], t, buf);
  free(buf);
  return NULL;
}

int main(int argc, char** argv) {
  int recurse = 0, first = 1, threads = 1;
  for (; first < argc && argv[first][0] == '-'; first++) {
    if (strcmp(argv[first], "-r") == 0)
      recurse = 1;
    else if (strcmp(argv[first], "-d") == 0)
      use_libdeflate = 1;
    else if (strcmp(argv[first], "-z") == 0)
      use_raw_zlib = 1;
    else if (strcmp(argv[first], "-j") == 0 && first + 1 < argc && atoi(argv[first + 1]) > 0)
      threads = atoi(argv[++first]);
    else
      break;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: lowerbound [-r] [-d | -z] [-j THREADS] PATH...\n");
    return 2;
  }
  struct totals t = {0, 0, 0, 0};
  for (int i = first; i < argc; i++) do_path(argv[i], recurse, 1, &t);
  struct totals* each = calloc((size_t)threads, sizeof *each);
  pthread_t* ids = calloc((size_t)threads, sizeof *ids);
  if (!each || !ids) return 2;
  for (int i = 0; i < threads; i++) pthread_create(&ids[i], NULL, reader, &each[i]);
  for (int i = 0; i < threads; i++) {
    pthread_join(ids[i], NULL);
    t.files += each[i].files;
    t.members += each[i].members;
    t.bytes += each[i].bytes;
    t.failures += each[i].failures;
  }
  printf("files %llu members %llu bytes %llu\n", (unsigned long long)t.files, (unsigned long long)t.members,
         (unsigned long long)t.bytes);
  return t.failures ? 2 : 0;
}
