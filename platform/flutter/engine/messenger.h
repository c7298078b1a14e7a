#ifndef TORQUENIX_ENGINE_MESSENGER_H_
#define TORQUENIX_ENGINE_MESSENGER_H_

#include <flutter_dart_side.h>
#include <flutter_messenger.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The channels of one engine: which callback takes the messages of each channel, and which messages
// from the application still wait for their answer. Everything runs on the caller's thread.
struct FlutterDesktopMessenger {
 public:
  FlutterDesktopMessenger() = default;
  FlutterDesktopMessenger(const FlutterDesktopMessenger&) = delete;
  FlutterDesktopMessenger& operator=(const FlutterDesktopMessenger&) = delete;

  void SetCallback(const char* channel, FlutterDesktopMessageCallback callback, void* user_data);

  // Hands |message| to the callback of |channel|. |reply| receives the answer once: during this call
  // when the callback answers at once, later when it answers later. A channel without a callback is
  // answered with no bytes at once.
  void Deliver(const char* channel,
               const uint8_t* message,
               size_t message_size,
               FlutterDesktopDartReplyCallback reply,
               void* reply_user_data);

  // The answer to the message |handle| stands for. Handles are never reused, so an answer to a
  // message that was answered already (or to a handle of another engine) is ignored.
  void Respond(const FlutterDesktopMessageResponseHandle* handle, const uint8_t* data, size_t data_size);

  // For the engine's teardown: from now on no callback receives messages (their owners are about
  // to go), so nothing reaches an object that is being destroyed.
  void DropCallbacks();

  // For the engine's teardown: each message still waiting is answered with no bytes, so that every
  // reply callback runs exactly once.
  void AnswerWaiting();

 private:
  struct Route {
    FlutterDesktopMessageCallback callback;
    void* user_data;
  };
  struct WaitingReply {
    FlutterDesktopDartReplyCallback reply;
    void* user_data;
  };

  std::map<std::string, Route, std::less<>> routes_;
  std::map<uintptr_t, WaitingReply> waiting_;
  uintptr_t last_message_id_ = 0;
};

#endif  // TORQUENIX_ENGINE_MESSENGER_H_
