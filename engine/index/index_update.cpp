#include "index_update.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/native_path.h"
#include "engine/index/cell_store.h"
#include "engine/index/file_stamp.h"
#include "engine/index/grams.h"
#include "engine/open/read_ahead.h"
#include "search/folder_tree.h"

namespace tavrin::engine::index {

namespace {

// A failure that comes from the file's content, which reading it again would give again: kept in the index, so
// that a search says it without reading the file. Anything else (the file gone, no access, memory short) is said
// by the search's own read when it comes to it.
bool Lasting(const OpenResult& r) {
  switch (r.failure) {
    case xl::OpenFailure::Encrypted:
    case xl::OpenFailure::Empty:
    case xl::OpenFailure::NotWorkbook:
    case xl::OpenFailure::Unsupported: return true;
    case xl::OpenFailure::Damaged: return r.error.rfind("cannot read the workbook: ", 0) != 0;
    default: return false;
  }
}

struct Job {
  std::string path;   // the key
  std::string given;  // as the caller named it, for its messages
  FileStamp stamp;
  int64_t storedNs = 0;
  OpenResult opened;
  std::optional<WorkbookRecord> record;  // nullopt: not to be stored
};

// A queue of at most `room` jobs between the stages.
class Channel {
 public:
  explicit Channel(size_t room) : room_(room) {}
  void Put(std::shared_ptr<Job> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    space_.wait(lock, [&] { return items_.size() < room_; });
    items_.push_back(std::move(job));
    ready_.notify_one();
  }
  // nullptr once closed and drained.
  std::shared_ptr<Job> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return nullptr;
    auto job = std::move(items_.front());
    items_.pop_front();
    space_.notify_one();
    return job;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }

 private:
  size_t room_;
  std::mutex mutex_;
  std::condition_variable ready_, space_;
  std::deque<std::shared_ptr<Job>> items_;
  bool closed_ = false;
};

// The record of a book read: its cells and grams per sheet, on an encoder's thread.
void Encode(Job& job) {
  WorkbookRecord r;
  r.path = job.path;
  r.stamp = job.stamp;
  r.storedNs = job.storedNs;
  r.fingerprint = Fingerprint(job.path);
  if (!job.opened.book) {
    if (!Lasting(job.opened)) return;
    r.failed = true;
    r.error = job.opened.error;
    r.failure = job.opened.failure;
  } else {
    const Book& book = *job.opened.book;
    EncodedBook encoded = EncodeBook(book);
    r.header = std::move(encoded.header);
    for (size_t i = 0; i < encoded.sheets.size(); ++i) {
      if (encoded.sheets[i].empty()) continue;
      StoredSheet s;
      s.sheet = static_cast<int32_t>(i);
      s.cells = std::move(encoded.sheets[i]);
      s.cellCount = encoded.cellCounts[i];
      s.grams = SheetGrams(book, s.sheet);
      r.sheets.push_back(std::move(s));
    }
  }
  job.opened.book.reset();
  job.record = std::move(r);
}

}  // namespace

std::string IndexKey(const std::string& path) {
  // Most paths come from a folder's listing already absolute and normal: kept as they are, without the path's
  // parse (a search keys every target a few times).
  const bool normal = path.size() > 1 && path[0] == '/' && path.back() != '/' && path.find("//") == std::string::npos &&
                      path.find("/./") == std::string::npos && path.find("/../") == std::string::npos &&
                      !path.ends_with("/.") && !path.ends_with("/..");
  if (normal) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) p = path;
  std::string key = p.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

