// Second starts reach the application on "torquenix/instance" through a running engine, driven from the
// application's end of the channel as the application drives it: the ones that came before it listened
// with "takeForwardedStarts", later ones as "forwardedStart" calls, none lost, in the order they came.
#include <flutter_dart_side.h>
#include <gtest/gtest.h>

#include <flutter/encodable_value.h>
#include <flutter/flutter_engine.h>
#include <flutter/method_call.h>
#include <flutter/method_result_functions.h>
#include <flutter/standard_method_codec.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forwarded_start_channel.h"

namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using Bytes = std::vector<uint8_t>;

const flutter::StandardMethodCodec& Codec() { return flutter::StandardMethodCodec::GetInstance(); }

// A start as the application receives it, written out independently of the program's own encoding.
EncodableValue StartMap(std::vector<std::string> arguments, const std::string& working_directory) {
  // The map holds an "arguments" list even when the start has none, so a start without arguments
  // compares equal only to one that carries an empty list.
  EncodableList list;
  for (std::string& argument : arguments) list.emplace_back(std::move(argument));
  return EncodableValue(EncodableMap{{EncodableValue("arguments"), EncodableValue(list)},
                                     {EncodableValue("workingDirectory"), EncodableValue(working_directory)}});
}

// The application's end of the channel: what it was sent, and whether it takes it.
struct Application {
  std::vector<std::string> methods;
  std::vector<EncodableValue> forwarded;
  // While false, the handler notes the method name but gives no answer at all, so the channel
  // learns nothing about the start it sent.
  bool takes = true;
};

// Runs when the engine delivers a message on the instance channel; |user_data| is the fixture's
// Application, registered in SetUp. Only calls towards the application are noted here, not those
// it makes itself through Call.
void ApplicationHandler(const uint8_t* message, size_t message_size, FlutterDesktopDartRespond respond,
                        void* response, void* user_data) {
  auto* application = static_cast<Application*>(user_data);
  const std::unique_ptr<flutter::MethodCall<EncodableValue>> call = Codec().DecodeMethodCall(message, message_size);
  ASSERT_NE(call, nullptr);
  application->methods.push_back(call->method_name());
  if (!application->takes) return;
  // A call without arguments is kept as a null value, so that |forwarded| still has one entry for
  // each answered call.
  application->forwarded.push_back(call->arguments() != nullptr ? *call->arguments() : EncodableValue());
  const auto success = Codec().EncodeSuccessEnvelope();
  respond(response, success->data(), success->size());
}

// The optional tells an empty reply, which is how Flutter says that a method is not implemented,
// from no reply at all.
void KeepReply(const uint8_t* reply, size_t reply_size, void* user_data) {
  static_cast<std::optional<Bytes>*>(user_data)->emplace(reply, reply + reply_size);
}

class ForwardedStartChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_->Run());
    FlutterDesktopEngineSetDartMessageHandler(engine_->engine(), kInstanceChannelName, ApplicationHandler,
                                              &application_);
    channel_->Attach(engine_->messenger());
  }

  // The application's call of |method| and the success value it got back; none for another answer.
  std::optional<EncodableValue> Call(const std::string& method) {
    const auto message = Codec().EncodeMethodCall(flutter::MethodCall<EncodableValue>(method, nullptr));
    std::optional<Bytes> reply;
    // |reply| is read as soon as the send returns, so only an answer given during the send counts.
    FlutterDesktopEngineSendFromDart(engine_->engine(), kInstanceChannelName, message->data(), message->size(),
                                     KeepReply, &reply);
    std::optional<EncodableValue> value;
    if (!reply || reply->empty()) return value;
    // Without error and not-implemented handlers, such answers leave |value| empty. A null success
    // becomes a null EncodableValue, which still counts as an answer.
    flutter::MethodResultFunctions<EncodableValue> result(
        [&value](const EncodableValue* success) { value = success != nullptr ? *success : EncodableValue(); },
        nullptr, nullptr);
    EXPECT_TRUE(Codec().DecodeAndProcessResponseEnvelope(reply->data(), reply->size(), &result));
    return value;
  }

  // What the channel sends waits in the engine until this runs, which lets a test look at, or take
  // away, the channel or the engine while a start is on its way.
  void Deliver() { FlutterDesktopEngineDeliverToDart(engine_->engine()); }

  // Members are destroyed in reverse order: the channel first, then the engine whose messenger it
  // was given, and last the object that the engine's handler points to. The other two are held by
  // pointer so that a test can end either one early.
  Application application_;
  std::unique_ptr<flutter::FlutterEngine> engine_ =
      std::make_unique<flutter::FlutterEngine>(flutter::ProjectDescription(L"data"));
  std::unique_ptr<ForwardedStartChannel> channel_ = std::make_unique<ForwardedStartChannel>();
};

