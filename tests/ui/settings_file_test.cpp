// The settings file on disk: the bytes a Japanese system's tools expect, every line read back as it stands, and
// the folder the file lives in.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/settings_file.h"

using tavrin::ui::ReadSettings;
using tavrin::ui::SettingsFilePath;
using tavrin::ui::SettingsLine;
using tavrin::ui::SettingsLocation;
using tavrin::ui::WriteSettings;

using Lines = std::vector<SettingsLine>;
Q_DECLARE_METATYPE(Lines)

namespace {

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// A program folder and a configuration folder of the test's own; the configuration folder is not made beforehand,
// as on a first run.
struct Folders {
  QTemporaryDir root;
  SettingsLocation location{root.filePath("program"), root.filePath("config/Tavrin")};
  Folders() { QDir().mkpath(location.programFolder); }
};

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The lines a window would write, one per tag, with the kinds of value that occur.
Lines AllFourteen() {
  const QString values[14] = {
      "/home/山田/見積書.xls", "/", "/home/山田", "0", "1", "検索 ", " 東京,大阪", "1", "0", "0", "1", "a", "IV", ""};
  Lines lines;
  for (size_t i = 0; i < tavrin::ui::kSettingsTags.size(); ++i)
    lines.push_back({Q(tavrin::ui::kSettingsTags[i]), values[i]});
  return lines;
}

}  // namespace

class SettingsFileTest : public QObject {
  Q_OBJECT

 private slots:
  void tagsInTheirWrittenOrder() {
    const QStringList expected{"[Fil]", "[Drv]", "[Fld]", "[Sc1]", "[Sc2]", "[Mtx]", "[Stx]",
                               "[Ch1]", "[Ch2]", "[Ch3]", "[Ch4]", "[Fcl]", "[Ecl]", "[Dco]"};
    QStringList tags;
    for (std::u16string_view tag : tavrin::ui::kSettingsTags) tags << Q(tag);
    QCOMPARE(tags, expected);
  }

