// TEXT_COPY entries of the decoded loop (script/vm_code.h): a literal copied into a global.
#include "script/script_address.h"
#include "script/vm_code.h"
#include "script/vm_loop.h"

int32_t VMLoop_copyLiteral(VMInstr* entry, intptr_t sp) {
  const RegisterBlock& L = VMLoop_live.registers;
  const FunctionTable* functions = L.functions;
  uint32_t index = uint32_t(entry[3].a), from = uint32_t(entry->a);
  NativeQuickFn quick = functions && index < functions->quick.size() ? functions->quick[index] : nullptr;
  // As NATIVE_CALL(1): the stack holds the two pushes, the literal lies inside the loop's pool;
  // then the quick form's copy, the literal's length kept in the entry.
  if (sp < 8 || from >= L.stringSize || (quick != Script_CopyTextQuick && quick != Script_AppendTextQuick))
    return 0;
  return Script_CopyLiteral(L.slot & 63u, uint32_t(entry[1].a), from, quick == Script_AppendTextQuick, L.decoded,
                            &entry->b);
}
