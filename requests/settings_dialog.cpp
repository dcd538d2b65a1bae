/*
 * Runs the modal settings dialog: it fills the fields from the read settings, shows what the tool
 * in the typed folder reports, checks every typed value on OK and saves them. The read settings
 * are passed as the dialog's parameter, kept in DWLP_USER at WM_INITDIALOG and handed to Handle
 * for each later message. Each edit of the folder restarts a timer, and the tool is run once the
 * typing pauses. Every shown text comes from ResourceText, which fills a string-table pattern's %1
 * and %2.
 */
#include "requests/settings_dialog.h"

#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "floor/code_page_text.h"
#include "floor/unique_any.h"
#include "interface/dialog_ids.h"
#include "interface/settings.h"
#include "interface/settings_file.h"
#include "tool/run_tool.h"
#include "tool/tool_version.h"
#include "tool/work_folder.h"

namespace qibor {
namespace {

// A tool that has not answered "--version" by then is taken for none.
constexpr DWORD kVersionMilliseconds = 5000;
// The tool is asked again once the folder has not changed for this long.
constexpr UINT_PTR kCheckTimer = 1;
constexpr UINT kCheckDelayMilliseconds = 400;
// Upper bound passed to TypedMegabytes and shown in the refusal text: 1 << 20 is 1048576.
constexpr int kLargestMaxMB = 1 << 20;
// A 32-bit viewer has 2 GiB in all.
constexpr int kLargestCacheMB = sizeof(void*) == 4 ? 1024 : 1 << 16;

// Lets UniqueAny own the list SHBrowseForFolderW returns, freeing it with ILFree.
struct IdListTraits : NullIsEmpty<PIDLIST_ABSOLUTE> {
  static void Close(PIDLIST_ABSOLUTE list) { ILFree(list); }
};
using UniqueIdList = UniqueAny<IdListTraits>;

// The buffer holds one extra character for the terminator and is cut to the count actually copied.
// Spaces and tabs are trimmed at both ends, so "  64\t" gives "64" and an all-blank field gives an
// empty string.
std::wstring TextOf(HWND dialog, int control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(GetDlgItem(dialog, control))) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetDlgItemTextW(dialog, control, text.data(), static_cast<int>(text.size()))));
  const std::size_t first = text.find_first_not_of(L" \t");
  return first == std::wstring::npos ? std::wstring() : text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The settings with the folder typed: the default folder left as it was
// keeps the default's way of finding the tool.
Settings WithTypedFolder(const Settings& read, const std::wstring& folder) {
  Settings typed = read;
  typed.toolDir = folder;
  // Once set, the folder stays set; otherwise it becomes set only when it differs from
  // kDefaultToolDir.
  typed.toolDirSet = read.toolDirSet || folder != kDefaultToolDir;
  return typed;
}

std::string VersionOf(const std::wstring& toolPath) {
  // An empty path runs nothing and gives an empty version, which LineFor turns into the no-tool
  // text.
  if (toolPath.empty()) return {};
  RequestScope request;
  // A run that fails or times out gives no output, read as "", so VersionLine yields an empty
  // version.
  return VersionLine(ToolVersionOutput(request.folder(), toolPath, kVersionMilliseconds).value_or(""));
}

std::wstring LineFor(const std::string& version, const std::wstring& toolPath) {
  // The version line is decoded from the ANSI code page.
  return version.empty() ? ResourceText(IDS_NO_TOOL, toolPath) : DecodeText(version, CP_ACP);
}

