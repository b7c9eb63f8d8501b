#pragma once
// The part of the main window that the search run and the workbook search read and write. The window implements
// it over its controls; tests implement it with a script; the command line with its options. Every read goes to
// the control at the moment of the call, because the user may change controls while events are processed.
#include <cstddef>

#include "base/text.h"
#include "folder_tree.h"

namespace tavrin {

enum class TextBox { txtKensakuMoji, txtKensakuSub, txtFstCol, txtEndCol, txtTfile };
enum class CheckBox { chkSelFdr, chkhoukoku };

// The four matching options, each by its place in the window's check box array chkHantei(0..3); the array keeps
// the design's indexed form, and this names the index.
enum class Hantei { Exact = 0, Case = 1, Width = 2, Trim = 3 };
inline constexpr size_t kHanteiCount = 4;
constexpr size_t HanteiIndex(Hantei option) { return static_cast<size_t>(option); }
static_assert(HanteiIndex(Hantei::Trim) + 1 == kHanteiCount);

class SearchWindow {
 public:
  virtual ~SearchWindow() = default;

  virtual Text GetText(TextBox box) = 0;
  virtual void SetText(TextBox box, const Text& text) = 0;  // the run writes only txtTfile
  virtual bool chkHantei(Hantei option) = 0;
  virtual bool Checked(CheckBox box) = 0;
  // Beyond the design's controls: whether folder mode also takes the subfolders of File1Path(), after the folder's
  // own files, in the command line's -r order. Off unless a window offers it.
  virtual bool SearchSubfolders() { return false; }
  // How the subfolders are read for that: by default where the run is, as the command line reads them.
  virtual FolderReader& SubfolderReader() {
    static FolderReader plain;
    return plain;
  }

  // File1: the file names of the current folder, and the folder itself.
  virtual int File1ListCount() = 0;
  virtual Text File1List(int index) = 0;
  virtual bool File1Selected(int index) = 0;
  virtual Text File1Path() = 0;

  // List3: the sheet names loaded from a workbook.
  virtual int List3ListCount() = 0;
  virtual Text List3List(int index) = 0;
  virtual bool List3Selected(int index) = 0;

  virtual void SetLabel7(const Text& text) = 0;  // the status line
  virtual void Refresh() = 0;                    // repaint the window now
  virtual void SetCommand2Enabled(bool enabled) = 0;
  virtual void FocusList1() = 0;
  virtual void FocusTxtKensakuMoji() = 0;
  virtual void ClearDetail() = 0;  // lblKekka(0) to lblKekka(4) and lblRomaji

  // Processes the pending window events and returns.
  virtual void DoEvents() = 0;
  // Processes window events as they come for at most maxMilliseconds, so that a wait can block for events
  // instead of spinning a core. Returning earlier is allowed; the caller reads its clock again.
  virtual void WaitEvents(int maxMilliseconds) = 0;
};

}  // namespace tavrin
