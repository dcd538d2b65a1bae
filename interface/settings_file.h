#pragma once
// The settings file as the settings dialog rewrites it, and the checks of
// what a user types there. Pure, no Windows header.
#include <optional>
#include <string>
#include <string_view>

#include "interface/settings_text.h"

namespace qibor {

// `fileText` with the values of `settings` in its first [UserSetting]
// section: each key's first line there takes its new value, and a key with
// no line gets one at the section's end unless its value is the default (a
// default left unwritten stays the one of each build). Every other line,
// comments and unknown keys included, stays as it was. Lines end in "\r\n".
std::wstring WithSettings(std::wstring_view fileText, const Settings& settings);

// A number of MiB as typed: digits only, spaces around them allowed, at
// most `largest`.
std::optional<int> TypedMegabytes(std::wstring_view text, int largest);
// A tool folder as typed: a full path (a drive's or a share's) that leaves
// room for "\tar.exe" in a path, without characters no path may hold.
bool IsToolFolderText(std::wstring_view text);
// File patterns as typed, ";" or "," between them: none empty, no control
// characters; an empty list only when `mayBeEmpty`.
bool IsPatternList(std::wstring_view text, bool mayBeEmpty);

}  // namespace qibor
