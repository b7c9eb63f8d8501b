#include "form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "folder_walk.h"
#include "gui/qt_text.h"
#include "gui/window_fonts.h"
#include "index_update_job.h"
#include "qt_message_service.h"
#include "result_views.h"
#include "target_lists.h"
#include "ui_form1.h"

namespace tavrin::ui {

namespace {

// The tick counter of the wait before the hit count.
class ElapsedTickClock final : public TickClock {
 public:
  ElapsedTickClock() { timer_.start(); }
  uint32_t Milliseconds() override { return static_cast<uint32_t>(timer_.elapsed()); }

 private:
  QElapsedTimer timer_;
};

// The clock that paces the window's events during a search. It is read after every found cell (a million times in
// a large result), so it is the cheapest the system has: on Linux the coarse monotonic clock, a plain read of the
// kernel's tick, whose few milliseconds of resolution are all the pacing needs; elsewhere the steady clock.
int64_t PacingMilliseconds() {
#ifdef CLOCK_MONOTONIC_COARSE
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#else
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}

}  // namespace

// The window as the search run and the workbook search see it: every read goes to the control at that moment.
class Form1::Port final : public SearchWindow {
 public:
  explicit Port(Form1& w)
      : w_(w), ui_(*w.ui_), subfolders_([this] { DoEvents(); }, [&w] { return w.state_.gStop == 1; }) {
    // The sub keywords are read at every found cell; the control can only change while events are processed,
    // so its text is kept as it changes instead of being copied out of the control each time.
    subKeywordsFollow_ = QObject::connect(ui_.txtKensakuSub, &QLineEdit::textChanged, &w,
                                          [this](const QString& text) { subKeywords_ = ToText(text); });
    subKeywords_ = ToText(ui_.txtKensakuSub->text());
  }
  ~Port() override { QObject::disconnect(subKeywordsFollow_); }

  // The path box gives the path it carries and shows it as a person reads it (PathBox).
  Text GetText(TextBox box) override {
    if (box == TextBox::txtKensakuSub) return subKeywords_;
    return box == TextBox::txtTfile ? ui_.txtTfile->Path() : ToText(Edit(box)->text());
  }
  void SetText(TextBox box, const Text& text) override {
    if (box == TextBox::txtTfile) {
      ui_.txtTfile->SetPath(text);
    } else {
      Edit(box)->setText(ToQString(text));
    }
  }
  bool chkHantei(Hantei option) override { return w_.chkHantei[HanteiIndex(option)]->isChecked(); }
  bool Checked(CheckBox box) override {
    return (box == CheckBox::chkSelFdr ? ui_.chkSelFdr : ui_.chkhoukoku)->isChecked();
  }
  int File1ListCount() override { return ui_.File1->ListCount(); }
  Text File1List(int index) override { return ToText(ui_.File1->List(index)); }
  bool File1Selected(int index) override { return ui_.File1->Selected(index); }
  Text File1Path() override { return ToText(ui_.File1->Path()); }
  int List3ListCount() override { return ui_.List3->count(); }
  Text List3List(int index) override {
    const QListWidgetItem* item = ui_.List3->item(index);
    return item ? ToText(item->text()) : Text();
  }
  bool List3Selected(int index) override {
    const QListWidgetItem* item = ui_.List3->item(index);
    return item && item->isSelected();
  }
  void SetLabel7(const Text& text) override { ui_.Label7->setText(ToQString(text)); }
  // Each workbook repaints the status line; in a folder of small workbooks that would be most of the run's time,
  // so a repaint that follows another within a few milliseconds is left to the next one.
  void Refresh() override {
    if (sincePaint_.isValid() && sincePaint_.elapsed() < kEventSliceMs) return;
    w_.hits_->Sync();
    ui_.Label7->repaint();
    sincePaint_.start();
  }
  bool SearchSubfolders() override { return w_.SearchSubfolders(); }
  FolderReader& SubfolderReader() override { return subfolders_; }
  void SetCommand2Enabled(bool enabled) override { ui_.Command2->setEnabled(enabled); }
  void FocusList1() override { ui_.List1->setFocus(Qt::OtherFocusReason); }
  void FocusTxtKensakuMoji() override { ui_.txtKensakuMoji->setFocus(Qt::OtherFocusReason); }
  void ClearDetail() override {
    for (QLabel* label : w_.lblKekka) label->setText(QString());
    ui_.lblRomaji->setText(QString());
  }

