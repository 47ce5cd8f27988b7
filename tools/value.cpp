#include "tools/value.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <system_error>

namespace zelk::run {

std::string NumberText(const Value& number) {
  if (number.kind == Value::kInteger) return std::to_string(number.integer);
  const float single = static_cast<float>(number.number);
  char buffer[64];
  // Without a format, to_chars writes the shortest text that reads back exactly.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, single);
  if (error != std::errc()) return "0";
  return {buffer, end};
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Within a number's span, a point or an exponent letter makes it a float.
bool IsFloatMark(char c) { return c == '.' || c == 'e' || c == 'E'; }

}  // namespace

std::size_t NumberLength(const std::string& s, std::size_t at) {
  std::size_t i = at;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1, fraction = 0;
    while (j < s.size() && IsDigit(s[j])) ++j, ++fraction;
    if (digits + fraction > 0) {
      i = j;
      digits += fraction;
    }
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i - at;
}

Value TextNumber(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return Value::Integer(0);
  const std::size_t length = NumberLength(text, at);
  if (length == 0) return Value::Integer(0);
  const char* first = text.data() + at;
  const char* last = first + length;
  if (*first == '+') ++first;  // from_chars takes no plus sign
  // Integers are read as integers: through a double they would be rounded
  // to the host's precision, 24 bits at its default.
  if (std::find_if(first, last, IsFloatMark) == last) {
    std::int32_t integer = 0;
    auto [end, error] = std::from_chars(first, last, integer);
    if (error == std::errc() && end == last) return Value::Integer(integer);
  }
  double number = 0;
  std::from_chars(first, last, number);
  return Value::Float(number);
}

std::string Quote(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Describe(const Value& value) {
  return value.kind == Value::kText ? Quote(value.text) : NumberText(value);
}

}  // namespace zelk::run
