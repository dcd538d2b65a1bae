// qibor_host: loads an archive plug-in the way an image viewer does (qibor.sph,
// or qibor.spi when built 32-bit) and prints what it answers, so a set-up can
// be checked from a console.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "interface/records.h"
#include "tools/plugin_module.h"

namespace {

// The plug-in a host of this build's kind loads: 32-bit hosts load .spi files.
#ifdef _WIN64
#define PLUGIN_FILE "qibor.sph"
#else
#define PLUGIN_FILE "qibor.spi"
#endif

using qibor::ArchiveEntryA;
using qibor::ArchiveEntryW;
using qibor::IsTerminator;

// The process exit codes, the same four that kHelp lists; each Run function returns one of them.
enum ExitCode { kOk = 0, kPluginFailed = 1, kUsage = 2, kCannotLoad = 3 };

// Adjacent string literals join at compile time, so the help shows the plug-in file this build's
// kind loads by default.
const char kHelp[] =
    "qibor_host: checks an archive plug-in the way an image viewer uses it.\n"
    "\n"
    "usage: qibor_host [--plugin FILE] [--ansi] COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  info                         the plug-in's four information texts\n"
    "  check ARCHIVE                whether the plug-in takes the file (IsSupported)\n"
    "  list ARCHIVE                 its members: position, size, time (UTC), folder and name\n"
    "  get ARCHIVE MEMBER           a member's bytes in memory: size and CRC-32\n"
    "  get ARCHIVE MEMBER --to DIR  the member written as a new file into DIR\n"
    "  settings                     the plug-in's settings dialog, as a viewer's Settings button opens it\n"
    "  about                        its about box\n"
    "\n"
    "MEMBER is a position from 'list' or a member name (letter case ignored).\n"
    "--plugin names the plug-in to load (default: " PLUGIN_FILE " beside this program).\n"
    "--ansi uses the plug-in's ANSI functions instead of the wide (W) ones.\n"
    "\n"
    "exit codes: 0 done, 1 the plug-in answered with a failure, 2 bad command,\n"
    "3 the plug-in could not be loaded.\n";

// Wide text goes to a console through WriteConsoleW, which takes UTF-16 directly so no console
// code page garbles names; GetConsoleMode failing is the test for a redirected handle.
void Print(const std::wstring& text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    DWORD written = 0;
    WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  // Redirected output is UTF-8, whatever the console's code page.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  // A failed or empty conversion leaves bytes at 0, so nothing is converted and an empty write
  // follows.
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

// The first call's count includes the terminator, so 1 or less means empty or failed; for "abc" 4
// units are made, then resized to 3.
std::wstring FromAnsi(const char* text) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
  wide.resize(static_cast<std::size_t>(units - 1));
  return wide;
}

// The reverse conversion, handing the ANSI exports names in the system code page.
std::string ToAnsi(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string ansi(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi.data(), bytes, nullptr, nullptr);
  ansi.resize(static_cast<std::size_t>(bytes - 1));
  return ansi;
}

// What each result means to someone setting the plug-in up, and what to try.
std::wstring Explain(int result) {
  switch (result) {
    case 0: return L"0: done";
    case -1: return L"-1: not served: no member has that name or position (or the request asked for input "
                    L"from memory, which is not served)";
    case 2: return L"2: not an archive the plug-in takes, or no member at that position: check that the tool "
                   L"reads this format, and that .tar names are plain ASCII";
    case 4: return L"4: out of memory: the member may be too large; lower maxMB in qibor.ini";
    case 6: return L"6: could not read: the archive is missing or locked, the tool could not be run (check "
                   L"'dir' in qibor.ini names the folder of tar.exe), or the member could not be extracted";
    case 9: return L"9: could not write the output file: the folder is missing or a file of that name exists";
    default: return std::to_wstring(result) + L": an unknown result";
  }
}

// Bitwise CRC-32: 0u - (crc & 1u) is all ones when the bit shifted out is 1 and zero otherwise, so
// the polynomial is XORed in only then, with no branch; the register starts at all ones and is
// inverted at the end.
std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::wstring FormatTime(std::int64_t seconds) {
  // FILETIME counts 100 ns ticks from its own epoch, so the offset between that epoch and the Unix
  // one is added before scaling by 10,000,000 ticks per second; the 64-bit count then splits into
  // FILETIME's two halves.
  const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL;
  FILETIME fileTime{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  if (!FileTimeToSystemTime(&fileTime, &utc)) return L"?";
  wchar_t text[32];
  swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u", utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute,
           utc.wSecond);
  return text;
}

// One listed record, copied out of the plug-in's block before it is freed; timestamp is seconds
// that FormatTime reads as Unix time.
struct Member {
  std::uint64_t position;
  std::uint64_t size;
  std::int64_t timestamp;
  std::wstring name;
  std::wstring folder;  // the record's path: "ch2\", empty at the top
};

// The plug-in through its wide or its ANSI functions.
class Plugin {
 public:
  Plugin(const std::wstring& path, bool ansi) : module_(path), ansi_(ansi) {}
  bool loaded() const { return module_.loaded(); }

