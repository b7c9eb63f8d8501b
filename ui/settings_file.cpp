#include "settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "base/native_path.h"
#include "gui/qt_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace tavrin::ui {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

struct ConverterCloser {
  void operator()(UConverter* cnv) const { ucnv_close(cnv); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The Japanese Windows code page, the file's form on the systems the program comes from; the IBM table is the
// same code page under the name older ICU builds know.
Converter OpenCp932() {
  for (const char* name : {"windows-932", "ibm-943_P15A-2003"}) {
    UErrorCode status = U_ZERO_ERROR;
    Converter cnv(ucnv_open(name, &status));
    if (U_SUCCESS(status) && cnv) return cnv;
  }
  return nullptr;
}

// Every byte that is no CP932 character reads as U+FFFD. ICU's own choice would be U+001A for some of them, a
// control character that a text box shows as nothing.
void ToReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                            UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *status = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

QString FromCp932(const QByteArray& bytes) {
  Converter cnv = OpenCp932();
  // Only an ICU without its conversion tables gets here; the ASCII of the file still reads right.
  if (!cnv) return QString::fromLatin1(bytes);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv.get(), ToReplacementCharacter, nullptr, nullptr, nullptr, &status);
  // Each byte gives at most one UTF-16 unit: a lead and trail byte make one character, a bad byte one U+FFFD.
  QString out(bytes.size() + 1, Qt::Uninitialized);
  const int32_t n = ucnv_toUChars(cnv.get(), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                  bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return QString::fromLatin1(bytes);
  out.truncate(n);
  return out;
}

// The CP932 bytes of text, or nullopt when a character has no place in CP932. The bytes must read back as the
// same text: ICU's best-fit mappings would otherwise turn some characters into look-alikes without a word.
std::optional<QByteArray> ToCp932(const QString& text) {
  Converter cnv = OpenCp932();
  if (!cnv) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // A full-width character takes two bytes; nothing takes more.
  QByteArray out(text.size() * 2, Qt::Uninitialized);
  const int32_t n =
      ucnv_fromUChars(cnv.get(), out.data(), static_cast<int32_t>(out.size()),
                      reinterpret_cast<const UChar*>(text.constData()), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.truncate(n);
  if (FromCp932(out) != text) return std::nullopt;
  return out;
}

std::vector<SettingsLine> SplitLines(const QString& text) {
  std::vector<SettingsLine> lines;
  auto add = [&lines](QStringView line) {
    lines.push_back({line.left(kSettingsTagLength).toString(), line.mid(kSettingsTagLength).toString()});
  };
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    add(QStringView(text).mid(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // A last line without its line end still counts; the empty rest after the final line end is not a line.
  if (start < text.size()) add(QStringView(text).mid(start));
  return lines;
}

// Tried, not read from the permission bits: those do not tell on Windows (a folder under Program Files looks
// writable), on a read-only mount or under access lists. The trial file goes away at once.
bool FolderCanBeWritten(const QString& folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
  QTemporaryFile trial(QDir(folder).filePath(QStringLiteral("app.ini.XXXXXX")));
  return trial.open();
}

}  // namespace

std::optional<int> SettingsTagIndex(QStringView tag) {
  for (size_t i = 0; i < kSettingsTags.size(); ++i) {
    const std::u16string_view known = kSettingsTags[i];
    if (tag == QStringView(known.data(), static_cast<qsizetype>(known.size()))) return static_cast<int>(i);
  }
  return std::nullopt;
}

SettingsLocation SettingsLocation::ForThisProgram() {
#ifdef TAVRIN_INSTALLED_BINDIR
  const QString installed = QStringLiteral(TAVRIN_INSTALLED_BINDIR);
#else
  const QString installed;
#endif
  return ForProgramIn(QCoreApplication::applicationDirPath(), installed,
                      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

SettingsLocation SettingsLocation::ForProgramIn(const QString& programFolder, const QString& installedFolder,
                                                const QString& configFolder) {
  if (!installedFolder.isEmpty() && !programFolder.isEmpty()) {
    // /bin is /usr/bin on a merged system: the folders are compared as they resolve.
    const QString program = QFileInfo(programFolder).canonicalFilePath();
    const QString installed = QFileInfo(installedFolder).canonicalFilePath();
    const bool same = !program.isEmpty() && !installed.isEmpty()
                          ? program == installed
                          : QDir::cleanPath(programFolder) == QDir::cleanPath(installedFolder);
    if (same) return {QString(), configFolder};
  }
  return {programFolder, configFolder};
}

QString SettingsFilePath(const SettingsLocation& location) {
  const QString& folder = FolderCanBeWritten(location.programFolder) || location.configFolder.isEmpty()
                              ? location.programFolder
                              : location.configFolder;
  return QDir(folder).filePath(QString::fromUtf16(kSettingsFileName));
}

QString OwnSettingsFilePath(const SettingsLocation& location) {
  return QFileInfo(SettingsFilePath(location)).dir().filePath(QString::fromUtf16(kOwnSettingsFileName));
}

namespace {
bool IsCarriedByte(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }
}  // namespace

QString PathLineValue(const QString& carried) {
  QString line = carried;
  for (QChar& c : line) {
    if (IsCarriedByte(c)) c = QLatin1Char('?');
  }
  return line;
}

std::optional<QString> ExactPathValue(const QString& carried) {
  if (std::none_of(carried.begin(), carried.end(), IsCarriedByte)) return std::nullopt;
  const std::string native = NativePathOf(ToText(carried));
  return QString::fromLatin1(QByteArray(native.data(), static_cast<qsizetype>(native.size())).toPercentEncoding());
}

QString RestoredPath(const QString& line, const QString& exactValue) {
  if (exactValue.isEmpty()) return line;
  const QByteArray native = QByteArray::fromPercentEncoding(exactValue.toLatin1());
  const QString exact = ToQString(TextOfNativePath(std::string_view(native.constData(), native.size())));
  // A value that does not decode to a carried path is not ours: the line stands.
  if (!ExactPathValue(exact) || PathLineValue(exact) != line) return line;
  return exact;
}

std::optional<std::vector<SettingsLine>> ReadSettings(const SettingsLocation& location, QString* error) {
  const QString path = SettingsFilePath(location);
  if (!QFileInfo::exists(path)) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = path + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = path + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
  }
  const QString text = bytes.startsWith(kUtf8Bom) ? QString::fromUtf8(bytes.mid(3)) : FromCp932(bytes);
  return SplitLines(text);
}

bool WriteSettings(const SettingsLocation& location, const std::vector<SettingsLine>& lines, QString* error) {
  const QString path = SettingsFilePath(location);
  QString text;
  for (const SettingsLine& line : lines) {
    text += line.tag;
    text += line.value;
    text += QStringLiteral("\r\n");
  }
  QByteArray bytes;
  if (std::optional<QByteArray> cp932 = ToCp932(text)) {
    bytes = *std::move(cp932);
  } else {
    bytes = QByteArray(kUtf8Bom) + text.toUtf8();
  }

  // The configuration folder does not exist before the first save.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Written beside the old file and then put in its place, so that a full disk leaves the old settings whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = path + QStringLiteral(": ") + file.errorString();
    return false;
  }
  return true;
}

}  // namespace tavrin::ui
