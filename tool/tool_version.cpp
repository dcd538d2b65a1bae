/*
 * Reduces a tool's --version output to its trimmed first line and reads from it which of five
 * formats the tool opens: 7z and txz need liblzma named, zip and tgz need zlib, and tar always
 * opens.
 */
#include "tool/tool_version.h"

namespace qibor {
namespace {

constexpr std::string_view kSpaces = " \t\r\n";

// A library the line names as " NAME/VERSION".
bool Names(std::string_view line, std::string_view library) {
  const std::string token = std::string(library) + "/";
  for (std::size_t at = line.find(token); at != std::string_view::npos; at = line.find(token, at + 1)) {
    // Only a name at the line's start or after a space counts: "xzlib/1.2" names no zlib.
    if (at == 0 || line[at - 1] == ' ') return true;
  }
  return false;
}

}  // namespace

std::string VersionLine(std::string_view output) {
  std::string_view line = output.substr(0, output.find('\n'));
  const std::size_t first = line.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  line = line.substr(first, line.find_last_not_of(kSpaces) - first + 1);
  return std::string(line);
}

std::vector<FormatOpened> FormatsOpened(std::string_view versionLine) {
  const Opens lzma = Names(versionLine, "liblzma") ? Opens::Yes : Opens::NoLzma;
  const Opens zlib = Names(versionLine, "zlib") ? Opens::Yes : Opens::NoZlib;
  return {{L"7z", lzma}, {L"zip", zlib}, {L"tar", Opens::Yes}, {L"tgz", zlib}, {L"txz", lzma}};
}

}  // namespace qibor
