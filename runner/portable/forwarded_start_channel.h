#ifndef RUNNER_PORTABLE_FORWARDED_START_CHANNEL_H_
#define RUNNER_PORTABLE_FORWARDED_START_CHANNEL_H_

#include <flutter/binary_messenger.h>
#include <torquenix/shared_names.h>

#include <cstddef>
#include <memory>

#include "forwarded_start.h"

// The desktop program's end of the channel kInstanceChannelName (torquenix/shared_names.h), on which the
// application learns of second starts:
//   kForwardedStartMethod, to the application: one start, {"arguments": [...], "workingDirectory": "..."};
//   kTakeForwardedStartsMethod, from the application: the starts that came before it listened, oldest
//   first, as a list of such maps. From this call on the application listens, and each start goes to
//   it as it comes.

// Starts kept for an application that does not listen yet, at most; later ones are refused.
inline constexpr size_t kMaxKeptForwardedStarts = 64;

// The forwarded starts of one window: kept until the application listens, then handed to it in the
// order they came. A start that the application turns out not to take (it answers "not implemented",
// as an application does that is starting again) is kept again, in its place, for its next
// "takeForwardedStarts".
class ForwardedStartChannel {
 public:
  ForwardedStartChannel();
  ~ForwardedStartChannel();
  ForwardedStartChannel(const ForwardedStartChannel&) = delete;
  ForwardedStartChannel& operator=(const ForwardedStartChannel&) = delete;

  // Serves the channel on |messenger| until Detach; the application has to ask again before it
  // counts as listening. |messenger| must stay until Detach.
  void Attach(flutter::BinaryMessenger* messenger);
  // Before the messenger goes. The kept starts stay kept.
  void Detach();

  // Takes one start: to the application at once when it listens, else kept. False when it was
  // refused because kMaxKeptForwardedStarts wait already.
  bool Accept(ForwardedStart start);

  // Starts kept or on their way to the application and not yet taken.
  size_t Undelivered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

#endif  // RUNNER_PORTABLE_FORWARDED_START_CHANNEL_H_
