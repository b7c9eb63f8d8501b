#include "engine/pgindex/libpq_loader.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tavrin::pgindex {

#if defined(_WIN32)
const char* const kLibpqName = "libpq.dll";
#elif defined(__APPLE__)
const char* const kLibpqName = "libpq.5.dylib";
#else
const char* const kLibpqName = "libpq.so.5";
#endif

namespace {

#ifdef _WIN32
using Handle = HMODULE;
Handle Open(const char* name) { return LoadLibraryA(name); }
void* Find(Handle library, const char* symbol) { return reinterpret_cast<void*>(GetProcAddress(library, symbol)); }
void Close(Handle library) { FreeLibrary(library); }
std::string LastError(const char* name) {
  return std::string(name) + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")";
}
#else
using Handle = void*;
// Its own symbols kept to itself: nothing else in the process is to bind to them.
Handle Open(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
void* Find(Handle library, const char* symbol) { return dlsym(library, symbol); }
void Close(Handle library) { dlclose(library); }
std::string LastError(const char* name) {
  const char* said = dlerror();
  return said != nullptr ? std::string(said) : std::string(name) + ": cannot be loaded";
}
#endif

}  // namespace

std::optional<Libpq> LoadLibpq(const char* name, std::string* why) {
  Handle library = Open(name);
  if (library == nullptr) {
    if (why != nullptr) *why = LastError(name);
    return std::nullopt;
  }
  Libpq api;
  const char* missing = nullptr;
#define TAVRIN_LIBPQ_RESOLVE(fn)                                   \
  api.fn = reinterpret_cast<decltype(api.fn)>(Find(library, #fn)); \
  if (api.fn == nullptr && missing == nullptr) missing = #fn;
  TAVRIN_LIBPQ_FUNCTIONS(TAVRIN_LIBPQ_RESOLVE)
#undef TAVRIN_LIBPQ_RESOLVE
  if (missing != nullptr) {
    // A library of that name that is not libpq, or one older than the calls need.
    if (why != nullptr) *why = std::string(name) + ": no " + missing + " in it";
    Close(library);
    return std::nullopt;
  }
  return api;
}

const Libpq* SharedLibpq(std::string* why) {
  struct Shared {
    std::optional<Libpq> api;
    std::string why;
  };
  // Once for the process, whichever thread asks first; the library is never closed.
  static const Shared shared = [] {
    Shared s;
    const char* name = std::getenv("TAVRIN_TEST_LIBPQ");
    s.api = LoadLibpq(name != nullptr && *name != '\0' ? name : kLibpqName, &s.why);
    return s;
  }();
  if (!shared.api && why != nullptr) *why = shared.why;
  return shared.api ? &*shared.api : nullptr;
}

}  // namespace tavrin::pgindex
