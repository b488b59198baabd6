/*
 * Keeps the bytes in a single block that changes hands on a move and is wiped before it is freed.
 * A moved-from object has no block until the next Append gives it one.
 */
#include "crypt/secret.h"

#include <string.h>

#include <algorithm>

namespace veln {

void ClearBytes(void* p, std::size_t size) { explicit_bzero(p, size); }

Secret::Secret() : bytes_(new char[kCapacity]) {}

Secret::Secret(std::string_view bytes) : Secret() { Append(bytes); }

Secret::Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)), size_(other.size_) {
  other.size_ = 0;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    // Must come first: the assignment below frees the old block, which would otherwise go back
    // uncleared.
    Clear();
    bytes_ = std::move(other.bytes_);
    size_ = other.size_;
    other.size_ = 0;
  }
  return *this;
}

Secret::~Secret() { Clear(); }

void Secret::Append(std::string_view bytes) {
  if (!bytes_) bytes_.reset(new char[kCapacity]);
  std::size_t n = std::min(bytes.size(), kCapacity - size_);
  std::copy_n(bytes.data(), n, bytes_.get() + size_);
  size_ += n;
}

void Secret::RemoveLast(std::size_t count) {
  count = std::min(count, size_);
  size_ -= count;
  if (bytes_) ClearBytes(bytes_.get() + size_, count);
}

void Secret::Clear() {
  // Wipes the full capacity, not just the size_ bytes in use.
  if (bytes_) ClearBytes(bytes_.get(), kCapacity);
  size_ = 0;
}

}  // namespace veln
