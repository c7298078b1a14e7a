#ifndef FLUTTER_BINARY_MESSENGER_H_
#define FLUTTER_BINARY_MESSENGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace flutter {

// Answers one incoming message; call it exactly once. No bytes means "not implemented".
using BinaryReply = std::function<void(const uint8_t* reply, size_t reply_size)>;

using BinaryMessageHandler = std::function<void(const uint8_t* message, size_t message_size, BinaryReply reply)>;

// Raw channel messages between the plugins and the application.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Sends |message| on |channel| to the application. |reply|, when given, runs once with the answer,
  // later, on this thread: no bytes when the application does not handle the channel (or the engine
  // went first).
  virtual void Send(const std::string& channel,
                    const uint8_t* message,
                    size_t message_size,
                    BinaryReply reply = nullptr) const = 0;

  // One handler per channel name: a later handler replaces an earlier one; an empty one removes it.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace flutter

#endif  // FLUTTER_BINARY_MESSENGER_H_
