#include "shell/version_dialog.h"

void VersionDlg_show(HWND) {}