  // Index 0 to 3 selects the text; the zeroed buffers give empty text when the plug-in writes
  // nothing, and the ANSI export gets its size in bytes, the wide one in characters.
  std::wstring Info(int index) {
    if (ansi_) {
      char text[1024] = {};
      module_.GetPluginInfo(index, text, sizeof(text));
      return FromAnsi(text);
    }
    wchar_t text[1024] = {};
    module_.GetPluginInfoW(index, text, 1024);
    return text;
  }

  int Supported(const std::wstring& archive) {
    // The host passes an open handle to the file, as viewers usually do.
    HANDLE file = CreateFileW(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // When the file cannot be opened, the plug-in gets a blank 2048-byte header buffer in place of
    // a handle, and its answer is passed back as is.
    unsigned char header[2048] = {};
    void* source = header;
    if (file != INVALID_HANDLE_VALUE) source = file;
    const int answer = ansi_ ? module_.IsSupported(ToAnsi(archive).c_str(), source) : module_.IsSupportedW(archive.c_str(), source);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return answer;
  }

  // A nonzero result, or success with no block, returns before any member is added; the second
  // leaves the vector empty and reports 0.
  int List(const std::wstring& archive, std::vector<Member>& members) {
    HLOCAL list = nullptr;
    const int result = ansi_ ? module_.GetArchiveInfo(ToAnsi(archive).c_str(), 0, 0, &list) : module_.GetArchiveInfoW(archive.c_str(), 0, 0, &list);
    if (result != 0 || list == nullptr) return result;
    if (ansi_) {
      const auto* entry = static_cast<const ArchiveEntryA*>(list);
      // The ANSI array ends at the first record whose method is empty, the wide one at the record
      // IsTerminator recognises; every string is copied before LocalFree.
      for (; entry->method[0] != 0; ++entry)
        members.push_back({entry->position, entry->size, entry->timestamp, FromAnsi(entry->name), FromAnsi(entry->path)});
    } else {
      const auto* entry = static_cast<const ArchiveEntryW*>(list);
      for (; !IsTerminator(*entry); ++entry)
        members.push_back({entry->position, entry->size, entry->timestamp, entry->name, entry->path});
    }
    LocalFree(list);
    return 0;
  }

  // With kOutputToMemory the output argument is the address of block, cast to the export's string
  // type, and the plug-in stores the handle of a new local block there; RunGet frees it with
  // LocalFree.
  int ToMemory(const std::wstring& archive, std::uint64_t position, HLOCAL& block) {
    const auto where = static_cast<LONG_PTR>(position);
    if (ansi_) return module_.GetFile(ToAnsi(archive).c_str(), where, reinterpret_cast<LPSTR>(&block), qibor::kOutputToMemory, nullptr, 0);
    return module_.GetFileW(archive.c_str(), where, reinterpret_cast<LPWSTR>(&block), qibor::kOutputToMemory, nullptr, 0);
  }

  // The dialog behind a viewer's About (0) and Settings (1) buttons; -1 when
  // the plug-in has none.
  int Dialog(int function) {
    return module_.ConfigurationDlg ? module_.ConfigurationDlg(GetConsoleWindow(), function) : -1;
  }

  // Flag 0 names a folder to write into; the folder is copied because the exports take a non-const
  // string.
  int ToFolder(const std::wstring& archive, std::uint64_t position, const std::wstring& folder) {
    const auto where = static_cast<LONG_PTR>(position);
    if (ansi_) {
      std::string ansiFolder = ToAnsi(folder);
      return module_.GetFile(ToAnsi(archive).c_str(), where, ansiFolder.data(), 0, nullptr, 0);
    }
    std::wstring wideFolder = folder;
    return module_.GetFileW(archive.c_str(), where, wideFolder.data(), 0, nullptr, 0);
  }

 private:
  qibor::PluginModule module_;
  bool ansi_;
};

// Falls back to the path as given when it cannot be resolved or would not fit MAX_PATH.
std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH] = {};
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return (length == 0 || length >= MAX_PATH) ? path : std::wstring(full);
}

