/*
 * Turns one line of an events file into calls on the headless window. The verb picks the branch,
 * and a line that cannot be read is reported on stderr and gives false. The caller's pointer
 * position carries over between lines, so a wheel or a bare button event lands where the last one
 * left it.
 */
#include "input_events.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"

namespace {

uint32_t KeyCode(const std::string& name) {
  static const struct {
    const char* name;
    uint32_t vk;
  } kNames[] = {{"enter", VK_RETURN}, {"space", VK_SPACE}, {"tab", VK_TAB},     {"escape", VK_ESCAPE},
                {"left", VK_LEFT},    {"up", VK_UP},       {"right", VK_RIGHT}, {"down", VK_DOWN},
                {"home", VK_HOME},    {"end", VK_END},     {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT}};
  for (const auto& k : kNames)
    if (name == k.name) return k.vk;
  // Letter and digit key codes equal their upper-case ASCII values: "a" gives 65. A lone "7" is
  // therefore the digit key, 55, not code 7.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(name[0])));
  char* end = nullptr;
  // Base 0 also accepts hexadecimal: "0x70" gives 112. Trailing characters or a value outside
  // 1..255 give 0, which means no key.
  long number = std::strtol(name.c_str(), &end, 0);
  return end && !*end && number > 0 && number < 256 ? static_cast<uint32_t>(number) : 0;
}

}  // namespace

bool Tool_PostEvent(const char* command, const std::string& line, int lineNumber, ToolPointer* pointer, int* waitMs) {
  *waitMs = 0;
  std::istringstream in(line.substr(0, line.find('#')));
  std::string verb;
  if (!(in >> verb)) return true;
  auto bad = [&] {
    std::fprintf(stderr, "%s: line %d: cannot read \"%s\"\n", command, lineNumber, line.c_str());
    return false;
  };
  int x = pointer->x, y = pointer->y;
  if (verb == "move" || verb == "down" || verb == "up") {
    // With nothing after the verb, x and y keep the pointer's position; an x without a y is
    // refused.
    if (in >> x) {
      if (!(in >> y)) return bad();
    } else if (verb == "move") {
      return bad();
    }
    pointer->x = x, pointer->y = y;
    if (verb == "move") Headless_MouseMove(x, y);
    else Headless_Button(0, verb == "down", x, y);
  } else if (verb == "key") {
    std::string name;
    uint32_t vk = in >> name ? KeyCode(name) : 0;
    if (!vk) return bad();
    Headless_KeyDown(vk);
    Headless_KeyUp(vk);
  } else if (verb == "char") {
    std::string text;
    if (!(in >> text)) return bad();
    // One call per UTF-16 unit, so a character beyond U+FFFF is posted as two surrogates.
    for (char16_t unit : Text_FromUtf8(text)) Headless_Char(unit);
  } else if (verb == "wheel") {
    int notches = 0;
    if (!(in >> notches)) return bad();
    // One notch is 120 wheel units: -2 gives -240.
    Headless_Wheel(notches * 120, pointer->x, pointer->y);
  } else if (verb == "wait") {
    int ms = 0;
    if (!(in >> ms) || ms < 0) return bad();
    *waitMs = ms;
  } else {
    return bad();
  }
  return true;
}
