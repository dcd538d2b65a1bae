// The plug-in's ConfigurationDlg as a viewer's About and Settings buttons
// call it, on a viewer thread of its own, driven through the dialog's own
// controls under a virtual display (this program runs under xvfb-run, once
// per tool build). The settings dialog's look is saved as a picture beside
// the fixtures, in build/.../screenshots, for people to look at.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "interface/dialog_ids.h"
#include "support/plugin_host.h"

namespace qibor::test {
namespace {

constexpr DWORD kPatienceMs = 10000;
// The text control of a message box.
constexpr int kMessageBoxText = 0xFFFF;

std::wstring Text(HWND window, int control) {
  wchar_t text[2048] = {};
  SendMessageW(GetDlgItem(window, control), WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return text;
}

void SetText(HWND dialog, int control, const std::wstring& text) {
  SendMessageW(GetDlgItem(dialog, control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A button pressed the way a click does, without waiting for what follows.
void Press(HWND window, int button) {
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
}

struct OwnedSearch {
  HWND owner;
  HWND found = nullptr;
};

BOOL CALLBACK FindOwned(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<OwnedSearch*>(data);
  wchar_t kind[16] = {};
  GetClassNameW(window, kind, 16);
  if (GetWindow(window, GW_OWNER) != search->owner || !IsWindowVisible(window) || std::wstring(kind) != L"#32770") {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

struct ProcessSearch {
  DWORD process;
  HWND found = nullptr;
};

BOOL CALLBACK FindOfProcess(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ProcessSearch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t kind[16] = {};
  GetClassNameW(window, kind, 16);
  if (process != search->process || !IsWindowVisible(window) || std::wstring(kind) != L"#32770") {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

// The dialog window `owner` owns, once it shows; null after the wait.
HWND OwnedDialog(HWND owner) {
  OwnedSearch search{owner};
  for (DWORD waited = 0; waited < kPatienceMs; waited += 20) {
    EnumWindows(FindOwned, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(20);
  }
  return nullptr;
}

// Waits until the control's text satisfies `wanted`.
template <typename Wanted>
std::wstring TextOnceIt(HWND dialog, int control, Wanted wanted) {
  std::wstring text = Text(dialog, control);
  for (DWORD waited = 0; !wanted(text) && waited < kPatienceMs; waited += 50) {
    Sleep(50);
    text = Text(dialog, control);
  }
  return text;
}

// The window's pixels on the screen as a 24-bit BMP file.
void SaveScreenshot(HWND window, const std::wstring& name) {
  const std::wstring folder = FixturePath(L"..\\screenshots");
  CreateDirectoryW(folder.c_str(), nullptr);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(300);
  RECT box{};
  GetWindowRect(window, &box);
  const int width = box.right - box.left, height = box.bottom - box.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ before = SelectObject(memory, picture);
  BitBlt(memory, 0, 0, width, height, screen, box.left, box.top, SRCCOPY);
  SelectObject(memory, before);
  BITMAPINFOHEADER info{sizeof(info), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  std::string pixels(rowBytes * static_cast<std::size_t>(height), '\0');
  GetDIBits(memory, picture, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
            DIB_RGB_COLORS);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(info) + pixels.size()), 0, 0,
                        sizeof(BITMAPFILEHEADER) + sizeof(info)};
  WriteBytes(folder + L"\\" + name, std::string(reinterpret_cast<const char*>(&file), sizeof(file)) +
                                        std::string(reinterpret_cast<const char*>(&info), sizeof(info)) + pixels);
}

// A viewer's window on a thread of its own that calls ConfigurationDlg, so
// the dialog's modal loop runs there, as on a viewer's UI thread.
class Viewer {
 public:
  Viewer(LoadedPlugin& plugin, int function) {
    thread_ = std::thread([this, &plugin, function] {
      HWND owner =
          CreateWindowExW(0, L"STATIC", L"viewer", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
      owner_ = owner;
      result_ = plugin.ConfigurationDlg(owner, function);
      DestroyWindow(owner);
      done_ = true;
    });
    while (owner_ == nullptr) Sleep(5);
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;
  // A dialog left open by a failed test is cancelled, so the thread ends.
  ~Viewer() {
    for (DWORD waited = 0; !done_ && waited < kPatienceMs; waited += 50) {
      if (HWND left = OwnedDialog(owner_)) Press(left, IDCANCEL);
      Sleep(50);
    }
    if (done_) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }
  HWND owner() const { return owner_; }
  HWND Dialog() const { return OwnedDialog(owner_); }
  // ConfigurationDlg's answer once it has returned; 99 while it has not.
  int Result() const {
    for (DWORD waited = 0; !done_ && waited < kPatienceMs; waited += 20) Sleep(20);
    return done_ ? result_.load() : 99;
  }

 private:
  std::thread thread_;
  std::atomic<HWND> owner_ = nullptr;
  std::atomic<int> result_ = 99;
  std::atomic<bool> done_ = false;
};

class SettingsDialog : public ::testing::Test {
 protected:
  LoadedPlugin plugin{{{L"dir", RealToolDir()}}};
  std::wstring Ini() const { return plugin.IniPath(); }
  // Whether a file the save made on its way is left beside the settings.
  bool LeftBeside() const {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((plugin.folder() / L"*.new").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
  }
};

TEST_F(SettingsDialog, ShowsWhatTheToolOpensAndCancelWritesNothing) {
  ASSERT_NE(plugin.ConfigurationDlg, nullptr);
  const std::string before = ReadBytes(Ini());
  Viewer viewer(plugin, 1);
  const HWND dialog = viewer.Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(dialog, IDC_DIR), RealToolDir());
  EXPECT_EQ(Text(dialog, IDC_MAXMB), L"64");
  EXPECT_EQ(Text(dialog, IDC_INI_PATH), Ini());
  EXPECT_EQ(Text(dialog, IDC_TOOL_LINE).rfind(L"bsdtar ", 0), 0u) << Text(dialog, IDC_TOOL_LINE);
  const std::wstring formats = Text(dialog, IDC_TOOL_FORMATS);
  EXPECT_NE(formats.find(RealToolReads7z() ? L"7z: yes" : L"7z: no, this tool has no LZMA: name a newer build"),
            std::wstring::npos)
      << formats;
  EXPECT_NE(formats.find(L"zip: yes"), std::wstring::npos) << formats;
  SaveScreenshot(dialog, RealToolReads7z() ? L"settings-dialog.bmp" : L"settings-dialog-no-lzma.bmp");

  // Another folder is asked about once the typing stops.
  const std::wstring empty = plugin.folder().path();
  SetText(dialog, IDC_DIR, empty);
  const std::wstring none = L"no tool found at " + empty + L"\\tar.exe";
  EXPECT_EQ(TextOnceIt(dialog, IDC_TOOL_LINE, [&](const std::wstring& t) { return t == none; }), none);
  EXPECT_EQ(Text(dialog, IDC_TOOL_FORMATS), L"");

  Press(dialog, IDCANCEL);
  EXPECT_EQ(viewer.Result(), 0);
  EXPECT_EQ(ReadBytes(Ini()), before);
}

TEST_F(SettingsDialog, OkSavesTheValuesKeepsTheRestAndTheNextRequestUsesThem) {
  const std::string dir = Ansi(RealToolDir());
  WriteBytes(Ini(), "; my notes\r\n[UserSetting]\r\ndir=" + dir + "\r\nmine=1\r\n;cacheMB=256\r\n[Other]\r\nx=y\r\n");
  Viewer viewer(plugin, 1);
  const HWND dialog = viewer.Dialog();
  ASSERT_NE(dialog, nullptr);
  SetText(dialog, IDC_MAXMB, L"128");
  SetText(dialog, IDC_EXT, L"*.7z;*.zip");
  SetText(dialog, IDC_TAR, L"");
  Press(dialog, IDOK);
  EXPECT_EQ(viewer.Result(), 0);
  EXPECT_EQ(ReadBytes(Ini()),
            "; my notes\r\n[UserSetting]\r\ndir=" + dir +
                "\r\nmine=1\r\n;cacheMB=256\r\nmaxMB=128\r\next=*.7z;*.zip\r\ntar=\r\n[Other]\r\nx=y\r\n");
  EXPECT_FALSE(LeftBeside());
  wchar_t patterns[64] = {};
  plugin.GetPluginInfoW(2, patterns, 64);
  EXPECT_STREQ(patterns, L"*.7z;*.zip");
}

// Each value that fails its check is named and nothing is written; a file
// that cannot be replaced (read-only, or held open by another program) is
// named and kept as it was.
TEST_F(SettingsDialog, BadValuesAndAFileThatCannotBeReplacedSaveNothing) {
  const std::string before = ReadBytes(Ini());
  Viewer viewer(plugin, 1);
  const HWND dialog = viewer.Dialog();
  ASSERT_NE(dialog, nullptr);
  enum class Blocked { No, ReadOnly, HeldOpen };
  const struct {
    int control;
    const wchar_t* typed;
    const wchar_t* named;  // none: a good value, saved into a file that cannot be replaced
    Blocked blocked = Blocked::No;
  } cases[] = {
      {IDC_MAXMB, L"12x", L"maxMB"},
      {IDC_CACHEMB, L"99999999", L"cacheMB"},
      {IDC_DIR, L"tools", L"full path"},
      {IDC_EXT, L"*.7z;;*.rar", L"ext"},
      {IDC_TAR, L"*.tar\t*.tgz", L"tar"},
      {IDC_MAXMB, L"5", nullptr, Blocked::ReadOnly},
      {IDC_MAXMB, L"5", nullptr, Blocked::HeldOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.control);
    SetText(dialog, IDC_DIR, RealToolDir());
    SetText(dialog, IDC_MAXMB, L"64");
    SetText(dialog, IDC_CACHEMB, L"64");
    SetText(dialog, IDC_EXT, L"*.7z");
    SetText(dialog, IDC_TAR, L"*.tar");
    SetText(dialog, c.control, c.typed);
    if (c.blocked == Blocked::ReadOnly) SetFileAttributesW(Ini().c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.blocked == Blocked::HeldOpen) {
      held = CreateFileW(Ini().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    }
    Press(dialog, IDOK);
    const HWND box = OwnedDialog(dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(Text(box, kMessageBoxText).find(c.named != nullptr ? c.named : Ini().c_str()), std::wstring::npos)
        << Text(box, kMessageBoxText);
    Press(box, IDOK);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    SetFileAttributesW(Ini().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(viewer.Dialog(), dialog);
  }
  Press(dialog, IDCANCEL);
  EXPECT_EQ(viewer.Result(), 0);
  EXPECT_EQ(ReadBytes(Ini()), before);
  EXPECT_FALSE(LeftBeside());
}

// The test host's commands open the same windows a viewer's buttons do.
TEST_F(SettingsDialog, TheHostsCommandsOpenTheDialogAndTheAboutBox) {
  for (const auto& [command, button] : {std::pair{L"settings", IDCANCEL}, std::pair{L"about", IDOK}}) {
    SCOPED_TRACE(testing::Message() << command);
    const std::wstring built = WindowsPath(QIBOR_PLUGIN);
    const std::wstring copy = plugin.folder() / built.substr(built.find_last_of(L"\\/") + 1);
    std::wstring line = L"\"" + WindowsPath(QIBOR_HOST) + L"\" --plugin \"" + copy + L"\" " + command;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION host{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &host));
    CloseHandle(host.hThread);
    ProcessSearch search{host.dwProcessId};
    for (DWORD waited = 0; search.found == nullptr && waited < kPatienceMs; waited += 20) {
      EnumWindows(FindOfProcess, reinterpret_cast<LPARAM>(&search));
      Sleep(20);
    }
    EXPECT_NE(search.found, nullptr);
    if (search.found != nullptr) Press(search.found, button);
    DWORD exitCode = 99;
    if (WaitForSingleObject(host.hProcess, kPatienceMs) != WAIT_OBJECT_0) TerminateProcess(host.hProcess, 98);
    GetExitCodeProcess(host.hProcess, &exitCode);
    CloseHandle(host.hProcess);
    EXPECT_EQ(exitCode, 0u);
  }
}

TEST_F(SettingsDialog, AboutNamesTheVersionAndTheToolAndOtherFunctionsAreRefused) {
  Viewer viewer(plugin, 0);
  const HWND box = viewer.Dialog();
  ASSERT_NE(box, nullptr);
  const std::wstring text = Text(box, kMessageBoxText);
  EXPECT_EQ(text.rfind(L"qibor 0.", 0), 0u) << text;
  EXPECT_NE(text.find(L"Tool: bsdtar "), std::wstring::npos) << text;
  Press(box, IDOK);
  EXPECT_EQ(viewer.Result(), 0);
  for (const int function : {-1, 2, 1000}) EXPECT_EQ(plugin.ConfigurationDlg(nullptr, function), -1);
}

// Under a Japanese user the dialog speaks Japanese.
TEST(Cp932SettingsDialog, TextsComeInTheUsersLanguage) {
  if (GetACP() != 932) GTEST_SKIP() << "needs a Japanese user";
  LoadedPlugin plugin{{{L"dir", RealToolDir()}}};
  Viewer viewer(plugin, 1);
  const HWND dialog = viewer.Dialog();
  ASSERT_NE(dialog, nullptr);
  wchar_t caption[64] = {};
  GetWindowTextW(dialog, caption, 64);
  EXPECT_STREQ(caption, L"qibor \x306E\x8A2D\x5B9A");  // "qibor の設定"
  EXPECT_NE(Text(dialog, IDC_TOOL_FORMATS).find(L"zip: \x958B\x3051\x307E\x3059"), std::wstring::npos);  // "開けます"
  SaveScreenshot(dialog, L"settings-dialog-ja.bmp");
  Press(dialog, IDCANCEL);
  EXPECT_EQ(viewer.Result(), 0);
}

}  // namespace
}  // namespace qibor::test
