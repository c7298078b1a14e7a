// The engine core and the wrapper's registrars, messengers and engine, driven from the application's
// side of the channels the way the Dart application would drive them.

#include <flutter_engine_owner/engine_owner.h>
#include <flutter_dart_side.h>
#include <flutter_desktop_engine.h>
#include <gtest/gtest.h>

#include <flutter/encodable_value.h>
#include <flutter/flutter_engine.h>
#include <flutter/method_channel.h>
#include <flutter/method_result_functions.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/cerr_capture.h"

namespace {

using flutter::testing::CerrCapture;

using Bytes = std::vector<uint8_t>;

// Creation yields null unless all three paths are set, so each one gets a value. The caller owns
// the result: reset() or the end of its scope destroys the engine, and several tests use exactly
// that moment. The checks are EXPECT because gtest's ASSERT macros return without a value and
// cannot stand in a function that returns one.
UniqueEngine MakeRunningEngine() {
  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = L"data\\flutter_assets";
  properties.icu_data_path = L"data\\icudtl.dat";
  properties.aot_library_path = L"data\\app.so";
  UniqueEngine engine(FlutterDesktopEngineCreate(&properties));
  if (engine) {
    EXPECT_TRUE(FlutterDesktopEngineRun(engine.get(), nullptr));
  }
  return engine;
}

flutter::ProjectDescription Project() {
  return flutter::ProjectDescription(L"data");
}

// Every answer one message from the application received.
struct Replies {
  // Tells a message still waiting for its answer (0) from one that was answered with no bytes (1),
  // since both leave the bytes below empty.
  int count = 0;
  // The latest answer alone: a second one overwrites the first, which is why tests check the count
  // as well.
  Bytes last;
};

// The user data must be a Replies that is still alive when the answer comes, which may be as late
// as the destruction of the engine. The bytes are copied, so the caller's buffer is not needed
// afterwards; an empty answer of null and size 0 gives an empty range and clears what was there.
void RecordReply(const uint8_t* reply, size_t reply_size, void* user_data) {
  auto* replies = static_cast<Replies*>(user_data);
  ++replies->count;
  replies->last.assign(reply, reply + reply_size);
}

// Suits handlers that answer before the send returns, or channels without one. The engine gets the
// address of a local variable, so an answer arriving after the return would be written into an
// object that is gone. Tests with delayed answers therefore call FlutterDesktopEngineSendFromDart
// themselves, with a Replies of their own.
Replies SendFromDart(FlutterDesktopEngineRef engine, const std::string& channel, const Bytes& message) {
  Replies replies;
  FlutterDesktopEngineSendFromDart(engine, channel.c_str(), message.data(), message.size(), RecordReply, &replies);
  return replies;
}

// Goes through the engine's lookup on each call, so each call also adds an entry to the recorded
// lookups. The wrapper belongs to the manager, which hands out the same one for the same handle;
// callers must not delete it or use it after the engine has gone.
flutter::PluginRegistrarWindows* RegistrarFor(FlutterDesktopEngineRef engine, const char* key) {
  return flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
      FlutterDesktopEngineGetPluginRegistrar(engine, key));
}

// Answers each message with |tag| followed by the message's bytes.
flutter::BinaryMessageHandler TaggedEcho(uint8_t tag) {
  // The tag is captured by value, so the handler can stay in a messenger long after the call that
  // made it.
  return [tag](const uint8_t* message, size_t message_size, const flutter::BinaryReply& reply) {
    // Braces matter here: they make one element holding the tag, while parentheses would make as
    // many zero bytes as the tag's number. Tag 'a' and message {1, 2, 3} thus give {'a', 1, 2, 3}.
    Bytes answer{tag};
    answer.insert(answer.end(), message, message + message_size);
    reply(answer.data(), answer.size());
  };
}


// --- Messenger -----------------------------------------------------------------------------------