UpdateResult UpdateIndex(IndexStore& store, const std::vector<std::string>& paths, const UpdateOptions& options) {
  // Said before any file is read for it.
  if (const std::string why = store.ReadOnlyReason(); !why.empty()) throw StoreError(why);
  UpdateResult result;
  UpdateProgress progress;
  progress.total = paths.size();
  std::vector<std::shared_ptr<Job>> jobs;
  std::vector<std::string> gone, keys;
  for (const std::string& given : paths) keys.push_back(IndexKey(given));
  const std::vector<std::optional<WorkbookEntry>> entries = store.LookupAll(keys);
  const std::vector<std::optional<FileStamp>> stamps = StampsOf(keys);
  Restamps restamps;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    const std::optional<FileStamp>& stamp = stamps[i];
    const std::optional<WorkbookEntry>& entry = entries[i];
    ++progress.checked;
    if (!stamp) {
      // No regular file (gone, a device, a FIFO): not indexed, and said as a search's read says it.
      ++result.skipped;
      if (entry) gone.push_back(key);
      if (options.failure) {
        const OpenResult r = OpenBook(key, options.limits);
        if (!r.book) options.failure(paths[i], r.error, r.failure);
      }
      continue;
    }
    if (entry && IsFresh(entry->record, *stamp, key)) {
      restamps.Note(entry->record);
      ++result.fresh;
      // A workbook stored with its failure is named again, so that an update says what a search would.
      if (entry->record.failed && options.failure)
        options.failure(paths[i], entry->record.error, entry->record.failure);
      continue;
    }
    auto job = std::make_shared<Job>();
    job->path = key;
    job->given = paths[i];
    job->stamp = *stamp;
    // Taken before the file is read: a change while it is read leaves the entry older than the file.
    job->storedNs = NowNs();
    jobs.push_back(std::move(job));
  }
  if (!gone.empty()) store.Forget(gone);
  store.MarkChecked(restamps.paths, restamps.checkedNs);
  progress.toRead = jobs.size();
  if (options.progress) options.progress(progress);
  if (jobs.empty()) return result;

  const unsigned threads = options.threads ? options.threads : ReadAheadThreads();
  ReadAhead reader(options.limits);
  std::vector<std::string> toRead;
  for (const auto& job : jobs) toRead.push_back(job->path);
  reader.Queue(toRead, threads);

  // Read in order by the read-ahead (within its budget), encoded on every core, written from this thread.
  Channel encode(threads), write(threads * 2);
  std::vector<std::thread> encoders;
  for (unsigned i = 0; i < threads; ++i) {
    encoders.emplace_back([&] {
      while (auto job = encode.Take()) {
        try {
          Encode(*job);
        } catch (const std::exception&) {
          job->record.reset();  // memory short while encoding: left for the next update
        }
        write.Put(job);
      }
    });
  }
  std::thread feeder([&] {
    for (const auto& job : jobs) {
      if (options.cancel && options.cancel->load()) break;
      job->opened = reader.Open(job->path);
      encode.Put(job);
    }
    reader.Forget();
    encode.Close();
  });
  std::thread closer([&] {
    for (auto& t : encoders) t.join();
    write.Close();
  });
  std::exception_ptr failed;
  // Entries are written a batch at a time (each whole): a few hundred workbooks, or what came within a second.
  std::vector<WorkbookRecord> batch;
  size_t batchBytes = 0, batchCount = 0, batchFailed = 0;
  auto batchStart = std::chrono::steady_clock::now();
  auto flush = [&] {
    if (batch.empty()) return;
    store.ReplaceAll(batch);
    result.stored += batchCount;
    result.failed += batchFailed;
    batch.clear();
    batchBytes = batchCount = batchFailed = 0;
    batchStart = std::chrono::steady_clock::now();
  };
  while (auto job = write.Take()) {
    ++progress.read;
    progress.current = job->path;
    if (!job->opened.book && !job->opened.error.empty() && options.failure)
      options.failure(job->given, job->opened.error, job->opened.failure);
    if (failed || (options.cancel && options.cancel->load())) {
      result.cancelled = !failed;
      continue;
    }
    try {
      if (job->record) {
        for (const StoredSheet& s : job->record->sheets) batchBytes += s.cells.size() + s.grams.size() * 8;
        ++batchCount;
        if (job->record->failed) ++batchFailed;
        batch.push_back(std::move(*job->record));
        if (batchCount >= 256 || batchBytes >= (size_t{64} << 20) ||
            std::chrono::steady_clock::now() - batchStart > std::chrono::seconds(1))
          flush();
      } else {
        ++result.skipped;
        store.Forget({job->path});
      }
    } catch (...) {
      failed = std::current_exception();
    }
    job->record.reset();
    if (options.progress) options.progress(progress);
  }
  try {
    if (!failed) flush();
  } catch (...) {
    failed = std::current_exception();
  }
  feeder.join();
  closer.join();
  if (failed) std::rethrow_exception(failed);
  return result;
}

UpdateResult UpdateFolder(IndexStore& store, const std::string& folder, bool recursive, const UpdateOptions& options) {
  if (const std::string why = store.ReadOnlyReason(); !why.empty()) throw StoreError(why);
  std::vector<std::string> paths;
  std::set<std::string> keys;
  Text root = TextOfNativePath(folder);
  if (!root.empty() && root.back() != u'/') root.push_back(u'/');
  std::vector<std::string> unread;
  for (const FolderTreeStep& step : WalkFolderTree(root, recursive)) {
    if (step.IsError()) {
      unread.push_back(NativePathOf(step.folder));
      if (options.folderFailure) options.folderFailure(unread.back(), step.error.message());
      continue;
    }
    paths.push_back(NativePathOf(step.folder + step.name));
    keys.insert(IndexKey(paths.back()));
  }
  // What a folder that could not be read holds is not known to be gone (a share that did not answer a moment): its
  // entries stay, as if listed.
  for (const std::string& folder : unread) {
    for (std::string& stored : store.PathsUnder(IndexKey(folder))) keys.insert(std::move(stored));
  }
  UpdateResult result = UpdateIndex(store, paths, options);
  if (!result.cancelled) ForgetGone(store, folder, recursive, keys);
  return result;
}

void ForgetGone(IndexStore& store, const std::string& folder, bool recursive, const std::set<std::string>& present) {
  const std::string root = IndexKey(folder);
  const std::string prefix = root == "/" ? root : root + "/";
  std::vector<std::string> gone;
  for (const std::string& stored : store.PathsUnder(root)) {
    if (present.count(stored)) continue;
    if (!recursive && stored.find('/', prefix.size()) != std::string::npos) continue;
    gone.push_back(stored);
  }
  if (!gone.empty()) store.Forget(gone);
}

}  // namespace tavrin::engine::index
