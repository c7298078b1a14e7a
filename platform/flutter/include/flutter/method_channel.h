#ifndef FLUTTER_METHOD_CHANNEL_H_
#define FLUTTER_METHOD_CHANNEL_H_

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binary_messenger.h"
#include "method_call.h"
#include "method_codec.h"
#include "method_result.h"

namespace flutter {

template <typename T>
using MethodCallHandler = std::function<void(const MethodCall<T>& call, std::unique_ptr<MethodResult<T>> result)>;

// A named channel of method calls on a messenger. The channel object itself may be discarded once
// its handler is set: the messenger keeps the name, the codec and the handler.
template <typename T>
class MethodChannel {
 public:
  // |messenger| and |codec| must outlive the handler registration.
  MethodChannel(BinaryMessenger* messenger, const std::string& name, const MethodCodec<T>* codec)
      : messenger_(messenger), name_(name), codec_(codec) {}

  // Calls |method| on the application's end of the channel. |result|, when given, gets the answer
  // once, later: NotImplemented when the application does not handle the channel or the method.
  void InvokeMethod(const std::string& method,
                    std::unique_ptr<T> arguments,
                    std::unique_ptr<MethodResult<T>> result = nullptr) const {
    const MethodCall<T> call(method, std::move(arguments));
    const std::unique_ptr<std::vector<uint8_t>> message = codec_->EncodeMethodCall(call);
    if (!result) {
      messenger_->Send(name_, message->data(), message->size());
      return;
    }
    // Shared: a reply is a copyable function.
    std::shared_ptr<MethodResult<T>> answer(std::move(result));
    messenger_->Send(name_, message->data(), message->size(),
                     [name = name_, codec = codec_, answer](const uint8_t* reply, size_t reply_size) {
                       if (reply_size == 0) {
                         answer->NotImplemented();
                       } else if (!codec->DecodeAndProcessResponseEnvelope(reply, reply_size, answer.get())) {
                         std::cerr << "Unable to decode an answer on channel '" << name << "'" << std::endl;
                       }
                     });
  }

  void SetMethodCallHandler(MethodCallHandler<T> handler) const {
    if (!handler) {
      messenger_->SetMessageHandler(name_, nullptr);
      return;
    }
    messenger_->SetMessageHandler(
        name_, [name = name_, codec = codec_, handler = std::move(handler)](
                   const uint8_t* message, size_t message_size, BinaryReply reply) {
          std::unique_ptr<MethodCall<T>> call = codec->DecodeMethodCall(message, message_size);
          if (!call) {
            std::cerr << "Unable to decode a method call on channel '" << name << "'" << std::endl;
            reply(nullptr, 0);
            return;
          }
          handler(*call, std::make_unique<ReplyingResult>(codec, std::move(reply)));
        });
  }

 private:
  // Encodes the answer with the channel's codec and sends it back as the message's reply.
  class ReplyingResult : public MethodResult<T> {
   public:
    ReplyingResult(const MethodCodec<T>* codec, BinaryReply reply) : codec_(codec), reply_(std::move(reply)) {}

   protected:
    void SuccessInternal(const T* result) override {
      Send(codec_->EncodeSuccessEnvelope(result));
    }
    void ErrorInternal(const std::string& error_code,
                       const std::string& error_message,
                       const T* error_details) override {
      Send(codec_->EncodeErrorEnvelope(error_code, error_message, error_details));
    }
    void NotImplementedInternal() override { reply_(nullptr, 0); }

   private:
    void Send(const std::unique_ptr<std::vector<uint8_t>>& bytes) { reply_(bytes->data(), bytes->size()); }

    const MethodCodec<T>* codec_;
    BinaryReply reply_;
  };

  BinaryMessenger* messenger_;
  std::string name_;
  const MethodCodec<T>* codec_;
};

}  // namespace flutter

#endif  // FLUTTER_METHOD_CHANNEL_H_
