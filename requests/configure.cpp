#include "requests/configure.h"

#include "interface/dialog_ids.h"
#include "interface/settings.h"
#include "requests/settings_dialog.h"

namespace qibor {
namespace {

// The plug-in's name and version, and the tool its settings name.
void ShowAbout(HWND parent) {
  const std::wstring text = ResourceText(IDS_ABOUT, L"" QIBOR_VERSION, ToolLineOf(ToolExePath(ReadSettings())));
  MessageBoxW(parent, text.c_str(), ResourceText(IDS_ABOUT_TITLE).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int Configure(HWND parent, int function) {
  switch (function) {
    case 0:
      ShowAbout(parent);
      return 0;
    case 1:
      return ShowSettingsDialog(parent) ? 0 : -1;
    default:
      return -1;
  }
}

}  // namespace qibor
