// printf and scanf for variadic natives (tag, sprintf, sscanf, out_debug): the arguments are
// the native's cells, read by the format. %s takes one cell, a script address resolved and
// bounded; %f (and the other floating conversions) two cells holding a double; 64-bit
// integers (ll, I64) two cells; everything else one cell. %n is refused. For scanning, each
// destination is an address cell, and each string destination (%s, %c, %[) is followed by a
// cell with its capacity in units.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Formats with the format text at cells[formatIndex] and the arguments after it. Returns the
// units written, -1 when cut at cap or refused.
int ScriptFmt_Format(char16_t* out, size_t cap, const int32_t* cells, int32_t count, int32_t formatIndex);
// The same through the general formatter alone: what ScriptFmt_Format gives for every format,
// which it reaches without it for the plain conversions.
int ScriptFmt_FormatGeneral(char16_t* out, size_t cap, const int32_t* cells, int32_t count, int32_t formatIndex);
std::u16string ScriptFmt_String(const int32_t* cells, int32_t count, int32_t formatIndex);
// Scans the text at cells[inputIndex] with the format at cells[formatIndex]; destinations
// follow the format cell. Returns the fields assigned, -1 at once for a refused format.
int ScriptFmt_Scan(const int32_t* cells, int32_t count, int32_t inputIndex, int32_t formatIndex);
// True when the format has a %n conversion.
bool ScriptFmt_HasCountConversion(const char16_t* format);
