// Text joined from pieces by one routine: a chain of std::string additions
// is expanded where it stands, and the plan says much, which would make
// qvstage.exe outgrow its form check.
#ifndef QVA_STAGE_TEXT_H_
#define QVA_STAGE_TEXT_H_

#include <initializer_list>
#include <string>
#include <string_view>

std::string Cat(std::initializer_list<std::string_view> pieces);

// `pieces` and CR LF appended to `text`.
void AddLine(std::string* text, std::initializer_list<std::string_view> pieces);

// A number in decimal.
std::string Decimal(long value);

#endif  // QVA_STAGE_TEXT_H_
