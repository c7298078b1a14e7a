/*
 * Carries binary messages between the application and the engine's C messenger interface. An
 * outgoing message may bring a reply closure, which crosses that interface as a raw pointer and is
 * turned back into an owned object when the answer arrives. Incoming messages all enter through
 * one static function, which finds the object through the user data and the handler through the
 * channel name.
 */
#include "binary_messenger_impl.h"

#include <iostream>
#include <memory>
#include <utility>

namespace flutter {

void BinaryMessengerImpl::Send(const std::string& channel,
                               const uint8_t* message,
                               size_t message_size,
                               BinaryReply reply) const {
  if (!reply) {
    FlutterDesktopMessengerSend(messenger_, channel.c_str(), message, message_size);
    return;
  }
  // Owned by the engine's callback from here on, which runs exactly once when the send succeeds.
  auto pending = std::make_unique<BinaryReply>(std::move(reply));
  const bool sent = FlutterDesktopMessengerSendWithReply(
      messenger_, channel.c_str(), message, message_size,
      [](const uint8_t* data, size_t data_size, void* user_data) {
        // Takes the closure back into ownership, so it is freed after the answer has been
        // delivered.
        const std::unique_ptr<BinaryReply> answer(static_cast<BinaryReply*>(user_data));
        (*answer)(data, data_size);
      },
      pending.get());
  // After a failed send the closure still belongs to pending, which frees it on return; the reply
  // is never called.
  if (!sent) {
    std::cerr << "Message to the application on channel '" << channel << "' could not be sent." << std::endl;
    return;
  }
  pending.release();
}

void BinaryMessengerImpl::SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  if (!handler) {
    handlers_.erase(channel);
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
    return;
  }
  // Replacing drops only the map's reference, so a handler that is running at that moment survives
  // through the copy ForwardMessage holds.
  handlers_.insert_or_assign(channel, std::make_shared<const BinaryMessageHandler>(std::move(handler)));
  FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), ForwardMessage, this);
}

void BinaryMessengerImpl::ForwardMessage(FlutterDesktopMessengerRef messenger,
                                         const FlutterDesktopMessage* message,
                                         void* user_data) {
  auto* self = static_cast<BinaryMessengerImpl*>(user_data);
  // The engine calls this only for channels that have an entry: both are set and removed together.
  const std::shared_ptr<const BinaryMessageHandler> handler = self->handlers_.find(message->channel)->second;
  // The reply closure captures this handle rather than the message, so a handler can keep the
  // closure and answer after this function has returned.
  const FlutterDesktopMessageResponseHandle* response_handle = message->response_handle;
  (*handler)(message->message, message->message_size,
             [messenger, response_handle](const uint8_t* reply, size_t reply_size) {
               FlutterDesktopMessengerSendResponse(messenger, response_handle, reply, reply_size);
             });
}

}  // namespace flutter
