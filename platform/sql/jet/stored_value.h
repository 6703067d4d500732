#pragma once
// A value as the database stores it, written as plain ASCII text so that it
// passes the driver unchanged: the extension's kx_stored(v) writes it, a
// select that reads values as stored reads it back. The driver itself hands
// out a real with 15 digits, a text up to its first NUL and a blob in a text
// column as the text X'..'; this form keeps all of it.
//
// Form: one letter for the storage type and the value: "i" and the integer
// in decimal, "r" and the double in hexadecimal floating point (every bit of
// it, with a point and without "0x" whatever the process's locale), "t" and the text's bytes in hexadecimal,
// "b" and the blob's bytes in hexadecimal. NULL stays NULL.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kx::sql::stored {

enum class Kind { Integer, Real, Text, Blob };

inline std::string hexBytes(char kind, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(1 + 2 * bytes.size());
  out += kind;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

inline std::string ofInteger(std::int64_t value) { return "i" + std::to_string(value); }
inline std::string ofReal(double value) {
  char buf[64] = {'r'};
  const auto written = std::to_chars(buf + 1, buf + sizeof buf, value, std::chars_format::hex);
  return std::string(buf, written.ptr);
}
inline std::string ofText(std::string_view text) { return hexBytes('t', text); }
inline std::string ofBlob(std::string_view bytes) { return hexBytes('b', bytes); }

// One value read back; false for a text not of this form.
struct Read {
  Kind kind = Kind::Text;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text or blob
};

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool read(std::string_view form, Read& out) {
  if (form.empty()) return false;
  const std::string rest(form.substr(1));
  char* end = nullptr;
  switch (form[0]) {
    case 'i':
      out.kind = Kind::Integer;
      out.integer = std::strtoll(rest.c_str(), &end, 10);
      return !rest.empty() && *end == '\0';
    case 'r': {
      out.kind = Kind::Real;
      const auto parsed =
          std::from_chars(rest.data(), rest.data() + rest.size(), out.real, std::chars_format::hex);
      return !rest.empty() && parsed.ec == std::errc() && parsed.ptr == rest.data() + rest.size();
    }
    case 't':
    case 'b': {
      out.kind = form[0] == 't' ? Kind::Text : Kind::Blob;
      if (rest.size() % 2 != 0) return false;
      out.bytes.clear();
      out.bytes.reserve(rest.size() / 2);
      for (std::size_t i = 0; i < rest.size(); i += 2) {
        const int high = hexDigit(rest[i]);
        const int low = hexDigit(rest[i + 1]);
        if (high < 0 || low < 0) return false;
        out.bytes += static_cast<char>(high * 16 + low);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kx::sql::stored
