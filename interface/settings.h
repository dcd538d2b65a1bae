#pragma once
// qibor.ini beside the module, section "UserSetting". Each request reads it
// once, all its keys at a time, so an edit takes effect on the next request.
// Only the settings dialog writes it.
#include <windows.h>

#include <string>

#include "interface/settings_text.h"

namespace qibor {

// The module whose path names the settings file; set by the module entry
// point. Null (as in test programs) means the process's own executable.
void SetSettingsModule(HMODULE module);
HMODULE SettingsModule();

// The module's own path with its extension replaced by ".ini".
std::wstring SettingsPath();

// One read of the section; defaults where the file or a key is missing.
Settings ReadSettings();

// Writes the values into the settings file as the dialog saves them
// (WithSettings), the file replaced whole: UTF-16 when it was, or when a
// value does not fit the ANSI code page, else ANSI text as the profile
// functions read it. 0, or the Windows error with the file untouched.
DWORD SaveSettings(const Settings& settings);

// `dir` joined with "tar.exe"; empty when `dir` is relative or the result
// does not fit a path. Without a `dir` of its own, a 32-bit host on 64-bit
// Windows runs the 32-bit tool where Windows has one (its System32 is the
// 32-bit SysWOW64) and the 64-bit one otherwise, through Sysnative.
std::wstring ToolExePath(const Settings& settings);

}  // namespace qibor
