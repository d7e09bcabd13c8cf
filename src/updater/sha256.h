#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quorvane::updater {

// Incremental SHA-256 through OpenSSL's EVP interface, which picks the CPU's SHA extensions when present.
class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  void update(std::string_view bytes);
  // Ends the computation: 64 lower-case hexadecimal digits. The object must not be fed afterwards.
  std::string finish_hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace quorvane::updater
