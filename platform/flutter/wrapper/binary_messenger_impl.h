#ifndef FLUTTER_WRAPPER_BINARY_MESSENGER_IMPL_H_
#define FLUTTER_WRAPPER_BINARY_MESSENGER_IMPL_H_

#include <flutter_messenger.h>

#include <flutter/binary_messenger.h>

#include <map>
#include <memory>
#include <string>

namespace flutter {

// A BinaryMessenger over an engine messenger. It keeps the handlers and registers itself with the
// engine for each of their channels. Its registrations stay with the engine messenger until replaced
// or until the engine is destroyed, so it must live as long as its engine does (registrar wrappers
// are deleted from the engine's teardown, after it stopped delivering messages).
class BinaryMessengerImpl : public BinaryMessenger {
 public:
  explicit BinaryMessengerImpl(FlutterDesktopMessengerRef messenger) : messenger_(messenger) {}
  BinaryMessengerImpl(const BinaryMessengerImpl&) = delete;
  BinaryMessengerImpl& operator=(const BinaryMessengerImpl&) = delete;

  void Send(const std::string& channel,
            const uint8_t* message,
            size_t message_size,
            BinaryReply reply = nullptr) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  static void ForwardMessage(FlutterDesktopMessengerRef messenger,
                             const FlutterDesktopMessage* message,
                             void* user_data);

  FlutterDesktopMessengerRef messenger_;
  // Shared so that a handler that replaces itself while it runs stays alive until it returns.
  std::map<std::string, std::shared_ptr<const BinaryMessageHandler>, std::less<>> handlers_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_BINARY_MESSENGER_IMPL_H_
