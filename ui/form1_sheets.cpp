// The sheet list: the worksheet names of the workbook in the path box, for a search of chosen sheets.
#include "form1.h"
#include "ui_form1.h"

namespace tavrin::ui {

void Form1::Command3_Click() {}

}  // namespace tavrin::ui
