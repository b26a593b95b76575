// The presentation's trace: a seam through which tests and varnetool could watch the calls of
// the presentation and give their answers. Each function that reported here would write its
// call with its arguments as text, and one that must answer would take the answer from here.
// The presentation is built whole, and no function reports here nor answers from here any
// longer; the recorder (adv/adv_recorder.h) still installs it.
// It is empty in the program: reports go nowhere and the answers are the neutral ones (the
// ones each function's header names).
//
// Main thread only, like the presentation itself.
#pragma once
#include <string>

struct XmlNode;

struct AdvTrace {
  // A function reported its call: its name and its arguments written out (blank-separated; a tag as
  // TagParser_write writes it).
  void (*called)(void* user, const char* function, const char16_t* arguments);
  // Answers by function name; neutral is the answer the function gives without a trace (the one
  // its header names). Empty: neutral.
  int (*number)(void* user, const char* function, const char16_t* arguments, int neutral);
  // A text answer; null: the placeholder's neutral text.
  const char16_t* (*text)(void* user, const char* function, const char16_t* arguments);
  void* user;
};

void AdvTrace_set(const AdvTrace* trace);  // copied; null empties it
const AdvTrace& AdvTrace_get();

// What a reporting function calls.
void AdvTrace_called(const char* function, const std::u16string& arguments = {});
int AdvTrace_number(const char* function, const std::u16string& arguments, int neutral);
std::u16string AdvTrace_text(const char* function, const std::u16string& arguments, const char16_t* neutral);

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
