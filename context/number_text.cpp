#include "context/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace zelk {

namespace {

// The "C" locale's white space, whatever the process locale is.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipDigits(const char* p, const char* end) {
  while (p != end && IsDigit(*p)) ++p;
  return p;
}

// End of the longest unsigned number at p, or p itself when there is none.
// An exponent counts only when digits follow its letter and sign.
const char* ScanNumber(const char* p, const char* end) {
  const char* q = SkipDigits(p, end);
  bool hasDigits = q != p;
  if (q != end && *q == '.') {
    const char* fraction = q + 1;
    q = SkipDigits(fraction, end);
    hasDigits = hasDigits || q != fraction;
  }
  if (!hasDigits) return p;
  if (q != end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e != end && (*e == '+' || *e == '-')) ++e;
    const char* exponentEnd = SkipDigits(e, end);
    if (exponentEnd != e) q = exponentEnd;
  }
  return q;
}

// Reads the digits of an exponent, saturating far beyond any double's range.
std::int64_t ReadExponent(const char* p, const char* end) {
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  std::int64_t value = 0;
  for (; p != end; ++p) {
    if (value < 100000000) value = value * 10 + (*p - '0');
  }
  return negative ? -value : value;
}

// For a scanned number that does not fit a double: whether it is too large
// rather than too small, from the decimal exponent of its first nonzero digit.
bool IsTooLarge(const char* p, const char* end) {
  std::int64_t lead = 0;
  const char* q = p;
  while (q != end && *q == '0') ++q;
  const char* integerEnd = SkipDigits(q, end);
  if (integerEnd != q) {
    lead = integerEnd - q - 1;
  } else if (integerEnd != end && *integerEnd == '.') {
    const char* r = integerEnd + 1;
    while (r != end && *r == '0') ++r;
    lead = -(r - integerEnd);
  }
  const char* e = std::find_if(q, end, [](char c) { return c == 'e' || c == 'E'; });
  std::int64_t exponent = e == end ? 0 : ReadExponent(e + 1, end);
  return lead + exponent > 0;
}

// The exponent written with a sign and at least three digits.
void AppendExponent(std::string& out, int exponent) {
  out += exponent < 0 ? "e-" : "e+";
  char digits[16];
  int magnitude = exponent < 0 ? -exponent : exponent;
  char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  std::ptrdiff_t count = end - digits;
  if (count < 3) out.append(static_cast<std::size_t>(3 - count), '0');
  out.append(digits, end);
}

// Six significant digits d[0..5] of a value d.ddddd * 10^exponent,
// written as "%g" does; `significant` excludes trailing zeros.
std::string Format(bool negative, const char* d, int significant,
                   int exponent) {
  std::string out = negative ? "-" : "";
  if (exponent < -4 || exponent >= 6) {
    out += d[0];
    if (significant > 1) {
      out += '.';
      out.append(d + 1, d + significant);
    }
    AppendExponent(out, exponent);
  } else if (exponent >= 0) {
    out.append(d, d + exponent + 1);
    if (significant > exponent + 1) {
      out += '.';
      out.append(d + exponent + 1, d + significant);
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(d, d + significant);
  }
  return out;
}

}  // namespace

double TextToNumber(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* numberEnd = ScanNumber(p, end);
  if (numberEnd == p) return 0.0;
  double magnitude = 0.0;
  std::from_chars_result r =
      std::from_chars(p, numberEnd, magnitude, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    magnitude = IsTooLarge(p, numberEnd)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
  } else if (r.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -magnitude : magnitude;
}

std::string NumberToText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Correctly rounded and locale-independent: [-]d.ddddde(+|-)dd[d].
  char buffer[32];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value,
                            std::chars_format::scientific, 5).ptr;
  const char* p = buffer;
  bool negative = *p == '-';
  if (negative) ++p;
  char digits[6] = {p[0], p[2], p[3], p[4], p[5], p[6]};
  const char* e = std::find(p, static_cast<const char*>(end), 'e');
  int exponent = static_cast<int>(ReadExponent(e + 1, end));
  int significant = 6;
  while (significant > 1 && digits[significant - 1] == '0') --significant;
  return Format(negative, digits, significant, exponent);
}

}  // namespace zelk