// The first take is also what marks the application as listening: the two starts before it are
// only kept, the two after it are sent.
TEST_F(ForwardedStartChannelTest, StartsBeforeTheApplicationListensAreTakenInOrderThenLaterOnesAreSent) {
  ASSERT_TRUE(channel_->Accept({{"primeiro.pfx"}, "C:\\um"}));
  ASSERT_TRUE(channel_->Accept({{"a", "b c"}, "C:\\dois"}));
  Deliver();
  EXPECT_TRUE(application_.methods.empty());

  EXPECT_EQ(Call(kTakeForwardedStartsMethod),
            EncodableValue(EncodableList{StartMap({"primeiro.pfx"}, "C:\\um"), StartMap({"a", "b c"}, "C:\\dois")}));
  // Taking removes what it returns, so a second take gets an empty list, which is still a success
  // and not a missing answer.
  EXPECT_EQ(Call(kTakeForwardedStartsMethod), EncodableValue(EncodableList{}));

  ASSERT_TRUE(channel_->Accept({{"terceiro"}, "C:\\tres"}));
  ASSERT_TRUE(channel_->Accept({{}, "C:\\quatro"}));
  // A start counts as undelivered until the application has answered it, not merely until it is
  // sent: 2 before Deliver, 0 after.
  EXPECT_EQ(channel_->Undelivered(), 2u);
  Deliver();
  EXPECT_EQ(application_.methods, (std::vector<std::string>{kForwardedStartMethod, kForwardedStartMethod}));
  EXPECT_EQ(application_.forwarded, (std::vector<EncodableValue>{StartMap({"terceiro"}, "C:\\tres"),
                                                                  StartMap({}, "C:\\quatro")}));
  EXPECT_EQ(channel_->Undelivered(), 0u);
}

TEST_F(ForwardedStartChannelTest, StartsTheApplicationDoesNotTakeAreKeptInTheirPlace) {
  // Checks only that there is a success answer, here an empty list; the call is made so that the
  // channel starts sending.
  ASSERT_TRUE(Call(kTakeForwardedStartsMethod));
  application_.takes = false;
  ASSERT_TRUE(channel_->Accept({{"um"}, "C:\\"}));
  ASSERT_TRUE(channel_->Accept({{"dois"}, "C:\\"}));
  Deliver();
  // Both were accepted while the application was listening, so both are sent even though neither
  // gets an answer.
  EXPECT_EQ(application_.methods.size(), 2u);
  // No longer listening: the next start is kept without being sent.
  ASSERT_TRUE(channel_->Accept({{"tres"}, "C:\\"}));
  Deliver();
  EXPECT_EQ(application_.methods.size(), 2u);
  // Two starts sent without being taken and one never sent.
  EXPECT_EQ(channel_->Undelivered(), 3u);

  // The unanswered starts come back ahead of the later one, so the order of acceptance holds, and
  // this take clears all three.
  EXPECT_EQ(Call(kTakeForwardedStartsMethod),
            EncodableValue(EncodableList{StartMap({"um"}, "C:\\"), StartMap({"dois"}, "C:\\"),
                                         StartMap({"tres"}, "C:\\")}));
  EXPECT_EQ(channel_->Undelivered(), 0u);
}

TEST_F(ForwardedStartChannelTest, KeepsABoundedNumberOfStarts) {
  // Each start carries its own index, so the contents of the list show which ones were kept.
  for (size_t index = 0; index < kMaxKeptForwardedStarts; ++index) {
    ASSERT_TRUE(channel_->Accept({{std::to_string(index)}, "C:\\"}));
  }
  // A full channel refuses the new start instead of dropping an older one; the last entry below,
  // with index kMaxKeptForwardedStarts - 1, confirms that nothing was replaced.
  EXPECT_FALSE(channel_->Accept({{"one too many"}, "C:\\"}));
  const std::optional<EncodableValue> kept = Call(kTakeForwardedStartsMethod);
  ASSERT_TRUE(kept);
  const auto& list = std::get<EncodableList>(*kept);
  ASSERT_EQ(list.size(), kMaxKeptForwardedStarts);
  EXPECT_EQ(list.back(), StartMap({std::to_string(kMaxKeptForwardedStarts - 1)}, "C:\\"));
  // The take emptied the channel, so it accepts again.
  EXPECT_TRUE(channel_->Accept({{"room again"}, "C:\\"}));
}

TEST_F(ForwardedStartChannelTest, OtherMethodsAreNotImplementedAndADetachedChannelIsNotServed) {
  // The name lacks the final "s" of the real method, so it must match exactly to be served.
  EXPECT_EQ(Call("takeForwardedStart"), std::nullopt);
  ASSERT_TRUE(channel_->Accept({{"kept"}, "C:\\"}));
  // Detaching stops the answers but keeps the starts; after the second Attach the same start can
  // be taken.
  channel_->Detach();
  EXPECT_EQ(Call(kTakeForwardedStartsMethod), std::nullopt);
  EXPECT_EQ(channel_->Undelivered(), 1u);
  channel_->Attach(engine_->messenger());
  EXPECT_EQ(Call(kTakeForwardedStartsMethod), EncodableValue(EncodableList{StartMap({"kept"}, "C:\\")}));
}

TEST_F(ForwardedStartChannelTest, AStartOnItsWayWhenTheEngineGoesIsKept) {
  ASSERT_TRUE(Call(kTakeForwardedStartsMethod));
  ASSERT_TRUE(channel_->Accept({{"on its way"}, "C:\\"}));
  // The channel lets go of the messenger while the engine still exists. Deliver is never called,
  // so the start has left the channel without reaching the handler and must still count as
  // undelivered.
  channel_->Detach();
  engine_.reset();
  EXPECT_TRUE(application_.methods.empty());
  EXPECT_EQ(channel_->Undelivered(), 1u);
}

TEST_F(ForwardedStartChannelTest, AnAnswerAfterTheChannelIsGoneReachesNothing) {
  ASSERT_TRUE(Call(kTakeForwardedStartsMethod));
  ASSERT_TRUE(channel_->Accept({{"on its way"}, "C:\\"}));
  // The start is still waiting in the engine when the channel is destroyed. Deliver then makes the
  // handler answer it, and that answer must not touch the destroyed channel; the one noted method
  // shows that the handler did run.
  channel_.reset();
  Deliver();
  EXPECT_EQ(application_.methods.size(), 1u);
}

}  // namespace
