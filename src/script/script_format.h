// printf and scanf for variadic natives (tag, sprintf, sscanf, out_debug): the arguments are
// the native's cells, read by the format. %s takes one cell, a script address resolved and
// bounded; %f (and the other floating conversions) two cells holding a double; 64-bit
// integers (ll, I64) two cells; everything else one cell. %n is refused. For scanning, each
// destination is an address cell, and each string destination (%s, %c, %[) is followed by a
// cell with its capacity in units.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Moves n units (the two may overlap). Up to sixteen are moved inline, as two loads that may
// overlap each other and then two stores: the texts scripts copy and format are mostly that short.
[[gnu::always_inline]] inline void ScriptText_MoveUnits(char16_t* to, const char16_t* from, size_t n) {
  auto two = [&](auto word) {
    constexpr size_t units = sizeof(word) / 2;
    decltype(word) head, tail;
    std::memcpy(&head, from, sizeof(word));
    std::memcpy(&tail, from + n - units, sizeof(word));
    std::memcpy(to, &head, sizeof(word));
    std::memcpy(to + n - units, &tail, sizeof(word));
  };
  struct Wide { char bytes[16]; };
  if (n >= 8 && n <= 16) two(Wide{});
  else if (n >= 4 && n < 8) two(uint64_t{});
  else if (n >= 2 && n < 4) two(uint32_t{});
  else if (n == 1) to[0] = from[0];
  else if (n) std::memmove(to, from, n * sizeof(char16_t));
}

// Formats with the format text at cells[formatIndex] and the arguments after it. Returns the
// units written, -1 when cut at cap or refused.
int ScriptFmt_Format(char16_t* out, size_t cap, const int32_t* cells, int32_t count, int32_t formatIndex);
// sprintf's quick form (script/natives.h: NativeQuickFn): cells[0] the destination (a data
// area's units, as Script_ResolveDestination finds them), cells[1] the format, the arguments
// after it. True with the units written as the result where ScriptFmt_Format makes the whole
// text without its general formatter; false, with nothing written and nothing said, otherwise.
bool ScriptFmt_PrintQuick(const int32_t* cells, int32_t count, int32_t* result);
// The same through the general formatter alone: what ScriptFmt_Format gives for every format,
// which it reaches without it for the plain conversions.
int ScriptFmt_FormatGeneral(char16_t* out, size_t cap, const int32_t* cells, int32_t count, int32_t formatIndex);
std::u16string ScriptFmt_String(const int32_t* cells, int32_t count, int32_t formatIndex);
// Scans the text at cells[inputIndex] with the format at cells[formatIndex]; destinations
// follow the format cell. Returns the fields assigned, -1 at once for a refused format.
int ScriptFmt_Scan(const int32_t* cells, int32_t count, int32_t inputIndex, int32_t formatIndex);
// True when the format has a %n conversion.
bool ScriptFmt_HasCountConversion(const char16_t* format);
