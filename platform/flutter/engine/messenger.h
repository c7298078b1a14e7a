#ifndef TORQUENIX_ENGINE_MESSENGER_H_
#define TORQUENIX_ENGINE_MESSENGER_H_

#include <flutter_dart_side.h>
#include <flutter_messenger.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The channels of one engine: which callback takes the messages of each channel, and which messages
// from the application still wait for their answer; the other way, which handler of the application
// takes the messages of each channel, and which messages to the application wait to be delivered.
// Everything runs on the caller's thread.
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

  void SetApplicationHandler(const char* channel, FlutterDesktopDartMessageHandler handler, void* user_data);

  // Queues |message| for the application's handler of |channel|; |reply| gets the answer once, when
  // DeliverToApplication runs (no bytes when the application has no handler for the channel). False
  // once the engine is going, and |reply| then never runs.
  bool SendToApplication(const char* channel,
                         const uint8_t* message,
                         size_t message_size,
                         FlutterDesktopBinaryReply reply,
                         void* reply_user_data);

  // Hands each queued message to the application, in the order they were sent.
  void DeliverToApplication();

  // |wake| runs when a message to the application starts to wait; it must get DeliverToApplication
  // run soon, on this thread. Without one, the messages wait for an explicit DeliverToApplication.
  void SetApplicationWake(std::function<void()> wake);

  // For the engine's teardown: from now on no callback receives messages (their owners are about
  // to go), so nothing reaches an object that is being destroyed, and nothing more is sent to the
  // application.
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

  struct ApplicationRoute {
    FlutterDesktopDartMessageHandler handler;
    void* user_data;
  };
  struct ToApplication {
    std::string channel;
    std::vector<uint8_t> message;
    FlutterDesktopBinaryReply reply;
    void* user_data;
  };

  std::map<std::string, Route, std::less<>> routes_;
  std::map<uintptr_t, WaitingReply> waiting_;
  uintptr_t last_message_id_ = 0;

  std::map<std::string, ApplicationRoute, std::less<>> application_routes_;
  std::deque<ToApplication> to_application_;
  std::function<void()> wake_application_;
  bool closing_ = false;
};

#endif  // TORQUENIX_ENGINE_MESSENGER_H_
