#include "target_lists.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QStorageInfo>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/native_path.h"
#include "bounded_call.h"
#include "gui/qt_text.h"
#include "search/folder_listing.h"

namespace tavrin::ui {

namespace {

QStringList LocalFiles(const QMimeData* mime) {
  QStringList files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) files.push_back(QDir::toNativeSeparators(url.toLocalFile()));
  }
  return files;
}

// A path in the platform's own form: native separators, no trailing separator but on a root.
QString NativeFolder(const QString& path) {
  return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

bool SameRoot(const QString& a, const QString& b) {
#ifdef _WIN32
  return a.compare(b, Qt::CaseInsensitive) == 0;
#else
  return a == b;
#endif
}

// Whether folder lies in root (root itself included).
bool Within(const QString& folder, const QString& root) {
  if (SameRoot(folder, root)) return true;
  QString prefix = root;
  if (!prefix.endsWith(QDir::separator())) prefix += QDir::separator();
#ifdef _WIN32
  return folder.startsWith(prefix, Qt::CaseInsensitive);
#else
  return folder.startsWith(prefix);
#endif
}

// File systems that are no place for workbooks: the kernel's and the init system's own.
bool IsPseudoVolume(const QString& root, const QByteArray& type) {
  static const QSet<QByteArray> pseudo = {"proc",    "sysfs",  "devtmpfs", "devpts",   "tmpfs",      "cgroup",
                                          "cgroup2", "autofs", "mqueue",   "debugfs",  "tracefs",    "securityfs",
                                          "pstore",  "bpf",    "configfs", "fusectl",  "hugetlbfs",  "binfmt_misc",
                                          "nsfs",    "ramfs",  "efivarfs", "squashfs", "rpc_pipefs", "overlay"};
  if (pseudo.contains(type)) return true;
  for (const char* under : {"/proc", "/sys", "/run", "/dev", "/snap"}) {
    const QString u = QString::fromLatin1(under);
    if (root == u || root.startsWith(u + QLatin1Char('/'))) return true;
  }
  return false;
}

// What the drive list needs to know of a volume, asked off the window's thread (QStorageInfo calls statfs).
struct VolumeFacts {
  bool ready = false;
  qint64 bytesTotal = 0;
  QString label;
};

VolumeFacts AskVolume(const QString& root) {
  const QStorageInfo volume(root);
  VolumeFacts facts;
  facts.ready = volume.isValid() && volume.isReady() && QFileInfo(root).isReadable();
  facts.bytesTotal = volume.isValid() ? volume.bytesTotal() : 0;
  facts.label = volume.isValid() ? volume.displayName() : QString();
  return facts;
}

// The questions still out, by volume root: a volume that has not answered the last one is not asked again (each
// question would leave one more thread waiting on it) and counts as not ready until it answers.
class VolumeQuestions {
 public:
  static VolumeQuestions& Instance() {
    static VolumeQuestions* questions = new VolumeQuestions;  // never destroyed: late threads may still answer
    return *questions;
  }

  // The question asked now; nullopt when the last one to this volume is still out.
  std::optional<PendingAnswer<VolumeFacts>> Ask(const QString& root) {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(root);
    if (it != pending_.end() && !it->second.Answered()) return std::nullopt;
    PendingAnswer<VolumeFacts> asked([root] { return AskVolume(root); });
    pending_.insert_or_assign(root, asked);
    return asked;
  }

 private:
  std::mutex mutex_;
  std::map<QString, PendingAnswer<VolumeFacts>> pending_;
};

// A late answer's use, moved to the window's thread; dropped when the list is gone by then.
template <class T>
std::function<void(const T&)> LateOnWindowThread(QObject* receiver, std::function<void(const T&)> use) {
  QPointer<QObject> guard(receiver);
  return [guard, use = std::move(use)](const T& answer) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [guard, use, answer] {
          if (guard) use(answer);
        },
        Qt::QueuedConnection);
  };
}

#ifndef _WIN32
// The mount table as the kernel lists it: reading it asks no mounted file system anything, where
// QStorageInfo::mountedVolumes() asks each for its size.
struct MountEntry {
  QString root;
  QByteArray type;
};

QString Unescaped(const QByteArray& field) {
  // The table writes a space, tab, newline and backslash in a path as \040, \011, \012 and \134.
  QByteArray out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok && code < 256) {
        out.push_back(static_cast<char>(code));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return QFile::decodeName(out);
}

std::vector<MountEntry> MountTable() {
  std::vector<MountEntry> entries;
  QFile table(QStringLiteral("/proc/self/mounts"));
  if (!table.open(QIODevice::ReadOnly)) return entries;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 3) continue;
    entries.push_back({Unescaped(fields[1]), fields[2]});
  }
  return entries;
}
#endif

}  // namespace

