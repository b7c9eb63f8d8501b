#pragma once
// The settings file "app.ini": the user's entries and options from one run to the next, one tagged line each.
// This is the file's form only (where it is, how its lines are read and written); which control a line sets is
// the main window's.
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin::ui {

// The tags, in the order in which the lines are written. Each line is a tag directly followed by its value.
inline constexpr char16_t kTagFil[] = u"[Fil]";  // path box
inline constexpr char16_t kTagDrv[] = u"[Drv]";  // drive list
inline constexpr char16_t kTagFld[] = u"[Fld]";  // folder list
inline constexpr char16_t kTagSc1[] = u"[Sc1]";  // folder mode
inline constexpr char16_t kTagSc2[] = u"[Sc2]";  // report files that are not workbooks
inline constexpr char16_t kTagMtx[] = u"[Mtx]";  // main keyword
inline constexpr char16_t kTagStx[] = u"[Stx]";  // sub keywords
inline constexpr char16_t kTagCh1[] = u"[Ch1]";  // exact match
inline constexpr char16_t kTagCh2[] = u"[Ch2]";  // match case
inline constexpr char16_t kTagCh3[] = u"[Ch3]";  // tell half and full width apart
inline constexpr char16_t kTagCh4[] = u"[Ch4]";  // trim spaces
inline constexpr char16_t kTagFcl[] = u"[Fcl]";  // first column
inline constexpr char16_t kTagEcl[] = u"[Ecl]";  // last column
inline constexpr char16_t kTagDco[] = u"[Dco]";  // open a file of the file list by double-click

inline constexpr std::array<std::u16string_view, 14> kSettingsTags = {kTagFil, kTagDrv, kTagFld, kTagSc1, kTagSc2,
                                                                      kTagMtx, kTagStx, kTagCh1, kTagCh2, kTagCh3,
                                                                      kTagCh4, kTagFcl, kTagEcl, kTagDco};

// Every tag has this many characters; the value is the rest of the line.
inline constexpr int kSettingsTagLength = 5;

inline constexpr char16_t kSettingsFileName[] = u"app.ini";

// For the window to show when the file could not be written at the end; the program ends all the same.
inline constexpr char16_t kSettingsNotSavedMessage[] =
    u"設定ファイル（app.ini）を保存できませんでした。今回の入力内容は次回の起動時に復元されません。";

// The position of tag in kSettingsTags, compared exactly and with case; nullopt for any other text, which the
// reader skips.
std::optional<int> SettingsTagIndex(QStringView tag);

struct SettingsLine {
  QString tag;    // the line's first characters, at most kSettingsTagLength of them
  QString value;  // the rest of the line, blanks kept

  friend bool operator==(const SettingsLine&, const SettingsLine&) = default;
};

// The folders the file may live in. Tests name their own; the program takes ForThisProgram().
struct SettingsLocation {
  QString programFolder;  // beside the program: a portable install keeps its settings with it
  QString configFolder;   // the user's configuration folder, for a program installed where the user cannot write

  // The folder of the running program file (not the current folder) and Qt's per-user AppConfigLocation.
  static SettingsLocation ForThisProgram();

  // The folders for a program in programFolder. A program in the folder it was installed to (installedFolder: the
  // system's bin/ for a package) keeps no file beside it, not even for a user who may write there (root): that
  // folder is the package manager's, and a file left in it would outlive the package.
  static SettingsLocation ForProgramIn(const QString& programFolder, const QString& installedFolder,
                                       const QString& configFolder);
};

// The file that is read and written: in the program's folder when that folder can be written, otherwise in the
// configuration folder. Reading and writing decide alike, so they always meet at the same file.
QString SettingsFilePath(const SettingsLocation& location);

// The program's own settings, beyond the design's 14 lines of app.ini: "tavrin.ini" (QSettings' INI form) in the
// folder where app.ini is, so that a portable install keeps both together.
inline constexpr char16_t kOwnSettingsFileName[] = u"tavrin.ini";
QString OwnSettingsFilePath(const SettingsLocation& location);

// The path lines ([Fil], [Fld]) for a path that carries the bytes of a name that is not UTF-8 (base/native_path.h):
// app.ini cannot hold those bytes in CP932, so its line keeps the path as the window shows it, each such byte as
// "?", and tavrin.ini keeps the exact path beside it, as its bytes percent-encoded (ASCII, which any INI holds).
// nullopt from ExactPathValue: the line holds the path whole and tavrin.ini needs nothing.
QString PathLineValue(const QString& carried);
std::optional<QString> ExactPathValue(const QString& carried);
// The path tavrin.ini kept, when app.ini's line is still the lossy form of it (the file was not edited since, nor the
// line written by a program that knows nothing of tavrin.ini); the line as it is otherwise.
QString RestoredPath(const QString& line, const QString& exactValue);

// Every line of the file in file order, split into tag and value; lines of any length, tag or case come back as
// they are, for the caller to match against kSettingsTags. nullopt when there is no file, or when it exists but
// cannot be read (then *error, when given, says why). The file is CP932, or UTF-8 when it begins with a byte-order
// mark; lines end with CR LF (a bare CR or LF ends a line as well).
std::optional<std::vector<SettingsLine>> ReadSettings(const SettingsLocation& location, QString* error = nullptr);

// Replaces the file with the lines, each the tag directly followed by the value and ended by CR LF, in CP932; in
// UTF-8 with a byte-order mark when some value has a character that CP932 cannot hold, so that nothing typed is
// lost. The old file stays as it was unless the new one was written whole. False, with *error (the path and the
// reason) when given, when the file could not be written.
bool WriteSettings(const SettingsLocation& location, const std::vector<SettingsLine>& lines, QString* error = nullptr);

}  // namespace tavrin::ui
