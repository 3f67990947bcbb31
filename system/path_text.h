// Paths as Windows reads them in the ANSI code page: by character. In a
// double-byte code page (932 Japanese, 936 and 950 Chinese, 949 Korean)
// the second byte of a character may be the byte of a backslash or of a
// letter (in 932, ソ is 83 5C and 表 is 95 5C); it is never taken for one.
// Which bytes lead a character, Windows says (Os::IsLeadByte).
#ifndef QVA_SYSTEM_PATH_TEXT_H_
#define QVA_SYSTEM_PATH_TEXT_H_

#include <cstddef>
#include <string>

// `path` without the backslashes that end it ("C:\" gives "C:").
std::string WithoutTrailingBackslashes(const std::string& path);

// Where the last backslash of `path` that is a character of its own lies;
// std::string::npos where there is none.
std::size_t LastBackslash(const std::string& path);

// The first `count` characters of `text` (all of it when it has fewer): a
// double-byte character is taken whole or not at all.
std::string FirstCharacters(const std::string& text, std::size_t count);

// Whether two paths are one text but for the case of ASCII letters that are
// characters of their own.
bool SamePathText(const std::string& a, const std::string& b);

#endif  // QVA_SYSTEM_PATH_TEXT_H_