  void tagIndex_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("index");
    // clang-format off
    QTest::newRow("first") << "[Fil]" << 0;
    QTest::newRow("last") << "[Dco]" << 13;
    QTest::newRow("small letters") << "[mtx]" << -1;
    QTest::newRow("capitals") << "[MTX]" << -1;
    QTest::newRow("shorter than a tag") << "[Mt" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("full-width brackets") << "［Mtx］" << -1;
    // clang-format on
  }

  void tagIndex() {
    QFETCH(QString, tag);
    QFETCH(int, index);
    QCOMPARE(tavrin::ui::SettingsTagIndex(tag).value_or(-1), index);
  }

  void roundTrip() {
    Folders folders;
    const Lines lines = AllFourteen();
    QString error;
    QVERIFY2(WriteSettings(folders.location, lines, &error), qPrintable(error));
    const auto read = ReadSettings(folders.location);
    QVERIFY(read);
    QCOMPARE(*read, lines);
  }

  // What a Japanese Windows editor shows correctly: CP932 (its own characters such as the wave dash and the circled
  // digits included), CR LF, no byte-order mark.
  void writesCp932WithCrLf() {
    Folders folders;
    QVERIFY(WriteSettings(folders.location, {{"[Mtx]", "検索～①"}, {"[Fcl]", " A "}, {"[Stx]", ""}}));
    QCOMPARE(ReadBytes(SettingsFilePath(folders.location)),
             QByteArray("[Mtx]\x8c\x9f\x8d\xf5\x81\x60\x87\x40\r\n[Fcl] A \r\n[Stx]\r\n"));
  }

  // Characters that CP932 cannot hold, also the ones it would only hold as a look-alike: the whole file becomes
  // UTF-8 with a byte-order mark, still with CR LF, and reads back unchanged.
  void valueOutsideCp932GivesUtf8_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("hangul") << "한국";
    QTest::newRow("emoji") << "📁資料";
    QTest::newRow("yen sign, which CP932 writes as a backslash") << "¥100";
    QTest::newRow("accented latin") << "Müller";
  }

  void valueOutsideCp932GivesUtf8() {
    QFETCH(QString, value);
    Folders folders;
    const Lines lines{{"[Fil]", "/home/山田/見積書.xls"}, {"[Mtx]", value}};
    QVERIFY(WriteSettings(folders.location, lines));
    QCOMPARE(ReadBytes(SettingsFilePath(folders.location)),
             QByteArray("\xEF\xBB\xBF") + ("[Fil]/home/山田/見積書.xls\r\n[Mtx]" + value + "\r\n").toUtf8());
    const auto read = ReadSettings(folders.location);
    QVERIFY(read);
    QCOMPARE(*read, lines);
  }

  void readsEveryLineAsItStands_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Lines>("lines");
    QTest::newRow("some tags, another order")
        << QByteArray("[Mtx]abc\r\n[Fil]C:\\a.xls\r\n") << Lines{{"[Mtx]", "abc"}, {"[Fil]", "C:\\a.xls"}};
    QTest::newRow("a tag twice") << QByteArray("[Mtx]a\r\n[Mtx]b\r\n") << Lines{{"[Mtx]", "a"}, {"[Mtx]", "b"}};
    QTest::newRow("tag in small letters") << QByteArray("[mtx]abc\r\n") << Lines{{"[mtx]", "abc"}};
    QTest::newRow("shorter than a tag") << QByteArray("[Mt\r\n[Sc1]1\r\n") << Lines{{"[Mt", ""}, {"[Sc1]", "1"}};
    QTest::newRow("tag only") << QByteArray("[Mtx]\r\n") << Lines{{"[Mtx]", ""}};
    QTest::newRow("blanks belong to the value") << QByteArray("[Mtx]  a b  \r\n") << Lines{{"[Mtx]", "  a b  "}};
    QTest::newRow("letters for a check box") << QByteArray("[Sc2]abc\r\n") << Lines{{"[Sc2]", "abc"}};
    QTest::newRow("blank line") << QByteArray("[Sc1]1\r\n\r\n[Sc2]0\r\n")
                                << Lines{{"[Sc1]", "1"}, {"", ""}, {"[Sc2]", "0"}};
    QTest::newRow("last line without its end")
        << QByteArray("[Sc1]1\r\n[Sc2]0") << Lines{{"[Sc1]", "1"}, {"[Sc2]", "0"}};
    QTest::newRow("LF only") << QByteArray("[Sc1]1\n[Sc2]0\n") << Lines{{"[Sc1]", "1"}, {"[Sc2]", "0"}};
    QTest::newRow("empty file") << QByteArray() << Lines{};
    QTest::newRow("CP932") << QByteArray("[Mtx]\x8c\x9f\x8d\xf5\x81\x60\r\n[Fcl]\x82\x60\r\n")
                           << Lines{{"[Mtx]", "検索～"}, {"[Fcl]", "Ａ"}};
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF[Mtx]\xED\x95\x9C\r\n[Sc1]1\r\n") << Lines{{"[Mtx]", "한"}, {"[Sc1]", "1"}};
    // A broken file is still read to its end: bytes that are no CP932 character become replacement characters.
    QTest::newRow("a pair that is no character") << QByteArray("[Mtx]a\x85\x40z\r\n[Sc1]1\r\n")
                                                 << Lines{{"[Mtx]", QString::fromUtf16(u"a\uFFFDz")}, {"[Sc1]", "1"}};
    QTest::newRow("a byte that is no character")
        << QByteArray("[Mtx]\xA0\r\n") << Lines{{"[Mtx]", QString::fromUtf16(u"\uFFFD")}};
    QTest::newRow("a lead byte without its trail at the end")
        << QByteArray("[Sc1]1\r\n[Mtx]\x81") << Lines{{"[Sc1]", "1"}, {"[Mtx]", QString::fromUtf16(u"\uFFFD")}};
  }

  void readsEveryLineAsItStands() {
    QFETCH(QByteArray, bytes);
    QFETCH(Lines, lines);
    Folders folders;
    WriteBytes(SettingsFilePath(folders.location), bytes);
    const auto read = ReadSettings(folders.location);
    QVERIFY(read);
    QCOMPARE(*read, lines);
  }

  void noFileIsNoSettings() {
    Folders folders;
    QString error;
    QVERIFY(!ReadSettings(folders.location, &error));
    QVERIFY(error.isEmpty());
  }

  void writingReplacesTheWholeFile() {
    Folders folders;
    QVERIFY(WriteSettings(folders.location, AllFourteen()));
    const Lines two{{"[Sc1]", "0"}, {"[Mtx]", "x"}};
    QVERIFY(WriteSettings(folders.location, two));
    QCOMPARE(ReadSettings(folders.location).value_or(Lines{}), two);
  }

  void location_data() {
    QTest::addColumn<QString>("programFolder");  // relative to the test's root; empty: none known
    QTest::addColumn<bool>("besideTheProgram");
    // clang-format off
    QTest::newRow("program folder can be written") << "program" << true;
    QTest::newRow("program folder missing") << "gone" << false;
    QTest::newRow("program folder unknown") << "" << false;
    QTest::newRow("program folder read-only") << "readonly" << false;
    // clang-format on
  }

  // Where the file goes, and that reading then finds it there (the configuration folder is made on the way).
  void location() {
    QFETCH(QString, programFolder);
    QFETCH(bool, besideTheProgram);
    Folders folders;
    SettingsLocation location = folders.location;
    location.programFolder = programFolder.isEmpty() ? QString() : folders.root.filePath(programFolder);
    if (programFolder == "readonly") {
      QDir().mkpath(location.programFolder);
      QFile::setPermissions(location.programFolder, QFile::ReadOwner | QFile::ExeOwner);
      if (QFileInfo(location.programFolder).isWritable()) QSKIP("this user may write to a read-only folder");
    }
    const QString folder = besideTheProgram ? location.programFolder : location.configFolder;
    QCOMPARE(SettingsFilePath(location), QDir(folder).filePath("app.ini"));

    const Lines lines = AllFourteen();
    QVERIFY(WriteSettings(location, lines));
    // Finding out whether the program folder can be written leaves nothing behind in it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"app.ini"});
    QCOMPARE(ReadSettings(location).value_or(Lines{}), lines);
    if (programFolder == "readonly") {
      QCOMPARE(QDir(location.programFolder).entryList(QDir::Files | QDir::Hidden), QStringList{});
      QFile::setPermissions(location.programFolder, QFile::WriteOwner | QFile::ReadOwner | QFile::ExeOwner);
    }
  }

  void installedProgram_data() {
    QTest::addColumn<QString>("installedFolder");
    QTest::addColumn<bool>("besideTheProgram");
    // clang-format off
    QTest::newRow("program in the folder it was installed to") << "program" << false;
    QTest::newRow("the same folder named another way") << "program/../program/" << false;
    QTest::newRow("the same folder through a link") << "link" << false;
    QTest::newRow("installed elsewhere (a copy, a build)") << "elsewhere" << true;
    QTest::newRow("installed folder unknown") << "" << true;
    // clang-format on
  }

  // An installed program writes no settings into the system's folder, even where it may (as root): the file would
  // outlive the package that owns the folder. Its settings go to the configuration folder, as any user's do.
  void installedProgram() {
    QFETCH(QString, installedFolder);
    QFETCH(bool, besideTheProgram);
    Folders folders;
    QDir().mkpath(folders.root.filePath("elsewhere"));
    QVERIFY(QFile::link(folders.location.programFolder, folders.root.filePath("link")));
    const SettingsLocation location = SettingsLocation::ForProgramIn(
        folders.location.programFolder, installedFolder.isEmpty() ? QString() : folders.root.filePath(installedFolder),
        folders.location.configFolder);
    QCOMPARE(location.configFolder, folders.location.configFolder);
    const QString folder = besideTheProgram ? folders.location.programFolder : folders.location.configFolder;
    QCOMPARE(SettingsFilePath(location), QDir(folder).filePath("app.ini"));
    QVERIFY(WriteSettings(location, AllFourteen()));
    if (!besideTheProgram) {
      QCOMPARE(QDir(folders.location.programFolder).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
  }

  // A folder that cannot be made (a file stands where it should be): a failure naming the file, nothing written.
  void fileThatCannotBeWrittenIsAFailure() {
    Folders folders;
    WriteBytes(folders.root.filePath("config"), "not a folder");
    SettingsLocation location = folders.location;
    location.programFolder = folders.root.filePath("gone");
    QString error;
    QVERIFY(!WriteSettings(location, AllFourteen(), &error));
    QVERIFY2(error.contains(SettingsFilePath(location)), qPrintable(error));
    QVERIFY(!ReadSettings(location));
  }
};

QTEST_MAIN(SettingsFileTest)
#include "settings_file_test.moc"
