#include "target_lists.h"

#include <QAccessibleWidget>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QSet>
#include <QStorageInfo>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "base/native_path.h"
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
bool IsPseudoVolume(const QStorageInfo& volume) {
  static const QSet<QByteArray> pseudo = {"proc",    "sysfs",  "devtmpfs", "devpts",   "tmpfs",      "cgroup",
                                          "cgroup2", "autofs", "mqueue",   "debugfs",  "tracefs",    "securityfs",
                                          "pstore",  "bpf",    "configfs", "fusectl",  "hugetlbfs",  "binfmt_misc",
                                          "nsfs",    "ramfs",  "efivarfs", "squashfs", "rpc_pipefs", "overlay"};
  if (pseudo.contains(volume.fileSystemType())) return true;
  const QString root = volume.rootPath();
  for (const char* under : {"/proc", "/sys", "/run", "/dev", "/snap"}) {
    const QString u = QString::fromLatin1(under);
    if (root == u || root.startsWith(u + QLatin1Char('/'))) return true;
  }
  return false;
}

}  // namespace

// --- PathBox ---

PathBox::PathBox(QWidget* parent) : QLineEdit(parent) { setAcceptDrops(true); }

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
  const QStorageInfo volume(root);
  return volume.isValid() && volume.isReady() && QFileInfo(root).isReadable();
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
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = QDir::toNativeSeparators(volume.rootPath());
    if (IsPseudoVolume(volume) || roots.contains(root)) continue;
    roots.push_back(root);
  }
  std::sort(roots.begin() + 1, roots.end());
#endif
  for (const QString& root : roots) {
    const QStorageInfo volume(root);
    QString label = volume.isValid() ? volume.displayName() : QString();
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

bool DirListBox::SetPath(const QString& path) {
  // Looked up by its carried bytes: Qt's own conversion would lose a folder name that is not UTF-8.
  std::error_code ec;
  if (path.isEmpty() || !std::filesystem::is_directory(PathOf(ToText(path)), ec)) return false;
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
  std::error_code ec;
  for (const Text& sub : ListSubfolders(ToText(path_), ec)) {
    // Shown with U+FFFD for the bytes of a name that are not UTF-8; the path keeps them (base/native_path.h).
    auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + ToQString(ShownPath(sub)), this);
    QString full = path_;
    if (!full.endsWith(QDir::separator())) full += QDir::separator();
    item->setData(Qt::UserRole, full + ToQString(sub));
  }
  if (current) setCurrentItem(current);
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
  std::error_code ec;
  for (const Text& name : ListFolderFiles(ToText(path), ec)) {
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
