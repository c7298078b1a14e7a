#ifndef FLUTTER_MESSAGE_CODEC_H_
#define FLUTTER_MESSAGE_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace flutter {

// Turns single values into message bytes and back.
template <typename T>
class MessageCodec {
 public:
  virtual ~MessageCodec() = default;

  std::unique_ptr<std::vector<uint8_t>> EncodeMessage(const T& message) const {
    return EncodeMessageInternal(message);
  }
  // Null when |message| is not one well-formed value.
  std::unique_ptr<T> DecodeMessage(const uint8_t* message, size_t message_size) const {
    return DecodeMessageInternal(message, message_size);
  }

 protected:
  virtual std::unique_ptr<std::vector<uint8_t>> EncodeMessageInternal(const T& message) const = 0;
  virtual std::unique_ptr<T> DecodeMessageInternal(const uint8_t* message, size_t message_size) const = 0;
};

}  // namespace flutter

#endif  // FLUTTER_MESSAGE_CODEC_H_
