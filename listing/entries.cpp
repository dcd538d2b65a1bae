/*
 * Holds an archive's entries as one path text with end offsets, plus a size and a kind for each
 * entry. AddEntry appends an entry's path, size and kind, and PathOf slices its path back out.
 * KindOf reads the mode and the line's end to tell plain files from links. SoleMatches builds
 * every entry's match key and counts the keys to find the members that their name selects alone.
 */
#include "listing/entries.h"

#include <unordered_map>

#include "listing/member_size.h"

namespace qibor {
namespace {

// Whether `text` holds `word` with a space before and after it.
bool HasSpacedWord(std::string_view text, std::string_view word) {
  // Searching from at + 1 also checks overlapping occurrences. A word at the very start or end of
  // the text never counts.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if (at > 0 && text[at - 1] == ' ' && end < text.size() && text[end] == ' ') return true;
  }
  return false;
}

bool IsFileLine(std::string_view verboseLine, std::string_view plainLine) {
  // The verbose line must be longer than the name to hold the mode and the space before the name.
  if (verboseLine.size() <= plainLine.size() || plainLine.empty()) return false;
  const std::size_t nameStart = verboseLine.size() - plainLine.size();
  if (!verboseLine.ends_with(plainLine) || verboseLine[nameStart - 1] != ' ') return false;
  const std::string_view before = verboseLine.substr(0, nameStart - 1);
  // Only the text before the name is searched, so a file whose own name contains " -> " is still a
  // file.
  return !HasSpacedWord(before, "link to") && !HasSpacedWord(before, "->");
}

}  // namespace

EntryKind KindOf(std::string_view verboseLine, std::string_view plainLine) {
  if (verboseLine.empty()) return EntryKind::Other;
  switch (verboseLine[0]) {
    case 'd':
      return EntryKind::Folder;
    case 'l':
      return EntryKind::SymbolicLink;
    case '-':
      if (IsFileLine(verboseLine, plainLine)) return EntryKind::File;
      return HasSpacedWord(verboseLine, "link to") ? EntryKind::HardLink : EntryKind::Other;
    default:
      return EntryKind::Other;
  }
}

void AddEntry(Entries& entries, std::string_view plainLine, std::string_view verboseLine) {
  entries.paths.append(plainLine);
  // ends holds running offsets: after "a" and "bc" it is 1, 3, so PathOf for entry 1 takes
  // substr(1, 2), which is "bc".
  entries.ends.push_back(static_cast<std::uint32_t>(entries.paths.size()));
  entries.sizes.push_back(ParseMemberSize(verboseLine, plainLine));
  entries.kinds.push_back(KindOf(verboseLine, plainLine));
}

std::string_view PathOf(const Entries& entries, std::size_t entry) {
  const std::size_t start = entry == 0 ? 0 : entries.ends[entry - 1];
  return std::string_view(entries.paths).substr(start, entries.ends[entry] - start);
}

std::optional<std::uint64_t> BytesWrittenFor(EntryKind kind, std::int64_t size) {
  // A negative size means the verbose listing gave none, so no value is returned.
  if (kind == EntryKind::File && size >= 0) return static_cast<std::uint64_t>(size);
  if ((kind == EntryKind::Folder || kind == EntryKind::SymbolicLink) && size == 0) return 0;
  return std::nullopt;
}

std::vector<bool> SoleMatches(const Entries& entries, const std::vector<std::uint32_t>& members) {
  struct Count {
    std::uint32_t entries = 0;
    bool hasBelow = false;
  };
  // Every key in one text, counted by views into it: one allocation, not
  // one a key (a listing's cost under Wine's heap at 50,000 members).
  const std::size_t count = EntryCount(entries);
  std::string keyText;
  keyText.reserve(entries.paths.size());
  std::vector<std::uint32_t> keyEnds(count);
  for (std::size_t i = 0; i < count; ++i) {
    AppendMatchKey(keyText, PathOf(entries, i));
    keyEnds[i] = static_cast<std::uint32_t>(keyText.size());
  }
  const auto keyOf = [&](std::size_t i) {
    const std::size_t start = i == 0 ? 0 : keyEnds[i - 1];
    return std::string_view(keyText).substr(start, keyEnds[i] - start);
  };
  // The map's keys are views into keyText, which is not changed after this, so the views stay
  // valid.
  std::unordered_map<std::string_view, Count> counts;
  counts.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view key = keyOf(i);
    ++counts[key].entries;
    // Each folder the key goes through has an entry below it.
    for (std::size_t slash = key.find('/'); slash != std::string_view::npos; slash = key.find('/', slash + 1)) {
      // Each prefix before a "/" is marked. "d/b.jpg" marks "d", so a member whose key is "d" is
      // not sole.
      counts[key.substr(0, slash)].hasBelow = true;
    }
  }
  std::vector<bool> sole;
  sole.reserve(members.size());
  for (const std::uint32_t member : members) {
    const std::string_view key = keyOf(member);
    const Count& found = counts[key];
    // An empty key, from a path such as "./", never counts as a sole match.
    sole.push_back(!key.empty() && found.entries == 1 && !found.hasBelow &&
                   PathOf(entries, member).find('?') == std::string_view::npos);
  }
  return sole;
}

std::wstring_view MemberName(std::wstring_view memberPath) {
  const std::size_t slash = memberPath.rfind(L'/');
  return slash == std::wstring_view::npos ? memberPath : memberPath.substr(slash + 1);
}

std::wstring_view MemberFolder(std::wstring_view memberPath) {
  const std::size_t slash = memberPath.rfind(L'/');
  // The folder keeps its trailing slash: "d/b.jpg" gives "d/", and MemberName gives "b.jpg".
  return slash == std::wstring_view::npos ? std::wstring_view() : memberPath.substr(0, slash + 1);
}

}  // namespace qibor
