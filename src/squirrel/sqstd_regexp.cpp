// The regexp class of the string library.
#include "squirrel/sqstdlib.h"

SQRESULT sqstd_register_regexp(HSQUIRRELVM v) {
  (void)v;
  return SQ_OK;
}
