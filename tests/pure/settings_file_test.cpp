// The settings file as the dialog rewrites it, the checks of typed values,
// and what a tool's version line says it opens.
#include "interface/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/tool_version.h"

namespace qibor {
namespace {

// Each saved text read back the way a request reads it: only the first
// [UserSetting] section's lines, as the profile functions give them.
Settings ReadBack(const std::wstring& text) {
  std::wstring section;
  bool in = false, seen = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(L"\r\n", at);
    const std::wstring line = text.substr(at, end - at);
    at = end == std::wstring::npos ? text.size() : end + 2;
    if (!line.empty() && line.front() == L'[') {
      in = !seen && (line == L"[UserSetting]" || line == L"[usersetting]");
      seen = seen || in;
    } else if (in) {
      section += line + L'\0';
    }
  }
  return ParseSettingsSection(section);
}

TEST(SettingsFile, NewValuesGoInAndEverythingElseStays) {
  Settings changed;
  changed.maxMB = 128;
  changed.tarExtensions = L"";
  changed.toolDir = L"D:\\tools  x";
  const struct {
    const wchar_t* before;
    const wchar_t* after;
  } cases[] = {
      // No file: only what differs from the defaults is written.
      {L"", L"[UserSetting]\r\ndir=D:\\tools  x\r\nmaxMB=128\r\ntar=\r\n"},
      // Comments, unknown keys and sections stay; a key's first line takes
      // the value in its own spelling; a commented default stays commented.
      {L"; mine\n[Other]\nmaxMB=1\n[usersetting]\nMAXMB = 9\nmaxMB=2\nkeep=me\n;cacheMB=256\n\n[Later]\nx=1",
       L"; mine\r\n[Other]\r\nmaxMB=1\r\n[usersetting]\r\nMAXMB=128\r\nmaxMB=2\r\nkeep=me\r\n;cacheMB=256\r\n"
       L"dir=D:\\tools  x\r\ntar=\r\n\r\n[Later]\r\nx=1\r\n"},
      // A line the user wrote keeps its key even at the default.
      {L"[UserSetting]\r\next=*.zip\r\n",
       L"[UserSetting]\r\next=*.7z;*.rar\r\ndir=D:\\tools  x\r\nmaxMB=128\r\ntar=\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "before: " << testing::PrintToString(std::wstring(c.before)));
    const std::wstring after = WithSettings(c.before, changed);
    EXPECT_EQ(after, c.after);
    const Settings read = ReadBack(after);
    EXPECT_EQ(read.maxMB, 128);
    EXPECT_EQ(read.tarExtensions, L"");
    EXPECT_EQ(read.toolDir, L"D:\\tools  x");
    EXPECT_EQ(WithSettings(after, changed), after) << "saving twice changes nothing";
  }
  // Values the reader would trim or unquote are quoted.
  changed.ext = L" *.7z";
  EXPECT_EQ(ReadBack(WithSettings(L"", changed)).ext, L" *.7z");
}

TEST(SettingsFile, TypedValuesAreCheckedBeforeAnythingIsWritten) {
  EXPECT_EQ(TypedMegabytes(L" 64 ", 100), 64);
  EXPECT_EQ(TypedMegabytes(L"0", 100), 0);
  for (const wchar_t* bad : {L"", L"-1", L"1e3", L"101", L"12 3", L"9999999999"}) {
    EXPECT_FALSE(TypedMegabytes(bad, 100).has_value()) << testing::PrintToString(std::wstring(bad));
  }
  for (const wchar_t* good : {L"C:\\Windows\\System32", L"d:/tools", L"\\\\server\\share\\bin"}) {
    EXPECT_TRUE(IsToolFolderText(good)) << testing::PrintToString(std::wstring(good));
  }
  for (const wchar_t* bad : {L"", L"tools", L"C:tools", L"\\tools", L"\\\\\\x", L"C:\\a\"b", L"C:\\a\nb"}) {
    EXPECT_FALSE(IsToolFolderText(bad)) << testing::PrintToString(std::wstring(bad));
  }
  EXPECT_FALSE(IsToolFolderText(L"C:\\" + std::wstring(250, L'x')));
  EXPECT_TRUE(IsPatternList(L"*.7z; *.rar,*.zip", false));
  EXPECT_TRUE(IsPatternList(L"", true));
  for (const wchar_t* bad : {L"", L"*.7z;", L";*.7z", L"*.7z;;*.rar", L"*.7z\t;\x01"}) {
    EXPECT_FALSE(IsPatternList(bad, false)) << testing::PrintToString(std::wstring(bad));
  }
}

TEST(ToolVersion, TheLibrariesNamedSayWhatOpens) {
  const auto opens = [](std::string_view line) {
    std::vector<Opens> result;
    for (const FormatOpened& format : FormatsOpened(line)) result.push_back(format.opens);
    return result;
  };
  using enum Opens;
  EXPECT_EQ(VersionLine("  bsdtar 3.6.2 - libarchive 3.6.2 zlib/1.2.13 liblzma/5.4.1 \r\nmore\r\n"),
            "bsdtar 3.6.2 - libarchive 3.6.2 zlib/1.2.13 liblzma/5.4.1");
  EXPECT_EQ(opens("bsdtar 3.6.2 - libarchive 3.6.2 zlib/1.2.5.f-ipp liblzma/5.2.5 bz2lib/1.0.8"),
            (std::vector<Opens>{Yes, Yes, Yes, Yes, Yes}));
  EXPECT_EQ(opens("bsdtar 3.5.2 - libarchive 3.5.2 zlib/1.2.5.f-ipp"),
            (std::vector<Opens>{NoLzma, Yes, Yes, Yes, NoLzma}));
  EXPECT_EQ(opens("bsdtar 3.7.4 - libarchive 3.7.4 xzlib/1 notliblzma/2"),
            (std::vector<Opens>{NoLzma, NoZlib, Yes, NoZlib, NoLzma}));
}

}  // namespace
}  // namespace qibor
