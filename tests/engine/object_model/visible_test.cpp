// What a visible engine instance hands to the program's presenter: the workbook it opened last, with the sheet
// that Activate made active and the cell that Select made current; and the kind of a failed open.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/object_model/engine_application.h"
#include "engine/open/read_ahead.h"

namespace tavrin::engine {
namespace {

const std::string kBook = std::string(TAVRIN_ENGINE_FIXTURES) + "/find_order.xlsx";  // Order, Ends, Chart, Single

class VisibleTest : public ::testing::Test {
 protected:
  VisibleTest() {
    factory_.SetPresenter([this](const ShownWorkbook& shown) {
      shown_.push_back(shown);
      return presenterWorks_;
    });
  }
  Text SheetName(const ShownWorkbook& shown) const { return shown.book->Sheets()[shown.sheet].name; }

  EngineFactory factory_;
  std::vector<ShownWorkbook> shown_;
  bool presenterWorks_ = true;
};

const std::string kFormulas = std::string(TAVRIN_VIEWER_FIXTURES) + "/formulas.xlsx";

// The book shown is the one the search read, at once; the same file read with its formulas, for the formula line,
// is handed over as a read to be made apart. The reads of a search, ahead or not, keep no formula.
TEST_F(VisibleTest, TheShownBookComesAtOnceAndItsFormulasByAReadOfTheirOwn) {
  ReadAhead cache{Limits{}};
  cache.Queue({kFormulas}, 2);
  const OpenResult ahead = cache.Open(kFormulas);
  ASSERT_TRUE(ahead.book);
  EXPECT_FALSE(ahead.book->KeepsFormulas());
  EXPECT_TRUE(ahead.book->Formula(0, 1, 3).empty());

  auto app = factory_.Create();
  ASSERT_TRUE(app->GetWorkbooks()->Open(FromUtf8(kFormulas)));
  ASSERT_TRUE(app->SetVisible(true));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_FALSE(shown_[0].book->KeepsFormulas());
  ASSERT_TRUE(shown_[0].readFormulas);
  // Made after the instance is gone, as the window's thread may make it.
  app.reset();
  const std::shared_ptr<const Book> withFormulas = shown_[0].readFormulas();
  ASSERT_TRUE(withFormulas);
  EXPECT_EQ(Text(withFormulas->Formula(0, 1, 3)), u"SUM(A1:B1)*2");
  EXPECT_EQ(withFormulas->Sheets().size(), shown_[0].book->Sheets().size());
}

// A file of a kind whose formulas are not read is shown as opened, not read twice.
TEST_F(VisibleTest, AnXlsIsShownAsOpened) {
  auto app = factory_.Create();
  ASSERT_TRUE(app->GetWorkbooks()->Open(FromUtf8(std::string(TAVRIN_VIEWER_FIXTURES) + "/jump.xls")));
  ASSERT_TRUE(app->SetVisible(true));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_FALSE(shown_[0].book->KeepsFormulas());
  EXPECT_FALSE(shown_[0].readFormulas);
}

// A file gone between the open and the showing still shows the book opened, with its values.
TEST_F(VisibleTest, AFileGoneBeforeItIsShownShowsTheBookOpened) {
  const std::filesystem::path copy = std::filesystem::temp_directory_path() / "tavrin_visible_formulas.xlsx";
  std::filesystem::copy_file(kFormulas, copy, std::filesystem::copy_options::overwrite_existing);
  auto app = factory_.Create();
  ASSERT_TRUE(app->GetWorkbooks()->Open(FromUtf8(copy.string())));
  std::filesystem::remove(copy);
  ASSERT_TRUE(app->SetVisible(true));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_FALSE(shown_[0].book->KeepsFormulas());
  EXPECT_EQ(SheetName(shown_[0]), u"計算");
  // Its kind can no longer be told, so no formula read is offered; one made anyway would give nothing.
  EXPECT_TRUE(!shown_[0].readFormulas || !shown_[0].readFormulas());
}

// A file that holds other sheets by the time its formulas are read gives none: the book opened stays shown.
TEST_F(VisibleTest, AFileChangedBeforeItsFormulasAreReadGivesNone) {
  const std::filesystem::path copy = std::filesystem::temp_directory_path() / "tavrin_visible_changed.xlsx";
  std::filesystem::copy_file(kFormulas, copy, std::filesystem::copy_options::overwrite_existing);
  auto app = factory_.Create();
  ASSERT_TRUE(app->GetWorkbooks()->Open(FromUtf8(copy.string())));
  ASSERT_TRUE(app->SetVisible(true));
  ASSERT_EQ(shown_.size(), 1u);
  std::filesystem::copy_file(kBook, copy, std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(shown_[0].readFormulas);
  EXPECT_FALSE(shown_[0].readFormulas());
  std::filesystem::remove(copy);
}

TEST_F(VisibleTest, ShowsTheActivatedSheetAtTheSelectedCell) {
  auto app = factory_.Create();
  auto book = app->GetWorkbooks()->Open(FromUtf8(kBook));
  ASSERT_TRUE(book);
  auto sheet = book->Worksheets(u"single");
  ASSERT_TRUE(sheet && sheet->Activate());
  ASSERT_TRUE(sheet->Cells(10, 3)->Select());
  EXPECT_TRUE(shown_.empty());  // nothing is shown before Visible
  ASSERT_TRUE(app->SetVisible(true));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(SheetName(shown_[0]), u"Single");
  EXPECT_EQ(shown_[0].row, 10);
  EXPECT_EQ(shown_[0].column, 3);
  EXPECT_EQ(shown_[0].path, FromUtf8(kBook));
  // Shown once: setting Visible again opens no second window.
  EXPECT_TRUE(app->SetVisible(true));
  EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(VisibleTest, WithoutActivateTheFirstWorksheetAtA1) {
  auto app = factory_.Create();
  ASSERT_TRUE(app->GetWorkbooks()->Open(FromUtf8(kBook)));
  ASSERT_TRUE(app->SetVisible(true));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(SheetName(shown_[0]), u"Order");
  EXPECT_EQ(shown_[0].row, 1);
  EXPECT_EQ(shown_[0].column, 1);
}

TEST_F(VisibleTest, OnlyACellOfTheActiveSheetCanBeSelected) {
  auto app = factory_.Create();
  auto book = app->GetWorkbooks()->Open(FromUtf8(kBook));
  ASSERT_TRUE(book);
  auto ends = book->Worksheets(u"Ends");
  EXPECT_FALSE(ends->Cells(3, 5)->Select());
  ASSERT_TRUE(ends->Activate());
  EXPECT_TRUE(ends->Cells(3, 5)->Select());
  // Activating another sheet starts it at A1, whatever was selected on the one before.
  ASSERT_TRUE(book->Worksheets(u"Order")->Activate());
  ASSERT_TRUE(app->SetVisible(true));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(SheetName(shown_[0]), u"Order");
  EXPECT_EQ(shown_[0].row, 1);
}

TEST_F(VisibleTest, APresenterThatFailsLeavesTheInstanceHidden) {
  presenterWorks_ = false;
  auto app = factory_.Create();
  ASSERT_TRUE(app->GetWorkbooks()->Open(FromUtf8(kBook)));
  EXPECT_FALSE(app->SetVisible(true));
  presenterWorks_ = true;
  EXPECT_TRUE(app->SetVisible(true));
  EXPECT_EQ(shown_.size(), 2u);
}

TEST_F(VisibleTest, HiddenInstancesAndEmptyOnesShowNothing) {
  auto app = factory_.Create();
  EXPECT_TRUE(app->SetVisible(true));  // no workbook open: nothing to show
  auto searching = factory_.Create();
  ASSERT_TRUE(searching->GetWorkbooks()->Open(FromUtf8(kBook)));
  EXPECT_TRUE(searching->SetVisible(false));
  EXPECT_TRUE(searching->Quit());
  EXPECT_FALSE(searching->SetVisible(true));
  EXPECT_TRUE(shown_.empty());
}

TEST(LastOpenFailure, TheFactoryTellsTheKindOfItsLastFailedOpen) {
  EngineFactory factory;
  EXPECT_EQ(factory.LastOpenFailure(), xl::OpenFailure::Unknown);
  auto app = factory.Create();
  EXPECT_FALSE(app->GetWorkbooks()->Open(FromUtf8(std::string(TAVRIN_ENGINE_FIXTURES) + "/none.xlsx")));
  EXPECT_EQ(factory.LastOpenFailure(), xl::OpenFailure::NotFound);
  EXPECT_FALSE(app->GetWorkbooks()->Open(FromUtf8(std::string(TAVRIN_ENGINE_FIXTURES) + "/make_find_fixtures.sh")));
  EXPECT_EQ(factory.LastOpenFailure(), xl::OpenFailure::NotWorkbook);
}

}  // namespace
}  // namespace tavrin::engine
