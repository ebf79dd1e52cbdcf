// Byte buffers for secrets: overwritten with zeros before their memory is given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform {

// Overwrites size bytes at data with zeros in a way the compiler keeps.
void wipe_bytes(void* data, std::size_t size) noexcept;

// Overwrites the characters of text with zeros, then empties it.
void wipe_string(std::string& text) noexcept;

// A fixed-size, move-only byte buffer that is wiped when it is destroyed or assigned over.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size);
  explicit SecretBytes(std::span<const std::uint8_t> bytes);
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> view() const { return {bytes_.get(), size_}; }
  std::span<std::uint8_t> view() { return {bytes_.get(), size_}; }
  SecretBytes copy() const { return SecretBytes(view()); }

 private:
  void wipe() noexcept;

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

}  // namespace platform
