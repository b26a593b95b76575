#include "base/files.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsFolder(std::u16string_view name) {
  fs::path host;
  std::error_code ec;
  return PathResolver_Resolve(name, PathAccess::Read, &host) && fs::is_directory(host, ec);
}
}  // namespace

bool File_GetTime(const char16_t* path, SYSTEMTIME* out) {
  fs::path host;
  struct stat st {};
  if (!path || !out || !PathResolver_Resolve(path, PathAccess::Read, &host) ||
      stat(host.c_str(), &st) != 0)
    return false;
  struct tm local {};
  time_t seconds = st.st_mtim.tv_sec;
  if (!localtime_r(&seconds, &local)) return false;
  out->wYear = static_cast<uint16_t>(local.tm_year + 1900);
  out->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
  out->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
  out->wDay = static_cast<uint16_t>(local.tm_mday);
  out->wHour = static_cast<uint16_t>(local.tm_hour);
  out->wMinute = static_cast<uint16_t>(local.tm_min);
  out->wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  out->wMilliseconds = static_cast<uint16_t>(st.st_mtim.tv_nsec / 1000000);
  return true;
}

bool Dir_Exists(const char16_t* path) { return path && *path && IsFolder(path); }

int Dir_CreatePath(const char16_t* path) {
  if (!path || !*path) return 1;
  std::u16string text(path);
  // Every prefix that ends before a separator, and the whole path, shortest first.
  std::vector<size_t> ends;
  for (size_t i = 1; i < text.size(); ++i)
    if (IsSeparator(text[i]) && !IsSeparator(text[i - 1])) ends.push_back(i);
  if (!IsSeparator(text.back())) ends.push_back(text.size());
  // Start after the deepest folder that already exists; the shorter prefixes of an absolute
  // path may lie outside every root and cannot be looked at.
  size_t start = 0;
  for (size_t k = ends.size(); k-- > 0;)
    if (IsFolder(std::u16string_view(text).substr(0, ends[k]))) {
      start = k + 1;
      break;
    }
  for (size_t k = start; k < ends.size(); ++k) {
    std::u16string prefix = text.substr(0, ends[k]);
    fs::path host;
    std::error_code ec;
    bool made = PathResolver_Resolve(prefix, PathAccess::Write, &host);
    bool existed = made && fs::is_directory(host, ec);
    if (made && !existed) made = fs::create_directories(host, ec) && !ec;
    if (!made) {
      DebugLog(u"[error] CreateDirectory %s\n", prefix.c_str());
      return 0;
    }
    if (!existed) DebugLog(u"[make] %s\n", prefix.c_str());
  }
  return 1;
}

int SysTime_Compare(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  const uint16_t SYSTEMTIME::*fields[] = {&SYSTEMTIME::wYear,   &SYSTEMTIME::wMonth,  &SYSTEMTIME::wDay,
                                          &SYSTEMTIME::wHour,   &SYSTEMTIME::wMinute, &SYSTEMTIME::wSecond,
                                          &SYSTEMTIME::wMilliseconds};
  for (auto field : fields)
    if (a->*field != b->*field) return static_cast<int>(a->*field) - static_cast<int>(b->*field);
  return 0;
}

FILE* File_OpenAnsi(const char16_t* path, const char16_t* mode) {
  if (!path || !mode || !*mode) return nullptr;
  std::string narrowMode;
  for (const char16_t* m = mode; *m; ++m) {
    if (*m >= 0x80) {
      DebugLog(u"! File_OpenAnsi: bad mode \"%s\"\n", mode);
      return nullptr;
    }
    narrowMode += static_cast<char>(*m);
  }
  bool readOnly = narrowMode[0] == 'r' && narrowMode.find('+') == std::string::npos;
  fs::path host;
  if (!PathResolver_Resolve(path, readOnly ? PathAccess::Read : PathAccess::Write, &host)) return nullptr;
  FILE* file = fopen(host.c_str(), narrowMode.c_str());
  if (!file) DebugLog(u"! File_OpenAnsi: cannot open %s\n", path);
  return file;
}