// When the module's path has no separator, find_last_of gives npos, npos + 1 wraps to 0, and only
// the bare file name is returned.
std::wstring DefaultPluginPath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L"\\/") + 1) + FromAnsi(PLUGIN_FILE);
}

int Failed(const wchar_t* what, int result) {
  Print(std::wstring(what) + L" failed with " + Explain(result) + L"\n");
  return kPluginFailed;
}

int RunInfo(Plugin& plugin) {
  // The four labels follow GetPluginInfo's indices 0 to 3.
  const wchar_t* labels[] = {L"interface", L"name", L"patterns", L"file type"};
  for (int index = 0; index < 4; ++index) Print(std::wstring(labels[index]) + L": " + plugin.Info(index) + L"\n");
  return kOk;
}

// Any answer but 0, including Dialog's -1 for a missing export, counts as no such dialog.
int RunDialog(Plugin& plugin, int function) {
  const int answer = plugin.Dialog(function);
  if (answer != 0) Print(L"the plug-in has no such dialog (ConfigurationDlg answered " + std::to_wstring(answer) + L")\n");
  return answer == 0 ? kOk : kPluginFailed;
}

int RunCheck(Plugin& plugin, const std::wstring& archive) {
  const int answer = plugin.Supported(archive);
  Print(archive + (answer ? L": supported\n" : L": not supported (not an archive the tool reads, or a .tar "
                                               L"whose names are not plain ASCII)\n"));
  return answer ? kOk : kPluginFailed;
}

int RunList(Plugin& plugin, const std::wstring& archive) {
  std::vector<Member> members;
  const int result = plugin.List(archive, members);
  if (result != 0) return Failed(L"listing", result);
  // The header is 21 characters up to "size", matching %8llu, a space and %12llu, so the columns
  // line up; 64 characters hold even two 20-digit numbers.
  Print(L"position         size  time (UTC)           folder and name\n");
  for (const Member& member : members) {
    wchar_t line[64];
    swprintf(line, 64, L"%8llu %12llu  ", static_cast<unsigned long long>(member.position),
             static_cast<unsigned long long>(member.size));
    Print(line + FormatTime(member.timestamp) + L"  " + member.folder + member.name + L"\n");
  }
  Print(std::to_wstring(members.size()) + L" member(s)\n");
  return kOk;
}