void ShowTool(HWND dialog, const Settings& read) {
  const std::wstring folder = TextOf(dialog, IDC_DIR);
  const std::wstring toolPath = ToolExePath(WithTypedFolder(read, folder));
  const std::string version = VersionOf(toolPath);
  std::wstring formats;
  // The format lines are only built when the tool answered; otherwise the formats box is cleared.
  for (const FormatOpened& format : version.empty() ? std::vector<FormatOpened>() : FormatsOpened(version)) {
    const UINT text = format.opens == Opens::Yes      ? IDS_OPENS
                      : format.opens == Opens::NoLzma ? IDS_NO_LZMA
                                                      : IDS_NO_ZLIB;
    formats += ResourceText(text, std::wstring(format.format)) + L"\r\n";
  }
  // When no tool path was found, the message names folder\tar.exe so the user sees where the tool
  // was looked for.
  const std::wstring line = LineFor(version, toolPath.empty() ? folder + L"\\tar.exe" : toolPath);
  SetDlgItemTextW(dialog, IDC_TOOL_LINE, line.c_str());
  SetDlgItemTextW(dialog, IDC_TOOL_FORMATS, formats.c_str());
}

void FillFields(HWND dialog, const Settings& read) {
  SetDlgItemTextW(dialog, IDC_DIR, read.toolDir.c_str());
  // Negative sizes are shown as 0.
  SetDlgItemTextW(dialog, IDC_MAXMB, std::to_wstring(read.maxMB < 0 ? 0 : read.maxMB).c_str());
  SetDlgItemTextW(dialog, IDC_CACHEMB, std::to_wstring(read.cacheMB < 0 ? 0 : read.cacheMB).c_str());
  SetDlgItemTextW(dialog, IDC_EXT, read.ext.c_str());
  SetDlgItemTextW(dialog, IDC_TAR, read.tarExtensions.c_str());
  SetDlgItemTextW(dialog, IDC_INI_PATH, SettingsPath().c_str());
}

// Says what is wrong with a field and puts the caret there.
std::optional<Settings> Refused(HWND dialog, int control, const std::wstring& why) {
  MessageBoxW(dialog, why.c_str(), ResourceText(IDS_SETTINGS_TITLE).c_str(), MB_OK | MB_ICONWARNING);
  SetFocus(GetDlgItem(dialog, control));
  return std::nullopt;
}

// The typed values, each checked, the first that fails named.
std::optional<Settings> CheckedValues(HWND dialog, const Settings& read) {
  // Fields are checked in dialog order and the first failure returns, so only that field is named
  // and focused, and nothing is saved.
  Settings values = WithTypedFolder(read, TextOf(dialog, IDC_DIR));
  if (!IsToolFolderText(values.toolDir)) return Refused(dialog, IDC_DIR, ResourceText(IDS_BAD_DIR));
  const std::optional<int> maxMB = TypedMegabytes(TextOf(dialog, IDC_MAXMB), kLargestMaxMB);
  if (!maxMB) return Refused(dialog, IDC_MAXMB, ResourceText(IDS_BAD_MAXMB, std::to_wstring(kLargestMaxMB)));
  const std::optional<int> cacheMB = TypedMegabytes(TextOf(dialog, IDC_CACHEMB), kLargestCacheMB);
  if (!cacheMB) return Refused(dialog, IDC_CACHEMB, ResourceText(IDS_BAD_CACHEMB, std::to_wstring(kLargestCacheMB)));
  values.maxMB = *maxMB;
  values.cacheMB = *cacheMB;
  values.ext = TextOf(dialog, IDC_EXT);
  if (!IsPatternList(values.ext, false)) return Refused(dialog, IDC_EXT, ResourceText(IDS_BAD_EXT));
  values.tarExtensions = TextOf(dialog, IDC_TAR);
  if (!IsPatternList(values.tarExtensions, true)) return Refused(dialog, IDC_TAR, ResourceText(IDS_BAD_TAR));
  return values;
}

std::wstring SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // Frees the buffer FormatMessageW allocated. When no system text exists, the result reads "error
  // N".
  const UniqueLocal owner(text);
  return length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
}

bool Saved(HWND dialog, const Settings& values) {
  const DWORD error = SaveSettings(values);
  // On failure this returns false, so Handle leaves the dialog open for another try.
  if (error == ERROR_SUCCESS) return true;
  const std::wstring why = ResourceText(IDS_CANNOT_SAVE, SettingsPath(), SystemMessage(error));
  MessageBoxW(dialog, why.c_str(), ResourceText(IDS_SETTINGS_TITLE).c_str(), MB_OK | MB_ICONERROR);
  return false;
}

