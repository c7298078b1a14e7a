#ifndef FLUTTER_WRAPPER_BYTE_STREAMS_H_
#define FLUTTER_WRAPPER_BYTE_STREAMS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace flutter {

// Numbers are copied as they lie in memory, which is the wire's byte order only on little-endian
// hosts (every target of this wrapper).
static_assert(std::endian::native == std::endian::little, "the standard codec is little-endian");

// Reads a message from its first byte; alignment is counted from there. Every read checks the
// bytes left first and reads nothing when they are too few.
class ByteStreamReader {
 public:
  ByteStreamReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t remaining() const { return size_ - position_; }

  bool ReadBytes(void* out, size_t count) {
    if (count > remaining()) return false;
    if (count != 0) std::memcpy(out, data_ + position_, count);
    position_ += count;
    return true;
  }

  template <typename T>
  bool ReadScalar(T* out) {
    return ReadBytes(out, sizeof(T));
  }

  // Skips the padding up to the next multiple of |alignment| from the start of the message.
  bool ReadAlignment(size_t alignment) {
    const size_t padding = (alignment - position_ % alignment) % alignment;
    if (padding > remaining()) return false;
    position_ += padding;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// Appends to a message whose first byte is the first byte of |buffer|.
class ByteStreamWriter {
 public:
  explicit ByteStreamWriter(std::vector<uint8_t>* buffer) : buffer_(buffer) {}

  void WriteBytes(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    buffer_->insert(buffer_->end(), bytes, bytes + count);
  }

  template <typename T>
  void WriteScalar(T value) {
    WriteBytes(&value, sizeof(T));
  }

  // Zero bytes up to the next multiple of |alignment| from the start of the message.
  void WriteAlignment(size_t alignment) {
    const size_t padding = (alignment - buffer_->size() % alignment) % alignment;
    buffer_->insert(buffer_->end(), padding, 0);
  }

 private:
  std::vector<uint8_t>* buffer_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_BYTE_STREAMS_H_
