// Lifetime and error text for the mbedtls objects of the test CA and the TLS front: mbedtls
// hands out C structs with separate init and free functions.
#pragma once

#include <mbedtls/error.h>

#include <cstdio>
#include <string>

namespace kestro {

template <typename T, void (*initialise)(T*), void (*release)(T*)>
class mbedtlsOwned {
 public:
  mbedtlsOwned() { initialise(&value_); }
  ~mbedtlsOwned() { release(&value_); }
  // The structs point into themselves and to each other; they stay where they were made.
  mbedtlsOwned(const mbedtlsOwned&) = delete;
  mbedtlsOwned& operator=(const mbedtlsOwned&) = delete;

  T* get() { return &value_; }
  const T* get() const { return &value_; }

 private:
  T value_;
};

// mbedtls's own description of an error code, with the code, for exception messages.
inline std::string mbedtlsError(int code) {
  char text[160] = {};
  mbedtls_strerror(code, text, sizeof text);
  char number[16] = {};
  const unsigned magnitude = code < 0 ? 0u - static_cast<unsigned>(code) : static_cast<unsigned>(code);
  std::snprintf(number, sizeof number, "-0x%04X", magnitude);
  return std::string(text) + " (" + number + ")";
}

}  // namespace kestro
