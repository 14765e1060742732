#pragma once
// Small byte-text helpers shared by every layer: blanks, ASCII case and digits,
// byte order, leading whole numbers and 16-bit clamping. Texts are code page 850
// bytes; only ASCII letters change case here.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace platform {

// The text without the blanks (spaces, not tabs) at both ends.
inline std::string_view TrimBlanks(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// True when the text holds nothing but blanks (spaces); so does an empty text.
inline bool IsBlank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

// "0" .. "9".
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// "a" .. "z" as capitals; every other byte unchanged.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// True when the texts are equal once ASCII letters are taken as capitals.
inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// True when the text begins with the prefix once ASCII letters are taken as capitals.
inline bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// -1, 0 or 1 as a sorts before, equal to or after b, byte by byte as unsigned
// (a text before any longer one it begins).
inline int CompareBytes(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The whole number a text begins with: leading blanks, an optional sign, digits (a
// fraction or anything else ends it); 0 when there is none. Saturates at +-1e9.
inline long LeadingWholeNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  while (i < text.size() && IsAsciiDigit(text[i])) {
    if (value < 1000000000L) value = value * 10 + (text[i] - '0');
    ++i;
  }
  return negative ? -value : value;
}

// The value brought into the range of a 16-bit signed integer.
inline int16_t ClampToInt16(long long value) {
  if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(value);
}

}  // namespace platform
