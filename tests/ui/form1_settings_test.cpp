// The settings file as the window uses it: what a close writes, what a start restores through the controls'
// handlers, in file order, and where a broken line ends the restore.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "base/native_path.h"
#include "ui/frmver.h"
#include "ui/settings_file.h"
#include "ui/target_lists.h"
#include "ui_form1.h"
#include "window_test_support.h"

using tavrin::Hantei;
using tavrin::testing::FixtureFolder;
using tavrin::testing::HanteiBox;
using tavrin::testing::InFixtures;
using tavrin::testing::Sep;
using tavrin::testing::SetConditions;
using tavrin::testing::WindowUnderTest;
using tavrin::ui::Form1;
using tavrin::ui::ToQString;

namespace {

// Writes app.ini as the Windows program did: CP932 lines ended by CR LF, no header.
void WriteIni(const QString& folder, const QStringList& lines) {
  std::vector<tavrin::ui::SettingsLine> parsed;
  for (const QString& l : lines) parsed.push_back({l.left(5), l.mid(5)});
  QVERIFY(tavrin::ui::WriteSettings({folder, QString()}, parsed));
}

QStringList ReadIni(const QString& folder) {
  QStringList lines;
  const auto read = tavrin::ui::ReadSettings({folder, QString()});
  if (!read) return lines;
  for (const auto& l : *read) lines.push_back(l.tag + l.value);
  return lines;
}

}  // namespace

