// The presentation's trace: the seam of its stand-ins, through which tests and varnetool watch
// what reaches a part of the presentation that is not built yet. Only bodies marked STAND-IN
// use it (characters, word balloons, fast-forward, media paths): each reports its call with its
// arguments as text, and those that must answer
// take the answer from here. Built functions never report here nor answer from here, and the
// trace goes with the last stand-in. It is empty in the program: reports go nowhere and the
// stand-ins give their neutral answers.
//
// Main thread only, like the presentation itself.
#pragma once
#include <string>

struct XmlNode;

struct AdvTrace {
  // A stand-in was called: its name and its arguments written out (blank-separated; a tag as
  // TagParser_write writes it).
  void (*called)(void* user, const char* function, const char16_t* arguments);
  // Answers of the stand-ins, by function name; neutral is the answer the stand-in gives without
  // a trace (the one its header names). Empty: neutral.
  int (*number)(void* user, const char* function, const char16_t* arguments, int neutral);
  // A text answer; null: the placeholder's neutral text.
  const char16_t* (*text)(void* user, const char* function, const char16_t* arguments);
  void* user;
};

void AdvTrace_set(const AdvTrace* trace);  // copied; null empties it
const AdvTrace& AdvTrace_get();

// What the stand-ins call.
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
