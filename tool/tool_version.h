#pragma once
// What a tool's "--version" line says it can open. bsdtar names the
// libraries it was built with ("bsdtar 3.6.2 - libarchive 3.6.2 zlib/1.2.13
// liblzma/5.4.1 ..."): without liblzma it reads no LZMA, so no 7z as 7-Zip
// makes them and no .txz; without zlib no deflated zip and no .tgz. Pure, no
// Windows header.
#include <string>
#include <string_view>
#include <vector>

namespace qibor {

enum class Opens { Yes, NoLzma, NoZlib };

struct FormatOpened {
  std::wstring_view format;  // "7z", "zip", "tar", "tgz", "txz"
  Opens opens;
};

// The first line of what the tool printed, without its line end and spaces
// around it.
std::string VersionLine(std::string_view output);
// Whether a tool of that line opens each format, in the order above.
std::vector<FormatOpened> FormatsOpened(std::string_view versionLine);

}  // namespace qibor
