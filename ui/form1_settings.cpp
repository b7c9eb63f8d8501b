// The settings file: the entries and options carried from one run to the next.
#include "form1.h"
#include "ui_form1.h"

namespace tavrin::ui {

void Form1::RestoreSettings() {}
void Form1::SaveSettings() {}
void Form1::menuVer_Click() {}
void Form1::Jump() {}
void Form1::OpenFromFileList(const Text&) {}

}  // namespace tavrin::ui
