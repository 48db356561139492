#pragma once
// std::from_chars for float and double, also where the library has it only for integers (the browser
// toolchain's older libc++): there it is strtof held to from_chars' rules (no leading space
// or '+', no hex prefix; out of range reported as such).
#include <cerrno>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

namespace zb {

template <typename Real>
inline std::from_chars_result FromChars(const char* first, const char* last, Real& value) {
  static_assert(std::is_same_v<Real, float> || std::is_same_v<Real, double>);
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
  // strtod skips leading blanks and reads hexadecimal, which from_chars does not: the number
  // is read up to its first blank or x, as from_chars would stop there (a line may go on).
  std::string text(first, last);
  if (text.empty() || text[0] == '+' || std::isspace(static_cast<unsigned char>(text[0])))
    return {first, std::errc::invalid_argument};
  text.resize(std::min(text.size(), text.find_first_of(" \t\n\r\f\vxX")));
  char* end = nullptr;
  errno = 0;
  const Real parsed = std::is_same_v<Real, float> ? std::strtof(text.c_str(), &end)
                                                  : std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
  value = parsed;
  return {stop, std::errc()};
#else
  return std::from_chars(first, last, value);
#endif
}

}  // namespace zb
