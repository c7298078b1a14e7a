#include "messenger.h"

#include <utility>

namespace {

// A response handle is the message's number: never dereferenced, never reused, never null.
const FlutterDesktopMessageResponseHandle* HandleOf(uintptr_t message_id) {
  return reinterpret_cast<const FlutterDesktopMessageResponseHandle*>(message_id);
}

uintptr_t MessageIdOf(const FlutterDesktopMessageResponseHandle* handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

}  // namespace

void FlutterDesktopMessenger::SetCallback(const char* channel,
                                          FlutterDesktopMessageCallback callback,
                                          void* user_data) {
  if (callback == nullptr) {
    if (auto route = routes_.find(channel); route != routes_.end()) routes_.erase(route);
    return;
  }
  routes_.insert_or_assign(channel, Route{callback, user_data});
}

void FlutterDesktopMessenger::Deliver(const char* channel,
                                      const uint8_t* message,
                                      size_t message_size,
                                      FlutterDesktopDartReplyCallback reply,
                                      void* reply_user_data) {
  auto route = routes_.find(channel);
  if (route == routes_.end()) {
    if (reply != nullptr) reply(nullptr, 0, reply_user_data);
    return;
  }
  // Copied first: the callback may replace or remove its own route while it runs.
  const Route target = route->second;
  const uintptr_t message_id = ++last_message_id_;
  waiting_.emplace(message_id, WaitingReply{reply, reply_user_data});
  const FlutterDesktopMessage delivered{channel, message, message_size, HandleOf(message_id)};
  target.callback(this, &delivered, target.user_data);
}

void FlutterDesktopMessenger::Respond(const FlutterDesktopMessageResponseHandle* handle,
                                      const uint8_t* data,
                                      size_t data_size) {
  auto waiting = waiting_.find(MessageIdOf(handle));
  if (waiting == waiting_.end()) return;
  // Taken out before the reply runs: the reply may send the next message.
  const WaitingReply answer = waiting->second;
  waiting_.erase(waiting);
  if (answer.reply != nullptr) answer.reply(data, data_size, answer.user_data);
}

void FlutterDesktopMessenger::DropCallbacks() {
  routes_.clear();
}

void FlutterDesktopMessenger::AnswerWaiting() {
  while (!waiting_.empty()) Respond(HandleOf(waiting_.begin()->first), nullptr, 0);
}

void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger,
                                        const char* channel,
                                        FlutterDesktopMessageCallback callback,
                                        void* user_data) {
  messenger->SetCallback(channel, callback, user_data);
}

void FlutterDesktopMessengerSendResponse(FlutterDesktopMessengerRef messenger,
                                         const FlutterDesktopMessageResponseHandle* handle,
                                         const uint8_t* data,
                                         size_t data_size) {
  messenger->Respond(handle, data, data_size);
}
