#include "stage/text.h"

std::string Cat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

void AddLine(std::string* text, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) text->append(piece);
  text->append("\r\n");
}

std::string Decimal(long value) { return std::to_string(value); }
