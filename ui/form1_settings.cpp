// The settings file: the entries and options carried from one run to the next, restored through the controls'
// own handlers when the window loads and written when it closes.
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include "form1.h"
#include "frmver.h"
#include "gui/qt_text.h"
#include "search/search_run.h"
#include "settings_file.h"
#include "target_lists.h"
#include "ui_form1.h"
#include "window_texts.h"

namespace tavrin::ui {

namespace {

// Carries the window's inputs between tagged lines of text and the controls. Restoring walks the
// lines in file order and sets the control that each tag selects, so a handler fired by one line
// can change what an earlier line set. The first value that cannot be applied ends the walk;
// Failure then decides whether a message is shown, Silent showing none. Saving writes the same set
// of values back, and both directions ask LocationOf for the place.
enum class Failure { None, DriveNotReady, FolderMissing, Silent };

// A check box takes 0, 1 and 2 (greyed); any other value, or one that is no integer, ends the restore.
bool ApplyCheck(QCheckBox* box, const QString& value) {
  bool ok = false;
  const int state = value.trimmed().toInt(&ok);
  if (!ok || state < 0 || state > 2) return false;
  // A greyed box also counts as checked for isChecked(), so the handlers treat 2 as they do 1.
  if (state == 2) {
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
  } else {
    box->setChecked(state == 1);
  }
  return true;
}

// Reads checkState(), because isChecked() could not tell 2 from 1 and a greyed box would come back
// as plainly checked.
QString CheckValue(const QCheckBox* box) {
  switch (box->checkState()) {
    case Qt::Checked: return QStringLiteral("1");
    case Qt::PartiallyChecked: return QStringLiteral("2");
    default: return QStringLiteral("0");
  }
}

}  // namespace

static SettingsLocation LocationOf(const Form1Services& services) {
  if (services.settingsFolder.isEmpty()) return SettingsLocation::ForThisProgram();
  return {services.settingsFolder, QString()};
}

namespace {
// tavrin.ini's keys for the exact paths of app.ini's path lines that could not hold them (PathLineValue).
constexpr char kKeyExactPathBox[] = "paths/pathBox";
constexpr char kKeyExactFolder[] = "paths/folder";
}  // namespace

void Form1::RestoreSettings() {
  const std::optional<std::vector<SettingsLine>> lines = ReadSettings(LocationOf(services_));
  if (!lines) return;
  const QSettings own(OwnSettingsFilePath(LocationOf(services_)), QSettings::IniFormat);
  const auto exact = [&own](const char* key, const QString& line) {
    return RestoredPath(line, own.value(QLatin1String(key)).toString());
  };
  // A line that cannot be applied leaves its own control in the design's state and the rest are restored all the
  // same: a saved folder deleted since, or a drive unplugged, must not cost the user the keywords and options.
  Failure failure = Failure::None;
  QString missing;  // the drive or folder that is not there, for the message
  const auto fail = [&failure, &missing](Failure kind, const QString& what) {
    if (failure == Failure::None || failure == Failure::Silent) {
      failure = kind;
      missing = what;
    }
  };
  const auto check = [&](QCheckBox* box, const QString& v) {
    if (!ApplyCheck(box, v) && failure == Failure::None) failure = Failure::Silent;
  };
  for (const SettingsLine& line : *lines) {
    const std::optional<int> tag = SettingsTagIndex(line.tag);
    if (!tag) continue;
    const QString& v = line.value;
    switch (*tag) {
      case 0: {  // [Fil]
        const Text path = ToText(exact(kKeyExactPathBox, v));
        ui_->txtTfile->SetPath(path);
        SplitFolderAndName(path, state_);
        break;
      }
      case 1:  // [Drv]: a drive the list does not have is a device that is not there
        if (!ui_->Drive1->SetDrive(v)) fail(Failure::DriveNotReady, v);
        break;
      case 2:  // [Fld]
        if (!ui_->Dir1->SetPath(exact(kKeyExactFolder, v))) {
          const int drive = ui_->Drive1->DriveOf(v);
          const bool ready = drive >= 0 && DriveListBox::IsReady(ui_->Drive1->itemData(drive).toString());
          fail(ready ? Failure::FolderMissing : Failure::DriveNotReady, v);
        }
        break;
      case 3: check(ui_->chkSelFdr, v); break;
      case 4: check(ui_->chkhoukoku, v); break;
      case 5: ui_->txtKensakuMoji->setText(v); break;
      case 6: ui_->txtKensakuSub->setText(v); break;
      case 7: check(chkHantei[HanteiIndex(Hantei::Exact)], v); break;
      case 8: check(chkHantei[HanteiIndex(Hantei::Case)], v); break;
      case 9: check(chkHantei[HanteiIndex(Hantei::Width)], v); break;
      case 10: check(chkHantei[HanteiIndex(Hantei::Trim)], v); break;
      case 11: ui_->txtFstCol->setText(v); break;
      case 12: ui_->txtEndCol->setText(v); break;
      case 13: check(ui_->Check1, v); break;
    }
  }
  if (failure == Failure::None || failure == Failure::Silent) return;
  // The message names what is gone, so that the user knows which folder to look for.
  const Text named = missing.isEmpty() ? Text() : u"\r\n" + ToText(missing);
  if (failure == Failure::DriveNotReady) messages_->Error(kMsgDriveNotReady + named);
  if (failure == Failure::FolderMissing) messages_->Error(kMsgFolderMissing + named);
  ui_->Drive1->SetDrive(DriveListBox::FallbackRoot());
}

void Form1::SaveSettings() {
  if (ToText(ui_->txtTfile->text()) == kNoticeSeveralFiles) ui_->txtTfile->setText(QString());
  const QString pathBox = ToQString(ui_->txtTfile->Path());
  const QString folder = ui_->Dir1->Path();
  const std::vector<SettingsLine> lines = {
      {QString::fromUtf16(kTagFil), PathLineValue(pathBox)},
      {QString::fromUtf16(kTagDrv), ui_->Drive1->Drive()},
      {QString::fromUtf16(kTagFld), PathLineValue(folder)},
      {QString::fromUtf16(kTagSc1), CheckValue(ui_->chkSelFdr)},
      {QString::fromUtf16(kTagSc2), CheckValue(ui_->chkhoukoku)},
      {QString::fromUtf16(kTagMtx), ui_->txtKensakuMoji->text()},
      {QString::fromUtf16(kTagStx), ui_->txtKensakuSub->text()},
      {QString::fromUtf16(kTagCh1), CheckValue(chkHantei[HanteiIndex(Hantei::Exact)])},
      {QString::fromUtf16(kTagCh2), CheckValue(chkHantei[HanteiIndex(Hantei::Case)])},
      {QString::fromUtf16(kTagCh3), CheckValue(chkHantei[HanteiIndex(Hantei::Width)])},
      {QString::fromUtf16(kTagCh4), CheckValue(chkHantei[HanteiIndex(Hantei::Trim)])},
      {QString::fromUtf16(kTagFcl), ui_->txtFstCol->text()},
      {QString::fromUtf16(kTagEcl), ui_->txtEndCol->text()},
      {QString::fromUtf16(kTagDco), CheckValue(ui_->Check1)},
  };
  QString error;
  if (!WriteSettings(LocationOf(services_), lines, &error)) {
    messages_->Error(Text(kSettingsNotSavedMessage) + u"\r\n" + ToText(error));
    return;
  }
  // The exact paths go beside, and only once app.ini holds their lossy forms; a path written whole leaves none
  // behind, so that an old one can never stand in for a line the user changed.
  QSettings own(OwnSettingsFilePath(LocationOf(services_)), QSettings::IniFormat);
  const auto keep = [&own](const char* key, const QString& carried) {
    if (const std::optional<QString> value = ExactPathValue(carried)) {
      own.setValue(QLatin1String(key), *value);
    } else {
      own.remove(QLatin1String(key));
    }
  };
  keep(kKeyExactPathBox, pathBox);
  keep(kKeyExactFolder, folder);
  own.sync();
}

void Form1::menuVer_Click() {
  frmVer dialog(this, *messages_);
  dialog.exec();
}

}  // namespace tavrin::ui