int RunGet(Plugin& plugin, const std::wstring& archive, const std::wstring& memberText, const std::wstring& folder) {
  std::vector<Member> members;
  const int listed = plugin.List(archive, members);
  if (listed != 0) return Failed(L"listing", listed);
  const Member* member = nullptr;
  wchar_t* end = nullptr;
  // Parsed once up front; it counts as a position only when the text is non-empty and wholly
  // digits, which end resting on the terminator shows.
  const unsigned long long number = wcstoull(memberText.c_str(), &end, 10);
  for (const Member& candidate : members) {
    const bool byNumber = !memberText.empty() && end != nullptr && *end == L'\0' && candidate.position == number;
    const std::wstring full = candidate.folder + candidate.name;
    // The first member in listing order wins, matched by position, by folder plus name, or by bare
    // name, ignoring letter case; with "3", whichever comes first, position 3 or a member named 3,
    // is taken.
    if (byNumber || CompareStringOrdinal(full.c_str(), -1, memberText.c_str(), -1, TRUE) == CSTR_EQUAL ||
        CompareStringOrdinal(candidate.name.c_str(), -1, memberText.c_str(), -1, TRUE) == CSTR_EQUAL) {
      member = &candidate;
      break;
    }
  }
  if (member == nullptr) {
    Print(L"no member '" + memberText + L"' in " + archive + L" (see 'list')\n");
    return kPluginFailed;
  }
  if (!folder.empty()) {
    const int result = plugin.ToFolder(archive, member->position, folder);
    if (result != 0) return Failed(L"extraction", result);
    Print(L"wrote " + folder + L"\\" + member->name + L" (" + std::to_wstring(member->size) + L" bytes)\n");
    return kOk;
  }
  HLOCAL block = nullptr;
  const int result = plugin.ToMemory(archive, member->position, block);
  if (result != 0) return Failed(L"extraction", result);
  // The CRC covers LocalSize bytes, the size the block reports, which is also the size printed.
  const SIZE_T size = LocalSize(block);
  wchar_t crc[16];
  swprintf(crc, 16, L"%08x", Crc32(static_cast<const unsigned char*>(block), size));
  LocalFree(block);
  Print(member->name + L": " + std::to_wstring(size) + L" bytes in memory, CRC-32 " + crc + L"\n");
  return kOk;
}

int Run(std::vector<std::wstring> args) {
  std::wstring pluginPath = DefaultPluginPath();
  std::wstring folder;
  bool ansi = false;
  std::vector<std::wstring> words;
  // Options may stand anywhere among the words; a help switch returns at once wherever it stands,
  // unless it is taken as the value of --plugin or --to.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--help" || args[i] == L"-h" || args[i] == L"/?") {
      Print(FromAnsi(kHelp));
      return kOk;
    }
    if (args[i] == L"--ansi") {
      ansi = true;
    } else if ((args[i] == L"--plugin" || args[i] == L"--to") && i + 1 < args.size()) {
      (args[i] == L"--plugin" ? pluginPath : folder) = FullPath(args[i + 1]);
      ++i;
    } else {
      words.push_back(args[i]);
    }
  }
  if (words.empty()) {
    Print(FromAnsi(kHelp));
    return kUsage;
  }
  // The plug-in is loaded before the command is checked, so an unloadable plug-in gives
  // kCannotLoad even for a bad command.
  Plugin plugin(FullPath(pluginPath), ansi);
  if (!plugin.loaded()) {
    Print(L"cannot load " + pluginPath + L" as an archive plug-in (this host is " +
          std::wstring(sizeof(void*) == 8 ? L"64-bit: it loads a .sph" : L"32-bit: it loads a .spi") + L")\n");
    return kCannotLoad;
  }
  const std::wstring& command = words[0];
  // Each command needs its exact word count; the --to folder is used only by get, which extracts
  // to memory when it is empty.
  if (command == L"info" && words.size() == 1) return RunInfo(plugin);
  if (command == L"about" && words.size() == 1) return RunDialog(plugin, 0);
  if (command == L"settings" && words.size() == 1) return RunDialog(plugin, 1);
  if (command == L"check" && words.size() == 2) return RunCheck(plugin, FullPath(words[1]));
  if (command == L"list" && words.size() == 2) return RunList(plugin, FullPath(words[1]));
  if (command == L"get" && words.size() == 3) return RunGet(plugin, FullPath(words[1]), words[2], folder);
  Print(L"unknown command or wrong arguments; see --help\n");
  return kUsage;
}

}  // namespace

int main() {
  int count = 0;
  // The wide command line keeps arguments outside the ANSI code page intact; argv[0], the program,
  // is skipped, and the array is released with LocalFree.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return Run(std::move(args));
}
