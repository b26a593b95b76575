// The presentation's trace: one seam through which tests and varnetool watch where tags go.
// The tag dispatcher reports every tag it routes with the name of the handler it reached, and
// every placeholder of a later part of the presentation (characters, scene root, layer tags,
// text state, message window, log, balloons, choices, board, fast-forward, media paths) reports
// its call with its arguments as text; the placeholders that must answer take the answer from
// here. The trace is empty in the program: reports go nowhere and the placeholders give their
// neutral answers.
//
// Main thread only, like the presentation itself.
#pragma once
#include <string>

struct FrameLayer;
struct XmlNode;

struct AdvTrace {
  // The tag reached the handler of its row (the handler's name); handler null: no row matched.
  void (*dispatched)(void* user, const XmlNode* tag, const char16_t* handler);
  // A placeholder was called: its name and its arguments written out (blank-separated; a tag as
  // AdvTrace_tagText writes it).
  void (*called)(void* user, const char* function, const char16_t* arguments);
  // Answers of the placeholders, by function name; neutral is the answer the placeholder gives
  // without a trace (the one its header names). Empty: null, neutral.
  FrameLayer* (*layer)(void* user, const char* function);
  int (*number)(void* user, const char* function, const char16_t* arguments, int neutral);
  // A text answer; null: the placeholder's neutral text.
  const char16_t* (*text)(void* user, const char* function, const char16_t* arguments);
  void* user;
};

void AdvTrace_set(const AdvTrace* trace);  // copied; null empties it
const AdvTrace& AdvTrace_get();

// What the placeholders and the dispatcher call.
void AdvTrace_called(const char* function, const std::u16string& arguments = {});
void AdvTrace_dispatched(const XmlNode* tag, const char16_t* handler);
FrameLayer* AdvTrace_layer(const char* function);
int AdvTrace_number(const char* function, const std::u16string& arguments, int neutral);
std::u16string AdvTrace_text(const char* function, const std::u16string& arguments, const char16_t* neutral);
// A tag written back as text: "<name a='v' ...>" (a value holding "'" in double quotes).
std::u16string AdvTrace_tagText(const XmlNode* tag);

// Arguments written out for a report: a number ("%g"), a text ("null" for none), a tag.
std::u16string AdvTrace_arg(double value);
std::u16string AdvTrace_arg(const char16_t* text);
std::u16string AdvTrace_arg(const XmlNode* tag);
template <typename... A>
std::u16string AdvTrace_args(const A&... values) {
  std::u16string text;
  ((text += (text.empty() ? u"" : u" ") + AdvTrace_arg(values)), ...);
  return text;
}
