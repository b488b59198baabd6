// Memory that holds a password or what is reckoned from it, cleared
// (explicit_bzero) before it is given back, so no copy outlives its use.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace veln {

// Clears `size` bytes at `p` in a way the compiler may not leave out.
void ClearBytes(void* p, std::size_t size);

// A password's bytes. They live in one heap block of fixed size that is
// never reallocated, so appending leaves no stale copy behind, a move hands
// the block over, and the destructor clears it. Not copyable.
class Secret {
 public:
  static constexpr std::size_t kCapacity = 256;

  Secret();
  explicit Secret(std::string_view bytes);
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret();

  // Appends what fits (kCapacity bytes in all).
  void Append(std::string_view bytes);
  void RemoveLast(std::size_t count);
  void Clear();

  std::string_view view() const { return {bytes_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  friend bool operator==(const Secret& a, std::string_view b) { return a.view() == b; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// Clears a value of a trivial type (a seed, a generator's state) when it
// goes out of scope, however the scope is left.
template <typename T>
class ClearedOnExit {
 public:
  explicit ClearedOnExit(T& value) : value_(value) {}
  ~ClearedOnExit() { ClearBytes(&value_, sizeof value_); }
  ClearedOnExit(const ClearedOnExit&) = delete;
  ClearedOnExit& operator=(const ClearedOnExit&) = delete;

 private:
  T& value_;
};

}  // namespace veln
