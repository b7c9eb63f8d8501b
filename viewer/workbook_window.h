#pragma once
// The window in which a visible instance shows its workbook: read-only, one tab per worksheet in tab order, the
// active sheet's selected cell current and in view, and that cell's full text in the line above the grid. Each
// window belongs to the user: it has no parent, is deleted when closed, and does not keep the program running.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

#include "engine/object_model/engine_application.h"
#include "search/messages.h"
#include "viewer/desktop_opener.h"

namespace Ui {
class WorkbookWindow;
}

namespace tavrin::viewer {

class WorksheetGrid;

class WorkbookWindow final : public QMainWindow {
  Q_OBJECT

 public:
  WorkbookWindow(const engine::ShownWorkbook& shown, MessageService& messages, std::shared_ptr<DesktopOpener> opener,
                 QWidget* parent = nullptr);
  ~WorkbookWindow() override;

  QString path() const { return path_; }
  int sheetCount() const;
  // Grids made so far: one for each tab that has been shown.
  int builtGridCount() const;
  // Sheets up to this count get tabs; more are offered in a list instead.
  static constexpr int kMaxTabs = 500;
  QString currentSheetName() const;
  WorksheetGrid* currentGrid() const;
  // The current cell of the current sheet, 1-based; (0, 0) when there is none.
  int currentRow() const;
  int currentColumn() const;
  // The line above the grid: the current cell's formula ("=" first) where the file gives one, else its value.
  QString formulaText() const;
  // Whether the formulas are still being read: the window shows the book the search read at once, and the cells'
  // formulas join the formula line once the file has been read again with them.
  bool readingFormulas() const { return readingFormulas_; }

 public slots:
  void openInApplication();
  void openFolder();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showCurrentCell();
  void stepSheet(int step);
  void scrollToCurrent();
  WorksheetGrid* gridOfTab(int tab);
  int currentTab() const;
  void setCurrentTab(int tab);
  void NameQtsOwnButtons();
  void readFormulas(std::function<std::shared_ptr<const engine::Book>()> read);
  void adoptFormulas(std::shared_ptr<const engine::Book> book);

  std::unique_ptr<Ui::WorkbookWindow> ui_;
  std::shared_ptr<const engine::Book> book_;
  QString path_;
  MessageService& messages_;
  std::shared_ptr<DesktopOpener> opener_;
  std::vector<int32_t> sheetOfTab_;    // per tab, the index into book_->Sheets()
  std::vector<WorksheetGrid*> grids_;  // per tab; nullptr until the tab is first shown
  bool useList_ = false;               // more sheets than kMaxTabs: the list stands in for the tabs
  int activeTab_ = -1;
  int activeRow_ = 0, activeColumn_ = 0;
  bool scrolled_ = false;
  bool readingFormulas_ = false;
};

// Installs the presenter that opens one WorkbookWindow for each instance of the factory made visible. messages
// must outlive the windows; without an opener the desktop's own is used.
void ShowWorkbooksInWindows(engine::EngineFactory& factory, MessageService& messages,
                            std::shared_ptr<DesktopOpener> opener = nullptr);

}  // namespace tavrin::viewer