TEST(Messenger, RoutesEachMessageToTheHandlerOfItsChannel) {
  UniqueEngine engine = MakeRunningEngine();
  // The first and third channel names share a beginning, so a messenger that compared only a
  // prefix would send a message to the wrong tag. Two of the three handlers come from the same
  // registrar, which shows that a registrar is not tied to one channel.
  RegistrarFor(engine.get(), "First")->messenger()->SetMessageHandler("alpha", TaggedEcho('a'));
  RegistrarFor(engine.get(), "Second")->messenger()->SetMessageHandler("beta", TaggedEcho('b'));
  RegistrarFor(engine.get(), "Second")->messenger()->SetMessageHandler("alphabet", TaggedEcho('c'));

  // The empty message on "alphabet" still produces its tag, so it cannot be mistaken for the empty
  // reply of a channel nobody handles. The last case returns to "alpha" after the others have run,
  // and its zero bytes show that lengths are taken from the size and not from a terminator.
  const struct {
    const char* channel;
    Bytes message;
    Bytes reply;
  } cases[] = {
      {"alpha", {1, 2, 3}, {'a', 1, 2, 3}},
      {"beta", {4}, {'b', 4}},
      {"alphabet", {}, {'c'}},
      {"alpha", {0, 0}, {'a', 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    Replies replies = SendFromDart(engine.get(), c.channel, c.message);
    EXPECT_EQ(replies.count, 1);
    EXPECT_EQ(replies.last, c.reply);
  }
}

TEST(Messenger, LaterHandlerForAChannelReplacesTheEarlierOne) {
  // The second handler comes from the same registrar, or from another one of the same engine: all
  // of an engine's registrars share its messenger.
  for (const char* second_key : {"First", "Second"}) {
    SCOPED_TRACE(second_key);
    // A new engine for each round, so that no handler of the previous round is still registered
    // for the channel.
    UniqueEngine engine = MakeRunningEngine();
    int first_calls = 0;
    RegistrarFor(engine.get(), "First")
        ->messenger()
        ->SetMessageHandler("shared", [&first_calls](const uint8_t*, size_t, const flutter::BinaryReply& reply) {
          ++first_calls;
          reply(nullptr, 0);
        });
    RegistrarFor(engine.get(), second_key)->messenger()->SetMessageHandler("shared", TaggedEcho('2'));

    Replies replies = SendFromDart(engine.get(), "shared", {7});
    // Zero calls show that the earlier handler is dropped and not merely run before the later one;
    // the reply count below could not show that by itself if extra answers were ignored.
    EXPECT_EQ(first_calls, 0);
    EXPECT_EQ(replies.count, 1);
    EXPECT_EQ(replies.last, (Bytes{'2', 7}));
  }
}

TEST(Messenger, HandlerMayReplaceItselfWhileItRuns) {
  UniqueEngine engine = MakeRunningEngine();
  flutter::BinaryMessenger* messenger = RegistrarFor(engine.get(), "First")->messenger();
  // Longer than any short-string buffer, so that a handler destroyed too early is noticed.
  const std::string answer = "answered by the handler that was replaced while it ran";
  messenger->SetMessageHandler(
      "swap", [messenger, answer](const uint8_t*, size_t, const flutter::BinaryReply& reply) {
        // From here on the messenger holds another handler for the channel, yet this lambda still
        // reads its captured string on the next line. That works only if the messenger keeps the
        // running handler alive until it returns, for instance by calling a copy of it.
        messenger->SetMessageHandler("swap", TaggedEcho('n'));
        reply(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
      });

  Replies first = SendFromDart(engine.get(), "swap", {1});
  EXPECT_EQ(std::string(first.last.begin(), first.last.end()), answer);
  // The replacement takes effect with the next message: 'n' followed by the byte 2, with nothing
  // from the old handler.
  Replies second = SendFromDart(engine.get(), "swap", {2});
  EXPECT_EQ(second.last, (Bytes{'n', 2}));
}

TEST(Messenger, ChannelWithoutHandlerGetsOneEmptyReply) {
  UniqueEngine engine = MakeRunningEngine();
  flutter::BinaryMessenger* messenger = RegistrarFor(engine.get(), "First")->messenger();
  messenger->SetMessageHandler("removed", TaggedEcho('r'));
  // A null handler unregisters the channel, after which it must behave like one that never had a
  // handler.
  messenger->SetMessageHandler("removed", nullptr);
  messenger->SetMessageHandler("other", TaggedEcho('o'));

  // The third name is the registered "other" without its last letter, so a prefix match would show
  // up as a reply tagged 'o'. The sender must hear back in each case, since a Dart call waits for
  // its reply.
  for (const char* channel : {"never-registered", "removed", "othe", ""}) {
    SCOPED_TRACE(channel);
    Replies replies = SendFromDart(engine.get(), channel, {1, 2});
    EXPECT_EQ(replies.count, 1);
    EXPECT_TRUE(replies.last.empty());
  }
}

TEST(Messenger, LateAnswersReachTheirOwnMessageOnceEach) {
  UniqueEngine engine = MakeRunningEngine();
  // Keeps the reply functions beyond the handler's return, which is what a plugin does when it
  // finishes its work later.
  std::vector<flutter::BinaryReply> kept;
  RegistrarFor(engine.get(), "First")
      ->messenger()
      ->SetMessageHandler("later", [&kept](const uint8_t*, size_t, flutter::BinaryReply reply) {
        kept.push_back(std::move(reply));
      });

  const Bytes message;
  Replies first;
  Replies second;
  // Sent without the helper, because these two objects must stay in place until the answers are
  // given further down. Both messages have the same channel and the same empty content, so only
  // the reply function can tell them apart.
  FlutterDesktopEngineSendFromDart(engine.get(), "later", message.data(), 0, RecordReply, &first);
  FlutterDesktopEngineSendFromDart(engine.get(), "later", message.data(), 0, RecordReply, &second);
  ASSERT_EQ(kept.size(), 2u);
  // A handler that returns without answering must not cause an automatic empty reply; the message
  // stays open.
  EXPECT_EQ(first.count + second.count, 0);

  const Bytes answer_two{2};
  const Bytes answer_one{1};
  const Bytes ignored{9};
  // Answered in reverse order of arrival: matching answers to messages by a queue would give the
  // first message the 2 and the second the 1.
  kept[1](answer_two.data(), answer_two.size());
  kept[0](answer_one.data(), answer_one.size());
  // Each reply function is used a second time. These calls must do nothing: a 9 in either result
  // or a count of 2 would mean that a message was answered twice.
  kept[0](ignored.data(), ignored.size());
  kept[1](ignored.data(), ignored.size());

  EXPECT_EQ(first.count, 1);
  EXPECT_EQ(first.last, answer_one);
  EXPECT_EQ(second.count, 1);
  EXPECT_EQ(second.last, answer_two);
}

TEST(Messenger, MessageLeftUnansweredGetsAnEmptyReplyWhenTheEngineGoes) {
  UniqueEngine engine = MakeRunningEngine();
  std::vector<flutter::BinaryReply> kept;
  RegistrarFor(engine.get(), "First")
      ->messenger()
      ->SetMessageHandler("never", [&kept](const uint8_t*, size_t, flutter::BinaryReply reply) {
        kept.push_back(std::move(reply));
      });
  Replies replies;
  const Bytes message{5};
  FlutterDesktopEngineSendFromDart(engine.get(), "never", message.data(), message.size(), RecordReply, &replies);
  EXPECT_EQ(replies.count, 0);

  // The vector still holds the reply function at this point, so the empty answer has to come from
  // the engine's own teardown and not from the function being destroyed. The Replies object must
  // outlive this call, as it is written to during it.
  engine.reset();
  EXPECT_EQ(replies.count, 1);
  EXPECT_TRUE(replies.last.empty());
}

// --- Messages to the application ------------------------------------------------------------------

// What the application's handler of one channel received, and what it answers: |answer| when set,
// nothing (an empty answer) when not.
struct DartChannel {
  std::vector<Bytes> received;
  std::optional<Bytes> answer;
};

void AnswerAsDart(const uint8_t* message,
                  size_t message_size,
                  FlutterDesktopDartRespond respond,
                  void* response,
                  void* user_data) {
  auto* channel = static_cast<DartChannel*>(user_data);
  channel->received.emplace_back(message, message + message_size);
  if (channel->answer) respond(response, channel->answer->data(), channel->answer->size());
}

TEST(MessagesToTheApplication, WaitForDeliveryAndReachTheHandlerOfTheirChannelInOrder) {
  UniqueEngine engine = MakeRunningEngine();
  DartChannel alpha{{}, Bytes{'A'}};
  DartChannel silent;
  FlutterDesktopEngineSetDartMessageHandler(engine.get(), "alpha", AnswerAsDart, &alpha);
  FlutterDesktopEngineSetDartMessageHandler(engine.get(), "silent", AnswerAsDart, &silent);
  FlutterDesktopMessengerRef messenger = FlutterDesktopEngineGetMessenger(engine.get());

  std::vector<Replies> replies(4);
  const Bytes one{1}, two{2, 2}, three{3};
  ASSERT_TRUE(FlutterDesktopMessengerSendWithReply(messenger, "alpha", one.data(), one.size(), RecordReply, &replies[0]));
  ASSERT_TRUE(FlutterDesktopMessengerSendWithReply(messenger, "silent", two.data(), two.size(), RecordReply, &replies[1]));
  ASSERT_TRUE(FlutterDesktopMessengerSendWithReply(messenger, "nobody", one.data(), one.size(), RecordReply, &replies[2]));
  ASSERT_TRUE(FlutterDesktopMessengerSendWithReply(messenger, "alpha", three.data(), three.size(), RecordReply, &replies[3]));
  ASSERT_TRUE(FlutterDesktopMessengerSend(messenger, "alpha", two.data(), two.size()));
  EXPECT_TRUE(alpha.received.empty()) << "delivered while the sender still ran";
  EXPECT_EQ(replies[0].count, 0);

  FlutterDesktopEngineDeliverToDart(engine.get());
  EXPECT_EQ(alpha.received, (std::vector<Bytes>{one, three, two}));
  EXPECT_EQ(silent.received, std::vector<Bytes>{two});
  const Bytes answers[] = {{'A'}, {}, {}, {'A'}};
  for (size_t index = 0; index < replies.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(replies[index].count, 1);
    EXPECT_EQ(replies[index].last, answers[index]);
  }
}

TEST(MessagesToTheApplication, WaitingOnesAreAnsweredEmptyWhenTheEngineGoes) {
  UniqueEngine engine = MakeRunningEngine();
  DartChannel alpha{{}, Bytes{'A'}};
  FlutterDesktopEngineSetDartMessageHandler(engine.get(), "alpha", AnswerAsDart, &alpha);
  Replies waiting;
  const Bytes one{1};
  ASSERT_TRUE(FlutterDesktopMessengerSendWithReply(FlutterDesktopEngineGetMessenger(engine.get()), "alpha", one.data(),
                                                   one.size(), RecordReply, &waiting));
  engine.reset();
  EXPECT_TRUE(alpha.received.empty());
  EXPECT_EQ(waiting.count, 1);
  EXPECT_TRUE(waiting.last.empty());
}

// The call's bytes and the answers below are written out by hand from the standard codec's wire format
// (see the method channel tests further down).
TEST(MessagesToTheApplication, InvokeMethodEncodesTheCallAndHandsEachKindOfAnswerToTheResult) {
  const struct {
    const char* name;
    std::optional<Bytes> answer;
    std::string outcome;
  } cases[] = {
      {"success", Bytes{0x00, 0x03, 7, 0, 0, 0}, "success 7"},
      {"error", Bytes{0x01, 0x07, 1, 'E', 0x07, 2, 'n', 'o', 0x00}, "error E no"},
      {"no handler answer", std::nullopt, "not implemented"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    flutter::FlutterEngine engine(Project());
    ASSERT_TRUE(engine.Run());
    DartChannel dart{{}, c.answer};
    FlutterDesktopEngineSetDartMessageHandler(engine.engine(), "test/invoke", AnswerAsDart, &dart);
    const flutter::MethodChannel<flutter::EncodableValue> channel(engine.messenger(), "test/invoke",
                                                                  &flutter::StandardMethodCodec::GetInstance());
    std::vector<std::string> outcomes;
    channel.InvokeMethod(
        "ping", std::make_unique<flutter::EncodableValue>(std::string("hi")),
        std::make_unique<flutter::MethodResultFunctions<flutter::EncodableValue>>(
            [&outcomes](const flutter::EncodableValue* value) {
              outcomes.push_back("success " + std::to_string(std::get<int32_t>(*value)));
            },
            [&outcomes](const std::string& code, const std::string& message, const flutter::EncodableValue*) {
              outcomes.push_back("error " + code + " " + message);
            },
            [&outcomes] { outcomes.push_back("not implemented"); }));
    EXPECT_TRUE(outcomes.empty());
    FlutterDesktopEngineDeliverToDart(engine.engine());
    EXPECT_EQ(dart.received, (std::vector<Bytes>{{0x07, 4, 'p', 'i', 'n', 'g', 0x07, 2, 'h', 'i'}}));
    EXPECT_EQ(outcomes, std::vector<std::string>{c.outcome});
  }
}

// --- Registrars ----------------------------------------------------------------------------------

TEST(Registrar, OneRegistrarPerKeyAndEveryLookupRecordedInOrder) {
  UniqueEngine engine = MakeRunningEngine();
  // One key appears twice and once more with different letter case. That makes three registrars
  // for four lookups, since keys are compared exactly.
  const std::vector<std::string> keys{"VexoltPlugin", "DiskSpace_2Plugin", "VexoltPlugin", "vexoltplugin"};
  std::vector<FlutterDesktopPluginRegistrarRef> registrars;
  for (const std::string& key : keys) {
    registrars.push_back(FlutterDesktopEngineGetPluginRegistrar(engine.get(), key.c_str()));
  }

  EXPECT_EQ(registrars[0], registrars[2]);
  EXPECT_NE(registrars[0], registrars[1]);
  EXPECT_NE(registrars[0], registrars[3]);
  EXPECT_NE(registrars[1], registrars[3]);
  // Registrars differ but the messenger is the engine's single one, which is why a handler set
  // through one registrar can replace a handler set through another.
  for (FlutterDesktopPluginRegistrarRef registrar : registrars) {
    EXPECT_EQ(FlutterDesktopPluginRegistrarGetMessenger(registrar), FlutterDesktopEngineGetMessenger(engine.get()));
  }

  // Four entries and not three: the repeated key is recorded again although it creates no new
  // registrar. This must be an ASSERT, because the loop below reads as many entries as there are
  // keys.
  ASSERT_EQ(FlutterDesktopEngineGetRegistrarLookupCount(engine.get()), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(FlutterDesktopEngineGetRegistrarLookupKey(engine.get(), i), keys[i]);
  }
  // An index equal to the count is the first one out of range, and the answer to it is null.
  EXPECT_EQ(FlutterDesktopEngineGetRegistrarLookupKey(engine.get(), keys.size()), nullptr);
}

// Shared at file level because a destruction handler receives only the registrar and has no user
// data through which a test could pass its own list.
std::vector<FlutterDesktopPluginRegistrarRef> destroyed_registrars;
void RecordDestroyed(FlutterDesktopPluginRegistrarRef registrar) {
  destroyed_registrars.push_back(registrar);
}
// ADD_FAILURE marks the test as failed without leaving the function, so the teardown that called
// it still runs to its end.
void MustNotRun(FlutterDesktopPluginRegistrarRef) {
  ADD_FAILURE() << "a replaced destruction handler ran";
}

TEST(Registrar, EngineDestructionRunsEachDestructionHandlerOnceInCreationOrder) {
  // The list outlives a single test run, so entries of an earlier run in the same process have to
  // go first.
  destroyed_registrars.clear();
  UniqueEngine engine = MakeRunningEngine();
  std::vector<FlutterDesktopPluginRegistrarRef> made;
  // The keys are deliberately not in alphabetical order, so that a teardown walking a map sorted
  // by key would give a, b, c and fail the comparison with c, a, b.
  for (const char* key : {"c", "a", "b"}) made.push_back(FlutterDesktopEngineGetPluginRegistrar(engine.get(), key));
  // Overwritten by the loop below: a registrar has room for one destruction handler, and setting
  // another discards this one.
  FlutterDesktopPluginRegistrarSetDestructionHandler(made[0], MustNotRun);
  for (FlutterDesktopPluginRegistrarRef registrar : made) {
    FlutterDesktopPluginRegistrarSetDestructionHandler(registrar, RecordDestroyed);
  }
  // Teardown must also cope with a registrar that has no destruction handler, and must not add it
  // to the list.
  FlutterDesktopEngineGetPluginRegistrar(engine.get(), "without handler");

  engine.reset();
  // The handles are compared purely as values; the registrars behind them are gone by now and must
  // not be used.
  EXPECT_EQ(destroyed_registrars, made);
}

TEST(PluginRegistrarManager, OneWrapperPerHandle) {
  UniqueEngine engine = MakeRunningEngine();
  auto* manager = flutter::PluginRegistrarManager::GetInstance();
  EXPECT_EQ(manager, flutter::PluginRegistrarManager::GetInstance());
  FlutterDesktopPluginRegistrarRef first = FlutterDesktopEngineGetPluginRegistrar(engine.get(), "First");
  FlutterDesktopPluginRegistrarRef second = FlutterDesktopEngineGetPluginRegistrar(engine.get(), "Second");

  auto* wrapper = manager->GetRegistrar<flutter::PluginRegistrarWindows>(first);
  // Handing out the same wrapper again matters because plugins are stored in it: a second wrapper
  // for one handle would split their ownership.
  EXPECT_EQ(manager->GetRegistrar<flutter::PluginRegistrarWindows>(first), wrapper);
  EXPECT_NE(manager->GetRegistrar<flutter::PluginRegistrarWindows>(second), wrapper);
}

// Writes "<what> <name>" into a shared log when it is destroyed.
class DestructionLog {
 public:
  // The log is borrowed and must outlive the object, since the destructor writes to it.
  DestructionLog(std::vector<std::string>* log, std::string entry) : log_(log), entry_(std::move(entry)) {}
  ~DestructionLog() { log_->push_back(entry_); }
  // A copy would write the same entry a second time when destroyed, and the tests count entries to
  // prove that each deletion happens once.
  DestructionLog(const DestructionLog&) = delete;
  DestructionLog& operator=(const DestructionLog&) = delete;

 private:
  std::vector<std::string>* log_;
  std::string entry_;
};

// Has no destructor of its own: the entry is written when the member is destroyed, so the log
// shows when the plugin itself is deleted.
class LoggedPlugin : public flutter::Plugin {
 public:
  LoggedPlugin(std::vector<std::string>* log, const std::string& name) : logged_(log, "plugin " + name) {}

 private:
  DestructionLog logged_;
};

TEST(PluginRegistrar, EngineDestructionDeletesEachPluginOnceAndBeforeItsMessenger) {
  // Declared before the engine, so that it is destroyed after it and is still there for entries
  // written during teardown.
  std::vector<std::string> log;
  UniqueEngine engine = MakeRunningEngine();
  const struct {
    const char* key;
    std::vector<std::string> plugins;
  } registrars[] = {{"First", {"one", "two"}}, {"Second", {"three"}}};
  for (const auto& r : registrars) {
    flutter::PluginRegistrarWindows* registrar = RegistrarFor(engine.get(), r.key);
    // The handler is stored in the registrar's messenger; its captured log entry goes with it.
    auto messenger_alive = std::make_shared<DestructionLog>(&log, std::string("messenger ") + r.key);
    // Once the iteration ends, the handler holds the last reference to the log entry. The entry is
    // therefore written at the moment the stored handler is destroyed, which stands for the end of
    // that registrar's messenger.
    registrar->messenger()->SetMessageHandler(
        r.key, [messenger_alive](const uint8_t*, size_t, const flutter::BinaryReply& reply) { reply(nullptr, 0); });
    for (const std::string& plugin : r.plugins) registrar->AddPlugin(std::make_unique<LoggedPlugin>(&log, plugin));
  }
  // Nothing may have been destroyed yet: an entry here would mean that a plugin or a handler was
  // not kept by its registrar.
  EXPECT_TRUE(log.empty());

  engine.reset();
  // The two plugins of one registrar go in no particular order.
  ASSERT_EQ(log.size(), 5u);
  // Sorts just the first two entries, which should be the plugins of the first registrar. Sorting
  // further would hide a messenger that was destroyed before its plugins.
  std::sort(log.begin(), log.begin() + 2);
  EXPECT_EQ(log, (std::vector<std::string>{"plugin one", "plugin two", "messenger First", "plugin three",
                                           "messenger Second"}));
}

// --- FlutterEngine -------------------------------------------------------------------------------

TEST(FlutterEngine, LookUpOnAnEngineThatIsNotRunningWritesOneLineAndGivesNull) {
  flutter::FlutterEngine engine(Project());
  // Leaves the wrapper without an engine handle, the state in which the lookup has to refuse.
  engine.ShutDown();
  CerrCapture cerr;
  EXPECT_EQ(engine.LookUpRegistrar("VexoltPlugin"), nullptr);
  EXPECT_EQ(cerr.text(), "Cannot get plugin registrar on an engine that isn't running; call Run first.\n");
}

TEST(FlutterEngine, LookUpOnALiveEngineGivesTheEnginesRegistrarForTheKey) {
  flutter::FlutterEngine engine(Project());
  ASSERT_NE(engine.engine(), nullptr);
  EXPECT_TRUE(engine.Run());
  // A second start is refused and reported as false, while the engine from the first one stays
  // usable for the lookups below.
  EXPECT_FALSE(engine.Run());
  CerrCapture cerr;
  FlutterDesktopPluginRegistrarRef registrar = engine.LookUpRegistrar("VexoltPlugin");
  EXPECT_NE(registrar, nullptr);
  EXPECT_EQ(registrar, FlutterDesktopEngineGetPluginRegistrar(engine.engine(), "VexoltPlugin"));
  // One lookup went through the wrapper and one directly through the C function just above, so the
  // wrapper passes its call on to the engine and makes no extra ones.
  EXPECT_EQ(FlutterDesktopEngineGetRegistrarLookupCount(engine.engine()), 2u);
  EXPECT_EQ(cerr.text(), "");
}

TEST(FlutterEngine, ShutDownDestroysOnlyAnEngineItStillOwns) {
  for (bool relinquish : {false, true}) {
    SCOPED_TRACE(relinquish ? "relinquished" : "owned");
    std::vector<std::string> log;
    flutter::FlutterEngine engine(Project());
    // After relinquishing, the caller owns the handle and has to destroy it; otherwise the handle
    // is borrowed and dies with the shutdown.
    FlutterDesktopEngineRef handle = relinquish ? engine.RelinquishEngine() : engine.engine();
    RegistrarFor(handle, "Plugin")->AddPlugin(std::make_unique<LoggedPlugin>(&log, "p"));

    engine.ShutDown();
    EXPECT_EQ(engine.engine(), nullptr);
    // The plugin's log entry serves as the sign that the engine was destroyed: one entry for an
    // owned engine, none for a relinquished one until it is destroyed by hand below.
    EXPECT_EQ(log.size(), relinquish ? 0u : 1u);
    if (relinquish) {
      FlutterDesktopEngineDestroy(handle);
      EXPECT_EQ(log.size(), 1u);
    }
  }
}

TEST(FlutterEngine, PassesSystemFontReloadsToTheEngine) {
  flutter::FlutterEngine engine(Project());
  EXPECT_EQ(FlutterDesktopEngineGetSystemFontReloadCount(engine.engine()), 0u);
  engine.ReloadSystemFonts();
  engine.ReloadSystemFonts();
  // Two requests are counted as two: they are neither merged nor dropped, although this engine was
  // never started.
  EXPECT_EQ(FlutterDesktopEngineGetSystemFontReloadCount(engine.engine()), 2u);
}

TEST(Engine, CreationNeedsThePathsAndWellFormedArguments) {
  const char* two_arguments[] = {"--first", "second"};
  const char* null_argument[] = {"--first", nullptr};
  // Null arguments are accepted only with a count of 0. A count of 1 without an array, a null
  // entry within the count and a count of -1 beside a usable array are each refused at creation.
  const struct {
    const char* name;
    const wchar_t* assets;
    const wchar_t* icu;
    const wchar_t* aot;
    int argc;
    const char** argv;
    bool created;
  } cases[] = {
      {"complete", L"a", L"i", L"l", 2, two_arguments, true},
      {"no arguments", L"a", L"i", L"l", 0, nullptr, true},
      {"no assets", nullptr, L"i", L"l", 0, nullptr, false},
      {"no icu data", L"a", nullptr, L"l", 0, nullptr, false},
      {"no aot library", L"a", L"i", nullptr, 0, nullptr, false},
      {"count without arguments", L"a", L"i", L"l", 1, nullptr, false},
      {"null argument", L"a", L"i", L"l", 2, null_argument, false},
      {"negative count", L"a", L"i", L"l", -1, two_arguments, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlutterDesktopEngineProperties properties = {};
    properties.assets_path = c.assets;
    properties.icu_data_path = c.icu;
    properties.aot_library_path = c.aot;
    properties.dart_entrypoint_argc = c.argc;
    properties.dart_entrypoint_argv = c.argv;
    UniqueEngine engine(FlutterDesktopEngineCreate(&properties));
    EXPECT_EQ(engine != nullptr, c.created);
  }
  EXPECT_EQ(FlutterDesktopEngineCreate(nullptr), nullptr);
}

// --- A method channel end to end -----------------------------------------------------------------

// The byte strings below are written out by hand from the standard codec's wire format: 0x07 is a
// string (size byte, UTF-8), 0x03 an int32 (little-endian), 0x00 null; a reply is 0x00 + value
// (success) or 0x01 + code + message + details (error); an empty reply means "not implemented".
TEST(MethodChannel, CallsFromTheApplicationRoundTripThroughARegistrarsChannel) {
  flutter::FlutterEngine engine(Project());
  ASSERT_TRUE(engine.Run());
  auto* registrar = flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
      engine.LookUpRegistrar("ChannelPlugin"));
  {
    // The channel object goes away; the registration stays with the messenger.
    flutter::MethodChannel<flutter::EncodableValue> channel(registrar->messenger(), "test/channel",
                                                            &flutter::StandardMethodCodec::GetInstance());
    channel.SetMethodCallHandler([](const flutter::MethodCall<flutter::EncodableValue>& call,
                                    std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result) {
      if (call.method_name() == "echo") {
        // Requires a call that carries a value, since the arguments pointer is null for a call
        // encoded with a null value. The echo case below sends the string "hi".
        result->Success(*call.arguments());
      } else if (call.method_name() == "fail") {
        result->Error("BAD", "went wrong");
      } else if (call.method_name() == "twice") {
        result->Success(flutter::EncodableValue(int32_t{1}));
        // The message has already been answered by the line above, so this error must have no
        // effect on what the application receives.
        result->Error("LATE");
      } else {
        result->NotImplemented();
      }
    });
  }

  // In the third case the reply is 0x00 for success, 0x03 for an int32 and then 1, 0, 0, 0, with
  // no trace of the later error. The last case spells the name with a capital E, so it falls
  // through to the final branch: method names are case-sensitive.
  const struct {
    const char* name;
    Bytes call;
    Bytes reply;
  } cases[] = {
      {"success", {0x07, 4, 'e', 'c', 'h', 'o', 0x07, 2, 'h', 'i'}, {0x00, 0x07, 2, 'h', 'i'}},
      {"error",
       {0x07, 4, 'f', 'a', 'i', 'l', 0x00},
       {0x01, 0x07, 3, 'B', 'A', 'D', 0x07, 10, 'w', 'e', 'n', 't', ' ', 'w', 'r', 'o', 'n', 'g', 0x00}},
      {"first answer counts", {0x07, 5, 't', 'w', 'i', 'c', 'e', 0x00}, {0x00, 0x03, 1, 0, 0, 0}},
      {"not implemented", {0x07, 4, 'E', 'c', 'h', 'o', 0x00}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Replies replies = SendFromDart(engine.engine(), "test/channel", c.call);
    EXPECT_EQ(replies.count, 1);
    EXPECT_EQ(replies.last, c.reply);
  }
}

TEST(MethodChannel, UndecodableCallIsAnsweredAsNotImplementedWithALineNamingTheChannel) {
  flutter::FlutterEngine engine(Project());
  ASSERT_TRUE(engine.Run());
  flutter::MethodChannel<flutter::EncodableValue> channel(engine.messenger(), "test/undecodable",
                                                          &flutter::StandardMethodCodec::GetInstance());
  bool handled = false;
  channel.SetMethodCallHandler(
      [&handled](const auto&, std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result) {
        handled = true;
        result->Success();
      });

  CerrCapture cerr;
  // The string announces nine bytes but only one follows, so decoding fails before there is a
  // method name to hand over. The caller still gets its single, empty reply and is not left
  // waiting.
  Replies replies = SendFromDart(engine.engine(), "test/undecodable", {0x07, 9, 'e'});
  EXPECT_FALSE(handled);
  EXPECT_EQ(replies.count, 1);
  EXPECT_TRUE(replies.last.empty());
  const std::string text = cerr.text();
  EXPECT_NE(text.find("test/undecodable"), std::string::npos) << text;
  // One line break means one line of output for the failure; the captured text is printed when the
  // check fails.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
