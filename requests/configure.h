#pragma once
// ConfigurationDlg: what a viewer's "About" and "Settings" buttons open.
#include <windows.h>

namespace qibor {

// Function 0 shows the about box, 1 the settings dialog, both owned by
// `parent`; 0 once shown and closed, -1 for any other function.
int Configure(HWND parent, int function);

}  // namespace qibor
