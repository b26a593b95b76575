// Files and folders on disk, named as the game data names them (either separator, any letter
// case) and reached through the path resolver (platform/paths.h), so a name that leaves the
// registered roots is refused. Names have no length limit.
#pragma once
#include <cstdint>
#include <cstdio>

// The date-time record of the saved data: all fields 16-bit, local time.
struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;  // 0 Sunday
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

// The last-write time of an existing file or folder as local time; false when nothing matches.
bool File_GetTime(const char16_t* path, SYSTEMTIME* out);
// True when the path names an existing folder (a file of that name gives false).
bool Dir_Exists(const char16_t* path);
// Creates every missing folder along the path, prefix by prefix, with "[make] %s\n" in the
// debug log for each; on a failure writes "[error] CreateDirectory %s\n" and gives 0 at once.
// 1 otherwise. The current directory is never changed.
int Dir_CreatePath(const char16_t* path);
// Year, month, day, hour, minute, second, milliseconds in that order (not the day of the
// week): the difference of the first field that differs, 0 when all are equal.
int SysTime_Compare(const SYSTEMTIME* a, const SYSTEMTIME* b);
// Opens a file with the C library: "r" modes (without "+") need an existing file, others may
// create it. The mode must be ASCII. Null (with a debug line) when refused or not opened.
FILE* File_OpenAnsi(const char16_t* path, const char16_t* mode);
