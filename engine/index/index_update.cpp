#include "index_update.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/native_path.h"
#include "engine/index/cell_store.h"
#include "engine/index/file_stamp.h"
#include "engine/index/forget_deleted.h"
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

// The store's writes of an update, on a thread of their own: prepared batches, and the paths whose entries are to be
// dropped, in the order given. After a failure nothing more is written, and Finish gives it.
class BatchWriter {
 public:
  explicit BatchWriter(IndexStore& store) : store_(store), thread_([this] { Run(); }) {}
  ~BatchWriter() {
    if (thread_.joinable()) Finish(ignored_);
  }
  // Waits while two batches are already waiting, which bounds what is held.
  void Put(std::unique_ptr<PreparedBatch> batch, size_t count, size_t failed) {
    std::unique_lock<std::mutex> lock(mutex_);
    space_.wait(lock, [&] { return batches_ < 2 || failed_; });
    ++batches_;
    items_.push_back(Item{std::move(batch), std::string(), count, failed});
    ready_.notify_one();
  }
  void Forget(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(Item{nullptr, path, 0, 0});
    ready_.notify_one();
  }
  void Fail(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) failed_ = e;
    space_.notify_all();
  }
  bool Failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_ != nullptr;
  }
  // Writes what is left, ends the thread, adds the entries written to `result` and gives the first failure.
  std::exception_ptr Finish(UpdateResult& result) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      ready_.notify_one();
    }
    thread_.join();
    result.stored += stored_;
    result.failed += failedBooks_;
    return failed_;
  }

 private:
  struct Item {
    std::unique_ptr<PreparedBatch> batch;  // or nullptr: `forget` is a path to drop
    std::string forget;
    size_t count = 0, failed = 0;
  };
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return !items_.empty() || done_; });
      if (items_.empty()) return;
      Item item = std::move(items_.front());
      items_.pop_front();
      const bool skip = failed_ != nullptr, isBatch = item.batch != nullptr;
      lock.unlock();
      std::exception_ptr error;
      if (!skip) {
        try {
          if (isBatch) {
            store_.ReplacePrepared(*item.batch);
          } else {
            store_.Forget({item.forget});
          }
        } catch (...) {
          error = std::current_exception();
        }
      }
      item.batch.reset();
      lock.lock();
      if (isBatch) {
        --batches_;
        if (!skip && !error) {
          stored_ += item.count;
          failedBooks_ += item.failed;
        }
      }
      if (error && !failed_) failed_ = error;
      space_.notify_all();
    }
  }
  IndexStore& store_;
  std::mutex mutex_;
  std::condition_variable ready_, space_;
  std::deque<Item> items_;
  size_t batches_ = 0;
  size_t stored_ = 0, failedBooks_ = 0;
  bool done_ = false;
  std::exception_ptr failed_;
  UpdateResult ignored_;
  std::thread thread_;
};

}  // namespace

namespace {

// Absolute, with no empty, "." or ".." part and no "/" at the end: one pass, as every target of a search is keyed.
bool IsNormalKey(std::string_view path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  for (size_t part = 1; part <= path.size();) {
    const size_t end = std::min(path.find('/', part), path.size());
    const std::string_view name = path.substr(part, end - part);
    if (name.empty() || name == "." || name == "..") return false;
    part = end + 1;
  }
  return true;
}

}  // namespace

std::string IndexKey(const std::string& path) {
  // Most paths come from a folder's listing already absolute and normal: kept as they are, without the path's
  // parse (a search keys every target a few times).
  if (IsNormalKey(path)) return path;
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
      if (entry && (!store.SharedByOthers() || IsDeleted(key))) gone.push_back(key);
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
  // Entries are written a batch at a time (each whole): a few hundred workbooks, or what came within a second.
  // This thread gathers a batch and has the store prepare it (its postings) while a writer of its own writes the
  // batch before, so that the store's one writer does only the writing.
  BatchWriter writer(store);
  std::vector<WorkbookRecord> batch;
  size_t batchBytes = 0, batchCount = 0, batchFailed = 0;
  auto batchStart = std::chrono::steady_clock::now();
  auto flush = [&] {
    if (batch.empty()) return;
    writer.Put(store.Prepare(std::move(batch)), batchCount, batchFailed);
    batch.clear();
    batchBytes = batchCount = batchFailed = 0;
    batchStart = std::chrono::steady_clock::now();
  };
  bool stopped = false;
  while (auto job = write.Take()) {
    ++progress.read;
    progress.current = job->path;
    if (!job->opened.book && !job->opened.error.empty() && options.failure)
      options.failure(job->given, job->opened.error, job->opened.failure);
    if (stopped || writer.Failed() || (options.cancel && options.cancel->load())) {
      stopped = true;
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
        if (!store.SharedByOthers() || job->opened.failure != xl::OpenFailure::Unreadable) writer.Forget(job->path);
      }
    } catch (...) {
      writer.Fail(std::current_exception());
    }
    job->record.reset();
    if (options.progress) options.progress(progress);
  }
  try {
    if (!writer.Failed()) flush();
  } catch (...) {
    writer.Fail(std::current_exception());
  }
  const std::exception_ptr failed = writer.Finish(result);
  result.cancelled = stopped && !failed;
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
  const std::vector<std::string> gone = StoredButNotListed(
      store, folder, recursive, [&](const std::string& stored) { return present.count(stored) != 0; });
  if (!gone.empty()) store.Forget(gone);
}

}  // namespace tavrin::engine::index
