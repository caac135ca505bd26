// Storage for key material, PINs and plaintext that is wiped before its
// memory is given back, including the buffers a growing vector leaves
// behind. Key material and PINs also stay out of swap and core dumps (see
// locked_memory.h).
#pragma once

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/locked_memory.h"

namespace morva {

template <typename T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* memory, std::size_t count) noexcept {
    ::explicit_bzero(memory, count * sizeof(T));
    std::allocator<T>().deallocate(memory, count);
  }

  friend bool operator==(const WipingAllocator&, const WipingAllocator&) { return true; }
};

// Keeps its elements in locked, dump-excluded pages of their own.
template <typename T>
struct LockedAllocator {
  using value_type = T;

  LockedAllocator() = default;
  template <typename U>
  LockedAllocator(const LockedAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return static_cast<T*>(allocateLockedPages(count * sizeof(T))); }
  void deallocate(T* memory, std::size_t count) noexcept { freeLockedPages(memory, count * sizeof(T)); }

  friend bool operator==(const LockedAllocator&, const LockedAllocator&) { return true; }
};

// Key material.
using SecretBytes = std::vector<std::uint8_t, LockedAllocator<std::uint8_t>>;
// Plaintext passing through a buffer: too much of it to lock.
using WipedBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Overwrites every byte of the string's buffer, also those beyond its length
// that an earlier, longer text left, and leaves it empty.
inline void wipeText(std::string& text) {
  text.resize(text.capacity());
  ::explicit_bzero(text.data(), text.size());
  text.clear();
}

// Wipes a string when the scope ends, however it ends.
class ScopedTextWipe {
 public:
  explicit ScopedTextWipe(std::string& text) : text_(text) {}
  ~ScopedTextWipe() { wipeText(text_); }
  ScopedTextWipe(const ScopedTextWipe&) = delete;
  ScopedTextWipe& operator=(const ScopedTextWipe&) = delete;

 private:
  std::string& text_;
};

// Text such as a PIN, wiped when it ends. A string keeps a short text inside
// itself, out of its allocator's reach, so the bytes are kept in a wiping
// vector instead, with a terminating null so that the text can stand in an
// argument vector. Converts from any text, so that it takes a string's place.
// Empty when default-constructed or moved from.
class SecretText {
 public:
  SecretText() = default;
  SecretText(std::string_view text) : bytes_(text.size() + 1, '\0') {
    std::copy(text.begin(), text.end(), bytes_.begin());
  }
  SecretText(const std::string& text) : SecretText(std::string_view(text)) {}
  // Takes the text over and wipes the string it came in.
  SecretText(std::string&& text) : SecretText(std::string_view(text)) { wipeText(text); }
  SecretText(const char* text) : SecretText(std::string_view(text)) {}

  std::string_view view() const {
    return bytes_.empty() ? std::string_view() : std::string_view(bytes_.data(), bytes_.size() - 1);
  }
  const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
  bool empty() const { return view().empty(); }

  friend bool operator==(const SecretText& secret, std::string_view text) { return secret.view() == text; }

 private:
  std::vector<char, LockedAllocator<char>> bytes_;
};

}  // namespace morva
