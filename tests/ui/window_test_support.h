#pragma once
// What the window tests share: a message service that records and answers from a script, a clock that lets the
// one-second wait pass at once, and a window built over the engine with its settings in a folder of the test's own.
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/object_model/engine_application.h"
#include "gui/qt_text.h"
#include "results/result_lists.h"
#include "search/messages.h"
#include "search/search_run.h"
#include "ui/form1.h"
#include "ui_form1.h"

namespace tavrin::testing {

class ScriptedMessages final : public MessageService {
 public:
  void Error(const Text& text) override { errors.push_back(ui::ToQString(text)); }
  bool Question(const Text& text) override {
    questions.push_back(ui::ToQString(text));
    if (answers.empty()) {
      unexpected = true;
      return false;
    }
    const bool ok = answers.front();
    answers.pop_front();
    return ok;
  }
  // A file's box is recorded with the errors (and in fileBoxes); it is answered "show no more" once showNoMoreAt
  // boxes have been shown (0: never).
  bool FileError(const Text& text) override {
    errors.push_back(ui::ToQString(text));
    fileBoxes.push_back(errors.back());
    return showNoMoreAt > 0 && fileBoxes.size() >= showNoMoreAt;
  }
  void FileErrors(const Text& heading, const std::vector<FileFailure>& failures) override {
    QStringList rows{ui::ToQString(heading)};
    for (const FileFailure& f : failures)
      rows << ui::ToQString(f.path) + QStringLiteral(" | ") + ui::ToQString(f.reason);
    lists.push_back(rows);
  }
  QStringList errors, questions, fileBoxes;
  QList<QStringList> lists;  // each list of failures: its heading, then "path | reason" per file
  qsizetype showNoMoreAt = 0;
  std::deque<bool> answers;
  bool unexpected = false;
};

// Every reading is a second later than the one before, so a wait of a second ends at its first look at the clock.
class LeapingClock final : public TickClock {
 public:
  uint32_t Milliseconds() override { return now_ += 1000; }

 private:
  uint32_t now_ = 0;
};

inline QString FixtureFolder() { return QStringLiteral(TAVRIN_UI_FIXTURES); }
inline QString Sep() { return QString(QChar(kPathSep)); }
inline QString InFixtures(const QString& name) { return FixtureFolder() + Sep() + name; }

// The conditions most tests search with: 東京 over columns A to IV, and folder mode when asked.
// The window's check box for one matching option.
inline QCheckBox* HanteiBox(ui::Form1& w, Hantei option) { return w.chkHantei[HanteiIndex(option)]; }

inline void SetConditions(ui::Form1& w, bool folderMode) {
  Ui::Form1& c = *w.Controls();
  c.txtKensakuMoji->setText(QStringLiteral("東京"));
  c.txtFstCol->setText(QStringLiteral("A"));
  c.txtEndCol->setText(QStringLiteral("IV"));
  if (folderMode) c.chkSelFdr->setChecked(true);
}

struct WindowUnderTest {
  // application: the spreadsheet application the window drives instead of the engine (a test double), which then
  // reads nothing ahead.
  explicit WindowUnderTest(const QString& startFolder = FixtureFolder(), const QString& settings = QString(),
                           std::function<void()> endNow = nullptr, xl::ApplicationFactory* application = nullptr) {
    services.endNow = std::move(endNow);
    services.factory = application ? application : &engine;
    services.readAhead = application ? nullptr : &engine;
    services.messages = &messages;
    services.clock = &clock;
    services.startFolder = startFolder;
    services.settingsFolder = settings.isEmpty() ? settingsDir.path() : settings;
    window = std::make_unique<ui::Form1>(services);
    WatchModels();
  }

  // Every item model of the window (the seven result lists, the sheet, file and folder lists, the drive box) under
  // Qt's model tester from here on, so that a model which breaks Qt's rules while a test fills or empties it (a row
  // count that disagrees with the rows it announced, a reset out of turn, an index it cannot give back) fails that
  // test. The lists the window filled as it opened are checked as they stand.
  void WatchModels() {
    std::set<QAbstractItemModel*> models;
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) models.insert(view->model());
    for (QComboBox* box : window->findChildren<QComboBox*>()) models.insert(box->model());
    for (QAbstractItemModel* model : models) {
      if (model == nullptr) continue;
      modelTesters.push_back(
          std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
  }

  engine::EngineFactory engine;
  ScriptedMessages messages;
  LeapingClock clock;
  QTemporaryDir settingsDir;
  ui::Form1Services services;
  std::unique_ptr<ui::Form1> window;
  // After the window, so that the testers go before the models they watch.
  std::vector<std::unique_ptr<QAbstractItemModelTester>> modelTesters;
};

// One hit as tavrin-find's TSV prints it and as the window lists it: path, sheet, column, row, text.
using Hit = QStringList;

inline QList<Hit> HitsOfTsv(const QByteArray& tsv) {
  QList<Hit> hits;
  for (const QString& line : QString::fromUtf8(tsv).split(QLatin1Char('\n'))) {
    if (!line.isEmpty()) hits.push_back(line.split(QLatin1Char('\t')));
  }
  return hits;
}

inline QList<Hit> WindowHits(const ui::Form1& w) {
  const ResultLists& r = w.Results();
  QList<Hit> hits;
  for (size_t i = 0; i < r.Count(); ++i) {
    hits.push_back({ui::ToQString(r.List2()[i]), ui::ToQString(r.lstKekka3()[i]), ui::ToQString(r.lstKekka4()[i]),
                    ui::ToQString(r.lstKekka5()[i]), ui::ToQString(r.lstKekka1()[i])});
  }
  return hits;
}

}  // namespace tavrin::testing
