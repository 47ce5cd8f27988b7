#pragma once
// The values of sheet expressions, with the host's rules: integers and
// floating-point numbers, and texts.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk::run {

enum class Type { kNumber, kText };

struct Value {
  enum Kind { kInteger, kFloat, kText };
  Kind kind = kInteger;
  std::int32_t integer = 0;
  double number = 0;
  std::string text;

  static Value Integer(std::int32_t v) { return {kInteger, v, 0, {}}; }
  static Value Float(double v) { return {kFloat, 0, v, {}}; }
  static Value Text(std::string v) { return {kText, 0, 0, std::move(v)}; }

  Type type() const { return kind == kText ? Type::kText : Type::kNumber; }
  double AsDouble() const { return kind == kInteger ? integer : number; }
};

// Str$: an integer as it is; a float in the shortest form that reads back
// to the same single-precision value ("0.1", "3").
std::string NumberText(const Value& number);
// Length of the number at `at`: sign, digits, fraction, exponent; 0 when
// there is none.
std::size_t NumberLength(const std::string& text, std::size_t at);
// Val: the number that a text starts with, 0 when there is none. An integer
// unless it has a fraction or an exponent or does not fit 32 bits; number
// literals of a sheet read the same way.
Value TextNumber(const std::string& text);
// A value as the trace shows it: numbers by NumberText, texts quoted.
std::string Describe(const Value& value);
std::string Quote(const std::string& text);

}  // namespace zelk::run