  // The search processes the window's events after every found cell. Between two points less than a few
  // milliseconds apart nothing can have reached the window that a person would notice, so such a point only hands
  // the new rows to the views; a stop still takes effect at the first found cell after the click is seen.
  void DoEvents() override {
    if (PacingMilliseconds() - lastEvents_ < kEventSliceMs) return;
    w_.hits_->Sync();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastEvents_ = PacingMilliseconds();
  }

  void WaitEvents(int maxMilliseconds) override {
    w_.hits_->Flush();
    if (maxMilliseconds <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(maxMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    lastEvents_ = PacingMilliseconds();
  }

  static constexpr int64_t kEventSliceMs = 4;

 private:
  QLineEdit* Edit(TextBox box) const {
    switch (box) {
      case TextBox::txtKensakuMoji: return ui_.txtKensakuMoji;
      case TextBox::txtKensakuSub: return ui_.txtKensakuSub;
      case TextBox::txtFstCol: return ui_.txtFstCol;
      case TextBox::txtEndCol: return ui_.txtEndCol;
      case TextBox::txtTfile: return ui_.txtTfile;
    }
    return ui_.txtKensakuMoji;
  }

  Form1& w_;
  Ui::Form1& ui_;
  int64_t lastEvents_ = PacingMilliseconds();
  QElapsedTimer sincePaint_;
  Text subKeywords_;
  QMetaObject::Connection subKeywordsFollow_;
  WindowFolderReader subfolders_;
};

Form1::Form1(const Form1Services& services, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::Form1>()), services_(services) {
  ui_->setupUi(this);
  chkHantei = {ui_->chkHantei_0, ui_->chkHantei_1, ui_->chkHantei_2, ui_->chkHantei_3};
  lblKekka = {ui_->lblKekka_0, ui_->lblKekka_1, ui_->lblKekka_2, ui_->lblKekka_3, ui_->lblKekka_4};
  Label2 = {ui_->Label2_0, ui_->Label2_1, ui_->Label2_2, ui_->Label2_3, ui_->Label2_4, ui_->Label2_5};
  Label3 = {ui_->Label3_0, ui_->Label3_1};
  Label6 = {ui_->Label6_0, ui_->Label6_1, ui_->Label6_2, ui_->Label6_3, ui_->Label6_4};

  if (services_.messages) {
    messages_ = services_.messages;
  } else {
    ownMessages_ = std::make_unique<QtMessageService>(this);
    messages_ = ownMessages_.get();
  }
  if (services_.clock) {
    clock_ = services_.clock;
  } else {
    ownClock_ = std::make_unique<ElapsedTickClock>();
    clock_ = ownClock_.get();
  }

  hits_ = std::make_unique<WindowHits>(state_);
  struct View {
    QAbstractItemView* view;
    ResultListModel::Source source;
  };
  for (const View& v : {View{ui_->List1, &ResultLists::List1}, View{ui_->List2, &ResultLists::List2},
                        View{ui_->lstKekka1, &ResultLists::lstKekka1}, View{ui_->lstKekka2, &ResultLists::lstKekka2},
                        View{ui_->lstKekka3, &ResultLists::lstKekka3}, View{ui_->lstKekka4, &ResultLists::lstKekka4},
                        View{ui_->lstKekka5, &ResultLists::lstKekka5}}) {
    auto* model = new ResultListModel(hits_->Lists(), v.source, v.view);
    v.view->setModel(model);
    hits_->AddModel(model);
  }
  port_ = std::make_unique<Port>(*this);

  ApplyDesignStyle();
  BindHandlers();
  SetUpExtraMenus();
  SetUpIndexMenu();
  Form_Load();
}

Form1::~Form1() = default;

const ResultLists& Form1::Results() const { return hits_->Lists(); }

SearchWindow& Form1::WindowPort() { return *port_; }

void Form1::ApplyDesignStyle() {
  // Close and minimise only, and a size the user cannot change: the controls stand where the design put them.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  ui_->centralwidget->setFixedSize(PixelsOfTwips(12810), PixelsOfTwips(9510));
  setFixedSize(PixelsOfTwips(12810), PixelsOfTwips(9510) + menuBar()->sizeHint().height());

  setFont(WindowFont());
  ui_->List1->setFont(AlignedRowFont());

  const QColor red(255, 0, 0), blue(0, 0, 255);
  auto colour = [](QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
  };
  for (QWidget* w : {static_cast<QWidget*>(Label2[5]), static_cast<QWidget*>(Label2[4]),
                     static_cast<QWidget*>(ui_->Label11), static_cast<QWidget*>(ui_->Label7)}) {
    colour(w, red);
  }
  colour(ui_->Label8, blue);

  // The detail labels: underlined, on the menu colour, so that the five values stand out from their captions.
  QFont detail = WindowFont();
  detail.setUnderline(true);
  for (QLabel* label : lblKekka) {
    label->setFont(detail);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    label->setPalette(p);
  }

  QPalette line = ui_->Line1->palette();
  line.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Dark));
  ui_->Line1->setPalette(line);

