// TEXT_COPY and TEXT_COPY_TOP entries of the decoded loop (script/vm_code.h): a literal, or a
// text whose address was pushed, copied into a global.
#include "script/processor.h"
#include "script/program.h"
#include "script/script_address.h"
#include "script/script_memory.h"
#include "script/vm_code.h"
#include "script/vm_loop.h"

namespace {
// The processor the registers' slot names, where its area, pool and table are the loop's; else
// null.
const ScenarioProcessor* LoopsProcessor(const RegisterBlock& L) {
  const ScenarioProcessor* p = L.slot < SCRIPT_SLOT_COUNT ? ScriptSlot_Processor(int(L.slot)) : nullptr;
  bool loops = p && p->memory && p->program && p->memory->functions == L.functions && p->memory->area.get() == L.data &&
               L.dataSize == PROCESSOR_MEMORY_SIZE && p->program->stringPool.data() == L.strings &&
               uint32_t(p->program->stringPoolSize) == L.stringSize;
  return loops ? p : nullptr;
}

// VMLoop_copyLiteral past its first case: apart, so that that case saves no registers.
[[gnu::noinline]] int32_t CopyChecked(VMInstr* entry, intptr_t sp) {
  const RegisterBlock& L = VMLoop_live.registers;
  const FunctionTable* functions = L.functions;
  uint32_t index = uint32_t(entry[3].a), from = uint32_t(entry->a), to = uint32_t(entry[1].a);
  NativeQuickFn quick = functions && index < functions->quick.size() ? functions->quick[index] : nullptr;
  // As NATIVE_CALL(1): the stack holds the two pushes, the literal lies inside the loop's pool;
  // then the quick form's copy, the literal's length kept in the entry. A destination inside
  // the stack is left to NATIVE_CALL(1): the copy may write over the cells of the pushes.
  if (sp < 8 || from >= L.stringSize || to < uint32_t(VM_STACK_SIZE) ||
      (quick != Script_CopyTextQuick && quick != Script_AppendTextQuick))
    return 0;
  bool append = quick == Script_AppendTextQuick;
  int32_t made = Script_CopyLiteral(L.slot & 63u, to, from, append, L.decoded, &entry->b);
  // A strcpy of fewer than 16 units that fit, for the processor of the slot whose area, pool and
  // table are the loop's: copied by VMLoop_copyLiteral from now on, while the table keeps this stamp (a
  // table's stamp is its own and changes with every link) and the registers this slot. The
  // destination, the literal and their lengths stay as they are; the table's processor keeps
  // its area and program for as long as the table lives.
  const ScenarioProcessor* p = made && !append ? LoopsProcessor(L) : nullptr;
  if (p && functions->stamp != 0 && uint32_t(entry->b) < 16 && p->program->decoded == L.decoded) {
    entry[1].b = functions->stamp;
    entry[2].b = int32_t(L.slot);
  }
  return made;
}
}  // namespace

int32_t VMLoop_copyLiteral(VMInstr* entry, intptr_t sp) {
  const RegisterBlock& L = VMLoop_live.registers;
  const FunctionTable* functions = L.functions;
  // A strcpy found by CopyChecked to be copied as here: its units and terminator moved, while the table
  // keeps the stamp it had then and the registers the slot.
  if (functions && entry[1].b == functions->stamp && entry[2].b == int32_t(L.slot) && sp >= 8) {
    uint32_t to = uint32_t(entry[1].a);
    VMLoop_moveShortText(L.data + to, L.strings + uint32_t(entry->a), uint32_t(entry->b) + 1);
    return int32_t(ScriptAddr_Make(SEG_DATA, L.slot, to));
  }
  return CopyChecked(entry, sp);
}

namespace {

// VMLoop_copyText's checks, made once under the function table's stamp and the slot: the
// native's quick form strcpy's or strcat's, the destination an even offset past the stack (one
// inside the stack is left to the native call: the copy may write over the cells of the call),
// and the slot the loop's processor's (a table's stamp is its own and changes with every link;
// the table's processor keeps its area and program for as long as the table lives).
[[gnu::noinline]] int32_t CopyTextChecked(VMInstr* entry, intptr_t sp) {
  const RegisterBlock& L = VMLoop_live.registers;
  const FunctionTable* functions = L.functions;
  uint32_t index = uint32_t(entry[2].a), to = uint32_t(entry->a);
  NativeQuickFn quick = functions && index < functions->quick.size() ? functions->quick[index] : nullptr;
  if (quick && quick != Script_CopyTextQuick && quick != Script_AppendTextQuick) {
    // Another native's quick form: the entry runs as NATIVE_CALL(0) from now on, for good.
    entry->kind = VMK_NATIVE_CALL;
    return 0;
  }
  if (!quick || functions->stamp == 0 || to < uint32_t(VM_STACK_SIZE) || to >= PROCESSOR_MEMORY_SIZE || (to & 1) ||
      !LoopsProcessor(L))
    return 0;
  entry->b = functions->stamp;
  entry->target = int32_t(L.slot);
  entry[1].b = quick == Script_AppendTextQuick;
  return VMLoop_copyText(entry, sp);
}
}  // namespace

int32_t VMLoop_copyText(VMInstr* entry, intptr_t sp) {
  const RegisterBlock& L = VMLoop_live.registers;
  // As NATIVE_CALL(0) of two arguments: room for the destination's push, the text's cell inside
  // the stack.
  if (sp < 4 || sp > VM_STACK_SIZE - 4) return 0;
  if (!L.functions || entry->b != L.functions->stamp || entry->target != int32_t(L.slot))
    return CopyTextChecked(entry, sp);
  // Script_CopyTextWhole, its context the loop's: a text of the same slot at an even offset.
  uint32_t from;
  memcpy(&from, L.data + sp, 4);
  if (ScriptAddr_Slot(from) != L.slot || (ScriptAddr_Offset(from) & 1)) return 0;
  uint32_t to = uint32_t(entry->a);
  if (!Script_CopyTextInContext(L.data, L.strings, L.stringSize, to, from, entry[1].b)) return 0;
  return int32_t(ScriptAddr_Make(SEG_DATA, L.slot, to));
}
