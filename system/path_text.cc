#include "system/path_text.h"

#include "platform/os.h"

namespace {

// The length of the character that starts at `at`: two bytes for a lead
// byte that has a second one after it, one otherwise.
std::size_t CharLength(const std::string& text, std::size_t at) {
  return at + 1 < text.size() &&
                 platform::TheOs().IsLeadByte(
                     static_cast<unsigned char>(text[at]))
             ? 2
             : 1;
}

// The text with each ASCII capital that is a character of its own made
// small; a second byte stays as it is.
std::string Folded(const std::string& text) {
  std::string folded = text;
  for (std::size_t i = 0; i < folded.size(); i += CharLength(text, i)) {
    char& c = folded[i];
    if (CharLength(text, i) == 1 && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return folded;
}

}  // namespace

std::string WithoutTrailingBackslashes(const std::string& path) {
  // The end of the last character that is no backslash.
  std::size_t keep = 0;
  for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
    if (CharLength(path, i) == 2 || path[i] != '\\') {
      keep = i + CharLength(path, i);
    }
  }
  return path.substr(0, keep);
}

std::size_t LastBackslash(const std::string& path) {
  std::size_t last = std::string::npos;
  for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
    if (CharLength(path, i) == 1 && path[i] == '\\') last = i;
  }
  return last;
}

std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (; end < text.size() && count > 0; --count) end += CharLength(text, end);
  return text.substr(0, end);
}

bool SamePathText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && Folded(a) == Folded(b);
}
