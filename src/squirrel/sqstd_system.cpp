// The system library, limited to clock, time and date: getenv, system, remove and rename are
// left out on purpose (documents may come from additional stories).
#include <ctime>

#include "squirrel/sq_vm.h"
#include "squirrel/sqstdlib.h"

namespace {

// Gives scripts the processor time, the current time and a date split into fields. Each native
// pushes one value and returns 1; the date native fills a new table one slot at a time.
// Registration stores the closures in the table on top of the stack.
SQInteger sys_clock(HSQUIRRELVM v) {
  sq_pushfloat(v, static_cast<SQFloat>(static_cast<double>(clock()) / CLOCKS_PER_SEC));
  return 1;
}
SQInteger sys_time(HSQUIRRELVM v) {
  sq_pushinteger(v, static_cast<SQInteger>(time(nullptr)));
  return 1;
}
// Needs the table on top: name and value push it down to -3, and the set pops both again.
void Slot(HSQUIRRELVM v, const SQChar* name, SQInteger val) {
  sq_pushstring(v, name, -1);
  sq_pushinteger(v, val);
  sq_rawset(v, -3);
}
SQInteger sys_date(HSQUIRRELVM v) {
  time_t t;
  SQInteger it;
  SQInteger format = 'l';
  if (sq_gettop(v) > 1) {
    sq_getinteger(v, 2, &it);
    t = static_cast<time_t>(it);
    if (sq_gettop(v) > 2) sq_getinteger(v, 3, &format);
  } else {
    t = time(nullptr);
  }
  struct tm date;
  // Only 'u' selects UTC; any other value means local time. The _r calls fill the local struct, so
  // VMs on different threads share no buffer.
  bool ok = format == 'u' ? gmtime_r(&t, &date) != nullptr : localtime_r(&t, &date) != nullptr;
  if (!ok) return sq_throwerror(v, u"crt api failure");
  sq_newtable(v);
  Slot(v, u"sec", date.tm_sec);
  Slot(v, u"min", date.tm_min);
  Slot(v, u"hour", date.tm_hour);
  Slot(v, u"day", date.tm_mday);
  // Months count from 0, so January is 0, while the year is made complete: 100 becomes 2000.
  Slot(v, u"month", date.tm_mon);
  Slot(v, u"year", date.tm_year + 1900);
  Slot(v, u"wday", date.tm_wday);
  Slot(v, u"yday", date.tm_yday);
  return 1;
}

const SQRegFunction kSystem[] = {{u"clock", sys_clock, 0, nullptr},
                                 {u"time", sys_time, 1, nullptr},
                                 {u"date", sys_date, -1, u".nn"},
                                 {nullptr, nullptr, 0, nullptr}};

}  // namespace

SQRESULT sqstd_register_systemlib(HSQUIRRELVM v) {
  for (const SQRegFunction* r = kSystem; r->name; r++) {
    sq_pushstring(v, r->name, -1);
    sq_newclosure(v, r->f, 0);
    sq_setparamscheck(v, r->nparamscheck, r->typemask);
    sq_setnativeclosurename(v, -1, r->name);
    sq_newslot(v, -3, SQFalse);
  }
  return SQ_OK;
}