  // Auto-size labels take the width their caption needs, from where the design put them.
  for (QLabel* label : {Label3[0], Label3[1], ui_->Label11, Label2[2], Label2[5], Label2[3], Label2[4], Label2[0],
                        ui_->Label4, Label2[1], Label6[2], Label6[3], Label6[4], Label6[0], Label6[1], ui_->Label5}) {
    label->adjustSize();
  }
}

void Form1::BindHandlers() {
  connect(ui_->Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(ui_->Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  for (size_t i = 0; i < chkHantei.size(); ++i) {
    // toggled, not clicked: a value set by code runs the handler as the user's click does.
    connect(chkHantei[i], &QCheckBox::toggled, this, [this, i] { chkHantei_Click(static_cast<Hantei>(i)); });
  }
  connect(ui_->menuEnd, &QAction::triggered, this, &Form1::menuEnd_Click);
  connect(ui_->menuVer, &QAction::triggered, this, &Form1::menuVer_Click);
  for (QLineEdit* box : {ui_->txtKensakuMoji, ui_->txtKensakuSub, ui_->txtFstCol, ui_->txtEndCol,
                         static_cast<QLineEdit*>(ui_->txtTfile)}) {
    box->installEventFilter(this);
  }

  connect(ui_->List1, &QAbstractItemView::clicked, this, &Form1::List1_Click);
  connect(ui_->List1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Form1::List1_Click);
  connect(ui_->List1, &QAbstractItemView::doubleClicked, this, &Form1::List1_DblClick);
  connect(ui_->List1, &ResultListView::enterPressed, this,
          [this] { List1_KeyDown(13, QApplication::keyboardModifiers()); });

  connect(ui_->Drive1, &DriveListBox::changed, this, &Form1::Drive1_Change);
  connect(ui_->Dir1, &DirListBox::changed, this, &Form1::Dir1_Change);
  connect(ui_->chkSelFdr, &QCheckBox::toggled, this, &Form1::chkSelFdr_Click);
  connect(ui_->File1, &FileListBox::clicked, this, &Form1::File1_Click);
  connect(ui_->File1, &QListWidget::itemDoubleClicked, this, &Form1::File1_DblClick);
  connect(ui_->txtTfile, &QLineEdit::textChanged, this, &Form1::txtTfile_Change);
  connect(ui_->txtTfile, &PathBox::filesDropped, this, &Form1::txtTfile_OLEDragDrop);
  connect(ui_->Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
}

void Form1::Form_Load() {
  for (QWidget* list : {static_cast<QWidget*>(ui_->List2), static_cast<QWidget*>(ui_->lstKekka1),
                        static_cast<QWidget*>(ui_->lstKekka2), static_cast<QWidget*>(ui_->lstKekka3),
                        static_cast<QWidget*>(ui_->lstKekka4), static_cast<QWidget*>(ui_->lstKekka5)}) {
    list->hide();
  }
  for (QLabel* label : {ui_->Label7, lblKekka[3], lblKekka[4], ui_->lblRomaji}) label->setText(QString());

  // The lists start at the folder the program was started in, as the design's lists do.
  const QString start = services_.startFolder.isEmpty() ? QDir::currentPath() : services_.startFolder;
  const int drive = ui_->Drive1->DriveOf(QDir::toNativeSeparators(QDir(start).absolutePath()));
  {
    const QSignalBlocker quiet(ui_->Drive1);
    if (drive >= 0) ui_->Drive1->setCurrentIndex(drive);
  }
  ui_->Dir1->SetPath(start);

  RestoreSettings();
  ui_->txtKensakuMoji->setFocus(Qt::OtherFocusReason);
}

void Form1::ShowCentered() {
  show();
  if (const QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    FitWithin(available);
    // Centred, but never with the title bar or the menu above the area, nor the bottom below it.
    const QRect frame = frameGeometry();
    QPoint at = available.center() - QPoint(frame.width() / 2, frame.height() / 2);
    at.setX(std::max(available.left(), std::min(at.x(), available.right() + 1 - frame.width())));
    at.setY(std::max(available.top(), std::min(at.y(), available.bottom() + 1 - frame.height())));
    move(at);
  }
  ui_->txtKensakuMoji->setFocus(Qt::OtherFocusReason);
  activateWindow();
}

void Form1::FitWithin(const QRect& available) {
  const QSize designed(PixelsOfTwips(12810), PixelsOfTwips(9510) + menuBar()->sizeHint().height());
  // The frame's title bar and borders, as the window manager draws them, take room of their own.
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize room = available.size() - frame;
  if (designed.width() <= room.width() && designed.height() <= room.height()) return;
  if (!qobject_cast<QScrollArea*>(centralWidget())) {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("designScroller"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(takeCentralWidget());
    setCentralWidget(area);
  }
  // A scroll bar that one direction needs takes room from the other: where the screen has that room, the window
  // takes it, so that the direction that fits does not scroll as well.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QSize size = designed;
  if (designed.height() > room.height()) size.rwidth() += bar;
  if (designed.width() > room.width()) size.rheight() += bar;
  setFixedSize(size.boundedTo(room));
}

void Form1::Command2_Click() {
  running_ = true;
  if (!UseIndex() || !SearchThroughIndex()) RunSearch(*services_.factory, services_.readAhead);
  running_ = false;
}

void Form1::RunSearch(xl::ApplicationFactory& factory, TargetReadAhead* readAhead) {
  SearchContext ctx{factory, *port_, *messages_, state_, *hits_, readAhead};
  Command2Click(ctx, *clock_);
  hits_->Flush();
}

void Form1::Command1_Click() { Command1Click(state_); }

void Form1::chkHantei_Click(Hantei /*option*/) {
  QCheckBox* matchCase = chkHantei[HanteiIndex(Hantei::Case)];
  QCheckBox* width = chkHantei[HanteiIndex(Hantei::Width)];
  if (chkHantei[HanteiIndex(Hantei::Exact)]->isChecked()) {
    matchCase->setChecked(false);
    width->setChecked(false);
    matchCase->setEnabled(false);
    width->setEnabled(false);
    ui_->txtKensakuSub->setText(QString());
    ui_->txtKensakuSub->setEnabled(false);
  } else {
    matchCase->setEnabled(true);
    width->setEnabled(true);
    ui_->txtKensakuSub->setEnabled(true);
  }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* box = qobject_cast<QLineEdit*>(watched)) {
      // The whole entry is selected, so that typing replaces it. A click would place the caret after the focus
      // arrives, so the selection is made once the click is done.
      box->setSelection(0, static_cast<int>(box->text().size()));
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
        QTimer::singleShot(0, box, [box] { box->setSelection(0, static_cast<int>(box->text().size())); });
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void Form1::menuEnd_Click() { close(); }

void Form1::closeEvent(QCloseEvent* event) {
  Form_Unload();
  event->accept();
  // A search that is running is left where it stands: the program ends at once, as its window closes. So does an
  // index update that does not stop within a few seconds (a read that hangs on a share).
  if (running_ || !StopIndexUpdate()) {
    if (services_.endNow) {
      services_.endNow();
      return;
    }
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

void Form1::Form_Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  SaveSettings();
}

}  // namespace tavrin::ui