void Browse(HWND dialog) {
  const std::wstring title = ResourceText(IDS_BROWSE_TITLE);
  BROWSEINFOW browse{};
  browse.hwndOwner = dialog;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  // The folder picker needs COM on this thread; a viewer's may have none.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  {
    // The braces free the chosen list before COM is released below.
    const UniqueIdList chosen(SHBrowseForFolderW(&browse));
    wchar_t folder[MAX_PATH] = {};
    if (chosen && SHGetPathFromIDListW(chosen.get(), folder)) SetDlgItemTextW(dialog, IDC_DIR, folder);
  }
  // CoUninitialize is called only to balance a CoInitializeEx that succeeded; a thread already in
  // another mode is left as it was.
  if (SUCCEEDED(com)) CoUninitialize();
}

INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, const Settings& read) {
  if (message == WM_TIMER && wParam == kCheckTimer) {
    // Killing the timer gives one tool run per pause. Each EN_CHANGE calls SetTimer with the same
    // id, which restarts the 400 ms wait, so steady typing defers the run.
    KillTimer(dialog, kCheckTimer);
    ShowTool(dialog, read);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_DIR:
      if (HIWORD(wParam) == EN_CHANGE) SetTimer(dialog, kCheckTimer, kCheckDelayMilliseconds, nullptr);
      return TRUE;
    case IDC_BROWSE:
      Browse(dialog);
      return TRUE;
    case IDOK:
      // The dialog closes only when every value passed its check and the save succeeded.
      if (const std::optional<Settings> values = CheckedValues(dialog, read); values && Saved(dialog, *values)) {
        EndDialog(dialog, IDOK);
      }
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Nothing thrown may unwind through the system's dialog code.
  try {
    if (message == WM_INITDIALOG) {
      // lParam points at the Settings local to ShowSettingsDialog, which outlives the modal loop.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto& read = *reinterpret_cast<const Settings*>(lParam);
      FillFields(dialog, read);
      ShowTool(dialog, read);
      KillTimer(dialog, kCheckTimer);  // set by the fields just filled
      return TRUE;
    }
    const auto* read = reinterpret_cast<const Settings*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages sent before WM_INITDIALOG find no pointer and are left to the default handling.
    return read != nullptr ? Handle(dialog, message, wParam, *read) : FALSE;
  } catch (...) {
    // Any exception closes the dialog as if Cancel were pressed.
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
}

}  // namespace

std::wstring ResourceText(UINT id, const std::wstring& first, const std::wstring& second) {
  const wchar_t* pattern = nullptr;
  // With a buffer length of 0, LoadStringW gives a pointer into the resource itself. That text is
  // not terminated, so it is copied by length.
  const int length = LoadStringW(SettingsModule(), id, reinterpret_cast<LPWSTR>(&pattern), 0);
  if (length <= 0) return {};
  const std::wstring format(pattern, static_cast<std::size_t>(length));
  DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(first.c_str()), reinterpret_cast<DWORD_PTR>(second.c_str())};
  wchar_t* text = nullptr;
  const DWORD made =
      FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                     format.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&text), 0, reinterpret_cast<va_list*>(inserts));
  const UniqueLocal owner(text);
  // A string missing from the table gives an empty result; a formatting failure gives the unfilled
  // pattern.
  return made > 0 ? std::wstring(text, made) : format;
}

// This runs the tool with its "--version" option, waiting up to kVersionMilliseconds.
std::wstring ToolLineOf(const std::wstring& toolPath) { return LineFor(VersionOf(toolPath), toolPath); }

bool ShowSettingsDialog(HWND parent) {
  const Settings read = ReadSettings();
  // DialogBoxParamW returns -1 only when the dialog cannot be made, so both OK and Cancel give
  // true.
  return DialogBoxParamW(SettingsModule(), MAKEINTRESOURCEW(IDD_SETTINGS), parent, SettingsProc,
                         reinterpret_cast<LPARAM>(&read)) != -1;
}

}  // namespace qibor
