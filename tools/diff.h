#pragma once
// A unified diff of two texts, line by line, as diff -u writes it.
#include <string>

namespace zelk::run {

// Empty when the texts are equal; otherwise the header and the hunks, with
// three lines of context.
std::string UnifiedDiff(const std::string& expected, const std::string& actual, const std::string& expectedName,
                        const std::string& actualName);

}  // namespace zelk::run
