#pragma once
// The controls of the left column that choose what a search runs over: the path box that takes dropped files, and
// the drive, folder and file lists that keep in step through their change signals. A change made by code signals at
// once, in line, just as the user's change does; the window's handlers rely on it.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <vector>

#include "base/text.h"

namespace tavrin::ui {

// The path box. A drop of local files hands them over in the order dropped; a drop that carries no local file is
// refused and changes nothing. A path set by SetPath that carries the bytes of a name that is not UTF-8
// (base/native_path.h) is shown with U+FFFD for them, and Path() gives it back as carried, bytes and all, for as
// long as the box shows it unchanged; any other text is the path it reads.
class PathBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit PathBox(QWidget* parent = nullptr);

  void SetPath(const Text& path);
  Text Path() const;

 signals:
  void filesDropped(const QStringList& localPaths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  Text carried_;
};

// The drives of the machine: on Linux the system root first (the fallback drive), then the mounted volumes a user
// would pick; on Windows the drive letters. Each entry's text begins with its root path. The volumes are asked for
// their names off the window's thread; one that does not answer in time is listed by its root.
class DriveListBox : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveListBox(QWidget* parent = nullptr);

  // Reads the volumes again, keeping the current drive when it is still there.
  void Refill();
  // The current drive's text, as the settings file keeps it, and its root path.
  QString Drive() const;
  QString RootPath() const;
  // Makes the drive whose text or root path (or, on Windows, whose letter and colon) begins text the current one;
  // false when there is none such. A change signals changed() at once.
  bool SetDrive(const QString& text);
  // The drive that holds a folder: the entry with the longest root path that the folder lies in.
  int DriveOf(const QString& folder) const;

  // True when the volume at root can be read at this moment; false also when it does not answer within the time
  // limit, or has not answered the last time it was asked.
  static bool IsReady(const QString& root);
  // The system root, which stands for the fallback drive "c:".
  static QString FallbackRoot();

 signals:
  void changed();
};

// Whether path is a folder, asked off the window's thread: false also when the file system does not answer within
// its time limit.
bool IsFolderThatAnswers(const QString& path);

// The folder list: the chain of folders from the drive's root down to the current folder, then the current folder's
// subfolders. Activating an entry (double-click or Enter) makes it the current folder.
class DirListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit DirListBox(QWidget* parent = nullptr);

  QString Path() const { return path_; }
  // False, with nothing changed, when the folder does not exist (or does not answer within the time limit). A
  // change signals changed() at once; subfolders that a slow folder names late are added when they come.
  bool SetPath(const QString& path);

 signals:
  void changed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fill();
  void AddSubfolders(const std::vector<Text>& names);
  QString path_;
  int subfolderDepth_ = 0;
  int listing_ = 0;  // counts the listings asked, so that a late answer fills only the list it was asked for
};

// The file list: the plain files of one folder in list order, hidden files aside, with extended selection. A
// selection that the user changes (mouse or keyboard) signals clicked(); a change made by code through SetSelected
// or SetPath does not.
class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit FileListBox(QWidget* parent = nullptr);

  QString Path() const { return path_; }
  // Lists the folder's files; a folder that cannot be read lists nothing. A folder that does not answer within the
  // time limit lists nothing at first, and its files when its answer comes, unless another folder was listed since.
  void SetPath(const QString& path);
  void Refresh() { SetPath(path_); }

  int ListCount() const { return count(); }
  // The file name at index as the search takes it: a name that is not UTF-8 keeps its bytes here
  // (base/native_path.h), where the list shows U+FFFD for them.
  QString List(int index) const;
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);

 signals:
  void clicked();

 private:
  void AddFiles(const std::vector<Text>& names);
  QString path_;
  bool coding_ = false;
  int listing_ = 0;
};

}  // namespace tavrin::ui
