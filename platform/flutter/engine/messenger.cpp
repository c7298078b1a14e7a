/*
 * Carries messages both ways between plugins and the application. From the application, Deliver
 * calls the channel's callback at once and keeps the reply under a number until Respond is called
 * with it. Towards the application, SendToApplication only queues a copy, and DeliverToApplication
 * later runs the handler and passes its answer on. At teardown DropCallbacks must come before
 * AnswerWaiting, which settles whatever is left in both directions.
 */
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

// The answer of the application's handler to one message, of which only the first counts.
struct ApplicationAnswer {
  // Kept apart from |bytes|, because an empty first answer must also shut out a second one.
  bool given = false;
  std::vector<uint8_t> bytes;
};

void KeepApplicationAnswer(void* response, const uint8_t* reply, size_t reply_size) {
  auto* answer = static_cast<ApplicationAnswer*>(response);
  if (answer->given) return;
  answer->given = true;
  // A null reply still counts as given and leaves the bytes empty.
  if (reply != nullptr) answer->bytes.assign(reply, reply + reply_size);
}

}  // namespace

void FlutterDesktopMessenger::SetCallback(const char* channel,
                                          FlutterDesktopMessageCallback callback,
                                          void* user_data) {
  // A null callback removes the route; for a channel without one this does nothing.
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
    // Nothing is entered in |waiting_| here, so no handle exists for this message.
    if (reply != nullptr) reply(nullptr, 0, reply_user_data);
    return;
  }
  // Copied first: the callback may replace or remove its own route while it runs.
  const Route target = route->second;
  // Incremented before use, so the first message gets 1 and the second 2; 0, which would be a null
  // handle, is not handed out.
  const uintptr_t message_id = ++last_message_id_;
  // Entered before the callback runs, because it may respond straight away and Respond ignores a
  // number it cannot find.
  waiting_.emplace(message_id, WaitingReply{reply, reply_user_data});
  // Lives only for this call, and the message bytes are still the sender's: a callback that
  // answers later must copy what it needs, including the handle.
  const FlutterDesktopMessage delivered{channel, message, message_size, HandleOf(message_id)};
  target.callback(this, &delivered, target.user_data);
}

void FlutterDesktopMessenger::Respond(const FlutterDesktopMessageResponseHandle* handle,
                                      const uint8_t* data,
                                      size_t data_size) {
  auto waiting = waiting_.find(MessageIdOf(handle));
  // Also catches a null handle, which maps to 0.
  if (waiting == waiting_.end()) return;
  // Taken out before the reply runs: the reply may send the next message.
  const WaitingReply answer = waiting->second;
  waiting_.erase(waiting);
  // A sender may pass no reply callback; its entry is still removed above.
  if (answer.reply != nullptr) answer.reply(data, data_size, answer.user_data);
}

void FlutterDesktopMessenger::SetApplicationHandler(const char* channel,
                                                    FlutterDesktopDartMessageHandler handler,
                                                    void* user_data) {
  if (handler == nullptr) {
    if (auto route = application_routes_.find(channel); route != application_routes_.end()) {
      application_routes_.erase(route);
    }
    return;
  }
  application_routes_.insert_or_assign(channel, ApplicationRoute{handler, user_data});
}

bool FlutterDesktopMessenger::SendToApplication(const char* channel,
                                                const uint8_t* message,
                                                size_t message_size,
                                                FlutterDesktopBinaryReply reply,
                                                void* reply_user_data) {
  // A null message is valid with size 0 and is queued as an empty one.
  if (closing_ || channel == nullptr || (message == nullptr && message_size != 0)) return false;
  // Channel and bytes are copied, since delivery usually happens after the sender's call has
  // returned.
  to_application_.push_back(
      ToApplication{channel, std::vector<uint8_t>(message, message + message_size), reply, reply_user_data});
  // Wakes only as the queue goes from empty to one message: three sent in a row cause one wake,
  // because a single delivery run empties the queue.
  if (to_application_.size() == 1 && wake_application_) wake_application_();
  return true;
}

void FlutterDesktopMessenger::DeliverToApplication() {
  // Checks the queue afresh each round, so messages sent by a handler or a reply are delivered in
  // this same run, behind those already waiting.
  while (!to_application_.empty()) {
    // Taken out before the handler runs: it may send more, and the reply may too.
    const ToApplication next = std::move(to_application_.front());
    to_application_.pop_front();
    // One per message, and gone after the round: the handler has to respond before it returns. If
    // it does not, the reply gets no bytes.
    ApplicationAnswer answer;
    if (auto route = application_routes_.find(next.channel); route != application_routes_.end()) {
      // Copied, as the handler may replace or remove its own route while it runs.
      const ApplicationRoute target = route->second;
      target.handler(next.message.data(), next.message.size(), KeepApplicationAnswer, &answer, target.user_data);
    }
    // The bytes are valid only during this callback.
    if (next.reply != nullptr) next.reply(answer.bytes.data(), answer.bytes.size(), next.user_data);
  }
}

void FlutterDesktopMessenger::SetApplicationWake(std::function<void()> wake) {
  wake_application_ = std::move(wake);
}

// Leaves |waiting_| and |to_application_| alone, so the replies owed to their senders are not
// lost.
void FlutterDesktopMessenger::DropCallbacks() {
  routes_.clear();
  application_routes_.clear();
  wake_application_ = nullptr;
  closing_ = true;
}

// Takes the first entry anew each time, because Respond erases it and a reply may settle others.
// Numbers ascend, so the oldest goes first. With the routes gone, a reply that sends again is
// answered at once and adds no entry.
void FlutterDesktopMessenger::AnswerWaiting() {
  while (!waiting_.empty()) Respond(HandleOf(waiting_.begin()->first), nullptr, 0);
  // No handler is left to take them: each is answered with no bytes.
  DeliverToApplication();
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

// True means queued, not yet handled.
bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef messenger,
                                 const char* channel,
                                 const uint8_t* message,
                                 size_t message_size) {
  return messenger->SendToApplication(channel, message, message_size, nullptr, nullptr);
}

bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef messenger,
                                          const char* channel,
                                          const uint8_t* message,
                                          size_t message_size,
                                          FlutterDesktopBinaryReply reply,
                                          void* user_data) {
  return messenger->SendToApplication(channel, message, message_size, reply, user_data);
}
