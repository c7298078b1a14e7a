#include "forwarded_start_channel.h"

#include <flutter/encodable_value.h>
#include <flutter/method_channel.h>
#include <flutter/method_result_functions.h>
#include <flutter/standard_method_codec.h>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

namespace {

EncodableValue StartValue(const ForwardedStart& start) {
  EncodableList arguments;
  for (const std::string& argument : start.arguments) {
    arguments.emplace_back(argument);
  }
  return EncodableValue(EncodableMap{
      {EncodableValue("arguments"), EncodableValue(std::move(arguments))},
      {EncodableValue("workingDirectory"), EncodableValue(start.working_directory)},
  });
}

}  // namespace

// Shared with the answers that are still on their way, which may come after the window has gone
// (the engine answers what is left when it is destroyed): they hold it weakly.
struct ForwardedStartChannel::State {
  // By arrival number, so that a start that comes back takes its old place.
  std::map<uint64_t, ForwardedStart> kept;
  std::map<uint64_t, ForwardedStart> on_their_way;
  uint64_t arrivals = 0;
  // Each "takeForwardedStarts" begins a new round of listening.
  uint64_t listening_round = 0;
  bool listening = false;
  std::optional<flutter::MethodChannel<EncodableValue>> channel;

  void Send(uint64_t number, ForwardedStart start, const std::weak_ptr<State>& self) {
    const EncodableValue value = StartValue(start);
    on_their_way.emplace(number, std::move(start));
    const uint64_t round = listening_round;
    const auto settle = [self, number](bool taken, std::optional<uint64_t> not_taken_in_round) {
      const std::shared_ptr<State> state = self.lock();
      if (!state) {
        return;
      }
      auto sent = state->on_their_way.find(number);
      if (sent == state->on_their_way.end()) {
        return;
      }
      ForwardedStart start = std::move(sent->second);
      state->on_their_way.erase(sent);
      if (taken) {
        return;
      }
      // Not taken in the round that is still on: the application stopped listening. From an earlier
      // round: the application listens again meanwhile, and the start goes to it once more.
      if (not_taken_in_round == state->listening_round) {
        state->listening = false;
      }
      state->Take(number, std::move(start), self);
    };
    channel->InvokeMethod(kForwardedStartMethod, std::make_unique<EncodableValue>(value),
                          std::make_unique<flutter::MethodResultFunctions<EncodableValue>>(
                              [settle](const EncodableValue*) { settle(true, std::nullopt); },
                              // The application had it; what it made of it is its own affair.
                              [settle](const std::string&, const std::string&, const EncodableValue*) {
                                settle(true, std::nullopt);
                              },
                              [settle, round] { settle(false, round); }));
  }

  void Take(uint64_t number, ForwardedStart start, const std::weak_ptr<State>& self) {
    if (listening && channel) {
      Send(number, std::move(start), self);
    } else {
      kept.emplace(number, std::move(start));
    }
  }
};

ForwardedStartChannel::ForwardedStartChannel() : state_(std::make_shared<State>()) {}

ForwardedStartChannel::~ForwardedStartChannel() { Detach(); }

void ForwardedStartChannel::Attach(flutter::BinaryMessenger* messenger) {
  Detach();
  state_->channel.emplace(messenger, kInstanceChannelName, &flutter::StandardMethodCodec::GetInstance());
  const std::weak_ptr<State> self = state_;
  state_->channel->SetMethodCallHandler(
      [self](const flutter::MethodCall<EncodableValue>& call,
             std::unique_ptr<flutter::MethodResult<EncodableValue>> result) {
        const std::shared_ptr<State> state = self.lock();
        if (!state || call.method_name() != kTakeForwardedStartsMethod) {
          result->NotImplemented();
          return;
        }
        EncodableList starts;
        for (const auto& [number, start] : state->kept) {
          starts.push_back(StartValue(start));
        }
        state->kept.clear();
        state->listening = true;
        ++state->listening_round;
        result->Success(EncodableValue(std::move(starts)));
      });
}

void ForwardedStartChannel::Detach() {
  if (state_->channel) {
    state_->channel->SetMethodCallHandler(nullptr);
    state_->channel.reset();
  }
  state_->listening = false;
}

bool ForwardedStartChannel::Accept(ForwardedStart start) {
  if (Undelivered() >= kMaxKeptForwardedStarts) {
    return false;
  }
  state_->Take(++state_->arrivals, std::move(start), state_);
  return true;
}

size_t ForwardedStartChannel::Undelivered() const { return state_->kept.size() + state_->on_their_way.size(); }
