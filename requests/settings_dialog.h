#pragma once
// The settings dialog and the about box a viewer's buttons open, with their
// texts from the plug-in's resources in the user's language.
#include <windows.h>

#include <string>

namespace qibor {

// The tool's "--version" line, or "no tool found at PATH".
std::wstring ToolLineOf(const std::wstring& toolPath);

// Modal, owned by `parent`: the settings file's values, and what the tool
// in the named folder opens. OK saves the values once each is checked (a
// failure is shown, naming the file, and the dialog stays); Cancel saves
// nothing. False when the dialog cannot be made.
bool ShowSettingsDialog(HWND parent);

// A text of the resources' string table, its %1, %2 filled in.
std::wstring ResourceText(UINT id, const std::wstring& first = {}, const std::wstring& second = {});

}  // namespace qibor