// --- PathBox ---

PathBox::PathBox(QWidget* parent) : QLineEdit(parent) { setAcceptDrops(true); }

void PathBox::SetPath(const Text& path) {
  // Before the text, which signals its change at once: the handler reads Path() then.
  carried_ = path;
  setText(ToQString(ShownPath(path)));
}

Text PathBox::Path() const {
  Text shown = ToText(text());
  if (!carried_.empty() && shown == ShownPath(carried_)) return carried_;
  return shown;
}

void PathBox::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void PathBox::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void PathBox::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit filesDropped(files);
}

// --- DriveListBox ---

namespace {

// Qt names a combo box on Linux by its current text and leaves the name to a label relation; screen readers and UI
// automation then hear "/" rather than what the list is for. This one keeps its own name and gives the drive as
// its value.
class DriveListAccessible final : public QAccessibleWidget {
 public:
  explicit DriveListAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ComboBox) {}
  QString text(QAccessible::Text t) const override {
    const auto* box = static_cast<const QComboBox*>(widget());
    if (t == QAccessible::Name) return box->accessibleName();
    if (t == QAccessible::Value) return box->currentText();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* DriveListAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("tavrin::ui::DriveListBox") && object && object->isWidgetType()) {
    return new DriveListAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(DriveListAccessibleFactory);
    return true;
  }();
  (void)installed;
  Refill();
  connect(this, &QComboBox::currentIndexChanged, this, [this] { emit changed(); });
}

QString DriveListBox::FallbackRoot() { return QDir::toNativeSeparators(QDir::rootPath()); }

bool DriveListBox::IsReady(const QString& root) {
  const auto asked = VolumeQuestions::Instance().Ask(root);
  if (!asked) return false;
  const std::optional<VolumeFacts> facts = asked->By(std::chrono::steady_clock::now() + kFileSystemAnswerLimit);
  return facts && facts->ready;
}

void DriveListBox::Refill() {
  const QString current = RootPath();
  const QSignalBlocker quiet(this);
  clear();
  QStringList roots;
#ifdef _WIN32
  for (const QFileInfo& drive : QDir::drives()) roots.push_back(QDir::toNativeSeparators(drive.absolutePath()));
#else
  roots.push_back(FallbackRoot());
  for (const MountEntry& mount : MountTable()) {
    const QString root = QDir::toNativeSeparators(mount.root);
    if (IsPseudoVolume(mount.root, mount.type) || roots.contains(root)) continue;
    roots.push_back(root);
  }
  std::sort(roots.begin() + 1, roots.end());
#endif
  // Every volume is asked at once, and all answers are waited for until one common deadline: a volume that does
  // not answer by then is listed by its root alone, and counts as not ready when chosen.
  std::vector<std::optional<PendingAnswer<VolumeFacts>>> asked;
  for (const QString& root : roots) asked.push_back(VolumeQuestions::Instance().Ask(root));
  const auto deadline = std::chrono::steady_clock::now() + kFileSystemAnswerLimit;
  for (int i = 0; i < roots.size(); ++i) {
    const QString& root = roots[i];
    const auto& question = asked[static_cast<size_t>(i)];
    const std::optional<VolumeFacts> facts = question ? question->By(deadline) : std::nullopt;
    // A volume that answers with no size holds nothing to search (as QStorageInfo::mountedVolumes() leaves out).
    if (i > 0 && facts && facts->bytesTotal <= 0) continue;
    const QString label = facts ? facts->label : QString();
#ifdef _WIN32
    QString text = root.left(2).toLower();  // "c:", as the drive list has always shown it
#else
    QString text = root;
#endif
    if (!label.isEmpty() && label != root) text += QStringLiteral(" [%1]").arg(label);
    addItem(text, root);
  }
  const int keep = current.isEmpty() ? -1 : findData(current);
  setCurrentIndex(keep >= 0 ? keep : 0);
}

QString DriveListBox::Drive() const { return currentText(); }

QString DriveListBox::RootPath() const { return currentData().toString(); }

bool DriveListBox::SetDrive(const QString& text) {
  const QString wanted = text.section(QStringLiteral(" ["), 0, 0).trimmed();
  if (wanted.isEmpty()) return false;
  int found = -1;
  for (int i = 0; i < count() && found < 0; ++i) {
    const QString root = itemData(i).toString();
    const QString shown = itemText(i).section(QStringLiteral(" ["), 0, 0);
    if (itemText(i) == text || SameRoot(shown, wanted) || SameRoot(root, wanted)) found = i;
  }
  if (found < 0) return false;
  setCurrentIndex(found);
  return true;
}

