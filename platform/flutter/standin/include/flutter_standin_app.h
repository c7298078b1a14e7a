#ifndef FLUTTER_STANDIN_APP_H_
#define FLUTTER_STANDIN_APP_H_

// How the engine runs the application in data\app.so, a native library that stands in for the
// compiled Dart program. The library exports one entry function (named FLUTTER_STANDIN_APP_ENTRY).
// The engine calls it once, on the thread of the view's window, after the view controller has been
// created and its host has had its turn (plugins are registered by then), with the entry-point
// arguments and a table of engine services. Only C types cross: the engine and the application are
// separately linked modules.

#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

// What the view shows: a heading, lines of text below it, and a card (a framed box with a title
// and lines). All texts are UTF-8; the engine copies them.
typedef struct {
  const char* heading;
  const char* const* lines;
  size_t line_count;
  const char* card_title;
  const char* const* card_lines;
  size_t card_line_count;
} FlutterStandinPage;

typedef void (*FlutterStandinReplyCallback)(const uint8_t* reply, size_t reply_size, void* user_data);

// Answers a message from the desktop program: |response| is the one the handler was given. At most
// once, before the handler returns; a handler that does not answer answers with no bytes.
typedef void (*FlutterStandinRespond)(void* response, const uint8_t* reply, size_t reply_size);
typedef void (*FlutterStandinMessageHandler)(const uint8_t* message,
                                             size_t message_size,
                                             FlutterStandinRespond respond,
                                             void* response,
                                             void* user_data);

// Valid for as long as the engine runs. Every function takes |context| as its first argument.
typedef struct {
  void* context;

  int argc;
  const char* const* argv;

  // Sends |message| on |channel| as the Dart side does. |reply| (may be null) runs exactly once with
  // the answer's bytes; no bytes when nobody handles the channel.
  void (*send)(void* context,
               const char* channel,
               const uint8_t* message,
               size_t message_size,
               FlutterStandinReplyCallback reply,
               void* user_data);

  // The keys the host looked up plugin registrars with so far, in call order and with repeats.
  size_t (*registrar_lookup_count)(void* context);
  const char* (*registrar_lookup_key)(void* context, size_t index);

  // Replaces what the view shows; the engine draws a new frame.
  void (*show_page)(void* context, const FlutterStandinPage* page);

  // From now on the engine consumes |message| when the host offers it a message of its top-level
  // window, answering with |result|: the host then does no handling of its own.
  void (*consume_window_message)(void* context, uint32_t message, intptr_t result);

  // Makes |handler| take the messages that the desktop program sends on |channel|, replacing an
  // earlier one; null removes it. They arrive on this thread, from the view's message queue.
  void (*set_message_handler)(void* context,
                              const char* channel,
                              FlutterStandinMessageHandler handler,
                              void* user_data);
} FlutterStandinEngineServices;

#define FLUTTER_STANDIN_APP_ENTRY "FlutterStandinAppMain"
typedef void (*FlutterStandinAppEntry)(const FlutterStandinEngineServices* services);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_APP_H_
