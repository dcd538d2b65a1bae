/*
 * Rewrites the settings file's text line by line and checks what a user types into the dialog.
 * LinesOf splits the text, SectionName and KeyOf sort each line, ValuesOf gives the five keys with
 * their text and whether each holds its default, and LineFor writes a key's line. WithSettings
 * merges these into one result. TypedMegabytes, IsToolFolderText and IsPatternList check the typed
 * fields, and the last two share HasControl.
 */
#include "interface/settings_file.h"

#include <vector>

#include "floor/ascii.h"

namespace qibor {
namespace {

constexpr std::wstring_view kSection = L"UserSetting";

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view Trimmed(std::wstring_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

struct KeyValue {
  std::wstring_view key;
  std::wstring value;
  bool isDefault;
};

// This order (dir, maxMB, ext, tar, cacheMB) is the order in which keys missing from the file are
// added. isDefault decides whether a missing key is written at all.
std::vector<KeyValue> ValuesOf(const Settings& s) {
  return {{L"dir", s.toolDir, s.toolDir == kDefaultToolDir},
          {L"maxMB", std::to_wstring(s.maxMB), s.maxMB == kDefaultMaxMB},
          {L"ext", s.ext, s.ext == kDefaultExt},
          {L"tar", s.tarExtensions, s.tarExtensions == kDefaultTarExtensions},
          {L"cacheMB", std::to_wstring(s.cacheMB), s.cacheMB == kDefaultCacheMB}};
}

// A final "\n" adds no empty line, so "a\r\nb\r\n" gives "a" and "b". Empty text gives no lines.
std::vector<std::wstring_view> LinesOf(std::wstring_view text) {
  std::vector<std::wstring_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find(L'\n');
    std::wstring_view line = text.substr(0, end);
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 1);
  }
  return lines;
}

// The name of a "[name]" line; none for any other line.
std::optional<std::wstring_view> SectionName(std::wstring_view line) {
  line = Trimmed(line);
  if (line.size() < 2 || line.front() != L'[' || line.back() != L']') return std::nullopt;
  return Trimmed(line.substr(1, line.size() - 2));
}

// The key of a "key=value" line, as the profile reader takes it apart.
std::wstring_view KeyOf(std::wstring_view line) {
  const std::size_t equals = line.find(L'=');
  return equals == std::wstring_view::npos ? std::wstring_view() : Trimmed(line.substr(0, equals));
}

// A value the reader would trim or unquote is written in quotes.
std::wstring LineFor(std::wstring_view key, const std::wstring& value) {
  // Quoting the value lets the reader take it back unchanged; for example a value of " x" is
  // written as dir=" x", so its leading blank survives trimming.
  const bool quoted = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == L'"' ||
                                         value.front() == L'\'');
  return std::wstring(key) + L"=" + (quoted ? L"\"" + value + L"\"" : value);
}

bool HasControl(std::wstring_view text) {
  for (const wchar_t c : text) {
    if (c < L' ' || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::wstring WithSettings(std::wstring_view fileText, const Settings& settings) {
  const std::vector<KeyValue> values = ValuesOf(settings);
  std::vector<bool> written(values.size(), false);
  std::vector<std::wstring> out;
  bool inSection = false, sawSection = false;
  std::size_t sectionEnd = 0;  // where lines added to the section go
  for (const std::wstring_view line : LinesOf(fileText)) {
    if (const std::optional<std::wstring_view> name = SectionName(line)) {
      // Only the first [UserSetting] is rewritten. sawSection keeps any later one with that name,
      // and every other section, outside it.
      inSection = !sawSection && SameIgnoringAsciiCase(*name, kSection);
      sawSection = sawSection || inSection;
      out.emplace_back(line);
      // Keys added to a section that has no other lines go straight under its header.
      if (inSection) sectionEnd = out.size();
      continue;
    }
    std::wstring kept(line);
    // A line without "=" has an empty key and matches no setting. written[i] means only the first
    // line of a key changes; a repeated line keeps its old value.
    for (std::size_t i = 0; inSection && i < values.size(); ++i) {
      if (!written[i] && SameIgnoringAsciiCase(KeyOf(line), values[i].key)) {
        kept = LineFor(KeyOf(line), values[i].value);
        written[i] = true;
      }
    }
    out.push_back(std::move(kept));
    // Blank lines do not move sectionEnd, so for "[UserSetting]", "dir=x", "", "[Other]" the added
    // keys go after "dir=x" and the blank line stays before "[Other]".
    if (inSection && !Trimmed(line).empty()) sectionEnd = out.size();
  }
  std::vector<std::wstring> added;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!written[i] && !values[i].isDefault) added.push_back(LineFor(values[i].key, values[i].value));
  }
  if (!added.empty() && !sawSection) {
    // A blank line separates the new section from non-blank text before it.
    if (!out.empty() && !Trimmed(out.back()).empty()) out.emplace_back();
    out.emplace_back(L"[" + std::wstring(kSection) + L"]");
    sectionEnd = out.size();
  }
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(sectionEnd), added.begin(), added.end());
  std::wstring text;
  // Every line, the last included, ends in "\r\n".
  for (const std::wstring& line : out) text += line + L"\r\n";
  return text;
}

std::optional<int> TypedMegabytes(std::wstring_view text, int largest) {
  text = Trimmed(text);
  // At most 9 digits keeps value within 999,999,999, so the sum below cannot overflow an int.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + (c - L'0');
  }
  if (value > largest) return std::nullopt;
  return value;
}

bool IsToolFolderText(std::wstring_view text) {
  // MAX_PATH less "\tar.exe" and the terminator.
  constexpr std::size_t kLongest = 260 - 9;
  if (text.empty() || text.size() > kLongest || HasControl(text)) return false;
  if (text.find_first_of(L"\"*?<>|") != std::wstring_view::npos) return false;
  const bool drive = text.size() >= 3 && LowerAscii(text[0]) >= L'a' && LowerAscii(text[0]) <= L'z' &&
                     text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
  // "\\server" passes. "\/server" fails because its second character differs from its first, and
  // "\\\x" fails on the third.
  const bool share = text.size() >= 3 && (text[0] == L'\\' || text[0] == L'/') && text[1] == text[0] &&
                     text[2] != L'\\' && text[2] != L'/';
  return drive || share;
}

bool IsPatternList(std::wstring_view text, bool mayBeEmpty) {
  if (Trimmed(text).empty()) return mayBeEmpty;
  if (HasControl(text)) return false;
  while (true) {
    const std::size_t end = text.find_first_of(L";,");
    // Every piece between separators must hold text: "*.tar;;*.tgz" fails, and "*.tar;" fails on
    // the empty piece after the last ";".
    if (Trimmed(text.substr(0, end)).empty()) return false;
    if (end == std::wstring_view::npos) return true;
    text = text.substr(end + 1);
  }
}

}  // namespace qibor
