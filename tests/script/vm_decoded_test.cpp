// The decoded form of an installed program against the byte interpreter stepping one
// instruction per run: random programs built from the sequences the compiler emits (the ones
// the decoder fuses) and from single instructions, with constants at the edges of the stack,
// the frame and the data area, jumps backward, forward, past the end and into operands, calls
// of a script function and of natives, and truncated ends. After each run the registers, the
// step count, the whole variable area and the machine's debug lines must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "common/log_capture.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "script/compiler/compiler.h"
#include "script/script_address.h"
#include "script/vm_code.h"
#include "script_fixture.h"

namespace {

struct Rng {
  uint32_t seed;
  uint32_t operator()(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  }
};

const int32_t kConsts[] = {0, 1, 4, 8, 12, 16, -4, -8, -12, -16, 4088, 4092, 4093, 4096, 5000, 8192,
                           int32_t(PROCESSOR_MEMORY_SIZE) - 4, int32_t(PROCESSOR_MEMORY_SIZE) - 3, -1, 7, 31, 33};
const uint8_t kBinary[] = {OP_ADD, OP_SUB, OP_MUL, OP_AND, OP_OR, OP_XOR, OP_LT, OP_LE,
                           OP_GT, OP_GE, OP_EQ, OP_NE, OP_LSHIFT, OP_RSHIFT};

// Programs made of compiler sequences and loose instructions; jump operands are patched once
// the length is known.
struct Generator {
  Rng rng{0};
  Code code;
  std::vector<uint32_t> jumps;  // operand positions
  std::vector<uint32_t> starts; // instruction starts, for jumps and the function
  uint32_t fragments = 43;      // the fragments drawn from: 51 adds those of function code, 64
                                // those of calls, returns and the forms that came with them, 65
                                // conditions joined, 68 loops stepped into joined conditions,
                                // runs of stored constants and else-if ladders, 69 natives
                                // called after their pushes, 70 elements at indices computed
                                // from a variable and a constant, and values tested with a mask or
                                // negated and branched on, 71 elements of a matrix at locals plus or
                                // minus constants, 72 comparisons joined without a branch,
                                // negations joined and branched on, steps falling into their
                                // loop's condition, and bits of elements, 73 flags in globals
                                // joined and branched on, 74 sums of matrix elements kept, compared
                                // and stored, maybe as loops' bodies, 75 statements of operations on
                                // locals and constants one after the other, 76 flags in globals
                                // joined in any grouping and globals worked out from a global and
                                // three constants and stored
  std::vector<uint32_t> frames; // starts of the frame-making fragments, for the function

  int32_t Const() { return kConsts[rng(std::size(kConsts))]; }
  int32_t Local() { return rng(8) ? -4 * int32_t(1 + rng(4)) : 8 + 4 * int32_t(rng(3)); }
  void Push(int32_t v) {
    switch (rng(3)) {
      case 0: VM_EmitPushConst(&code.e, v); break;
      case 1: code.push(v); break;
      default: code.op(OP_LOADCONST).u32(uint32_t(v)); break;
    }
  }
  void LoadLocal() { Push(Local()); code.op(OP_LOAD_FP); }
  // A global's address: mostly past the stack, sometimes any constant (inside the stack, at
  // the end of the data area or beyond it).
  int32_t Global() { return rng(4) ? 4096 + 4 * int32_t(rng(8)) : Const(); }
  void LoadGlobal() { Push(Global()); code.op(OP_LOAD); }
  uint8_t Bin() { return kBinary[rng(std::size(kBinary))]; }
  void Branch() {
    code.op(rng(2) ? OP_FJUMP : OP_TJUMP);
    jumps.push_back(code.pos());
    code.u32(0);
  }
  void Fragment() {
    starts.push_back(code.pos());
    uint32_t fragment = rng(fragments);
    if ((fragments == 70 || fragments == 71) && rng(3) == 0) fragment = 69;  // the slices of computed indices
                                                                          // and of matrices draw them often
    if (fragments == 71 && rng(4) == 0) fragment = 70;  // the slice of matrices near an element theirs
    if (fragments > 71 && rng(3) == 0) fragment = 71;   // the slice of joined values theirs
    if (fragments > 72 && rng(3) == 0) fragment = 72;   // the slice of flags theirs
    if (fragments == 74 && rng(4) == 0) fragment = 73;  // the slice of kept sums theirs
    if (fragments > 74 && rng(12) == 0) fragment = 74;   // the slice of statements of operations theirs
    if (fragments > 75 && rng(8) == 0) fragment = 75;    // the slice of flags in any grouping theirs
    switch (fragment) {
      case 0: LoadLocal(); break;
      case 1: Push(Local()); code.op(OP_STORE_FP); if (rng(4)) code.op(OP_POP); break;
      case 2: Push(Const()); Push(Local()); code.op(OP_STORE_FP).op(OP_POP); break;
      case 3: Push(Const()); code.op(Bin()); break;
      case 4: LoadLocal(); code.op(Bin()); break;
      case 5: LoadLocal(); LoadLocal(); code.op(Bin()); if (rng(2)) code.op(Bin()); break;
      case 6: LoadLocal(); LoadLocal(); code.op(Bin()); Push(Local()); code.op(OP_STORE_FP).op(OP_POP); break;
      case 7: LoadLocal(); Push(Const()); code.op(OP_LT + rng(6)); Branch(); break;
      case 8: Push(Const()); code.op(OP_LT + rng(6)); Branch(); break;
      case 9: code.op(OP_LT + rng(6)); Branch(); break;
      case 10: {
        int32_t c = Local();
        Push(c); code.op(OP_LOAD_FP).op(OP_PUSHC).op(rng(2) ? OP_INC : OP_DEC);
        Push(rng(4) ? c : Local()); code.op(OP_STORE_FP).op(OP_POP).op(OP_POP);
        break;
      }
      case 11:
        LoadLocal(); Push(rng(3) ? 4 : Const()); code.op(OP_MUL); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD);
        if (rng(2)) code.op(OP_LOAD);
        else code.op(OP_STORE).op(OP_POP);
        break;
      case 12: Push(Const()); code.op(rng(2) ? OP_STORE : OP_STORE_FP); if (rng(2)) code.op(OP_POP); break;
      case 13: Push(Const()); code.op(OP_LOAD); break;
      case 14: code.op(OP_JUMP); jumps.push_back(code.pos()); code.u32(0); break;
      case 15: code.op(OP_CALL).u32(rng(8) ? 0 : 3); if (rng(2)) code.u8(4 * rng(3)); break;
      case 16: code.op(OP_ENTER_FUNC).u32(4 * rng(5)); break;
      case 17: code.op(rng(2) ? OP_LEAVE_FUNC : OP_LEAVE_FUNC_STD); if (rng(2)) code.u8(4 * rng(3)); break;
      case 18: code.native(rng(8) ? 0 : 5, int(rng(4))); break;
      case 19: code.op(OP_LOADSTRING1 + rng(4)).u32(rng(8)); break;  // operand bytes beyond LS1/LS2 decode as ops
      case 20: {                                                     // any opcode but DUMP, operands from what follows
        uint8_t op = uint8_t(rng(60));
        code.op(op == OP_DUMP ? uint8_t(OP_PUSHW) : op);
        break;
      }
      case 21: code.op(Bin()); Push(Local()); code.op(OP_STORE_FP).op(OP_POP); break;
      case 22: LoadLocal(); LoadLocal(); LoadLocal(); code.op(Bin()).op(Bin()); break;
      // Label code: globals, global arrays, division and remainder by a constant.
      case 23: LoadGlobal(); code.op(Bin()); break;
      case 24: LoadGlobal(); Push(Const()); code.op(OP_LT + rng(6)); Branch(); break;
      case 25: {
        int32_t g = Global();
        Push(g); code.op(OP_LOAD).op(OP_PUSHC).op(rng(2) ? OP_INC : OP_DEC);
        Push(rng(4) ? g : Global()); code.op(OP_STORE).op(OP_POP).op(OP_POP);
        break;
      }
      case 26:  // a global array's element read, branched on, stored into a global, or written
        LoadGlobal(); Push(rng(3) ? 4 : Const()); code.op(OP_MUL); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD);
        if (rng(2)) {
          code.op(OP_LOAD);
          if (rng(2)) Branch();
          else if (rng(2)) { Push(Global()); code.op(OP_STORE).op(OP_POP); }
        } else {
          code.op(OP_STORE).op(OP_POP);
        }
        break;
      case 27: Push(rng(4) ? Const() : (rng(2) ? 0 : -1)); code.op(rng(2) ? OP_DIV : OP_MOD); break;
      case 28: LoadGlobal(); LoadGlobal(); code.op(Bin()); Push(Global()); code.op(OP_STORE).op(OP_POP); break;
      case 29: LoadGlobal(); Push(Global()); code.op(OP_STORE).op(OP_POP); break;
      case 30:  // a constant into a global array's element
        Push(rng(2) ? int32_t(rng(2)) : Const());
        LoadGlobal(); Push(rng(3) ? 4 : Const()); code.op(OP_MUL); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD);
        code.op(OP_STORE).op(OP_POP);
        break;
      case 31: code.op(Bin()); Push(Global()); code.op(OP_STORE).op(OP_POP); break;
      case 32:
        Push(rng(4) ? Const() : (rng(2) ? 0 : -1)); code.op(rng(2) ? OP_DIV : OP_MOD);
        Push(Global()); code.op(OP_STORE).op(OP_POP);
        break;
      case 33:  // (g op h) / k or % k into a global
        LoadGlobal(); LoadGlobal(); code.op(Bin());
        Push(rng(4) ? Const() : (rng(2) ? 0 : -1)); code.op(rng(2) ? OP_DIV : OP_MOD);
        Push(Global()); code.op(OP_STORE).op(OP_POP);
        break;
      case 34: {  // a loop's condition, then its step jumping back to it (a local's or a global's)
        bool global = rng(2);
        uint8_t load = global ? OP_LOAD : OP_LOAD_FP, store = global ? OP_STORE : OP_STORE_FP;
        auto place = [&] { return global ? Global() : Local(); };
        uint32_t condition = code.pos();
        int32_t x = place();
        Push(x); code.op(load); Push(rng(2) ? int32_t(rng(8)) : Const()); code.op(OP_LT + rng(6)); Branch();
        int32_t y = rng(4) ? x : place();
        if (global && rng(2)) {  // stepped by another global: y = y + z, y - z (or another operation)
          Push(y); code.op(OP_LOAD); LoadGlobal(); code.op(rng(4) ? uint8_t(rng(2) ? OP_ADD : OP_SUB) : Bin());
          Push(rng(4) ? y : place()); code.op(OP_STORE).op(OP_POP);
        } else {
          Push(y); code.op(load).op(OP_PUSHC).op(rng(2) ? OP_INC : OP_DEC);
          Push(rng(4) ? y : place()); code.op(store).op(OP_POP).op(OP_POP);
        }
        code.op(OP_JUMP).u32(condition);
        break;
      }
      case 35:  // two globals copied, as a rotation of values does it
        LoadGlobal(); Push(Global()); code.op(OP_STORE).op(OP_POP);
        LoadGlobal(); Push(Global()); code.op(OP_STORE).op(OP_POP);
        break;
      case 36:  // a global and a constant: an operation or a division or remainder, stored or not
        LoadGlobal();
        if (rng(3)) {
          Push(Const()); code.op(Bin());
          if (rng(2)) { Push(Global()); code.op(OP_STORE).op(OP_POP); }
        } else {
          Push(rng(4) ? Const() : (rng(2) ? 0 : -1)); code.op(rng(2) ? OP_DIV : OP_MOD);
          if (rng(2)) { Push(Global()); code.op(OP_STORE).op(OP_POP); }
        }
        break;
      case 37:  // an element of a computed index, read or written
        Push(rng(3) ? 4 : Const()); code.op(OP_MUL); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD);
        if (rng(2)) code.op(OP_LOAD);
        else code.op(OP_STORE).op(OP_POP);
        break;
      case 38:  // a field of a global array's element
        LoadGlobal(); Push(rng(3) ? 12 : Const()); code.op(OP_MUL); Push(rng(2) ? 4 * int32_t(rng(3)) : Const());
        code.op(OP_ADD); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD).op(OP_LOAD);
        break;
      case 39:  // the top against a global, or a bit test, and the branch
        if (rng(2)) { LoadGlobal(); code.op(OP_LT + rng(6)); }
        else code.op(OP_AND);
        Branch();
        break;
      case 40: {  // an element changed by a constant: a[i] = a[j] op k
        auto element = [&] {
          LoadGlobal(); Push(rng(3) ? 4 : Const()); code.op(OP_MUL); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD);
        };
        element(); code.op(OP_LOAD); Push(Const()); code.op(Bin());
        element(); code.op(OP_STORE).op(OP_POP);
        break;
      }
      case 41:  // the address of a global (or of any offset) as an argument, maybe of a native
        Push(rng(4) ? Global() : Const()); code.op(OP_ADDRESS);
        if (rng(3) == 0) code.native(rng(6) ? int(rng(2)) : 5, int(rng(4)));
        break;
      // Function code: locals with constants, compared with each other or with the top, tested
      // for 0, logical and and or branched on, the field of an element indexed by a local.
      case 43: LoadLocal(); Push(Const()); code.op(Bin()); break;
      case 44: LoadLocal(); code.op(OP_LT + rng(6)); Branch(); break;
      case 45: LoadLocal(); LoadLocal(); code.op(OP_LT + rng(6)); Branch(); break;
      case 46: LoadLocal(); code.op(OP_LNOT); Branch(); break;
      case 47: code.op(rng(2) ? OP_LAND : OP_LOR); Branch(); break;
      case 48:
        LoadLocal(); Push(rng(3) ? 12 : Const()); code.op(OP_MUL); Push(rng(2) ? 4 * int32_t(rng(3)) : Const());
        code.op(OP_ADD); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD).op(OP_LOAD);
        break;
      case 49: LoadLocal(); Push(Local()); code.op(OP_STORE_FP).op(OP_POP); break;
      case 50:
        LoadLocal(); Push(rng(3) ? 4 : Const()); code.op(OP_MUL); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD);
        code.op(OP_LOAD); Push(Local()); code.op(OP_STORE_FP).op(OP_POP);
        break;
      // Calls and returns: an argument pushed right before a call (a local plus or minus a
      // constant among them), the value pushed right before a return, the callee making its
      // frame (of any size).
      case 51:
        switch (rng(4)) {
          case 0: Push(Const()); break;
          case 1: LoadGlobal(); break;
          case 2: LoadLocal(); Push(Const()); code.op(rng(2) ? OP_ADD : OP_SUB); break;
          default: LoadLocal(); break;
        }
        code.op(OP_CALL).u32(rng(8) ? 0 : 3);
        if (rng(4)) code.u8(4 * rng(3));
        break;
      case 52:
        if (rng(2)) Push(Const());
        else LoadLocal();
        code.op(rng(3) ? OP_LEAVE_FUNC : OP_LEAVE_FUNC_STD);
        if (rng(2)) code.u8(4 * rng(3));
        break;
      case 53:
        frames.push_back(code.pos());
        code.op(OP_ENTER_FUNC).u32(rng(4) ? 4 * rng(5) : uint32_t(Const()));
        break;
      case 54:  // comparisons joined by a logical and or or, maybe branched on
        LoadLocal(); Push(Const()); code.op(OP_LT + rng(6));
        LoadLocal(); Push(Const()); code.op(OP_LT + rng(6)).op(rng(2) ? OP_LAND : OP_LOR);
        if (rng(2)) Branch();
        break;
      case 55: {  // an element of a matrix indexed by two locals: read, read into a local, or written
        if (rng(3) == 0) Push(Const());
        LoadLocal(); Push(rng(3) ? 16 : Const()); code.op(OP_MUL);
        LoadLocal(); Push(rng(3) ? 4 : Const()); code.op(OP_MUL).op(OP_ADD);
        Push(rng(2) ? 4096 : Const()); code.op(OP_ADD);
        switch (rng(3)) {
          case 0: code.op(OP_LOAD); break;
          case 1: code.op(OP_LOAD); Push(Local()); code.op(OP_STORE_FP).op(OP_POP); break;
          default: code.op(OP_STORE).op(OP_POP); break;
        }
        break;
      }
      case 56: LoadGlobal(); LoadGlobal(); code.op(OP_LT + rng(6)); Branch(); break;
      case 57: {  // a loop's condition against a variable bound, then its step jumping back to it
        bool global = rng(2);
        uint8_t load = global ? OP_LOAD : OP_LOAD_FP, store = global ? OP_STORE : OP_STORE_FP;
        auto place = [&] { return global ? Global() : Local(); };
        uint32_t condition = code.pos();
        int32_t x = place();
        Push(x); code.op(load); Push(place()); code.op(load); code.op(OP_LT + rng(6)); Branch();
        int32_t y = rng(4) ? x : place();
        Push(y); code.op(load).op(OP_PUSHC).op(rng(2) ? OP_INC : OP_DEC);
        Push(rng(4) ? y : place()); code.op(store).op(OP_POP).op(OP_POP);
        code.op(OP_JUMP).u32(condition);
        break;
      }
      case 58: LoadLocal(); Push(Const()); code.op(Bin()).op(Bin()); break;
      case 59:  // an element at a constant index, maybe with an operation
        Push(rng(2) ? 4 * int32_t(rng(4)) : Const()); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD).op(OP_LOAD);
        if (rng(2)) code.op(Bin());
        break;
      case 60:  // (g op k) / m or % m into a global
        LoadGlobal(); Push(Const()); code.op(Bin());
        Push(rng(4) ? Const() : (rng(2) ? 0 : -1)); code.op(rng(2) ? OP_DIV : OP_MOD);
        Push(Global()); code.op(OP_STORE).op(OP_POP);
        break;
      case 61:  // two globals pushed, maybe as a call's arguments
        LoadGlobal(); LoadGlobal();
        if (rng(2)) LoadGlobal();
        if (rng(2)) { code.op(OP_CALL).u32(0); code.u8(4 * rng(4)); }
        break;
      case 62: LoadLocal(); Push(Const()); code.op(Bin()); Push(Local()); code.op(OP_STORE_FP).op(OP_POP); break;
      case 63:  // (x op y) / k or % k into a local
        LoadLocal(); LoadLocal(); code.op(Bin());
        Push(rng(4) ? Const() : (rng(2) ? 0 : -1)); code.op(rng(2) ? OP_DIV : OP_MOD);
        Push(Local()); code.op(OP_STORE_FP).op(OP_POP);
        break;
      case 64: {  // comparisons of locals and globals with constants joined, now and then not all one way
        uint8_t join = rng(2) ? OP_LAND : OP_LOR;
        for (int n = 2 + int(rng(6)), j = 0; j < n; ++j) {
          if (rng(3)) LoadLocal();
          else LoadGlobal();
          const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX};
          Push(rng(3) ? Const() : edges[rng(4)]);
          code.op(OP_LT + rng(6));
          if (j) code.op(rng(8) ? join : OP_LAND + OP_LOR - join);
        }
        if (rng(8)) Branch();
        break;
      }
      case 65: {  // a while loop's joined condition of locals, then a local's step jumping back to it
        uint32_t condition = code.pos();
        uint8_t join = rng(2) ? OP_LAND : OP_LOR;
        int32_t x = Local();
        for (int n = 2 + int(rng(3)), j = 0; j < n; ++j) {
          int32_t c = j && rng(2) ? Local() : x;
          Push(c); code.op(OP_LOAD_FP); Push(rng(2) ? int32_t(rng(8)) : Const()); code.op(OP_LT + rng(6));
          if (j) code.op(join);
        }
        Branch();
        int32_t y = rng(4) ? x : Local();
        Push(y); code.op(OP_LOAD_FP).op(OP_PUSHC).op(rng(2) ? OP_INC : OP_DEC);
        Push(rng(4) ? y : Local()); code.op(OP_STORE_FP).op(OP_POP).op(OP_POP);
        code.op(OP_JUMP).u32(condition);
        break;
      }
      case 66: {  // constants stored one after the other, now and then into the stack or past the data area, maybe over and over
        uint32_t first = code.pos();
        for (int n = 2 + int(rng(6)), j = 0; j < n; ++j) {
          Push(rng(2) ? int32_t(rng(4)) : Const());
          Push(rng(6) ? 4096 : Const()); Push(4 * int32_t(rng(8))); code.op(OP_ADD).op(OP_STORE).op(OP_POP);
        }
        if (rng(4) == 0) code.op(OP_JUMP).u32(first);
        break;
      }
      case 67: {  // an else-if ladder of one variable's equalities, now and then another comparison or branch
        bool global = rng(2);
        int32_t x = global ? Global() : Local();
        uint32_t branch = 0;
        for (int n = 3 + int(rng(4)), j = 0; j < n; ++j) {
          uint32_t here = code.pos();
          if (j) memcpy(code.bytes.data() + branch, &here, 4);  // the rung before branches here
          Push(x); code.op(global ? OP_LOAD : OP_LOAD_FP);
          Push(rng(2) ? int32_t(rng(4)) : Const());
          code.op(rng(8) ? uint8_t(OP_EQ) : uint8_t(OP_LT + rng(6))).op(rng(8) ? OP_FJUMP : OP_TJUMP);
          branch = code.pos();
          code.u32(0);
          Push(Const());
        }
        jumps.push_back(branch);
        break;
      }
      case 68: {  // a native's last arguments pushed as literals and constants, a global's address, the call, maybe the pop
        for (int n = int(rng(4)), j = 0; j < n; ++j) {
          uint32_t text = rng(8) ? 2 * rng(3) : rng(16);  // now and then outside the pool
          switch (rng(4)) {
            case 0: code.op(OP_LOADSTRING1).u8(text); break;
            case 1: code.op(OP_LOADSTRING2).u8(text).u8(0); break;
            case 2: code.op(OP_LOADSTRING4).u32(text); break;
            default: Push(rng(2) ? int32_t(rng(8)) : Const());
          }
          if (rng(16) == 0) code.op(OP_LOADSTRING3);  // no string: the pushes end before the call
        }
        Push(rng(4) ? Global() : Const()); code.op(OP_ADDRESS);
        code.native(rng(8) ? 1 : rng(2) ? 0 : 5, int(rng(6)));
        if (rng(4)) code.op(OP_POP);
        break;
      }
      case 69:  // an element at an index computed from a variable and a constant, read or written; a value tested with
                // a mask or negated, and branched on
        if (rng(4) == 0) {
          if (rng(2)) {
            if (rng(3) == 0) LoadLocal();
            else if (rng(2)) LoadGlobal();
            Push(rng(2) ? int32_t(1u << rng(32)) : Const());
            code.op(OP_AND);
            if (rng(2)) code.op(OP_LNOT);
          } else {
            code.op(OP_LNOT);
          }
          Branch();
          break;
        }
        if (rng(2)) LoadLocal();
        else LoadGlobal();
        Push(rng(2) ? int32_t(rng(40)) - 4 : Const()); code.op(rng(2) ? uint8_t(OP_RSHIFT) : Bin());
        Push(rng(3) ? 4 : Const()); code.op(OP_MUL); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD);
        if (rng(2)) {
          code.op(OP_LOAD);
          if (rng(2)) { code.op(OP_LNOT); Branch(); }
        } else {
          code.op(OP_STORE).op(OP_POP);
        }
        break;
      case 70: {  // a matrix's element at two locals, each maybe plus or minus a constant: read, read into a
                  // local, written, added to the top (maybe into a local), or compared with it and branched on
        auto term = [&](int32_t size) {
          LoadLocal();
          if (rng(3)) {
            Push(rng(3) ? int32_t(rng(3)) : Const());
            code.op(rng(2) ? OP_ADD : OP_SUB);
          }
          Push(rng(4) ? size : Const());
          code.op(OP_MUL);
        };
        if (rng(3)) Push(Const());
        term(16);
        term(4);
        code.op(OP_ADD);
        Push(rng(4) ? 4096 : Const());
        code.op(OP_ADD);
        switch (rng(6)) {
          case 0: code.op(OP_LOAD); break;
          case 1: code.op(OP_LOAD); Push(Local()); code.op(OP_STORE_FP).op(OP_POP); break;
          case 2: code.op(OP_STORE).op(OP_POP); break;
          case 3: code.op(OP_LOAD).op(OP_ADD); break;
          case 4: code.op(OP_LOAD).op(OP_ADD); Push(Local()); code.op(OP_STORE_FP).op(OP_POP); break;
          default: code.op(OP_LOAD).op(OP_LT + rng(6)); Branch(); break;
        }
        break;
      }
      case 71:  // comparisons joined without a branch, maybe returned; the top negated, joined and branched on;
                // a step falling into its loop's condition; a bit of an element, kept, returned or branched on
        switch (rng(4)) {
          case 0: {
            uint8_t join = rng(2) ? OP_LAND : OP_LOR;
            for (int n = 2 + int(rng(5)), j = 0; j < n; ++j) {
              if (rng(4)) LoadLocal();
              else LoadGlobal();
              Push(rng(2) ? int32_t(rng(8)) : Const());
              code.op(OP_LT + rng(6));
              if (j) code.op(rng(8) ? join : OP_LAND + OP_LOR - join);
            }
            if (rng(3) == 0) code.op(rng(3) ? OP_LEAVE_FUNC : OP_LEAVE_FUNC_STD).u8(4 * rng(3));
            break;
          }
          case 1: code.op(OP_LNOT).op(rng(2) ? OP_LAND : OP_LOR); Branch(); break;
          case 2: {
            bool global = rng(2);
            uint8_t load = global ? OP_LOAD : OP_LOAD_FP, store = global ? OP_STORE : OP_STORE_FP;
            auto place = [&] { return global ? Global() : Local(); };
            uint32_t body = code.pos();
            int32_t x = place();
            Push(x); code.op(load).op(OP_PUSHC).op(rng(2) ? OP_INC : OP_DEC);
            Push(rng(4) ? x : place()); code.op(store).op(OP_POP).op(OP_POP);
            Push(rng(4) ? x : place()); code.op(load);
            switch (rng(3)) {
              case 0: Push(rng(2) ? int32_t(rng(8)) : Const()); break;
              case 1: Push(place()); code.op(load); break;
              default: Push(Global()); code.op(OP_LOAD); break;
            }
            code.op(OP_LT + rng(6)).op(rng(2) ? OP_TJUMP : OP_FJUMP).u32(body);
            break;
          }
          default: {
            int32_t x = Local(), y = rng(2) ? x : Local();
            Push(x); code.op(OP_LOAD_FP); Push(rng(2) ? 5 : Const()); code.op(OP_RSHIFT);
            Push(rng(3) ? 4 : Const()); code.op(OP_MUL); Push(rng(2) ? 4096 : Const()); code.op(OP_ADD).op(OP_LOAD);
            Push(y); code.op(OP_LOAD_FP); Push(rng(2) ? 31 : Const()); code.op(OP_AND).op(OP_RSHIFT);
            Push(rng(2) ? 1 : Const()); code.op(OP_AND);
            switch (rng(4)) {
              case 0: if (rng(2)) code.op(OP_LNOT); Branch(); break;
              case 1: code.op(rng(3) ? OP_LEAVE_FUNC : OP_LEAVE_FUNC_STD).u8(4 * rng(3)); break;
              default: break;
            }
          }
        }
        break;
      case 72: {  // flags in globals compared, negated or as they are, joined and branched on
        uint8_t join = rng(2) ? OP_LAND : OP_LOR;
        for (int n = 2 + int(rng(5)), j = 0; j < n; ++j) {
          LoadGlobal();
          switch (rng(3)) {
            case 0: Push(rng(2) ? int32_t(rng(8)) - 2 : Const()); code.op(OP_LT + rng(6)); break;
            case 1: code.op(OP_LNOT); break;
            default: break;
          }
          if (j) code.op(rng(8) ? join : OP_LAND + OP_LOR - join);
        }
        if (rng(8)) Branch();
        break;
      }
      case 73: {  // a sum of two matrix elements kept in a local, compared with a third and stored into a
                  // fourth where the branch falls through; maybe a loop's body, its step and condition after it
        // Locals mostly below FP (arguments fault where no frame was made), indices mostly in two
        // of them set to small values first, so that most elements lie in the data area.
        auto local = [&] { return rng(6) ? -4 * int32_t(1 + rng(4)) : Local(); };
        int32_t index[2] = {local(), local()};
        for (int32_t at : index)
          if (rng(8)) {
            Push(int32_t(rng(4)));
            Push(at);
            code.op(OP_STORE_FP).op(OP_POP);
          }
        auto element = [&] {
          for (int32_t size : {16, 4}) {
            Push(rng(24) ? index[rng(2)] : local());
            code.op(OP_LOAD_FP);
            if (rng(4) == 0) {
              Push(int32_t(rng(3)));
              code.op(rng(2) ? OP_ADD : OP_SUB);
            }
            Push(rng(24) ? size : Const());
            code.op(OP_MUL);
          }
          code.op(OP_ADD);
          Push(rng(24) ? 4096 + 16 * int32_t(rng(3)) : Const());
          code.op(OP_ADD);
        };
        auto patch = [&](uint32_t at, uint32_t to) { memcpy(code.bytes.data() + at, &to, 4); };
        int loop = std::max(0, int(rng(6)) - 3);  // 0 none; 1 the condition before the body; 2 after it, jumping back
        int32_t counter = local();
        uint32_t condition = 0, leave = 0, body;
        // Mostly loops that end: counted up to a small bound, or down to one.
        bool up = rng(2);
        uint8_t step = up ? OP_INC : OP_DEC, cmp = up ? OP_LT : OP_GT;
        int32_t bound = up ? int32_t(rng(4)) : -int32_t(rng(4)), stepped = counter;
        if (rng(4) == 0) {
          cmp = uint8_t(OP_LT + rng(6));
          bound = rng(2) ? int32_t(rng(8)) : Const();
          stepped = local();
        }
        auto test = [&](uint8_t branch) {
          Push(counter); code.op(OP_LOAD_FP); Push(bound); code.op(cmp).op(branch);
          uint32_t at = code.pos();
          code.u32(0);
          return at;
        };
        if (loop == 1) {
          condition = code.pos();
          leave = test(rng(4) ? OP_FJUMP : OP_TJUMP);
        }
        body = code.pos();
        element(); code.op(OP_LOAD);
        element(); code.op(OP_LOAD).op(OP_ADD);
        int32_t sum = local();
        Push(sum); code.op(OP_STORE_FP).op(OP_POP);
        Push(rng(4) ? sum : local()); code.op(OP_LOAD_FP);
        element(); code.op(OP_LOAD).op(uint8_t(OP_LT + rng(6))).op(rng(4) ? OP_FJUMP : OP_TJUMP);
        uint32_t skip = code.pos();
        code.u32(0);
        Push(rng(4) ? sum : local()); code.op(OP_LOAD_FP);
        element(); code.op(OP_STORE).op(OP_POP);
        if (rng(8)) patch(skip, code.pos());
        else jumps.push_back(skip);
        if (loop) {
          Push(counter); code.op(OP_LOAD_FP).op(OP_PUSHC).op(step);
          Push(stepped); code.op(OP_STORE_FP).op(OP_POP).op(OP_POP).op(OP_JUMP);
          uint32_t back = code.pos();
          code.u32(0);
          if (loop == 2) {
            condition = code.pos();
            patch(test(rng(4) ? OP_TJUMP : OP_FJUMP), body);
          } else {
            patch(leave, code.pos());
          }
          patch(back, condition);
        }
        break;
      }
      case 74:  // statements of operations on locals and constants, one after the other, maybe after an
                // element read into a local and before a loop's step and condition
        if (rng(3) == 0) {
          LoadLocal(); Push(4); code.op(OP_MUL); Push(Global()); code.op(OP_ADD).op(OP_LOAD);
          Push(Local()); code.op(OP_STORE_FP).op(OP_POP);
        }
        for (int n = 1 + int(rng(2)), j = 0; j < n; ++j) {
          auto stored = [&] { Push(Local()); code.op(OP_STORE_FP).op(OP_POP); };
          switch (rng(4)) {
            case 0: LoadLocal(); Push(Const()); code.op(Bin()); stored(); continue;
            case 1: LoadLocal(); LoadLocal(); code.op(Bin()); stored(); continue;
            case 2: LoadLocal(); if (rng(2)) { LoadLocal(); code.op(Bin()); } break;
            default: LoadLocal(); Push(Const()); code.op(Bin()); break;
          }
          for (int m = int(rng(3)); m > 0; --m) {
            switch (rng(5)) {
              case 0: Push(Const()); code.op(Bin()); break;
              case 1: LoadLocal(); code.op(Bin()); break;
              case 2: LoadLocal(); Push(Const()); code.op(Bin()).op(Bin()); break;
              case 3: LoadLocal(); LoadLocal(); code.op(Bin()).op(Bin()); break;
              default: Push(rng(2) ? 7 : -3); code.op(rng(2) ? OP_DIV : OP_MOD); break;
            }
          }
          switch (rng(8)) {
            case 0: case 1: Push(Const()); code.op(Bin()); stored(); break;
            case 2: case 3: LoadLocal(); code.op(Bin()); stored(); break;
            case 4: break;  // the value left on the stack
            default: stored(); break;
          }
        }
        if (rng(3) == 0) {
          // A local stepped, and the JUMP onto the comparison right after it.
          int32_t c = Local();
          Push(c); code.op(OP_LOAD_FP).op(OP_PUSHC).op(rng(2) ? OP_INC : OP_DEC);
          Push(rng(4) ? c : Local()); code.op(OP_STORE_FP).op(OP_POP).op(OP_POP);
          code.op(OP_JUMP).u32(code.pos() + 4);
          starts.push_back(code.pos());
          LoadLocal(); Push(rng(2) ? int32_t(rng(8)) : Const()); code.op(OP_LT + rng(6)); Branch();
        }
        break;
      case 75:  // flags in globals joined in any grouping (up to seven terms), maybe branched on; or a
                // global worked out from a global and three constants and stored (maybe not popped)
        if (rng(3) == 0) {
          LoadGlobal();
          for (int j = 0; j < 2; ++j) {
            Push(rng(2) ? int32_t(rng(2000)) - 1000 : Const());
            code.op(rng(4) ? kBinary[rng(3)] : Bin());
          }
          Push(rng(4) ? int32_t(rng(70000)) - 1000 : Const());
          code.op(rng(2) ? OP_DIV : OP_MOD);
          Push(Global());
          code.op(OP_STORE);
          if (rng(8)) code.op(OP_POP);
        } else {
          int n = 2 + int(rng(6)), depth = 0, terms = 0;
          while (terms < n || depth > 1) {
            if (depth >= 2 && (terms == n || rng(2))) {
              code.op(rng(2) ? OP_LAND : OP_LOR);
              --depth;
              continue;
            }
            LoadGlobal();
            switch (rng(3)) {
              case 0: Push(rng(2) ? int32_t(rng(8)) - 2 : Const()); code.op(OP_LT + rng(6)); break;
              case 1: code.op(OP_LNOT); break;
              default: break;
            }
            ++depth;
            ++terms;
          }
          if (rng(2)) Branch();
        }
        break;
      default: Push(Const()); break;
    }
  }
  std::vector<uint8_t> Make(uint32_t* function) {
    if (rng(2)) code.op(OP_ENTER_FUNC).u32(4 * rng(5));
    int length = 3 + int(rng(30));
    for (int i = 0; i < length; ++i) Fragment();
    if (rng(4)) code.op(OP_STOP);
    std::vector<uint8_t> bytes = code.done();
    uint32_t size = uint32_t(bytes.size());
    for (uint32_t at : jumps) {
      uint32_t t;
      switch (rng(10)) {
        case 0: t = size + rng(3); break;        // the end or past it
        case 1: t = rng(size); break;            // any byte, operands included
        default: t = starts[rng(uint32_t(starts.size()))]; break;
      }
      memcpy(bytes.data() + at, &t, 4);
    }
    *function = starts[rng(uint32_t(starts.size()))];
    if (!frames.empty() && rng(2)) *function = frames[rng(uint32_t(frames.size()))];
    if (rng(6) == 0) bytes.resize(bytes.size() - rng(4));  // a truncated last instruction
    return bytes;
  }
};

// The cells' sum, wrapping (they may be addresses). Its quick form gives the even sums of
// other calls than the one that awaits.
bool QuickSum(const int32_t* cells, int32_t count, int32_t* result) {
  uint32_t s = 0;
  for (int32_t i = 0; i < count; ++i) s += uint32_t(cells[i]);
  if ((count == 1 && cells[0] == 7) || (s & 1)) return false;
  *result = int32_t(s);
  return true;
}
int32_t Sum(ScenarioProcessor* p, const int32_t* cells, int32_t count) {
  int32_t quick;
  if (QuickSum(cells, count, &quick)) return quick;
  uint32_t s = 0;
  for (int32_t i = 0; i < count; ++i) s += uint32_t(cells[i]);
  if (count == 1 && cells[0] == 7) ScenarioProcessor_Await(p);
  return int32_t(s);
}

// The rounds' processors run in areas kept from round to round.
AreaPool gAreas;

ScenarioProcessor* Make(const std::vector<uint8_t>& bytes, uint32_t function, bool installed) {
  ScenarioProcessor* p = MakeProcessor(bytes, {u"f", u"n"}, nullptr, {{u"main", 0}}, std::u16string(u"ab\0cd", 5),
                                       installed);
  gAreas.lend(p);
  Native_SetQuick(Sum, QuickSum);
  FunctionTable_Link(p->memory->functions, u"f", CALL_SCRIPT, nullptr, function);
  FunctionTable_Link(p->memory->functions, u"n", CALL_CDECL, Sum);
  ScenarioProcessor_Jump(p, u"main");
  return p;
}

// Runs with `perRun` steps a run (1: single steps) until the budget is spent or a run does
// nothing; the steps taken.
uint64_t RunAll(ScenarioProcessor* p, uint64_t budget, uint64_t perRun) {
  uint64_t steps = 0;
  while (steps < budget) {
    uint64_t n = VM_Run(&p->registers, std::min(perRun, budget - steps));
    if (n == 0) break;
    steps += n;
  }
  return steps;
}

// 10,000 programs in slices of 1,250, run as cases of their own so that they can run side by
// side; each slice reaches every end on its own. Two more slices add the fragments of function
// code (locals with constants, comparisons of locals, logical branches, fields by a local,
// copies of locals and elements into locals). Two more add those of calls and returns (an
// argument or a returned value pushed right before the call or the return, callees making
// frames of any size), comparisons joined by a logical operation, elements of a matrix indexed
// by two locals, loops against a variable bound, an operation of a local and a constant with
// the top, elements at constant indices, (g op k) / m into a global, two globals pushed, a local
// and a constant or (x op y) / k into a local; they check the counts of those forms alone. One
// more adds joined conditions, one more loops whose step jumps back to a joined condition,
// constants stored one after the other and else-if ladders, and one more natives called right
// after their last arguments' pushes, and one more elements at indices computed from a variable
// and a constant (at the stack's cells and past the data area among them) and values tested with
// a mask or negated, and branched on, and one more elements of a matrix at two locals each maybe
// plus or minus a constant, read, written, added to the top or compared with it. One more adds
// comparisons joined without a branch (maybe returned), negations joined to the value below and
// branched on, steps falling into their loop's condition, and bits of elements. One more adds
// flags in globals (compared with constants, negated or as they are) joined and branched on. One
// more adds sums of two matrix elements kept in a local, compared with a third element and stored
// into a fourth, as loops' bodies or not. One more adds statements of operations on locals and
// constants one after the other (their values stored into locals or left on the stack), maybe
// after an element read into a local and before a loop's step and condition.
constexpr int kVmDecodedPrograms = 10000;
constexpr int kSlices = 8;
constexpr int kFunctionSlices = 2;
constexpr int kCallSlices = 2;
constexpr int kConditionSlices = 1;
constexpr int kRunSlices = 1;
constexpr int kNativeSlices = 1;
constexpr int kBitSlices = 1;
constexpr int kNearMatrixSlices = 1;
constexpr int kJoinSlices = 1;
constexpr int kFlagSlices = 1;
constexpr int kSumKeepSlices = 1;
constexpr int kArithSlices = 1;
constexpr int kTreeSlices = 1;

class VmDecodedRandom : public ::testing::TestWithParam<int> {};

TEST_P(VmDecodedRandom, MatchesSingleStepsOnRandomPrograms) {
  const int kSlice = kVmDecodedPrograms / kSlices;
  const int first = GetParam() * kSlice;
  // Kept sums run some 50 steps each: their slice's programs run longer, for more passes of
  // their loops and more ends reached.
  const uint64_t kSteps = GetParam() == kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices +
                                            kNativeSlices + kBitSlices + kNearMatrixSlices + kJoinSlices + kFlagSlices
                              ? 1000
                              : 300;
  int faulted = 0, stopped = 0, fused = 0, lateFused = 0, loopSteps = 0, divisions = 0, copies = 0;
  int elementBranches = 0, globalSteps = 0, globalConstants = 0, elements = 0, branches = 0;
  int updates = 0, addresses = 0, addressCalls = 0, localForms = 0, calls = 0, returns = 0, joined = 0, matrices = 0;
  int boundLoops = 0, secondForms = 0, localStores = 0, conditions = 0, steppedConditions = 0, storeRuns = 0;
  int ladders = 0, nativeCalls = 0, computedIndices = 0, negations = 0, bitTests = 0, nearMatrices = 0;
  int joinedValues = 0, joinedReturns = 0, negatedJoins = 0, bitElements = 0, fallingSteps = 0;
  int flagConditions = 0, sumKeeps = 0, sumKeepLoops = 0, arithRuns = 0, arithElements = 0, arithSteps = 0;
  int flagTrees = 0;
  for (int round = first; round < first + kSlice; ++round) {
    Generator g;
    g.rng.seed = uint32_t(round) * 2654435761u + 1;
    if (GetParam() >= kSlices) g.fragments = GetParam() >= kSlices + kFunctionSlices ? 64 : 51;
    if (GetParam() >= kSlices + kFunctionSlices + kCallSlices) g.fragments = 65;
    if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices) g.fragments = 68;
    if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices) g.fragments = 69;
    if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices)
      g.fragments = 70;
    if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices +
                          kBitSlices)
      g.fragments = 71;
    if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices +
                          kBitSlices + kNearMatrixSlices)
      g.fragments = 72;
    if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices +
                          kBitSlices + kNearMatrixSlices + kJoinSlices)
      g.fragments = 73;
    if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices +
                          kBitSlices + kNearMatrixSlices + kJoinSlices + kFlagSlices)
      g.fragments = 74;
    if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices +
                          kBitSlices + kNearMatrixSlices + kJoinSlices + kFlagSlices + kSumKeepSlices)
      g.fragments = 75;
    if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices +
                          kBitSlices + kNearMatrixSlices + kJoinSlices + kFlagSlices + kSumKeepSlices + kArithSlices)
      g.fragments = 76;
    uint32_t function = 0;
    std::vector<uint8_t> bytes = g.Make(&function);
    ScenarioProcessor* single = Make(bytes, function, false);
    ScenarioProcessor* decoded = Make(bytes, function, true);
    ScenarioProcessor* decodedSingle = Make(bytes, function, true);
    // Script addresses carry the context slot: all three make the reference's addresses.
    decoded->registers.slot = decodedSingle->registers.slot = single->registers.slot;
    ASSERT_NE(decoded->registers.decoded, nullptr);
    ASSERT_EQ(single->registers.decoded, nullptr);

    std::vector<std::u16string> singleLog, decodedLog;
    uint64_t singleSteps, decodedSteps, decodedSingleSteps;
    {
      LogCapture log;
      singleSteps = RunAll(single, kSteps, 1);
      singleLog = log.lines();
    }
    {
      LogCapture log;
      decodedSteps = RunAll(decoded, kSteps, kSteps);
      decodedLog = log.lines();
    }
    decodedSingleSteps = RunAll(decodedSingle, kSteps, 1);

    SCOPED_TRACE(round);
    for (ScenarioProcessor* p : {decoded, decodedSingle}) {
      EXPECT_EQ(p->registers.ip, single->registers.ip);
      EXPECT_EQ(p->registers.sp, single->registers.sp);
      EXPECT_EQ(p->registers.fp, single->registers.fp);
      EXPECT_EQ(p->registers.flags, single->registers.flags);
      EXPECT_EQ(memcmp(p->memory->area.get(), single->memory->area.get(), PROCESSOR_MEMORY_SIZE), 0);
    }
    EXPECT_EQ(decodedSteps, singleSteps);
    EXPECT_EQ(decodedSingleSteps, singleSteps);
    EXPECT_EQ(decodedLog, singleLog);
    faulted += (single->registers.flags & VM_FAULTED) != 0;
    stopped += !(single->registers.flags & (VM_FAULTED | VM_RUNNING));
    for (const VMInstr& e : decoded->program->decoded->ops) {
      fused += VMCode_isFused(e.kind);
      lateFused += e.kind >= VMK_FIRST_LATE_FUSED;
      loopSteps += e.kind >= VMK_G_STEP_CMP_JUMP && e.kind < VMK_L_STEP_CMP_JUMP + 6;
      copies += e.kind == VMK_G_COPY2;
      elementBranches += e.kind == VMK_G_INDEX_LOAD_JUMP;
      globalSteps += e.kind >= VMK_G_G_STEP_CMP_JUMP && e.kind < VMK_G_G_STEP_CMP_JUMP + 6;
      divisions += e.kind >= VMK_G_G_DIVMOD_GSTORE && e.kind < VMK_G_G_DIVMOD_GSTORE + 14;
      globalConstants += (e.kind >= VMK_G_K_BINARY && e.kind <= VMK_G_K_DIVMOD_GSTORE) || e.kind >= VMK_G_K_BINARY_GSTORE;
      elements += e.kind >= VMK_K_INDEX_LOAD && e.kind <= VMK_G_FIELD_LOAD;
      branches += e.kind >= VMK_G_CMP_JUMP && e.kind <= VMK_AND_JUMP;
      updates += e.kind == VMK_G_INDEX_UPDATE || e.kind == VMK_G_INDEX_LOAD_GSTORE;
      addresses += e.kind == VMK_K_ADDRESS;
      addressCalls += e.kind == VMK_K_ADDRESS_CALL;
      localForms += e.kind >= VMK_L_K_BINARY && e.kind <= VMK_L_INDEX_LOAD_LSTORE;
      calls += e.kind >= VMK_K_CALL && e.kind <= VMK_L_CALL;
      returns += e.kind == VMK_K_LEAVE || e.kind == VMK_L_LEAVE;
      joined += e.kind >= VMK_L_K_CMP_LOGIC && e.kind < VMK_L_K_CMP_LOGIC_JUMP + 6;
      matrices += e.kind >= VMK_L_L_INDEX2_LOAD && e.kind <= VMK_L_L_INDEX2_STORE;
      boundLoops += e.kind >= VMK_G_STEP_G_CMP_JUMP && e.kind < VMK_L_STEP_L_CMP_JUMP + 6;
      secondForms += e.kind >= VMK_G_G_CMP_JUMP && e.kind < VMK_L_K_STORE;
      localStores += e.kind >= VMK_L_K_STORE && e.kind < VMK_L_K_CMP2_LOGIC_JUMP;
      joined += e.kind >= VMK_L_K_CMP2_LOGIC_JUMP && e.kind < VMK_L_K_CMP2_LOGIC_JUMP + 6;
      conditions += e.kind == VMK_COND_JUMP;
      steppedConditions += e.kind == VMK_L_STEP_COND_JUMP;
      storeRuns += e.kind == VMK_K_K_K_STORE_RUN;
      ladders += e.kind == VMK_EQ_LADDER;
      nativeCalls += e.kind >= VMK_NATIVE_CALL && e.kind < VMK_NATIVE_CALL + 4;
      computedIndices += e.kind == VMK_VAR_K_INDEX;
      negations += e.kind == VMK_NOT_JUMP;
      bitTests += e.kind == VMK_K_AND_JUMP;
      nearMatrices += e.kind >= VMK_L_K_INDEX2_LOAD && e.kind <= VMK_L_K_INDEX2_CMP_JUMP;
      joinedValues += e.kind == VMK_COND_VALUE;
      joinedReturns += e.kind == VMK_COND_LEAVE;
      negatedJoins += e.kind == VMK_NOT_LOGIC_JUMP;
      bitElements += e.kind == VMK_BIT_ELEMENT;
      flagConditions += e.kind >= VMK_FLAG_COND_JUMP && e.kind < VMK_FLAG_COND_JUMP + 5;
      flagTrees += e.kind == VMK_FLAG_TREE_JUMP;
      if (e.kind == VMK_INDEX2_SUM_KEEP) {
        ++sumKeeps;
        sumKeepLoops += decoded->program->decoded->sumKeeps[size_t(e.b)].step >= 0;
      }
      arithRuns += e.kind == VMK_ARITH_RUN || e.kind == VMK_ARITH_LOOP;
      if (e.kind == VMK_ARITH_RUN || e.kind == VMK_ARITH_LOOP) {
        // The run's operations after its checks, up to its END.
        for (const VMArithOp* op = decoded->program->decoded->arithOps.data() + e.b + 1; op->code < VM_ARITH_END; ++op) {
          arithElements += op->code == VM_ARITH_INDEX_LSTORE;
          arithSteps += op->code >= VM_ARITH_STEP_CMP;
        }
      }
      fallingSteps += ((e.kind >= VMK_G_STEP_CMP_JUMP && e.kind < VMK_L_STEP_CMP_JUMP + 6) ||
                       (e.kind >= VMK_G_STEP_G_CMP_JUMP && e.kind < VMK_L_STEP_L_CMP_JUMP + 6) ||
                       (e.kind >= VMK_L_STEP_G_CMP_JUMP && e.kind < VMK_L_STEP_G_CMP_JUMP + 6)) &&
                      e.next == int32_t(&e - decoded->program->decoded->ops.data()) + 8;
    }
    gAreas.free(single);
    gAreas.free(decoded);
    gAreas.free(decodedSingle);
    if (HasFailure()) break;
  }
  // The programs reach every end: runs that fault, that stop, that use up the step limit, and
  // they run through fused entries.
  EXPECT_GT(faulted, kSlice / 10);
  EXPECT_GT(stopped, kSlice / 50);
  EXPECT_GT(kSlice - faulted - stopped, kSlice / 50);
  EXPECT_GT(fused, kSlice);
  if (GetParam() >= kSlices + kFunctionSlices + kCallSlices) {
    EXPECT_GT(conditions, kSlice / 40);
  }
  if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices) {
    EXPECT_GT(steppedConditions, kSlice / 40);
    EXPECT_GT(storeRuns, kSlice / 40);
    EXPECT_GT(ladders, kSlice / 40);
  }
  // The slice of joined values draws the natives' fragment among the most others: fewer of them.
  if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices) {
    EXPECT_GT(nativeCalls, GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices +
                                             kNativeSlices + kBitSlices + kNearMatrixSlices
                               ? kSlice / 20
                               : kSlice / 10);
  }
  if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices + kBitSlices +
                        kNearMatrixSlices) {
    EXPECT_GT(joinedValues, kSlice / 10);
    EXPECT_GT(joinedReturns, kSlice / 10);
    EXPECT_GT(negatedJoins, kSlice / 10);
    EXPECT_GT(bitElements, kSlice / 10);
    EXPECT_GT(fallingSteps, kSlice / 20);
  }
  if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices + kBitSlices +
                        kNearMatrixSlices + kJoinSlices) {
    EXPECT_GT(flagConditions, kSlice / 2);
  }
  if (GetParam() == kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices + kBitSlices +
                        kNearMatrixSlices + kJoinSlices + kFlagSlices) {
    EXPECT_GT(sumKeeps, kSlice / 2);
    EXPECT_GT(sumKeepLoops, kSlice / 10);
  }
  if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices + kBitSlices +
                        kNearMatrixSlices + kJoinSlices + kFlagSlices + kSumKeepSlices) {
    EXPECT_GT(arithRuns, kSlice / 4);
    EXPECT_GT(arithElements, kSlice / 40);
    EXPECT_GT(arithSteps, kSlice / 40);
  }
  if (GetParam() >= kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices + kBitSlices +
                        kNearMatrixSlices + kJoinSlices + kFlagSlices + kSumKeepSlices + kArithSlices) {
    EXPECT_GT(flagTrees, kSlice);
  }
  if (GetParam() == kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices) {
    EXPECT_GT(computedIndices, kSlice);
    EXPECT_GT(negations, kSlice / 2);
    EXPECT_GT(bitTests, kSlice / 5);
  }
  if (GetParam() == kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices + kNativeSlices + kBitSlices) {
    EXPECT_GT(nearMatrices, kSlice / 2);
  }
  if (GetParam() >= kSlices + kFunctionSlices) {
    EXPECT_GT(calls, kSlice / 20);
    EXPECT_GT(returns, kSlice / 20);
    EXPECT_GT(joined, kSlice / 20);
    EXPECT_GT(matrices, kSlice / 20);
    EXPECT_GT(boundLoops, kSlice / 40);
    EXPECT_GT(secondForms, kSlice / 5);
    EXPECT_GT(localStores, kSlice / 20);
    return;
  }
  EXPECT_GT(lateFused, kSlice / 2);
  EXPECT_GT(loopSteps, kSlice / 20);
  EXPECT_GT(divisions, kSlice / 20);
  EXPECT_GT(copies, kSlice / 20);
  EXPECT_GT(elementBranches, kSlice / 40);
  EXPECT_GT(globalSteps, kSlice / 40);
  EXPECT_GT(globalConstants, kSlice / 40);
  EXPECT_GT(elements, kSlice / 40);
  EXPECT_GT(branches, kSlice / 40);
  EXPECT_GT(updates, kSlice / 40);
  EXPECT_GT(addresses, kSlice / 40);
  EXPECT_GT(addressCalls, kSlice / 40);
  if (GetParam() >= kSlices) {
    EXPECT_GT(localForms, kSlice / 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Slices, VmDecodedRandom,
                         ::testing::Range(0, kSlices + kFunctionSlices + kCallSlices + kConditionSlices + kRunSlices +
                                                 kNativeSlices + kBitSlices + kNearMatrixSlices + kJoinSlices +
                                                 kFlagSlices + kSumKeepSlices + kArithSlices + kTreeSlices));

// Offsets that no start reached (here a function linked after the install and its return
// point) are decoded when first entered, once.
TEST(VmDecoded, DecodesLateEntriesOnce) {
  Code code;
  code.op(OP_PUSHB).u8(5).op(OP_CALL).u32(0).u8(4).op(OP_STOP);  // f(5), cdecl
  uint32_t body = code.pos();
  code.op(OP_ENTER_FUNC).u32(0).op(OP_PUSHB).u8(8).op(OP_LOAD_FP).op(OP_PUSHB).u8(1).op(OP_ADD).op(OP_LEAVE_FUNC);
  ScenarioProcessor* p = MakeInstalled(code.done(), {u"f"});
  FunctionTable_Link(p->memory->functions, u"f", CALL_SCRIPT, nullptr, body);
  VMCode* decoded = p->program->decoded;
  ASSERT_NE(decoded, nullptr);
  EXPECT_GE(decoded->at[0], 0);
  EXPECT_LT(decoded->at[body], 0);  // linked after the install: not a start then
  EXPECT_LT(decoded->at[8], 0);     // the return point after the count byte
  ScenarioProcessor_Jump(p, u"main");
  ScenarioProcessor_Run(p);
  EXPECT_FALSE(p->registers.flags & VM_FAULTED);
  EXPECT_EQ(Top(p), 6);
  EXPECT_GE(decoded->at[body], 0);
  EXPECT_GE(decoded->at[8], 0);
  EXPECT_LT(decoded->at[7], 0);     // the count byte is no instruction start
  size_t entries = decoded->ops.size();
  ScenarioProcessor_Jump(p, u"main");
  ScenarioProcessor_Run(p);
  EXPECT_EQ(decoded->ops.size(), entries);
  EXPECT_EQ(Top(p), 6);
  ScenarioProcessor_Free(p);

  // Linked before the install, the function and the return point its LEAVE_FUNC uses (past
  // the count byte) are decoded then; the count byte is still no start.
  Program* program = Program_New(0, 0, 0);
  program->code = code.done();
  program->codeSize = int32_t(program->code.size());
  Program_AddLabel(program, u"main", 0);
  FunctionTable* functions = FunctionTable_New();
  FunctionTable_Add(functions, u"f");
  FunctionTable_Link(functions, u"f", CALL_SCRIPT, nullptr, body);
  p = ScenarioProcessor_New(0);
  ScenarioProcessor_Install(p, program, Scope_New(nullptr), functions);
  EXPECT_GE(p->program->decoded->at[body], 0);
  EXPECT_GE(p->program->decoded->at[8], 0);
  EXPECT_LT(p->program->decoded->at[7], 0);
  ScenarioProcessor_Free(p);
}

// Pops the decoder proved covered run unchecked; an IP entered from outside with less on the
// stack than the proof counts on runs the bytes, and faults as they do.
TEST(VmDecoded, ProofsHoldOnlyWhereTheStackDoes) {
  std::vector<uint8_t> code = {OP_PUSHB, 1, OP_PUSHB, 2, OP_ADD, OP_STOP};
  for (bool installed : {false, true}) {
    ScenarioProcessor* p = MakeProcessor(code, {}, nullptr, {{u"main", 0}, {u"add", 4}}, u"", installed);
    if (installed) {
      const VMCode* decoded = p->program->decoded;
      EXPECT_EQ(decoded->ops[size_t(decoded->at[4])].kind, int(VMK_PROVEN) + int(OP_ADD));
    }
    ScenarioProcessor_Jump(p, u"main");
    ScenarioProcessor_Run(p);
    EXPECT_EQ(Top(p), 3);
    LogCapture log;
    ScenarioProcessor_Jump(p, u"add");  // the ADD with an empty stack
    EXPECT_EQ(VM_Run(&p->registers), 1u);
    EXPECT_TRUE(p->registers.flags & VM_FAULTED) << installed;
    EXPECT_EQ(p->registers.ip, 5);
    EXPECT_TRUE(log.contains(u"! VM halted: stack underflow (IP 00000004 SP 00001000 FP 00001000)")) << installed;
    ScenarioProcessor_Free(p);
  }
}

// Runs bytes from `main` by single steps and decoded (where the entry at `start` must be of
// `kind`), and expects the same registers, stack cells and report of both; `also` looks at the
// decoded run before it goes. Whether the decoded run faulted comes back.
bool ExpectBytesAlike(const std::vector<uint8_t>& bytes, uint32_t start, unsigned kind,
                      const std::function<void(ScenarioProcessor*)>& also = {}) {
  ScenarioProcessor* ran[2];
  std::u16string reports[2];
  for (bool installed : {false, true}) {
    ScenarioProcessor* p = MakeProcessor(bytes, {}, nullptr, {{u"main", 0}}, u"", installed);
    if (installed) {
      const VMCode* decoded = p->program->decoded;
      EXPECT_EQ(decoded->ops[size_t(decoded->at[start])].kind, int(kind));
    }
    LogCapture log;
    ScenarioProcessor_Jump(p, u"main");
    ScenarioProcessor_Run(p);
    reports[installed] = log.text();
    ran[installed] = p;
  }
  EXPECT_EQ(ran[1]->registers.flags, ran[0]->registers.flags);
  EXPECT_EQ(ran[1]->registers.sp, ran[0]->registers.sp);
  EXPECT_EQ(ran[1]->registers.fp, ran[0]->registers.fp);
  EXPECT_EQ(ran[1]->registers.ip, ran[0]->registers.ip);
  EXPECT_EQ(reports[1], reports[0]);
  EXPECT_EQ(memcmp(ran[1]->memory->area.get(), ran[0]->memory->area.get(), VM_STACK_SIZE + 256), 0);
  bool faulted = ran[1]->registers.flags & VM_FAULTED;
  if (also) also(ran[1]);
  for (ScenarioProcessor* p : ran) ScenarioProcessor_Free(p);
  return faulted;
}

// The same, where the entry stores an element into the local at s: the store faulting for an
// offset past the stack, and the element's 77 in that local else.
void ExpectElementIntoALocalAlike(const std::vector<uint8_t>& bytes, uint32_t start, VMKind kind, int32_t s) {
  bool faulted = ExpectBytesAlike(bytes, start, unsigned(kind),
                                  [s](ScenarioProcessor* p) { EXPECT_EQ(Cell(p, 4096 + s), s > 0 ? 0 : 77); });
  EXPECT_EQ(faulted, s > 0);
}

// A matrix element read into a local, the element's place held in two locals of the frame:
// into a local inside the stack, and into offsets past it, where the store faults after the
// element's load, as the bytes do (the same registers, stack cells and report).
TEST(VmDecoded, MatrixElementIntoALocalPastTheStack) {
  for (int32_t s : {-12, 4, 8}) {
    SCOPED_TRACE(s);
    Code code;
    code.push(77).push(4224).op(OP_STORE).op(OP_POP);  // the element m[1][2] at 4200 + 1 * 16 + 2 * 4
    code.push(1).push(2).push(0);                     // the locals at FP - 4 and FP - 8, and a cell
    uint32_t start = code.pos();
    code.push(-4).op(OP_LOAD_FP).push(16).op(OP_MUL).push(-8).op(OP_LOAD_FP).push(4).op(OP_MUL).op(OP_ADD);
    code.push(4200).op(OP_ADD).op(OP_LOAD).push(s).op(OP_STORE_FP).op(OP_POP).op(OP_STOP);
    ExpectElementIntoALocalAlike(code.done(), start, VMK_L_L_INDEX2_LSTORE, s);
  }
}

// The same with the element's indices locals plus and minus a constant, read into the local or
// added to the top into it: into a local inside the stack, and into offsets past it, where the
// store faults after the element's load (and the addition), as the bytes do.
TEST(VmDecoded, NearMatrixElementIntoALocalPastTheStack) {
  for (bool add : {false, true}) {
    for (int32_t s : {-12, 4, 8}) {
      SCOPED_TRACE(testing::Message() << "add " << add << ", local " << s);
      Code code;
      code.push(77).push(4224).op(OP_STORE).op(OP_POP);  // m[2][1] at 4188 + 2 * 16 + 1 * 4
      code.push(1).push(2).push(0);                     // the locals at FP - 4 and FP - 8, and the top
      uint32_t start = code.pos();
      code.push(-4).op(OP_LOAD_FP).push(1).op(OP_ADD).push(16).op(OP_MUL);
      code.push(-8).op(OP_LOAD_FP).push(1).op(OP_SUB).push(4).op(OP_MUL).op(OP_ADD);
      code.push(4188).op(OP_ADD).op(OP_LOAD);
      if (add) code.op(OP_ADD);
      code.push(s).op(OP_STORE_FP).op(OP_POP).op(OP_STOP);
      ExpectElementIntoALocalAlike(code.done(), start, add ? VMK_L_K_INDEX2_ADD_LSTORE : VMK_L_K_INDEX2_LSTORE, s);
    }
  }
}


// A global worked out from a global and three constants and stored: into a global past the
// stack, into the cells below SP the sequence leaves (h's, written by the store after it, and the
// value's), past the data area (a fault); read from the cell its own push writes and from past
// the data area; and divisors -1 and 0. Each leaves the registers, cells and report the bytes
// leave.
TEST(VmDecoded, GlobalsWorkedOutFromAGlobalLandWhereTheBytesPutThem) {
  struct Case {
    int32_t g, m, h;
    bool faults;
  };
  const Case cases[] = {
      {4100, 7, 4104, false},
      {4100, 7, 4088, false},
      {4100, -7, 4092, false},
      {4100, 7, int32_t(PROCESSOR_MEMORY_SIZE) - 3, true},
      {4092, 7, 4104, false},
      {int32_t(PROCESSOR_MEMORY_SIZE) - 3, 7, 4104, true},
      {4100, -1, 4104, false},
      {4100, 0, 4104, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "g " << c.g << ", m " << c.m << ", h " << c.h);
    Code code;
    code.push(-40000).push(c.g).op(OP_STORE).op(OP_POP);
    uint32_t start = code.pos();
    code.push(c.g).op(OP_LOAD).push(1103).op(OP_MUL).push(12345).op(OP_ADD).push(c.m).op(OP_MOD).push(c.h);
    code.op(OP_STORE).op(OP_POP).op(OP_STOP);
    unsigned kind = c.m == 0 || c.m == -1 ? unsigned(VMK_G_K_BINARY + 2) : unsigned(VMK_G_K_K_DIVMOD_GSTORE);
    EXPECT_EQ(ExpectBytesAlike(code.done(), start, kind), c.faults);
  }
}

// The same of every shape of operations: each pair in its order (the second applied to the
// first's result), wrapping where it overflows, a division and a remainder of negative values,
// and the global stored into the one it was read from. Each leaves the value the bytes leave.
TEST(VmDecoded, GlobalWorkedOutByTwoOperationsTakesThemInOrder) {
  struct Case {
    uint8_t op, op2;
    int32_t x, k, j, m;
    uint8_t divmod;
    int32_t h;
  };
  const Case cases[] = {
      {OP_MUL, OP_ADD, 11, 1103, 12345, 65536, OP_MOD, 4104},
      {OP_SUB, OP_MUL, 11, 3, 7, 5, OP_MOD, 4104},
      {OP_MUL, OP_SUB, 11, 3, 7, 5, OP_DIV, 4100},
      {OP_MUL, OP_ADD, INT32_MAX, 3, INT32_MAX, 1000, OP_MOD, 4104},
      {OP_XOR, OP_LSHIFT, -77, 5, 33, 9, OP_DIV, 4104},
      {OP_RSHIFT, OP_AND, -77, 2, 0xFF0F, -3, OP_MOD, 4104},
      {OP_OR, OP_LT, -77, 4, 0, 2, OP_DIV, 4104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ops " << int(c.op) << " " << int(c.op2) << ", x " << c.x);
    Code code;
    code.push(c.x).push(4100).op(OP_STORE).op(OP_POP);
    uint32_t start = code.pos();
    code.push(4100).op(OP_LOAD).push(c.k).op(c.op).push(c.j).op(c.op2).push(c.m).op(c.divmod).push(c.h);
    code.op(OP_STORE).op(OP_POP).op(OP_STOP);
    EXPECT_FALSE(ExpectBytesAlike(code.done(), start, VMK_G_K_K_DIVMOD_GSTORE));
  }
}

// A global stored from two globals each worked out with a constant (`t = t + 40 + round % 3`):
// into a global past the stack, into each of the three cells below SP the sequence leaves, past
// the data area (a fault); read from a cell inside the stack (the second term from the cell its
// own push wrote) and from past the data area (a fault); with divisors 0 and -1 (not run as one
// entry); and in a frame that leaves two cells below SP, where the third push
// overflows, and three, where it fits. Each leaves the registers, cells and report the bytes leave.
TEST(VmDecoded, GlobalsJoinedFromTwoTermsLandWhereTheBytesPutThem) {
  struct Case {
    int32_t g, h, d, m;
    int room;  // cells below SP left by a frame made first; -1 none (SP at 4096)
    bool faults;
  };
  const int32_t kPast = int32_t(PROCESSOR_MEMORY_SIZE) - 3;
  const Case cases[] = {
      {4100, 4104, 4108, 3, -1, false},  {4100, 4104, 4092, 3, -1, false}, {4100, 4104, 4088, 3, -1, false},
      {4100, 4104, 4084, 3, -1, false},  {4100, 4104, kPast, 3, -1, true}, {4092, 4104, 4108, 3, -1, false},
      {4100, 4088, 4108, 3, -1, false},  {4100, kPast, 4108, 3, -1, true}, {kPast, 4104, 4108, 3, -1, true},
      {4100, 4104, 4108, 0, -1, false},  {4100, 4104, 4108, -1, -1, false}, {4100, 4104, 4108, 3, 2, true},
      {4100, 4104, 4108, 3, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "g " << c.g << ", h " << c.h << ", d " << c.d << ", m " << c.m << ", room "
                                    << c.room);
    Code code;
    code.push(-40000).push(4100).op(OP_STORE).op(OP_POP).push(77).push(4104).op(OP_STORE).op(OP_POP);
    if (c.room >= 0) code.op(OP_ENTER_FUNC).u32(uint32_t(4092 - 4 * c.room));
    uint32_t start = code.pos();
    code.push(c.g).op(OP_LOAD).push(40).op(OP_ADD).push(c.h).op(OP_LOAD).push(c.m).op(OP_MOD).op(OP_ADD);
    code.push(c.d).op(OP_STORE).op(OP_POP).op(OP_STOP);
    unsigned kind = c.m == 0 || c.m == -1 ? unsigned(VMK_G_K_BINARY) : unsigned(VMK_G_K_G_K_GSTORE);
    EXPECT_EQ(ExpectBytesAlike(code.done(), start, kind), c.faults);
  }
}

// The same of every shape of operations: the first term's operation, the second's (an operation,
// a division or a remainder) and the join each in its place, wrapping where they overflow,
// divisions and remainders of negative values, and the global stored into one it read. Each
// leaves the value the bytes leave.
TEST(VmDecoded, GlobalsJoinedFromTwoTermsTakeTheirOperationsInOrder) {
  struct Case {
    uint8_t op, op3, op2;
    int32_t x, k, y, m;
    int32_t d;
  };
  const Case cases[] = {
      {OP_ADD, OP_MOD, OP_ADD, 1000, 40, 7, 3, 4108},
      {OP_ADD, OP_MOD, OP_ADD, INT32_MAX, 40, -77, 5, 4108},
      {OP_ADD, OP_MOD, OP_ADD, INT32_MAX - 40, 40, 8, 5, 4100},
      {OP_SUB, OP_DIV, OP_MUL, 11, 3, -77, 5, 4108},
      {OP_MUL, OP_MOD, OP_SUB, INT32_MAX, 3, -77, 5, 4100},
      {OP_ADD, OP_SUB, OP_ADD, INT32_MAX, 1, 2, 3, 4104},
      {OP_LSHIFT, OP_RSHIFT, OP_XOR, -77, 33, -1024, 3, 4108},
      {OP_AND, OP_OR, OP_LT, 0xFF0F, 0xF0, 6, 9, 4108},
      {OP_GE, OP_NE, OP_RSHIFT, 7, 7, 5, 5, 4108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ops " << int(c.op) << " " << int(c.op3) << " " << int(c.op2));
    Code code;
    code.push(c.x).push(4100).op(OP_STORE).op(OP_POP).push(c.y).push(4104).op(OP_STORE).op(OP_POP);
    uint32_t start = code.pos();
    code.push(4100).op(OP_LOAD).push(c.k).op(c.op).push(4104).op(OP_LOAD).push(c.m).op(c.op3).op(c.op2);
    code.push(c.d).op(OP_STORE).op(OP_POP).op(OP_STOP);
    EXPECT_FALSE(ExpectBytesAlike(code.done(), start, VMK_G_K_G_K_GSTORE, [&](ScenarioProcessor* p) {
      // The value stored, worked out here as the operations define it.
      auto apply = [](uint8_t op, int32_t a, int32_t b) -> int32_t {
        switch (op) {
          case OP_ADD: return int32_t(uint32_t(a) + uint32_t(b));
          case OP_SUB: return int32_t(uint32_t(a) - uint32_t(b));
          case OP_MUL: return int32_t(uint32_t(a) * uint32_t(b));
          case OP_DIV: return a / b;
          case OP_MOD: return a % b;
          case OP_AND: return a & b;
          case OP_OR: return a | b;
          case OP_XOR: return a ^ b;
          case OP_LT: return a < b;
          case OP_GE: return a >= b;
          case OP_NE: return a != b;
          case OP_LSHIFT: return int32_t(uint32_t(a) << (b & 31));
          default: return a >> (b & 31);
        }
      };
      EXPECT_EQ(Cell(p, c.d), apply(c.op2, apply(c.op, c.x, c.k), apply(c.op3, c.y, c.m)));
    }));
  }
}

// A local copied and the loop's joined condition of locals after it (the copy's JUMP landing on
// it), and a comparison with a constant joined to the cell below and branched on, each run where
// the stack has one cell fewer than its pushes take and where it has just enough: the first
// faults at the push that finds no room, as the bytes do, and each leaves the registers and
// cells the bytes leave, the branch taken or not.
TEST(VmDecoded, JoinedConditionsCheckTheirRoomUpFront) {
  auto jumpTo = [](Code& code, uint32_t at, uint32_t target) { memcpy(code.bytes.data() + at + 1, &target, 4); };
  for (int32_t local : {0, 7}) {
    for (int room : {2, 3}) {
      SCOPED_TRACE(testing::Message() << "copy, room " << room << ", local " << local);
      Code code;
      code.op(OP_ENTER_FUNC).u32(uint32_t(4092 - 4 * room));  // two locals (FP - 4, FP - 8), `room` cells below SP
      code.push(local).push(-8).op(OP_STORE_FP).op(OP_POP);
      uint32_t start = code.pos();
      code.push(-8).op(OP_LOAD_FP).push(-4).op(OP_STORE_FP).op(OP_POP);
      uint32_t jump = code.pos();
      code.op(OP_JUMP).u32(0);
      jumpTo(code, jump, code.pos());
      code.push(-4).op(OP_LOAD_FP).push(1).op(OP_LT).push(-8).op(OP_LOAD_FP).push(6).op(OP_LT).op(OP_LAND);
      uint32_t branch = code.pos();
      code.op(OP_TJUMP).u32(0).op(OP_STOP);
      jumpTo(code, branch, code.pos());
      code.op(OP_PUSHB).u8(9).op(OP_STOP);
      std::vector<uint8_t> bytes = code.done();
      // The store of `local` runs first, with the room it takes.
      EXPECT_EQ(ExpectBytesAlike(bytes, start, VMK_L_COPY_COND_JUMP), room < 3);
    }
  }
  for (int32_t second : {2, 3}) {
    for (int room : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "comparison, room " << room << ", top " << second);
      Code code;
      code.op(OP_ENTER_FUNC).u32(uint32_t(4092 - 8 - 4 * room));  // the two cells joined and `room` below them
      code.op(OP_PUSHB).u8(1).op(OP_PUSHB).u8(uint32_t(second - 1)).op(OP_INC);
      uint32_t start = code.pos();
      code.push(2).op(OP_EQ).op(OP_LAND);
      uint32_t branch = code.pos();
      code.op(OP_FJUMP).u32(0).op(OP_PUSHB).u8(8).op(OP_STOP);
      jumpTo(code, branch, code.pos());
      code.op(OP_STOP);
      EXPECT_EQ(ExpectBytesAlike(code.done(), start, VMK_K_CMP_LOGIC_JUMP + 4), room < 1);
    }
  }
}

// A return kept for its return address, then a return there from a function that popped its
// frame's cells (SP past the stack's last cell): that return faults as the bytes' does, where
// returns that pushed their values (K_LEAVE) went first.
TEST(VmDecoded, KeptReturnWithAnEmptyStackFaults) {
  Code code;
  // f: returns 5 while g < 2; then pops the saved FP and the return address and returns with
  // nothing on the stack. The caller counts g up and calls again.
  code.op(OP_ENTER_FUNC).u32(0).push(4096).op(OP_LOAD).push(2).op(OP_LT).op(OP_TJUMP).u32(0);
  uint32_t jump = code.pos() - 4;
  code.op(OP_POP).op(OP_POP).op(OP_LEAVE_FUNC);
  uint32_t normal = code.pos();
  code.push(5).op(OP_LEAVE_FUNC);
  uint32_t main = code.pos();
  code.op(OP_CALL).u32(0).u8(0).op(OP_POP);
  code.push(4096).op(OP_LOAD).push(1).op(OP_ADD).push(4096).op(OP_STORE).op(OP_POP).op(OP_JUMP).u32(main);
  std::vector<uint8_t> bytes = code.done();
  memcpy(bytes.data() + jump, &normal, 4);
  std::u16string reports[2];
  for (bool installed : {false, true}) {
    ScenarioProcessor* p = MakeProcessor(bytes, {u"f"}, nullptr, {{u"main", int32_t(main)}}, u"", installed);
    FunctionTable_Link(p->memory->functions, u"f", CALL_SCRIPT, nullptr, 0);
    LogCapture log;
    ScenarioProcessor_Jump(p, u"main");
    EXPECT_EQ(VM_Run(&p->registers, 200), 46u) << installed;
    EXPECT_TRUE(p->registers.flags & VM_FAULTED) << installed;
    EXPECT_EQ(Cell(p, 4096), 2) << installed;
    reports[installed] = log.text();
    ScenarioProcessor_Free(p);
  }
  EXPECT_EQ(reports[1], reports[0]);
  EXPECT_NE(reports[0].find(u"stack underflow"), std::u16string::npos);
}

// A function that only stores constants (two cells) called three times with its result dropped,
// the return popping an argument or none: with the argument pushed each time, with none pushed
// and none popped, and with the argument pushed the first two times only: the third return then
// pops past the stack's end, and the run faults where the bytes do, having written what they
// write.
TEST(VmDecoded, StoresCallPoppingPastTheStackFaultsAsTheBytesDo) {
  struct StoresCase {
    int32_t pushes;  // the calls with the argument pushed, the first ones
    uint32_t count;
    bool faults;
  };
  for (const StoresCase& c : {StoresCase{3, 4, false}, StoresCase{0, 0, false}, StoresCase{2, 4, true}}) {
    SCOPED_TRACE(testing::Message() << c.pushes << " " << c.count);
    Code code;
    code.op(OP_ENTER_FUNC).u32(0);
    code.push(7).push(4100).push(0).op(OP_ADD).op(OP_STORE).op(OP_POP);
    code.push(-9).push(4100).push(4).op(OP_ADD).op(OP_STORE).op(OP_POP);
    code.push(5).op(OP_LEAVE_FUNC);
    uint32_t main = code.pos();
    code.push(4096).op(OP_LOAD).push(c.pushes).op(OP_LT).op(OP_FJUMP).u32(0);
    uint32_t jump = code.pos() - 4;
    code.push(3);
    uint32_t call = code.pos();
    code.op(OP_CALL).u32(0).u8(c.count).op(OP_POP);
    code.push(4096).op(OP_LOAD).push(1).op(OP_ADD).push(4096).op(OP_STORE).op(OP_POP);
    code.push(4096).op(OP_LOAD).push(3).op(OP_LT).op(OP_TJUMP).u32(main).op(OP_STOP);
    std::vector<uint8_t> bytes = code.done();
    memcpy(bytes.data() + jump, &call, 4);
    uint64_t steps[2];
    RegisterBlock registers[2];
    std::vector<uint8_t> areas[2];
    std::u16string reports[2];
    for (bool installed : {false, true}) {
      ScenarioProcessor* p = MakeProcessor(bytes, {u"f"}, nullptr, {{u"main", int32_t(main)}}, u"", installed);
      FunctionTable_Link(p->memory->functions, u"f", CALL_SCRIPT, nullptr, 0);
      LogCapture log;
      ScenarioProcessor_Jump(p, u"main");
      steps[installed] = VM_Run(&p->registers, 1000);
      registers[installed] = p->registers;
      areas[installed].assign(p->memory->area.get(), p->memory->area.get() + PROCESSOR_MEMORY_SIZE);
      reports[installed] = log.text();
      if (installed) {
        const VMCode* decoded = p->program->decoded;
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->ops[size_t(decoded->at[call])].kind, int(VMK_STORES_CALL));
      }
      ScenarioProcessor_Free(p);
    }
    EXPECT_EQ(steps[1], steps[0]);
    EXPECT_EQ(registers[1].ip, registers[0].ip);
    EXPECT_EQ(registers[1].sp, registers[0].sp);
    EXPECT_EQ(registers[1].fp, registers[0].fp);
    EXPECT_EQ(registers[1].flags, registers[0].flags);
    EXPECT_TRUE(areas[1] == areas[0]);
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(bool(registers[0].flags & VM_FAULTED), c.faults);
    int32_t cells[2];
    memcpy(cells, areas[0].data() + 4100, 8);
    EXPECT_EQ(cells[0], 7);
    EXPECT_EQ(cells[1], -9);
  }
}

// An element counted up whose store takes another element than its load (another index, scale
// or base, as bytes may have it), and one whose store takes the same: each run three times, the
// element stored is the store's own, with the cells below SP the bytes leave.
TEST(VmDecoded, ElementCountedUpStoresIntoTheStoresElement) {
  struct StepCase {
    int32_t index, scale, base;  // the store's
  };
  for (const StepCase& c : {StepCase{4096, 4, 4200}, StepCase{4100, 4, 4200}, StepCase{4096, 8, 4200},
                            StepCase{4096, 4, 4204}}) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.scale << " " << c.base);
    Code code;
    code.push(2).push(4096).op(OP_STORE).op(OP_POP).push(5).push(4100).op(OP_STORE).op(OP_POP);
    uint32_t main = code.pos();
    uint32_t step = code.pos();
    code.push(4096).op(OP_LOAD).push(4).op(OP_MUL).push(4200).op(OP_ADD).op(OP_LOAD).op(OP_PUSHC).op(OP_INC);
    code.push(c.index).op(OP_LOAD).push(c.scale).op(OP_MUL).push(c.base).op(OP_ADD).op(OP_STORE).op(OP_POP).op(OP_POP);
    code.push(4104).op(OP_LOAD).push(1).op(OP_ADD).push(4104).op(OP_STORE).op(OP_POP);
    code.push(4104).op(OP_LOAD).push(3).op(OP_LT).op(OP_TJUMP).u32(main).op(OP_STOP);
    std::vector<uint8_t> bytes = code.done();
    uint64_t steps[2];
    RegisterBlock registers[2];
    std::vector<uint8_t> areas[2];
    for (bool installed : {false, true}) {
      ScenarioProcessor* p = MakeProcessor(bytes, {}, nullptr, {{u"main", 0}}, u"", installed);
      ScenarioProcessor_Jump(p, u"main");
      steps[installed] = VM_Run(&p->registers, 1000);
      registers[installed] = p->registers;
      areas[installed].assign(p->memory->area.get(), p->memory->area.get() + PROCESSOR_MEMORY_SIZE);
      if (installed) {
        const VMCode* decoded = p->program->decoded;
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->ops[size_t(decoded->at[step])].kind, int(VMK_INDEX_STEP));
      }
      ScenarioProcessor_Free(p);
    }
    EXPECT_EQ(steps[1], steps[0]);
    EXPECT_EQ(registers[1].ip, registers[0].ip);
    EXPECT_EQ(registers[1].sp, registers[0].sp);
    EXPECT_EQ(registers[1].flags, registers[0].flags);
    EXPECT_FALSE(registers[0].flags & VM_FAULTED);
    EXPECT_TRUE(areas[1] == areas[0]);
  }
}

// A return its LEAVE entry kept (two calls returned through it), then a third through the
// same entry and call at the stack's edge: the caller pushed no argument, so the value's cell
// lies past the stack; or the callee popped its frame and the argument, so SP lies past the
// stack. The return faults as the bytes' does, at the same step.
TEST(VmDecoded, ReturnKeptByItsEntryFaultsAtTheStackEdges) {
  struct EdgeCase {
    const char* name;
    bool bareCall;       // the third call without its argument
    bool popsItsFrame;   // the third return after popping the saved FP, the return address and the argument
  };
  const EdgeCase cases[] = {
      {"the value's cell past the stack", true, false},
      {"SP past the stack", false, true},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Code code;
    // main: g counts the calls (the global at 4096); f(9) with the count byte 4, its value popped.
    uint32_t top = code.pos();
    code.push(4096).op(OP_LOAD).op(OP_PUSHB).u8(2).op(OP_EQ).op(OP_TJUMP).u32(0);
    uint32_t toBare = code.pos() - 4;
    code.op(OP_PUSHB).u8(9);
    uint32_t bare = code.pos();
    code.op(OP_CALL).u32(0).u8(4).op(OP_POP);
    code.push(4096).op(OP_LOAD).op(OP_PUSHB).u8(1).op(OP_ADD).push(4096).op(OP_STORE).op(OP_POP);
    code.op(OP_JUMP).u32(top);
    // f: returns 5, or at g == 2 pops three cells first.
    uint32_t f = code.pos();
    code.op(OP_ENTER_FUNC).u32(0).push(4096).op(OP_LOAD).op(OP_PUSHB).u8(2).op(OP_EQ).op(OP_TJUMP).u32(0);
    uint32_t toPops = code.pos() - 4;
    code.op(OP_PUSHB).u8(5).op(OP_JUMP).u32(0);
    uint32_t toLeave = code.pos() - 4;
    uint32_t pops = code.pos();
    code.op(OP_POP).op(OP_POP).op(OP_POP);
    uint32_t leave = code.pos();
    code.op(OP_LEAVE_FUNC);
    std::vector<uint8_t> bytes = code.done();
    uint32_t bareTarget = c.bareCall ? bare : bare - 2;  // else onto the argument's push
    uint32_t popsTarget = c.popsItsFrame ? pops : toLeave - 3;  // else onto the value's push
    memcpy(bytes.data() + toBare, &bareTarget, 4);
    memcpy(bytes.data() + toPops, &popsTarget, 4);
    memcpy(bytes.data() + toLeave, &leave, 4);
    struct End {
      uint64_t steps;
      RegisterBlock registers;
      std::u16string report;
    } ends[2];
    for (bool installed : {false, true}) {
      ScenarioProcessor* p = MakeProcessor(bytes, {u"f"}, nullptr, {{u"main", 0}}, u"", installed);
      ASSERT_EQ(p->registers.decoded != nullptr, installed);
      FunctionTable_Link(p->memory->functions, u"f", CALL_SCRIPT, nullptr, f);
      LogCapture log;
      ScenarioProcessor_Jump(p, u"main");
      ends[installed].steps = VM_Run(&p->registers, 500);
      ends[installed].registers = p->registers;
      ends[installed].report = log.text();
      EXPECT_TRUE(p->registers.flags & VM_FAULTED) << installed;
      EXPECT_EQ(Cell(p, 4096), 2) << installed;
      ScenarioProcessor_Free(p);
    }
    EXPECT_EQ(ends[1].steps, ends[0].steps);
    EXPECT_EQ(ends[1].registers.ip, ends[0].registers.ip);
    EXPECT_EQ(ends[1].registers.sp, ends[0].registers.sp);
    EXPECT_EQ(ends[1].registers.fp, ends[0].registers.fp);
    EXPECT_EQ(ends[1].report, ends[0].report);
    EXPECT_NE(ends[0].report.find(u"stack underflow"), std::u16string::npos);
  }
}

// Byte code cannot write its own code: stores reach only the data area, and a script address
// has no code segment. Stores over the whole area and past it leave the code and its decoded
// form as they were.
TEST(VmDecoded, ProgramsCannotWriteTheirCode) {
  Code code;
  uint32_t top = code.pos();
  // for (a = 0; ; a += 4096) data[a] = 0x05050505 (STOP bytes): ends by faulting past the area.
  code.push(0x05050505).push(0).op(OP_LOAD).op(OP_STORE).op(OP_POP);
  code.push(0).op(OP_LOAD).push(4096).op(OP_ADD).push(0).op(OP_STORE).op(OP_POP);
  code.op(OP_JUMP).u32(top);
  std::vector<uint8_t> bytes = code.done();
  ScenarioProcessor* p = MakeInstalled(bytes);
  std::vector<VMInstr> before = p->program->decoded->ops;
  ScenarioProcessor_Jump(p, u"main");
  ScenarioProcessor_Run(p);
  EXPECT_TRUE(p->registers.flags & VM_FAULTED);
  EXPECT_EQ(p->program->code, bytes);
  ASSERT_EQ(p->program->decoded->ops.size(), before.size());
  EXPECT_EQ(memcmp(p->program->decoded->ops.data(), before.data(), before.size() * sizeof(VMInstr)), 0);
  uint32_t anyCode = ScriptAddr_Make(SEG_DATA, uint32_t(p->slot), PROCESSOR_MEMORY_SIZE);
  EXPECT_EQ(Script_Resolve(anyCode, 4, true), nullptr);  // past the data area: no other segment
  ScenarioProcessor_Free(p);
}

// A processor whose program's code was replaced after the install runs the new bytes, not the
// stale decoded form.
TEST(VmDecoded, StaleFormIsNotBound) {
  ScenarioProcessor* p = MakeInstalled({OP_PUSHB, 1, OP_STOP});
  p->program->code = {OP_PUSHB, 2, OP_PUSHB, 3, OP_ADD, OP_STOP};
  p->program->codeSize = 6;
  ScenarioProcessor_BindRegisters(p);
  EXPECT_EQ(p->registers.decoded, nullptr);
  ScenarioProcessor_Jump(p, u"main");
  ScenarioProcessor_Run(p);
  EXPECT_EQ(Top(p), 5);
  ScenarioProcessor_Free(p);
}

// A subroutine the host calls returns to the host, not to the IP the machine was at, even where
// a return there would find code: the byte at IP 0 reads as an argument count of 0 and the
// offsets after it start a label.
TEST(VmDecoded, HostCallReturnsToTheHost) {
  Code code;
  code.op(OP_JUMP).op(OP_STOP).op(OP_STOP).op(OP_STOP).op(OP_STOP);
  uint32_t cdecl = code.pos();
  code.op(OP_ENTER_FUNC).u32(0).op(OP_PUSHB).u8(42).op(OP_LEAVE_FUNC);
  uint32_t std = code.pos();
  code.op(OP_ENTER_FUNC).u32(4).op(OP_PUSHB).u8(7).op(OP_LEAVE_FUNC_STD).u8(0);
  ScenarioProcessor* p = MakeProcessor(code.done(), {}, nullptr, {{u"main", 0}, {u"next", 1}}, u"", true);
  ASSERT_NE(p->registers.decoded, nullptr);
  ScenarioProcessor_Jump(p, u"main");
  RegisterBlock before = p->registers;
  EXPECT_EQ(VM_Call(&p->registers, int32_t(cdecl)), 42);
  EXPECT_EQ(VM_Call(&p->registers, int32_t(std)), 7);
  EXPECT_EQ(p->registers.ip, before.ip);
  EXPECT_EQ(p->registers.sp, before.sp);
  EXPECT_EQ(p->registers.fp, before.fp);
  EXPECT_EQ(p->registers.flags, before.flags);
  ScenarioProcessor_Free(p);
}

// The same where the callee's return to that IP was kept by its LEAVE entry, from a call in
// the code: the host's call still returns to the host, cdecl and stdcall, and the call in the
// code still returns to its caller afterwards.
TEST(VmDecoded, HostCallReturnsToTheHostAfterAKeptReturn) {
  Code code;
  uint32_t cdeclCall = code.pos();
  code.op(OP_CALL).u32(0).u8(0);  // f(), its count byte at 5
  uint32_t stdCall = code.pos();
  code.op(OP_CALL).u32(1).op(OP_STOP);  // g(), returning to 11
  uint32_t f = code.pos();
  code.op(OP_ENTER_FUNC).u32(0).op(OP_PUSHB).u8(42).op(OP_LEAVE_FUNC);
  uint32_t g = code.pos();
  code.op(OP_ENTER_FUNC).u32(4).op(OP_PUSHB).u8(7).op(OP_LEAVE_FUNC_STD).u8(0);
  for (bool installed : {false, true}) {
    ScenarioProcessor* p = MakeProcessor(code.done(), {u"f", u"g"}, nullptr,
                                         {{u"main", 0}, {u"count", int32_t(cdeclCall + 5)}, {u"after", int32_t(stdCall + 5)}},
                                         u"", installed);
    ASSERT_EQ(p->registers.decoded != nullptr, installed);
    FunctionTable_Link(p->memory->functions, u"f", CALL_SCRIPT, nullptr, f);
    FunctionTable_Link(p->memory->functions, u"g", CALL_SCRIPT, nullptr, g);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ScenarioProcessor_Jump(p, u"main");
      EXPECT_EQ(VM_Run(&p->registers, 100), 9u) << installed;  // both calls and returns, then STOP
      EXPECT_FALSE(p->registers.flags & VM_FAULTED) << installed;
      EXPECT_EQ(p->registers.ip, int32_t(stdCall + 6)) << installed;
      EXPECT_EQ(Top(p), 7) << installed;
      for (const char16_t* at : {u"count", u"after"}) {
        ScenarioProcessor_Jump(p, at);
        RegisterBlock before = p->registers;
        EXPECT_EQ(VM_Call(&p->registers, int32_t(f)), 42) << installed;
        EXPECT_EQ(VM_Call(&p->registers, int32_t(g)), 7) << installed;
        EXPECT_EQ(p->registers.ip, before.ip) << installed;
        EXPECT_EQ(p->registers.sp, before.sp) << installed;
        EXPECT_EQ(p->registers.fp, before.fp) << installed;
        EXPECT_EQ(p->registers.flags, before.flags) << installed;
      }
    }
    ScenarioProcessor_Free(p);
  }
}

// Compiled functions through calls and returns with their arguments and values, comparisons
// joined by logical operations and elements of a matrix, with values at their edges (the most
// negative and positive numbers, negative and wrapping indices, a stack too small): each program
// runs on its decoded form and on its bytes; the result is the one worked out by hand, and a
// program that faults ends both runs with the same registers, steps and variable area. The
// decoded form holds the fused entries the case is about.
// A function with 1,000 locals (4,000 bytes of the stack's 4,096), called at a depth of calls.
std::u16string BigFrame(const std::u16string& depth) {
  std::u16string s = u"int result;\nint big(int n) {\n";
  for (int i = 0; i < 1000; ++i) s += u"  int a" + Text_FromUtf8(std::to_string(i)) + u";\n";
  s += u"  a999 = n;\n  return a999;\n}\n";
  s += u"int deep(int n) { int m; if (n == 0) return big(1); m = n - 1; return deep(m); }\n";
  return s + u"start: result = deep(" + depth + u");\n";
}

// Sources of shapes that run several statements' entries as one: rungs of comparisons of one
// variable with constants, constants stored one after the other, an element compared and the
// branch. Both tables below run them.
const char16_t kRungs[] = uR"(int at; int k; int result;
int rung(int x) {
  if (x == 0) return 1;
  else if (x < -5) return 2;
  else if (x >= 2147483647) return 3;
  else if (x != 7) { if (x > 3) return 4; else if (x <= 1) return 5; return 6; }
  return 7;
}
start:
  result = 0;
  for (k = -7; k < 10; k++) {
    at = k;
    if (k == 9) at = 2147483647;
    if (k == -7) at = -2147483647 - 1;
    if (at == 0) result = result * 3 + 1;
    else if (at == 1) result = result * 3 + 2;
    else if (at > 5) result = result + rung(at);
    else if (at <= -6) result = result - rung(at);
    else result = result + rung(at) * 2;
  }
)";
const char16_t kConstantStores[] = uR"(int a[4]; int b[3]; int result;
start:
  a[0] = 1; a[1] = 2; a[2] = 3; a[3] = 4; b[0] = 5; b[1] = 6; b[2] = 7;
  result = a[0] + a[1] * 2 + a[2] * 3 + a[3] * 4 + b[0] * 5 + b[1] * 6 + b[2] * 7;
)";
// The array lies first in the data area, right past the stack: a[-1] .. a[-3] are the cells
// below the stack top the stores write, and a[100000000] lies past the data area.
const char16_t kConstantStoresIntoTheStack[] = uR"(int a[4]; int result;
start:
  a[0] = 1; a[-1] = 2; a[1] = 3; a[-2] = 4; a[2] = 5; a[-3] = 6; a[3] = 7; a[-4] = 8; a[0] = 9;
  a[1] = 10; a[2] = 11; a[100000000] = 12; a[3] = 13;
)";
const char16_t kElementCompared[] = uR"(int v[6]; int idx; int g; int result;
int count(int lo, int w) {
  int i; int n;
  n = 0;
  for (i = lo; i < 6; i++) {
    if (v[i] < w) n = n + 1;
    if (v[i] >= g) n = n + 10;
    if (v[i] == 2147483647) n = n + 100;
  }
  return n;
}
start:
  v[0] = -2147483647 - 1; v[1] = -1; v[2] = 0; v[3] = 5; v[4] = 2147483647; v[5] = 5;
  g = 5; result = 0;
  for (idx = 0; idx < 6; idx++) {
    if (v[idx] > 0) result = result + 1;
    if (v[idx] <= g) result = result + 10;
    if (v[idx] != -1) result = result + 100;
  }
  result = result * 1000 + count(0, 1) + count(3, 6) * 10000;
)";
// v[-1] .. v[-3] are the cells below the stack top the comparison writes; v[100000000] lies past
// the data area.
const char16_t kElementComparedInTheStack[] = uR"(int v[2]; int idx; int result;
start:
  result = 0;
  for (idx = -4; idx < 2; idx++) if (v[idx] == 0) result = result * 2 + 1; else result = result * 2;
  for (idx = -4; idx < 2; idx++) if (v[idx] < result) result = result * 2 + 1; else result = result * 2;
  idx = 100000000; if (v[idx] == 0) result = 5;
)";

// Comparisons of locals and globals with constants joined all by and or all by or, branched on
// by if and by while, at the ends of an int, three to seven of them; two joined; label code.
const char16_t kConditions[] = uR"(int g; int h; int k; int result;
int classify(int a, int b) {
  int r;
  r = 0;
  if (a < 2147483647 && b > -2147483647 - 1 && a != 0) r = r + 1;
  if (a == -2147483647 - 1 || b == 2147483647 || a == 7 || b == -7) r = r + 2;
  if (a <= -2147483647 - 1 || a >= 2147483647) r = r + 4;
  if (g >= 0 && a < 5 && h <= 3) r = r + 8;
  if (a != 1 || b != 2 || g != 3 || h != 4 || a > 100 || b <= -100) r = r + 16;
  if (a > -5 && a < 5 && b >= -5 && b <= 5 && g > 0 && h > 0 && a != 3) r = r + 32;
  return r;
}
int count(int from) {
  int i; int n;
  i = from; n = 0;
  while (i < 20 && g > -1 && i != 11) { i = i + 3; n = n + 1; }
  return n;
}
start:
  result = 0;
  for (k = -3; k < 12; k++) {
    g = k % 4; h = k % 5;
    result = (result * 7 + classify(k, 9 - k * 2) + count(k) * 64) % 1000003;
    if (g == 0 || h == 0 || k >= 10) result = result + 1;
    if (g > 0 && h > 0 && k != 5) result = result + 3;
  }
  g = 3; h = 4;
  result = result + classify(1, 2) * 100 + classify(-2147483647 - 1, 2147483647) * 10000 + classify(2147483647, -2147483647 - 1) * 1000000;
)";
// Names of two, three, five and six words compared word by word, equal and told apart by one
// word at each place, by its lowest bit and by its sign bit.
const char16_t kWords[] = uR"(struct N2 { int w0; int w1; };
struct N3 { int w0; int w1; int w2; };
struct N5 { int w0; int w1; int w2; int w3; int w4; };
struct N6 { int w0; int w1; int w2; int w3; int w4; int w5; };
N2 a2[2]; N3 a3[2]; N5 a5[2]; N6 a6[2]; int key[6]; int p; int result;
int eq2(int i) { return a2[i].w0 == key[0] && a2[i].w1 == key[1]; }
int ne3(int i) { return a3[i].w0 != key[0] || a3[i].w1 != key[1] || a3[i].w2 != key[2]; }
int eq5(int i) { return a5[i].w0 == key[0] && a5[i].w1 == key[1] && a5[i].w2 == key[2] && a5[i].w3 == key[3] && a5[i].w4 == key[4]; }
int ne6(int i) {
  if (a6[i].w0 != key[0] || a6[i].w1 != key[1] || a6[i].w2 != key[2] || a6[i].w3 != key[3] || a6[i].w4 != key[4] ||
      a6[i].w5 != key[5])
    return 1;
  return 0;
}
int all(int i) { return eq2(i) + ne3(i) * 2 + eq5(i) * 4 + ne6(i) * 8; }
void same(int i) {
  a2[i].w0 = key[0]; a2[i].w1 = key[1];
  a3[i].w0 = key[0]; a3[i].w1 = key[1]; a3[i].w2 = key[2];
  a5[i].w0 = key[0]; a5[i].w1 = key[1]; a5[i].w2 = key[2]; a5[i].w3 = key[3]; a5[i].w4 = key[4];
  a6[i].w0 = key[0]; a6[i].w1 = key[1]; a6[i].w2 = key[2]; a6[i].w3 = key[3]; a6[i].w4 = key[4]; a6[i].w5 = key[5];
}
void poke(int i, int p, int v) {
  if (p == 0) { a2[i].w0 = v; a3[i].w0 = v; a5[i].w0 = v; a6[i].w0 = v; }
  else if (p == 1) { a2[i].w1 = v; a3[i].w1 = v; a5[i].w1 = v; a6[i].w1 = v; }
  else if (p == 2) { a3[i].w2 = v; a5[i].w2 = v; a6[i].w2 = v; }
  else if (p == 3) { a5[i].w3 = v; a6[i].w3 = v; }
  else if (p == 4) { a5[i].w4 = v; a6[i].w4 = v; }
  else a6[i].w5 = v;
}
start:
  key[0] = 7; key[1] = -1; key[2] = 2147483647; key[3] = -2147483647 - 1; key[4] = 0; key[5] = 65536;
  same(0); same(1);
  result = all(0) + all(1) * 16;
  for (p = 0; p < 6; p++) {
    same(1); poke(1, p, key[p] + 1);
    result = (result * 16 + all(1)) % 1000003;
    same(1); poke(1, p, key[p] + -2147483647 - 1);
    result = (result * 16 + all(1)) % 1000003;
    result = result * 16 + all(0);
  }
)";

// While loops whose step jumps back to a condition of locals joined by and or by or: counted
// up and down, the stepped local stored into another one, the condition of two, three and four
// comparisons, the ends of an int.
const char16_t kSteppedConditions[] = uR"(int k; int result;
int up(int from, int to) {
  int i; int n;
  i = from; n = 0;
  while (i < 5 && n < 70) { n = n + (i % 4 + 1) * (to - i); i++; }
  return i * 10 + n;
}
int down(int from) {
  int i; int j; int n;
  i = from; j = 0; n = 0;
  while (i > -2147483647 - 1 && j < 3 && n >= 0) { n = n + 1; j = i; i--; if (n > 4) j = 5; }
  return n;
}
int either(int a) {
  int i; int b;
  i = a; b = a + 2;
  while (i < 3 || b == 9 || i == 2147483647 || b <= -100) { b = b - 1; i++; }
  return i * 100 + b;
}
start:
  result = 0;
  for (k = -3; k < 9; k++) result = (result * 31 + up(k, 5) + down(k) * 7 + either(k) * 3) % 1000003;
  result = result + up(2147483646, 2147483647) + down(-2147483647) * 5 + either(2147483640);
)";
// Constants stored one after the other: a small function clearing a name and one filling it,
// stores past a folded jump, a run longer than a run entry holds, runs entered in the middle.
const char16_t kStoreRuns[] = uR"(int s[4]; int t[40]; int k; int result;
void clear() { s[0] = 0; s[1] = 0; s[2] = 0; s[3] = 0; }
void fill() { s[0] = 1; s[1] = -1; s[2] = 2147483647; s[3] = -2147483647 - 1; }
void pick(int x) {
  if (x) { s[0] = 5; s[1] = 6; } else { s[0] = 7; s[1] = 8; }
  s[2] = 9; s[3] = 10;
}
start:
  result = 0;
  for (k = 0; k < 4; k++) {
    clear(); result = result * 3 + s[0] + s[1] + s[2] + s[3];
    fill(); result = result + s[0] + s[1] + s[2] / 65536 + s[3] / 65536;
    pick(k % 2); result = (result * 5 + s[0] + s[1] * 2 + s[2] * 3 + s[3] * 4) % 1000003;
  }
  t[0] = 1; t[1] = 2; t[2] = 3; t[3] = 4; t[4] = 5; t[5] = 6; t[6] = 7; t[7] = 8; t[8] = 9; t[9] = 10;
  t[10] = 11; t[11] = 12; t[12] = 13; t[13] = 14; t[14] = 15; t[15] = 16; t[16] = 17; t[17] = 18; t[18] = 19;
  t[19] = 20; t[20] = 21; t[21] = 22; t[22] = 23; t[23] = 24; t[24] = 25; t[25] = 26; t[26] = 27; t[27] = 28;
  t[28] = 29; t[29] = 30; t[30] = 31; t[31] = 32; t[32] = 33; t[33] = 34; t[34] = 35; t[35] = 36; t[36] = 37;
  t[37] = 38; t[38] = 39; t[39] = 40;
  for (k = 0; k < 40; k++) result = (result * 7 + t[k]) % 1000003;
)";
// Functions that only store constants, their results dropped: with no argument and with one
// popped by the return, from label code and from a function, one popping its argument itself and
// one of a single store (neither of which the call runs at once), a call right before a loop's
// step, and one whose cells below SP nothing writes again before the program ends.
const char16_t kStoreCalls[] = uR"(int s[4]; int k; int result;
void clear() { s[0] = 0; s[1] = 0; s[2] = 0; s[3] = 0; }
void mark(int v) { s[0] = 7; s[1] = -1; s[3] = 2147483647; }
void __stdcall three() { s[0] = 3; s[1] = 3; s[2] = 3; }
void one() { s[2] = 11; }
int twice() { clear(); mark(k * 2 + 1); return s[0] + s[3] / 65536; }
void last() { mark(k * 3); }
start:
  result = 0;
  for (k = 0; k < 3; k++) {
    s[2] = k; clear(); result = result * 5 + s[0] + s[1] + s[2] + s[3];
    s[2] = 5; mark(k + s[2] * 3); result = result * 7 + s[0] + s[1] + s[2] + s[3] / 65536;
    three(); one(); result = (result * 3 + s[0] + s[2]) % 1000003;
    result = (result + twice()) % 1000003;
    mark(k);
  }
  last(); last();
)";
// Names compared word by word and branched on, by if and by while, equal and unequal, with and
// and with or, the index a local or none.
const char16_t kWordJumps[] = uR"(struct Name { int w0; int w1; int w2; };
Name names[4]; int key[3]; int k; int result;
int find() {
  int i;
  i = 0;
  while (i < 4 && (names[i].w0 != key[0] || names[i].w1 != key[1] || names[i].w2 != key[2])) i++;
  return i;
}
int count() {
  int i; int n;
  n = 0;
  for (i = 0; i < 4; i++) if (names[i].w0 == key[0] && names[i].w1 == key[1] && names[i].w2 == key[2]) n = n + 1;
  return n;
}
start:
  for (k = 0; k < 4; k++) { names[k].w0 = k % 2; names[k].w1 = -1; names[k].w2 = 2147483647 - k / 2; }
  result = 0;
  for (k = 0; k < 6; k++) {
    key[0] = k % 2; key[1] = -1; key[2] = 2147483647 - k / 2;
    result = result * 10 + find() + count() * 5;
    if (key[0] == names[1].w0 && key[1] == names[1].w1 && key[2] == names[1].w2) result = result + 3;
    if (key[0] != names[2].w0 || key[1] != names[2].w1 || key[2] != names[2].w2) result = result + 1;
  }
)";

// Else-if ladders of equalities of a local and of a global: the first rung holding, a middle
// one, the last, none, a constant twice (the first rung holding it wins), the ends of an int.
const char16_t kLadders[] = uR"(int g; int k; int result;
int local(int x) {
  if (x == 0) return 1;
  else if (x == 1) return 2;
  else if (x == -2147483647 - 1) return 3;
  else if (x == 2147483647) return 4;
  else if (x == 1) return 5;
  return 6;
}
int global() {
  int r;
  if (g == 3) r = 10; else if (g == 5) r = 20; else if (g == 7) r = 30; else r = 40;
  return r;
}
start:
  result = 0;
  for (k = -1; k < 9; k++) {
    g = k;
    result = (result * 3 + local(k) + global()) % 1000003;
    if (g == 2) result = result + 1; else if (g == 4) result = result + 2; else if (g == 6) result = result + 3;
  }
  result = result + local(-2147483647 - 1) * 10 + local(2147483647) * 100;
)";

// Else-if chains of two equalities of a local and of a global (rungs, too short for a ladder's
// table), the second one's branch landing on no other comparison of the variable: the first rung
// holding, the second, none, the ends of an int.
const char16_t kTwoRungs[] = uR"(int g; int k; int result;
int local(int x) {
  if (x == 12290) return 1;
  else if (x == 12289) return 2;
  return 3;
}
start:
  result = 0;
  for (k = 12287; k < 12293; k++) {
    g = k;
    if (g == 12290) result = result * 3 + 1; else if (g == 12289) result = result * 3 + 2; else result = result * 3;
    result = (result * 5 + local(k)) % 1000003;
  }
  result = result + local(2147483647) + local(-2147483647 - 1) * 7;
)";

// The declaration of `count` locals named prefix0, prefix1, ...: a frame that many cells deep.
std::string Locals(char prefix, int count) {
  std::string text = std::string("int ") + prefix + "0";
  for (int i = 1; i < count; ++i) text += std::string(", ") + prefix + std::to_string(i);
  return text;
}

// `globals`, then a function f of `params` whose `locals` locals (named by `prefix`) come first
// and fill its frame, running `body`, then the label's code `start`.
std::u16string InFunction(const std::string& globals, const std::string& params, char prefix, int locals,
                          const std::string& body, const std::string& start) {
  std::string text = globals + "int f(" + params + ") {\n  " + Locals(prefix, locals) + ";\n" + body + "}\nstart: " +
                     start + "\n";
  return std::u16string(text.begin(), text.end());
}

// An else-if ladder of `rungs` equalities of a global, run for each value from -1 to rungs.
std::u16string LongLadder(int rungs) {
  std::string text = "int g; int result;\nstart:\n  result = 0;\n  for (g = -1; g <= " + std::to_string(rungs) +
                     "; g++) {\n    if (g == 0) result = result * 7 + 1;\n";
  for (int i = 1; i < rungs; ++i)
    text += "    else if (g == " + std::to_string(i) + ") result = result * 7 + " + std::to_string(i % 5 + 1) + ";\n";
  text += "    else result = result * 7;\n    result = result % 1000003;\n  }\n";
  return std::u16string(text.begin(), text.end());
}

// Three rungs of an argument in a function whose 1,020 locals leave the stack one cell.
std::u16string LadderInAFullFrame() {
  std::string text = "int result;\nint f(int x) {\n  " + Locals('y', 1020);
  text += ";\n  if (x == 0) return 1;\n  else if (x == 1) return 2;\n  else if (x == 2) return 3;\n  return 4;\n}\n";
  text += "start: result = 1; result = f(1);\n";
  return std::u16string(text.begin(), text.end());
}

// A while loop stepping into a condition of two locals in a function whose locals leave the
// stack `cells` cells.
std::u16string SteppedConditionInAFullFrame(int cells) {
  return InFunction("int result;\n", "int x", 'y', 1021 - cells, "  y0 = 0;\n  while (y0 < 3 && x != 7) y0++;\n  return y0;\n",
                    "result = 1; result = f(3);");
}

// A function that only stores constants called through one call twice, where the stack has
// four cells more than `cells` left the first time and `cells` the second time.
std::u16string StoreCallInAFullFrame(int cells) {
  std::string text = "int s[2]; int result;\nvoid clear() { s[0] = 0; s[1] = 0; }\nint f(int x) {\n  " +
                     Locals('y', 1014 - cells);
  text += ";\n  s[0] = x; s[1] = x;\n  clear();\n  return s[0] + s[1] + 1;\n}\n";
  text += "int g(int n) { if (n > 0) return g(n - 1); return f(n); }\n";
  text += "start: result = g(0); result = result + g(1) * 10;\n";
  return std::u16string(text.begin(), text.end());
}

// Units of texts kept two to a cell: an argument's, a global's, the two mixed, stored into a local
// through a narrower mask, at negative positions (rounding toward zero, a cell of the stack read)
// and at the ends of an int.
const char16_t kTextUnits[] = uR"(int line[4]; int pos; int c; int result; int k;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int low(int i) { int u; u = (line[i / 2] >> (i % 2 * 16)) & 255; return u; }
int mixed(int i) { return (line[i / 2] >> (pos % 2 * 16)) & 65535; }
int other(int i) { return (line[pos / 2] >> (i % 2 * 16)) & 65535; }
start:
  line[0] = 6619240; line[1] = -2147418113; line[2] = 2147450879; line[3] = 65;
  result = 0;
  for (k = -3; k < 9; k++) {
    pos = k + 1;
    result = (result * 31 + unit(k) + low(k) * 7 + mixed(k) * 11 + other(k) * 13) % 1000003;
  }
  for (pos = 0; pos < 8; pos++) { c = (line[pos / 2] >> (pos % 2 * 16)) & 65535; result = (result * 3 + c) % 1000003; }
)";
// Calls of functions that work out one value from their arguments: a text's unit of an argument
// and of globals, comparisons of arguments joined by or and by and, called from label code (the
// units at negative positions reading the stack cells below the text, the call's own among them:
// its return address and the old FP, the element's address and the constant added to it), from
// a function, as the argument of another such call, and past recursion.
const char16_t kValueCalls[] = uR"(int line[4]; int pos; int k; int result;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int at(int i) { return (line[pos / 2] >> (pos % 2 * 16)) & 65535; }
int punct(int c) { return c == 44 || c == 46 || c == 33; }
int inside(int a, int b) { return a >= 10 && a < 20 && b != 15; }
int word(int i) { int h; h = unit(i) * 31 + punct(unit(i + 1)) + inside(i + 12, i); return h; }
int deep(int n) { if (n > 0) return deep(n - 1) * 3 + unit(n); return punct(n + 44); }
start:
  line[0] = 2883628; line[1] = -2147418113; line[2] = 2147450879; line[3] = 2162721;
  result = 0;
  for (k = -11; k < 9; k++) {
    pos = k + 2;
    result = (result * 31 + unit(k) + at(k) * 3 + punct(k + 40) * 5 + inside(k + 10, k + 15) * 7) % 1000003;
    result = (result * 7 + word(k) + deep(k % 4 + 3)) % 1000003;
  }
)";
// Calls of functions that compare their one argument with constants, joined by or and by and:
// chains of two to six comparisons, constants close together (around 0, at both ends of an int,
// across the int's wrap, exactly 64 values apart) and too far apart to be kept together, ranges
// that do or do not fit among 64 values, and comparisons of two arguments or of a global. Each is
// called with every value around its constants and with the ends of an int, from label code, from
// a function and with its value stored into a local.
const char16_t kValueSets[] = uR"(int ends[8]; int g; int k; int j; int result;
int two(int c) { return c == 44 || c == 46; }
int around0(int c) { return c == -1 || c == 0 || c == 1; }
int wraps(int c) { return c == 2147483647 || c == -2147483647 - 1 || c == 2147483646 || c == -2147483647; }
int five(int c) { return c == 44 || c == 46 || c == 33 || c == 63 || c == 41; }
int six(int c) { return c == 5 || c == 6 || c == 7 || c == 68 || c == 9 || c == 10; }
int apart(int c) { return c == 5 || c == 69; }
int none(int c) { return c != 3 && c != 4 && c != 66; }
int inside(int c) { return c >= 10 && c < 20 && c != 15; }
int span(int c) { return c != 20 && c - 1 != 30; }
int pair(int a, int b) { return a == 1 || b == 2; }
int withg(int c) { return c == 1 || g == 2; }
int all(int c) {
  int s;
  s = two(c) + around0(c) * 2 + wraps(c) * 4 + five(c) * 8 + six(c) * 16;
  s = s + apart(c) * 32 + none(c) * 64 + inside(c) * 128 + span(c) * 256 + pair(c, c + 1) * 512 + withg(c) * 1024;
  return s;
}
start:
  ends[0] = 2147483647; ends[1] = -2147483647 - 1; ends[2] = 2147483646; ends[3] = -2147483647;
  ends[4] = -1; ends[5] = 0; ends[6] = 1; ends[7] = 64;
  result = 0; g = 2;
  for (k = -3; k < 72; k++) {
    result = (result * 31 + all(k)) % 1000003;
    g = k % 3;
    result = (result * 7 + five(k) + none(k) * 2 + apart(k) * 4) % 1000003;
  }
  for (j = 0; j < 8; j++) {
    k = ends[j];
    result = (result * 31 + all(k) + five(k - 1) + wraps(k + 1) * 2) % 1000003;
  }
)";
// Values worked out by calls and stored into locals: in the loops of a word's scan (the store
// running on into the loop's condition), after a statement that is not a loop; stored into an
// argument (a cell above the frame, stored by its own entry), one value the argument of the next
// call. The calls' arguments are globals stepped right before them, up and down, and a global
// other than the one stepped.
const char16_t kValueCallStores[] = uR"(int line[4]; int pos; int k; int result;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int back() {
  int c; int n;
  n = 0; c = 1;
  while (c != 32 && pos > 0) { n++; pos--; c = unit(pos); }
  while (c == 32) { k++; c = unit(pos); pos--; }
  return n * 100 + k;
}
int word() {
  int c; int h;
  c = unit(pos);
  while (c == 32) { pos++; c = unit(pos); }
  h = 0;
  while (c != 0 && c != 32) { h = h * 31 + c; pos++; c = unit(pos); }
  return h;
}
int again(int i) { i = unit(i); i = unit(i - 95); return i * 1000 + pos; }
start:
  line[0] = 2097184; line[1] = 6422625; line[2] = 6488096; line[3] = 100;
  pos = 0;
  result = word();
  result = result * 7 + word();
  result = result * 3 + word() + again(2);
  result = result * 11 + back();
)";
// Calls of functions returning a conditional expression of their arguments: an argument against
// a constant and against another argument, each comparison, as `?:` and as `if (..) return ..;
// return ..;`; each side a constant, an argument, an argument negated (the int's least value
// too), an argument with a constant added or multiplied, and sides run as plain calls (a shift,
// a comparison, two arguments); the sides of different lengths; a callee with a local of its own; called from
// label code, from a function with the value stored into a local, one call the argument of
// another; each called with values on both sides of its comparison and the ends of an int.
const char16_t kSelects[] = uR"(int ends[6]; int k; int j; int result;
int absv(int v) { return v < 0 ? -v : v; }
int lo(int a, int b) { return a < b ? a : b; }
int hi(int a, int b) { return a >= b ? a : b; }
int dist(int a, int b) { if (a > b) return a - b; return b - a; }
int step(int x) { return x <= 5 ? x * 3 : x - 7; }
int wide(int x) { return x > 0 ? x * 1073741824 : x + 2147483647; }
int shift(int x) { return x < 3 ? x >> 2 : x; }
int flag(int x) { return x == 7 ? 1 : 0; }
int other(int x) { return x != 2 ? x > 3 : -1; }
int near(int x, int y) { return y > x ? x + y : 100; }
int framed(int a) { int t; int u; return a > 3 ? a | 12 : a; }
int twice(int a) { int r; r = absv(a - 3); r = r * 10 + lo(r, a); return r; }
start:
  ends[0] = 2147483647; ends[1] = -2147483647 - 1; ends[2] = 2147483646; ends[3] = -2147483647;
  ends[4] = -1; ends[5] = 0;
  result = 0;
  for (k = -9; k < 12; k++) {
    result = (result * 31 + absv(k) + lo(k, 3) * 3 + hi(k, -2) * 5 + dist(k, 4) * 7 + step(k) * 11) % 1000003;
    result = (result * 7 + flag(k) + other(k) * 2 + near(k, 2) * 3 + framed(k) * 5 + twice(k) * 13) % 1000003;
    result = (result * 3 + absv(lo(k, -k) - 4) + wide(k) % 1000 + shift(k) * 17) % 1000003;
  }
  for (j = 0; j < 6; j++) {
    k = ends[j];
    result = (result * 31 + absv(k) + lo(k, 0) + hi(k, 1) + dist(k, -k) + step(k) + near(k, k + 1) + wide(k) % 1000) % 1000003;
  }
)";
// Searches of rows by words for a key, each a whole function called for its value: four words
// with the key found at every row, with each word in turn differing from the row's, and in no
// row; six words, the key in every row and a middle or a last word differing; two words at other
// offsets compared in another order, from an index past the first and with the locals declared
// the other way round, the hit at each row, the first word differing and none; a search whose
// first value settles it and one that starts at its bound (neither compares a row).
const char16_t kSearchCalls[] = uR"(struct Name { int w0; int w1; int w2; int w3; };
struct Pair { int lo; int pad; int hi; };
struct Long { int w0; int w1; int w2; int w3; int w4; int w5; };
Name names[5]; Pair pairs[4]; Long longs[3]; int key[4]; int two[2]; int six[6]; int w; int k; int result;
int which() {
  int at; int found;
  found = -1; at = 0;
  while (found < 0 && at < 5) {
    if (names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3])
      found = at;
    else at++;
  }
  return found;
}
int later() {
  int found; int at;
  found = -3; at = 1;
  while (found < 0 && at < 4) {
    if (pairs[at].hi == two[0] && pairs[at].lo == two[1]) found = at;
    else at++;
  }
  return found;
}
int of_six() {
  int at; int found;
  found = -1; at = 0;
  while (found < 0 && at < 3) {
    if (longs[at].w0 == six[0] && longs[at].w1 == six[1] && longs[at].w2 == six[2] && longs[at].w3 == six[3] &&
        longs[at].w4 == six[4] && longs[at].w5 == six[5])
      found = at;
    else at++;
  }
  return found;
}
int settled() {
  int at; int found;
  found = 2; at = 0;
  while (found < 0 && at < 5) {
    if (names[at].w0 == key[0] && names[at].w1 == key[1]) found = at;
    else at++;
  }
  return found;
}
int past() {
  int at; int found;
  found = -1; at = 5;
  while (found < 0 && at < 5) {
    if (names[at].w0 == key[0] && names[at].w1 == key[1]) found = at;
    else at++;
  }
  return found;
}
start:
  for (k = 0; k < 5; k++) { names[k].w0 = k * 3; names[k].w1 = 7; names[k].w2 = k & 1; names[k].w3 = 100 - k; }
  for (k = 0; k < 4; k++) { pairs[k].lo = k; pairs[k].pad = 9; pairs[k].hi = k * k; }
  for (k = 0; k < 3; k++) {
    longs[k].w0 = k * 10; longs[k].w1 = k * 10 + 1; longs[k].w2 = k * 10 + 2;
    longs[k].w3 = k * 10 + 3; longs[k].w4 = k * 10 + 4; longs[k].w5 = k * 10 + 5;
  }
  result = 0;
  for (k = 0; k < 6; k++) {
    for (w = 0; w < 6; w++) six[w] = k % 3 * 10 + w;
    if (k > 2) six[k - 1] = 99;
    for (w = -1; w < 4; w++) {
      key[0] = k * 3; key[1] = 7; key[2] = k & 1; key[3] = 100 - k;
      if (w >= 0) key[w] = key[w] + 1;
      result = (result * 7 + which() + 2) % 1000003;
    }
    two[0] = k * k + (k == 2); two[1] = k;
    result = (result * 5 + later() + settled() * 3 + past() * 11 + of_six() * 17 + 40) % 1000003;
  }
)";
// A search's index stored into a global, then an element at that global counted up or down right
// after the call (`at = which(); counts[at]++;`): the key in every row and in none, whose element
// -1 of counts is the stack's last cell (counts lies first, right past the stack) and of falls a
// cell of counts; the index stored and then used otherwise, and an element at another global
// counted after the store.
const char16_t kSearchCallCounts[] = uR"(int counts[4]; int falls[4];
struct Name { int w0; int w1; int w2; int w3; };
Name names[4]; int key[4]; int at; int k; int w; int result;
int which() {
  int at; int found;
  found = -1; at = 0;
  while (found < 0 && at < 4) {
    if (names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3])
      found = at;
    else at++;
  }
  return found;
}
start:
  for (k = 0; k < 4; k++) { names[k].w0 = k; names[k].w1 = 3; names[k].w2 = k * k; names[k].w3 = 8; counts[k] = k; falls[k] = 50; }
  result = 0;
  for (k = 0; k < 10; k++) {
    key[0] = k % 5; key[1] = 3; key[2] = key[0] * key[0]; key[3] = 8;
    at = which();
    counts[at]++;
    at = which();
    falls[at]--;
    at = which();
    result = result * 3 + at;
    w = k % 4;
    at = which();
    counts[w]++;
    result = (result * 7 + counts[0] + counts[3] * 5 + falls[0] + falls[3] * 3 + at) % 1000003;
  }
)";
// A search's index stored and an element at it counted, then a seed worked out from a global
// right after (`seed = (seed * k + j) % m`): the seed is element -1 of counts (the key in no row
// counts it up right before its step), the product wraps and the remainders come out negative,
// a divisor below 0 with the value stored into another global, and a division after a count
// (not a seed's step).
const char16_t kSearchCallSeeds[] = uR"(int seed; int counts[4]; int next; int half;
struct Name { int w0; int w1; int w2; int w3; };
Name names[4]; int key[4]; int at; int k; int result;
int which() {
  int at; int found;
  found = -1; at = 0;
  while (found < 0 && at < 4) {
    if (names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3])
      found = at;
    else at++;
  }
  return found;
}
start:
  for (k = 0; k < 4; k++) { names[k].w0 = k; names[k].w1 = 3; names[k].w2 = k * k; names[k].w3 = 8; counts[k] = k; }
  seed = 11; next = 0; half = 1; result = 0;
  for (k = 0; k < 12; k++) {
    key[0] = k % 5; key[1] = 3; key[2] = key[0] * key[0]; key[3] = 8;
    at = which();
    counts[at]++;
    seed = (seed * 1103515245 + 12345) % 65536;
    at = which();
    counts[at]--;
    next = (seed * 31 + 7) % -1000;
    at = which();
    counts[at]++;
    half = (half * 3 + 1) / 2;
    result = (result * 7 + seed + next * 3 + half + counts[0] + counts[3] * 5 + at) % 1000003;
  }
)";
// A search's index stored, an element at it counted and a seed stepped, then a function called
// that only stores constants (`clear();`): four cells one after the other (the key the next
// search compares), three apart and out of order, the seed and a count the steps before it just
// wrote (stored over them), and a function that adds instead of storing a constant (not
// joined); the key in no row (its count is the seed's cell) and in a row. After the calls,
// ladders of equalities on the index: on the index as the search left it (-1 included, which
// no rung holds), on an index the call stored (odd[5] is `at`) in the values a search returns
// and past them, and with rungs out of order.
const char16_t kSearchCallClears[] = uR"(int seed; int counts[4];
struct Name { int w0; int w1; int w2; int w3; };
Name names[4]; int key[4]; int odd[5]; int at; int k; int result;
int which() {
  int at; int found;
  found = -1; at = 0;
  while (found < 0 && at < 4) {
    if (names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3])
      found = at;
    else at++;
  }
  return found;
}
void clear() { key[0] = 0; key[1] = 0; key[2] = 0; key[3] = 0; }
void scatter() { odd[4] = 5; key[1] = 3; odd[5] = 9; odd[0] = -1; }
void reset() { counts[0] = 40; counts[-1] = 3; odd[5] = 2; }
void mark() { result = result + 1; }
start:
  for (k = 0; k < 4; k++) { names[k].w0 = k; names[k].w1 = 3; names[k].w2 = k * k; names[k].w3 = 8; counts[k] = k; }
  seed = 11; result = 0; odd[0] = 2; odd[4] = 9;
  for (k = 0; k < 10; k++) {
    key[0] = k % 5; key[1] = 3; key[2] = key[0] * key[0]; key[3] = 8;
    at = which();
    counts[at]++;
    seed = (seed * 1103 + 12345) % 65536;
    clear();
    if (at == 0) result = result + 3; else if (at == 1) result = result * 2; else if (at == 2) result = result - 5;
    else result = result + 11;
    result = (result * 7 + at + key[0] + key[3] + seed) % 1000003;
    at = which();
    counts[at]++;
    seed = (seed * 75 + 74) % 65537;
    scatter();
    if (at == 0) result = result + 1; else if (at == 1) result = result + 2; else if (at == 9) result = result + 4;
    result = (result * 5 + at + odd[0] + odd[4] + key[1] + seed) % 1000003;
    key[0] = k % 4; key[1] = 3; key[2] = key[0] * key[0]; key[3] = 8;
    at = which();
    counts[at]++;
    seed = (seed * 31 + 7) % 1000;
    reset();
    if (at == 3) result = result + 6; else if (at == 0) result = result + 7; else if (at == 2) result = result * 3;
    else if (at == -1) result = result + 8;
    result = (result * 3 + at + counts[0] + seed) % 1000003;
    at = which();
    counts[at]--;
    seed = (seed * 17 + 5) % 999;
    mark();
    result = (result * 11 + seed + counts[0] + counts[3] * 5 + at) % 1000003;
  }
)";
// Searches of rows of three and of two words one after the other (fewer than four, so the
// compared bytes end inside the row and the key, with more cells right after both), the key at
// every row, its last or its first word differing, and in no row (the two-word search from its
// second row, -2 its value then); each index stored into a global right after its call.
const char16_t kShortSearchCalls[] = uR"(struct Tri { int w0; int w1; int w2; };
struct Duo { int lo; int hi; };
Tri tris[4]; int key3[3]; int after3; Duo duos[5]; int key2[2]; int after2; int k; int w; int got3; int got2; int result;
int of_three() {
  int at; int found;
  found = -1; at = 0;
  while (found < 0 && at < 4) {
    if (tris[at].w0 == key3[0] && tris[at].w1 == key3[1] && tris[at].w2 == key3[2]) found = at;
    else at++;
  }
  return found;
}
int of_two() {
  int found; int at;
  found = -2; at = 1;
  while (found < 0 && at < 5) {
    if (duos[at].lo == key2[0] && duos[at].hi == key2[1]) found = at;
    else at++;
  }
  return found;
}
start:
  for (k = 0; k < 4; k++) { tris[k].w0 = k; tris[k].w1 = 5; tris[k].w2 = k * 7; }
  for (k = 0; k < 5; k++) { duos[k].lo = k * 2; duos[k].hi = 9; }
  after3 = 1; after2 = 2;
  result = 0;
  for (k = 0; k < 5; k++) {
    for (w = -1; w < 3; w++) {
      key3[0] = k; key3[1] = 5; key3[2] = k * 7;
      if (w >= 0) key3[w] = key3[w] + 1;
      key2[0] = k * 2; key2[1] = 9;
      if (w == 0) key2[1] = 8;
      if (w == 1) key2[0] = k * 2 + 1;
      got3 = of_three();
      got2 = of_two();
      result = (result * 7 + got3 * 3 + got2 + 5) % 1000003;
    }
  }
)";
// While loops whose bodies end by working out the next unit of a text with a call, stored into
// the local their condition tests: words hashed (the body's operations three entries, and an
// operation run of four or more), skipped without a body before the step, stepped down into
// units read from the stack's cells below the text (the call's own cells among them, written
// again at each pass; a call of four arguments before the loop writes over the cells below), a
// body whose operations are not all of one run (its loop runs as its entries do), a unit of a global's position with the position bounded in the condition,
// loops that end at once, and a text without a 0 or a space past its first units.
const char16_t kUnitLoops[] = uR"(int line[5]; int pos; int k; int result;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int here(int i) { return (line[pos / 2] >> (i % 2 * 16)) & 65535; }
int word() {
  int c; int h;
  c = unit(pos);
  while (c == 32) { pos++; c = unit(pos); }
  h = 0;
  while (c != 0 && c != 32) { h = (h * 31 + c) & 16777215; pos++; c = unit(pos); }
  return h;
}
int skip() {
  int c;
  c = unit(pos);
  while (c != 0 && c != 32) { pos++; c = unit(pos); }
  return pos;
}
int pick(int a, int b, int c, int d) { return a * 1000 + b * 100 + c * 10 + d; }
int back() {
  int c; int h; int n;
  c = unit(pos); n = 0; h = pick(1, 2, 3, c) % 7;
  while (c != 32 && pos > -24) { h = h * 7 + c; n = n + (h & 7); h = h & 65535; pos--; c = unit(pos); }
  return h + n * 1000 + pos * 100000;
}
int mixed() {
  int c; int h; int n;
  c = unit(pos); n = 0; h = 1;
  while (c != 0 && c != 32) { h = h * 7 + c; n = n + h % 5; h = h & 65535; pos++; c = unit(pos); }
  return h + n * 1000;
}
int bounded() {
  int c; int h;
  c = here(pos); h = 0;
  while (c != 0 && pos < 9) { h = h * 3 + c; pos++; c = here(pos); }
  return h;
}
start:
  line[0] = 6357089; line[1] = 2097251; line[2] = 6553697; line[3] = 32; line[4] = 7;
  result = 0;
  for (k = 0; k < 6; k++) {
    pos = k; result = (result * 31 + word()) % 1000003;
    result = (result * 31 + word()) % 1000003;
    pos = k; result = (result * 31 + skip()) % 1000003;
    pos = 7 - k; result = (result * 31 + back()) % 1000003;
    pos = k; result = (result * 31 + bounded()) % 1000003;
    pos = k; result = (result * 31 + mixed()) % 1000003;
  }
  line[3] = 6357089; line[4] = 6357089; pos = 0; result = (result * 31 + word()) % 1000003;
)";
// Loops of label code on globals: a line of text broken and timed (an element read, comparisons
// of each kind, the column stepped up and the lines up and down, constants stored, operations
// with constants, a sum with a remainder); a loop stepped down whose body calls a function on
// one path; a loop whose first elements lie below the array, in the stack's top cells; and a
// loop that ends the program (the cells below the stack top as its last pass leaves them).
const char16_t kGlobalLoops[] = uR"(int text[12]; int i; int c; int t; int col; int lines; int round; int n; int result;
int f(int x) { return x * 2 + 1; }
start:
  for (i = 0; i < 12; i++) text[i] = i * 7 % 6 - 1;
  result = 0;
  for (round = 0; round < 3; round++) {
    t = 0; col = 0; lines = 0;
    for (i = 0; i < 12; i++) {
      c = text[i];
      if (c == 3) { lines++; col = 0; t = t + 300; }
      else {
        col++;
        if (col >= 4) { lines--; col = 0; }
        if (c < 0) t = t - 7;
        else if (c > 3) t = t * 3;
        else if (c != 1) t = t | 5;
        else t = t + 40 + round % 3;
      }
    }
    result = (result * 31 + t * 7 + lines) % 1000003;
  }
  n = 0;
  for (i = 11; i >= 0; i--) { c = text[i]; if (c <= 0) n = n + 1; else n = f(n); }
  t = 0;
  for (i = -3; i < 2; i++) { c = text[i]; t = t + c; }
  result = result + n * 1000 + t % 1000 * 1000000;
  for (i = 0; i < 12; i++) { c = text[i]; if (c > 2) result = result + 3; else lines++; }
)";
// Loops of label code on globals whose bodies compare globals with each other: a wipe's mask
// against a threshold that moves (each comparison, the threshold plus and minus a constant, either
// order), a threshold at each end of the range, so that the constant added wraps round, and a
// comparison whose unlikely branch goes on at statements the loop leaves to their entries, more
// steps than a pass takes (a budget that ends after them saw the cells below the stack top as the
// comparison left them).
const char16_t kGlobalComparisons[] = uR"(int mask[16]; int i; int v; int thr; int n; int m; int t; int result;
start:
  for (i = 0; i < 16; i++) mask[i] = (i * 11 + 3) % 16 - 4;
  result = 0;
  for (t = -2; t < 18; t++) {
    thr = t; n = 0; m = 0;
    for (i = 0; i < 16; i++) {
      v = mask[i];
      if (v < thr) n = n + 2;
      else if (v < thr + 3) n = n + 1;
      if (v <= thr) m = m + 1;
      if (v > thr - 2) m = m + 3;
      if (v >= thr) m = m + 5;
      if (v == thr) m = m + 7;
      if (v != thr + 1) m = m + 11;
      if (thr > v) m = m + 13;
      if (v <= thr - 1) m = m + 17;
    }
    result = (result * 31 + n * 7 + m) % 1000003;
  }
  thr = 2147483647; n = 0;
  for (i = 0; i < 16; i++) { v = mask[i]; if (v < thr + 1) n++; else if (v > thr - 1) n = n + 4; }
  thr = -2147483647 - 1;
  for (i = 0; i < 16; i++) { v = mask[i]; if (v > thr - 1) n = n + 16; else if (v >= thr + 0) n = n + 64; }
  thr = 3; m = 1;
  for (i = 0; i < 16; i++) { v = mask[i]; if (v >= thr - 5) m = m + 1; else { m = m * v; n = n * v; m = m - n; n = n + m; } }
  result = result + n * 10 + m;
)";

// Loops of label code over a matrix at globals, each nested in a loop over its rows that comes
// back to it: constants stored into elements, a row copied from the one below it shifted by a
// column (both indices a global plus or minus a constant), elements compared (a row above, and a
// store into the element when the comparison holds), an element of a constant row read into a
// global and compared, a comparison holding going on at a statement no op takes, longer than the
// steps the loop keeps for its step and using two cells alone (the loop hands it over with the
// cells as its ops leave them, and budgets end inside it); then elements below the matrix, in the stack's
// top cells, stored by the loop's last passes and read by its first ones.
const char16_t kGlobalMatrices[] = uR"(int grid[5][6]; int r; int c; int x; int n; int k; int result;
start:
  result = 0;
  for (r = 0; r < 5; r++) for (c = 0; c < 6; c++) grid[r][c] = 3;
  for (k = 0; k < 3; k++) {
    for (c = 0; c < 6; c++) grid[4][c] = c * 7 + k;
    for (r = 0; r < 4; r++)
      for (c = 1; c < 6; c++) grid[r][c] = grid[r + 1][c - 1];
    n = 0;
    for (r = 0; r < 5; r++)
      for (c = 0; c < 6; c++) if (grid[r][c] > 9) n = n * 2 + c - 7 + k - 1 + r;
    for (c = 0; c < 5; c++) { x = grid[2][c + 1]; if (x > 20) n = n * 2 + c - 7 + k - 1 + r; }
    for (r = 4; r > 0; r--)
      for (c = 0; c < 6; c++) if (grid[r - 1][c] != 3) grid[r][c] = 1;
    result = (result * 7 + n + x) % 1000003;
  }
  for (c = 5; c > -3; c--) grid[0][c] = grid[1][c];
  for (c = -4; c < 2; c++) x = grid[0][c];
  result = result + x;
)";
// A row of a matrix at globals copied from the row below by a loop in a function whose locals
// leave the stack `cells` cells (the copy's instructions push four).
std::u16string MatrixCopyInAFullFrame(int cells) {
  std::string text = "int grid[3][4]; int r; int c; int result;\nint f(int i) {\n  " + Locals('x', 1021 - cells);
  text += ";\n  for (r = 0; r < 2; r++) for (c = 0; c < 4; c++) grid[r][c] = grid[r + 1][c];\n  return grid[0][i];\n}\n";
  text += "start: for (c = 0; c < 4; c++) grid[1][c] = c + 5; result = 1; result = f(2);\n";
  return std::u16string(text.begin(), text.end());
}

// Loops whose call works out the text's unit and whose body is one statement of three operations
// on locals and constants (a hash's product, sum and mask, and other operations), the value
// stored into the local read first, into another local, or read from the unit's local; the
// last one stepped down past the data area's start after its statement (the run faults there).
const char16_t kUnitLoopStatements[] = uR"(int line[3]; int pos; int k; int result;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int sum_hash() { int c; int h; c = unit(pos); h = 7; while (c != 0 && c != 32) { h = (h * 31 + c) & 16777215; pos++; c = unit(pos); } return h; }
int mixed_ops() { int c; int h; c = unit(pos); h = 7; while (c != 0 && c != 32) { h = ((h - 5) * c) | 1; pos++; c = unit(pos); } return h; }
int into_other() { int c; int h; int n; c = unit(pos); h = 3; n = 0; while (c != 0 && c != 32) { n = (c * 3 + h) & 255; pos++; c = unit(pos); } return n; }
int down_off() { int c; int h; c = unit(pos); h = 1; while (c != 32 && pos > -100000) { h = (h * 5 + c) & 1023; pos--; c = unit(pos); } return h; }
start:
  line[0] = 6357089; line[1] = 2097251; line[2] = 100;
  result = 0;
  for (k = 0; k < 6; k++) {
    pos = k; result = (result * 31 + sum_hash()) % 1000003;
    pos = k; result = (result * 31 + mixed_ops()) % 1000003;
    pos = k; result = (result * 31 + into_other()) % 1000003;
  }
  pos = -2044; result = (result * 31 + down_off()) % 1000003;
)";
// Words hashed by loops whose call works out the text's unit, stepped up from the stack's cells
// below SP (the unit's call's own cells among them, written again at each pass), through the
// function's own locals and on into the text, from deeper each time; a word that ends in the
// stack's cells above the locals; and, at the end, one whose last unit lies past the data area.
const char16_t kUnitLoopsUpTheStack[] = uR"(int line[3]; int pos; int k; int result;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int word() { int c; int h; c = unit(pos); h = 0; while (c != 32 && c != 70000) { h = (h * 31 + c) & 16777215; pos++; c = unit(pos); } return h; }
int upto(int n) { int c; int h; c = unit(pos); h = 5; while (c != 70000 && pos < n) { h = (h * 7 + c) & 65535; pos++; c = unit(pos); } return h; }
start:
  line[0] = 6357089; line[1] = 2097251; line[2] = 100;
  result = 0;
  for (k = 0; k < 6; k++) {
    pos = -2 - k * 7; result = (result * 31 + word() + pos) % 1000003;
    pos = -30 - k; result = (result * 31 + upto(-3 - k) + pos) % 1000003;
  }
  pos = 129020; result = (result * 31 + word()) % 1000003;
)";
// A loop whose call works out the text's unit, stepped down from the stack's first cells past
// the data area's start.
const char16_t kUnitLoopOffTheArea[] = uR"(int line[2]; int pos; int result;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int down() {
  int c; int h;
  c = unit(pos); h = 0;
  while (c != 32 && pos > -100000) { h = (h * 31 + c) & 16777215; pos--; c = unit(pos); }
  return h;
}
start: line[0] = 6357089; line[1] = 6553697; pos = -2040; result = down();
)";
// The same loop in a function called from label code, whose locals leave the stack `cells` cells
// below them (three: just the room the unit's call, its frame and its value need).
std::u16string UnitLoopInAFullFrame(int cells) {
  std::string text = "int line[2]; int pos; int result;\nint unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }\n";
  text += "int f(int x) {\n  int c; int h; " + Locals('y', 1016 - cells) + ";\n";
  text += "  pos = x; c = unit(pos); h = 0;\n";
  text += "  while (c != 0 && c != 32) { h = (h * 31 + c) & 16777215; pos++; c = unit(pos); }\n  return h;\n}\n";
  text += "start: line[0] = 6357089; line[1] = 6553697; result = f(0);\n";
  return std::u16string(text.begin(), text.end());
}
// Counts of a text's units, each a whole function called for its value: units of two bytes from
// the first up to a bound of 8, none to all of them, a 0 unit in the middle and units of cells
// below 0; units of one byte from the third; and a count that starts at its bound (its condition
// still reads the unit there, past the text).
const char16_t kUnitCounts[] = uR"(int line[4]; int text[3]; int k; int result;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int wide(int i) { return (text[i / 4] >> (i % 4 * 8)) & 255; }
int length() { int i; i = 0; while (i < 8 && unit(i) != 0) i++; return i; }
int from_two() { int n; int i; i = 2; while (i < 12 && wide(i) != 0) i++; return i; }
int at_bound() { int i; i = 8; while (i < 8 && unit(i) != 0) i++; return i; }
start:
  result = 0;
  text[0] = 67305985; text[2] = 7;
  for (k = 0; k < 8; k++) {
    line[k / 2] = line[k / 2] | ((k + 1) << (k % 2 * 16));
    text[1] = k * 256 + 5;
    result = (result * 13 + length() * 3 + from_two() + at_bound() * 5) % 1000003;
  }
  line[1] = 0; result = (result * 13 + length()) % 1000003;
  line[1] = 65537; line[3] = -1; result = (result * 13 + length()) % 1000003;
)";
// A count of a text's units called three times from a function (the call's first two runs are
// the bytes'), the third time through one more call, where the stack has `cells` cells left then;
// the text has three units.
std::u16string UnitCountInAFullFrame(int cells) {
  std::string text = "int line[4]; int result;\n";
  text += "int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }\n";
  text += "int length() { int i; i = 0; while (i < 8 && unit(i) != 0) i++; return i; }\n";
  text += "int f(int x) {\n  " + Locals('y', 1014 - cells) + ";\n  y0 = length();\n  return y0 + x;\n}\n";
  text += "int g(int n) { if (n > 0) return g(n - 1); return f(n); }\n";
  text += "start: line[0] = 65537; line[1] = 9; result = g(0) + g(0); result = result + g(1) * 10;\n";
  return std::u16string(text.begin(), text.end());
}
// A count of a text's units from unit 129000 up to `bound`, where unit 129024 is the first whose
// cell does not lie inside the data area, by one call: twice where unit 129000 is 0 (the call's
// first two runs are the bytes'), then where every unit up to that cell is not.
std::u16string UnitsToTheAreaEnd(int bound) {
  std::string text = "int line[4]; int k; int result;\n";
  text += "int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }\n";
  text += "int count() { int i; i = 129000; while (i < " + std::to_string(bound) + " && unit(i) != 0) i++; return i; }\n";
  text += "int look() { return count(); }\n";
  text += "start: result = look(); result = result - look();\n";
  text += "  for (k = 64500; k < 64512; k++) line[k] = -1;\n  result = result + look();\n";
  return std::u16string(text.begin(), text.end());
}
// A search of rows by words from row `first` up to row `bound`, where row 16128 is the first that
// does not lie whole inside the data area, by one call: first for a key of zeros, which the
// first row holds (the call's first run is the bytes'), then for one that no row holds.
std::u16string SearchToTheAreaEnd(int first, int bound) {
  std::string text = "struct Name { int w0; int w1; int w2; int w3; };\nName names[4]; int key[4]; int result;\n";
  text += "int which() {\n  int at; int found;\n  found = -1; at = " + std::to_string(first) + ";\n";
  text += "  while (found < 0 && at < " + std::to_string(bound) + ") {\n";
  text += "    if (names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3])\n";
  text += "      found = at;\n    else at++;\n  }\n  return found;\n}\n";
  text += "int look() { return which(); }\n";
  text += "start: result = look(); key[0] = 5; result = result * 10 + look();\n";
  return std::u16string(text.begin(), text.end());
}
// A search's index stored into a global and an element at it counted up, by one call in a loop,
// the counted array the data area's last (two elements, indexed up to 3: the two past it). The
// key is in row 0, in row 1, in none (the element before the array is counted), then in row `last`.
std::u16string CountsToTheAreaEnd(int last) {
  std::string text = "struct Name { int w0; int w1; int w2; int w3; };\n";
  text += "Name names[4]; int key[4]; int keys[4]; int at; int k; int result; int pad[64483]; int counts[2];\n";
  text += "int which() {\n  int at; int found;\n  found = -1; at = 0;\n  while (found < 0 && at < 4) {\n";
  text += "    if (names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3])\n";
  text += "      found = at;\n    else at++;\n  }\n  return found;\n}\n";
  text += "start:\n  for (k = 0; k < 4; k++) names[k].w0 = k;\n";
  text += "  keys[0] = 0; keys[1] = 1; keys[2] = 7; keys[3] = " + std::to_string(last) + ";\n";
  text += "  for (k = 0; k < 4; k++) { key[0] = keys[k]; at = which(); counts[at]++; }\n";
  text += "  result = counts[0] * 1000 + counts[1] * 100 + pad[64482] * 10 + at;\n";
  return std::u16string(text.begin(), text.end());
}
// A search of rows by words called twice from a function (the call's first run is the bytes'), the
// second time through one more call, where the stack has `cells` cells left then; the key is in
// the last row.
std::u16string SearchCallInAFullFrame(int cells) {
  std::string text = "struct Name { int w0; int w1; int w2; int w3; };\nName names[3]; int key[4]; int result;\n";
  text += "int which() {\n  int at; int found;\n  found = -1; at = 0;\n  while (found < 0 && at < 3) {\n";
  text += "    if (names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3])\n";
  text += "      found = at;\n    else at++;\n  }\n  return found;\n}\n";
  text += "int f(int x) {\n  " + Locals('y', 1014 - cells) + ";\n  y0 = which();\n  return y0 + x;\n}\n";
  text += "int g(int n) { if (n > 0) return g(n - 1); return f(n); }\n";
  text += "start: names[2].w0 = 4; key[0] = 4; result = g(0); result = result + g(1) * 10;\n";
  return std::u16string(text.begin(), text.end());
}
// The same search called from a function, its index stored and counted and a seed stepped, then
// a call of a function that only stores constants and whose frame (four locals) is larger than
// the search's, then a ladder on the index; the stack has `cells` cells left the second time.
std::u16string ClearCallInAFullFrame(int cells) {
  std::string text = "struct Name { int w0; int w1; int w2; int w3; };\nName names[3]; int key[4]; int seed; int counts[3];\n";
  text += "int at; int result;\n";
  text += "int which() {\n  int at; int found;\n  found = -1; at = 0;\n  while (found < 0 && at < 3) {\n";
  text += "    if (names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3])\n";
  text += "      found = at;\n    else at++;\n  }\n  return found;\n}\n";
  text += "void clear() { int t0; int t1; int t2; int t3; key[0] = 0; key[1] = 0; key[2] = 0; key[3] = 0; }\n";
  text += "int f(int x) {\n  " + Locals('y', 1014 - cells) + ";\n  at = which();\n  counts[at]++;\n";
  text += "  seed = (seed * 1103 + 12345) % 65536;\n  clear();\n";
  text += "  if (at == 0) y0 = 5; else if (at == 1) y0 = 6; else if (at == 2) y0 = 7; else y0 = 8;\n";
  text += "  return y0 + x + key[0] + counts[2] * 100;\n}\n";
  text += "int g(int n) { if (n > 0) return g(n - 1); return f(n); }\n";
  text += "start: names[2].w0 = 4; key[0] = 4; seed = 1; result = g(0); key[0] = 4; result = result + g(1) * 10;\n";
  return std::u16string(text.begin(), text.end());
}
// A text's unit worked out by a call from a function called through one call twice, where the
// stack has four cells more than `cells` left the first time and `cells` the second time.
std::u16string ValueCallInAFullFrame(int cells) {
  std::string text = "int line[2]; int result;\nint unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }\n";
  text += "int f(int x) {\n  " + Locals('y', 1014 - cells) + ";\n  y0 = unit(x);\n  return y0 + 1;\n}\n";
  text += "int g(int n) { if (n > 0) return g(n - 1); return f(n); }\n";
  text += "start: line[0] = 327686; line[1] = 7; result = g(0); result = result + g(1) * 10;\n";
  return std::u16string(text.begin(), text.end());
}
// A call returning a conditional expression of its argument from a function called through one
// call twice, where the stack has four cells more than `cells` left the first time and `cells`
// the second time; the sides are taken in turn.
std::u16string SelectCallInAFullFrame(int cells) {
  std::string text = "int result;\nint absv(int v) { return v < 0 ? -v : v + 1; }\n";
  text += "int f(int x) {\n  " + Locals('y', 1014 - cells) + ";\n  y0 = absv(x) + 1;\n  return y0;\n}\n";
  text += "int g(int n, int x) { if (n > 0) return g(n - 1, x); return f(x); }\n";
  text += "start: result = g(0, -4); result = result + g(1, 5) * 10;\n";
  return std::u16string(text.begin(), text.end());
}
// A call comparing its argument with constants (kept as a set) from a function called through
// one call twice, where the stack has four cells more than `cells` left the first time and
// `cells` the second time; 44 is in the set, 45 is not.
std::u16string SetCallInAFullFrame(int cells) {
  std::string text = "int result;\nint five(int c) { return c == 44 || c == 46 || c == 33 || c == 63 || c == 41; }\n";
  text += "int f(int x) {\n  " + Locals('y', 1014 - cells) + ";\n  y0 = five(x);\n  return y0 + 1;\n}\n";
  text += "int g(int n, int x) { if (n > 0) return g(n - 1, x); return f(x); }\n";
  text += "start: result = g(0, 44); result = result + g(1, 45) * 10;\n";
  return std::u16string(text.begin(), text.end());
}
// Flags kept in bits: tested (with a mask, negated before the branch), set and stored back, the word's index
// a local or a global shifted or offset by a constant, shift counts past 31 and negative.
const char16_t kBits[] = uR"(int bits[4]; int words[8]; int k; int n; int result;
int has_bit(int n) { return (bits[n >> 5] >> (n & 31)) & 1; }
void set_bit(int n) { if (!has_bit(n)) bits[n >> 5] = bits[n >> 5] | (1 << (n & 31)); }
int around(int i) { return words[i + 1] - words[i - 1] + words[i * 2 - 3]; }
int low(int n) { if (n & 2) return 1; if (!(n & 8)) return 2; return 3; }
start:
  result = 0;
  for (k = 0; k < 128; k = k + 3) set_bit(k);
  for (k = 1; k < 7; k++) words[k - 1] = words[k + 1] + k * 5 + bits[k >> 1];
  for (k = 0; k < 128; k++) {
    if (!has_bit(k)) result = (result * 3 + k) % 1000003;
    if (!(bits[k >> 5] >> (k + 32) & 1)) result = result + 1;
    if (bits[k >> 5] & 9) result = result + 2;
    if (!(k & 3)) result = result * 2 % 1000003;
    result = result + low(k);
    n = bits[k >> 37] << (k - 64);
    result = (result * 7 + n % 1000 + around(k % 6 + 2)) % 1000003;
  }
)";
// A function returning `value` of its parameter n from a frame leaving `cells` cells of the
// stack, called with 40 after bits[1] = 768.
std::u16string ReturnInAFullFrame(int cells, const std::string& value) {
  std::string text = "int bits[2]; int result;\nint f(int n) {\n  " + Locals('x', 1021 - cells);
  text += ";\n  return " + value + ";\n}\nstart: bits[1] = 768; result = 1; result = f(40);\n";
  return std::u16string(text.begin(), text.end());
}

// Comparisons of locals (and a global among them) with constants joined by logical ands or ors
// and no branch: returned by cdecl and stdcall functions, kept in an expression, cut where the
// joins change, at the ends of an int; a call's value negated and joined before a branch; bits
// of elements returned, kept and branched on, negated or not.
const char16_t kJoinedValues[] = uR"(int bits[4]; int g; int k; int result;
int punct(int c) { return c == 44 || c == 46 || c == 33 || c == 63 || c == 41; }
int __stdcall inside(int c) { return c >= 10 && c < 20 && c != 15; }
int pair(int a, int b) { int r; r = a > 0 && b < 0; return r * 2 + (a == 1 || b == 1) * 4; }
int cut(int a, int b) { return (a == 1 || b == 2 && a == 3) + (a < 2 && b > 30 || a == 5) * 2; }
int ends(int a) { return a < -2147483647 || a > 2147483646 || a == g; }
int has(int n) { return (bits[n >> 5] >> (n & 31)) & 1; }
int twice(int n) { int v; v = ((bits[n >> 5] >> (n & 31)) & 1) * 2; return v; }
int odd(int n) { if ((bits[n >> 5] >> (n & 31)) & 1) return 1; return 0; }
int clear(int n) { if (!((bits[n >> 5] >> (n & 31)) & 1)) return 1; return 0; }
start:
  result = 0; g = 7;
  bits[0] = 1431655765; bits[1] = -2147483647 - 1; bits[2] = 65535; bits[3] = -1;
  for (k = 0; k < 128; k++) {
    result = result * 3 + punct(k) + inside(k % 25) * 2 + pair(k % 5 - 2, 2 - k % 7) * 5 + cut(k % 7, k % 40) * 7;
    result = (result + ends(k * 33554432 - 2147483647) + ends(k % 9) * 11) % 1000003;
    if (k > 5 && !punct(k)) result = result + 13;
    if (k < 100 || !has(k)) result = result + 17;
    result = (result * 5 + has(k) + twice(k) + odd(k) * 3 + clear(k) * 19) % 1000003;
  }
)";
// do-while loops, their step falling into the condition: a local against a constant, a local
// and a global, a global against a constant and a global; stepped up and down.
const char16_t kFallingSteps[] = uR"(int g; int h; int n; int k; int result;
int count(int from, int to) { int m; m = 0; do { m++; from++; } while (from < to); return m; }
int down(int from) { int i; i = 0; do { i = i + from; from--; } while (from >= -2); return i; }
int upto(int from) { int s; s = 0; do { s = s + from; from++; } while (from <= n); return s; }
start:
  result = 0; n = 9;
  for (k = -3; k < 12; k++) {
    result = result * 7 + count(k, 5) + down(k) * 3 + upto(k) * 5;
    g = k; do { result = result + g; g++; } while (g < 4);
    g = k; h = k - 6; do { result = result + 1; g--; } while (g > h);
    result = result % 1000003;
  }
)";
// A flag word read at an index in a frame leaving `cells` cells of the stack.
std::u16string BitInAFullFrame(int cells, bool store = false) {
  std::string text = "int bits[2]; int result;\nint f(int n) {\n  " + Locals('x', 1021 - cells);
  text += store ? ";\n  bits[n >> 5] = 9; return bits[1];\n}\n" : ";\n  return bits[n >> 5];\n}\n";
  text += "start: bits[1] = 77; result = 1; result = f(40);\n";
  return std::u16string(text.begin(), text.end());
}

// Returns that go back the way an earlier one to the same address went: a function returning to
// several callers in turn, recursion returning to two places, callers popping the arguments or
// callees popping them.
const char16_t kReturns[] = uR"(int result; int k;
int twice(int n) { return n * 2; }
int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
int __stdcall sub(int a, int b) { return a - b; }
int __stdcall none() { return 7; }
int both(int a) { return sub(a, 1) + none(); }
start:
  result = 0;
  for (k = 0; k < 6; k++) result = result + twice(k) + twice(k + 1) * 3 + fib(k) + sub(k, 2) + both(k);
)";
// Calls whose one argument's push runs with them: a constant, a global, a local (a parameter
// and a local of the frame) and a local plus or minus a constant (wrapping past the ends of an
// int) pushed, to functions popping it or leaving it to the caller, with frames of no cells and
// of two, one of them calling another the same way.
const char16_t kPushedCalls[] = uR"(int result; int g; int k;
int twice(int n) { return n * 2; }
int __stdcall less(int n) { int a, b; a = n - 1; b = a * 3; return b; }
int again(int n) {
  int m; m = n + 5;
  return twice(m) + less(n) + twice(g) + twice(n - 3) + less(m + 2147483647) / 1000 + twice(n - 2147483647) / 1000;
}
start:
  result = 0; g = 4;
  for (k = 0; k < 4; k++) { g = g + k; result = result * 7 + twice(3) + less(g) + again(k) + again(-2); }
)";
// Elements at a local times a constant plus a local: a function's argument (cdecl and stdcall
// callees, one of them reading a unit of a text it returns), kept in an expression and branched
// on through a call's value; the product wrapping past the ends of an int; indices reaching below
// the array into the stack's top cells (the frame, and the cells the index's instructions leave
// below SP).
const char16_t kScaledIndices[] = uR"(int req[12]; int bits[2]; int line[4]; int k; int result;
int has(int n) { return (bits[n >> 5] >> (n & 31)) & 1; }
int twice(int n) { return n * 2; }
int __stdcall unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int __stdcall thrice(int n) { return n * 3; }
int pick(int a, int i) { return req[a * 3 + i]; }
int check(int a) {
  int i; int s;
  s = 0;
  for (i = 0; i < 3; i++) {
    if (!has(req[a * 3 + i])) return -1;
    s = s + twice(req[a * 3 + i]) + thrice(req[i * 4 + a]) * 5 + req[a * 3 + i] + unit(req[a * 3 + i] % 8);
  }
  return s;
}
start:
  line[0] = 6619240; line[1] = -2147418113; line[2] = 2147450879; line[3] = 65;
  bits[0] = 1431655765; bits[1] = -1;
  for (k = 0; k < 12; k++) req[k] = (k * 7 + 3) % 64;
  result = 0;
  for (k = 0; k < 4; k++) result = (result * 31 + check(k) + unit(k * 2) * 3 + unit(k * 2 + 1)) % 1000003;
  result = (result * 5 + pick(1431655766, 0) + pick(-1431655765, 1)) % 1000003;
  for (k = -6; k < 0; k++) result = (result * 7 + pick(k, 1) % 1000) % 1000003;
)";
// An element at a local times a constant plus a local returned, or passed on to a call, from a
// frame leaving `cells` cells of the stack.
std::u16string ScaledIndexInAFullFrame(int cells, bool call) {
  std::string text = "int bits[2]; int result;\nint id(int v) { return v; }\nint f(int n, int m) {\n  " + Locals('x', 1020 - cells);
  text += call ? ";\n  return id(bits[n * 2 + m]);\n}\n" : ";\n  return bits[n * 2 + m];\n}\n";
  text += "start: bits[1] = 768; result = 1; result = f(0, 1);\n";
  return std::u16string(text.begin(), text.end());
}
// Elements at a local's index passed to calls: to cdecl and stdcall callees, the call's value
// negated and branched on; indices reaching below the array into the stack's top cells.
const char16_t kElementCalls[] = uR"(int text[8]; int k; int result;
int punct(int c) { return c == 44 || c == 46 || c == 33; }
int __stdcall twice(int c) { return c * 2; }
int scan(int n) { int i; int s; s = 0; for (i = 0; i < n; i++) if (!punct(text[i])) s = s * 3 + twice(text[i]); return s; }
int peek(int i) { return twice(text[i]); }
start:
  for (k = 0; k < 8; k++) text[k] = 30 + k * 3;
  result = scan(8);
  for (k = -8; k < 0; k++) result = (result * 7 + peek(k) % 1000) % 1000003;
)";
// Sums of two matrix elements kept in a local, compared with an element and stored into one where
// the comparison holds: shortest paths relaxed in a triple loop (stores made and skipped), the
// same at indices plus or minus constants counted down with a `>=` bound, and a sum kept in the
// local that indexes every element after it (its new value picks the compared and stored ones)
// while a loop steps another.
const char16_t kSumKeeps[] = uR"(int d[4][4]; int h[3][3]; int seed; int a; int b; int result;
void relax() {
  int k; int i; int j; int via;
  for (k = 0; k < 4; k++)
    for (i = 0; i < 4; i++)
      for (j = 0; j < 4; j++) {
        via = d[i][k] + d[k][j];
        if (via < d[i][j]) d[i][j] = via;
      }
}
void spread() {
  int i; int j; int m;
  for (i = 1; i < 3; i++)
    for (j = 2; j >= 1; j--) {
      m = d[i - 1][j] + d[i][j + 1];
      if (m >= d[i][j]) d[i + 1][j - 1] = m;
    }
}
void churn(int r) {
  int i;
  for (i = 0; i < 3; i++) {
    r = h[r][i] + h[i][r];
    if (r < h[r][i]) h[i][r] = r;
  }
}
start:
  result = 0; seed = 11;
  for (a = 0; a < 4; a++)
    for (b = 0; b < 4; b++) {
      seed = (seed * 1103 + 12345) % 65536;
      if (a == b) d[a][b] = 0;
      else if (seed % 3 == 0) d[a][b] = 1 + seed % 9;
      else d[a][b] = 1000;
    }
  relax();
  for (a = 0; a < 4; a++) for (b = 0; b < 4; b++) result = (result * 7 + d[a][b]) % 1000003;
  spread();
  for (a = 0; a < 4; a++) for (b = 0; b < 4; b++) result = (result * 7 + d[a][b]) % 1000003;
  for (a = 0; a < 3; a++) for (b = 0; b < 3; b++) h[a][b] = (a + b * 2) % 2;
  h[0][2] = 0; h[2][1] = 1;
  churn(0); churn(2); churn(1);
  for (a = 0; a < 3; a++) for (b = 0; b < 3; b++) result = result * 2 + h[a][b];
)";
// The same sequence around the globals at the matrices' ends (the sum's elements of two matrices):
// the sum's elements, the compared one and the stored one each in turn in the stack's top cells (among them the cells the sequence
// writes below SP, and the frame), the stored one written there, then an element past the data
// area, which faults.
const char16_t kSumKeepEdges[] = uR"(int before; int g[4][4]; int h[4][5]; int after; int k; int result;
void fill() {
  int a; int b;
  for (a = 0; a < 4; a++) for (b = 0; b < 4; b++) { g[a][b] = a * 10 + b + 1; h[a][b] = b * 3 - a; }
}
int edge(int y, int x) {
  int s;
  s = g[y + 1][x] + h[y + 1][x + 1];
  if (s > g[y][x]) g[y - 1][x] = s;
  return s;
}
start:
  before = 5; after = 6;
  fill();
  result = edge(1, 1) + edge(2, 0) * 7;
  result = result + edge(0, 1) * 49;
  for (k = -1; k > -5; k--) result = (result * 3 + edge(k, 1)) % 1000003;
  result = result + edge(100000, 1);
)";
// The sequence in a function whose locals leave the stack `cells` cells.
std::u16string SumKeepInAFullFrame(int cells) {
  std::string text = "int m[3][3]; int result;\nint f(int i, int j) {\n  " + Locals('x', 1019 - cells);
  text += ";\n  int s;\n  s = m[i][j] + m[j][i];\n  if (s < m[i][i]) m[j][j] = s;\n  return s + m[j][j] * 100;\n}\n";
  text += "start: m[0][1] = 3; m[1][0] = 4; m[0][0] = 9; m[1][1] = 50; result = 1; result = f(0, 1);\n";
  return std::u16string(text.begin(), text.end());
}
// Comparisons of locals and elements joined by logical ands and branched on: a while loop's
// condition stepping its local up (three terms: local against local, element against local,
// a difference against a constant) and down (with a local against a constant), where the loop
// stops on each term in turn, and conditions of `if` of three and four terms, the operations
// and the comparisons all taken, branches taken and not.
const char16_t kTermConditions[] = uR"(int row[10]; int out[10]; int k; int n; int result;
int runs(int len) {
  int i; int j; int v; int c;
  c = 0; i = 0;
  while (i < len) {
    v = row[i]; j = i + 1;
    while (j < len && row[j] == v && j - i < 3) j++;
    out[c] = j - i; c++;
    i = j;
  }
  return c;
}
int back(int from, int stop) {
  int j;
  j = from;
  while (j >= 1 && row[j] != stop && j != 4) j--;
  return j;
}
int pick(int a, int b) {
  if (a <= b && row[a] < b && a * b >= 2) return 1;
  if (a > b && a + b != 6 && b < a) return 2;
  if (a != b && row[b] <= a && (a | b) < 7 && a - b <= 0) return 3;
  return 0;
}
start:
  result = 0;
  for (k = 0; k < 10; k++) row[k] = k / 3 % 2 + k / 7;
  n = runs(10);
  for (k = 0; k < n; k++) result = result * 4 + out[k];
  for (k = 0; k < 10; k++) result = result * 3 + back(k, 0) + 1;
  for (k = 0; k < 10; k++) result = (result * 4 + pick(k % 5, k / 2)) % 1000003;
  for (k = 0; k < 10; k++) result = (result * 4 + pick(k / 3, k % 4)) % 1000003;
)";
// The same loops with their elements at indices that reach into the stack (the frame, and the
// cells the condition writes below SP), from the first pass and after steps, then past the data
// area, which faults.
const char16_t kTermEdges[] = uR"(int row[6]; int k; int result;
int down(int from) {
  int j;
  j = from;
  while (j > -6 && row[j] != 99) j--;
  return j;
}
int seek(int at, int to) {
  int j;
  j = at;
  while (j < to && row[j] <= 50 && j - at < 9) j++;
  return j;
}
start:
  result = 0;
  for (k = 0; k < 6; k++) row[k] = k * 20;
  result = down(3) + seek(0, 6) * 8 + seek(-4, 2) * 64;
  for (k = -30; k < 0; k++) result = (result * 3 + seek(k, k + 1) - k) % 1000003;
  result = result + seek(100000000, 100000001);
)";
// A loop whose first term is an element stepped from the data area's last cells past its end
// (row the first global, its element 64511 the area's last cell), which faults there.
const char16_t kTermsOffTheArea[] = uR"(int row[4]; int result;
int climb(int at, int to) {
  int j;
  j = at;
  while (row[j] <= 50 && j < to && j - at < 9) j++;
  return j;
}
start: result = climb(64508, 64520);
)";
// Two elements compared and branched on: at a global's index and at locals' (the same and two
// of them), every comparison, with FJUMP (`if`) and TJUMP (a while loop's condition), the
// branch taken and not.
const char16_t kElementPairs[] = uR"(int a[8]; int b[8]; int k; int n; int result;
int count(int lo, int hi) {
  int i; int d;
  d = 0;
  for (i = lo; i < hi; i++) {
    if (a[i] < b[i]) d = d + 1;
    if (a[i] >= b[i]) d = d + 10;
    if (a[i] <= b[hi - i]) d = d + 100;
  }
  return d;
}
int same(int j) {
  while (a[j] == b[j]) j++;
  return j;
}
int over(int i, int j) { if (a[i] > b[j]) return 1; return 0; }
start:
  for (k = 0; k < 8; k++) { a[k] = k * 3 % 5; b[k] = 5 - k; }
  b[0] = 0; b[1] = 3; b[2] = 1;
  n = 0;
  for (k = 0; k < 8; k++) if (a[k] != b[k]) n++;
  result = n * 100000 + count(0, 7) + count(2, 5) * 1000 + same(0) * 10000000;
  for (k = 0; k < 8; k++) { n = k; result = result * 2 + over(k, 7 - k); if (b[k] <= a[n]) result = result + 3; }
)";
// Elements compared at indices that reach into the stack (globals and the frame) and then past the
// data area, which faults.
const char16_t kElementPairEdges[] = uR"(int a[4]; int b[4]; int k; int result;
int less(int i, int j) { if (a[i] < b[j]) return 1; return 0; }
start:
  for (k = 0; k < 4; k++) { a[k] = k * 5; b[k] = 9 - k; }
  result = less(1, 2) + less(2, 1) * 2;
  for (k = -12; k < 0; k++) result = result * 2 + less(k, 0) + less(0, k) * 5;
  for (k = -12; k < 0; k++) if (a[k] < b[k]) result = result + 1;
  result = result + less(0, 100000000);
)";
// Two elements at locals' indices compared in a function whose locals leave the stack `cells` cells.
std::u16string ElementPairInAFullFrame(int cells) {
  return InFunction("int row[4]; int result;\n", "int i, int j", 'x', 1020 - cells,
                    "  if (row[i] == row[j]) return 5;\n  return 7;\n",
                    "row[1] = 3; row[2] = 3; result = f(1, 3); result = f(1, 2) * 10 + result;");
}
// Conditional expressions picking one of two matrix elements by a comparison of two, each element
// at two locals maybe plus or minus constants: every comparison, arms of the elements compared
// and of others, the picked value stored into an element at locals (plain and plus or minus
// constants), and (run as their entries) multiplied and returned; each comparison holding and not
// over the passes, with the least and greatest ints among the values.
const char16_t kElementPicks[] = uR"(int g[6][6]; int h[6][6]; int k; int m; int result;
int pick(int n) {
  int i; int j; int s;
  s = 0;
  for (i = 1; i < n; i++)
    for (j = 1; j < n; j++) {
      g[i][j] = g[i - 1][j] > g[i][j - 1] ? g[i - 1][j] : g[i][j - 1];
      h[i][j - 1] = g[i][j] <= h[i - 1][j] ? h[i][j] : g[i - 1][j - 1];
      s = s * 3 + (h[i][j] < g[i][j] ? g[j][i] : h[i][j]) * 5;
      s = s % 1000003;
      g[j][i] = h[i - 1][j - 1] != g[i][j] ? h[i][j] : g[j][i];
      h[i][j] = g[i][j - 1] == h[i][j] ? g[i - 1][j] : h[i - 1][j - 1];
      h[j][i] = g[i][j] >= h[j][i] ? g[i][j] : h[j][i];
    }
  return s;
}
int top(int i, int j) { return g[i][j] > h[j][i] ? g[i][j] : h[j][i]; }
start:
  m = 7;
  for (k = 0; k < 36; k++) { m = (m * 1103 + 12345) % 65536; g[k / 6][k % 6] = m % 9 - 4; h[k / 6][k % 6] = m / 9 % 7 - 3; }
  g[0][3] = -2147483647 - 1; h[2][0] = 2147483647;
  result = pick(6);
  for (k = 0; k < 36; k++) result = (result * 7 + g[k / 6][k % 6] + h[k % 6][k / 6] * 3) % 1000003;
  result = result + top(1, 2) + top(3, 3) * 5;
)";
// The same around the globals at the matrices' ends: each element in turn in the stack's top
// cells (among them the cells the sequence writes below SP, and the frame), the picked value
// stored there, with elements of two matrices and of one (whose addresses are checked as one
// range); an arm past the data area that the comparison does not pick; then a store past the data
// area, which faults.
const char16_t kElementPickEdges[] = uR"(int before; int g[4][4]; int h[4][5]; int after; int k; int result;
void fill() {
  int a; int b;
  for (a = 0; a < 4; a++) for (b = 0; b < 4; b++) { g[a][b] = a * 10 + b + 1; h[a][b] = b * 3 - a; }
}
int edge(int y, int x) {
  g[y - 1][x] = g[y + 1][x] > h[y][x + 1] ? g[y + 1][x] : h[y + 1][x - 1];
  return g[y - 1][x];
}
int far(int o, int y, int x) {
  g[x][o] = g[o][x] > h[o][o] ? g[o][x] : h[y][x];
  return g[x][o];
}
int near(int y, int x) {
  g[y][x] = g[y - 1][x] < g[y][x - 1] ? g[y - 1][x] : g[y + 1][x + 1];
  return g[y][x];
}
start:
  before = 5; after = 6;
  fill();
  result = edge(1, 1) + edge(2, 1) * 7 + edge(2, 0) * 3;
  for (k = -1; k > -5; k--) result = (result * 3 + edge(k, 1)) % 1000003;
  for (k = 2; k > -4; k--) result = (result * 3 + near(k, 1)) % 1000003;
  for (k = 2; k > -4; k--) result = (result * 3 + near(1, k)) % 1000003;
  result = result + far(1, 100000, 2) * 11;
  result = result + edge(100000, 1);
)";
// The picked arm past the data area, which faults.
const char16_t kElementPickOffTheArea[] = uR"(int g[4][4]; int h[4][5]; int result;
int far(int o, int y, int x) {
  g[x][o] = g[o][x] < h[o][o] ? g[o][x] : h[y][x];
  return g[x][o];
}
start:
  g[1][2] = 9; h[1][1] = 4;
  result = far(1, 0, 2);
  result = result + far(1, 100000, 2);
)";
// Elements of one matrix picked at its end, the picked arm past the data area (the matrix is the
// first global, at 4096; the area's last cell is at 262140, g[16127][3]), which faults.
const char16_t kNearPickOffTheArea[] = uR"(int g[4][4]; int result;
int near(int y, int x) {
  g[y][x] = g[y - 1][x] < g[y][x - 1] ? g[y - 1][x] : g[y + 1][x + 1];
  return g[y][x];
}
start:
  g[1][0] = 3;
  result = near(1, 1);
  result = result + near(16127, 1);
)";
// A conditional expression picking a matrix element in a function whose locals leave the stack
// `cells` cells.
std::u16string ElementPickInAFullFrame(int cells) {
  return InFunction("int m[3][3]; int result;\n", "int i, int j", 'x', 1020 - cells,
                    "  m[j][j] = m[i][j] < m[j][i] ? m[i][j] : m[j][i - 1];\n  return m[j][j];\n",
                    "m[0][1] = 3; m[1][0] = 4; m[1][1] = 50; result = f(0, 1); result = f(1, 1) * 10 + result;");
}
// The loop in a function whose locals leave the stack `cells` cells.
std::u16string TermsInAFullFrame(int cells) {
  return InFunction("int row[4]; int result;\n", "int i, int n", 'x', 1019 - cells,
                    "  int s;\n  s = 0;\n  while (i < n && row[i] == s && i - n < 5) i++;\n  return i;\n",
                    "row[2] = 7; result = 1; result = f(0, 4);");
}
// Joined conditions whose elements lie at indices worked out from locals: a local against an
// element less a constant (`i < count[t] - 1`, the first term) with a field of an element at
// two locals plus a constant (`keys[b + i + 1].t <= t`), as a key search steps; elements at a
// local minus and plus a constant against a local and a constant; and conditions of `if` with
// a local against an element plus a constant, a field at a local's index, and an element at two
// locals' sum (which run as their parts do). Each loop stops on each of its terms, each branch is
// taken and not.
const char16_t kComputedTerms[] = uR"(struct Key { int t; int v; };
Key keys[24]; int count[2]; int len[2]; int row[12]; int k; int result;
int find(int tr, int t) {
  int i; int base;
  base = tr * 12;
  i = 0;
  while (i < count[tr] - 1 && keys[base + i + 1].t <= t) i++;
  return i;
}
int upto(int lo, int n, int v) {
  int j;
  j = lo;
  while (j < n && row[j - 1] != v && row[j + 2] >= 3) j++;
  return j;
}
int pick(int a, int b) {
  if (a <= len[b] + 2 && keys[a].v > b) return 1;
  if (row[a + b] == 4 && row[a] > b) return 2;
  return 0;
}
start:
  count[0] = 5; count[1] = 3; len[0] = 2; len[1] = 1;
  for (k = 0; k < 24; k++) { keys[k].t = k * 10 % 120; keys[k].v = k % 7; }
  for (k = 0; k < 12; k++) row[k] = k * 5 % 7;
  result = 0;
  for (k = -5; k < 130; k = k + 7) result = result * 3 + find(0, k) + find(1, k) * 5;
  for (k = 1; k < 9; k++) result = result * 5 + upto(k, 9, k % 4);
  for (k = 0; k < 12; k++) result = (result * 3 + pick(k % 6, k / 6)) % 1000003;
)";
// The same searches with their elements in the stack (from the first pass, and reached after
// steps down from the globals), then stepped past the data area's end, which faults.
const char16_t kComputedTermEdges[] = uR"(struct Key { int t; int v; };
Key keys[4]; int count[2]; int k; int result;
int find(int base, int t, int c) {
  int i;
  i = 0;
  while (i < count[c] - 1 && keys[base + i + 1].t <= t) i++;
  return i;
}
int back(int base, int t, int c) {
  int i;
  i = 0;
  while (i > count[c] - 60 && keys[base + i - 1].v != t) i--;
  return i;
}
start:
  count[0] = 40; count[1] = 0;
  keys[0].t = 0; keys[1].t = 5; keys[2].t = 9; keys[3].t = 20;
  result = find(0, 10, 0) + back(3, 12345, 1) * 100;
  for (k = -520; k < 0; k = k + 37) result = (result * 3 + find(k, 2147483647, 0)) % 1000003;
  result = result + find(32251, 2147483647, 0) * 1000;
)";
// The key search in a function whose locals leave the stack `cells` cells.
std::u16string ComputedTermsInAFullFrame(int cells) {
  return InFunction("int row[4]; int lim[2]; int result;\n", "int i, int n", 'x', 1019 - cells,
                    "  int s;\n  s = 0;\n  while (i < lim[n] - 1 && row[i + 1] >= s) i++;\n  return i;\n",
                    "row[0] = 5; row[1] = 4; row[2] = 9; row[3] = -2; lim[1] = 4; result = 1; result = f(0, 1);");
}
// Locals and elements compared and joined by ands and ors in groupings other than a chain: a
// probe of a table by two keys (an element against a constant, then two elements against locals
// joined by an or, under an and), which stops on each of its terms; conditions of if with every
// shape of term (two locals, an element against a local and a constant, a sum against a
// constant, a local against a constant), ors on the left and on the right, six terms; and a
// do-while loop whose condition jumps back where it holds (TJUMP). Each branch taken and not.
const char16_t kTermTrees[] = uR"(int key[8]; int second[8]; int k; int result;
int probe(int a, int b) {
  int h;
  h = (a * 3 + b) & 7;
  while (key[h] != 0 && (key[h] != a || second[h] != b)) h = (h + 1) & 7;
  return h;
}
int mixed(int a, int b, int c) {
  if ((a < b || key[c] == 3) && (a + b > 4 || second[c] <= a)) return 1;
  if (a == 2 || b != 3 && key[c] >= 1) return 2;
  if (a < b && b < c || key[a] == b && second[b] != c || a - c < 2 && key[c] > 4) return 3;
  return 0;
}
int after(int a, int b) {
  int j;
  j = 0;
  do j++; while (j < 7 && (key[j] > a || second[j] == b));
  return j;
}
start:
  for (k = 0; k < 8; k++) { key[k] = 0; second[k] = 0; }
  key[4] = 1; second[4] = 1; key[5] = 3; second[5] = 2; key[6] = 1; second[6] = 9;
  result = probe(1, 1) + probe(3, 2) * 8 + probe(1, 9) * 64 + probe(2, 2) * 512;
  for (k = 0; k < 8; k++) { key[k] = k % 4 + 1; second[k] = 7 - k; }
  key[2] = 0;
  result = result + probe(0, 0) * 4096 + probe(1, 3) * 32768;
  for (k = 0; k < 8; k++) { key[k] = k * 5 % 7; second[k] = k * 3 % 8; }
  for (k = 0; k < 64; k++) result = (result * 5 + mixed(k % 4, k / 4 % 4, k / 16 + 2)) % 1000003;
  for (k = 0; k < 8; k++) result = (result * 7 + after(k - 1, k % 3)) % 1000003;
)";
// The same probe and conditions with their elements in the stack (the frame, and the cells the
// condition writes below SP) and reached from there, then past the data area, which faults.
const char16_t kTermTreeEdges[] = uR"(int key[4]; int second[4]; int k; int result;
int probe(int a, int b, int h) {
  while (key[h] != 0 && (key[h] != a || second[h] != b)) h++;
  return h;
}
int mixed(int a, int b, int c) {
  if ((a < b || key[c] == 3) && (a + b > 4 || second[c] <= a)) return 1;
  return 0;
}
start:
  key[0] = 1; key[1] = 5; second[1] = 6;
  result = probe(5, 6, 0);
  for (k = -24; k < 0; k = k + 5) result = (result * 3 + probe(5, 6, k)) % 1000003;
  for (k = -30; k < 0; k++) result = (result * 3 + mixed(1, 0, k) + mixed(1, 2, k) * 2) % 1000003;
  result = result + probe(5, 6, 100000000);
)";
// The probe in a function whose locals leave the stack `cells` cells.
std::u16string TermTreeInAFullFrame(int cells) {
  return InFunction("int key[4]; int second[4]; int result;\n", "int a, int b", 'x', 1019 - cells,
                    "  int h;\n  h = 0;\n  while (key[h] != 0 && (key[h] != a || second[h] != b)) h++;\n  return h;\n",
                    "key[0] = 1; key[1] = 5; second[1] = 6; key[2] = 5; second[2] = 4; result = 1; result = f(5, 4);");
}
// Elements at indices read from other elements, stored into a local: in a loop, and as a
// function reads one.
const char16_t kElementsOfElements[] = uR"(int text[6]; int widths[8]; int k; int result;
int sum(int from, int to) {
  int i; int w; int s;
  s = 0;
  for (i = from; i < to; i++) { w = widths[text[i]]; s = s * 3 + w; }
  return s;
}
int at(int i) { int w; w = widths[text[i]]; return w; }
start:
  for (k = 0; k < 8; k++) widths[k] = k * k + 1;
  text[0] = 3; text[1] = 7; text[2] = 0; text[3] = 5; text[4] = 1; text[5] = 6;
  result = sum(0, 6) + at(4) * 100000 + sum(2, 4) * 1000000;
)";
// The element read from another, either of them in the stack (its cells as the address leaves
// them), then `last`: an element past the data area, the first or the second, which faults.
std::u16string ElementsOfElementsOffTheArea(const char* last) {
  std::string text = "int text[4]; int widths[4]; int k; int result;\n";
  text += "int at(int i) { int w; w = widths[text[i]]; return w; }\n";
  text += "start:\n  text[0] = 2; text[1] = -300; text[2] = 100000000; widths[2] = 9;\n  result = at(0);\n";
  text += "  for (k = -40; k < 0; k = k + 3) result = (result * 3 + at(k)) % 1000003;\n";
  text += "  result = result * 7 + at(1);\n  result = result + " + std::string(last) + ";\n";
  return std::u16string(text.begin(), text.end());
}
// An element read from another in a function whose locals leave the stack `cells` cells.
std::u16string ElementOfElementInAFullFrame(int cells) {
  return InFunction("int text[4]; int widths[4]; int result;\n", "int i, int j", 'x', 1019 - cells,
                    "  int w;\n  w = widths[text[i]];\n  return w + j;\n", "text[1] = 3; widths[3] = 40; result = 1; result = f(1, 2);");
}
// An element at a local's index passed to a call from a frame leaving `cells` cells of the stack.
std::u16string ElementCallInAFullFrame(int cells) {
  std::string text = "int bits[2]; int result;\nint id(int v) { return v; }\nint f(int n) {\n  " + Locals('x', 1021 - cells);
  text += ";\n  return id(bits[n]);\n}\nstart: bits[1] = 768; result = 1; result = f(1);\n";
  return std::u16string(text.begin(), text.end());
}
// A function calling itself with its argument pushed as a constant, a global or its own
// argument, until the stack overflows: with frames of 0, 1, 2 and 4 locals the overflow
// comes at the return address's push, the argument's, the frame's and the old FP's.
std::u16string PushedCallsOverflowing(const char* argument, int cells) {
  std::string text = "int result; int g;\nint f(int n) { ";
  if (cells) text += Locals('x', cells) + "; ";
  text += "return f(" + std::string(argument) + ") + 1; }\nstart: g = 3; result = f(2);\n";
  return std::u16string(text.begin(), text.end());
}
// Arrays searched: an element against an argument, a local bound, counted down against a global,
// every comparison, the match counted rather than returned, label code over globals; names of
// three words searched with for and with while, and told apart (inequalities joined by or);
// elements read from the stack's cells below the array as the index counts down past it.
const char16_t kScans[] = uR"(struct Name { int w0; int w1; int w2; };
int vals[8]; Name names[6]; int key[3]; int n; int g; int want; int result; int k;
int find(int h) { int i; for (i = 0; i < 8; i++) if (vals[i] == h) return i; return -1; }
int first_at_least(int h) { int i; int lim; lim = 8; for (i = 0; i < lim; i++) if (vals[i] >= h) return i; return -1; }
int last_below(int h) { int i; for (i = 7; i >= 0; i--) if (vals[i] < h) return i; return -1; }
int others(int h) { int i; int m; m = 0; for (i = 0; i < n; i++) if (vals[i] != h) m++; return m; }
int above(int h) { int i; int m; m = 0; for (i = 0; i < 8; i++) if (vals[i] > h) m = m + i; return m; }
int upto(int h) { int i; for (i = 0; i <= 7; i++) if (vals[i] <= h) return i * 2; return -1; }
int find_name() {
  int i;
  for (i = 0; i < 6; i++) if (names[i].w0 == key[0] && names[i].w1 == key[1] && names[i].w2 == key[2]) return i;
  return -1;
}
int find_name_while() {
  int i;
  i = 0;
  while (i < n) { if (names[i].w0 == key[0] && names[i].w1 == key[1] && names[i].w2 == key[2]) return i; i++; }
  return -1;
}
int others_named() {
  int i; int m;
  m = 0;
  for (i = 0; i < 6; i++) if (names[i].w0 != key[0] || names[i].w1 != key[1] || names[i].w2 != key[2]) m++;
  return m;
}
int below_array() { int i; int m; m = 0; for (i = 2; i >= -3; i--) if (vals[i] == 0) m = m * 2 + 1; else m = m * 2; return m; }
int stack_cell() { int i; for (i = 2; i >= -3; i--) if (vals[i] == -123456) return i; return 9; }
start:
  for (k = 0; k < 8; k++) vals[k] = k * 3 - 5;
  vals[6] = 2147483647; vals[7] = -2147483647 - 1;
  for (k = 0; k < 6; k++) { names[k].w0 = k; names[k].w1 = -k; names[k].w2 = 2147483647 - k; }
  n = 5; result = 0;
  for (want = -6; want < 20; want++) {
    g = 0;
    for (k = 0; k < 8; k++) if (vals[k] == want) g = g + k + 1;
    result = (result * 7 + g + find(want) * 3 + first_at_least(want) * 5 + last_below(want) * 11 +
              others(want) * 13 + above(want) * 17 + upto(want) * 19) % 1000003;
  }
  for (k = -1; k < 7; k++) {
    key[0] = k; key[1] = -k; key[2] = 2147483647 - k;
    result = (result * 5 + find_name() + find_name_while() * 7 + others_named() * 49) % 1000003;
  }
  result = result + below_array() * 1000 + stack_cell();
)";

// Elements compared in a loop over a local's index whose step and condition go back to the
// comparison: against a global, a constant and the index itself, counting up and down, the
// comparison settling the loop by a return or by a statement that goes on at the step, a while
// loop over an argument, a condition of != and one of >, and a search that runs from the array
// down into the stack's top cells (the caller's frame) before it ends.
const char16_t kIndexScans[] = uR"(int vals[8]; int g; int result; int k;
int by_global() { int i; for (i = 0; i < 8; i++) if (vals[i] == g) return i; return -1; }
int by_constant() { int i; for (i = 7; i > -1; i--) if (vals[i] != 5) return i; return -9; }
int own_index() { int i; for (i = 0; i < 8; i++) if (vals[i] == i) return i; return -1; }
int count_under(int h) { int i; int m; m = 0; for (i = 0; i != 8; i++) if (vals[i] < h) m = m + 1; return m; }
int first_from(int i) { while (i < 8) { if (vals[i] >= 7) return i; i++; } return -1; }
int into_stack() { int i; for (i = 1; i > -4; i--) if (vals[i] == 4) return i; return 9; }
start:
  result = 0;
  for (k = 0; k < 12; k++) {
    g = k - 2;
    vals[k % 8] = k * 3 - 7;
    result = (result * 31 + by_global() + by_constant() * 3 + own_index() * 5 + count_under(k) * 7 +
              first_from(k % 5) * 11 + into_stack() * 13) % 1000003;
  }
)";

// Elements compared with an argument in loops whose index starts in the stack's top cells (the
// caller's frame: the first pass hands over to the instructions) and steps up into the array,
// or starts in the array and steps down into those cells: hits after many passes, the argument
// matching the cells in the stack, and searches that run out by their condition.
const char16_t kIndexScansFromTheStack[] = uR"(int vals[6]; int result; int k;
int up_from(int i, int v) { while (i < 6) { if (vals[i] == v) return i; i++; } return -9; }
int down_from(int i, int v) { while (i > -3) { if (vals[i] != v) return i; i--; } return -7; }
start:
  result = 0;
  for (k = 0; k < 6; k++) vals[k] = k * k - 3;
  for (k = -3; k < 8; k++)
    result = (result * 7 + up_from(-3, k * k - 3) * 3 + up_from(k - 3, 1) + down_from(k % 6, vals[k % 6]) * 5 +
              down_from(5, k - 4) * 11) % 1000003;
)";

// Keys of four words kept in a table of eight rows, found by probing from a slot worked out from
// the key: the row's flag tells a free row (a hit: the search stops there), else its words are
// compared with the key's (a hit where they match), else the index steps on, wrapping at the
// table's end. Probes up by one and down by three, a flag tested with == and with <, four words
// and three; keys colliding on their first slot, found on the first row, after long runs and
// after wrapping, and keys not in the table (the search ends on a free row).
const char16_t kProbeLoops[] = uR"(struct Slot { int used; int k0; int k1; int k2; int k3; int value; };
Slot t[8]; int key[4]; int k; int result;
int find(int h) {
  int i; int found;
  i = h & 7;
  found = -1;
  while (found < 0) {
    if (t[i].used == 0) found = i;
    else if (t[i].k0 == key[0] && t[i].k1 == key[1] && t[i].k2 == key[2] && t[i].k3 == key[3]) found = i;
    else i = (i + 1) & 7;
  }
  return found;
}
int back(int h) {
  int found; int i;
  found = -1;
  i = h & 7;
  while (found < 0) {
    if (t[i].used < 1) found = i;
    else if (t[i].k0 == key[0] && t[i].k1 == key[1] && t[i].k2 == key[2]) found = i;
    else i = (i - 3) & 7;
  }
  return found;
}
void put(int h, int v) {
  int i;
  i = find(h);
  if (!t[i].used) { t[i].used = 1; t[i].k0 = key[0]; t[i].k1 = key[1]; t[i].k2 = key[2]; t[i].k3 = key[3]; }
  t[i].value = v;
}
void make(int n) { key[0] = n % 3; key[1] = n / 3; key[2] = -n; key[3] = n * 2147483647; }
start:
  result = 0;
  for (k = 0; k < 7; k++) { make(k); put(k % 3 + 5, k + 1); }
  for (k = 0; k < 10; k++) {
    make(k);
    result = (result * 31 + find(k % 3 + 5) * 7 + t[find(k % 3 + 5)].value * 3 + back(k)) % 1000003;
  }
)";

// A probe of the table from a row `find(i)` is given, stopping at a row whose `used` is `stop` or
// that holds the key, the index stepped by one and masked with `mask`; `start` the label's
// statements.
std::u16string ProbeFrom(int stop, int mask, const std::string& start) {
  std::string text = "struct Slot { int used; int k0; int k1; };\nSlot t[4]; int key[2]; int result;\n"
                     "int find(int i) {\n  int found;\n  found = -1;\n  while (found < 0) {\n    if (t[i].used == " +
                     std::to_string(stop) +
                     ") found = i;\n    else if (t[i].k0 == key[0] && t[i].k1 == key[1]) found = i;\n"
                     "    else i = (i + 1) & " +
                     std::to_string(mask) + ";\n  }\n  return found;\n}\nstart: " + start + "\n";
  return std::u16string(text.begin(), text.end());
}

// A probe of the table (as kProbeLoops's find) in a function whose locals leave the stack `cells`
// cells: the key is in the third row probed.
std::u16string ProbeInAFullFrame(int cells) {
  std::string text = "struct Slot { int used; int k0; int k1; };\nSlot t[4]; int key[2]; int result;\nint f(int h) {\n  int i; int found; " +
                     Locals('x', 1019 - cells);
  text += ";\n  i = h & 3; found = -1;\n  while (found < 0) {\n    if (t[i].used == 0) found = i;\n"
          "    else if (t[i].k0 == key[0] && t[i].k1 == key[1]) found = i;\n    else i = (i + 1) & 3;\n  }\n  return found;\n}\n";
  text += "start: t[1].used = 1; t[2].used = 1; t[3].used = 1; t[3].k0 = 5; t[3].k1 = 6; key[0] = 5; key[1] = 6;\n"
          "  result = 1; result = f(1);\n";
  return std::u16string(text.begin(), text.end());
}

// A search of four elements (or four names, `chain`) in a function whose locals leave the stack
// `cells` cells: the third one matches.
std::u16string ScanInAFullFrame(int cells, bool chain) {
  std::string text = "struct Name { int w0; int w1; };\nint vals[4]; Name names[4]; int key[2]; int result;\nint f(void) {\n  " +
                     Locals('i', 1022 - cells);
  text += chain ? ";\n  for (i0 = 0; i0 < 4; i0++) if (names[i0].w0 == key[0] && names[i0].w1 == key[1]) return i0;\n"
                : ";\n  for (i0 = 0; i0 < 4; i0++) if (vals[i0] == 9) return i0;\n";
  text += "  return 7;\n}\nstart: vals[2] = 9; names[2].w0 = 1; names[2].w1 = 2; key[0] = 1; key[1] = 2;\n"
          "  result = 1; result = f();\n";
  return std::u16string(text.begin(), text.end());
}

// Rows of words searched by an index stepped between them: for and while loops bounded by a
// constant, a local, a global and two tests joined, counting up and down, the name found first,
// last, in between and not at all (one row differs from its key in the last word alone), the
// condition's other test failing before the first row, and names told apart with inequalities
// joined by or; then rows searched down from the array into the stack's top cells, the cells the
// search writes among them.
const char16_t kRowScans[] = uR"(struct N2 { int w0; int w1; };
struct N4 { int w0; int w1; int w2; int w3; };
N2 low[2]; N4 names[6]; N2 pairs[5]; int key[4]; int pkey[2]; int used; int result; int k; int j;
int by_for() {
  int i;
  for (i = 0; i < 6; i++) if (names[i].w0 == key[0] && names[i].w1 == key[1] && names[i].w2 == key[2] && names[i].w3 == key[3]) return i;
  return -1;
}
int by_while(int start) {
  int at; int found;
  found = start; at = 0;
  while (found < 0 && at < 6) {
    if (names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3]) found = at;
    else at++;
  }
  return found * 10 + at;
}
int by_global() { int i; i = 0; while (i < used) { if (pairs[i].w0 == pkey[0] && pairs[i].w1 == pkey[1]) return i; i++; } return -1 - i; }
int by_local(int n) { int i; for (i = 0; i < n; i++) if (pairs[i].w0 == pkey[0] && pairs[i].w1 == pkey[1]) return i; return -1 - i; }
int down() {
  int i;
  for (i = 5; i >= 0; i--) if (names[i].w0 == key[0] && names[i].w1 == key[1] && names[i].w2 == key[2] && names[i].w3 == key[3]) return i;
  return -1;
}
int first_other() { int i; for (i = 0; i < 5; i++) if (pairs[i].w0 != pkey[0] || pairs[i].w1 != pkey[1]) return i; return -1; }
int into_stack(int x) { int i; for (i = 1; i > -6; i--) if (low[i].w0 == x && low[i].w1 == pkey[1]) return i; return -9; }
start:
  for (k = 0; k < 6; k++) { names[k].w0 = k; names[k].w1 = -k; names[k].w2 = 2147483647 - k; names[k].w3 = k * 65536; }
  names[4].w3 = 7;
  for (k = 0; k < 5; k++) { pairs[k].w0 = 3; pairs[k].w1 = k; if (k < 3) pairs[k].w1 = 5; }
  result = 0;
  for (k = -1; k < 7; k++) {
    key[0] = k; key[1] = -k; key[2] = 2147483647 - k; key[3] = k * 65536;
    pkey[0] = 3; pkey[1] = k;
    for (j = 0; j < 6; j++) {
      used = j;
      result = (result * 7 + by_for() + by_while(-1) * 3 + by_while(j - 3) * 5 + by_global() * 11 + by_local(j) * 13 +
                down() * 17 + first_other() * 19) % 1000003;
    }
  }
  low[0].w0 = 4; low[0].w1 = 9; pkey[1] = 9;
  for (k = -20; k < 20; k++) result = (result * 3 + into_stack(k) + 9) % 1000003;
)";

// A unit of a text read in a function whose locals leave the stack `cells` cells.
std::u16string TextUnitInAFullFrame(int cells) {
  std::string text = "int line[2]; int result;\nint f(int i) {\n  " + Locals('x', 1021 - cells);
  text += ";\n  return (line[i / 2] >> (i % 2 * 16)) & 65535;\n}\nstart: line[1] = 655370; result = 1; result = f(3);\n";
  return std::u16string(text.begin(), text.end());
}

// Elements of a matrix indexed by two locals: stored, read into a local and into an expression;
// read at negative indices down through the stack's top cells (among them the cells the entry
// itself writes below SP, and the frame), then past the data area, which faults.
const char16_t kMatrices[] = uR"(int before; int m[3][3]; int after; int result;
void fill() { int a; int b; for (a = 0; a < 3; a++) for (b = 0; b < 3; b++) m[a][b] = a * 10 + b + 1; }
int sweep(int a, int lo) {
  int b; int s; int v;
  s = 0;
  for (b = lo; b < 3; b++) { v = m[a][b]; s = (s * 3 + v + m[a][b] % 7) % 1000003; }
  return s;
}
start:
  before = 5; after = 6;
  fill();
  result = sweep(0, -24) + sweep(2, 1);
  result = result + sweep(268435456, 0);
)";
// Elements of a matrix around another, at locals plus or minus constants: summed as neighbours
// are, one read into a local, one compared and branched on, one written; around elements inside
// it, then (kNearMatrices) at its first row (the row before it lies in the stack's last cells),
// at rows before it down through the stack's top cells (the cells the entries themselves write
// below SP, and the frame), then at a row past the data area, which faults.
std::u16string NearMatrices(const char* run) {
  std::string text = R"(int before; int g[4][4]; int after; int result;
void fill() { int a; int b; for (a = 0; a < 4; a++) for (b = 0; b < 4; b++) g[a][b] = a * 10 + b + 1; }
int around(int y, int x) {
  int n; int t;
  n = g[y - 1][x] + g[y + 1][x] + g[y][x - 1] + g[y][x + 1];
  t = g[y - 1][x - 1];
  if (n - 40 < g[y + 1][x + 1]) n = n + 1000;
  if (y > 0) g[y + 1][x - 1] = n % 97;
  return n * 3 + t;
}
int k;
start:
  before = 5; after = 6;
  fill();
  result = around(1, 1) + around(2, 2) * 7 + around(1, 2) * 1000;
)";
  text += run;
  return std::u16string(text.begin(), text.end());
}
const std::u16string kNearMatrices = NearMatrices(R"(  result = result + around(0, 1) * 49;
  for (k = -1; k > -9; k--) result = (result * 3 + around(k, 1)) % 1000003;
  result = result + around(100000, 1);
)");
// A matrix's element read (or stored into, store) in a function whose locals leave the stack
// `cells` cells.
std::u16string MatrixInAFullFrame(int cells, bool store) {
  std::string text = "int m[3][3]; int result;\nint f(int i, int j) {\n  " + Locals('x', 1020 - cells);
  text += store ? ";\n  m[i][j] = 7;\n  return m[1][2];\n}\n" : ";\n  return m[i][j];\n}\n";
  text += "start: m[1][2] = 7; result = 1; result = f(1, 2);\n";
  return std::u16string(text.begin(), text.end());
}

// Arrays that are fields of records, their elements at two locals (`faces[c].count[e]`): read,
// stored, compared and branched on both ways, summed, kept in locals, at an index plus or minus
// a constant, next to the globals around the array; the last calls' frames deeper first, so that
// the cells below SP their last statements leave stay to the end; then (kRecordArrays) at elements before the
// array, through the stack's top cells (the cells the sequences write among them), and past the
// data area.
std::u16string RecordArrays(const char* run) {
  std::string text = R"(struct Face { int tag; int count[4]; int best; };
int before; Face faces[3]; int after; int result; int k;
void fill() { int c; int e; for (c = 0; c < 3; c++) for (e = 0; e < 4; e++) faces[c].count[e] = c * 10 + e + 1; }
int see(int c, int e) {
  int b; int i; int v; int s;
  if (c >= 0) faces[c].count[e] = faces[c].count[e] + 1;
  b = 0;
  for (i = 1; i < 4; i++) if (faces[c].count[i] > faces[c].count[b]) b = i;
  v = faces[c].count[b];
  s = 5;
  s = s + faces[c].count[e];
  if (c >= 0) faces[c].best = b;
  return v * 1000 + s * 10 + faces[c - 1].count[e + 1] + faces[c].best;
}
int total(int c, int e) { int s; int x; int y; int z; int w; s = 5; s = s + faces[c].count[e]; return s; }
int pick(int c, int e) { int v; v = faces[c].count[e]; return v; }
start:
  before = 5; after = 6;
  fill();
  result = see(1, 2) + see(2, 0) * 7 + see(0, 3) * 100 + see(2, 3) * 10000;
  k = total(2, 1); k = k * 100 + pick(1, 3);
)";
  text += run;
  return std::u16string(text.begin(), text.end());
}
const std::u16string kRecordArrays = RecordArrays(R"(  for (k = -1; k > -60; k--) result = (result * 3 + see(k, 1)) % 1000003;
  result = result + see(100000000, 1);
)");
// An array's element in a record read (or stored into, store) at two arguments in a function
// whose locals leave the stack `cells` cells.
std::u16string RecordArrayInAFullFrame(int cells, bool store) {
  std::string text = "struct Face { int tag; int count[3]; };\nFace faces[3]; int result;\nint f(int i, int j) {\n  " +
                     Locals('x', 1020 - cells);
  text += store ? ";\n  faces[i].count[j] = 7;\n  return faces[1].count[2];\n}\n" : ";\n  return faces[i].count[j];\n}\n";
  text += "start: faces[1].count[2] = 7; result = 1; result = f(1, 2);\n";
  return std::u16string(text.begin(), text.end());
}

// Records swapped field by field through a local (`t = a[i].f; a[i].f = a[j].f; a[j].f = t;`), a
// field read into a local and a local stored into a field, at the ends of an int and at elements
// next to the array (the globals around it); then (kRecordSwaps) fields read through the stack's
// top cells, stored into the cells below the store's SP, and a field read and one stored past the
// data area.
std::u16string RecordSwaps(const char* run) {
  std::string text = R"(struct Cast { int id; int love; int trust; };
int before; Cast cast[4]; int after; int result; int k;
void swap(int i, int j) {
  int t;
  t = cast[i].id; cast[i].id = cast[j].id; cast[j].id = t;
  t = cast[i].love; cast[i].love = cast[j].love; cast[j].love = t;
  t = cast[i].trust; cast[i].trust = cast[j].trust; cast[j].trust = t;
}
void put(int i, int v) { cast[i].love = v; }
int get(int i) { int v; v = cast[i].trust; return v; }
int sum() { int i; int s; s = 0; for (i = -1; i < 5; i++) s = (s * 7 + cast[i].id + cast[i].love * 3 + get(i) * 5) % 1000003; return s; }
start:
  before = 5; after = 6;
  for (k = 0; k < 4; k++) { cast[k].id = k + 1; cast[k].love = k * 11 - 2147483647; cast[k].trust = 2147483647 - k; }
  swap(0, 3); swap(1, 2); swap(-1, 0); swap(3, 4); swap(2, 2);
  put(1, -2147483647 - 1); put(-1, 9);
  result = sum() + before * 1000 + after * 100000;
)";
  text += run;
  return std::u16string(text.begin(), text.end());
}
const std::u16string kRecordSwaps = RecordSwaps(R"(  for (k = -1; k > -60; k--) result = (result * 3 + get(k)) % 1000003;
  put(-1, 4); put(-3, 5); put(-4, 6); put(-5, 7);
  result = result + get(100000000);
  put(100000000, 1);
)");

// Fields of records compared with fields and with constants, every comparison, branched on both
// ways, at elements next to the array too, the last two calls' frames deeper first (their cells
// below SP stay to the end); then (`run`) with an index past the data area.
std::u16string RecordCompares(const char* run) {
  std::string text = R"(struct Cast { int id; int love; int trust; };
int before; Cast cast[5]; int after; int result; int k;
int first(int i, int j) {
  if (j == -7) {
    if (cast[i].trust >= 0) return 6;
    return 7;
  }
  if (cast[i].love != cast[j].love) return cast[i].love > cast[j].love;
  if (cast[i].trust < cast[j].trust) return 2;
  if (cast[i].trust >= 0) return 3;
  if (cast[j].id <= -2147483647) return 4;
  if (cast[i].love == 1) return 5;
  return cast[i].id < cast[j].id;
}
int low(int i) { int x; int y; int z; int w; if (cast[i].trust >= 0) return 1; return 2; }
int above(int i, int j) { if (cast[i].love > cast[j].love) return 1; return 2; }
start:
  before = 7; after = 8;
  for (k = 0; k < 5; k++) { cast[k].id = k - 2; cast[k].love = k % 2; cast[k].trust = 1 - k; }
  cast[4].id = -2147483647 - 1;
  result = 0;
  for (k = -1; k < 6; k++) result = (result * 7 + first(k, 4 - k) + first(k, k) * 3 + first(k, 4) * 11) % 1000003;
  k = low(1); k = k * 10 + above(1, 2);
)";
  text += run;
  return std::u16string(text.begin(), text.end());
}

// Records' words copied field by field: from the element before (`recs[i].w0 = recs[i - 1].w0`,
// a local index), from a global array into an element at a global index, at the ends of an int;
// fields of elements before the array, in the stack cells the copy's own pushes write.
const char16_t kFields[] = uR"(struct Rec { int w0; int w1; int w2; };
Rec recs[6]; int key[3]; int g; int k; int result;
void shift(int i) {
  while (i > 0) { recs[i].w0 = recs[i - 1].w0; recs[i].w1 = recs[i - 1].w1; recs[i].w2 = recs[i - 1].w2; i--; }
}
int sum() {
  int i; int s;
  s = 0;
  for (i = 0; i < 6; i++) s = (s * 7 + recs[i].w0 + recs[i].w1 * 3 + recs[i].w2 * 5) % 1000003;
  return s;
}
start:
  result = 0;
  for (k = 0; k < 8; k++) {
    key[0] = k; key[1] = k * k - 2147483647; key[2] = -k - 2147483647 - 1;
    shift(5);
    g = 0; recs[g].w0 = key[0]; recs[g].w1 = key[1]; recs[g].w2 = key[2];
    result = (result * 3 + sum()) % 1000003;
  }
  for (g = -3; g < 0; g++) { recs[g].w1 = g; recs[g].w2 = recs[g + 1].w1; result = (result * 3 + recs[g].w2 + 5) % 1000003; }
)";
// Records shifted along arrays field by field (`a[i].w0 = a[i - 1].w0`): from the element before
// and after, at a constant of either sign, within one element, at an index whose product wraps
// (a one-field record 2^30 elements on is the same cell), into the element before the array.
const char16_t kFieldCopies[] = uR"(struct Rec { int w0; int w1; int w2; }; struct One { int v; };
int before; Rec recs[6]; One ones[4]; int k; int result;
void down(int i) {
  while (i > 0) { recs[i].w0 = recs[i - 1].w0; recs[i].w1 = recs[i - 1].w1; recs[i].w2 = recs[i - 1].w2; i--; }
}
void up(int i) { recs[i].w2 = recs[i + 1].w0; recs[i].w0 = recs[i + -2].w1; recs[i].w1 = recs[i + 0].w2; }
void wrap(int i) { ones[i].v = ones[i + 1073741824].v + 0; ones[i + 1].v = ones[i - 1073741823].v; }
int sum() {
  int i; int s;
  s = 0;
  for (i = 0; i < 6; i++) s = (s * 7 + recs[i].w0 + recs[i].w1 * 3 + recs[i].w2 * 5) % 1000003;
  for (i = 0; i < 4; i++) s = (s * 7 + ones[i].v) % 1000003;
  return s + before * 11;
}
start:
  result = 0; before = 0;
  for (k = 0; k < 6; k++) { recs[k].w0 = k * 3 - 2147483647; recs[k].w1 = -k; recs[k].w2 = k * k; }
  for (k = 0; k < 4; k++) ones[k].v = 10 * k + 1;
  for (k = 0; k < 5; k++) {
    down(5);
    recs[0].w0 = k; recs[0].w1 = k + 100; recs[0].w2 = k - 100;
    up(k % 4 + 2);
    wrap(k % 3);
    result = (result * 3 + sum()) % 1000003;
  }
  down(0); up(0);
  result = (result * 3 + sum()) % 1000003;
)";
// Fields copied from every cell of the stack (the stack's top cells the copy's own pushes write
// among them) into a record array past it.
const char16_t kFieldCopiesFromTheStack[] = uR"(struct Rec { int w0; int w1; int w2; };
Rec recs[400]; int k; int result;
void copy(int i) { recs[i].w0 = recs[i - 341].w0; recs[i].w1 = recs[i - 341].w1; recs[i].w2 = recs[i - 341].w2; }
start:
  result = 0;
  for (k = 0; k < 345; k++) { copy(k); result = (result * 7 + recs[k].w0 + recs[k].w1 * 3 + recs[k].w2 * 5) % 1000003; }
)";
// A field copied from the element before in a function whose locals leave the stack `cells`
// cells; 7 where it runs to its end.
std::u16string FieldCopyInAFullFrame(int cells) {
  std::string text = "struct Rec { int w0; int w1; };\nRec recs[4]; int result;\nint f(int i) {\n  " +
                     Locals('x', 1021 - cells) + ";\n  recs[i].w1 = recs[i - 1].w1;\n  return recs[i].w1;\n}\n";
  text += "start: recs[1].w1 = 7; result = 1; result = f(2);\n";
  return std::u16string(text.begin(), text.end());
}
// Fields of elements at locals' indices worked out and joined (`&& a[i].x < a[j].x + a[j].w`):
// every comparison after a sum and a difference, joined by and and by or, other operations, values
// that wrap past the ends of an int, and indices whose elements lie in the stack (the array lies
// first in the data area, right past the stack: boxes[-1] and boxes[-2] are its last cells).
const char16_t kFieldTerms[] = uR"(struct Box { int x; int y; int w; int h; };
Box boxes[6]; int i; int j; int result;
int hit(int i, int j) {
  return boxes[i].x < boxes[j].x + boxes[j].w && boxes[j].x < boxes[i].x + boxes[i].w &&
         boxes[i].y <= boxes[j].y - boxes[j].h || boxes[j].y > boxes[i].y + boxes[i].h;
}
int ladder(int i, int j) {
  return (boxes[i].x != 5 || boxes[i].x >= boxes[j].y - boxes[j].h) * 2 + (boxes[i].w == 0 && boxes[i].x == boxes[j].w + boxes[i].h);
}
int mixed(int i, int j) {
  return (boxes[i].x > 0 || boxes[i].x + boxes[j].y * boxes[j].h) + (boxes[i].h != 0 && boxes[i].w - (boxes[j].x | boxes[i].y));
}
start:
  boxes[0].x = 2147483647; boxes[0].y = 5; boxes[0].w = 1; boxes[0].h = -2147483647 - 1;
  boxes[1].x = 5; boxes[1].y = 7; boxes[1].w = 0; boxes[1].h = 2;
  boxes[2].x = -2147483647 - 1; boxes[2].y = 5; boxes[2].w = -1; boxes[2].h = 5;
  boxes[3].x = 4; boxes[3].y = 9; boxes[3].w = 2; boxes[3].h = -3;
  boxes[4].x = 0; boxes[4].y = 0; boxes[4].w = 6; boxes[4].h = 0;
  boxes[5].x = 3; boxes[5].y = -1; boxes[5].w = 3; boxes[5].h = 2147483647;
  result = 0;
  for (i = -2; i < 6; i++)
    for (j = -2; j < 6; j++)
      result = (result * 3 + hit(i, j) + ladder(i, j) * 5 + mixed(j, i) * 17) % 1000003;
)";
// A joined field term whose element at `at` (i, j or k) lies past the data area: the run faults
// where the bytes do, at that field.
std::u16string FieldTermPastTheData(char at) {
  std::string text = "struct Box { int x; int w; };\nBox boxes[4]; int result;\n";
  text += "int hit(int i, int j, int k) { return i < 5 && boxes[i].x < boxes[j].x + boxes[k].w; }\n";
  text += "start: boxes[1].w = 1; result = hit(0, 0, 1); result = hit(";
  for (char c : {'i', 'j', 'k'}) text += std::string(c == 'i' ? "" : ", ") + (c == at ? "100000000" : "1");
  text += "); result = 9;\n";
  return std::u16string(text.begin(), text.end());
}
// A joined field term in a function whose locals leave the stack `cells` cells; 1 where it runs to
// its end.
std::u16string FieldTermInAFullFrame(int cells) {
  std::string text = "struct Box { int x; int w; };\nBox boxes[4]; int result;\nint f(int i, int j) {\n  " +
                     Locals('x', 1020 - cells) + ";\n  return i < 2 && boxes[i].x < boxes[j].x + boxes[j].w;\n}\n";
  text += "start: boxes[1].w = 1; result = 5; result = f(0, 1);\n";
  return std::u16string(text.begin(), text.end());
}
// A field stored into (store) or read from the element before (else) in a function whose
// locals leave the stack `cells` cells.
std::u16string FieldInAFullFrame(int cells, bool store) {
  std::string text = "struct Rec { int w0; int w1; };\nRec recs[4]; int result;\nint f(int i) {\n  " +
                     Locals('x', 1021 - cells);
  text += store ? ";\n  recs[i].w1 = 7;\n  return 7;\n}\n" : ";\n  return recs[i - 1].w1;\n}\n";
  text += "start: recs[1].w1 = 7; result = 1; result = f(2);\n";
  return std::u16string(text.begin(), text.end());
}

// A condition of flags in globals (`condition`) in a function whose locals leave the stack
// `cells` cells; 2 where it holds.
std::u16string FlagsInAFullFrame(int cells, const char* condition) {
  return InFunction("int a; int b; int n; int result;\n", "int x", 'y', 1021 - cells,
                    std::string("  if (") + condition + ") return 2;\n  return 3;\n", "a = 1; n = 3; result = 1; result = f(1);");
}

// An argument stored into a matrix's element (store), or compared with it and branched on, in a
// function whose locals leave the stack `cells` cells; 7 where it runs to its end.
std::u16string PushedLocalInAFullFrame(int cells, bool store) {
  return InFunction("int m[3][3]; int result;\n", "int i, int j, int v", 'x', 1019 - cells,
                    store ? "  m[i][j] = v;\n  return m[1][2];\n" : "  if (v < m[i][j]) return 7;\n  return 8;\n",
                    "m[1][2] = 9; result = 1; result = f(1, 2, 7);");
}

// A search that copies the index found into a local, then tests the loop's condition of locals,
// in a function whose locals leave the stack `cells` cells; 2 where it runs to its end.
std::u16string CopyConditionInAFullFrame(int cells) {
  std::string text = "int result;\nint f(int x) {\n  int at; int found;\n  " + Locals('y', 1019 - cells);
  text += ";\n  found = -1; at = 0;\n  while (found < 0 && at < 6) {\n    if (at == x) found = at;\n    else at++;\n  }\n";
  text += "  return found;\n}\nstart: result = 1; result = f(2);\n";
  return std::u16string(text.begin(), text.end());
}

// A sum of an argument compared with a constant and joined to the argument by a logical and, in
// a function whose locals leave the stack `cells` cells; 2 where the join holds, else 3.
std::u16string CompareJoinedInAFullFrame(int cells, int argument = 1) {
  return InFunction("int result;\n", "int x", 'y', 1021 - cells, "  if (x && (x + x) == 2) return 2;\n  return 3;\n",
                    "result = 1; result = f(" + std::to_string(argument) + ");");
}

// A condition of three comparisons in a function whose locals leave the stack `cells` cells.
std::u16string ConditionInAFullFrame(int cells) {
  return InFunction("int result;\n", "int x", 'y', 1021 - cells, "  if (x == 1 && x != 5 && x < 9) return 2;\n  return 3;\n",
                    "result = 1; result = f(1);");
}

// Rungs of comparisons of an argument in a function whose 1,020 locals leave the stack one cell.
std::u16string RungsInAFullFrame() {
  std::string text = "int result;\nint f(int x) {\n  " + Locals('y', 1020);
  text += ";\n  if (x == 0) return 1;\n  else if (x == 1) return 2;\n  return 3;\n}\n";
  text += "start: result = 1; result = f(1);\n";
  return std::u16string(text.begin(), text.end());
}

struct ShapeCase {
  const char* name;
  std::u16string source;
  int32_t result;  // ignored where the run faults
  bool faults;
  std::vector<unsigned> kinds;
  // Step budgets both forms also run in, one run after another (each ends somewhere in the
  // program, a call or a return included): each run ends with the same registers on both.
  std::vector<uint64_t> slices = {};
};

// A function called from 200 places of different lengths, each call's result added in, in a
// loop of three rounds; the result is 0 where every return went back to its own call.
std::u16string ManyCalls() {
  std::string text = "int result; int k; int t;\nint f(int x) { return x + 1; }\nstart: for (k = 0; k < 3; k++) {\n";
  int32_t sum = 0;
  for (int i = 0; i < 200; ++i) {
    int c = i * 37 % 1000 * (i % 3 == 0 ? 1000 : 1);
    text += "  t = f(" + std::to_string(c) + ")" + (i % 2 ? " + k" : "") + "; result = result + t;\n";
    sum += c + 1;
  }
  text += "}\nresult = result - 3 * " + std::to_string(sum) + " - 300;\n";
  std::u16string out;
  for (char ch : text) out += char16_t(ch);
  return out;
}

// A function whose frame holds `cells` locals, returning 3, called from the label start or
// from a function called from there (its argument, return address and FP three cells more).
std::u16string FrameOfCells(int cells, bool nested = false) {
  std::string text = "int result;\nint f(void) { " + Locals('x', cells);
  text += "; return 3; }\nint g(int n) { return f(); }\n";
  text += nested ? "start: result = 1; result = g(1);\n" : "start: result = 1; result = f();\n";
  return std::u16string(text.begin(), text.end());
}

// A function whose frame holds `cells` locals, returning its first local divided by 2, plus 3.
std::u16string FrameDividing(int cells) {
  std::string text = "int result;\nint f(void) { " + Locals('x', cells);
  text += "; return x0 / 2 + 3; }\nstart: result = 1; result = f();\n";
  return std::u16string(text.begin(), text.end());
}

// The same function called through one call twice, one frame of `g` deeper the second time.
std::u16string FrameOfCellsDeeper(int cells) {
  std::string text = "int result;\nint f(void) { " + Locals('x', cells);
  text += "; return 3; }\nint g(int n) { if (n > 0) return g(n - 1); return f(); }\n";
  text += "start: result = g(0); result = result + g(1) * 10;\n";
  return std::u16string(text.begin(), text.end());
}

// Statements of operations on locals and constants, one after the other: every operation form
// the run of them takes (a local and a constant, two locals, the top with a constant, a local,
// a local and a constant or two locals; divisions by constants; stores of the top, of the top
// and a constant, of two values, of a local and a constant and of two locals), at the extreme
// values.
const char16_t kArithRuns[] = uR"(int result;
int mix(int h, int c, int d) {
  int t; int u; int v;
  t = (h * 31 + (c & 65535)) * 31 + (c >> 16);
  u = c + (h >> 3) - (d << 4) + d;
  v = h * 3 + (t - d) / 5 % 1000;
  u = (u | t) & 255;
  u = u * 3 + (t - d);
  t = (h * 7) + (t * 3);
  v = h + 5;
  u = u - v;
  t = t - (v == u) * 9 + (u < 0);
  return t * 100 + u * 10 + v;
}
start:
  result = mix(1, 2, 3);
  result = result + mix(2147483647, -65536, -1);
  result = result + mix(-2147483647 - 1, 65537, 2147483647);
  result = result + mix(123456, 7, 0);
)";

// Runs through a local copied, operations on two values worked out before them (every
// operation, division and remainder by values that are 0, -1 under the least int, and others),
// and ending in a comparison of a local with a local or a constant and its branch: a square
// root's loop (TJUMP back), and ifs (FJUMP) taken and not; last, a run ending in a copy, whose
// cells below SP nothing writes again.
const char16_t kArithOnValues[] = uR"(int k; int result;
int root(int v) {
  int x; int y;
  if (v < 2) return v;
  x = v; y = (v + 1) / 2;
  while (y < x) { x = y; y = (x + v / x) / 2; }
  return x;
}
int ops(int a, int b, int c) {
  int t; int u; int w;
  t = a;
  u = (a + b) * (c - a) - (b | c) + ((a & c) | (b << 2)) + (c >> 1) + (a < b) + (b <= c) + (a > c) + (a >= b);
  u = u + (b - 1 == c) * 3 + (a + 1 != c) * 5 + ((a + b) << (c & 7)) + ((a - c) >> (b & 7));
  w = t;
  t = u / (b - c) + u % (a - b) - (b + c) / (a - c) * ((a & b) % (c | 1)) + a / b + a % b;
  if (t > w) t = t - w;
  u = t;
  w = (u + a) * (w - b);
  if (w != 3) w = w + 1;
  return t * 7 + u * 3 + w;
}
int copied(int a) {
  int t; int u;
  t = a * 3 + 1;
  u = t - a;
  t = u;
  return t;
}
start:
  result = root(2147483647) + root(17) * 3 + root(1) * 5 + root(1000000) * 7;
  for (k = 0; k < 40; k++) result = (result * 3 + ops(k % 5 - 2, k / 5 % 4 - 1, k % 7 - 3)) % 1000003;
  result = result + ops(-2147483647 - 1, -1, 0) + ops(2147483647, 1, 2147483647) + ops(4, 4, 3);
  result = result + copied(5);
)";

// Values worked out of locals and constants, then compared with a constant and branched on: an
// if under each comparison (its body taken and not over the rounds; a body that runs on into the
// next condition), a do-while whose condition jumps back on TJUMP to a body of such operations
// (a run that loops), and operands at the extreme values.
const char16_t kArithBranches[] = uR"(int k; int result;
int sieve(int a, int b) {
  int t; int n;
  t = 0;
  if ((a * 3 + b) % 5 == 0) t = t + 1;
  if ((a + b * 7) % 3 != 1) t = t + 2;
  if ((a - b) * 5 + a < 4) t = t + 4;
  if ((a * b + a) - b <= 3) t = t + 8;
  if ((a & b) * 3 + b > 6) t = t + 16;
  if ((a | b) * 2 - a >= 5) t = t + 32;
  t = t + (a & 7) * 64;
  n = 3;
  do { t = t * 3 + 1; n = n - 1; } while (n * 2 + (t & 1) > 0);
  return t;
}
start:
  result = 0;
  for (k = 0; k < 20; k++) result = (result * 7 + sieve(k % 5 - 2, k / 5 - 2)) % 1000003;
  result = result + sieve(2147483647, -2147483647 - 1) + sieve(-2147483647 - 1, 2147483647);
)";

// Loops over an array whose bodies read an element into a local and work out a value of
// locals and constants, the loop's step and condition after them (every body one run): up and
// down, under <, >=, <= and !=; and one whose first element lies past the data area (`far`).
std::u16string ArrayLoops(const char* far) {
  std::string text = R"(int key[4]; int result;
int hash(int n) {
  int h; int i; int c;
  h = n;
  for (i = 0; i < 4; i++) { c = key[i]; h = (h * 31 + (c & 65535)) * 31 + (c >> 16); }
  for (i = 3; i >= 0; i--) { c = key[i]; h = h * 7 + (c >> 3) - (c & 255); }
  for (i = 0; i <= 3; i++) { c = key[i]; h = (h + c) * 3 - (h >> 5); }
  for (i = 0; i != 4; i++) { c = key[i]; h = h - c * 5 + (h & 1023); }
  return h;
}
int far(int n) {
  int h; int i; int c;
  h = n;
  for (i = 100000000; i < 100000004; i++) { c = key[i]; h = (h * 31 + (c & 65535)) * 31 + (c >> 16); }
  return h;
}
start:
  key[0] = 6750310; key[1] = -2147483647 - 1; key[2] = 2147483647; key[3] = -12345;
  result = hash(1) + hash(-7);
)";
  return Text_FromUtf8(text + far);
}

// Loops over an array whose bodies are one run each (an element read, a value worked out, the
// step and the condition against a constant), run pass after pass: up and down over the whole
// array and a loop that runs once; and, where `far` calls it, a loop whose fourth pass reads
// past the end of the data area (the array is the first global, at 4096; the area's last cell
// is at 262140, key[64511]).
std::u16string ArrayPasses(const char* far) {
  std::string text = R"(int key[64]; int result;
int up(int n) {
  int h; int i; int c;
  h = n;
  for (i = 0; i < 64; i++) { c = key[i]; h = (h * 31 + (c & 65535)) * 31 + (c >> 16); }
  return h;
}
int down(int n) {
  int h; int i; int c;
  h = n;
  for (i = 63; i >= 0; i--) { c = key[i]; h = h * 7 + (c >> 3) - (c & 255); }
  for (i = 5; i <= 5; i++) { c = key[i]; h = h * 7 + (c >> 3) - (c & 255); }
  return h;
}
int far(int n) {
  int h; int i; int c;
  h = n;
  for (i = 64509; i < 64520; i++) { c = key[i]; h = (h * 31 + (c & 65535)) * 31 + (c >> 16); }
  return h;
}
start:
  for (result = 0; result < 64; result++) key[result] = result * 40503 - 1234567;
  result = up(1) + down(2);
)";
  return Text_FromUtf8(text + far);
}
const std::u16string kArrayPasses = ArrayPasses("  result = far(4);\n");

// Texts kept two units to a cell hashed a cell a pass: counted down, up to a bound that is not
// a less-than, into the local the element is read into (every local of the body one), and with
// products that overflow, the units negative and the locals read after the loop.
const char16_t kCellHashes[] = uR"(int key[8]; int result;
int down(int h) {
  int i; int c;
  for (i = 7; i >= 0; i--) { c = key[i]; h = (h * 131 + (c & 255)) * 7 + (c >> 8); }
  return h;
}
int self(int h) {
  int i;
  for (i = 0; i != 8; i++) { h = key[i]; h = (h * 31 + (h & 65535)) * 31 + (h >> 16); }
  return h;
}
int up(int h) {
  int i; int c;
  for (i = 0; i < 8; i++) { c = key[i]; h = (h * 1640531535 + (c & 65535)) * 31 + (c >> 16); }
  return h + c * 3 + i;
}
start:
  for (result = 0; result < 8; result++) key[result] = result * -384617 + 2147483000;
  result = up(7) + down(-5) + self(0);
)";

// Texts kept two units to a cell hashed a cell a pass where the cells lie in the stack (the array
// lies first in the data area, right past the stack: key[-1] is its last cell): down's passes go
// from the array into the stack, through the loop's own locals and the cells below SP that its
// passes write; up's start in the stack and go on into the array (bounds of the two comparisons
// kCellHashes has none of).
const char16_t kCellHashesIntoTheStack[] = uR"(int key[8]; int result;
int down(int h, int from) {
  int i; int c;
  for (i = from; i > -41; i--) { c = key[i]; h = (h * 31 + (c & 65535)) * 31 + (c >> 16); }
  return h + i;
}
int up(int h, int from) {
  int i; int c;
  for (i = from; i <= 7; i++) { c = key[i]; h = (h * 131 + (c & 255)) * 7 + (c >> 8); }
  return h + c;
}
start:
  for (result = 0; result < 8; result++) key[result] = result * 40503 - 1234567;
  result = down(3, 7) + up(5, -40);
)";

// A run of operations whose pushes need three cells, in a function whose locals leave the stack
// `cells` cells.
std::u16string ArithInAFullFrame(int cells) {
  std::string text = "int result;\nint f(int h) {\n  " + Locals('x', 1021 - cells);
  text += ";\n  h = (h * 31 + 7) * 31 + (h >> 16);\n  return h;\n}\n";
  text += "start: result = 1; result = f(5);\n";
  return std::u16string(text.begin(), text.end());
}

// Flags in globals joined in any grouping (an or over an and, negations and comparisons among
// them, a loop's condition jumping back on TJUMP), each taken and not taken over the rounds; and
// globals worked out from a global and three constants and stored (a generator's seed, negative
// remainders, a quotient).
const char16_t kFlagTrees[] = uR"(int a; int b; int c; int d; int n; int seed; int x; int y; int result;
start:
  result = 0; seed = 7;
  for (n = 0; n < 32; n++) {
    a = n & 1; b = (n >> 1) & 1; c = (n >> 2) * 2 - 3; d = n >> 4;
    if (a || (b && c > 2)) result = result + 1;
    if ((a || b) && !d) result = result + 10;
    if (n == 20 && (a || b) && !d) result = result + 100;
    if ((a && b) || (c < 0 && d)) result = result + 1000;
    if (a || (b && (c > 5 || d < 1))) result = result + 3;
    if (a && (b || (c > 2 && (d || n == 9)))) result = result + 5;
    seed = (seed * 1103 + 12345) % 65536;
    x = (seed - 40000) * 3 % 7;
    y = (seed * 5 - 3) / 7;
    result = result + x * 10000 + y % 100 * 100000;
  }
  do { n = n - 3; } while (n > 4 && (a || !b));
  result = result + n;
)";

const ShapeCase kShapes[] = {
    // Globals stored from two globals each worked out with a constant (a remainder, a division, a
    // product wrapping past the ends of an int), in a loop over a text whose branches lead to
    // them: cut by every step budget, each run ending inside them as well.
    {"globals joined from two terms in a loop, cut by every step budget", uR"(int text[40]; int i; int c; int t; int col; int lines; int round; int result;
start:
  for (i = 0; i < 40; i++) if (i % 7 == 0) text[i] = 10; else text[i] = 12354 + i % 5 * 3;
  result = 0;
  for (round = 0; round < 4; round++) {
    t = 0; col = 0; lines = 0;
    for (i = 0; i < 40; i++) {
      c = text[i];
      if (c == 10) { lines++; col = 0; t = t + 300; }
      else {
        col++;
        if (col >= 6) { lines = lines * 5 | col / 4; col = 0; }
        t = t + 40 + round % 3;
        t = t * 3 - c % 7;
      }
    }
    result = (result * 7 + t % 1000 + lines) % 1000003;
  }
)",
     836273, false, {VMK_G_K_G_K_GSTORE}, {1, 2, 3, 5, 7, 11, 12, 13}},
    {"arguments: a constant, a global, a local last",
     uR"(int g; int result;
int mix(int a, int b, int c) { return a * 100 + b * 10 + c; }
int last_local(int x) { int y; y = x + 1; return mix(7, g, y); }
int last_global(int x) { return mix(x, 1, g); }
start: g = 3; result = last_local(4) + last_global(4) + mix(g, 2, 9);
)",
     735 + 413 + 329, false, {VMK_K_CALL, VMK_G_CALL, VMK_L_CALL}},
    {"returns: a local, a constant, nothing, the extreme values",
     uR"(int result; int seen;
int same(int v) { return v; }
int five() { return 5; }
void mark(int v) { seen = v; }
int wrap(int v) { int w; w = v + 1; return w; }
start: mark(9); result = same(-2147483647 - 1) / 65536 + five() + seen + wrap(2147483647) / 65536;
)",
     -32768 + 5 + 9 - 32768, false, {VMK_K_LEAVE, VMK_L_LEAVE, VMK_L_K_STORE + 0}},
    {"the middle of two locals and a remainder, overflowing, negative",
     uR"(int result;
int middle(int lo, int hi) { int m; m = (lo + hi) / 2; return m; }
int rest(int lo, int hi) { int m; m = (lo - hi) % 3; return m; }
start: result = middle(2147483647, 1) + middle(-7, 0) * 10 + rest(-7, 1) * 100 + rest(2147483647, -2);
)",
     -1073741824 - 30 - 200 - 1, false, {VMK_L_L_DIVMOD_LSTORE + 0, VMK_L_L_DIVMOD_LSTORE + 1}},
    {"locals divided by constants and their remainders, every sign, the ends of an int, by -1 and by 0",
     uR"(int words[4]; int result; int k;
int parts(int v) {
  int q; int r;
  q = v / 7; r = v % 7;
  return q * 10 + r + v / -1 % 5 + v % 0 + (v / 2 - v % 2);
}
int half(int i) { return (words[i / 2] >> (i % 2 * 16)) & 65535; }
start:
  words[0] = 196609; words[1] = -1; words[2] = 2147450880; words[3] = 12345;
  result = 0;
  result = result * 31 + parts(0); result = result * 31 + parts(13); result = result * 31 + parts(-13);
  result = result * 31 + parts(6); result = result * 31 + parts(-6);
  result = result * 31 + parts(2147483647); result = result * 31 + parts(-2147483647 - 1);
  for (k = 0; k < 8; k++) result = result * 31 + half(k);
)",
     1790169962, false, {VMK_L_K_DIVMOD}, {1, 2, 3, 5, 8, 13}},
    // A local divided by a constant needs two cells: a frame that leaves them, and one that
    // leaves one (the constant's push faults).
    {"a local divided in the last two cells of the stack", FrameDividing(1020), 3, false, {VMK_L_K_DIVMOD}},
    {"a local divided with one cell of the stack left", FrameDividing(1021), 0, true, {VMK_L_K_DIVMOD}},
    {"units of texts kept in cells", kTextUnits, 781105, false, {VMK_TEXT_UNIT}, {1, 2, 3, 5, 8, 13, 17}},
    {"a unit of a text read past the data area", uR"(int line[2]; int result;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
start: result = unit(2); result = unit(200000);
)",
     0, true, {VMK_TEXT_UNIT}},
    {"a unit of a text read in the last three cells of the stack", TextUnitInAFullFrame(3), 10, false, {VMK_TEXT_UNIT}},
    {"a unit of a text read with two cells of the stack left", TextUnitInAFullFrame(2), 0, true, {VMK_TEXT_UNIT}},
    // Called from a label with one argument of two, the second is read past the stack's top cell.
    {"a unit of a text whose second argument was never pushed", uR"(int line[2]; int result;
int unit(int i, int s) { return (line[i / 2] >> (s % 2 * 16)) & 65535; }
start: line[0] = 327686; result = unit(0, 1); result = result * 10 + unit(1);
)",
     56, false, {VMK_VALUE_CALL}},
    {"a comparison of an argument never pushed, past the data area", uR"(int result;
int last(int a, int b, int c, int d, int e, int f, int g, int h) { return h == 44 || h == 46; }
start: result = last(1, 2, 3, 4, 5, 6, 7, 44); result = result + last(1);
)",
     0, true, {VMK_VALUE_CALL}},
    {"flags kept in bits", kBits, -989555, false, {VMK_VAR_K_INDEX, VMK_NOT_JUMP, VMK_K_AND_JUMP}, {1, 2, 3, 5, 8, 13}},
    {"steps falling into their loop's condition", kFallingSteps, 251390, false,
     {VMK_L_STEP_L_CMP_JUMP, VMK_L_STEP_CMP_JUMP + 3, VMK_L_STEP_G_CMP_JUMP + 1, VMK_G_STEP_CMP_JUMP,
      VMK_G_STEP_G_CMP_JUMP + 2},
     {1, 2, 3, 5, 8, 13}},
    {"values joined without a branch, negations joined, bits of elements", kJoinedValues, 998049, false,
     {VMK_COND_VALUE, VMK_COND_LEAVE, VMK_NOT_LOGIC_JUMP, VMK_BIT_ELEMENT}, {1, 2, 3, 5, 8, 13, 17}},
    // The words below the first global are the stack's top cells: the value pushed before the
    // index, then the cells the index's own instructions leave (its address, the constant).
    {"flag words read and written at negative indices", uR"(int bits[2]; int k; int result;
start:
  result = 0;
  for (k = -40; k < 0; k = k + 8) result = result * 5 + bits[k >> 3];
  for (k = -24; k < 0; k = k + 8) bits[k >> 3] = k;
  result = result + bits[1];
)",
     245680, false, {VMK_VAR_K_INDEX}},
    {"a bit of a flag word read past the data area", uR"(int bits[2]; int result;
int has(int n) { return (bits[n >> 5] >> (n & 31)) & 1; }
start: result = has(33); result = has(2000000000);
)",
     0, true, {VMK_BIT_ELEMENT}},
    {"a flag word read past the data area", uR"(int bits[2]; int result;
int word(int n) { return bits[n >> 5]; }
start: result = word(33); result = word(2000000000);
)",
     0, true, {VMK_VAR_K_INDEX}},
    {"a flag word written past the data area", uR"(int bits[2]; int k; int result;
start: k = 40; bits[k >> 5] = 1; result = bits[1]; k = 2000000000; bits[k >> 5] = 1;
)",
     0, true, {VMK_VAR_K_INDEX}},
    {"a flag word read in the last two cells of the stack", BitInAFullFrame(2), 77, false, {VMK_VAR_K_INDEX}},
    // A bit of an element and comparisons joined push three cells: a frame that leaves them, and
    // one that leaves two (the third push faults: the right side's constant under a logical or).
    {"a bit of a flag word read in the last three cells of the stack",
     ReturnInAFullFrame(3, "(bits[n >> 5] >> (n & 31)) & 1"), 1, false, {VMK_BIT_ELEMENT}},
    {"a bit of a flag word read with two cells of the stack left", ReturnInAFullFrame(2, "(bits[n >> 5] >> (n & 31)) & 1"),
     0, true, {VMK_BIT_ELEMENT}},
    {"comparisons joined in the last three cells of the stack", ReturnInAFullFrame(3, "n == 1 || n == 40 || n == 3"), 1,
     false, {VMK_COND_LEAVE}},
    {"comparisons joined with two cells of the stack left", ReturnInAFullFrame(2, "n == 1 || n == 40 || n == 3"), 0, true,
     {VMK_COND_LEAVE}},
    {"a flag word read with one cell of the stack left", BitInAFullFrame(1), 0, true, {VMK_VAR_K_INDEX}},
    {"a flag word written in the last three cells of the stack", BitInAFullFrame(3, true), 9, false, {VMK_VAR_K_INDEX}},
    {"a flag word written with two cells of the stack left", BitInAFullFrame(2, true), 0, true, {VMK_VAR_K_INDEX}},
    {"arrays searched for elements and names", kScans, 881669, false,
     {VMK_INDEX_CMP_JUMP + 4, VMK_INDEX_CMP_JUMP + 3, VMK_INDEX_SCAN, VMK_INDEX_CMP_JUMP + 5, VMK_WORDS_SCAN},
     {1, 2, 3, 7, 11, 19, 23, 40}},
    {"an array searched past the end of the data area", uR"(int vals[4]; int result;
int find() { int i; for (i = 64500; i < 64600; i++) if (vals[i] == 5) return i; return -1; }
start: result = find();
)",
     0, true, {VMK_INDEX_SCAN}},
    {"elements compared in loops stepped back to the comparison", kIndexScans, 938949, false, {VMK_INDEX_SCAN},
     {1, 2, 3, 5, 11, 16, 17, 40}},
    {"elements compared with an argument in loops stepped from the stack's cells into the array and back",
     kIndexScansFromTheStack, 873676, false, {VMK_INDEX_SCAN}, {1, 2, 3, 5, 11, 16, 17, 40}},
    {"loops of label code on globals", kGlobalLoops, 331346965, false, {VMK_GLOBAL_LOOP}, {1, 2, 3, 4, 7, 13, 29, 64}},
    {"loops of label code comparing globals", kGlobalComparisons, 118833, false, {VMK_GLOBAL_LOOP}, {1, 2, 3, 5, 8, 13, 31}},
    {"loops of label code over a matrix at globals", kGlobalMatrices, -12696, false, {VMK_GLOBAL_LOOP},
     {1, 2, 3, 4, 7, 13, 29, 31, 64}},
    {"a matrix at globals copied past the end of the data area", uR"(int grid[2][3]; int r; int c; int result;
start:
  result = 3;
  for (r = 0; r < 2; r++) for (c = 0; c < 3; c++) grid[r][c] = grid[r + 100000][c];
)",
     0, true, {VMK_GLOBAL_LOOP}},
    {"a matrix at globals copied in the last four cells of the stack", MatrixCopyInAFullFrame(4), 7, false,
     {VMK_GLOBAL_LOOP}},
    {"a matrix at globals copied with three cells of the stack left", MatrixCopyInAFullFrame(3), 0, true,
     {VMK_GLOBAL_LOOP}},
    {"an array searched on past the end of the data area", uR"(int vals[4]; int result;
int find() { int i; for (i = 64000; i < 100000; i++) if (vals[i] == 77777) return i; return -1; }
start: vals[3] = 1; result = 3; result = find();
)",
     3, true, {VMK_INDEX_SCAN}},
    {"names searched on past the end of the data area", uR"(struct Name { int w0; int w1; };
int key[2]; Name names[4]; int result;
int find() {
  int i;
  for (i = 32000; i < 100000; i++) if (names[i].w0 == key[0] && names[i].w1 == key[1]) return i;
  return -1;
}
start: key[0] = 77777; key[1] = 5; result = 3; result = find();
)",
     3, true, {VMK_WORDS_SCAN}},
    {"keys probed for in a table, up and down, wrapping, found and not", kProbeLoops, 753882, false, {VMK_PROBE_LOOP},
     {1, 2, 3, 5, 7, 11, 13, 17, 29, 41, 57}},
    {"rows probed on past the end of the data area",
     ProbeFrom(7, 1048575, "key[0] = 77777; key[1] = 5; t[2].used = 7; result = find(0); result = find(21000);"), 2,
     true, {VMK_PROBE_LOOP}},
    {"a probe starting past the end of the data area",
     ProbeFrom(0, 3, "t[0].used = 1; result = find(0); result = find(100000000);"), 1, true, {VMK_PROBE_LOOP}},
    {"a probe in the last four cells of the stack", ProbeInAFullFrame(4), 3, false, {VMK_PROBE_LOOP}},
    {"a probe with three cells of the stack left", ProbeInAFullFrame(3), 0, true, {VMK_PROBE_LOOP}},
    {"an array searched in the last three cells of the stack", ScanInAFullFrame(3, false), 2, false, {VMK_INDEX_SCAN}},
    {"an array searched with two cells of the stack left", ScanInAFullFrame(2, false), 0, true, {VMK_INDEX_SCAN}},
    {"names searched in the last four cells of the stack", ScanInAFullFrame(4, true), 2, false, {VMK_WORDS_SCAN}},
    {"names searched with three cells of the stack left", ScanInAFullFrame(3, true), 0, true, {VMK_WORDS_SCAN}},
    {"rows of words searched, bounded by a constant, a local, a global and two tests", kRowScans, -731511, false,
     {VMK_WORDS_SCAN}, {1, 2, 5, 60, 61, 77, 78, 79, 139, 157}},
    // Names of three and six words: rows that differ from the key in one word alone, the middle
    // one of three, the fourth of six (read by neither end of the row) and the last of six.
    {"rows of names of three and six words searched", uR"(struct N3 { int w0; int w1; int w2; };
struct N6 { int w0; int w1; int w2; int w3; int w4; int w5; };
N3 threes[4]; N6 sixes[4]; int k3[3]; int k6[6]; int k; int result;
int find3() {
  int i;
  for (i = 0; i < 4; i++) if (threes[i].w0 == k3[0] && threes[i].w1 == k3[1] && threes[i].w2 == k3[2]) return i;
  return -1;
}
int find6() {
  int i;
  for (i = 0; i < 4; i++)
    if (sixes[i].w0 == k6[0] && sixes[i].w1 == k6[1] && sixes[i].w2 == k6[2] && sixes[i].w3 == k6[3] &&
        sixes[i].w4 == k6[4] && sixes[i].w5 == k6[5])
      return i;
  return -1;
}
start:
  for (k = 0; k < 4; k++) {
    threes[k].w0 = 1; threes[k].w1 = k; threes[k].w2 = 2;
    sixes[k].w0 = 1; sixes[k].w1 = 2; sixes[k].w2 = 3; sixes[k].w3 = 3; sixes[k].w4 = 5; sixes[k].w5 = 6;
  }
  sixes[0].w3 = 0; sixes[1].w5 = 0;
  k3[0] = 1; k3[1] = 2; k3[2] = 2;
  k6[0] = 1; k6[1] = 2; k6[2] = 3; k6[3] = 3; k6[4] = 5; k6[5] = 6;
  result = find3() + find6() * 10;
  k3[1] = 7; k6[3] = 9;
  result = result + (find3() + 2) * 100 + (find6() + 2) * 1000;
)",
     2 + 20 + 100 + 1000, false, {VMK_WORDS_SCAN}, {1, 2, 5, 13, 40, 41}},
    {"comparisons joined by and and or, branched on or kept",
     uR"(int result; int k;
int classify(int a, int b) {
  int r;
  r = 0;
  if (a == 0 || a == 6) r = r + 1;
  if (b == 13 && a == 5) r = r + 10;
  if (a < -2147483647 || b > 2147483646) r = r + 100;
  if (a >= 3 && b <= 3) r = r + 1000;
  r = r + (a != 1 || b != 1) * 10000;
  return r;
}
start:
  result = 0;
  for (k = 0; k < 7; k++) result = result + classify(k, 13);
  result = result + classify(-2147483647 - 1, 0) + classify(1, 1) + classify(2147483647, 2147483647);
)",
     70012 + 10100 + 0 + 10100, false,
     {VMK_L_K_CMP2_LOGIC_JUMP + 4, VMK_L_K_CMP2_LOGIC_JUMP + 1, VMK_L_K_CMP_LOGIC_JUMP + 2, VMK_L_K_CMP_LOGIC + 5,
      VMK_L_K_STORE + 0}},
    {"two locals against constants joined: every first comparison, the extreme values",
     uR"(int k; int result;
int pick(int a, int b) {
  int r;
  r = 0;
  if (a > 2 && b < 5) r = r + 1;
  if (a <= -1 || b > 7) r = r + 2;
  if (a < 0 && b >= 0) r = r + 4;
  if (a >= 2147483647 || b <= -2147483647) r = r + 8;
  if (a == 3 && b != 3) r = r + 16;
  if (a != 3 || b == 3) r = r + 32;
  return r;
}
start:
  result = 0;
  for (k = -2; k < 9; k++) result = result + pick(k, 8 - k) * (k + 3);
  result = result + pick(2147483647, -2147483647 - 1) * 1000 + pick(-2147483647 - 1, 2147483647) * 100000;
)",
     3843085, false,
     {VMK_L_K_CMP2_LOGIC_JUMP + 0, VMK_L_K_CMP2_LOGIC_JUMP + 2, VMK_L_K_CMP2_LOGIC_JUMP + 3,
      VMK_L_K_CMP2_LOGIC_JUMP + 1, VMK_L_K_CMP2_LOGIC_JUMP + 5, VMK_L_K_CMP2_LOGIC_JUMP + 4}},
    {"a matrix: negative and wrapping indices reach the globals around it",
     uR"(int before; int m[4][4]; int after; int result;
void fill() { int a; int b; for (a = 0; a < 4; a++) for (b = 0; b < 4; b++) m[a][b] = a * 10 + b; }
int at(int a, int b) { int v; v = m[a][b]; return v; }
int peek(int a, int b) { return m[a][b]; }
start:
  before = 77; after = 88;
  fill();
  result = at(2, 3) + peek(0, -1) * 100 + at(4, 0) * 10000 + peek(268435456, 1) * 1000000;
)",
     23 + 7700 + 880000 + 1000000, false, {VMK_L_L_INDEX2_STORE, VMK_L_L_INDEX2_LSTORE, VMK_L_L_INDEX2_LOAD}},
    {"matrices read through the stack's top cells, then past the data area", kMatrices, 0, true,
     {VMK_L_L_INDEX2_STORE, VMK_L_L_INDEX2_LSTORE, VMK_L_L_INDEX2_LOAD}},
    {"neighbours of matrix elements", NearMatrices(""), 3163161, false,
     {VMK_L_K_INDEX2_LOAD_ADD, VMK_L_K_INDEX2_ADD_LSTORE, VMK_L_K_INDEX2_LSTORE, VMK_L_K_INDEX2_CMP_JUMP,
      VMK_L_K_INDEX2_STORE}},
    {"neighbours of matrix elements, then through the stack's top cells and past the data area", kNearMatrices, 0,
     true,
     {VMK_L_K_INDEX2_LOAD_ADD, VMK_L_K_INDEX2_ADD_LSTORE, VMK_L_K_INDEX2_LSTORE, VMK_L_K_INDEX2_CMP_JUMP,
      VMK_L_K_INDEX2_STORE}},
    {"a matrix element read in the last three cells of the stack", MatrixInAFullFrame(3, false), 7, false,
     {VMK_L_L_INDEX2_LOAD}},
    {"a matrix element read with two cells of the stack left", MatrixInAFullFrame(2, false), 0, true,
     {VMK_L_L_INDEX2_LOAD}},
    {"a matrix element stored in the last four cells of the stack", MatrixInAFullFrame(4, true), 7, false,
     {VMK_L_L_INDEX2_STORE}},
    {"a matrix element stored with three cells of the stack left", MatrixInAFullFrame(3, true), 0, true,
     {VMK_L_L_INDEX2_STORE}},
    {"arrays in records at two locals, next to the globals around them", RecordArrays(""), 253744991, false,
     {VMK_L_F_INDEX2_LOAD, VMK_L_F_INDEX2_STORE, VMK_L_F_INDEX2_CMP_JUMP, VMK_L_F_INDEX2_LSTORE,
      VMK_L_F_INDEX2_ADD_LSTORE, VMK_L_F_INDEX2_LOAD_ADD, VMK_L_FIELD_STORE},
     {1, 2, 3, 5, 8, 13}},
    {"arrays in records at two locals, then through the stack's top cells and past the data area", kRecordArrays, 0,
     true,
     {VMK_L_F_INDEX2_LOAD, VMK_L_F_INDEX2_STORE, VMK_L_F_INDEX2_CMP_JUMP, VMK_L_F_INDEX2_LSTORE,
      VMK_L_F_INDEX2_ADD_LSTORE, VMK_L_F_INDEX2_LOAD_ADD, VMK_L_FIELD_STORE},
     {1, 2, 3, 7, 11}},
    {"an array's element in a record read in the last three cells of the stack", RecordArrayInAFullFrame(3, false), 7,
     false, {VMK_L_F_INDEX2_LOAD}},
    {"an array's element in a record read with two cells of the stack left", RecordArrayInAFullFrame(2, false), 0,
     true, {VMK_L_F_INDEX2_LOAD}},
    {"an array's element in a record stored in the last four cells of the stack", RecordArrayInAFullFrame(4, true), 7,
     false, {VMK_L_F_INDEX2_STORE}},
    {"an array's element in a record stored with three cells of the stack left", RecordArrayInAFullFrame(3, true), 0,
     true, {VMK_L_F_INDEX2_STORE}},
    {"records swapped field by field through a local, next to the globals around them", RecordSwaps(""), 603683, false,
     {VMK_L_FIELD_LOAD_LSTORE, VMK_L_L_FIELD_STORE, VMK_L_FIELD_STORE}, {1, 2, 3, 5, 8, 13}},
    {"fields through the stack's top cells, then past the data area", kRecordSwaps, 0, true,
     {VMK_L_FIELD_LOAD_LSTORE, VMK_L_L_FIELD_STORE}, {1, 2, 3, 7}},
    {"fields of records compared and branched on", RecordCompares(""), 534346, false,
     {VMK_L_FIELD_CMP_JUMP, VMK_L_FIELD_K_CMP_JUMP}, {1, 2, 3, 5, 8}},
    {"a field compared with a field past the data area", RecordCompares("  result = first(1, 100000000);\n"), 0, true,
     {VMK_L_FIELD_CMP_JUMP}},
    {"a field compared with a constant past the data area", RecordCompares("  result = first(100000000, -7);\n"),
     0, true, {VMK_L_FIELD_K_CMP_JUMP}},
    {"records' words copied field by field, into the stack cells the copy writes", kFields, 10325, false,
     {VMK_K_FIELD_STORE, VMK_K_FIELD_LOAD}},
    {"a field stored past the data area, by a local index", uR"(struct Rec { int w0; int w1; };
Rec recs[4]; int result;
void put(int i, int v) { recs[i].w1 = v; }
start: put(1, 5); result = recs[1].w1; put(100000000, 6); result = 9;
)",
     0, true, {VMK_K_FIELD_STORE, VMK_L_FIELD_STORE}},
    {"a field stored past the data area, by a global index", uR"(struct Rec { int w0; int w1; };
Rec recs[4]; int g; int result;
start: g = 1; recs[g].w1 = 5; result = recs[1].w1; g = 100000000; recs[g].w1 = 6; result = 9;
)",
     0, true, {VMK_K_FIELD_STORE}},
    {"a field read past the data area", uR"(struct Rec { int w0; int w1; };
Rec recs[4]; int result;
int get(int i) { return recs[i - 1].w1; }
start: recs[1].w1 = 5; result = get(2); result = get(100000000);
)",
     0, true, {VMK_K_FIELD_LOAD}},
    {"a field stored in the last three cells of the stack", FieldInAFullFrame(3, true), 7, false,
     {VMK_K_FIELD_STORE, VMK_L_FIELD_STORE}},
    {"a field stored with two cells of the stack left", FieldInAFullFrame(2, true), 0, true,
     {VMK_K_FIELD_STORE, VMK_L_FIELD_STORE}},
    {"a field read in the last two cells of the stack", FieldInAFullFrame(2, false), 7, false, {VMK_K_FIELD_LOAD}},
    {"records shifted along arrays field by field", kFieldCopies, 776694, false, {VMK_FIELD_COPY}, {1, 2, 3, 5, 8, 13, 21}},
    {"fields copied from every cell of the stack", kFieldCopiesFromTheStack, 338683, false, {VMK_FIELD_COPY},
     {1, 2, 3, 7, 11, 19, 20, 21, 22}},
    {"a field copied from past the data area", uR"(struct Rec { int w0; int w1; };
Rec recs[4]; int result;
void f(int i) { recs[i].w1 = recs[i + 100000000].w1; }
start: recs[1].w1 = 5; f(0); result = recs[0].w1; f(1); result = 9;
)",
     0, true, {VMK_FIELD_COPY}},
    {"a field copied to past the data area", uR"(struct Rec { int w0; int w1; };
Rec recs[4]; int result;
void f(int i) { recs[i].w1 = recs[i - 99999999].w1; }
start: recs[1].w1 = 5; f(99999999); result = recs[0].w1; f(100000000); result = 9;
)",
     0, true, {VMK_FIELD_COPY}},
    {"fields worked out and joined", kFieldTerms, 607356, false, {VMK_FIELD_TERM}, {1, 2, 3, 5, 8, 13, 29, 30, 31}},
    {"joined fields, the first past the data area", FieldTermPastTheData('i'), 0, true, {VMK_FIELD_TERM}, {1, 29, 30}},
    {"joined fields, the second past the data area", FieldTermPastTheData('j'), 0, true, {VMK_FIELD_TERM}, {1, 29, 30}},
    {"joined fields, the third past the data area", FieldTermPastTheData('k'), 0, true, {VMK_FIELD_TERM}, {1, 29, 30}},
    {"fields joined with six cells of the stack left", FieldTermInAFullFrame(6), 1, false, {VMK_FIELD_TERM}},
    {"fields joined in the last five cells of the stack", FieldTermInAFullFrame(5), 1, false, {VMK_FIELD_TERM}},
    {"fields joined with four cells of the stack left", FieldTermInAFullFrame(4), 0, true, {VMK_FIELD_TERM}},
    {"a field copied in the last three cells of the stack", FieldCopyInAFullFrame(3), 7, false, {VMK_FIELD_COPY}},
    {"a field copied with two cells of the stack left", FieldCopyInAFullFrame(2), 0, true, {VMK_FIELD_COPY}},
    {"a field read with one cell of the stack left", FieldInAFullFrame(1, false), 0, true, {VMK_K_FIELD_LOAD}},
    {"a matrix element past the data area",
     uR"(int m[4][4]; int result;
int peek(int a, int b) { return m[a][b]; }
start: result = peek(1, 2); result = peek(100000000, 0);
)",
     0, true, {VMK_L_L_INDEX2_LOAD}},
    {"a frame that fits the stack", BigFrame(u"0"), 1, false, {VMK_K_CALL, VMK_L_CALL}},
    {"a frame too large for what is left of the stack", BigFrame(u"8"), 0, true, {VMK_K_CALL, VMK_L_CALL}},
    {"loops against a bound in a global, run no times, up and down; a counter cycled past the largest number",
     uR"(int d; int days; int dow; int total; int result;
start:
  total = 0;
  days = 0; for (d = 1; d <= days; d++) total = total + 1000;
  days = 5; for (d = 1; d <= days; d++) total = total + d;
  days = -3; for (d = 0; d > days; d--) total = total + 100;
  dow = 2147483647; dow = (dow + 1) % 7;
  days = (days - 2) / 2;
  result = total * 10 + dow + days * 100000;
)",
     3150 - 2 - 200000, false, {VMK_G_STEP_G_CMP_JUMP + 1, VMK_G_STEP_G_CMP_JUMP + 2, VMK_G_K_BINARY_DIVMOD_GSTORE + 0}},
    {"operations on locals and constants run together, statement after statement, at the extreme values",
     kArithRuns, -1790510698, false, {VMK_ARITH_RUN}, {1, 2, 3, 5, 7, 11, 13}},
    {"runs through copies, operations on values worked out, division by them, and a comparison and its branch",
     kArithOnValues, 414371 + 11, false, {VMK_ARITH_RUN}, {1, 2, 3, 5, 7, 11, 13, 29}},
    {"runs ending in the value they worked out compared with a constant and the branch, under each comparison",
     kArithBranches, 142832, false, {VMK_ARITH_RUN, VMK_ARITH_LOOP}, {1, 2, 3, 5, 7, 11, 13, 29}},
    {"loops over an array run as one entry each: an element read, a value worked out, the step and the condition",
     ArrayLoops(""), 346021886, false, {VMK_ARITH_LOOP}, {1, 2, 3, 5, 7, 11, 13, 17}},
    {"a loop whose first element lies past the data area", ArrayLoops("  result = far(3);\n"), 0, true,
     {VMK_ARITH_LOOP}, {1, 2, 3, 5, 8}},
    {"loops of one run each run pass after pass", ArrayPasses(""), 254703293, false, {VMK_ARITH_LOOP},
     {1, 2, 3, 5, 7, 11, 13, 45, 46, 47, 90, 91}},
    {"a loop whose fourth pass reads past the data area", kArrayPasses, 0, true,
     {VMK_ARITH_LOOP}, {1, 2, 3, 5, 45, 46, 47, 90, 91}},
    {"texts two units to a cell hashed a cell a pass, down, up, into the element's local", kCellHashes, -862948369,
     false, {VMK_ARITH_LOOP}, {1, 2, 3, 5, 7, 11, 13, 17, 29, 30, 31}},
    {"texts two units to a cell hashed from the array into the stack and back", kCellHashesIntoTheStack, 2124254643, false,
     {VMK_ARITH_LOOP}, {1, 2, 3, 5, 7, 11, 13, 17, 29, 30, 31, 97, 98, 99}},
    {"a run of operations in the last three cells of the stack", ArithInAFullFrame(3), 5 * 31 * 31 + 7 * 31, false,
     {VMK_ARITH_RUN}},
    {"a run of operations with two cells of the stack left", ArithInAFullFrame(2), 0, true, {VMK_ARITH_RUN}, {1, 2, 3}},
    {"loops against a bound in a local; a local and a constant with the top, overflowing",
     uR"(int result;
int span(int lo, int hi) { int i; int s; s = 0; for (i = lo; i < hi; i++) s = s + (i & 3); return s; }
int mix(int h, int c) { h = h * 31 + (c & 65535); h = h + (c >> 16); return h; }
start: result = span(0, 10) + span(5, -5) * 1000 + mix(1, -65536) * 10 + mix(2147483647, 65537);
)",
     -2147483364, false, {VMK_L_STEP_L_CMP_JUMP + 0, VMK_L_K_BINARY2 + 0}},
    {"elements at constant indices, the one before the array too; globals as arguments",
     uR"(int before; int arr[3]; int g; int h; int result;
int weigh(int a, int b, int c) { return a * 10000 + b * 100 + c; }
start:
  before = 9; arr[0] = 11; arr[1] = 22; arr[2] = 33; g = 4; h = 5;
  result = weigh(g, h, before) + weigh(arr[0], arr[1], arr[2]) + arr[-1] * 1000000 + (g + arr[1]);
)",
     40509 + 112233 + 9000000 + 26, false, {VMK_K_K_LOAD, VMK_K_K_LOAD_BINARY + 0, VMK_G_G_PUSH, VMK_G_CALL}},
    {"elements at constant indices stored: constants and values, the extreme values, the globals around the array",
     uR"(int before; int arr[4]; int after; int g; int result;
void clear() { arr[0] = 0; arr[1] = 2147483647; arr[2] = -2147483647; arr[3] = 0; }
start:
  before = 5; after = 6;
  clear();
  g = 9;
  arr[3] = g * 2;
  arr[2] = arr[2] - 1;
  arr[-1] = 40;
  arr[4] = arr[0] + 7;
  result = arr[1] / 65536 + arr[2] / 65536 + arr[3] * 100 + before * 1000 + after * 100000;
)",
     32767 - 32768 + 1800 + 40000 + 700000, false, {VMK_K_K_K_STORE, VMK_K_K_STORE}},
    {"elements at negative constant indices stored into the stack below the top, over the cells the store writes",
     uR"(int arr[4]; int g; int result;
start:
  g = 3;
  arr[-1] = 1; arr[-2] = 2; arr[-3] = 3; arr[-4] = 4; arr[-5] = 5; arr[-6] = 6;
  arr[-1] = g; arr[-2] = g; arr[-3] = g; arr[-4] = g; arr[-5] = g; arr[-6] = g;
  arr[-1000] = 7; arr[-1001] = g;
  result = arr[-1000] * 10 + arr[-1001];
  arr[-2] = 5; arr[-3] = g;
)",
     73, false, {VMK_K_K_K_STORE, VMK_K_K_STORE}},
    {"a local against a bound in a global: loops up and down with the step folded in, every comparison, the extreme values",
     uR"(int lim; int r2; int result;
int count(int from) {
  int i; int s;
  s = 0;
  for (i = from; i < lim; i++) s = s + 1;
  i = from; while (i <= lim) { s = s + 10; i++; }
  i = from; while (i > lim) { s = s + 100; i--; }
  i = from; while (i >= lim) { s = s + 1000; i--; }
  if (from == lim) s = s + 10000;
  if (from != lim) s = s + 100000;
  return s;
}
int edge(int from) {
  int s;
  s = 0;
  if (from < lim) s = s + 1;
  if (from <= lim) s = s + 2;
  if (from > lim) s = s + 4;
  if (from >= lim) s = s + 8;
  if (from == lim) s = s + 16;
  if (from != lim) s = s + 32;
  return s;
}
start:
  lim = 3;
  result = count(0) + count(3) * 2 + count(5) * 3;
  lim = -2147483647 - 1; r2 = edge(2147483647);
  lim = 2147483647; r2 = r2 + edge(-2147483647 - 1) * 64 + edge(2147483647) * 4096;
  result = result + r2 * 1000;
)",
     431663 + 108780000, false,
     {VMK_L_STEP_G_CMP_JUMP + 0, VMK_L_STEP_G_CMP_JUMP + 1, VMK_L_STEP_G_CMP_JUMP + 2, VMK_L_STEP_G_CMP_JUMP + 3,
      VMK_L_G_CMP_JUMP + 0, VMK_L_G_CMP_JUMP + 1, VMK_L_G_CMP_JUMP + 2, VMK_L_G_CMP_JUMP + 3, VMK_L_G_CMP_JUMP + 4,
      VMK_L_G_CMP_JUMP + 5}},
    {"a constant stored past the data area", uR"(int arr[4]; int result;
start: arr[1] = 5; result = 1; arr[100000000] = 7; result = 2;
)",
     0, true, {VMK_K_K_K_STORE}},
    {"a value stored past the data area", uR"(int arr[4]; int g; int result;
start: g = 4; arr[1] = g; result = 1; arr[100000000] = g; result = 2;
)",
     0, true, {VMK_K_K_STORE}},
    {"names in words: a name found by its words joined with and, names told apart with or, other comparisons kept",
     uR"(struct Name { int w0; int w1; int w2; int w3; };
Name names[4]; int state[4]; int prev[4]; int k; int result;
int which() {
  int at; int found;
  found = -1; at = 0;
  while (found < 0 && at < 4) {
    if (names[at].w0 == state[0] && names[at].w1 == state[1] && names[at].w2 == state[2] && names[at].w3 == state[3])
      found = at;
    else at++;
  }
  return found;
}
int differs(int at) { return names[at].w0 != state[0] || names[at].w1 != state[1]; }
int order(int at) { int r; r = (names[at].w2 < state[2]) + (names[at].w3 > state[3]) * 2 + (names[at].w0 <= state[0]) * 4; return r; }
start:
  for (k = 0; k < 4; k++) { names[k].w0 = 7; names[k].w1 = k; names[k].w2 = -2147483647 - 1; names[k].w3 = 2147483647; }
  state[0] = 7; state[1] = 2; state[2] = -2147483647 - 1; state[3] = 2147483647;
  result = which();
  state[3] = 0;
  result = result + (which() + 1) * 10 + differs(2) * 100 + differs(3) * 1000 + order(1) * 10000;
  prev[0] = 7; prev[1] = 2;
  if (state[0] != prev[0] || state[1] != prev[1]) result = result + 100000;
  if (state[0] == prev[0] && state[1] == prev[1] && state[2] <= prev[2]) result = result + 200000;
  k = (state[1] < prev[1]) + (state[0] >= prev[0]) * 2;
  result = result + k * 1000000;
)",
     2 + 0 + 0 + 1000 + 60000 + 200000 + 2000000, false,
     {VMK_L_FIELD_K_CMP + 4, VMK_L_FIELD_K_CMP + 5, VMK_L_FIELD_K_CMP + 0, VMK_L_FIELD_K_CMP + 2,
      VMK_L_FIELD_K_CMP + 1, VMK_K_K_CMP + 5, VMK_K_K_CMP + 4, VMK_K_K_CMP + 1, VMK_K_K_CMP + 0,
      VMK_K_K_CMP + 3}},
    {"names in words read below the array, into the stack the comparisons write",
     uR"(struct Name { int w0; int w1; int w2; int w3; };
Name names[4]; int state[4]; int k; int t; int result;
int same(int at) { return names[at].w0 == state[0] && names[at].w1 == state[1] || names[at].w2 != state[2]; }
int peek(int at) { int r; r = (names[at].w3 < state[3]) + (names[at].w1 == state[-300]); return r; }
start:
  result = 0;
  for (k = -40; k < 0; k++) { t = same(k) + peek(k) * 2; result = result * 3 + t; }
)",
     1034935336, false, {VMK_L_FIELD_K_CMP + 4, VMK_L_FIELD_K_CMP + 5, VMK_L_FIELD_K_CMP + 0}},
    {"a name's word past the data area", uR"(struct Name { int w0; int w1; };
Name names[4]; int state[2]; int result;
int same(int at) { return names[at].w0 == state[0] && names[at].w1 == state[1]; }
start: result = same(1); result = same(100000000);
)",
     0, true, {VMK_L_FIELD_K_CMP + 4}},
    {"a word compared with one past the data area", uR"(struct Name { int w0; int w1; };
Name names[4]; int state[2]; int result;
int same(int at) { return names[at].w0 == state[0] && names[at].w1 == state[100000000]; }
start: result = same(1);
)",
     0, true, {VMK_L_FIELD_K_CMP + 4}},
    {"flags in globals joined with and and or, negated, against constants, branched on or kept",
     uR"(int a; int b; int c; int n; int result;
int deep(int x) {
  int u;
  u = x + (c || n != 4) * 10 + (a || c) * 100;
  if (b || !c) u = u + 1000;
  if (n < 3 && !a) u = u + 50;
  return u;
}
start:
  result = 0;
  for (n = 0; n < 8; n++) {
    a = n & 1; b = (n >> 1) & 1; c = n >> 2;
    if (a && !b || c) result = result + 1;
    if (a || n >= 5) result = result + 10;
    result = result + ((a > 0) && !c) * 100;
    result = result + (b || n <= 2) * 1000;
    result = result + (n < 3 && a) * 10000;
    if (n > 1 && b) result = result + 100000;
    if (n == 3 || c && n != 6) result = result + 1000000;
  }
  a = 0; b = 1; c = 0;
  result = result + deep(5) * 100000;
)",
     4416255 + 1015 * 100000, false,
     {VMK_G_LOGIC, VMK_G_K_CMP_LOGIC + 3, VMK_G_K_CMP_LOGIC + 1, VMK_G_K_CMP_LOGIC + 5}},
    // Each condition's last term leaves its own cells below the stack: a comparison's value and
    // constant, a negation's value, a flag as loaded (b is never only 0 or 1; the last condition,
    // not taken, leaves b's 18 there at the end), and a comparison before it leaves its constant
    // under that.
    {"flags in globals as they are, negated and compared, joined with and or or, branched on both ways",
     uR"(int a; int b; int c; int n; int w; int s; int result;
start:
  result = 0; s = 0;
  for (n = 0; n < 16; n++) {
    a = n & 1; b = (n >> 1) * 3 - 3; c = n >> 3;
    if (a && !c && n == 7) result = result + 1;
    if (n < 4 && !b) result = result + 10;
    if (a && n >= 5 && b) result = result + 100;
    if (b || c || n > 12) result = result + 1000;
    if (!a || c) result = result + 10000;
    if (n > 3 && b < 4) result = result + 100000;
    w = n;
    while (w && w > 9) w = w - 3;
    s = s + w;
  }
  result = result + s * 1000000;
  if (!a && b) result = 0;
)",
     93334621, false, {VMK_FLAG_COND_JUMP, VMK_FLAG_COND_JUMP + 1}, {1, 2, 3, 5, 7, 11}},
    {"flags in globals joined where the stack has three cells left", FlagsInAFullFrame(3, "a && !b && n == 3"), 2,
     false, {VMK_FLAG_COND_JUMP + 1}},
    {"flags in globals joined where the stack has two cells left, a comparison after the first",
     FlagsInAFullFrame(2, "a && !b && n == 3"), 0, true, {VMK_FLAG_COND_JUMP + 1}},
    {"flags in globals joined where the stack has two cells left, flags alone", FlagsInAFullFrame(2, "a && !b"), 2,
     false, {VMK_FLAG_COND_JUMP}},
    // Shortest paths relaxed through a matrix (`if (via < rel[i][j]) rel[i][j] = via;`), and a
    // local compared with an element near another and stored into one, into an element at a
    // local's index and at a global's: a local pushed right before the entry that takes it.
    {"locals pushed before the element they are compared with or stored into",
     uR"(int rel[4][4]; int h[8]; int at; int n; int result;
void relax() {
  int k; int i; int j; int via;
  for (k = 0; k < 4; k++)
    for (i = 0; i < 4; i++)
      for (j = 0; j < 4; j++) {
        via = rel[i][k] + rel[k][j];
        if (via < rel[i][j]) rel[i][j] = via;
      }
}
void near(int i, int j) { int v; v = i - j * 3; if (v < rel[i - 1][j + 1]) rel[i][j - 1] = v; }
void put(int i, int v) { h[i] = v; at = i + 1; h[at] = v; }
start:
  for (n = 0; n < 16; n++) if (n >> 2 == (n & 3)) rel[n >> 2][n & 3] = 0; else rel[n >> 2][n & 3] = ((n >> 2) * 5 + (n & 3) * 3) % 7 + 1;
  relax();
  near(1, 1); near(2, 3); near(3, 2); near(3, 0); near(2, 0);
  put(2, -7); put(5, 11);
  result = 0;
  for (n = 0; n < 16; n++) result = result * 3 + rel[n >> 2][n & 3];
  for (n = 0; n < 8; n++) result = result * 5 + h[n];
)",
     567753307, false, {VMK_L_K_INDEX2_CMP_JUMP, VMK_L_K_INDEX2_STORE}, {1, 2, 3, 5, 8, 13}},
    {"a local stored into a matrix's element past the data area", uR"(int rel[4][4]; int result;
void put(int i, int j) { int v; v = 5; rel[i][j] = v; }
start: result = 1; put(1, 2); put(100000000, 1);
)",
     0, true, {}},
    {"a local compared with a matrix's element past the data area", uR"(int rel[4][4]; int result;
int less(int i, int j) { int v; v = 5; if (v < rel[i][j]) return 1; return 0; }
start: result = less(1, 2); result = less(-100000000, 1);
)",
     0, true, {}},
    {"an argument stored into a matrix's element in the last four cells of the stack", PushedLocalInAFullFrame(4, true),
     7, false, {}},
    {"an argument stored into a matrix's element with three cells of the stack left", PushedLocalInAFullFrame(3, true),
     0, true, {}},
    {"an argument stored into a matrix's element with no cell of the stack left", PushedLocalInAFullFrame(0, true), 0,
     true, {}},
    {"an argument compared with a matrix's element in the last four cells of the stack",
     PushedLocalInAFullFrame(4, false), 7, false, {}},
    {"an argument compared with a matrix's element with three cells of the stack left",
     PushedLocalInAFullFrame(3, false), 0, true, {}},
    {"words compared in chains: six joined with and, and with or, a constant cell first, every comparison, kept and branched on",
     uR"(struct Rec { int w0; int w1; int w2; int w3; int w4; int w5; };
Rec recs[5]; int key[6]; int other[6]; int k; int result;
int find() {
  int i;
  for (i = 0; i < 5; i++)
    if (recs[i].w0 == key[0] && recs[i].w1 == key[1] && recs[i].w2 == key[2] && recs[i].w3 == key[3] &&
        recs[i].w4 == key[4] && recs[i].w5 == key[5]) return i;
  return -1;
}
int mixed(int i) { return key[0] == other[0] && recs[i].w1 != key[1] || recs[i].w2 < key[2]; }
int order(int i) { int r; r = recs[i].w3 <= key[3] && recs[i].w4 > key[4] && recs[i].w5 >= key[5]; return r; }
int keys() { if (key[0] != other[0] || key[1] != other[1] || key[2] > other[2]) return 1; return 0; }
start:
  for (k = 0; k < 5; k++) {
    recs[k].w0 = 7; recs[k].w1 = k; recs[k].w2 = -2147483647 - 1; recs[k].w3 = 2147483647;
    recs[k].w4 = k * k - 3; recs[k].w5 = -k;
  }
  key[0] = 7; key[1] = 3; key[2] = -2147483647 - 1; key[3] = 2147483647; key[4] = 6; key[5] = -3;
  other[0] = 7; other[1] = 3; other[2] = 0;
  result = find();
  key[5] = 0;
  result = result + (find() + 2) * 10;
  for (k = 0; k < 5; k++) result = result * 3 + mixed(k) + order(k) * 2;
  result = result + keys() * 1000000;
  other[1] = 4;
  result = result + keys() * 2000000;
  key[2] = 1;
  for (k = 0; k < 5; k++) result = result * 3 + mixed(k) + order(k) * 2;
)",
     486796432, false, {VMK_CMP_CHAIN}},
    {"words compared in a chain whose last word lies past the data area", uR"(struct Name { int w0; int w1; int w2; int w3; };
int pad; Name names[4]; int key[4]; int result;
int same(int at) { return names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3]; }
start: result = same(1); result = same(16127);
)",
     0, true, {VMK_CMP_CHAIN}},
    {"words compared in chains checked at their ends: first words in the stack cells below the globals, and and or "
     "settled before the last word, the last word deciding, comparisons joined both ways",
     uR"(struct Name { int w0; int w1; int w2; int w3; };
int pad; Name names[4]; int key[4]; int k; int result;
int same(int at) { return names[at].w0 == key[0] && names[at].w1 == key[1] && names[at].w2 == key[2] && names[at].w3 == key[3]; }
int differ(int at) { return names[at].w0 != key[0] || names[at].w1 != key[1] || names[at].w2 != key[2] || names[at].w3 != key[3]; }
int both(int at) { return names[at].w0 == key[0] && names[at].w1 < key[1] || names[at].w2 >= key[2] && names[at].w3 == key[3]; }
int deeper(int at) { int r; r = same(at); return r; }
start:
  pad = 4;
  names[0].w0 = 1; names[0].w1 = 2; names[0].w2 = 3; names[0].w3 = 4;
  names[1].w0 = 9; names[1].w1 = 2; names[1].w2 = 3; names[1].w3 = 4;
  names[2].w0 = 1; names[2].w1 = 2; names[2].w2 = 3; names[2].w3 = 5;
  names[3].w0 = 1; names[3].w1 = 1; names[3].w2 = 2; names[3].w3 = 4;
  key[0] = 1; key[1] = 2; key[2] = 3; key[3] = 4;
  result = 0;
  for (k = -1; k < 4; k++) result = result * 8 + same(k) * 4 + differ(k) * 2 + both(k);
  result = result * 8 + same(2) * 4 + differ(1) * 2 + both(1);
  result = result * 8 + deeper(1);
)",
     701656, false, {VMK_CMP_CHAIN}},
    {"words compared in a chain whose second word lies past the data area", uR"(struct Name { int w0; int w1; };
Name names[2]; int key[4]; int result;
int far(int at) { return names[at].w0 == key[0] && names[at].w1 == key[70000]; }
start: result = 1; result = far(0);
)",
     0, true, {VMK_CMP_CHAIN}},
    {"conditions of locals and globals against constants joined by and and by or, the ends of an int", kConditions,
     20842457, false, {VMK_COND_JUMP, VMK_L_K_CMP2_LOGIC_JUMP + 3}},
    {"while loops stepping into conditions of locals joined by and and by or, up and down, the ends of an int",
     kSteppedConditions, -2147237118, false, {VMK_L_STEP_COND_JUMP}},
    {"a while loop stepping into its condition where the stack has three cells left", SteppedConditionInAFullFrame(3),
     3, false, {VMK_L_STEP_COND_JUMP}},
    {"a while loop stepping into its condition where the stack has two cells left", SteppedConditionInAFullFrame(2), 0,
     true, {VMK_L_STEP_COND_JUMP}},
    {"constants stored one after the other: in small functions, past a folded jump, more than a run holds", kStoreRuns,
     418612, false, {VMK_K_K_K_STORE_RUN}},
    {"functions that work out one value from their arguments: text units, joined comparisons, nested and recursive",
     kValueCalls, 715554, false, {VMK_VALUE_CALL}, {1, 2, 3, 4, 5, 7, 9, 11, 13}},
    {"functions comparing their argument with constants: chains of two to six, close, far apart, at the int's ends",
     kValueSets, 167411, false, {VMK_VALUE_CALL}, {1, 2, 3, 4, 5, 6, 7, 9, 11, 13}},
    {"values worked out by calls stored into locals: in loops, after a statement, into an argument",
     kValueCallStores, 1889211, false, {VMK_VALUE_CALL, VMK_G_STEP_PUSH}, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13}},
    // The second argument was never pushed: its cell lies past the stack, and the store faults.
    {"a value worked out by a call stored into an argument past the stack", uR"(int line[2]; int result;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int f(int a, int b) { b = unit(a); return b; }
start: line[0] = 327686; result = f(1, 0); result = f(0);
)",
     0, true, {VMK_VALUE_CALL}},
    {"a text's unit of an element past the data area worked out by a call", uR"(int line[2]; int result;
int unit(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
start: line[0] = 9; result = unit(0); result = unit(100000000);
)",
     0, true, {VMK_VALUE_CALL}},
    {"while loops ending in a call for the next unit: words hashed, skipped, stepped down into the stack, bounded",
     kUnitLoops, 423083, false, {VMK_UNIT_LOOP}, {1, 2, 3, 4, 5, 7, 9, 11, 13, 16, 17, 18, 19, 40, 41, 42, 97}},
    {"while loops ending in a call for the next unit stepped up from the stack's cells below SP into the text",
     kUnitLoopsUpTheStack, 0, true, {VMK_UNIT_LOOP}, {1, 2, 3, 4, 5, 7, 9, 11, 13, 16, 17, 18, 19, 40, 41, 42, 97}},
    {"a while loop ending in a call for the next unit whose element lies past the data area", kUnitLoopOffTheArea, 0,
     true, {VMK_UNIT_LOOP}, {1, 2, 3, 16, 17, 18, 19, 20}},
    // The first call of the unit, before the loop, needs the room each pass's call needs.
    {"a while loop ending in a call for the next unit where the stack has just room for the call",
     UnitLoopInAFullFrame(3), 8681505, false, {VMK_UNIT_LOOP}, {1, 2, 3, 30, 31, 32}},
    {"a while loop ending in a call for the next unit where the stack has a cell too few for the call",
     UnitLoopInAFullFrame(2), 0, true, {}},
    {"sums of matrix elements kept, compared and stored: relaxed paths, indices plus constants, the sum an index",
     kSumKeeps, 401767482, false, {VMK_INDEX2_SUM_KEEP}, {1, 2, 5, 43, 44, 45, 57, 58, 59, 60, 73, 101}},
    {"sums of matrix elements kept, compared and stored through the stack's top cells, then past the data area",
     kSumKeepEdges, 0, true, {VMK_INDEX2_SUM_KEEP}, {1, 3, 28, 29, 30, 44, 45, 46, 58, 59, 60}},
    {"a sum of matrix elements kept, compared and stored where the stack has four cells left", SumKeepInAFullFrame(4),
     707, false, {VMK_INDEX2_SUM_KEEP}, {1, 2, 3}},
    {"a sum of matrix elements kept with three cells of the stack left", SumKeepInAFullFrame(3), 0, true,
     {VMK_INDEX2_SUM_KEEP}},
    {"locals and elements compared, joined and branched on: loops stepped up and down, conditions of if",
     kTermConditions, 590981, false, {VMK_TERMS_JUMP}, {1, 2, 3, 24, 25, 26, 47, 48, 49, 50, 71, 97}},
    {"locals and elements compared and joined with elements in the stack, then past the data area", kTermEdges, 0,
     true, {VMK_TERMS_JUMP}, {1, 2, 23, 24, 25, 26, 48, 49}},
    {"two elements compared and branched on: at globals' and locals' indices, every comparison",
     kElementPairs, -748558866, false, {VMK_ELEMENTS_CMP_JUMP}, {1, 2, 3, 16, 17, 18, 33, 34, 35}},
    {"two elements compared at indices into the stack, then past the data area", kElementPairEdges, 0, true,
     {VMK_ELEMENTS_CMP_JUMP}, {1, 2, 15, 16, 17, 31, 32}},
    {"two elements compared where the stack has three cells left", ElementPairInAFullFrame(3), 57, false,
     {VMK_ELEMENTS_CMP_JUMP}, {1, 2, 3, 16, 17}},
    {"two elements compared where the stack has two cells left", ElementPairInAFullFrame(2), 0, true,
     {VMK_ELEMENTS_CMP_JUMP}},
    {"conditional expressions picking matrix elements and stored: every comparison, indices plus and minus constants",
     kElementPicks, -826296, false, {VMK_ELEMENT_PICK}, {1, 2, 3, 29, 30, 31, 44, 45, 46, 57, 58, 59, 60}},
    {"conditional expressions picking matrix elements through the stack's top cells, then past the data area",
     kElementPickEdges, 0, true, {VMK_ELEMENT_PICK}, {1, 2, 29, 30, 31, 44, 45, 46, 57, 58, 59, 60}},
    {"a conditional expression picking a matrix element past the data area", kElementPickOffTheArea, 0, true,
     {VMK_ELEMENT_PICK}, {1, 2, 29, 30, 31, 44, 45}},
    {"a conditional expression picking an element of one matrix past the data area", kNearPickOffTheArea, 0, true,
     {VMK_ELEMENT_PICK}, {1, 2, 29, 30, 31, 44, 45}},
    {"a conditional expression picking a matrix element where the stack has four cells left",
     ElementPickInAFullFrame(4), 43, false, {VMK_ELEMENT_PICK}, {1, 2, 3, 29, 30, 31, 44, 45}},
    {"a conditional expression picking a matrix element with three cells of the stack left",
     ElementPickInAFullFrame(3), 0, true, {VMK_ELEMENT_PICK}},
    {"a loop's joined condition stepping its element past the data area", kTermsOffTheArea, 0, true,
     {VMK_TERMS_JUMP}, {1, 2, 3, 19, 20, 21, 22}},
    {"a loop's joined condition where the stack has three cells left", TermsInAFullFrame(3), 2, false,
     {VMK_TERMS_JUMP}, {1, 2, 3, 24, 25}},
    {"a loop's joined condition where the stack has two cells left", TermsInAFullFrame(2), 0, true,
     {VMK_TERMS_JUMP}},
    {"elements at indices worked out from locals compared and joined: key searches, steps by constants, if",
     kComputedTerms, -330640, false, {VMK_COMPUTED_TERMS_JUMP}, {1, 2, 3, 19, 20, 21, 22, 40, 41, 42, 57, 58, 97}},
    {"elements at worked-out indices in the stack, reached after steps, then past the data area", kComputedTermEdges,
     0, true, {VMK_COMPUTED_TERMS_JUMP}, {1, 2, 3, 19, 20, 21, 22, 30, 31, 32, 45, 46}},
    {"a key search where the stack has three cells left", ComputedTermsInAFullFrame(3), 2, false, {VMK_COMPUTED_TERMS_JUMP},
     {1, 2, 3, 24, 25}},
    {"a key search where the stack has two cells left", ComputedTermsInAFullFrame(2), 0, true, {VMK_COMPUTED_TERMS_JUMP}},
    {"locals and elements compared and joined in any grouping: a probe by two keys, conditions of if, a do-while loop",
     kTermTrees, 110743, false, {VMK_TERMS_TREE_JUMP}, {1, 2, 3, 20, 21, 22, 23, 40, 41, 42, 61, 97}},
    {"locals and elements joined in any grouping with elements in the stack, then past the data area", kTermTreeEdges, 0,
     true, {VMK_TERMS_TREE_JUMP}, {1, 2, 3, 20, 21, 22, 23, 40, 41, 42}},
    {"a probe by two keys where the stack has four cells left", TermTreeInAFullFrame(4), 2, false,
     {VMK_TERMS_TREE_JUMP}, {1, 2, 3, 24, 25}},
    {"a probe by two keys where the stack has three cells left", TermTreeInAFullFrame(3), 0, true,
     {VMK_TERMS_TREE_JUMP}},
    {"elements at indices read from elements, stored into locals", kElementsOfElements, 6784 + 2 * 100000 + 29 * 1000000,
     false, {VMK_L_INDEX_INDEX_LSTORE}, {1, 2, 3, 20, 21, 22, 23, 35, 36, 37}},
    {"elements read from elements in the stack, then the second past the data area",
     ElementsOfElementsOffTheArea("at(2)"), 0, true, {VMK_L_INDEX_INDEX_LSTORE}, {1, 2, 3, 17, 18, 19, 20, 30, 31}},
    {"elements read from elements in the stack, then the first past the data area",
     ElementsOfElementsOffTheArea("at(100000000)"), 0, true, {VMK_L_INDEX_INDEX_LSTORE}, {1, 2, 3, 17, 18, 19, 20}},
    {"an element read from another where the stack has two cells left", ElementOfElementInAFullFrame(2), 42, false,
     {VMK_L_INDEX_INDEX_LSTORE}, {1, 2, 3}},
    {"an element read from another where the stack has one cell left", ElementOfElementInAFullFrame(1), 0, true,
     {VMK_L_INDEX_INDEX_LSTORE}, {1, 2, 3}},
    {"a call working out a text's unit again where the stack has seven cells left", ValueCallInAFullFrame(7), 77, false,
     {VMK_VALUE_CALL}, {1, 2, 3}},
    {"a call working out a text's unit again where the stack has six cells left", ValueCallInAFullFrame(6), 77, false,
     {VMK_VALUE_CALL}, {1, 2, 3}},
    {"a call working out a text's unit again where the stack has five cells left", ValueCallInAFullFrame(5), 0, true,
     {VMK_VALUE_CALL}, {1, 2, 3}},
    {"functions returning a conditional expression of their arguments: every side's form, both sides, the int's ends",
     kSelects, -548999, false, {VMK_SELECT_CALL}, {1, 2, 3, 4, 5, 6, 7, 9, 11, 13}},
    {"a call returning a conditional expression where the stack has eight cells left", SelectCallInAFullFrame(8), 75,
     false, {VMK_SELECT_CALL}, {1, 2, 3}},
    {"a call returning a conditional expression where the stack has seven cells left", SelectCallInAFullFrame(7), 75,
     false, {VMK_SELECT_CALL}, {1, 2, 3}},
    {"a call returning a conditional expression where the stack has six cells left", SelectCallInAFullFrame(6), 0,
     true, {VMK_SELECT_CALL}, {1, 2, 3}},
    {"a call comparing its argument with constants where the stack has nine cells left", SetCallInAFullFrame(9), 12,
     false, {VMK_VALUE_CALL}, {1, 2, 3}},
    {"a call comparing its argument with constants where the stack has eight cells left", SetCallInAFullFrame(8), 12,
     false, {VMK_VALUE_CALL}, {1, 2, 3}},
    {"a call comparing its argument with constants where the stack has seven cells left", SetCallInAFullFrame(7), 0,
     true, {VMK_VALUE_CALL}, {1, 2, 3}},
    {"searches of rows by words called for their index: every row, every word differing, none, settled, empty",
     kSearchCalls, 859005, false, {VMK_SEARCH_CALL}, {1, 2, 3, 4, 5, 7, 9, 11, 13, 60, 61, 62}},
    {"searches of rows by words whose index is stored and an element at it counted: every row, none, another's",
     kSearchCallCounts, 453345, false, {VMK_SEARCH_CALL}, {1, 2, 3, 4, 5, 7, 9, 11, 13, 60, 61, 62}},
    {"searches whose index is counted, then a seed stepped: the seed counted first, negative, into another",
     kSearchCallSeeds, -257193, false, {VMK_SEARCH_CALL, VMK_G_K_K_DIVMOD_GSTORE},
     {1, 2, 3, 4, 5, 7, 9, 11, 13, 60, 61, 62}},
    {"searches whose index is counted and a seed stepped, then constants stored by a call, then a ladder on the index",
     kSearchCallClears, 323961, false, {VMK_SEARCH_CALL, VMK_STORES_CALL, VMK_EQ_LADDER}, {1, 2, 3, 4, 5, 7, 9, 11, 13, 60, 61, 62}},
    {"searches of rows of three and of two words called for their index: every row, a word differing, none",
     kShortSearchCalls, 757211, false, {VMK_SEARCH_CALL}, {1, 2, 3, 4, 5, 7, 9, 11, 13, 60, 61, 62}},
    {"counts of a text's units called for their value: none to all, a 0 in the middle, from the third, at the bound",
     kUnitCounts, 61029, false, {VMK_SEARCH_CALL}, {1, 2, 3, 4, 5, 7, 9, 11, 13, 40, 41, 42}},
    {"a count of a text's units called where the stack has ten cells left", UnitCountInAFullFrame(10), 36, false,
     {VMK_SEARCH_CALL}, {1, 2, 3}},
    {"a count of a text's units called where the stack has nine cells left", UnitCountInAFullFrame(9), 0, true, {},
     {1, 2, 3}},
    {"a count of a text's units up to the last cell inside the data area", UnitsToTheAreaEnd(129023), 129023, false,
     {VMK_SEARCH_CALL}, {1, 2, 3, 50}},
    {"a count of a text's units past the data area", UnitsToTheAreaEnd(129024), 0, true, {}, {1, 2, 3, 50}},
    {"a search of rows by words up to the last row inside the data area", SearchToTheAreaEnd(16120, 16128), 161199, false,
     {VMK_SEARCH_CALL}, {1, 2, 3, 50}},
    {"a search of rows by words past the data area", SearchToTheAreaEnd(16120, 16130), 0, true, {}, {1, 2, 3, 50}},
    {"a search's index counted in the data area's last array, inside the area", CountsToTheAreaEnd(1), 1211, false,
     {VMK_SEARCH_CALL}, {1, 2, 3, 5, 8, 13, 60}},
    {"a search's index counted in the data area's last array, past the area", CountsToTheAreaEnd(2), 0, true, {},
     {1, 2, 3, 5, 8, 13, 60}},
    {"a search's index counted in the data area's last array, at its last element", CountsToTheAreaEnd(3), 0, true, {},
     {1, 2, 3, 5, 8, 13, 60}},
    {"a search of rows by words called where the stack has eight cells left", SearchCallInAFullFrame(8), 22, false,
     {VMK_SEARCH_CALL}, {1, 2, 3}},
    {"a search, its count, a seed, a call storing constants and a ladder where the stack has ten cells left",
     ClearCallInAFullFrame(10), 2177, false, {VMK_SEARCH_CALL, VMK_STORES_CALL, VMK_EQ_LADDER}, {1, 2, 3}},
    {"a search, its count, a seed, a call storing constants and a ladder where the stack has nine cells left",
     ClearCallInAFullFrame(9), 2177, false, {VMK_SEARCH_CALL, VMK_STORES_CALL, VMK_EQ_LADDER}, {1, 2, 3}},
    {"a search, its count, a seed, a call storing constants and a ladder where the stack has eight cells left",
     ClearCallInAFullFrame(8), 0, true, {VMK_SEARCH_CALL, VMK_STORES_CALL, VMK_EQ_LADDER}, {1, 2, 3}},
    {"a search of rows by words called where the stack has seven cells left", SearchCallInAFullFrame(7), 0, true,
     {}, {1, 2, 3}},
    {"functions that only store constants, called with their results dropped", kStoreCalls, 514605, false,
     {VMK_STORES_CALL}, {1, 2, 3, 4, 5, 6, 7, 9, 11, 13}},
    {"a function that only stores constants called again where the stack has five cells left",
     StoreCallInAFullFrame(5), 11, false, {VMK_STORES_CALL}, {1, 2, 3}},
    {"a function that only stores constants called again where the stack has four cells left",
     StoreCallInAFullFrame(4), 0, true, {VMK_STORES_CALL}, {1, 2, 3}},
    {"names compared word by word and branched on, by if and by while, with and and with or", kWordJumps, 707955,
     false, {VMK_WORDS_JUMP}},
    {"else-if ladders of equalities of a local and of a global: the first, a middle and the last rung, none, the ends of an int",
     kLadders, 310036, false, {VMK_EQ_LADDER}},
    {"an else-if ladder of more rungs than a table holds", LongLadder(40), 660989, false, {VMK_EQ_LADDER}},
    {"an else-if ladder where the stack has one cell left", LadderInAFullFrame(), 0, true, {VMK_EQ_LADDER}},
    {"a condition where the stack has three cells left", ConditionInAFullFrame(3), 2, false, {VMK_COND_JUMP}},
    {"a condition where the stack has two cells left", ConditionInAFullFrame(2), 0, true, {VMK_COND_JUMP}},
    {"a call's value compared with a constant and joined: every comparison, the extreme values",
     uR"(int k; int n; int m; int result;
int id(int v) { return v; }
int pick(int a, int b) {
  int r;
  r = 0;
  if (a > 0 && id(b) < 5) r = r + 1;
  if (a > 0 || id(b) <= -1) r = r + 2;
  if (a != 3 && id(b) > 7) r = r + 4;
  if (a == 0 || id(b) >= 2147483647) r = r + 8;
  if (a && id(b) == 3) r = r + 16;
  if (a < 2 || id(b) != 3) r = r + 32;
  return r;
}
start:
  result = 0;
  for (k = -2; k < 9; k++) result = result + pick(k, 8 - k) * (k + 3);
  result = result + pick(2147483647, -2147483647 - 1) * 1000 + pick(-2147483647 - 1, 2147483647) * 100000;
  n = 0; while (n < 8 && id(n * 3 % 7) != 5) n++;
  m = 0; while (m > 10 || id(m) < 3) m++;
  result = result + n * 7 + m * 11;
)",
     4437197 + 4 * 7 + 3 * 11, false,
     {VMK_K_CMP_LOGIC_JUMP + 0, VMK_K_CMP_LOGIC_JUMP + 1, VMK_K_CMP_LOGIC_JUMP + 2, VMK_K_CMP_LOGIC_JUMP + 3,
      VMK_K_CMP_LOGIC_JUMP + 4, VMK_K_CMP_LOGIC_JUMP + 5},
     {1, 2, 3, 5, 8, 13}},
    {"a sum compared with a constant and joined where the stack has three cells left",
     CompareJoinedInAFullFrame(3), 2, false, {VMK_K_CMP_LOGIC_JUMP + 4}},
    {"a sum compared with a constant and joined where the stack has two cells left",
     CompareJoinedInAFullFrame(2), 0, true, {VMK_K_CMP_LOGIC_JUMP + 4}},
    {"a sum compared with a constant and joined, the join false", CompareJoinedInAFullFrame(3, 0), 3, false,
     {VMK_K_CMP_LOGIC_JUMP + 4}},
    {"a local copied, then the loop's condition: joined by ands and by ors, read after the copy, held and not",
     uR"(int k; int result;
int find(int want) {
  int at; int found;
  found = -1; at = 0;
  while (found < 0 && at < 6) {
    if (at * 3 == want) found = at;
    else at++;
  }
  return found;
}
int scan_or(int want) {
  int at; int found;
  found = -1; at = 0;
  while (found == -1 || at == 99) {
    if (at == want) found = at;
    else at++;
  }
  return found + at * 10;
}
int three(int want) {
  int at; int found;
  found = -1; at = 0;
  while (found < 0 && at < 6 && at > -5) {
    if (at * 2 == want) found = at;
    else at++;
  }
  return found;
}
int runs(int n) {
  int at; int last; int total;
  at = 0; last = 0; total = 0;
  while (at < n && last < 100) {
    at++;
    total = total + at;
    if (at == 3) last = total;
    else total = total + 1;
  }
  return total * 100 + last;
}
start:
  result = 0;
  for (k = 0; k < 20; k++) result = (result * 7 + find(k) + scan_or(k % 7) * 3 + three(k) * 5 + runs(k)) % 1000003;
)",
     506270, false, {VMK_L_COPY_COND_JUMP}, {1, 2, 3, 5, 8, 13, 21}},
    {"calls storing constants, each made again: consecutive cells of every count, more than a block holds, "
     "descending, with a gap",
     uR"(int before; int a[9]; int after; int result; int k; int t; int round;
void two() { a[0] = 1; a[1] = 2; }
void three() { a[0] = 3; a[1] = 4; a[2] = 5; }
void four() { a[0] = 6; a[1] = 7; a[2] = 8; a[3] = 9; }
void five() { a[4] = 10; a[5] = 11; a[6] = 12; a[7] = 13; a[8] = 14; }
void eight() { a[1] = 15; a[2] = 16; a[3] = 17; a[4] = 18; a[5] = 19; a[6] = 20; a[7] = 21; a[8] = 22; }
void nine() { before = 23; a[0] = 24; a[1] = 25; a[2] = 26; a[3] = 27; a[4] = 28; a[5] = 29; a[6] = 30; a[7] = 31; }
void down() { a[3] = 32; a[2] = 33; a[1] = 34; }
void gap() { a[0] = 35; a[2] = 36; a[3] = 37; }
void last() { a[8] = 38; after = 39; }
int sum() {
  t = before + after * 11;
  for (k = 0; k < 9; k++) t = t + a[k] * (k + 2);
  return t;
}
start:
  result = 0;
  for (round = 0; round < 3; round++) {
    before = -1 - round; after = -2;
    two(); result = (result * 3 + sum()) % 1000003;
    three(); result = (result * 3 + sum()) % 1000003;
    four(); result = (result * 3 + sum()) % 1000003;
    five(); result = (result * 3 + sum()) % 1000003;
    eight(); result = (result * 3 + sum()) % 1000003;
    nine(); result = (result * 3 + sum()) % 1000003;
    down(); result = (result * 3 + sum()) % 1000003;
    gap(); result = (result * 3 + sum()) % 1000003;
    last(); result = (result * 3 + sum()) % 1000003;
  }
)",
     895706, false, {VMK_STORES_CALL}, {1, 2, 3, 5, 8, 13}},
    {"a local copied, then the loop's condition, where the stack has three cells left", CopyConditionInAFullFrame(3),
     2, false, {VMK_L_COPY_COND_JUMP}},
    {"a local copied, then the loop's condition, where the stack has two cells left", CopyConditionInAFullFrame(2), 0,
     true, {VMK_L_COPY_COND_JUMP}},
    {"names of two to six words compared whole, told apart at every word by its lowest and by its sign bit", kWords,
     15957333, false, {VMK_CMP_CHAIN}},
    {"names compared whole whose last words are the last cells of the data area", uR"(struct N4 { int w0; int w1; int w2; int w3; };
struct N5 { int w0; int w1; int w2; int w3; int w4; };
N4 n4[1]; int pad[3]; N5 n5[1]; int key[5]; int result;
int same4(int at) { return n4[at].w0 == key[0] && n4[at].w1 == key[1] && n4[at].w2 == key[2] && n4[at].w3 == key[3]; }
int differ4(int at) { return n4[at].w0 != key[0] || n4[at].w1 != key[1] || n4[at].w2 != key[2] || n4[at].w3 != key[3]; }
int same5(int at) {
  return n5[at].w0 == key[0] && n5[at].w1 == key[1] && n5[at].w2 == key[2] && n5[at].w3 == key[3] && n5[at].w4 == key[4];
}
int all() { return same4(16127) * 4 + differ4(16127) * 2 + same5(12900); }
start:
  result = all();
  key[3] = 1;
  result = result * 10 + all();
  key[3] = 0; key[4] = -1;
  result = result * 10 + all();
)",
     524, false, {VMK_CMP_CHAIN}},
    {"elements counted up and down, by a global and by a local index, at the edges of an int and below the array",
     uR"(int counts[8]; int idx; int k; int result;
void bump(int i) { counts[i]++; counts[i]--; counts[i]++; }
void drop(int i) { counts[i]--; }
start:
  for (k = 0; k < 8; k++) counts[k] = 0;
  counts[3] = 2147483647; counts[4] = -2147483647 - 1;
  for (k = 0; k < 20; k++) { idx = k % 7; counts[idx]++; bump(k % 6); drop(7); }
  idx = 3; counts[idx]++; idx = 4; counts[idx]--;
  idx = -4; counts[idx]++; idx = -2; counts[idx]--; counts[idx]--; bump(-1000);
  result = counts[0] + counts[1] * 3 + counts[2] * 5 + counts[3] + counts[4] + counts[5] * 7 + counts[6] * 11 + counts[7] * 13;
)",
     -127, false, {VMK_INDEX_STEP}},
    {"words compared in chains with the key's words in the stack cells the comparisons write",
     uR"(struct Name { int w0; int w1; };
Name names[2]; int key[2]; int k; int result;
int probe(int at) {
  int r;
  r = 0;
  r = r * 3 + (names[at].w0 == key[-4] && names[at].w1 == key[-4]) + (key[-4] != names[at].w1 || key[-5] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-5] && names[at].w1 == key[-5]) + (key[-5] != names[at].w1 || key[-6] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-6] && names[at].w1 == key[-6]) + (key[-6] != names[at].w1 || key[-7] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-7] && names[at].w1 == key[-7]) + (key[-7] != names[at].w1 || key[-8] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-8] && names[at].w1 == key[-8]) + (key[-8] != names[at].w1 || key[-9] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-9] && names[at].w1 == key[-9]) + (key[-9] != names[at].w1 || key[-10] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-10] && names[at].w1 == key[-10]) + (key[-10] != names[at].w1 || key[-11] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-11] && names[at].w1 == key[-11]) + (key[-11] != names[at].w1 || key[-12] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-12] && names[at].w1 == key[-12]) + (key[-12] != names[at].w1 || key[-13] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-13] && names[at].w1 == key[-13]) + (key[-13] != names[at].w1 || key[-14] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-14] && names[at].w1 == key[-14]) + (key[-14] != names[at].w1 || key[-15] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-15] && names[at].w1 == key[-15]) + (key[-15] != names[at].w1 || key[-16] < names[at].w0);
  r = r * 3 + (names[at].w0 == key[-16] && names[at].w1 == key[-16]) + (key[-16] != names[at].w1 || key[-17] < names[at].w0);
  return r;
}
start:
  names[0].w0 = 0; names[0].w1 = 1; names[1].w0 = 4096; names[1].w1 = -1;
  result = 0;
  for (k = 0; k < 2; k++) result = result * 7 + probe(k);
)",
     6378989, false, {VMK_CMP_CHAIN}},
    {"elements counted in the stack cells the counting writes", uR"(int counts[2]; int idx; int k; int result;
start:
  result = 0;
  for (k = -1; k >= -8; k--) { idx = k; counts[idx]++; counts[idx]--; result = result * 3 + counts[idx]; }
  idx = -2; counts[idx]++;
)",
     4307256, false, {VMK_INDEX_STEP}},
    {"an element counted past the data area", uR"(int counts[8]; int idx; int result;
start: idx = 2; counts[idx]++; result = 1; idx = 100000000; counts[idx]++; result = 2;
)",
     0, true, {VMK_INDEX_STEP}},
    {"rungs of comparisons of a global and of a local with constants, every comparison, the ends of an int",
     kRungs, 477, false, {VMK_G_K_CMP_RUNGS + 4, VMK_G_K_CMP_RUNGS + 2, VMK_G_K_CMP_JUMP + 1, VMK_L_K_CMP_RUNGS + 4,
                          VMK_L_K_CMP_RUNGS + 0, VMK_L_K_CMP_RUNGS + 3, VMK_L_K_CMP_RUNGS + 5, VMK_L_K_CMP_JUMP + 1}},
    {"rungs of comparisons of a local where the stack has one cell left", RungsInAFullFrame(), 0, true, {}},
    {"constants stored one after the other past the stack", kConstantStores, 1 + 4 + 9 + 16 + 25 + 36 + 49, false,
     {VMK_K_K_K_STORE}},
    {"constants stored one after the other into the stack cells the stores write, and past the data area",
     kConstantStoresIntoTheStack, 0, true, {VMK_K_K_K_STORE}},
    {"elements compared with a constant, a global and a local, by a global and by a local index, at the ends of an int",
     kElementCompared, 1873133, false,
     {VMK_INDEX_CMP_JUMP + 0, VMK_INDEX_CMP_JUMP + 1, VMK_INDEX_CMP_JUMP + 2, VMK_INDEX_CMP_JUMP + 3,
      VMK_INDEX_CMP_JUMP + 4, VMK_INDEX_CMP_JUMP + 5}},
    {"elements compared in the stack cells the comparison writes, and past the data area", kElementComparedInTheStack,
     0, true, {VMK_INDEX_CMP_JUMP + 4, VMK_INDEX_CMP_JUMP + 0}},
    {"calls with a constant, a global and a local pushed", kPushedCalls, -1717977806, false,
     {VMK_K_CALL, VMK_G_CALL, VMK_L_CALL, VMK_L_K_CALL}, {1, 2, 3, 5, 7}},
    {"elements at a local times a constant plus a local", kScaledIndices, 823075, false, {VMK_L_K_L_INDEX_LOAD},
     {1, 2, 3, 5, 8, 13, 17}},
    {"an element at a scaled index read past the data area", uR"(int req[4]; int result;
int pick(int a, int i) { return req[a * 3 + i]; }
start: req[3] = 9; result = pick(1, 0); result = pick(100000000, 0);
)",
     0, true, {VMK_L_K_L_INDEX_LOAD}},
    {"an element at a scaled index passed on to a call, read past the data area", uR"(int req[4]; int result;
int id(int v) { return v; }
int pick(int a, int i) { return id(req[a * 3 + i]); }
start: req[3] = 9; result = pick(1, 0); result = pick(-100000000, 1);
)",
     0, true, {VMK_L_K_L_INDEX_LOAD}},
    {"an element at a scaled index read in the last two cells of the stack", ScaledIndexInAFullFrame(2, false), 768,
     false, {VMK_L_K_L_INDEX_LOAD}},
    {"an element at a scaled index read with one cell of the stack left", ScaledIndexInAFullFrame(1, false), 0, true,
     {VMK_L_K_L_INDEX_LOAD}},
    {"an element at a scaled index passed on in the last four cells of the stack", ScaledIndexInAFullFrame(4, true), 768,
     false, {VMK_L_K_L_INDEX_LOAD}},
    {"an element at a scaled index passed on with three cells of the stack left", ScaledIndexInAFullFrame(3, true), 0,
     true, {VMK_L_K_L_INDEX_LOAD}},
    {"elements at a local's index passed to calls", kElementCalls, 394774, false, {VMK_L_INDEX_CALL},
     {1, 2, 3, 5, 8, 13, 17}},
    {"an element at a local's index passed to a call, read past the data area", uR"(int text[4]; int result;
int id(int v) { return v; }
int peek(int i) { return id(text[i]); }
start: text[1] = 9; result = peek(1); result = peek(1000000000);
)",
     0, true, {VMK_L_INDEX_CALL}},
    {"an element passed to a call in the last four cells of the stack", ElementCallInAFullFrame(4), 768, false,
     {VMK_L_INDEX_CALL}},
    {"an element passed to a call with two cells of the stack left", ElementCallInAFullFrame(2), 0, true,
     {VMK_L_INDEX_CALL}},
    {"an element passed to a call with one cell of the stack left", ElementCallInAFullFrame(1), 0, true,
     {VMK_L_INDEX_CALL}},
    {"a constant pushed to a call until the return address overflows", PushedCallsOverflowing("7", 0), 0, true, {VMK_K_CALL}},
    {"a constant pushed to a call until it overflows", PushedCallsOverflowing("7", 1), 0, true, {VMK_K_CALL}},
    {"a global pushed to a call until the frame overflows", PushedCallsOverflowing("g", 2), 0, true, {VMK_G_CALL}},
    {"a global pushed to a call until the old FP overflows", PushedCallsOverflowing("g", 4), 0, true, {VMK_G_CALL}},
    {"a local pushed to a call until the return address overflows", PushedCallsOverflowing("n", 0), 0, true, {VMK_L_CALL}},
    {"a local pushed to a call until it overflows", PushedCallsOverflowing("n", 1), 0, true, {VMK_L_CALL}},
    {"a local pushed to a call until the frame overflows", PushedCallsOverflowing("n", 2), 0, true, {VMK_L_CALL}},
    {"a local's sum pushed to a call until its constant overflows", PushedCallsOverflowing("n + 1", 0), 0, true, {VMK_L_K_CALL}},
    {"a local's difference pushed to a call until it overflows", PushedCallsOverflowing("n - 1", 1), 0, true, {VMK_L_K_CALL}},
    {"a local's sum pushed to a call until the return address overflows", PushedCallsOverflowing("n + 1", 3), 0, true, {VMK_L_K_CALL}},
    {"recursion until the stack overflows",
     uR"(int result;
int down(int n) { return down(n + 1); }
start: result = down(0);
)",
     0, true, {}},
    // A call makes its callee's frame in its own step: a frame that leaves one cell free, one
    // that leaves none (the return value's push faults), one a cell too large (ENTER_FUNC faults).
    {"a frame that leaves the stack one cell", FrameOfCells(1021),
     3, false, {VMK_K_LEAVE}},
    {"a frame that fills the stack", FrameOfCells(1022),
     0, true, {}},
    {"a frame a cell larger than the stack holds", FrameOfCells(1020, true),
     0, true, {}},
    {"a frame as large as the stack holds under a call", FrameOfCells(1018, true),
     3, false, {}},
    {"recursion as deep as the stack holds, and back", uR"(int result;
int depth(int n) { if (n == 0) return 0; return depth(n - 1) + 1; }
int twice(int n) { int a; a = depth(n); return a + depth(n - 1); }
start: result = twice(338);
)",
     675, false, {VMK_K_LEAVE}},
    {"recursion one call deeper than the stack holds", uR"(int result;
int depth(int n) { if (n == 0) return 0; return depth(n - 1) + 1; }
int twice(int n) { int a; a = depth(n); return a + depth(n - 1); }
start: result = twice(339);
)",
     0, true, {}},
    // A call that reached its callee before makes the callee's frame with the call's step, the
    // stack checked once for both: the second call through the same call finds a cell too few
    // for the frame, or just room.
    {"a frame that fits under one call, called again one frame deeper", FrameOfCellsDeeper(1016),
     0, true, {}},
    {"a frame that fits under one call, called again one frame deeper, smaller", FrameOfCellsDeeper(1014),
     33, false, {}},
    {"calls with the arguments popped by the caller or by the callee, cut by every step budget",
     uR"(int result; int k;
int __stdcall sub2(int a, int b) { int d; d = a - b; return d; }
int __stdcall none() { return 42; }
int twice(int n) { int a; a = sub2(n, 1); return a + sub2(n, 2) + none(); }
int fact(int n) { if (n < 2) return 1; return n * fact(n - 1); }
start: result = 0; for (k = 0; k < 5; k++) result = result + twice(k) + fact(k);
)",
     215 + 34, false, {VMK_L_LEAVE, VMK_K_LEAVE, VMK_L_CALL}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}},
    {"functions calling each other: return points decoded when first reached", uR"(int result;
int odd(int n);
int even(int n) { if (n == 0) return 1; return odd(n - 1); }
int odd(int n) { if (n == 0) return 0; return even(n - 1); }
start: result = even(10) * 10 + odd(7) + even(3) * 100;
)",
     11, false, {}, {1, 3}},
    // A callee that writes the cells of its own frame through an element before the array
    // (the first global lies right past the stack): the return address past the code, the saved
    // FP outside the stack, the return address moved back onto the call (into the bytes of its
    // operand, which no entry decodes).
    {"a return address written past the code", uR"(int arr[2]; int result;
int f() { arr[-1] = 100000000; return 1; }
start: result = f();
)",
     0, true, {}},
    {"a saved frame pointer written outside the stack", uR"(int arr[2]; int result;
int f() { arr[-2] = 5000; return 1; }
start: result = f();
)",
     0, true, {}},
    {"a return address moved back onto its call", uR"(int arr[2]; int result;
int f() { arr[-1] = arr[-1] - 5; return 1; }
start: result = f();
)",
     0, true, {}},
    // Onto the STORE of [const g][STORE][POP] after the call: its opcode byte read as the count
    // pops more than the stack holds, the POP after it an entry of its own.
    {"a return address moved onto the store after its call", uR"(int arr[2]; int result;
int f() { arr[-1] = arr[-1] + 6; return 1; }
start: result = f();
)",
     0, true, {}},
    // Onto the count of a call with one argument (g's, kept by g from its own frame): f's caller
    // pushed none, so the count pops one cell more than the stack holds.
    {"a return address moved to another call's, one argument more", uR"(int arr[2]; int ret; int result;
int g(int v) { ret = arr[-2]; return v; }
int f() { arr[-1] = ret; return 1; }
start: result = g(5); result = f();
)",
     0, true, {}},
    // Onto the return point of a call inside a sum, whose first operand f's caller never pushed:
    // the addition after it finds one cell where it takes two.
    {"a return address moved into another call's sum, an operand short", uR"(int arr[2]; int ret; int result;
int g() { ret = arr[-2]; return 5; }
int f() { arr[-1] = ret; return 1; }
start: result = 7 + g(); result = f();
)",
     0, true, {}},
    // The same, once the return from the call was kept for its address: the call made again
    // until the callee moves the cells.
    {"a kept return's address moved back onto its call", uR"(int arr[2]; int n; int result;
int f() { if (n == 3) arr[-1] = arr[-1] - 5; return 1; }
start: for (n = 0; n < 5; n++) result = f();
)",
     0, true, {}},
    {"a kept return's saved frame pointer written outside the stack", uR"(int arr[2]; int n; int result;
int f() { if (n == 3) arr[-2] = 5000; return 1; }
start: for (n = 0; n < 5; n++) result = f();
)",
     0, true, {}},
    {"a kept return's address written past the code", uR"(int arr[2]; int n; int result;
int f() { if (n == 3) arr[-1] = 100000000; return 1; }
start: for (n = 0; n < 5; n++) result = f();
)",
     0, true, {}},
    // g's return to its call is kept (one argument popped); f, called one frame deeper and
    // popping none, returns to that address too.
    {"a return to a kept address by a callee popping fewer arguments", uR"(int arr[2]; int ret; int result;
int __stdcall g(int v) { ret = arr[-2]; return v; }
int __stdcall f() { if (ret) { arr[-3] = ret; ret = 0; } return 1; }
int h() { return f(); }
start: result = g(5); result = h();
)",
     1, false, {}},
    // Returns to many places, some of whose addresses share the place they are kept at.
    {"returns to many calls", ManyCalls(), 0, false, {}},
    // Functions returning to their calls in turn (each LEAVE entry keeps one return, the others
    // go through the table), popping their arguments or leaving them to the caller.
    {"functions returning to their calls in turn", uR"(int result; int k;
int inc(int n) { return n + 1; }
int __stdcall dbl(int n) { return n * 2; }
start: result = 0; for (k = 0; k < 4; k++) result = result + inc(k) * 10 + dbl(inc(k)) + inc(dbl(k)) * 100;
)",
     1720, false, {}, {1, 2, 3, 5, 7}},
    {"a return address written past the code, the callee popping its arguments", uR"(int arr[2]; int result;
int __stdcall f() { arr[-1] = 100000000; return 1; }
start: result = f();
)",
     0, true, {}},
    {"flags in globals joined in any grouping, and seeds stepped into globals", kFlagTrees, 168868272, false,
     {VMK_FLAG_TREE_JUMP}, {1, 2, 3, 5, 7, 11, 15}},
    // The condition's cells: a, b, n and the constant 3 under it.
    {"flags joined in any grouping in the last four cells of the stack", FlagsInAFullFrame(4, "a && (b || n == 3)"), 2,
     false, {VMK_FLAG_TREE_JUMP}},
    {"flags joined in any grouping with three cells of the stack left", FlagsInAFullFrame(3, "a && (b || n == 3)"), 0,
     true, {VMK_FLAG_TREE_JUMP}},
    // The division logs its fault and leaves 0, as the bytes do.
    {"a seed stepped and divided by 0", uR"(int seed; int x; int result;
start: seed = 5; x = 7; x = (seed * 3 + 1) / 0; result = x + 2;
)",
     2, false, {}},
    {"a seed stepped and its remainder by -1 taken", uR"(int seed; int x; int result;
start: seed = -2147483647; x = (seed - 1) * 1 % -1; result = x + 9;
)",
     9, false, {}},
};

// The source compiled and installed, run by the bytes or by the decoded form, in an area of the
// pool where it has one; null where it does not compile (its errors to `errors`, when given).
// Buffers a compilation of these small programs fills only a little of (the program keeps what
// it used, so it is the same as with the defaults; a program that outgrew them would not
// compile): each compilation zero-fills its buffers, which at the defaults' 28 MiB took most of
// the time of the cases that compile a program for every form and budget. At 64 KB each they stay
// within the sizes the sanitizers' allocator keeps and lends again (a larger buffer is a fresh
// mapping, each of whose pages faults when zero-filled).
void SmallCapacities(CompileOptions& options) {
  options.codeCapacity = 1 << 16;
  options.messageCapacity = 1 << 16;
  options.stringCapacity = 1 << 16;
}

ScenarioProcessor* Installed(const std::u16string& source, bool decoded, std::vector<CompileError>* errors = nullptr) {
  CompileOptions options;
  SmallCapacities(options);
  options.errors = errors;
  options.globalScope = Compiler_NewGlobalScope();
  options.functions = FunctionTable_New();
  Program* program = Compiler_CompileText(u"t.vx", source, &options);
  if (!program) return nullptr;
  ScenarioProcessor* p = ScenarioProcessor_New(0);
  ScenarioProcessor_Install(p, program, options.globalScope, options.functions);
  if (!decoded) {
    VMCode_Free(p->program->decoded);
    p->program->decoded = nullptr;
    ScenarioProcessor_BindRegisters(p);
  }
  gAreas.lend(p);
  return p;
}

// The statements of kArithRuns run as one run, through every form of operation a run takes (so
// that the table of shapes runs each one against the bytes).
TEST(VmDecoded, ArithRunsTakeEveryOperationForm) {
  std::vector<CompileError> errors;
  ScenarioProcessor* p = Installed(kArithRuns, true, &errors);
  ASSERT_TRUE(p && errors.empty());
  ScenarioProcessor_Jump(p, u"start");
  VM_Run(&p->registers, 1000000);
  const VMCode* decoded = p->program->decoded;
  size_t runs = 0;
  for (const VMInstr& e : decoded->ops) runs += e.kind == VMK_ARITH_RUN;
  EXPECT_EQ(runs, 1u);
  const unsigned kForms[] = {VM_ARITH_PUSH_LK, VM_ARITH_PUSH_LL, VM_ARITH_TOP_K,     VM_ARITH_TOP_L,
                             VM_ARITH_TOP_LK,  VM_ARITH_TOP_LL,  VM_ARITH_K_STORE,   VM_ARITH_BIN_STORE,
                             VM_ARITH_LK_STORE, VM_ARITH_LL_STORE, VM_ARITH_PUSH_L, VM_ARITH_TOP_DIV,
                             VM_ARITH_TOP_MOD,  VM_ARITH_STORE};
  for (unsigned form : kForms) {
    unsigned last = form < VM_ARITH_PUSH_L ? form + 13 : form;
    EXPECT_TRUE(std::any_of(decoded->arithOps.begin(), decoded->arithOps.end(), [&](const VMArithOp& op) {
      return op.code >= form && op.code <= last;
    })) << "no operation of form " << form;
  }
  ScenarioProcessor_Free(p);
}

// The loops of kGlobalMatrices run every op on elements of a matrix at globals (so that the table
// of shapes runs each one against the bytes), and the loops nested in a loop over rows are loops
// of their own.
TEST(VmDecoded, GlobalLoopsTakeEveryMatrixElementOp) {
  std::vector<CompileError> errors;
  ScenarioProcessor* p = Installed(kGlobalMatrices, true, &errors);
  ASSERT_TRUE(p && errors.empty());
  ScenarioProcessor_Jump(p, u"start");
  VM_Run(&p->registers, 1000000);
  const VMCode* decoded = p->program->decoded;
  // Each loop over columns but the one whose body is a statement no op takes and the two whose
  // likely pass goes on at such a statement (a comparison with a constant by >, whose likely way
  // is the code that follows it); the loops over rows start with a constant stored into a global,
  // which no loop starts with.
  EXPECT_EQ(decoded->globalLoops.size(), 5u);
  for (unsigned kind : {VM_LOOP_ELEMENT_COPY, VM_LOOP_ELEMENT_K_CMP, VM_LOOP_ELEMENT_GSTORE, VM_LOOP_K_ELEMENT})
    EXPECT_TRUE(std::any_of(decoded->loopOps.begin(), decoded->loopOps.end(),
                            [&](const VMLoopOp& op) { return op.kind == kind; }))
        << "no op of kind " << kind;
  ScenarioProcessor_Free(p);
}

// The runs of kArithOnValues take a local copied, operations and divisions on the two top cells,
// and the comparisons of a local with a local and with a constant and their branch.
TEST(VmDecoded, ArithRunsTakeOperationsOnValuesAndEndInABranch) {
  std::vector<CompileError> errors;
  ScenarioProcessor* p = Installed(kArithOnValues, true, &errors);
  ASSERT_TRUE(p && errors.empty());
  ScenarioProcessor_Jump(p, u"start");
  VM_Run(&p->registers, 1000000);
  const VMCode* decoded = p->program->decoded;
  const unsigned kForms[][2] = {{VM_ARITH_COPY, VM_ARITH_COPY},
                                {VM_ARITH_TOP2, VM_ARITH_TOP2 + 13},
                                {VM_ARITH_TOP2_DIV, VM_ARITH_TOP2_DIV},
                                {VM_ARITH_TOP2_MOD, VM_ARITH_TOP2_MOD},
                                {VM_ARITH_LL_CMP_JUMP, VM_ARITH_LL_CMP_JUMP + 5},
                                {VM_ARITH_LK_CMP_JUMP, VM_ARITH_LK_CMP_JUMP + 5}};
  for (const auto& form : kForms) {
    EXPECT_TRUE(std::any_of(decoded->arithOps.begin(), decoded->arithOps.end(), [&](const VMArithOp& op) {
      return op.code >= form[0] && op.code <= form[1];
    })) << "no operation of form " << form[0];
  }
  ScenarioProcessor_Free(p);
}

// The conditions of kArithBranches end runs, one under each comparison, and the do-while's
// condition ends a run that loops back to its own entry.
TEST(VmDecoded, ArithRunsEndInTheirValueComparedWithAConstant) {
  std::vector<CompileError> errors;
  ScenarioProcessor* p = Installed(kArithBranches, true, &errors);
  ASSERT_TRUE(p && errors.empty());
  ScenarioProcessor_Jump(p, u"start");
  VM_Run(&p->registers, 1000000);
  const VMCode* decoded = p->program->decoded;
  std::vector<unsigned> conditions;
  size_t loops = 0;
  for (const VMInstr& e : decoded->ops) {
    if (e.kind != VMK_ARITH_RUN && e.kind != VMK_ARITH_LOOP) continue;
    const VMArithOp* op = decoded->arithOps.data() + e.b + 1;
    while (op[1].code != VM_ARITH_END) ++op;
    if (op->code < VM_ARITH_K_CMP_JUMP || op->code >= VM_ARITH_K_CMP_JUMP + 6) continue;
    conditions.push_back(op->code - VM_ARITH_K_CMP_JUMP + 6u);
    loops += e.kind == VMK_ARITH_LOOP;
  }
  std::sort(conditions.begin(), conditions.end());
  std::vector<unsigned> expected;
  for (uint8_t cmp : {OP_LT, OP_LE, OP_GT, OP_GT, OP_GE, OP_EQ, OP_NE}) expected.push_back(unsigned(VMCode_binaryIndex(cmp)));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(conditions, expected);
  EXPECT_EQ(loops, 1u);
  ScenarioProcessor_Free(p);
}

// Each loop body of ArrayLoops runs as one run: the element read first, the step and the
// condition last (one comparison each: <, >=, <= and !=; and far's <).
TEST(VmDecoded, ArrayLoopBodiesRunAsOneRunEach) {
  std::vector<CompileError> errors;
  ScenarioProcessor* p = Installed(ArrayLoops(""), true, &errors);
  ASSERT_TRUE(p && errors.empty());
  ScenarioProcessor_Jump(p, u"start");
  VM_Run(&p->registers, 1000000);
  const VMCode* decoded = p->program->decoded;
  std::vector<unsigned> conditions;
  for (const VMInstr& e : decoded->ops) {
    if (e.kind != VMK_ARITH_LOOP) continue;
    const VMArithOp* op = decoded->arithOps.data() + e.b + 1;
    EXPECT_EQ(op->code, VM_ARITH_INDEX_LSTORE);
    while (op[1].code != VM_ARITH_END) ++op;
    EXPECT_GE(op->code, VM_ARITH_STEP_CMP);
    conditions.push_back(op->code - VM_ARITH_STEP_CMP + 6u);
  }
  std::sort(conditions.begin(), conditions.end());
  EXPECT_EQ(conditions, (std::vector<unsigned>{unsigned(VMCode_binaryIndex(OP_LT)), unsigned(VMCode_binaryIndex(OP_LT)),
                                               unsigned(VMCode_binaryIndex(OP_LE)),
                                               unsigned(VMCode_binaryIndex(OP_GE)), unsigned(VMCode_binaryIndex(OP_NE))}));
  ScenarioProcessor_Free(p);
}

// The loops that hash a text two units to a cell run as hash loops: up's and far's of
// ArrayPasses (down's, of other operations, not), the three of kCellHashes and the two of
// kCellHashesIntoTheStack; those of three locals keep them in registers (HASH_HELD), all but
// self's of kCellHashes, which reads the element into the hash's local.
TEST(VmDecoded, CellHashLoopsRunAsHashLoops) {
  struct Case {
    std::u16string source;
    size_t hashes, held, loops;
  } cases[] = {{ArrayPasses("  result = far(4);\n"), 2, 2, 4}, {kCellHashes, 3, 2, 3}, {kCellHashesIntoTheStack, 2, 2, 2}};
  for (const Case& c : cases) {
    std::vector<CompileError> errors;
    ScenarioProcessor* p = Installed(c.source, true, &errors);
    ASSERT_TRUE(p && errors.empty());
    ScenarioProcessor_Jump(p, u"start");
    VM_Run(&p->registers, 1000000);
    const VMCode* decoded = p->program->decoded;
    size_t hashes = 0, held = 0, loops = 0;
    for (const VMInstr& e : decoded->ops) {
      if (e.kind != VMK_ARITH_LOOP) continue;
      ++loops;
      uint16_t code = decoded->arithOps[size_t(e.b)].code;
      hashes += code == VM_ARITH_HASH_LOOP || code == VM_ARITH_HASH_HELD;
      held += code == VM_ARITH_HASH_HELD;
    }
    EXPECT_EQ(hashes, c.hashes);
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(loops, c.loops);
    ScenarioProcessor_Free(p);
  }
}

// Every inner loop of kGlobalComparisons runs as a GLOBAL_LOOP: its body's comparisons of two
// globals, and of a global with a global plus or minus a constant, are ops of the loop.
TEST(VmDecoded, LoopsComparingGlobalsRunAsGlobalLoops) {
  std::vector<CompileError> errors;
  ScenarioProcessor* p = Installed(kGlobalComparisons, true, &errors);
  ASSERT_TRUE(p && errors.empty());
  ScenarioProcessor_Jump(p, u"start");
  VM_Run(&p->registers, 1000000);
  const VMCode* decoded = p->program->decoded;
  size_t loops = 0, exits = 0, compared = 0, withConstant = 0;
  for (const VMInstr& e : decoded->ops) {
    if (e.kind != VMK_GLOBAL_LOOP) continue;
    ++loops;
    const VMGlobalLoop& q = decoded->globalLoops[size_t(e.next)];
    for (uint32_t k = 0; k < q.ops; ++k) {
      const VMLoopOp& op = decoded->loopOps[q.at + k];
      exits += op.kind == VM_LOOP_EXIT;
      compared += op.kind == VM_LOOP_G_CMP;
      withConstant += op.kind == VM_LOOP_G_K_CMP;
    }
  }
  EXPECT_EQ(loops, 4u);
  EXPECT_EQ(exits, 5u);  // each where its condition ends it, and the last one's products
  EXPECT_EQ(compared, 5u);
  EXPECT_EQ(withConstant, 9u);
  ScenarioProcessor_Free(p);
}

TEST(VmDecoded, CompiledShapesGiveTheirResults) {
  // Each run's end, every field set by each shape's run (the areas keep their buffers from shape
  // to shape).
  struct End {
    RegisterBlock registers;
    uint64_t steps = 0;
    std::vector<uint8_t> area;
    std::vector<std::u16string> log;
  } ends[2];
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.name);
    for (int decoded = 0; decoded < 2; ++decoded) {
      std::vector<CompileError> errors;
      ScenarioProcessor* p = Installed(c.source, decoded, &errors);
      ASSERT_TRUE(p && errors.empty()) << Text_ToUtf8(CompileErrors_Format(errors));
      ASSERT_EQ(p->registers.decoded != nullptr, decoded == 1);
      ScenarioProcessor_Jump(p, u"start");
      LogCapture log;
      End& end = ends[decoded];
      end.steps = VM_Run(&p->registers, 1000000);
      end.log = log.lines();
      end.registers = p->registers;
      end.area.assign(p->memory->area.get(), p->memory->area.get() + PROCESSOR_MEMORY_SIZE);
      EXPECT_EQ(bool(p->registers.flags & VM_FAULTED), c.faults) << decoded;
      if (!c.faults) {
        EXPECT_FALSE(p->registers.flags & VM_RUNNING) << decoded;
        EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result")), c.result) << decoded;
      }
      // The entries the run decoded (return points included).
      for (unsigned kind : c.kinds) {
        if (!decoded) break;
        const std::vector<VMInstr>& ops = p->program->decoded->ops;
        EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const VMInstr& e) { return e.kind == kind; }))
            << "no entry of kind " << kind;
      }
      gAreas.free(p);
    }
    for (uint64_t slice : c.slices) {
      SCOPED_TRACE(slice);
      ScenarioProcessor* p[2];
      for (int decoded = 0; decoded < 2; ++decoded) {
        CompileOptions options;
        SmallCapacities(options);
        options.globalScope = Compiler_NewGlobalScope();
        options.functions = FunctionTable_New();
        Program* program = Compiler_CompileText(u"t.vx", c.source, &options);
        ASSERT_TRUE(program);
        p[decoded] = ScenarioProcessor_New(0);
        ScenarioProcessor_Install(p[decoded], program, options.globalScope, options.functions);
        if (!decoded) {
          VMCode_Free(p[0]->program->decoded);
          p[0]->program->decoded = nullptr;
          ScenarioProcessor_BindRegisters(p[0]);
        }
        gAreas.lend(p[decoded]);
        ScenarioProcessor_Jump(p[decoded], u"start");
      }
      ASSERT_NE(p[1]->registers.decoded, nullptr);
      // Run by run, each ending where the budget ends it.
      for (uint64_t total = 0; total < 1000000;) {
        uint64_t n = VM_Run(&p[0]->registers, slice);
        ASSERT_EQ(VM_Run(&p[1]->registers, slice), n) << total;
        ASSERT_EQ(p[1]->registers.ip, p[0]->registers.ip) << total;
        ASSERT_EQ(p[1]->registers.sp, p[0]->registers.sp) << total;
        ASSERT_EQ(p[1]->registers.fp, p[0]->registers.fp) << total;
        ASSERT_EQ(p[1]->registers.flags, p[0]->registers.flags) << total;
        if (n == 0) break;
        total += n;
      }
      EXPECT_TRUE(std::equal(ends[0].area.begin(), ends[0].area.end(), p[1]->memory->area.get()));
      gAreas.free(p[0]);
      gAreas.free(p[1]);
    }
    EXPECT_EQ(ends[0].steps, ends[1].steps);
    EXPECT_EQ(ends[0].registers.ip, ends[1].registers.ip);
    EXPECT_EQ(ends[0].registers.sp, ends[1].registers.sp);
    EXPECT_EQ(ends[0].registers.fp, ends[1].registers.fp);
    EXPECT_EQ(ends[0].registers.flags, ends[1].registers.flags);
    EXPECT_TRUE(ends[0].area == ends[1].area);
    EXPECT_EQ(ends[0].log, ends[1].log);
  }
}

// A call of a function comparing its one argument with constants is kept as a set of values
// where the constants lie within 64 values of one another (across the int's wrap too), and runs
// its comparisons one by one otherwise: a value call either way, with the same result.
TEST(VmDecoded, ValueCallsKeepComparisonsOfOneArgumentAsASet) {
  struct Case {
    const char* value;  // f's returned value, of c (its argument) and maybe d and the global g
    bool set;
    int32_t result;     // f(44) + f(5) * 2 + f(-1) * 4 + f(2147483647) * 8 + f(3) * 16 + f(69) * 32
  } cases[] = {
      {"c == 44 || c == 46", true, 1},
      {"c == 44 || c == 46 || c == 33 || c == 63 || c == 41 || c == 5", true, 3},
      {"c == 5 || c == 6 || c == 68", true, 2},
      {"c == 5 || c == 69", false, 34},
      {"c != 3 && c != 4 && c != 66", true, 47},
      {"c == -1 || c == 0 || c == 1", true, 4},
      {"c == 2147483647 || c == -2147483647 - 1 || c == -2147483647", true, 8},
      {"c == 44 || d == 2", false, 1},
      {"c == 44 || g == 2", false, 1},
      {"c >= 3 && c < 45", false, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string text = "int g; int result;\nint f(int c, int d) { return " + std::string(c.value) + "; }\n";
    text += "start: result = f(44, 0) + f(5, 0) * 2 + f(-1, 0) * 4 + f(2147483647, 0) * 8 + f(3, 0) * 16 + f(69, 0) * 32;\n";
    ScenarioProcessor* p = Installed(std::u16string(text.begin(), text.end()), true);
    ASSERT_TRUE(p && p->registers.decoded);
    ScenarioProcessor_Jump(p, u"start");
    VM_Run(&p->registers, 1000000);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result")), c.result);
    const std::vector<VMValueCall>& calls = p->program->decoded->valueCalls;
    EXPECT_FALSE(calls.empty());
    for (const VMValueCall& v : calls) EXPECT_EQ(v.shape, c.set ? VM_VALUE_SET : uint32_t(VMK_COND_LEAVE));
    gAreas.free(p);
  }
}

// A call of a function returning a conditional expression of its one argument, its value left
// pushed, is kept as one (VM_VALUE_SELECT, the call a SELECT_CALL) where the argument is compared
// with a constant and each side is the argument or a constant, maybe negated or with a constant
// added, subtracted or multiplied (wrapping); it runs as a plain call otherwise (a side of a
// shift, a comparison or a division, a global, the function's own local, a nested expression, a
// second argument, the value stored into a local): the same result either way.
TEST(VmDecoded, CallsKeepConditionalExpressionsOfTheirArgument) {
  struct Case {
    const char* function;  // f, called with -5, 3 and 9
    bool kept;
    int32_t result;        // f(-5) + f(3) * 100 + f(9) * 10000
  } cases[] = {
      {"int f(int a) { return a < 0 ? -a : a; }", true, 5 + 300 + 90000},
      {"int f(int a) { return a <= 3 ? a - 3 : 7; }", true, -8 + 0 + 70000},
      {"int f(int a) { if (a != 3) return a * 2; return a + 1; }", true, -10 + 400 + 180000},
      {"int f(int a) { int t; return a > 2 ? a : 2; }", true, 2 + 300 + 90000},
      {"int f(int a) { return a == 3 ? a + 2147483647 : a * 1073741824; }", true, -1073741624},  // wrapping
      {"int f(int a) { return a >= 3 ? 1 : a == 3; }", false, 0 + 100 + 10000},
      {"int f(int a) { return a < 5 ? a << 1 : a; }", false, -10 + 600 + 90000},
      {"int f(int a) { return a < 0 ? a / 2 : a; }", false, -2 + 300 + 90000},
      {"int f(int a) { return a < g ? 1 : 2; }", false, 1 + 100 + 20000},
      {"int f(int a) { int t; t = 4; return a < t ? 1 : 2; }", false, 1 + 100 + 20000},
      {"int f(int a) { return a < 0 ? -1 : a > 3 ? 1 : 0; }", false, -1 + 0 + 10000},
      {"int f(int a) { return a + 1 < 0 ? 1 : 2; }", false, 1 + 200 + 20000},
      {"int f(int a, int b) { return a < 0 ? -a : b; }", false, 5 + 100 + 10000},
      {"int f(int a) { int r; r = h(a); return r; }", false, 5 + 300 + 90000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    std::string text = "int g; int result;\nint h(int a) { return a < 0 ? -a : a; }\n" + std::string(c.function) + "\n";
    std::string b = std::string(c.function).find("int b") != std::string::npos ? ", 1" : "";
    text += "start: g = 4; result = f(-5" + b + ") + f(3" + b + ") * 100 + f(9" + b + ") * 10000;\n";
    ScenarioProcessor* p = Installed(std::u16string(text.begin(), text.end()), true);
    ASSERT_TRUE(p && p->registers.decoded);
    ScenarioProcessor_Jump(p, u"start");
    VM_Run(&p->registers, 1000000);
    EXPECT_FALSE(p->registers.flags & (VM_RUNNING | VM_FAULTED));
    EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result")), c.result);
    const std::vector<VMInstr>& ops = p->program->decoded->ops;
    bool kept = std::any_of(ops.begin(), ops.end(), [](const VMInstr& e) { return e.kind == VMK_SELECT_CALL; });
    EXPECT_EQ(kept, c.kept);
    gAreas.free(p);
  }
}

// A native that links the function f to the body of g where it has f's and to f's own where
// it has g's (the bodies' offsets read from the table when the program was installed).
uint32_t gBodies[2];
int32_t SwapF(ScenarioProcessor* p, const int32_t*, int32_t) {
  FunctionTable* table = p->memory->functions;
  uint32_t now = FunctionTable_Find(table, u"f")->address;
  FunctionTable_Link(table, u"f", CALL_SCRIPT, nullptr, now == gBodies[0] ? gBodies[1] : gBodies[0]);
  return 0;
}

// A call reaches the function its table links now: a call site whose callee was linked anew
// between two of its calls (by a native the program calls, back and forth) reaches the new one,
// on the decoded form as on the bytes, with the same steps.
TEST(VmDecoded, CallsFollowTheirTableWhenItIsLinkedAnew) {
  // f(2), g(3), f(4), g(5); then f and g only storing constants, their results dropped, each
  // called twice before the table links the other (the second call finds what it does).
  struct {
    const char16_t* source;
    int32_t result;
  } const kCases[] = {
      {uR"(extern int swap();
int k; int result;
int f(int x) { return x + 1; }
int g(int x) { return x * 10; }
start:
  result = 0;
  for (k = 2; k < 6; k++) { result = result * 100 + f(k); swap(); }
)",
       3300550},
      {uR"(extern int swap();
int s[2]; int k; int result;
void f() { s[0] = 1; s[1] = 2; }
void g() { s[0] = 30; s[1] = 40; }
start:
  result = 0;
  for (k = 2; k < 10; k++) { f(); result = (result * 100 + s[0] + s[1]) % 1000003; if (k % 2) swap(); }
)",
       918797},
      {uR"(extern int swap();
int k; int result;
int f(int x) { return x < 4 ? -x : x + 1; }
int g(int x) { return x > 4 ? x * 10 : 3; }
start:
  result = 0;
  for (k = 2; k < 10; k++) { result = (result * 100 + f(k)) % 1000003; if (k % 2) swap(); }
)",
       -18758},
  };
  for (const auto& c : kCases) {
    uint64_t steps[2] = {};
    for (int decoded = 0; decoded < 2; ++decoded) {
      ScenarioProcessor* p = Installed(c.source, decoded);
      ASSERT_TRUE(p);
      ASSERT_EQ(p->registers.decoded != nullptr, decoded == 1);
      FunctionTable* table = p->memory->functions;
      gBodies[0] = FunctionTable_Find(table, u"f")->address;
      gBodies[1] = FunctionTable_Find(table, u"g")->address;
      FunctionTable_Link(table, u"swap", CALL_CDECL, SwapF);
      ScenarioProcessor_Jump(p, u"start");
      steps[decoded] = VM_Run(&p->registers, 1000000);
      EXPECT_FALSE(p->registers.flags & (VM_RUNNING | VM_FAULTED)) << decoded;
      EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result")), c.result) << decoded;
      ScenarioProcessor_Free(p);
    }
    EXPECT_EQ(steps[0], steps[1]);
  }
}

// A loop whose body ends by working out its next value with a call (a UNIT_LOOP entry once the
// call found its callee) while the table links that callee to a body of another shape and back
// between the loop's runs: the loop's condition is its own kind again once the call no longer
// keeps such a callee, and the runs leave the result and the steps the bytes leave.
TEST(VmDecoded, UnitLoopGivesItsConditionBackWhenItsCalleeIsLinkedAnew) {
  const char16_t kSource[] = uR"(extern int swap();
int line[4]; int pos; int k; int result;
int f(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int g(int i) { if (i > 5) return 0; return 65 + i; }
int word() {
  int c; int h;
  c = f(pos); h = 0;
  while (c != 0 && c != 32) { h = (h * 31 + c) & 16777215; pos++; c = f(pos); }
  return h;
}
start:
  line[0] = 65 | 66 << 16; line[1] = 67 | 32 << 16; line[2] = 68 | 69 << 16; line[3] = 0;
  result = 0;
  for (k = 0; k < 6; k++) { pos = k % 3; result = (result * 31 + word()) % 1000003; swap(); }
)";
  uint64_t steps[2] = {};
  for (int decoded = 0; decoded < 2; ++decoded) {
    ScenarioProcessor* p = Installed(kSource, decoded);
    ASSERT_TRUE(p);
    FunctionTable* table = p->memory->functions;
    gBodies[0] = FunctionTable_Find(table, u"f")->address;
    gBodies[1] = FunctionTable_Find(table, u"g")->address;
    FunctionTable_Link(table, u"swap", CALL_CDECL, SwapF);
    ScenarioProcessor_Jump(p, u"start");
    // Run by runs of 50 steps, noting whether the loop ran as one entry before the end.
    bool made = false;
    auto loops = [&] {
      const std::vector<VMInstr>& ops = p->program->decoded->ops;
      return std::count_if(ops.begin(), ops.end(), [](const VMInstr& e) { return e.kind == VMK_UNIT_LOOP; });
    };
    while (uint64_t n = VM_Run(&p->registers, 50)) {
      steps[decoded] += n;
      if (decoded) made = made || loops() > 0;
    }
    EXPECT_FALSE(p->registers.flags & (VM_RUNNING | VM_FAULTED)) << decoded;
    EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result")), 862796) << decoded;
    if (decoded) {
      EXPECT_TRUE(made);
      EXPECT_EQ(loops(), 0);
      const std::vector<VMInstr>& ops = p->program->decoded->ops;
      EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const VMInstr& e) {
        return e.kind == VMK_COND_JUMP || (e.kind >= VMK_L_K_CMP2_LOGIC_JUMP && e.kind < VMK_L_K_CMP2_LOGIC_JUMP + 6);
      }));
    }
    ScenarioProcessor_Free(p);
  }
  EXPECT_EQ(steps[0], steps[1]);
}

// A loop whose body ends by working out its next unit with a call (a UNIT_LOOP entry) while the
// table links that callee to another function of the same shape and back between the loop's
// runs: each run takes the callee's constants (the array, the division, the shift, the mask) and
// where the position lies (the argument, or the global stepped) from the function linked then.
// The decoded form and the bytes run side by side by budgets of a table of them stop alike at
// each stop (steps, registers, the variable area with the cells below SP) and end on the result.
TEST(VmDecoded, UnitLoopTakesTheUnitOfTheCalleeLinkedNow) {
  const std::string kLoop = R"(extern int swap();
int line[4]; int more[4]; int pos; int k; int result;
int f(int i) { return (line[i / 2] >> (i % 2 * 16)) & 65535; }
int word() {
  int c; int h;
  c = f(pos); h = 0;
  while (c != 0 && c != 32) { h = (h * 31 + c) & 16777215; pos++; c = f(pos); }
  return h;
}
start:
  line[0] = 65 | 66 << 16; line[1] = 67 | 32 << 16; line[2] = 68 | 69 << 16; line[3] = 0;
  more[0] = 70 | 71 << 16; more[1] = 72 | 73 << 16; more[2] = 74 | 32 << 16; more[3] = 0;
  result = 0;
  for (k = 0; k < 8; k++) { pos = k % 3; result = (result * 31 + word()) % 1000003; swap(); }
)";
  struct {
    const char* g;  // the function linked in turn with f
    int32_t result;
  } const kCases[] = {
      {"int g(int i) { return (line[i / 4] >> (i % 4 * 8)) & 255; }", 136946},
      {"int g(int i) { return (more[i / 2] >> (i % 2 * 16)) & 65535; }", 253176},
      {"int g(int i) { return (line[i / 3] >> (i % 3 * 16)) & 65535; }", 215283},
      {"int g(int i) { return (line[pos / 2] >> (pos % 2 * 16)) & 127; }", 723642},
      {"int g(int i) { return (more[pos / 2] >> (i % 2 * 16)) & 65535; }", 253176},
  };
  for (const auto& c : kCases) {
    std::string text = kLoop;
    text.insert(text.find("int word()"), std::string(c.g) + "\n");
    const std::u16string source(text.begin(), text.end());
    for (uint64_t budget : {1000000ull, 50ull, 13ull, 11ull, 7ull, 3ull}) {
      ScenarioProcessor* run[2];
      for (int decoded = 0; decoded < 2; ++decoded) {
        run[decoded] = Installed(source.c_str(), decoded);
        ASSERT_TRUE(run[decoded] && (run[decoded]->registers.decoded != nullptr) == (decoded == 1));
        FunctionTable* table = run[decoded]->memory->functions;
        gBodies[0] = FunctionTable_Find(table, u"f")->address;
        gBodies[1] = FunctionTable_Find(table, u"g")->address;
        FunctionTable_Link(table, u"swap", CALL_CDECL, SwapF);
        ScenarioProcessor_Jump(run[decoded], u"start");
      }
      bool made = false;
      for (;;) {
        uint64_t steps = VM_Run(&run[0]->registers, budget), fast = VM_Run(&run[1]->registers, budget);
        const RegisterBlock& b = run[0]->registers;
        const RegisterBlock& f = run[1]->registers;
        if (steps != fast || b.ip != f.ip || b.sp != f.sp || b.fp != f.fp || b.flags != f.flags ||
            memcmp(run[0]->memory->area.get(), run[1]->memory->area.get(), PROCESSOR_MEMORY_SIZE) != 0) {
          ADD_FAILURE() << c.g << ": stops apart with a budget of " << budget << ": " << fast << " and " << steps
                        << " steps, IP " << f.ip << " and " << b.ip;
          break;
        }
        const std::vector<VMInstr>& ops = run[1]->program->decoded->ops;
        made = made || std::any_of(ops.begin(), ops.end(), [](const VMInstr& e) { return e.kind == VMK_UNIT_LOOP; });
        if (!steps) break;
      }
      for (ScenarioProcessor* p : run) {
        EXPECT_FALSE(p->registers.flags & (VM_RUNNING | VM_FAULTED)) << c.g;
        EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result")), c.result) << c.g;
        ScenarioProcessor_Free(p);
      }
      EXPECT_TRUE(made) << c.g << " budget " << budget;
    }
  }
}

// Registers without a function table: a script function's call, a native's call right after
// its pushes and a native's call of its own fault on the decoded form as on the bytes, with the
// same report, registers and steps.
TEST(VmDecoded, CallsWithoutATableFaultAlike) {
  const char16_t* kSources[] = {
      uR"(int result; int f(int x) { return x + 1; }
start: result = 1; result = f(2);
)",
      uR"(extern int sum(); int name[4]; int result;
start: result = 1; result = sum(name, 1, 2);
)",
      uR"(extern int relink(); int result;
start: result = 1; relink(); result = 2;
)"};
  for (const char16_t* source : kSources) {
    SCOPED_TRACE(Text_ToUtf8(source));
    struct End {
      uint64_t steps = 0;
      RegisterBlock registers;
      std::vector<std::u16string> log;
    } ends[2];
    for (int decoded = 0; decoded < 2; ++decoded) {
      ScenarioProcessor* p = Installed(source, decoded);
      ASSERT_TRUE(p);
      ASSERT_EQ(p->registers.decoded != nullptr, decoded == 1);
      ScenarioProcessor_Jump(p, u"start");
      p->registers.functions = nullptr;
      LogCapture log;
      ends[decoded].steps = VM_Run(&p->registers, 1000000);
      ends[decoded].log = log.lines();
      ends[decoded].registers = p->registers;
      EXPECT_TRUE(p->registers.flags & VM_FAULTED) << decoded;
      EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result")), 1) << decoded;
      ScenarioProcessor_Free(p);
    }
    EXPECT_EQ(ends[0].steps, ends[1].steps);
    EXPECT_EQ(ends[0].registers.ip, ends[1].registers.ip);
    EXPECT_EQ(ends[0].registers.sp, ends[1].registers.sp);
    EXPECT_EQ(ends[0].registers.fp, ends[1].registers.fp);
    EXPECT_EQ(ends[0].registers.flags, ends[1].registers.flags);
    EXPECT_EQ(ends[0].log, ends[1].log);
    EXPECT_EQ(ends[0].log.size(), 1u);
  }
}

// A text native as the engine's are: its quick form, else the refusal said and `refused` given.
int32_t QuickOrRefused(bool (*quick)(const int32_t*, int32_t, int32_t*), const int32_t* cells, int32_t count,
                       const char16_t* refusal, int32_t refused) {
  int32_t result;
  if (quick(cells, count, &result)) return result;
  DebugLog(refusal);
  return refused;
}
// strcpy as the engine's is.
int32_t CopyText(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  return QuickOrRefused(Script_CopyTextQuick, cells, count, u"copy refused\n", -1);
}
// Links `copy` to Sum where it has CopyText and back.
int32_t RelinkCopy(ScenarioProcessor* p, const int32_t*, int32_t) {
  FunctionTable* table = p->memory->functions;
  bool text = FunctionTable_Find(table, u"copy")->native == CopyText;
  FunctionTable_Link(table, u"copy", CALL_CDECL, text ? Sum : CopyText);
  return 0;
}

// Natives called right after their last arguments' pushes (literals, constants, a global's
// address): texts copied by a quick form, sums given by one or left to the native (odd ones),
// arguments pushed before those, results dropped or kept, the native relinked to another
// between two calls, a native called where the stack holds its pushes just, or a cell too few.
const char16_t kNativeCalls[] = uR"(extern int copy(); extern int sum(); extern int relink();
int name[4]; int k; int r; int result;
int deep(int n) { if (n == 0) { copy(name, "deep"); return sum(name, 2, 4) - sum(name, 0, 0); } return deep(n - 1) + 1; }
start:
  result = 0;
  for (k = 0; k < 6; k++) {
    copy(name, "greet");
    r = copy(name, "ask");
    result = result + (r == sum(name, 0, 0)) + name[0] % 5;
    result = result + sum(name, 1, k) - sum(name, 0, 0) + (sum(name, "x", 3, k) - sum(name, "x", 0, 0)) * 10;
    sum(name, 5, k);
    copy(name, "");
    if (k == 3) relink();
    result = result * 3 % 100000 + deep(k);
  }
)";
// strcpy and strcat as the engine's are.
int32_t PutText(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  return QuickOrRefused(Script_CopyTextQuick, cells, count, u"put refused\n", -1);
}
int32_t AddText(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  return QuickOrRefused(Script_AppendTextQuick, cells, count, u"add refused\n", -2);
}
// Links `put` to AddText where it has PutText, to Sum (another quick form) where it has
// AddText, to CopyText (none) where it has Sum, and back to PutText.
int32_t RelinkPut(ScenarioProcessor* p, const int32_t*, int32_t) {
  FunctionTable* table = p->memory->functions;
  NativeFn now = FunctionTable_Find(table, u"put")->native;
  NativeFn next = now == PutText ? AddText : now == AddText ? Sum : now == Sum ? CopyText : PutText;
  FunctionTable_Link(table, u"put", CALL_CDECL, next);
  return 0;
}

// Literals copied and appended into globals by natives whose quick forms are strcpy's and
// strcat's: results dropped and kept, an empty literal, literals of 15, 16 and more units, a
// destination at the data area's end that holds a literal just or a unit too few (the native
// then says so), a text that leaves no room for what is appended, and `put` relinked between
// two rounds to strcat's, to a native of another quick form, to one of none, and back (the
// texts appended then run on into `spill`).
const char16_t kTextCopies[] = uR"(extern int put(); extern int add(); extern int reput();
int k; int r; int result; int name[16]; int spill[64]; int pad[64427]; int tail[2];
start:
  result = 0;
  for (k = 0; k < 7; k++) {
    put(name, "greet");
    add(name, "ing");
    r = put(name, "ask");
    result = result * 3 % 100003 + (r == add(name, "ed")) + name[0] % 7 + name[1] % 5;
    add(name, "");
    put(name, "fifteen units..");
    add(name, "sixteen units...");
    result = result + name[7] % 11 + name[15] % 13;
    put(name, "");
    result = result + name[0] + (put(tail, "abc") != 0) + tail[1] % 17;
    r = put(tail, "abcd");
    add(tail, "x");
    result = result + (r == -1) + (put(tail, "") == tail[0] % 3) + tail[1] % 19;
    if (k > 0) reput();
  }
)";
// Texts whose addresses are kept in a global array copied and appended into globals by natives
// whose quick forms are strcpy's and strcat's: literals of up to 16 units, a text of the data
// area (appended to itself too), a cell holding no address (the native then says so), a
// destination at the data area's end that holds a text just or a unit too few, and `put`
// relinked between two rounds to strcat's, to a native of another quick form, to one of none,
// and back.
const char16_t kTextCopiesFromCells[] = uR"(extern int put(); extern int add(); extern int reput();
int k; int r; int result; int texts[6]; int name[16]; int other[16]; int spill[64]; int pad[64405]; int tail[2];
start:
  texts[0] = "greet"; texts[1] = "ing"; texts[2] = "fifteen units.."; texts[3] = "sixteen units...";
  texts[4] = other; texts[5] = 12345;
  result = 0;
  for (k = 0; k < 7; k++) {
    put(other, texts[k % 4]);
    put(name, texts[4]);
    add(name, texts[(k + 1) % 4]);
    add(other, texts[4]);
    put(name, texts[5]);
    result = result * 3 % 100003 + name[0] % 7 + name[7] % 11 + other[3] % 13 + other[9] % 5;
    put(tail, texts[k % 4]);
    add(tail, texts[1]);
    result = result + tail[0] % 17 + tail[1] % 19;
    if (k > 0) reput();
  }
)";
// Natives called in the arms of nested ifs, so that the jump after a call lands on the jump
// after the if around it (two and three deep): literals copied and appended, a text whose
// address is in a cell copied, a native of another quick form, and `put` relinked on the way.
const char16_t kNativesInNestedIfs[] = uR"(extern int put(); extern int add(); extern int sum(); extern int reput();
int k; int result; int name[8]; int texts[2];
start:
  texts[0] = "tease"; texts[1] = "ask";
  result = 0;
  for (k = 0; k < 12; k++) {
    if (k % 3 == 0) {
      if (k > 4) { if (k > 7) put(name, "make_up"); else put(name, "bye"); }
      else put(name, "greet");
    }
    else if (k % 3 == 1) { if (k > 6) put(name, texts[k % 2]); else add(name, "!"); }
    else { if (k > 4) sum(name, 1, 2); else put(name, "sulk"); }
    result = result * 7 % 100003 + name[0] % 13 + name[1] % 11 + name[2];
    if (k == 9) reput();
  }
)";
// A literal copied into a global in a function whose frame leaves the stack `cells` cells, the
// second copy with one more cell in use.
std::u16string TextCopyInAFullFrame(int cells) {
  std::string text = "extern int put();\nint name[4]; int result;\nint f(void) { " + Locals('x', cells);
  text += "; put(name, \"xy\"); return name[0] + put(name, \"ab\") % 7; }\nstart: result = f();\n";
  return std::u16string(text.begin(), text.end());
}
std::u16string NativeInAFullFrame(int cells) {
  std::string text = "extern int copy(); extern int sum();\nint name[4]; int result;\nint f(void) { " + Locals('x', cells);
  text += "; copy(name, \"x\"); return sum(name, 1, 2) - sum(name, 0, 0); }\nstart: result = f();\n";
  return std::u16string(text.begin(), text.end());
}

// One processor runs both forms (the same context slot, so the same script addresses): the
// program from the start with the budget, by the bytes or by the decoded form, its area and
// its table as installed; the steps, the registers, the area and the debug lines it ends with,
// into `run` (whose area is copied into where it is already as large: a new 256 KB buffer for
// each budget, mapped and unmapped by the sanitizers' allocator, took most of the time).
struct NativeRun {
  uint64_t steps = 0;
  RegisterBlock registers;
  std::vector<uint8_t> area;
  std::vector<std::u16string> log;
};
void RunNativesFromStart(ScenarioProcessor* p, VMCode* decoded, const std::vector<uint8_t>& fresh, uint64_t budget,
                         NativeRun* run) {
  memcpy(p->memory->area.get(), fresh.data(), fresh.size());
  FunctionTable* table = p->memory->functions;
  Native_SetQuick(Sum, QuickSum);
  Native_SetQuick(PutText, Script_CopyTextQuick);
  Native_SetQuick(AddText, Script_AppendTextQuick);
  for (auto [name, native] : {std::pair<const char16_t*, NativeFn>{u"copy", CopyText}, {u"sum", Sum},
                              {u"relink", RelinkCopy}, {u"put", PutText}, {u"add", AddText}, {u"reput", RelinkPut}})
    if (FunctionTable_Find(table, name)) FunctionTable_Link(table, name, CALL_CDECL, native);
  p->program->decoded = decoded;
  ScenarioProcessor_Jump(p, u"start");
  LogCapture log;
  run->steps = VM_Run(&p->registers, budget);
  run->log = log.lines();
  run->registers = p->registers;
  run->area.resize(fresh.size());
  memcpy(run->area.data(), p->memory->area.get(), fresh.size());
}

// Run whole, and stopped by every step budget on the way, the decoded form of those programs
// ends where the bytes do, with the same registers, steps, variable area (the cells below the
// stack top included) and debug lines.
TEST(VmDecoded, NativesAfterTheirPushesStopAlikeAtEveryBudget) {
  std::vector<std::u16string> sources = {kNativeCalls, kTextCopies, kTextCopiesFromCells, kNativesInNestedIfs};
  for (int cells = 1016; cells <= 1021; ++cells) sources.push_back(NativeInAFullFrame(cells));
  for (int cells = 1016; cells <= 1021; ++cells) sources.push_back(TextCopyInAFullFrame(cells));
  int faulted = 0, fused = 0, copies = 0, cellCopies = 0, jumpsPast = 0;
  for (const std::u16string& source : sources) {
    SCOPED_TRACE(Text_ToUtf8(source));
    std::vector<CompileError> errors;
    ScenarioProcessor* p = Installed(source, true, &errors);
    ASSERT_TRUE(p && p->program->decoded) << Text_ToUtf8(CompileErrors_Format(errors));
    VMCode* decoded = p->program->decoded;
    // Copies of literals as decoded (a native without a quick form turns them back for good).
    for (const VMInstr& e : decoded->ops) copies += e.kind == VMK_TEXT_COPY;
    // Calls whose entries go on past more than the one jump after them.
    for (const VMInstr& e : decoded->ops)
      jumpsPast += ((e.kind >= VMK_NATIVE_CALL && e.kind <= VMK_TEXT_COPY) || e.kind == VMK_TEXT_COPY_TOP) &&
                   e.next >= 0 && e.steps > e.count + 1;
    if (source == kTextCopiesFromCells)
      for (const VMInstr& e : decoded->ops) cellCopies += e.kind == VMK_TEXT_COPY_TOP;
    const std::vector<uint8_t> fresh(p->memory->area.get(), p->memory->area.get() + PROCESSOR_MEMORY_SIZE);
    NativeRun bytes, fast;
    for (uint64_t budget = 1; budget < 100000; ++budget) {
      RunNativesFromStart(p, nullptr, fresh, budget, &bytes);
      RunNativesFromStart(p, decoded, fresh, budget, &fast);
      ASSERT_EQ(p->registers.decoded, decoded);
      const RegisterBlock& b = bytes.registers;
      const RegisterBlock& f = fast.registers;
      if (fast.steps != bytes.steps || b.ip != f.ip || b.sp != f.sp || b.fp != f.fp || b.flags != f.flags ||
          fast.area != bytes.area || fast.log != bytes.log) {
        ADD_FAILURE() << "stops apart with a budget of " << budget << ": " << fast.steps << " and " << bytes.steps
                      << " steps, IP " << f.ip << " and " << b.ip;
        break;
      }
      if (!(b.flags & VM_RUNNING)) {
        faulted += (b.flags & VM_FAULTED) != 0;
        if (source == kNativeCalls) {
          EXPECT_FALSE(b.flags & VM_FAULTED);
          EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result")), 45362);
        }
        if (source == kTextCopies) {
          EXPECT_FALSE(b.flags & VM_FAULTED);
          EXPECT_EQ(*reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"result")), 7554714);
          EXPECT_NE(std::find(bytes.log.begin(), bytes.log.end(), u"put refused\n"), bytes.log.end());
          EXPECT_NE(std::find(bytes.log.begin(), bytes.log.end(), u"add refused\n"), bytes.log.end());
        }
        break;
      }
    }
    EXPECT_FALSE(p->registers.flags & VM_RUNNING);
    for (const VMInstr& e : decoded->ops) fused += e.kind >= VMK_NATIVE_CALL && e.kind < VMK_NATIVE_CALL + 4;
    ScenarioProcessor_Free(p);
  }
  // The frames reach the stack's end at the pushes, and the calls ran as native calls' entries.
  EXPECT_GT(faulted, 0);
  EXPECT_LT(faulted, int(sources.size()) - 1);
  EXPECT_GT(fused, 8);
  EXPECT_GT(copies, 18);
  EXPECT_EQ(cellCopies, 7);
  EXPECT_GE(jumpsPast, 3);
}

// A text whose address was pushed copied by strcpy's quick form into a global past the stack,
// and into offsets inside the stack, below the call's cells and over them, where the native call
// copies it: the same registers, cells, area and debug lines as the bytes leave.
TEST(VmDecoded, TextCopiesFromACellIntoTheStackGoToTheNative) {
  for (int32_t to : {4200, 4000, 4080, 4084, 4088, 4094}) {
    SCOPED_TRACE(to);
    Code code;
    // The texts' addresses kept in globals, and cells the copy may write over.
    code.op(OP_LOADSTRING1).u8(0).push(5000).op(OP_STORE).op(OP_POP);
    code.op(OP_LOADSTRING1).u8(10).push(5004).op(OP_STORE).op(OP_POP);
    code.op(OP_PUSHZ).op(OP_PUSHZ).push(5000).op(OP_LOAD);
    uint32_t start = code.pos();
    code.push(to).op(OP_ADDRESS).native(0, 2).op(OP_POP);
    code.push(5004).op(OP_LOAD).push(to).op(OP_ADDRESS).native(0, 2).op(OP_POP).op(OP_STOP);
    // One processor runs both forms (the same context slot, so the same script addresses).
    ScenarioProcessor* p =
        MakeProcessor(code.done(), {u"put"}, nullptr, {{u"main", 0}}, std::u16string(u"abcd\0xy\0", 8), true);
    Native_SetQuick(PutText, Script_CopyTextQuick);
    FunctionTable_Link(p->memory->functions, u"put", CALL_CDECL, PutText);
    VMCode* decoded = p->program->decoded;
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->ops[size_t(decoded->at[start])].kind, int(VMK_TEXT_COPY_TOP));
    uint8_t* area = p->memory->area.get();
    const std::vector<uint8_t> fresh(area, area + PROCESSOR_MEMORY_SIZE);
    RegisterBlock registers[2];
    std::vector<uint8_t> areas[2];
    std::u16string reports[2];
    for (int run = 0; run < 2; ++run) {
      memcpy(area, fresh.data(), fresh.size());
      p->program->decoded = run ? decoded : nullptr;
      LogCapture log;
      ScenarioProcessor_Jump(p, u"main");
      ASSERT_EQ(p->registers.decoded, p->program->decoded);
      ScenarioProcessor_Run(p);
      reports[run] = log.text();
      registers[run] = p->registers;
      areas[run].assign(area, area + PROCESSOR_MEMORY_SIZE);
    }
    EXPECT_FALSE(registers[1].flags & VM_FAULTED);
    EXPECT_EQ(registers[1].flags, registers[0].flags);
    EXPECT_EQ(registers[1].sp, registers[0].sp);
    EXPECT_EQ(registers[1].ip, registers[0].ip);
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_TRUE(areas[1] == areas[0]);
    // Past the call's cells the text stays (over them the call's result lands).
    if (to < 4076) {
      EXPECT_EQ(Cell(p, to), 'x' | 'y' << 16);
    }
    p->program->decoded = decoded;
    ScenarioProcessor_Free(p);
  }
}

// A literal copied by a run whose registers name another context's slot (as they may be set
// between runs) goes where the bytes put it: into that context's area, not the area the run
// works on, even after runs that copied it under their own slot.
TEST(VmDecoded, TextCopiesUnderAnotherSlotGoWhereTheBytesPutThem) {
  const char16_t source[] = uR"(extern int put();
int name[4]; int k;
start:
  for (k = 0; k < 3; k++) put(name, "greet");
)";
  Native_SetQuick(PutText, Script_CopyTextQuick);
  std::vector<int32_t> names[2];  // the run's name, then the other context's, by the bytes and decoded
  for (bool decoded : {false, true}) {
    ScenarioProcessor* p = Installed(source, decoded);
    ScenarioProcessor* other = Installed(source, false);
    ASSERT_TRUE(p && other && (p->registers.decoded != nullptr) == decoded);
    for (ScenarioProcessor* each : {p, other})
      FunctionTable_Link(each->memory->functions, u"put", CALL_CDECL, PutText);
    ScenarioProcessor_Jump(p, u"start");
    VM_Run(&p->registers);
    auto* own = reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(p->memory, u"name"));
    auto* theirs = reinterpret_cast<int32_t*>(ProcessorMemory_GetAddress(other->memory, u"name"));
    EXPECT_EQ(own[0], 'g' | 'r' << 16);
    memset(own, 0, 16);
    ScenarioProcessor_Jump(p, u"start");
    p->registers.slot = other->registers.slot;
    VM_Run(&p->registers);
    EXPECT_FALSE(p->registers.flags & VM_FAULTED);
    names[decoded] = {own[0], own[1], own[2], theirs[0], theirs[1], theirs[2]};
    ScenarioProcessor_Free(other);
    ScenarioProcessor_Free(p);
  }
  EXPECT_EQ(names[1], names[0]);
  EXPECT_EQ(names[0], (std::vector<int32_t>{0, 0, 0, 'g' | 'r' << 16, 'e' | 'e' << 16, 't'}));
}

// The shapes that run several statements' entries as one, stopped by the step budget after every
// step of their run. The work grows with the square of a run's steps: the longest runs are cut
// into parts (ranges of budgets, each about as much work), and each part and each other shape is
// a case of its own, so that they run side by side.
struct StopCase {
  const char16_t* source;
  int part, parts;
};

const std::vector<StopCase>& StopCases() {
  static const std::vector<StopCase> cases = [] {
    const std::pair<const char16_t*, int> sources[] = {
        {kRungs, 1}, {kConstantStores, 1}, {kConstantStoresIntoTheStack, 1}, {kElementCompared, 1},
        {kElementComparedInTheStack, 1}, {kConditions, 1}, {kWords, 1}, {kSteppedConditions, 1}, {kStoreRuns, 1},
        {kWordJumps, 1}, {kLadders, 1}, {kTwoRungs, 1}, {kTextUnits, 1}, {kScans, 4}, {kReturns, 1},
        {kPushedCalls, 1}, {kMatrices, 1}, {kNearMatrices.c_str(), 1}, {kFields, 1}, {kBits, 4},
        {kJoinedValues, 16}, {kFallingSteps, 1}, {kScaledIndices, 1}, {kElementCalls, 1}, {kValueCalls, 1}, {kValueSets, 1}, {kSelects, 1},
        {kValueCallStores, 1}, {kSearchCalls, 1}, {kSearchCallCounts, 1}, {kSearchCallSeeds, 1}, {kSearchCallClears, 1},
        {kShortSearchCalls, 1}, {kUnitCounts, 1}, {kUnitLoops, 1}, {kUnitLoopOffTheArea, 1}, {kSumKeeps, 1},
        {kSumKeepEdges, 1}, {kTermConditions, 1},
        {kTermEdges, 1}, {kTermsOffTheArea, 1}, {kElementPairs, 1}, {kElementPairEdges, 1}, {kComputedTerms, 1},
        {kComputedTermEdges, 1}, {kElementsOfElements, 1}, {kFlagTrees, 1}, {kArrayPasses.c_str(), 1},
        {kIndexScans, 1}, {kIndexScansFromTheStack, 1}, {kUnitLoopStatements, 1}, {kUnitLoopsUpTheStack, 1}, {kGlobalLoops, 1}, {kGlobalComparisons, 1},
        {kProbeLoops, 1}, {kGlobalMatrices, 2}, {kArithBranches, 1}, {kElementPicks, 4}, {kElementPickEdges, 1}, {kElementPickOffTheArea, 1},
        {kNearPickOffTheArea, 1}};
    std::vector<StopCase> out;
    for (auto [source, parts] : sources)
      for (int part = 0; part < parts; ++part) out.push_back({source, part, parts});
    return out;
  }();
  return cases;
}

// The first budget of `part` of `parts` for a run of `steps` steps: the work up to budget b grows
// as b squared.
uint64_t FirstBudget(uint64_t steps, int part, int parts) {
  return 1 + uint64_t(double(steps) * std::sqrt(double(part) / parts));
}

class VmDecodedShapeStops : public ::testing::TestWithParam<size_t> {};

// The decoded form, run from the start with each budget, stops where the bytes stepped one
// instruction at a time stop, with the same registers, steps, variable area (the cells below the
// stack top included) and debug lines. A part past the first also runs the budget right before
// its own (compared too): that run goes through every entry the runs of smaller budgets went
// through, so it leaves the decoded form as they would have (entries decoded when first entered,
// returns kept by their entries).
TEST_P(VmDecodedShapeStops, CompiledShapesStopAlikeAtEveryBudget) {
  const StopCase& c = StopCases()[GetParam()];
  SCOPED_TRACE(Text_ToUtf8(c.source));
  SCOPED_TRACE(c.part);
  ScenarioProcessor* bytes = Installed(c.source, false);
  ScenarioProcessor* fast = Installed(c.source, true);
  ASSERT_TRUE(bytes && fast && bytes->registers.decoded == nullptr && fast->registers.decoded != nullptr);
  // This part's budgets, [first, last).
  uint64_t first = 1, last = 100000;
  if (c.parts > 1) {
    // The run's length, from one run of the bytes (the parts cover every budget whatever it is).
    ScenarioProcessor* whole = Installed(c.source, false);
    ScenarioProcessor_Jump(whole, u"start");
    uint64_t steps = VM_Run(&whole->registers, last);
    ScenarioProcessor_Free(whole);
    first = FirstBudget(steps, c.part, c.parts);
    if (c.part + 1 < c.parts) last = FirstBudget(steps, c.part + 1, c.parts);
  }
  uint8_t* area = fast->memory->area.get();
  const std::vector<uint8_t> fresh(area, area + PROCESSOR_MEMORY_SIZE);
  ScenarioProcessor_Jump(bytes, u"start");
  std::vector<std::u16string> bytesLog;
  uint64_t stepped = 0;
  for (uint64_t budget = 1; budget < last; ++budget) {
    {
      LogCapture log;
      stepped += VM_Run(&bytes->registers, 1);
      for (const std::u16string& line : log.lines()) bytesLog.push_back(line);
    }
    if (budget + 1 < first) continue;
    memcpy(area, fresh.data(), fresh.size());
    ScenarioProcessor_Jump(fast, u"start");
    LogCapture log;
    uint64_t steps = VM_Run(&fast->registers, budget);
    const RegisterBlock& b = bytes->registers;
    const RegisterBlock& f = fast->registers;
    if (steps != stepped || b.ip != f.ip || b.sp != f.sp || b.fp != f.fp || b.flags != f.flags ||
        memcmp(bytes->memory->area.get(), area, PROCESSOR_MEMORY_SIZE) != 0 || log.lines() != bytesLog) {
      ADD_FAILURE() << "stops apart with a budget of " << budget << ": " << steps << " and " << stepped
                    << " steps, IP " << f.ip << " and " << b.ip;
      break;
    }
    if (!(b.flags & VM_RUNNING)) break;
  }
  if (c.part + 1 == c.parts) {
    EXPECT_FALSE(bytes->registers.flags & VM_RUNNING);
  }
  ScenarioProcessor_Free(bytes);
  ScenarioProcessor_Free(fast);
}

INSTANTIATE_TEST_SUITE_P(Shapes, VmDecodedShapeStops, ::testing::Range(size_t(0), StopCases().size()));

}  // namespace

// An else-if ladder whose first rung comes right after a call, so that the rungs after it are
// decoded (and made a ladder) before it is: the first rung is a ladder of all the rungs too, and
// the run, each rung holding in turn and none, leaves the result and cells the bytes leave. The
// variable a global and a local, after a call of a function that only stores and of one whose
// value is kept.
TEST(VmDecoded, LadderAfterACallTakesTheRungsDecodedBefore) {
  const char* const calls[] = {"clear()", "t = f(k)"};
  for (const char* var : {"g", "x"}) {
    for (const char* call : calls) {
      std::string v = var;
      std::string text = "int g; int result; int k; int t; int s[4];\nvoid clear() { s[0] = 0; s[1] = 0; }\n"
                         "int f(int a) { return a + 1; }\nint run() {\n  int x;\n  for (k = 0; k < 40; k++) {\n"
                         "    " + v + " = k % 6 - 1;\n    " + call + ";\n";
      for (int r = 0; r < 4; ++r)
        text += std::string(r ? "    else if (" : "    if (") + v + " == " + std::to_string(r) + ") result = result * 7 + " +
                std::to_string(r + 1) + ";\n";
      text += "    else result = result * 7 + 5;\n    result = result % 1000003;\n  }\n  return result;\n}\n"
              "start: result = 0; result = run() + t;\n";
      SCOPED_TRACE(text);
      std::u16string source(text.begin(), text.end());
      std::vector<uint8_t> areas[2];
      for (int decoded = 0; decoded < 2; ++decoded) {
        std::vector<CompileError> errors;
        ScenarioProcessor* p = Installed(source, decoded, &errors);
        ASSERT_TRUE(p && errors.empty()) << Text_ToUtf8(CompileErrors_Format(errors));
        ScenarioProcessor_Jump(p, u"start");
        VM_Run(&p->registers, 1000000);
        EXPECT_FALSE(p->registers.flags & (VM_FAULTED | VM_RUNNING));
        areas[decoded].assign(p->memory->area.get(), p->memory->area.get() + PROCESSOR_MEMORY_SIZE);
        if (decoded) {
          const VMCode* code = p->program->decoded;
          EXPECT_TRUE(std::any_of(code->ops.begin(), code->ops.end(), [&](const VMInstr& e) {
            return e.kind == VMK_EQ_LADDER && code->ladders[size_t(e.next)].rungs == 4;
          }));
        }
        ScenarioProcessor_Free(p);
      }
      EXPECT_TRUE(areas[0] == areas[1]);
    }
  }
}

// Else-if ladders whose constants follow one another from the first one's (found by the
// variable's distance from it) and ones whose constants do not: the variable below the first,
// on each rung, past the last and at the ends of an int (where the distance wraps), the
// constants at the ends of an int too, and ones that would follow one another only by wrapping.
// Each run leaves the result and cells the bytes leave, and the ladder is found to be in turn
// where it is.
TEST(VmDecoded, LadderOfConstantsInTurnFindsItsRungByDistance) {
  struct Case {
    std::vector<int64_t> constants;
    bool dense;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, true},
      {{-2, -1, 0}, true},
      {{2147483645, 2147483646, 2147483647}, true},
      {{-2147483648LL, -2147483647, -2147483646}, true},
      {{2147483646, 2147483647, -2147483648LL}, false},
      {{0, 2, 1}, false},
      {{5, 6, 6, 7}, false},
  };
  for (const Case& c : cases) {
    std::string ladder;
    for (size_t r = 0; r < c.constants.size(); ++r) {
      std::string k = c.constants[r] == INT32_MIN ? "(-2147483647 - 1)" : std::to_string(c.constants[r]);
      ladder += std::string(r ? "    else if (x == " : "    if (x == ") + k + ") result = result * 7 + " +
                std::to_string(r + 1) + ";\n";
    }
    ladder += "    else result = result * 7 + 9;\n    result = result % 1000003;\n";
    std::string values = "int v[12];\nint result; int k; int x;\nstart:\n  result = 0;\n";
    int64_t low = c.constants.front(), high = c.constants.back();
    const int64_t tries[] = {low - 1, low, low + 1, high - 1, high, high + 1, INT32_MIN, INT32_MAX, 0, -1, 1, 7};
    for (int n = 0; n < 12; ++n) {
      int64_t t = tries[n] < INT32_MIN ? INT32_MAX : tries[n] > INT32_MAX ? INT32_MIN : tries[n];
      values += "  v[" + std::to_string(n) + "] = " + (t == INT32_MIN ? "-2147483647 - 1" : std::to_string(t)) + ";\n";
    }
    std::string text = values + "  for (k = 0; k < 12; k++) {\n    x = v[k];\n" + ladder + "  }\n";
    SCOPED_TRACE(text);
    std::u16string source(text.begin(), text.end());
    // Run by run of a few steps (the cells below SP compared where each ends, before the
    // statement after the ladder writes them again), and at once.
    for (uint64_t slice : {uint64_t(5), uint64_t(11), uint64_t(23), uint64_t(1000000)}) {
      SCOPED_TRACE(slice);
      ScenarioProcessor* p[2];
      for (int decoded = 0; decoded < 2; ++decoded) {
        std::vector<CompileError> errors;
        p[decoded] = Installed(source, decoded, &errors);
        ASSERT_TRUE(p[decoded] && errors.empty()) << Text_ToUtf8(CompileErrors_Format(errors));
        ScenarioProcessor_Jump(p[decoded], u"start");
      }
      for (int runs = 0; runs < 2000; ++runs) {
        uint64_t n = VM_Run(&p[0]->registers, slice);
        ASSERT_EQ(VM_Run(&p[1]->registers, slice), n) << runs;
        ASSERT_EQ(p[1]->registers.ip, p[0]->registers.ip) << runs;
        ASSERT_EQ(p[1]->registers.sp, p[0]->registers.sp) << runs;
        ASSERT_EQ(p[1]->registers.flags, p[0]->registers.flags) << runs;
        ASSERT_EQ(memcmp(p[1]->memory->area.get(), p[0]->memory->area.get(), VM_STACK_SIZE + 256), 0) << runs;
        if (n == 0) break;
      }
      EXPECT_FALSE(p[1]->registers.flags & (VM_FAULTED | VM_RUNNING));
      EXPECT_EQ(memcmp(p[1]->memory->area.get(), p[0]->memory->area.get(), PROCESSOR_MEMORY_SIZE), 0);
      const VMCode* code = p[1]->program->decoded;
      EXPECT_TRUE(std::any_of(code->ops.begin(), code->ops.end(), [&](const VMInstr& e) {
        return e.kind == VMK_EQ_LADDER && (code->ladders[size_t(e.next)].dense != 0) == c.dense;
      }));
      for (ScenarioProcessor* q : p) ScenarioProcessor_Free(q);
    }
  }
}
