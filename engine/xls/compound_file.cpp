#include "compound_file.h"

#include <gsf/gsf.h>

#include <mutex>
#include <string>
#include <string_view>

#include "engine/model/book_sink.h"

namespace tavrin::engine::biff {

namespace {

void Silent(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// libgsf wants one gsf_init per process, and it reports broken containers as glib warnings on stderr; the engine
// reports them itself, once, so they are dropped here.
void InitGsfOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_RECURSION);
    for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:utils", "GLib-GObject", "GLib"})
      g_log_set_handler(domain, levels, Silent, nullptr);
  });
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Owns one GObject reference.
template <typename T>
struct Ref {
  T* p = nullptr;
  explicit Ref(T* q) : p(q) {}
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};

}  // namespace

WorkbookStream ExtractWorkbookStream(ByteView file, const Limits& limits) {
  InitGsfOnce();
  Ref<GsfInput> input(gsf_input_memory_new(file.data(), static_cast<gsf_off_t>(file.size()), FALSE));
  if (!input.p) throw ReadError("cannot read the compound file");
  GError* error = nullptr;
  Ref<GsfInfile> root(gsf_infile_msole_new(input.p, &error));
  if (error) g_error_free(error);
  if (!root.p) throw ReadError("not a workbook: the compound file is damaged");

  const int children = gsf_infile_num_children(root.p);
  int workbook = -1, book = -1;
  bool encryptionInfo = false, encryptedPackage = false;
  for (int i = 0; i < children; ++i) {
    const char* name = gsf_infile_name_by_index(root.p, i);
    if (!name) continue;
    if (EqualNoCase(name, "Workbook") && workbook < 0) workbook = i;
    else if (EqualNoCase(name, "Book") && book < 0) book = i;
    else if (EqualNoCase(name, "EncryptionInfo")) encryptionInfo = true;
    else if (EqualNoCase(name, "EncryptedPackage")) encryptedPackage = true;
  }
  if (encryptionInfo && encryptedPackage) throw ReadError("the workbook is encrypted (password protected)");
  const int chosen = workbook >= 0 ? workbook : book;
  if (chosen < 0) throw ReadError("not a workbook: the compound file holds no Workbook or Book stream");

  Ref<GsfInput> stream(gsf_infile_child_by_index(root.p, chosen));
  if (!stream.p) throw ReadError("not a workbook: the workbook stream cannot be opened");
  const gsf_off_t size = gsf_input_size(stream.p);
  // A stream's sectors are distinct sectors of the file, so it cannot be larger than the file.
  if (size < 0 || static_cast<uint64_t>(size) > file.size() || static_cast<uint64_t>(size) > limits.maxFileSize)
    throw ReadError("not a workbook: the workbook stream is damaged");
  WorkbookStream result;
  result.namedWorkbook = workbook >= 0;
  result.bytes.resize(static_cast<size_t>(size));
  if (size > 0 && !gsf_input_read(stream.p, static_cast<size_t>(size), result.bytes.data()))
    throw ReadError("not a workbook: the workbook stream is damaged");
  return result;
}

}  // namespace tavrin::engine::biff
