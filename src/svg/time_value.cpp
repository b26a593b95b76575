// Time attributes keep their source text in the string pool, so the many repeated "0s" and
// "indefinite" texts of a document share one copy.
#include <new>

#include "base/str_pool.h"
#include "platform/debug_log.h"
#include "svg/value_parse.h"

TimeValue* TimeValue_new(const char16_t* text) {
  TimeValue* value = new (std::nothrow) TimeValue;
  if (!value) return nullptr;
  ValueParse_time(text, &value->seconds);
  value->text = StrPool_intern(text ? text : u"");
  if (!value->text) {
    DebugLog(u"! TimeValue_new: out of memory\n");
    delete value;
    return nullptr;
  }
  return value;
}

void TimeValue_free(TimeValue* value) {
  if (!value) return;
  StrPool_release(value->text);
  delete value;
}

const char16_t* TimeValue_text(const TimeValue* value) {
  return value ? StrPool_text(value->text) : u"";
}