int DriveListBox::DriveOf(const QString& folder) const {
  int best = -1;
  qsizetype bestLength = -1;
  for (int i = 0; i < count(); ++i) {
    const QString root = itemData(i).toString();
    if (Within(folder, root) && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  return best;
}

// --- DirListBox ---

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { SetPath(item->data(Qt::UserRole).toString()); });
}

bool IsFolderThatAnswers(const QString& path) {
  if (path.isEmpty()) return false;
  // Looked up by its carried bytes: Qt's own conversion would lose a folder name that is not UTF-8.
  const Text folder = ToText(path);
  return AskWithin<bool>(kFileSystemAnswerLimit,
                         [folder] {
                           std::error_code ec;
                           return std::filesystem::is_directory(PathOf(folder), ec);
                         })
      .value_or(false);
}

bool DirListBox::SetPath(const QString& path) {
  if (!IsFolderThatAnswers(path)) return false;
  const QString folder = NativeFolder(path);
  if (folder == path_) return true;
  path_ = folder;
  Fill();
  emit changed();
  return true;
}

void DirListBox::Fill() {
  clear();
  // The chain from the root down to the folder, each a step further in; the folder's subfolders one more.
  QStringList chain;
  for (QDir dir(QDir::fromNativeSeparators(path_));;) {
    chain.prepend(QDir::toNativeSeparators(dir.absolutePath()));
    if (dir.isRoot() || !dir.cdUp()) break;
  }
  int depth = 0;
  QListWidgetItem* current = nullptr;
  for (const QString& folder : chain) {
    const QString name = depth == 0 ? folder : QFileInfo(QDir::fromNativeSeparators(folder)).fileName();
    auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
    item->setData(Qt::UserRole, folder);
    current = item;
    ++depth;
  }
  if (current) setCurrentItem(current);
  subfolderDepth_ = depth;
  // A folder that is slow to answer lists its subfolders when the answer comes, rather than holding the window.
  const Text folder = ToText(path_);
  const int listing = ++listing_;
  PendingAnswer<std::vector<Text>> asked(
      [folder] {
        std::error_code ec;
        return ListSubfolders(folder, ec);
      },
      LateOnWindowThread<std::vector<Text>>(this, [this, listing](const std::vector<Text>& names) {
        if (listing == listing_) AddSubfolders(names);
      }));
  if (const auto names = asked.By(std::chrono::steady_clock::now() + kFileSystemAnswerLimit)) {
    ++listing_;  // answered in time: the late call has nothing left to do
    AddSubfolders(*names);
  }
}

void DirListBox::AddSubfolders(const std::vector<Text>& subfolders) {
  const int depth = subfolderDepth_;
  for (const Text& sub : subfolders) {
    // Shown with U+FFFD for the bytes of a name that are not UTF-8; the path keeps them (base/native_path.h).
    auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + ToQString(ShownPath(sub)), this);
    QString full = path_;
    if (!full.endsWith(QDir::separator())) full += QDir::separator();
    item->setData(Qt::UserRole, full + ToQString(sub));
  }
}

void DirListBox::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
    SetPath(currentItem()->data(Qt::UserRole).toString());
    return;
  }
  QListWidget::keyPressEvent(event);
}

// --- FileListBox ---

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (!coding_) emit clicked();
  });
}

void FileListBox::SetPath(const QString& path) {
  coding_ = true;
  path_ = path;
  clear();
  coding_ = false;
  const Text folder = ToText(path);
  const int listing = ++listing_;
  PendingAnswer<std::vector<Text>> asked(
      [folder] {
        std::error_code ec;
        return ListFolderFiles(folder, ec);
      },
      LateOnWindowThread<std::vector<Text>>(this, [this, listing](const std::vector<Text>& names) {
        if (listing == listing_) AddFiles(names);
      }));
  if (const auto names = asked.By(std::chrono::steady_clock::now() + kFileSystemAnswerLimit)) {
    ++listing_;  // answered in time: the late call has nothing left to do
    AddFiles(*names);
  }
}

void FileListBox::AddFiles(const std::vector<Text>& names) {
  coding_ = true;
  for (const Text& name : names) {
    // As in the folder list: the name shown with U+FFFD where it is not UTF-8, the name searched as it is.
    auto* item = new QListWidgetItem(ToQString(ShownPath(name)), this);
    item->setData(Qt::UserRole, ToQString(name));
  }
  coding_ = false;
}

QString FileListBox::List(int index) const {
  const QListWidgetItem* it = item(index);
  return it ? it->data(Qt::UserRole).toString() : QString();
}

bool FileListBox::Selected(int index) const {
  const QListWidgetItem* it = item(index);
  return it && it->isSelected();
}

void FileListBox::SetSelected(int index, bool selected) {
  if (QListWidgetItem* it = item(index)) {
    coding_ = true;
    it->setSelected(selected);
    coding_ = false;
  }
}

}  // namespace tavrin::ui
