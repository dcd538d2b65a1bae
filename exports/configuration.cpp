// ConfigurationDlg, the export behind a viewer's "About" and "Settings"
// buttons.
#include "exports/boundary.h"
#include "exports/exports.h"
#include "requests/configure.h"

extern "C" int WINAPI ConfigurationDlg(HWND parent, int function) {
  return qibor::Guarded(-1, -1, [&] { return qibor::Configure(parent, function); });
}
