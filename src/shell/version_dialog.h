// The version dialog of the Help menu. Not built yet: it shows nothing.
#pragma once
#include "platform/win_msg.h"

void VersionDlg_show(HWND owner);