class Form1SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void noFileOpensTheDesignStateAndTheFirstEndWritesAllLines() {
    QTemporaryDir settings;
    {
      WindowUnderTest t(FixtureFolder(), settings.path());
      Ui::Form1& ui = *t.window->Controls();
      QVERIFY(ui.txtKensakuMoji->text().isEmpty() && ui.txtTfile->text().isEmpty());
      for (QCheckBox* box : t.window->chkHantei) QVERIFY(!box->isChecked() && box->isEnabled());
      t.window->close();
    }
    const QStringList lines = ReadIni(settings.path());
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines[0], QStringLiteral("[Fil]"));
    QCOMPARE(lines[1], QStringLiteral("[Drv]") + tavrin::ui::DriveListBox::FallbackRoot());
    QCOMPARE(lines[2], QStringLiteral("[Fld]") + FixtureFolder());
    QCOMPARE(lines[3], QStringLiteral("[Sc1]0"));
    QCOMPARE(lines[13], QStringLiteral("[Dco]0"));
  }

  void aRoundTripKeepsEveryEntry() {
    QTemporaryDir settings;
    const QString path = FixtureFolder() + Sep() + QStringLiteral("名簿.xlsx");
    {
      WindowUnderTest t(FixtureFolder(), settings.path());
      Form1& w = *t.window;
      Ui::Form1& ui = *w.Controls();
      ui.txtTfile->setText(path);
      ui.chkhoukoku->setChecked(true);
      ui.txtKensakuMoji->setText(QStringLiteral(" 東京 "));
      ui.txtKensakuSub->setText(QStringLiteral("港区,千代田区"));
      HanteiBox(w, Hantei::Case)->setChecked(true);
      HanteiBox(w, Hantei::Trim)->setChecked(true);
      ui.txtFstCol->setText(QStringLiteral("B"));
      ui.txtEndCol->setText(QStringLiteral("IV"));
      ui.Check1->setChecked(true);
      w.close();
    }
    WindowUnderTest t(QDir::rootPath(), settings.path());
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    QVERIFY(t.messages.errors.isEmpty());
    QCOMPARE(ui.txtTfile->text(), path);
    QCOMPARE(ToQString(w.State().gTarget), path);
    QCOMPARE(ToQString(w.State().gFileName), QStringLiteral("名簿.xlsx"));
    QCOMPARE(ui.Dir1->Path(), FixtureFolder());
    QCOMPARE(ui.File1->Path(), FixtureFolder());
    QVERIFY(ui.chkhoukoku->isChecked());
    QCOMPARE(ui.txtKensakuMoji->text(), QStringLiteral(" 東京 "));
    QCOMPARE(ui.txtKensakuSub->text(), QStringLiteral("港区,千代田区"));
    QVERIFY(!HanteiBox(w, Hantei::Exact)->isChecked() && HanteiBox(w, Hantei::Case)->isChecked());
    QVERIFY(!HanteiBox(w, Hantei::Width)->isChecked());
    QVERIFY(HanteiBox(w, Hantei::Trim)->isChecked());
    QCOMPARE(ui.txtFstCol->text(), QStringLiteral("B"));
    QCOMPARE(ui.txtEndCol->text(), QStringLiteral("IV"));
    QVERIFY(ui.Check1->isChecked());
  }

  // A folder and a file whose names are not UTF-8: app.ini keeps its lines in CP932 with "?" for the bytes it cannot
  // hold, tavrin.ini the exact paths, and the next start restores the path box and the folder list bytes and all.
  // Once app.ini's line is no longer the lossy form of the kept path (edited since), the line stands; a path
  // written whole leaves nothing in tavrin.ini.
  void pathsThatAreNotUtf8ComeBackBytesAndAll() {
    QTemporaryDir settings, dir;
    const std::filesystem::path top = tavrin::PathOf(tavrin::ui::ToText(dir.path()));
    struct Removed {
      std::filesystem::path path;
      ~Removed() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } removed{top};
    const std::filesystem::path folder = top / "bad\xFF";
    const std::filesystem::path book = folder / "in\xC0.xlsx";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(tavrin::PathOf(tavrin::ui::ToText(InFixtures(QStringLiteral("名簿.xlsx")))), book);
    const QString shownFolder = dir.path() + Sep() + QStringLiteral("bad\uFFFD");
    {
      WindowUnderTest t(dir.path(), settings.path());
      Ui::Form1& ui = *t.window->Controls();
      emit ui.Dir1->itemActivated(ui.Dir1->item(ui.Dir1->count() - 1));
      QCOMPARE(tavrin::NativePathOf(tavrin::ui::ToText(ui.Dir1->Path())), folder.native());
      ui.File1->item(0)->setSelected(true);
      QCOMPARE(tavrin::NativePathOf(ui.txtTfile->Path()), book.native());
      t.window->close();
    }
    QFile ini(settings.path() + QStringLiteral("/app.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray bytes = ini.readAll();
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));  // CP932, as designed
    const QStringList lines = ReadIni(settings.path());
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines[0], QStringLiteral("[Fil]") + dir.path() + Sep() + QStringLiteral("bad?") + Sep() +
                           QStringLiteral("in?.xlsx"));
    QCOMPARE(lines[2], QStringLiteral("[Fld]") + dir.path() + Sep() + QStringLiteral("bad?"));
    {
      WindowUnderTest t(QDir::rootPath(), settings.path());
      Ui::Form1& ui = *t.window->Controls();
      QVERIFY(t.messages.errors.isEmpty());
      QCOMPARE(tavrin::NativePathOf(ui.txtTfile->Path()), book.native());
      QCOMPARE(ui.txtTfile->text(), shownFolder + Sep() + QStringLiteral("in\uFFFD.xlsx"));
      QCOMPARE(tavrin::NativePathOf(t.window->State().gTarget), book.native());
      QCOMPARE(tavrin::NativePathOf(tavrin::ui::ToText(ui.Dir1->Path())), folder.native());
      QCOMPARE(ui.File1->ListCount(), 1);
      // app.ini's path line edited since: it stands, and the folder list's kept path still comes back.
      t.window->close();
    }
    QStringList edited = ReadIni(settings.path());
    edited[0] = QStringLiteral("[Fil]") + dir.path() + Sep() + QStringLiteral("other.xlsx");
    WriteIni(settings.path(), edited);
    {
      WindowUnderTest t(QDir::rootPath(), settings.path());
      Ui::Form1& ui = *t.window->Controls();
      QCOMPARE(ui.txtTfile->Path(), tavrin::ui::ToText(dir.path() + Sep() + QStringLiteral("other.xlsx")));
      QCOMPARE(tavrin::NativePathOf(tavrin::ui::ToText(ui.Dir1->Path())), folder.native());
      ui.Dir1->SetPath(dir.path());
      t.window->close();
    }
    const QSettings own(settings.path() + QStringLiteral("/tavrin.ini"), QSettings::IniFormat);
    QVERIFY(!own.contains(QStringLiteral("paths/pathBox")));
    QVERIFY(!own.contains(QStringLiteral("paths/folder")));
  }

  // The folder saved at the last close was deleted since: the start names it and every other entry comes back.
  void aDeletedFolderKeepsEveryOtherEntry() {
    QTemporaryDir settings;
    auto gone = std::make_unique<QTemporaryDir>();
    const QString folder = QDir(gone->path()).absolutePath();
    {
      WindowUnderTest t(folder, settings.path());
      Form1& w = *t.window;
      Ui::Form1& ui = *w.Controls();
      QCOMPARE(ui.Dir1->Path(), folder);
      ui.chkhoukoku->setChecked(true);
      ui.txtKensakuMoji->setText(QStringLiteral("東京"));
      ui.txtKensakuSub->setText(QStringLiteral("港区"));
      HanteiBox(w, Hantei::Width)->setChecked(true);
      ui.txtFstCol->setText(QStringLiteral("C"));
      ui.txtEndCol->setText(QStringLiteral("F"));
      ui.Check1->setChecked(true);
      w.close();
    }
    gone.reset();
    QVERIFY(!QFileInfo::exists(folder));
    WindowUnderTest t(FixtureFolder(), settings.path());
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    QCOMPARE(t.messages.errors, QStringList{QStringLiteral("選択されたフォルダは存在しません。\r\n") + folder});
    QVERIFY(ui.chkhoukoku->isChecked());
    QCOMPARE(ui.txtKensakuMoji->text(), QStringLiteral("東京"));
    QCOMPARE(ui.txtKensakuSub->text(), QStringLiteral("港区"));
    QVERIFY(HanteiBox(w, Hantei::Width)->isChecked());
    QCOMPARE(ui.txtFstCol->text(), QStringLiteral("C"));
    QCOMPARE(ui.txtEndCol->text(), QStringLiteral("F"));
    QVERIFY(ui.Check1->isChecked());
  }

  void folderModeAndExactMatchComeBackThroughTheirHandlers() {
    QTemporaryDir settings;
    {
      WindowUnderTest t(FixtureFolder(), settings.path());
      t.window->Controls()->chkSelFdr->setChecked(true);
      t.window->close();
    }
    // The sub keyword stands before exact match in the file, and exact match empties it again.
    QStringList lines = ReadIni(settings.path());
    lines[6] = QStringLiteral("[Stx]年少,比率");
    lines[7] = QStringLiteral("[Ch1]1");
    lines[8] = QStringLiteral("[Ch2]1");
    WriteIni(settings.path(), lines);
    WindowUnderTest t(QDir::rootPath(), settings.path());
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    QVERIFY(ui.chkSelFdr->isChecked());
    QCOMPARE(ui.txtTfile->text(), QStringLiteral("すべてのExcelファイルの検索が選択されています"));
    QVERIFY(!ui.txtTfile->isEnabled() && !ui.File1->isEnabled());
    QVERIFY(ui.txtKensakuSub->text().isEmpty() && !ui.txtKensakuSub->isEnabled());
    QVERIFY(HanteiBox(w, Hantei::Exact)->isChecked());
    QVERIFY(!HanteiBox(w, Hantei::Case)->isChecked() && !HanteiBox(w, Hantei::Case)->isEnabled());
    QVERIFY(!HanteiBox(w, Hantei::Width)->isEnabled());
  }

  void severalFilesAtTheEndAreNotKept() {
    QTemporaryDir settings;
    {
      WindowUnderTest t(FixtureFolder(), settings.path());
      Ui::Form1& ui = *t.window->Controls();
      ui.File1->item(1)->setSelected(true);
      ui.File1->item(2)->setSelected(true);
      QCOMPARE(ui.txtTfile->text(), QStringLiteral("複数のExcelファイルが選択されています"));
      t.window->close();
    }
    QCOMPARE(ReadIni(settings.path()).value(0), QStringLiteral("[Fil]"));
  }

  // Lines are applied in file order; wrong-case and short tags are skipped; a line that cannot be applied leaves
  // its own control in the design's state and every other entry is restored; a drive or folder that is gone is
  // named in its message, with the drive list back on the fallback drive.
  void partialAndBrokenFiles_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("fstCol");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QStringList>("errors");
    // clang-format off
    QTest::newRow("some tags, another order")
        << QStringList{"[Fcl]C", "[Mtx]東京", "[Ch4]1"} << "東京" << "C" << true << QStringList{};
    QTest::newRow("a tag twice: the later wins")
        << QStringList{"[Mtx]大阪", "[Mtx]東京"} << "東京" << "" << false << QStringList{};
    QTest::newRow("wrong case and short lines skipped")
        << QStringList{"[mtx]大阪", "[Mt", "", "[Fcl]D"} << "" << "D" << false << QStringList{};
    QTest::newRow("an empty value")
        << QStringList{"[Mtx]", "[Fcl]E"} << "" << "E" << false << QStringList{};
    QTest::newRow("letters in a check box: that box only, silently")
        << QStringList{"[Fcl]F", "[Sc2]abc", "[Mtx]東京", "[Ch4]1"} << "東京" << "F" << true << QStringList{};
    QTest::newRow("a check box value out of range")
        << QStringList{"[Ch4]7", "[Mtx]東京"} << "東京" << "" << false << QStringList{};
    QTest::newRow("a deleted folder")
        << QStringList{"[Mtx]東京", "[Fld]/nonexistent/tavrin/deleted", "[Fcl]G", "[Ch4]1"} << "東京" << "G"
        << true << QStringList{"選択されたフォルダは存在しません。\r\n/nonexistent/tavrin/deleted"};
    QTest::newRow("a drive that is not there")
        << QStringList{"[Drv]/nonexistent-volume", "[Mtx]東京"} << "東京" << "" << false
        << QStringList{"選択されたドライブはディバイスの準備ができていません。\r\n/nonexistent-volume"};
    // clang-format on
  }

  void partialAndBrokenFiles() {
    QFETCH(QStringList, lines);
    QFETCH(QString, keyword);
    QFETCH(QString, fstCol);
    QFETCH(bool, trim);
    QFETCH(QStringList, errors);
    QTemporaryDir settings;
    WriteIni(settings.path(), lines);
    WindowUnderTest t(FixtureFolder(), settings.path());
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    QCOMPARE(t.messages.errors, errors);
    QCOMPARE(ui.txtKensakuMoji->text(), keyword);
    QCOMPARE(ui.txtFstCol->text(), fstCol);
    QCOMPARE(HanteiBox(w, Hantei::Trim)->isChecked(), trim);
    if (!errors.isEmpty()) QCOMPARE(ui.Drive1->RootPath(), tavrin::ui::DriveListBox::FallbackRoot());
  }

  void aFileThatCannotBeWrittenIsReportedAndTheWindowStillCloses() {
    QTemporaryDir settings;
    const QString blocked = settings.path() + QStringLiteral("/app.ini");
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/occupied")));  // a folder where the file should go
    WindowUnderTest t(FixtureFolder(), settings.path());
    t.window->show();
    QVERIFY(t.window->close());
    QCOMPARE(t.messages.errors.size(), 1);
    QVERIFY(t.messages.errors[0].startsWith(QStringLiteral("設定ファイル（app.ini）を保存できませんでした。")));
    QVERIFY(!t.window->isVisible());
  }

  // The window closed from the menu while a search runs: the settings are written and the program ends there,
  // without waiting for the search.
  void closingDuringASearchWritesTheSettingsAndEnds() {
    QTemporaryDir settings;
    int ended = 0;
    bool runningWhenEnded = false;
    Form1* window = nullptr;
    WindowUnderTest t(FixtureFolder(), settings.path(), [&] {
      ++ended;
      runningWhenEnded = window->Running();
    });
    window = t.window.get();
    Ui::Form1& ui = *window->Controls();
    SetConditions(*window, true);
    window->show();
    QTest::qWait(10);  // so that the search's first look at the events is not skipped
    QTimer::singleShot(0, ui.menuEnd, &QAction::trigger);
    ui.Command2->click();
    QCOMPARE(ended, 1);
    QVERIFY(runningWhenEnded);
    QCOMPARE(ReadIni(settings.path()).value(5), QStringLiteral("[Mtx]東京"));
  }

  void theVersionDialogOpensFromTheHelpMenu() {
    WindowUnderTest t;
    QString title;
    QTimer::singleShot(0, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<tavrin::ui::frmVer*>(top); dialog && dialog->isVisible()) {
          title = dialog->windowTitle();
          QVERIFY(dialog->isModal());
          dialog->Command1->click();
        }
      }
    });
    t.window->Controls()->menuVer->trigger();
    QCOMPARE(title, QStringLiteral("バージョン情報"));
  }
};

QTEST_MAIN(Form1SettingsTest)
#include "form1_settings_test.moc"
