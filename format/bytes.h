// Little-endian number helpers and a checked reader over a byte span.
//
// Every multi-byte number in a database file is stored low byte first. The
// helpers below build and read numbers byte by byte with shifts, so they work
// the same on every host. Byte buffers are std::string and spans are
// std::string_view throughout the project; the helpers take care of the
// char/unsigned char conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tab {

inline std::uint8_t byte_at(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

inline void put_u16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void put_u24(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
  p[2] = static_cast<char>((v >> 16) & 0xFF);
}

inline void put_u32(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
  p[2] = static_cast<char>((v >> 16) & 0xFF);
  p[3] = static_cast<char>((v >> 24) & 0xFF);
}

inline std::uint16_t get_u16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}

inline std::uint32_t get_u24(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(u[0]) | (static_cast<std::uint32_t>(u[1]) << 8) |
         (static_cast<std::uint32_t>(u[2]) << 16);
}

inline std::uint32_t get_u32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(u[0]) | (static_cast<std::uint32_t>(u[1]) << 8) |
         (static_cast<std::uint32_t>(u[2]) << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}

inline void append_u8(std::string& out, std::uint8_t v) {
  out.push_back(static_cast<char>(v));
}

inline void append_u16(std::string& out, std::uint16_t v) {
  char b[2];
  put_u16(b, v);
  out.append(b, 2);
}

inline void append_u24(std::string& out, std::uint32_t v) {
  char b[3];
  put_u24(b, v);
  out.append(b, 3);
}

inline void append_u32(std::string& out, std::uint32_t v) {
  char b[4];
  put_u32(b, v);
  out.append(b, 4);
}

// Reads numbers and byte runs from the front of a span. Every read checks
// the bytes left first; a read that does not fit returns false and leaves the
// reader where it was.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : rest_(bytes) {}

  std::size_t remaining() const { return rest_.size(); }
  std::string_view rest() const { return rest_; }

  bool read_u8(std::uint8_t& v) {
    if (rest_.size() < 1) return false;
    v = byte_at(rest_, 0);
    rest_.remove_prefix(1);
    return true;
  }
  bool read_u16(std::uint16_t& v) {
    if (rest_.size() < 2) return false;
    v = get_u16(rest_.data());
    rest_.remove_prefix(2);
    return true;
  }
  bool read_u24(std::uint32_t& v) {
    if (rest_.size() < 3) return false;
    v = get_u24(rest_.data());
    rest_.remove_prefix(3);
    return true;
  }
  bool read_u32(std::uint32_t& v) {
    if (rest_.size() < 4) return false;
    v = get_u32(rest_.data());
    rest_.remove_prefix(4);
    return true;
  }
  bool read_bytes(std::size_t n, std::string_view& out) {
    if (rest_.size() < n) return false;
    out = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return true;
  }
  bool skip(std::size_t n) {
    if (rest_.size() < n) return false;
    rest_.remove_prefix(n);
    return true;
  }

 private:
  std::string_view rest_;
};

}  // namespace tab
