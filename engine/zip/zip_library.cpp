// libzip, loaded the first time a package is opened rather than when the program starts. Linked as usual, libzip
// brings libcrypto, libbz2 and zlib with it, whose mapping and relocation took about 1.4 ms of every start of
// tavrin-find; a search through the index opens no package unless a workbook changed. These are the functions the
// reader calls, each handing on to libzip's own.
#include <dlfcn.h>
#include <zip.h>

#include <stdexcept>
#include <string>

namespace tavrin::zip_library {

namespace {

// The shared object of Debian's libzip4 (its soname).
constexpr const char* kLibrary = "libzip.so.4";

void* Library() {
  static void* const handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error(std::string("cannot load ") + kLibrary + ": " + (why ? why : "not found"));
  }
  return handle;
}

}  // namespace

void* Symbol(const char* name) {
  void* symbol = dlsym(Library(), name);
  if (symbol == nullptr) throw std::runtime_error(std::string(kLibrary) + " has no " + name);
  return symbol;
}

}  // namespace tavrin::zip_library

// Each function's type is the one zip.h declares, so that a mismatch fails to compile.
#define TAVRIN_ZIP_FORWARD(name, ...)                                                                          \
  static const auto fn = reinterpret_cast<decltype(&::name)>(tavrin::zip_library::Symbol(#name)); /* NOLINT */ \
  return fn(__VA_ARGS__)

extern "C" {

zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t len, int freep, zip_error_t* error) {
  TAVRIN_ZIP_FORWARD(zip_source_buffer_create, data, len, freep, error);
}
void zip_source_free(zip_source_t* source) { TAVRIN_ZIP_FORWARD(zip_source_free, source); }
zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
  TAVRIN_ZIP_FORWARD(zip_open_from_source, source, flags, error);
}
void zip_discard(zip_t* archive) { TAVRIN_ZIP_FORWARD(zip_discard, archive); }
zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
  TAVRIN_ZIP_FORWARD(zip_get_num_entries, archive, flags);
}
const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  TAVRIN_ZIP_FORWARD(zip_get_name, archive, index, flags);
}
void zip_stat_init(zip_stat_t* st) { TAVRIN_ZIP_FORWARD(zip_stat_init, st); }
int zip_stat(zip_t* archive, const char* name, zip_flags_t flags, zip_stat_t* st) {
  TAVRIN_ZIP_FORWARD(zip_stat, archive, name, flags, st);
}
zip_file_t* zip_fopen(zip_t* archive, const char* name, zip_flags_t flags) {
  TAVRIN_ZIP_FORWARD(zip_fopen, archive, name, flags);
}
zip_int64_t zip_fread(zip_file_t* file, void* buf, zip_uint64_t n) { TAVRIN_ZIP_FORWARD(zip_fread, file, buf, n); }
int zip_fclose(zip_file_t* file) { TAVRIN_ZIP_FORWARD(zip_fclose, file); }
zip_error_t* zip_get_error(zip_t* archive) { TAVRIN_ZIP_FORWARD(zip_get_error, archive); }
zip_error_t* zip_file_get_error(zip_file_t* file) { TAVRIN_ZIP_FORWARD(zip_file_get_error, file); }
void zip_error_init(zip_error_t* error) { TAVRIN_ZIP_FORWARD(zip_error_init, error); }
void zip_error_fini(zip_error_t* error) { TAVRIN_ZIP_FORWARD(zip_error_fini, error); }
void zip_error_set(zip_error_t* error, int ze, int se) { TAVRIN_ZIP_FORWARD(zip_error_set, error, ze, se); }
int zip_error_code_zip(const zip_error_t* error) { TAVRIN_ZIP_FORWARD(zip_error_code_zip, error); }
int zip_error_code_system(const zip_error_t* error) { TAVRIN_ZIP_FORWARD(zip_error_code_system, error); }
const char* zip_error_strerror(zip_error_t* error) { TAVRIN_ZIP_FORWARD(zip_error_strerror, error); }

}  // extern "C"
