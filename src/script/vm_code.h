// The decoded form of a program's code: what the machine runs for an installed program.
//
// The byte code is checked once, not on every step: each instruction start is decoded into an
// entry (handler, operands, length, the entry its jump lands on; it falls through to the entry
// after it), and an array indexed by byte offset finds the entry of an IP. Truncated operands and jumps
// outside the code are found while decoding and become entries that fault exactly as the byte
// interpreter does when they are reached; bytes without an instruction become no-operations.
//
// Instruction starts cannot be found by reading the code from the front: a cdecl CALL is
// followed by its argument-count byte, which the callee's LEAVE_FUNC consumes. So decoding
// follows control: it starts at every label and script function when the program is installed
// and closes over fall-through and jump targets, and over the return points of calls whose
// callee shows how it returns; any other IP (a return point the install could not tell, one a
// native or a saved state hands the machine) is decoded when it is first entered. Decoding
// is a function of the code bytes alone, so an offset decoded late decodes as it would have
// early. The same bytes may be decoded from two starts (an operand read as an opcode); each
// start has its own entry.
//
// Common sequences of the compiler (a constant and its use, locals and globals and the operations on them, the address of a global, a comparison,
// a bit test or a negation with a branch, the increment of a variable, an array element (its index maybe a variable
// and a constant) or a field of one, a matrix's element (its indices locals maybe plus or minus constants) and one of two picked by a conditional
// expression, an element changed by a constant, an
// operation stored into a variable, a store and its pop, comparisons joined by a logical and or or, an argument pushed
// right before a call and a value right before a return, any of these followed by a jump or running into code decoded
// before) are fused: the entry of the first instruction runs the whole sequence and counts every instruction of it. Its operands stay in the entries after it, which remain
// entries of their own for code that enters in the middle. A fused entry checks up front what
// the sequence needs (stack room, frame offsets known from its constants) and otherwise runs
// its first instruction alone; an address computed at run time is checked where it is used,
// and a failed check hands over to the entry of that instruction. The fused forms that load
// globals take globals that lie past the stack (as the compiler places them), and those that
// load locals take frame cells at or above SP (as locals and arguments are): such loads cannot
// read the cells the sequence pushes, so the sequence writes those cells once, with what they
// hold at its end. Other globals and frame cells run as single instructions.
//
// Stack depth: along a trace the decoder follows how many stack bytes are certainly in use
// (each instruction that ran has passed its checks, so a push leaves one more cell, a pop
// needed one). An instruction whose pop is covered by that count runs without its underflow
// check. The count starts at 0 where a trace starts and at every jump target; a jump decoded
// later into an entry lowers the entry's count (and those after it) to what the jump brings.
// An IP entered from outside (a run's start, a call, a return, a native that moved the IP or
// the stack) is checked against the entry's count, and where the stack holds less the bytes run
// one instruction at a time until an entry's count holds again.
//
// A call whose callee begins with ENTER_FUNC makes the callee's frame in the same step of the
// loop (the ENTER_FUNC still counted as an instruction of its own).
//
// Everything leaves the registers, the memory (cells below the stack pointer included) and the
// step count exactly as the byte interpreter does.
//
// The code segment cannot be written by a program: byte code writes only the data area, and
// script addresses have no code segment. The host does not change a program's code after
// installing it; a processor binds the decoded form only while it matches the program's code
// buffer and size, and runs the byte interpreter otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Entry kinds. Kinds below VMK_NOP run one instruction: an
// opcode's own kind is its opcode byte. The fused kinds that take an operation come in runs, one
// kind per operation, in the order of VMCode_binaryIndex (the comparisons alone for the
// branches).
enum VMKind : uint16_t {
  VMK_NOP = 52,         // LOADSTRING3, PUSHW and the bytes without an instruction
  VMK_TRUNCATED,        // an operand runs past the end of the code
  VMK_FALL_OFF,         // the offset just past the code: reaching it halts
  VMK_GOTO,             // no instruction: a trace that runs into decoded code goes on there
  VMK_K_LOADFP,         // [const c][LOAD_FP]                          push local
  VMK_FIRST_FUSED = VMK_K_LOADFP,
  VMK_K_LOAD,           // [const g][LOAD]                             push global
  VMK_K_STOREFP,        // [const c][STORE_FP]                         local = top
  VMK_K_STOREFP_POP,    // [const c][STORE_FP][POP]
  VMK_K_STORE,          // [const g][STORE]                            global = top
  VMK_K_STORE_POP,      // [const g][STORE][POP]
  VMK_K_K_STOREFP,      // [const v][const c][STORE_FP][POP]           local = constant
  VMK_STORE_POP,        // [STORE][POP]
  VMK_STOREFP_POP,      // [STORE_FP][POP]
  VMK_L_STEP,           // [const c][LOAD_FP][PUSHC][INC|DEC][const d][STORE_FP][POP][POP]
  VMK_L_INDEX_LOAD,     // [const c][LOAD_FP][const m][MUL][const b][ADD][LOAD]
  VMK_L_INDEX_STORE,    // [const c][LOAD_FP][const m][MUL][const b][ADD][STORE][POP]
  VMK_K_BINARY,         // [const k][op]                               top = top op k
  VMK_L_BINARY = VMK_K_BINARY + 14,        // [const c][LOAD_FP][op]   top = top op local
  VMK_L_L_BINARY = VMK_L_BINARY + 14,      // [const c][LOAD_FP][const d][LOAD_FP][op]
  VMK_L_L_BINARY2 = VMK_L_L_BINARY + 14,   // the same, then [op2] (run by op2; op in b)
  VMK_L_L_STORE = VMK_L_L_BINARY2 + 14,    // the same as L_L_BINARY, then [const e][STORE_FP][POP]
  VMK_K_CMP_JUMP = VMK_L_L_STORE + 14,     // [const k][cmp][FJUMP|TJUMP]
  VMK_CMP_JUMP = VMK_K_CMP_JUMP + 6,       // [cmp][FJUMP|TJUMP]
  VMK_L_K_CMP_JUMP = VMK_CMP_JUMP + 6,     // [const c][LOAD_FP][const k][cmp][FJUMP|TJUMP]
  VMK_BINARY_STORE = VMK_L_K_CMP_JUMP + 6, // [op][const c][STORE_FP][POP]       local = a op b
  VMK_K_BINARY_STORE = VMK_BINARY_STORE + 14,  // [const k][op][const c][STORE_FP][POP]
  VMK_L_L_L_BINARY2 = VMK_K_BINARY_STORE + 14, // three locals, then [op][op2] (op in b)
  // One instruction whose stack-depth check the decoder proved: its kind is this plus its
  // opcode, and it runs without that check.
  VMK_PROVEN = VMK_L_L_L_BINARY2 + 14,
  // Globals, as label code uses them (the global's address is a constant).
  VMK_G_BINARY = VMK_PROVEN + 52,  // [const g][LOAD][op]                   top = top op global
  VMK_FIRST_LATE_FUSED = VMK_G_BINARY,
  VMK_G_K_CMP_JUMP = VMK_G_BINARY + 14,  // [const g][LOAD][const k][cmp][FJUMP|TJUMP]
  VMK_G_STEP = VMK_G_K_CMP_JUMP + 6,     // [const g][LOAD][PUSHC][INC|DEC][const h][STORE][POP][POP]
  VMK_G_INDEX_LOAD,   // [const g][LOAD][const m][MUL][const b][ADD][LOAD]
  VMK_G_INDEX_STORE,  // [const g][LOAD][const m][MUL][const b][ADD][STORE][POP]
  VMK_K_DIVMOD,       // [const k][DIV|MOD] with k neither 0 nor -1
  VMK_G_G_BINARY,     // [const g][LOAD][const h][LOAD][op]         push global g op global h
  VMK_G_COPY = VMK_G_G_BINARY + 14,  // [const g][LOAD][const h][STORE][POP]       global h = global g
  VMK_G_G_STORE,      // [const g][LOAD][const h][LOAD][op][const d][STORE][POP]  global d = g op h
  VMK_K_G_INDEX_STORE = VMK_G_G_STORE + 14,  // [const v][const g][LOAD][const m][MUL][const b][ADD][STORE][POP]
  VMK_BINARY_GSTORE,  // [op][const g][STORE][POP]                  global g = a op b
  VMK_K_DIVMOD_GSTORE = VMK_BINARY_GSTORE + 14,  // [const k][DIV|MOD][const g][STORE][POP]  global g = top / k or % k
  // G_STEP and L_STEP whose folded JUMP lands on a comparison with a branch (G_K_CMP_JUMP,
  // L_K_CMP_JUMP): the step of a loop and its condition, counted and run as one entry with
  // both checked up front; one kind per comparison (the condition's).
  VMK_G_STEP_CMP_JUMP,
  VMK_L_STEP_CMP_JUMP = VMK_G_STEP_CMP_JUMP + 6,
  // [const g][LOAD][const h][LOAD][op][const k][DIV|MOD][const d][STORE][POP]
  //   global d = (g op h) / k or % k, with k neither 0 nor -1
  VMK_G_G_DIVMOD_GSTORE = VMK_L_STEP_CMP_JUMP + 6,
  VMK_G_COPY2 = VMK_G_G_DIVMOD_GSTORE + 14,  // two G_COPY one after the other
  // [const g][LOAD][const m][MUL][const b][ADD][LOAD][FJUMP|TJUMP]   branch on a global array's element
  VMK_G_INDEX_LOAD_JUMP,
  // A loop's step of one global by another, its folded JUMP landing on its condition:
  //   [const g][LOAD][const h][LOAD][ADD|SUB][const d][STORE][POP], then G_K_CMP_JUMP's sequence;
  // one kind per comparison (the condition's), run as one entry with both checked up front.
  VMK_G_G_STEP_CMP_JUMP,
  VMK_G_K_BINARY = VMK_G_G_STEP_CMP_JUMP + 6,  // [const g][LOAD][const k][op]         push global g op k
  // [const g][LOAD][const k][DIV|MOD] with k neither 0 nor -1           push global g / k or % k
  VMK_G_K_DIVMOD = VMK_G_K_BINARY + 14,
  VMK_G_K_DIVMOD_GSTORE,  // the same, then [const h][STORE][POP]       global h = global g / k or % k
  VMK_K_INDEX_LOAD,       // [const m][MUL][const b][ADD][LOAD]         top = the element top * m + b
  VMK_K_INDEX_STORE,      // [const m][MUL][const b][ADD][STORE][POP]   the element top * m + b = the cell below
  // [const g][LOAD][const m][MUL][const f][ADD][const b][ADD][LOAD]   a field of a global array's element
  VMK_G_FIELD_LOAD,
  VMK_G_CMP_JUMP,         // [const g][LOAD][cmp][FJUMP|TJUMP]          top against a global, and the branch
  VMK_AND_JUMP = VMK_G_CMP_JUMP + 6,  // [AND][FJUMP|TJUMP]             a bit test and the branch
  // G_INDEX_LOAD, K_BINARY and G_INDEX_STORE one after the other: a global array's element
  // read, an operation with a constant, and the result stored into an element (operation in b)
  VMK_G_INDEX_UPDATE,
  // [const g][LOAD][const m][MUL][const b][ADD][LOAD][const h][STORE][POP]   global h = a global array's element
  VMK_G_INDEX_LOAD_GSTORE,
  // [const g][LOAD][const k][op][const h][STORE][POP]               global h = global g op k
  VMK_G_K_BINARY_GSTORE,
  VMK_K_ADDRESS = VMK_G_K_BINARY_GSTORE + 14,  // [const g][ADDRESS]     push the script address of data offset g
  VMK_K_ADDRESS_CALL,  // [const g][ADDRESS][CALL_C|CALL_CB]   the same as a native's last push, and the call
  // Locals, as functions use them.
  VMK_L_K_BINARY,                     // [const c][LOAD_FP][const k][op]        push local op k
  VMK_L_CMP_JUMP = VMK_L_K_BINARY + 14,  // [const c][LOAD_FP][cmp][FJUMP|TJUMP]  top against a local, and the branch
  VMK_L_L_CMP_JUMP = VMK_L_CMP_JUMP + 6, // [const c][LOAD_FP][const d][LOAD_FP][cmp][FJUMP|TJUMP]
  VMK_L_NOT_JUMP = VMK_L_L_CMP_JUMP + 6, // [const c][LOAD_FP][LNOT][FJUMP|TJUMP]  branch on a local being 0
  VMK_LOGIC_JUMP,     // [LAND|LOR][FJUMP|TJUMP]                    a logical and or or, and the branch
  // [const c][LOAD_FP][const m][MUL][const f][ADD][const b][ADD][LOAD]   a field of a global array's
  // element, the index a local
  VMK_L_FIELD_LOAD,
  VMK_L_COPY,  // [const c][LOAD_FP][const d][STORE_FP][POP]                          local d = local c
  // [const c][LOAD_FP][const m][MUL][const b][ADD][LOAD][const d][STORE_FP][POP]   local d = an element
  VMK_L_INDEX_LOAD_LSTORE,
  // Calls and returns: an argument pushed right before a call, and the value pushed right
  // before a return, run with the call or the return in one step.
  VMK_K_CALL,    // [const k][CALL]                                  push k, and the call
  VMK_G_CALL,    // [const g][LOAD][CALL]                            push global g, and the call
  VMK_L_CALL,    // [const c][LOAD_FP][CALL]                         push local c, and the call
  VMK_K_LEAVE,   // [const k][LEAVE_FUNC|LEAVE_FUNC_STD]             return k
  VMK_L_LEAVE,   // [const c][LOAD_FP][LEAVE_FUNC|LEAVE_FUNC_STD]    return local c
  // [const c][LOAD_FP][const k][cmp][LAND|LOR]        top = top and/or (local cmp k); one kind
  // per comparison (the logical operation is the entry's fifth instruction)
  VMK_L_K_CMP_LOGIC,
  VMK_L_K_CMP_LOGIC_JUMP = VMK_L_K_CMP_LOGIC + 6,  // the same, then [FJUMP|TJUMP]
  // An element of a global matrix indexed by two locals: c * m + d * n + b, then
  //   [const c][LOAD_FP][const m][MUL][const d][LOAD_FP][const n][MUL][ADD][const b][ADD] and
  VMK_L_L_INDEX2_LOAD = VMK_L_K_CMP_LOGIC_JUMP + 6,  // [LOAD]
  VMK_L_L_INDEX2_LSTORE,                             // [LOAD][const s][STORE_FP][POP]    local s = the element
  VMK_L_L_INDEX2_STORE,                              // [STORE][POP]    the element = the cell below
  // Two globals compared, and the branch: [const g][LOAD][const h][LOAD][cmp][FJUMP|TJUMP]
  VMK_G_G_CMP_JUMP,
  // G_STEP and L_STEP whose folded JUMP lands on a comparison of two variables with a branch
  // (G_G_CMP_JUMP, L_L_CMP_JUMP): a loop's step and its condition against a variable bound;
  // one kind per comparison (the condition's).
  VMK_G_STEP_G_CMP_JUMP = VMK_G_G_CMP_JUMP + 6,
  VMK_L_STEP_L_CMP_JUMP = VMK_G_STEP_G_CMP_JUMP + 6,
  // [const c][LOAD_FP][const k][op][op2]      top = top op2 (local op k) (run by op2; op in b)
  VMK_L_K_BINARY2 = VMK_L_STEP_L_CMP_JUMP + 6,
  VMK_K_K_LOAD = VMK_L_K_BINARY2 + 14,  // [const x][const b][ADD][LOAD]      push the cell at x + b
  VMK_K_K_LOAD_BINARY,                  // the same, then [op]               top = top op the cell
  // [const g][LOAD][const k][op][const m][DIV|MOD][const h][STORE][POP] with m neither 0 nor -1:
  //   global h = (global g op k) / m or % m
  VMK_G_K_BINARY_DIVMOD_GSTORE = VMK_K_K_LOAD_BINARY + 14,
  VMK_G_G_PUSH = VMK_G_K_BINARY_DIVMOD_GSTORE + 14,  // [const g][LOAD][const h][LOAD]   push two globals
  VMK_L_K_STORE,  // [const c][LOAD_FP][const k][op][const s][STORE_FP][POP]     local s = local c op k
  // [const c][LOAD_FP][const d][LOAD_FP][op][const k][DIV|MOD][const s][STORE_FP][POP]
  //   local s = (local c op local d) / k or % k, with k neither 0 nor -1
  VMK_L_L_DIVMOD_LSTORE = VMK_L_K_STORE + 14,
  // [const c][LOAD_FP][const k][cmp][const d][LOAD_FP][const m][cmp2][LAND|LOR][FJUMP|TJUMP]:
  //   two locals compared with constants, joined, and the branch; one kind per cmp2 (cmp's
  //   index in b's second byte)
  VMK_L_K_CMP2_LOGIC_JUMP = VMK_L_L_DIVMOD_LSTORE + 14,
  // Two cells loaded and compared, maybe joined to the value below by a logical and or or
  // ([LAND|LOR], the entry's count one more), and maybe the branch on that ([FJUMP|TJUMP], two
  // more); one kind per comparison. Words of names kept in arrays compare this way.
  // [const c][LOAD_FP][const m][MUL][const f][ADD][const b][ADD][LOAD][const x][const k][ADD][LOAD][cmp]:
  //   a field of a global array's element, the index a local, against the cell at x + k
  VMK_L_FIELD_K_CMP = VMK_L_K_CMP2_LOGIC_JUMP + 6,
  // [const x][const k][ADD][LOAD][const y][const j][ADD][LOAD][cmp]: the cells at x + k and y + j
  VMK_K_K_CMP = VMK_L_FIELD_K_CMP + 6,
  // Flags in globals joined, as label code tests them: [const g][LOAD][const k][cmp] then
  // [LAND|LOR] and maybe [FJUMP|TJUMP], one kind per comparison; and [const g][LOAD], maybe
  // [LNOT], then [LAND|LOR] and maybe [FJUMP|TJUMP] (the entry's count tells which).
  VMK_G_K_CMP_LOGIC = VMK_K_K_CMP + 6,
  VMK_G_LOGIC = VMK_G_K_CMP_LOGIC + 6,
  // A value stored into the cell at x + b (an element at a constant index, its offset already
  // scaled) and popped: [const x][const b][ADD][STORE][POP] the cell at x + b = top; with a
  // constant pushed before it, [const v] and the same: the cell at x + b = v.
  VMK_K_K_STORE,
  VMK_K_K_K_STORE,
  // A local against a global, and the branch: [const c][LOAD_FP][const g][LOAD][cmp][FJUMP|TJUMP]
  // (a loop in a function bounded by a count kept in a global); one kind per comparison.
  VMK_L_G_CMP_JUMP,
  // L_STEP whose folded JUMP lands on L_G_CMP_JUMP, run as one entry as L_STEP_L_CMP_JUMP is.
  VMK_L_STEP_G_CMP_JUMP = VMK_L_G_CMP_JUMP + 6,
  // Comparisons of loaded cells (L_FIELD_K_CMP, K_K_CMP) joined one to the next by a logical
  // and or or, as the words of a name are compared, maybe branched on at the end: the first
  // one's entry runs the chain. b: the chain's place in VMCode::chains; the last comparison's
  // entry holds the branch.
  VMK_CMP_CHAIN = VMK_L_STEP_G_CMP_JUMP + 6,
  // An element counted up or down, its index a global or a local:
  //   G_INDEX_LOAD or L_INDEX_LOAD, [PUSHC][INC|DEC], G_INDEX_STORE or L_INDEX_STORE, [POP]
  VMK_INDEX_STEP,
  // An element compared, and the branch (`if (a[i] == x)`): G_INDEX_LOAD or L_INDEX_LOAD, then
  // K_CMP_JUMP, G_CMP_JUMP or L_CMP_JUMP; one kind per comparison. b: the branch's opcode, and
  // 0x100 where the index is a global, 0x200 where the value compared with is a global, 0x400
  // a local (else the constant). The element and the global lie past the stack, the locals at
  // or above SP; target: the branch's.
  VMK_INDEX_CMP_JUMP,
  // G_K_CMP_JUMP and L_K_CMP_JUMP whose branch or fall-through lands on another such entry of
  // the same variable (the rungs of `if (x == 0) ... else if (x == 1) ...`): those run on from
  // this one's entry while the budget holds them; one kind per comparison.
  VMK_G_K_CMP_RUNGS = VMK_INDEX_CMP_JUMP + 6,
  VMK_L_K_CMP_RUNGS = VMK_G_K_CMP_RUNGS + 6,
  // Comparisons of variables with constants joined one to the next by logical ands, or all by
  // logical ors, and the branch on the last join (`while (found < 0 && at < 6)`,
  // `if (m == 4 || m == 6 || m == 9)`): a variable is a local ([const c][LOAD_FP]) or a global
  // ([const g][LOAD]), one of them a local; the first comparison [x][const k][cmp], each after it [x][const k][cmp]
  // [LAND|LOR], then [FJUMP|TJUMP]. b: the condition's place in VMCode::conds. L_K_CMP2_LOGIC_JUMP
  // entries, of this shape, run as these do (their b is the same).
  VMK_COND_JUMP = VMK_L_K_CMP_RUNGS + 6,
  // [const c][LOAD_FP][const k][DIV|MOD] with k neither 0 nor -1: push local c / k or % k
  VMK_L_K_DIVMOD = VMK_COND_JUMP + 1,
  // L_STEP whose folded JUMP lands on a condition entry of locals alone (COND_JUMP, or
  // L_K_CMP2_LOGIC_JUMP, which runs as one): a while loop's step and its joined condition
  // (`at++` then `while (found < 0 && at < 6)`), counted and run as one entry with both checked
  // up front. target: the least frame offset of the step's two locals and the condition's; b:
  // the step's INC or DEC, and how far the greatest of those offsets lies past it << 8.
  VMK_L_STEP_COND_JUMP,
  // K_K_K_STORE going on to more K_K_K_STORE entries (`a[0] = 0; a[1] = 0; ...`, as a small
  // function that clears a name does): the run's stores run at once where the budget holds them
  // all and their cells lie past the stack, else as K_K_K_STORE runs them. b: the run's place
  // in VMCode::storeRuns.
  VMK_K_K_K_STORE_RUN,
  // CMP_CHAIN of two runs of words (VM_CHAIN_WORDS) branched on at its end (`if (a[i].w0 ==
  // b[0] && ... && a[i].w3 == b[3])`): run as CMP_CHAIN runs it, going on at target where the
  // chain holds and at next where it does not.
  VMK_WORDS_JUMP,
  // G_K_CMP_RUNGS and L_K_CMP_RUNGS of equalities whose branch (FJUMP) lands on the next one
  // (`if (x == 0) ... else if (x == 1) ... else if (x == 2) ...`), three or more: the rung
  // whose constant the variable holds is found in a table, and the rungs before it counted,
  // where the budget holds them (else as the rungs run). next: the table's place in
  // VMCode::ladders; b, target: the first rung's.
  VMK_EQ_LADDER,
  // A unit of a text kept two to a cell, `(a[x / k] >> (y % j * s)) & mask`: L_K_DIVMOD or
  // G_K_DIVMOD (DIV), K_INDEX_LOAD, L_K_DIVMOD or G_K_DIVMOD (MOD), K_BINARY (MUL), RSHIFT and
  // K_BINARY (AND), or K_BINARY_STORE (AND) storing the unit into a local. b: 1 where x is a
  // global, 2 where y is, 4 for the store, 8 where the unit is returned by the LEAVE_FUNC or
  // LEAVE_FUNC_STD after it (run on from this entry, its step counted with the entry's).
  VMK_TEXT_UNIT,
  // A native called with its last arguments pushed right before it: up to three pushes of
  // string literals (LOADSTRING1/2/4) and constants, then K_ADDRESS_CALL (a global's address
  // as the first argument, and the call), and maybe [POP] dropping the result (count tells);
  // the arguments past those pushes are on the stack already. One kind per number of pushes;
  // b: the pushes; target: bit j where push j is a string literal.
  VMK_NATIVE_CALL,
  // NATIVE_CALL of one push, a string literal, to a native of two arguments, both offsets even
  // and the global's inside a segment (`strcpy(name, "text")`, `strcat(name, "text")`): where
  // the native's quick form is strcpy's or strcat's, the literal is copied with its length
  // found once (b: the length in units, -1 not found yet); else as NATIVE_CALL runs it. The
  // entries of the global's push and of its ADDRESS keep in their b the function table's stamp
  // and the slot under which the copy was found to be strcpy's of a short literal that fits,
  // copied from then on without the quick form's checks (-1 none).
  VMK_TEXT_COPY = VMK_NATIVE_CALL + 4,
  // A local plus or minus a constant as a script function's last argument, and the call:
  // [const c][LOAD_FP][const k][ADD|SUB][CALL]. b: k, or -k for SUB.
  VMK_L_K_CALL = VMK_NATIVE_CALL + 5,
  // A field of an element at the index on top (pushed by K_LOADFP, K_LOAD or an operation, as
  // `a[i].w0 = a[i - 1].w0` pushes them): [const m][MUL][const f][ADD][const b][ADD], then
  // [LOAD] (top = the field) or [STORE][POP] (the field = the cell below the index; both popped).
  VMK_K_FIELD_LOAD,
  VMK_K_FIELD_STORE,
  // An element at an index computed from a variable and a constant (`a[n >> 5]`, `a[i + 1]`,
  // `a[i - 1]`, `a[n & 7]`): L_K_BINARY or G_K_BINARY of ADD, SUB, RSHIFT or AND, then
  // K_INDEX_LOAD or K_INDEX_STORE. b: 0 ADD (SUB as the addition of the constant negated), 1
  // RSHIFT, 2 AND; 0x100 where the variable is a global, 0x200 for the store. target: the
  // constant (negated for SUB).
  VMK_VAR_K_INDEX,
  VMK_NOT_JUMP,  // [LNOT][FJUMP|TJUMP]                          branch on the top being 0
  // [const k][AND], maybe [LNOT], then [FJUMP|TJUMP]: a bit test with a mask and the branch,
  // of the top or of a variable pushed before it ([const c][LOAD_FP] a local at or above SP,
  // [const g][LOAD] a global past the stack). b: the branch's opcode, 0x100 with the LNOT,
  // 0x200 for a local, 0x400 for a global.
  VMK_K_AND_JUMP,
  // WORDS_JUMP searching rows (`for (i = 0; i < n; i++) if (a[i].w0 == b[0] && ...) ...`): its
  // chain's first words a field of an element at a local's index, the chain's miss going on at a
  // step of that local by one whose condition goes back to this entry (VMScan, its place in
  // VMCode::scans in next). Run as WORDS_JUMP; on a miss the rows after it are compared and the
  // local stepped in one pass for as long as they miss, the condition holds and the budget holds
  // another pass.
  VMK_WORDS_SCAN,
  // L_L_INDEX2's element where either index is a local plus or minus a constant (`g[y - 1][x]`,
  // `g[y][x + 1]`): each [const c][LOAD_FP] of L_L_INDEX2 may be followed by [const k][ADD|SUB]
  // before its [const m][MUL]; then the same endings, and three more, which take L_L_INDEX2's
  // own shape too: [LOAD][ADD] (top = top + the element, as neighbours are summed), the same
  // then [const s][STORE_FP][POP] (local s = top + the element), and [LOAD][cmp][FJUMP|TJUMP]
  // (top against the element, and the branch). Since (y + k) * m = y * m + k * m in wrapping
  // arithmetic, target holds b + k * m + j * n; b: the byte offset from the entry to the entry
  // of the second index's [const d] (4 or 6 entries on), and that of the [ADD] joining the two
  // terms (8 to 12 entries on) << 16.
  VMK_L_K_INDEX2_LOAD,
  VMK_L_K_INDEX2_LSTORE,
  VMK_L_K_INDEX2_STORE,
  VMK_L_K_INDEX2_LOAD_ADD,
  VMK_L_K_INDEX2_ADD_LSTORE,
  VMK_L_K_INDEX2_CMP_JUMP,
  // NATIVE_CALL of no push to a native of two arguments, its result dropped, the text's address
  // pushed before it (`strcpy(name, syl[a])`, `strcat(name, syl[b])`): where the native's quick
  // form is strcpy's or strcat's and the global lies past the stack, the text is copied as that
  // quick form copies it, without looking up the context its addresses name, once that context
  // was found to be the loop's (b: the function table's stamp then, target: the slot, the
  // ADDRESS entry's b: 1 for strcat's; -1 none); else as NATIVE_CALL runs it, and for good where
  // the native's quick form is another's.
  VMK_TEXT_COPY_TOP,
  // A condition of COND_JUMP's shape that no branch follows (a value, as `return c == 44 || c ==
  // 46 || ...` leaves it): its comparisons run at once, its cells left as COND_JUMP leaves them
  // and the joined value pushed; COND_LEAVE where the function's return (LEAVE_FUNC or
  // LEAVE_FUNC_STD) follows, which runs on from it. b: the condition's place in VMCode::conds.
  VMK_COND_VALUE,
  VMK_COND_LEAVE,
  // [LNOT][LAND|LOR][FJUMP|TJUMP]: the top negated, joined to the cell below and branched on (as
  // `x > w && !f(c)` ends). b: the branch's opcode, 0x100 for LOR; target: the branch's.
  VMK_NOT_LOGIC_JUMP,
  // A bit of an element, `(a[x >> k] >> (y & j)) & m` with x and y locals: VAR_K_INDEX (RSHIFT,
  // a local, the load), L_K_BINARY2 (AND, then RSHIFT) and K_BINARY (AND), the value kept
  // (b 0), returned by the LEAVE_FUNC or LEAVE_FUNC_STD after it (b 1), or K_AND_JUMP of the top
  // instead of the K_BINARY, maybe negated, and branched on (b 2 | K_AND_JUMP's b << 8; target:
  // the branch's).
  VMK_BIT_ELEMENT,
  // Flags in globals joined and branched on (`if (met && !gone && choice == 7)`): each term a
  // global compared with a constant ([const g][LOAD][const k][cmp]), negated ([const g][LOAD]
  // [LNOT]) or taken as it is ([const g][LOAD]); the first alone, each after it followed by its
  // join, all logical ands or all logical ors; then [FJUMP|TJUMP]. b: the condition's byte
  // offset in VMCode::conds (its tests the terms' ranges as COND_JUMP's, a flag's that of v != 0, a
  // negation's that of v == 0; `cells` what the last term leaves); target: the branch's. One
  // kind per number of terms, 2 to VM_COND_TESTS (6).
  VMK_FLAG_COND_JUMP,
  // An element at a local times a constant plus a local (`req[a * 4 + i]`): L_K_BINARY (MUL),
  // L_BINARY (ADD) and K_INDEX_LOAD one after the other, the locals at or above SP.
  VMK_L_K_L_INDEX_LOAD = VMK_FLAG_COND_JUMP + 5,
  // L_INDEX_LOAD as a script function's last argument, and the CALL after it (`f(text[i])`): the
  // call's entry runs on from this one, its step counted with the entry's.
  VMK_L_INDEX_CALL,
  // A CALL whose result is dropped by the POP right after its count byte (`clear();`): where the
  // callee it keeps makes its frame, stores constants past the stack (K_K_K_STORE_RUN) and
  // returns a constant (K_LEAVE of LEAVE_FUNC), the call, the frame, the stores, the return and
  // the POP run in one step, checked up front; else as the CALL runs, and for good as it runs
  // where the callee is of another shape. count: 2 + the call's place in VMCode::storeCalls once
  // its callee was found to be of that shape (1 before).
  VMK_STORES_CALL,
  // L_K_INDEX2_LOAD and the kinds after it, in their order, where the first index term ends in a
  // field's offset, [const f][ADD] after its [const m][MUL] (an array that is a field of a global
  // array's element: `a[i].counts[j]`): the same endings, f added into target with the other
  // constants, m two entries further from the second index's [const d].
  VMK_L_F_INDEX2_LOAD,
  VMK_L_F_INDEX2_LSTORE,
  VMK_L_F_INDEX2_STORE,
  VMK_L_F_INDEX2_LOAD_ADD,
  VMK_L_F_INDEX2_ADD_LSTORE,
  VMK_L_F_INDEX2_CMP_JUMP,
  // The cell below stored into a field of a global array's element, the index a local at or
  // above SP: [const c][LOAD_FP][const m][MUL][const f][ADD][const b][ADD][STORE][POP].
  VMK_L_FIELD_STORE,
  // L_FIELD_STORE of a local pushed right before it ([const s][LOAD_FP], at or above SP): the
  // field = local s.
  VMK_L_L_FIELD_STORE,
  // L_FIELD_LOAD, then [const s][STORE_FP][POP]: local s = the field.
  VMK_L_FIELD_LOAD_LSTORE,
  // L_FIELD_LOAD, then the top compared with the field ([cmp]) or the field with a constant
  // ([const k][cmp]), and [FJUMP|TJUMP]. b: the branch's opcode; target: the branch's.
  VMK_L_FIELD_CMP_JUMP,
  VMK_L_FIELD_K_CMP_JUMP,
  // Any other CALL with its count byte after it (`x = f(a)`): where the callee it keeps makes its
  // frame, then works out one value from its arguments and returns it by LEAVE_FUNC in one entry
  // (TEXT_UNIT or COND_LEAVE, each run on into its return), the call, the frame, the
  // value and the return run in one step, checked up front (a callee returning a conditional
  // expression of its one argument makes the call a SELECT_CALL); else as the CALL runs, and for good
  // as it runs where the callee is of another shape. count: 2 + the call's place in
  // VMCode::valueCalls once its callee was found to be of that shape (1 before).
  VMK_VALUE_CALL,
  // A sum of two elements of global matrices kept in a local, then that local compared with a
  // third element and, where the branch falls through, a local stored into a fourth
  // (`s = a[i][k] + a[k][j]; if (s < a[i][j]) a[i][j] = s;`): L_L_INDEX2_LOAD or
  // L_K_INDEX2_LOAD, L_K_INDEX2_ADD_LSTORE, K_LOADFP, L_K_INDEX2_CMP_JUMP, and on the branch's
  // fall-through K_LOADFP and L_L_INDEX2_STORE or L_K_INDEX2_STORE, run from the first one's
  // entry. The entry counts the steps up to the branch; the store's are counted where it runs.
  // Where a loop's step and condition follow and go back to it, the loop runs on from the entry
  // while the budget holds another pass. b: the sequence's place in VMCode::sumKeeps.
  VMK_INDEX2_SUM_KEEP,
  // Four or more fused entries of operations on locals and constants, one falling into the
  // next, that push their own operands (the stack never holds less than where the first one
  // started), maybe storing into locals (`h = (h * 31 + (c & 65535)) * 31 + (c >> 16)`), maybe
  // the first one an element read into a local (L_INDEX_LOAD_LSTORE) and the last one a branch:
  // on a local against a local or a constant (L_L_CMP_JUMP, L_K_CMP_JUMP), on the value the run
  // worked out against a constant (K_CMP_JUMP) or on a loop's step and condition
  // (L_STEP_CMP_JUMP): run at once where the stack has room for every cell
  // they push, the locals they read and store into lie at or above SP and the element inside the
  // data area; else as the first entry's first instruction runs. b: the run's first operation
  // in VMCode::arithOps (VMArithOp); count and steps: the whole run's.
  VMK_ARITH_RUN,
  // [const k][cmp][LAND|LOR][FJUMP|TJUMP]: the top compared with a constant, joined to the cell
  // below and branched on (`i < 8 && f(i) != 0`); one kind per comparison. b: the branch's
  // opcode; target: the branch's.
  VMK_K_CMP_LOGIC_JUMP,
  // L_COPY whose folded JUMP lands on a condition entry of two comparisons of locals alone
  // (COND_JUMP, or L_K_CMP2_LOGIC_JUMP, which runs as one): a loop's variable set and its joined
  // condition (`found = at;` then `while (found < 0 && at < 6)`), counted and run as one entry
  // with both checked up front. target: the least frame offset of the copy's two locals and the
  // condition's; b: how far the greatest of those offsets lies past it << 8.
  VMK_L_COPY_COND_JUMP = VMK_K_CMP_LOGIC_JUMP + 6,
  // Comparisons of locals and elements joined by logical ands, and the branch (`while (j < n &&
  // a[j] == v && j - i < 60)`): each term one of VMTermShape's, the first alone, each after it
  // followed by [LAND], then [FJUMP|TJUMP]; two terms or more, one of them other than a local
  // against a constant (COND_JUMP's). Where the branch goes to an L_STEP whose folded jump comes
  // back to this entry, the step and the condition run on from the entry while the condition
  // holds and the budget holds another pass. b: the condition's place in VMCode::termConds;
  // target: the branch's.
  VMK_TERMS_JUMP,
  // Two elements compared, and the branch (`if (a[k] != b[k])`): G_INDEX_LOAD or L_INDEX_LOAD
  // twice, then [cmp][FJUMP|TJUMP]. b: the value of the comparison on which the branch jumps (1
  // for TJUMP); target: the branch's.
  VMK_ELEMENTS_CMP_JUMP,
  // An element at an index read from another element, stored into a local (`w = widths[text[i]]`):
  // L_INDEX_LOAD, K_INDEX_LOAD and K_STOREFP_POP one after the other, the index local at or above
  // SP; the elements anywhere in the data area, each read after the cells its address leaves.
  VMK_L_INDEX_INDEX_LSTORE,
  // TERMS_JUMP of a loop whose condition has a term of an element at a worked-out index
  // (VMTermShape's X_L, X_K, L_EK): run as TERMS_JUMP runs.
  VMK_COMPUTED_TERMS_JUMP,
  // A G_STEP of no folded jump, then the push of the global it stored into (K_LOAD), where the
  // push feeds a VALUE_CALL (`pos++; c = f(pos);`): made when the call finds its callee (the
  // push and the call were G_CALL until then). count and steps: the step's and the push's.
  VMK_G_STEP_PUSH,
  // A VALUE_CALL without arguments whose callee is a whole search of rows by words
  // (`found = -1; at = 0; while (found < 0 && at < n) { if (<row at's words equal the key's>)
  // found = at; else at++; } return found;`): the call, the frame, the loop and the return run in
  // one step, checked up front (VMSearchCall); else as the CALL runs, and for good as it runs
  // where the callee stops being of that shape. count: 2 + the call's place in
  // VMCode::searchCalls once its callee was found to be of that shape (1 before).
  VMK_SEARCH_CALL,
  // Globals past the stack, each compared with a constant, negated or taken as it is, joined by
  // logical ands and ors in any grouping (`if (day == 20 && (met || seen) && !rain)`), and the
  // branch: the terms and joins in the order the code runs them, a complete value ending at the
  // branch; two joins or more, not all of one kind or not in a chain (FLAG_COND_JUMP takes
  // those). b: the condition's byte offset in VMCode::flagTrees; target: the branch's.
  VMK_FLAG_TREE_JUMP,
  // [const g][LOAD][const k][op][const j][op2][const m][DIV|MOD][const h][STORE][POP] with m
  // neither 0 nor -1: global h = (global g op k op2 j) / m or % m, g past the stack (`seed =
  // (seed * 1103 + 12345) % 65536`). b: op | op2 << 8, each VMCode_binaryIndex's.
  VMK_G_K_K_DIVMOD_GSTORE,
  // ARITH_RUN whose last entry is a loop's step and condition (L_STEP_CMP_JUMP) branching back
  // to the run's own entry, the cells it pushes all popped by its end (`for (i = 0; i < 4; i++)
  // { c = key[i]; h = h * 31 + c; }`): run as ARITH_RUN runs, and where the branch goes back and
  // the budget holds another pass, the next pass runs on from the entry.
  VMK_ARITH_LOOP,
  // Comparisons of locals and elements at a local's index (TERMS_JUMP's terms of the shapes
  // L_L, E_L, LL_K, L_K and E_K), joined by logical ands and ors in any grouping, and the branch
  // (`while (key[h] != 0 && (key[h] != a || second[h] != b))`): the terms and joins in the order
  // the code runs them, a complete value ending at the branch, an element among the terms; not
  // a chain of ands alone (TERMS_JUMP's). b: the condition's place in VMCode::termTrees; target:
  // the branch's.
  VMK_TERMS_TREE_JUMP,
  // The condition of a while loop whose body ends by working out its next value with a call
  // (`while (c != 0 && c != 32) { h = (h * 31 + c) & 16777215; pos++; c = unit(pos); }`): a
  // COND_JUMP or L_K_CMP2_LOGIC_JUMP entry whose branch lands on the body, the body operations on
  // locals and constants (ARITH_RUN's, none or more, the stack as it was after them), a
  // G_STEP_PUSH of the global it pushes and a VALUE_CALL of one argument whose callee works out a
  // text's unit, stored into a local (K_STOREFP_POP), the store going on at the condition. Made
  // when the call finds its callee. The condition and the passes run on from this entry while
  // the budget holds a whole pass and the call keeps its callee, the checks of all parts made
  // once (SP is the same at every pass); else the condition's first instruction runs alone, and
  // where the call no longer keeps such a callee the entry is the condition's own kind again.
  // next: the loop's place in VMCode::unitLoops.
  VMK_UNIT_LOOP,
  // [const g][LOAD][const k][op][const h][LOAD][const m][op3][op2][const d][STORE][POP], g and h
  // past the stack: global d = (global g op k) op2 (global h op3 m), op3 an operation or a
  // division or remainder by m neither 0 nor -1 (`t = t + 40 + round % 3`). b: op | op2 << 8 |
  // op3 << 16, each VMCode_binaryIndex's or VM_BINARY_DIV / VM_BINARY_MOD.
  VMK_G_K_G_K_GSTORE,
  // INDEX_CMP_JUMP of an element at a local's index (the element past the stack, compared with a
  // constant, a global past the stack or a local at or above SP) whose branch or fall-through, for
  // one outcome, lands on an L_STEP_CMP_JUMP stepping that local by one, whose condition on the
  // local goes back to this entry for one outcome (`for (i = 0; i < 8; i++) if (a[i] == h) return
  // i;`): the comparison, the step, the condition and the next pass run on from this entry while
  // the budget holds them, checked once (SP is the same at every pass), the cells below SP as the
  // last entry that ran leaves them. next: the loop's place in VMCode::indexScans.
  VMK_INDEX_SCAN,
  // A field of an element at a local plus or minus a constant copied into a field of an element
  // at a local (`a[i].w0 = a[i - 1].w0`, as records are shifted along an array): L_K_BINARY of
  // ADD or SUB, K_FIELD_LOAD and L_FIELD_STORE one after the other, the locals at or above SP;
  // the cells below SP as the three leave them. target: the constant (negated for SUB).
  VMK_FIELD_COPY,
  // The first entry of a loop's body in label code whose entries are all of a few kinds on
  // globals past the stack (G_INDEX_LOAD_GSTORE, G_K_CMP_JUMP and G_K_CMP_RUNGS, G_STEP_CMP_JUMP,
  // G_STEP, G_K_BINARY_GSTORE, G_K_G_K_GSTORE, a constant's push before K_STORE_POP, G_G_CMP_JUMP,
  // and G_G_PUSH, K_BINARY of ADD or SUB and CMP_JUMP one after the other), or sequences of an
  // element of a matrix at globals (`grid[r][c] = grid[r + 1][c]`, `if (grid[r][c] != 32)`,
  // `x = grid[r][c]`, `grid[11][c] = 32`: VMLoopElement), one of them a G_STEP_CMP_JUMP whose
  // condition goes back to this entry (`for (i = 0; i < 400; i++) { c = text[i]; if (c == 10)
  // ... else ... }`): the body's entries, decoded once into ops (VMLoopOp), run one after the
  // other from this entry, pass after pass, while the budget holds the steps of every op at the
  // start of a pass; any other entry the body reaches ends the run there, as does the code where
  // the loop's condition ends it. next: the loop's place in VMCode::globalLoops.
  VMK_GLOBAL_LOOP,
  // L_K_CMP_JUMP of a local `found` whose loop body probes rows at a second local's index (`while
  // (found < 0) { if (t[i].used == 0) found = i; else if (<row i's words equal the key's>) found
  // = i; else i = (i + 1) & 1023; }`): the body an L_FIELD_K_CMP_JUMP of a field of row i against
  // a constant, one outcome going on at a WORDS_JUMP of row i's words against words at constant
  // addresses, whose miss goes on at the step of i (L_K_BINARY, then K_BINARY_STORE into i whose
  // folded jump comes back here); each hit an L_COPY of i into found coming back here, or any
  // other entry (the loop stops before that pass). The condition, the passes and their ending run
  // from this entry while the budget holds each whole pass (VMProbeLoop). next: the loop's place
  // in VMCode::probeLoops; the condition's own kind is kept there.
  VMK_PROBE_LOOP,
  // Three fields of global arrays' elements at locals' indices (L_FIELD_LOAD, each at a local at
  // or above SP), then [op][op2][LAND|LOR] (`&& a[i].x < a[j].x + a[j].w`, as boxes are tested
  // for overlap): the first field op2 (the second op the third), joined to the value below; run
  // where the three elements lie past the stack (else the first instruction alone). b: op's
  // VMCode_binaryIndex, op2's << 8, the join's opcode << 16, and << 24 the form's code: for op
  // ADD or SUB (0 or 12) and op2 a comparison, op2's index - 6, plus 6 for LOR; else 24.
  VMK_FIELD_TERM,
  // A conditional expression picking one of two elements of global matrices by a comparison of
  // two others, stored into an element (`dp[i][j] = dp[i - 1][j] > dp[i][j - 1] ? dp[i - 1][j] :
  // dp[i][j - 1]`), each element at two locals maybe plus or minus constants: L_L_INDEX2_LOAD or
  // L_K_INDEX2_LOAD, then L_K_INDEX2_CMP_JUMP, whose fall-through and branch target are each an
  // element's load (L_L_INDEX2_LOAD, L_K_INDEX2_LOAD) going on at the same store
  // (L_L_INDEX2_STORE, L_K_INDEX2_STORE): run from the first one's entry, which counts the steps
  // up to the branch; the arm's and the store's are counted where they run, where the budget
  // holds both (else the run goes on at the arm's entry). b: the sequence's place in
  // VMCode::elementPicks.
  VMK_ELEMENT_PICK,
  // A VALUE_CALL of one argument whose value stays pushed, once its callee was found to return a
  // conditional expression of its arguments (VM_VALUE_SELECT, VMValueCall; count as VALUE_CALL's):
  // the call, the frame, the comparison, the side taken and the return run in one step, checked
  // up front, SP as it was; else as the CALL runs, and for good as VALUE_CALL's callee is found
  // where the table links another callee. Run by INDEX2_SUM_KEEP's handler, which hands it to
  // SelectCall.
  VMK_SELECT_CALL,
  VMK_COUNT
};

// Whether an entry of this kind runs a fused sequence.
inline bool VMCode_isFused(unsigned kind) {
  return (kind >= VMK_FIRST_FUSED && kind < VMK_PROVEN) || kind >= VMK_FIRST_LATE_FUSED;
}

// The operations fused kinds take: ADD SUB MUL AND OR XOR, LT LE GT GE EQ NE, LSHIFT RSHIFT
// (0..13); -1 for any other opcode. The comparisons are 6..11.
inline int VMCode_binaryIndex(uint8_t op) {
  if (op >= 20 && op <= 22) return op - 20;        // ADD SUB MUL
  if (op >= 25 && op <= 27) return op - 25 + 3;    // AND OR XOR
  if (op >= 33 && op <= 40) return op - 33 + 6;    // LT .. NE, LSHIFT, RSHIFT
  return -1;
}
// A term's division and remainder by a constant neither 0 nor -1 (VMK_G_K_G_K_GSTORE), numbered
// after VMCode_binaryIndex's operations.
constexpr int VM_BINARY_DIV = 14, VM_BINARY_MOD = 15;

// One entry: an instruction, or a fused sequence starting with it.
struct VMInstr {
  uint16_t kind = VMK_NOP;  // handler of the whole entry
  uint8_t plain = VMK_NOP;  // handler of its first instruction alone
  uint8_t steps = 1;        // instructions the entry runs (a folded trailing JUMP included)
  uint8_t count = 1;        // entries the fused sequence spans (its last ones are operands)
  uint32_t ip = 0;          // byte offset of the first instruction
  uint32_t end = 0;         // byte offset after the first instruction
  int32_t a = 0;            // operand: constant, index, frame size, byte count
  int32_t b = 0;            // second operand: argument count of a native; fused: see the kind;
                            // CALL: where its last callee makes its frame with no count to check,
                            // the stack bytes the call and that frame take (-1 elsewhere);
                            // LEAVE_FUNC: 0; LEAVE_FUNC_STD: 0x100 | its operand (each
                            // with VM_LEAVE_FIRST until it keeps a return)
  int32_t target = -1;      // entry a jump lands on (-1: outside the code); CALL: see next;
                            // LEAVE_FUNC and LEAVE_FUNC_STD: see VM_LEAVE_UNKEPT
  int32_t next = -1;        // fused: the entry a folded trailing JUMP lands on, -1 none;
                            // CALL: the function table's stamp when it last reached its callee
                            // (target: the callee's entry's byte offset in ops), -1 none
  int32_t guard = 0;        // stack bytes (4096 - SP) proven to be in use when the entry starts
};
// An entry's first instruction falls through to the entry right after it (a GOTO entry where
// the code after it was decoded before), so a fused entry of n instructions goes on at the
// entry n places on, unless it folded a JUMP.

// A LEAVE entry (LEAVE_FUNC or LEAVE_FUNC_STD) keeps one return of its own, as the table below
// keeps returns (a function called from one place returns there without the table): the first
// it makes while it keeps none, and then each to an address the table did not hold. `target`:
// the return address; `next`: the entry it went on at (its byte offset in VMCode::ops); `a`:
// the value's cell from FP (4 + the argument bytes popped). Kept only where that entry needs no
// more than the value's cell in use. While it keeps none, `a` is this, which puts the value's
// cell past the stack for every FP.
constexpr int32_t VM_LEAVE_UNKEPT = 1 << 30;
// And until its first return is kept, its `b` holds this too: the table's returns, kept by
// other entries, are not its own yet, so that its first return keeps one for it.
constexpr int32_t VM_LEAVE_FIRST = 1 << 16;

// A return kept for its return address (the place VM_KEPT_RETURNS - 1 & the address in
// VMCode::returns, 8 KB for the whole table): the LEAVE entry's b it was made by, the entry it
// went on at (its byte offset in VMCode::ops, which holds far fewer than 2^31 / 36 entries), the
// value's cell from FP (4 + the argument bytes popped), and one past the greatest FP for which
// the frame, the arguments and that entry's proven bytes fit the stack (0: nothing kept). Two
// addresses of one place take it in turn; the 32 bytes make the place's address a shift.
struct VMKeptReturn {
  int32_t to = -1, leave = 0, entry = 0, top = 0, limit = 0, unused[3] = {};
};
constexpr uint32_t VM_KEPT_RETURNS = 256;

// A comparison of a chain, its constants folded: the cell at `at` (plus local c * m for a
// field of an element at a local index) against the cell at `at2`.
struct VMChainLink {
  // The comparison's index (6..11); OP_LAND or OP_LOR << 8 joining it to the ones before (none
  // for the first); 1 << 16 for a field; the number of comparisons << 24 (the first).
  int32_t how;
  int32_t c;    // the index's frame offset (a field)
  int32_t m;    // the element's size (a field)
  int32_t at;   // the field's offset from the element's address (a field), or the first cell's address
  int32_t at2;  // the second cell's address
  int32_t k;    // the second address's offset, as its push leaves it
  int32_t last; // the first's: the entries from the first comparison's entry to the last one's
  // The first's, for a chain whose first cells are all fields of one local's element (the same
  // c and m) or all constant addresses: the least of their `at` and how far the greatest lies
  // past it, and the same of the second cells' addresses; with those, two checks of the ends
  // hold every cell the chain loads inside the data area past the stack.
  int32_t lo, span, lo2, span2;
  int32_t kLast;  // the first's: the last comparison's k
};
// Bits of the first link's `how`: the chain's cells as above (VMChainLink::lo), and every
// comparison after the first joined by a logical and, or every one by a logical or.
constexpr int32_t VM_CHAIN_SAME_CELLS = 1 << 17;
constexpr int32_t VM_CHAIN_ALL_AND = 1 << 18;
constexpr int32_t VM_CHAIN_ALL_OR = 1 << 19;
// And where the chain is VM_CHAIN_SAME_CELLS, its comparisons all equalities joined by a logical
// and (or all inequalities joined by a logical or), and its cells consecutive words on both sides
// in the order compared (the first cells at row + lo, lo + 4, ..., the second at lo2, lo2 + 4,
// ...): two runs of words, equal or not (the words of two names).
constexpr int32_t VM_CHAIN_WORDS = 1 << 20;

// The values v for which `v cmp k` (cmp a comparison's index, 6..11) is `holds`, as a range:
// uint32(v - lo) < count (count up to 2^32).
inline void VMCode_range(unsigned cmp, int32_t k, bool holds, uint32_t* lo, uint64_t* count) {
  int64_t from, n;
  switch (cmp) {
    case 6: from = INT32_MIN; n = int64_t(k) - INT32_MIN; break;          // v < k
    case 7: from = INT32_MIN; n = int64_t(k) - INT32_MIN + 1; break;      // v <= k
    case 8: from = int64_t(k) + 1; n = INT32_MAX - int64_t(k); break;      // v > k
    case 9: from = k; n = int64_t(INT32_MAX) - k + 1; break;               // v >= k
    case 10: from = k; n = 1; break;                                       // v == k
    default: from = int64_t(k) + 1; n = 0xFFFFFFFFll; break;               // v != k
  }
  if (!holds) {
    from += n;
    n = (int64_t(1) << 32) - n;
  }
  *lo = uint32_t(uint64_t(from));
  *count = uint64_t(n);
}

// A condition of VMK_COND_JUMP, its comparisons folded into ranges: a comparison of v with a
// constant holds where uint32(v - lo) < count (count up to 2^32), for v < k from INT_MIN up to
// k - 1, for v != k from k + 1 round to k - 1. Under logical ors each test is the comparison's
// opposite range, so that the condition is its tests all holding, negated.
constexpr unsigned VM_COND_TESTS = 6;  // the most comparisons a condition entry runs
static_assert(VMK_L_K_L_INDEX_LOAD - VMK_FLAG_COND_JUMP == VM_COND_TESTS - 1);
struct VMCondTest {
  int32_t at;      // the variable: its frame offset, or the global's address
  uint32_t lo;
  uint64_t count;
};
struct VMCond {
  uint32_t tests;          // 2 .. VM_COND_TESTS
  uint32_t globals;        // bit j: test j's variable is a global
  int32_t lmin, lmax;      // the locals' least and greatest frame offsets (lmin > lmax: none)
  uint32_t gmin, gmax;     // the globals' least and greatest addresses (gmin > gmax: none)
  int32_t k;               // the last comparison's constant
  uint32_t ors;            // 1 where the comparisons are joined by logical ors
  uint32_t sense;          // the branch is taken where (the tests all hold) ^ sense
  VMCondTest test[VM_COND_TESTS];
  uint32_t cells = 0;      // FLAG_COND_JUMP: VM_COND_RAW_LAST | VM_COND_CONSTANT_CELL
  // FLAG_COND_JUMP: how far past the stack its globals from gmin to gmax reach, uint32(gmin -
  // the stack's size) + (gmax - gmin), worked out at decode: they lie past the stack, whole, where
  // the data area holds more cells past it than that (a gmin inside the stack wraps round to more
  // than any data area holds).
  uint64_t reach = 0;
};
// What the last term of a FLAG_COND_JUMP condition leaves below the joined value: the global as
// loaded (a flag taken as it is; else the term's value, 0 or 1), and under it the constant k
// of the last comparison after the first term (none: that cell is left as it was).
constexpr uint32_t VM_COND_RAW_LAST = 1;
constexpr uint32_t VM_COND_CONSTANT_CELL = 2;

// A run of K_K_K_STORE entries, for its first one: the cells the stores after the first write
// and the values, in order, at `at` in VMCode::stored (the first's own are its operands).
struct VMStoreRun {
  uint32_t lo, hi;  // the least and greatest cell any store of the run writes, the first's included
  uint32_t steps;   // the steps of the stores after the first
  uint32_t stores;  // the stores after the first
  uint32_t at;      // their cells and values, one after the other
  int32_t last;     // the last store's entry
};
// The most stores a run holds.
constexpr unsigned VM_STORE_RUN_MAX = 32;

// A ladder of EQ_LADDER: its rungs at `at` in VMCode::rungs, the first one's entry first.
struct VMLadder {
  uint32_t rungs;
  uint32_t at;
  bool global;        // the variable is a global (else a local)
  int32_t otherwise;  // the entry the last rung's branch lands on
  int32_t low;        // the first rung's constant
  uint32_t dense;     // the rungs where their constants are low, low + 1, ... in turn (else 0)
};
struct VMLadderRung {
  int32_t k;       // the constant
  int32_t body;    // the entry after the rung's branch
  uint32_t steps;  // the steps of the rungs after the first, up to this one
};
// The search of a WORDS_SCAN entry: its chain's words (the first ones at the index local's
// element, row + m * the local, the second ones at key, both runs span + 4 bytes; differs: the
// chain's inequalities joined by a logical or), the chain's target,
// and the step its miss goes on at (the local by delta, and the loop's condition on that local).
// The condition goes back to the scan's entry for the local's values uint32(v - lo) < count: the
// range found from the constant bound, or where the scan starts from the bound in a local (at: its
// frame offset) or in a global (at: its address), the comparison cmp giving `holds`; or, for a
// condition of two tests of locals (VMK_L_STEP_COND_JUMP) that goes back where both hold, the
// local's test and the other local's (other: its frame offset, otherLo, otherCount), which the
// scan does not change, checked once. The frame cells the scan reads lie at least .. least + spread.
enum VMScanBound : uint32_t { VM_SCAN_CONSTANT, VM_SCAN_LOCAL, VM_SCAN_GLOBAL, VM_SCAN_CONDITION };
struct VMScan {
  int32_t step;    // the step's entry
  int32_t target;  // the chain's target
  uint32_t steps;  // the steps of one more pass: the step's and the chain's
  int32_t delta;   // 1 or -1
  int32_t local, m;
  uint32_t row, key, span;
  int32_t differs;
  int32_t least, spread;
  VMScanBound bound;
  int32_t at;
  uint32_t cmp, holds;
  uint32_t lo;
  uint64_t count;
  int32_t other;
  uint32_t otherLo;
  uint64_t otherCount;
};

// The most cells a STORES_CALL's stores write as one block (VMStoresCall::words).
constexpr uint32_t VM_STORES_WORDS = 8;

// A STORES_CALL's callee as it was found under the table's stamp `stamp` (the call's frame bytes
// `frame`, its b then): the run's first store (its cell and value) and the stores after it
// (VMStoreRun's `at` and `stores`), the greatest cell they write (the least lies past the stack),
// the cells the last store leaves below SP (the address, and b below it; the value's cell the
// return's push writes again), the constant returned; and the call's count byte, the entry after
// its POP, the SPs the call runs at (from `low`, with room below for the frame and the cells the
// return leaves, to low + room, which leaves the count and the stack bytes the entry after the
// POP counts on), and the steps after the CALL's own.
struct VMStoresCall {
  int32_t stamp, frame;
  uint32_t cell;
  int32_t value;
  uint32_t at, stores, hi;
  int32_t address, offset, returned;
  uint32_t count;
  int32_t after;
  int32_t low;
  uint32_t room, steps;
  // Where the run's stores write the cells from `cell` on, one after the other, 2 to
  // VM_STORES_WORDS of them: their number (else 0) and the values in order.
  uint32_t words;
  int32_t values[VM_STORES_WORDS];
};

// A VALUE_CALL's callee as it was found under the table's stamp `stamp` (the call's frame bytes
// `frame`, its b then): the entry that works out the value (`body`, of kind `shape`), whose
// locals are all arguments (frame offsets 8 on); the call's count byte, the entry after it, the
// stack bytes past SP the call counts on (reach: the value's cell and the stack bytes the entry
// after it counts on, and the body's locals), the steps after the CALL's own (the callee's
// ENTER_FUNC and the body's, its return included), which of a TEXT_UNIT's two variables are
// globals (bits 1 and 2, as its b has them), and the least and greatest global the body reads
// (gmin > gmax: none). Where the entry after the count byte stores the value into a local and
// pops it (K_STOREFP_POP: `x = f(a)` with x a local below FP), the store runs in the same step:
// `store` is the local's frame offset, and `after` and `steps` are those past the store;
// elsewhere no store, and `store` is 0. FP + store lies from 0 to `storeLimit` where both FP
// and the local's cell lie in the stack (FP up to the stack's end).
// A COND_LEAVE body leaves its last comparison's constant `lastK` two cells under its value. One
// whose comparisons all test one argument x (frame offset `setAt`), each a range of values that
// lies, or whose complement lies, within the 64 values from `setBase`, is kept as a set (shape
// VM_VALUE_SET): its value is set[x - setBase] for x within those values and set[64] for any
// other x, the cell under it the last comparison's (x against its range `lastLo`, `lastCount`,
// ^ the condition's `ors`).
constexpr uint32_t VM_VALUE_SET = 0x10000;
// A callee whose body is one conditional expression of its arguments and constants, returned
// (`return v < 0 ? -v : v;`, or `if (v < 0) return -v; return v;`): an argument compared with a
// constant and branched on, then on each side one value pushed and returned by LEAVE_FUNC, maybe
// through a JUMP to it. Kept as shape VM_VALUE_SELECT: the comparison (`selCmp`,
// VMCode_binaryIndex's, of the argument at frame offset `selX` with the constant `selY`; it holds
// where uint32(x - selLo) < selCount) and the value of each outcome (VMSelectArm: `arm[1]` where
// the comparison holds), each an argument or a constant, maybe negated or with a constant added,
// subtracted or multiplied. The cells below the frame are as the instructions leave them: the
// value's, and the one under it the comparison's constant unless the side's value pushed one of
// its own there.
constexpr uint32_t VM_VALUE_SELECT = 0x20000;
// A side's value: the argument at frame offset x times m plus c in wrapping arithmetic (a
// constant: m 0, x the comparison's first argument; an argument, maybe negated; an argument plus,
// minus or times a constant). `own`: the side pushes the constant k under the value. `less`: the
// steps it runs fewer than the longer side, its return included.
struct VMSelectArm {
  int32_t x;
  uint32_t m, c;
  int32_t k;
  uint32_t own, less;
};
struct VMValueCall {
  int32_t stamp, frame;
  int32_t body;
  uint32_t shape;
  uint32_t count;
  int32_t after;
  uint32_t reach, steps;
  uint32_t globals, gmin, gmax;
  int32_t store;
  uint32_t storeLimit;
  bool stores;
  int32_t setAt;
  uint32_t setBase, lastLo, ors;
  int32_t lastK;
  uint64_t lastCount;
  uint8_t set[65];
  uint32_t selCmp;
  int32_t selX, selY;
  uint32_t selLo;
  uint64_t selCount;
  VMSelectArm arm[2];
};

// A SEARCH_CALL's callee as it was found under the table's stamp `stamp` (`frame`: the call's b
// then), of one of two shapes. VM_SEARCH_ROWS: its frame (ENTER_FUNC's operand `size`), its two
// locals (frame offsets `found` and `at`,
// inside the frame) and their constants first, the loop's bound, and the rows' words: word w of
// row v at v * m + row[w] and the key's at key[w], compared for equality, all joined with and
// (`base` is the constant the last key's address adds its word's offset to, the cell it leaves
// below the rest); the least and greatest addresses every row from the first index to the bound
// and every key word takes. The steps of the parts (ENTER_FUNC and the stores of the constants
// with the jump to the condition; the condition; a row's comparisons with their branch; the
// store of a hit with its jump; a miss's step; the return), the caller's entry after the count
// byte and the stack bytes it and the returned value need past SP; `next`: the words lie one after
// the other from the first, in the rows and in the key. VM_SEARCH_UNITS: a count of a
// text's units (`i = 0; while (i < n && unit(i) != 0) i++; return i;`, unit a function of one
// argument without a frame of its own that returns (cell[i / d * m + base] >> (i % d2 * mul &
// 31)) & mask): the local `at` from atFirst, the bound, unit's constants (d and d2 above 0), the
// least and greatest address unit reads from the first index to the bound, and the steps of the
// parts (`cond` the condition with unit's call, `miss` the step).
enum VMSearchShape : uint32_t { VM_SEARCH_ROWS, VM_SEARCH_UNITS };
constexpr uint32_t VM_SEARCH_WORDS = 8;
constexpr uint32_t VM_SEARCH_RUNGS = 16;
struct VMSearchCall {
  int32_t stamp, frame;
  VMSearchShape shape;
  int32_t d, d2, mul, mask;
  uint32_t size;
  int32_t found, at;
  int32_t foundFirst, atFirst;
  int32_t bound;
  uint32_t words;
  int32_t m;
  int64_t row[VM_SEARCH_WORDS];
  uint32_t key[VM_SEARCH_WORDS];
  int32_t base;
  bool next;
  int64_t rowLo, rowHi;
  uint32_t keyLo, keyHi;
  uint32_t enter, cond, chain, hit, miss, leave;
  int32_t after;
  uint32_t reach;
  // A search of rows whose loop runs at least once, its words one after the other (four or fewer)
  // and every row and key word past the stack: run by a lean path that needs only `far` (the
  // greatest of those addresses less the stack's size) under the heap's cells, the first row's
  // offset `start`, the offset of the last eight bytes of a row and of the key `tail`, and the
  // steps as the index the loop ends at times `pass` (a row's comparisons, the condition and a
  // miss) plus `hitBase` where a row held the key, `missBase` where none did (both wrapping).
  bool quick;
  uint32_t tail;
  uint64_t far;
  int64_t start;
  uint64_t pass, missBase, hitBase;
  // What the caller does with the value, run on from the call where the budget and the checks hold
  // (`at = f(); n[at]++;`): `then` 1 where the entry after the count byte stores it into a global
  // and pops it (K_STORE_POP of `global`, `storeSteps`), 2 where an element at that global is
  // then counted up or down (INDEX_STEP whose two indices are that global: `stepSteps`, the
  // load's scale and base `m1` `b1` and the store's `m2` `b2`, `inc` 1 or -1); `stored` the entry
  // after the store, `stepped` the one after the step.
  uint32_t then;
  int32_t global;
  uint32_t storeSteps, stepSteps;
  int32_t m1, b1, m2, b2, inc;
  int32_t stored, stepped;
  // Where `then` is 2, the search quick and every element the step may read or write and the
  // global past the stack (for any index the call may return): their greatest address less the
  // stack's size is folded into `far`, so that the store and the step need only the budget for
  // `thenSteps` (both their steps) after the search's.
  bool whole;
  uint64_t thenSteps;
  // Where the search is `whole` and the entry after the step steps a global seed from a global
  // (G_K_K_DIVMOD_GSTORE of a product, a sum and a remainder: `seed = (seed * k + j) % m`), both
  // globals past the stack (folded into `far`): `seeded`, the entry `seed` and the one after it
  // `seedAfter`, `seedSteps` its steps; run on from the step where the budget holds them too.
  bool seeded;
  int32_t seed, seedAfter;
  uint32_t seedSteps;
  // Where the search is `seeded` and the entry after the seed's step is a STORES_CALL (`clear();`)
  // whose callee was found under the same stamp, its cells past the stack (folded into `far`):
  // `cleared`, the callee's place in VMCode::storeCalls `clearCall`, the call's return address
  // `clearReturn` and the steps of the call and of what it runs `clearSteps`; run on from the
  // seed's step where the budget holds them too and SP lies in the call's range.
  bool cleared;
  uint32_t clearCall;
  int32_t clearReturn;
  uint32_t clearSteps;
  // Where the call is `cleared` and the entry after it is an EQ_LADDER of the global the index
  // was stored into (`if (at == 0) ... else if (at == 1) ...`), and the values the index takes
  // (foundFirst to the bound less one) are VM_SEARCH_RUNGS or fewer: `rungs` of them, and for the
  // global holding each (read after the call's stores) what the ladder's rungs do: the entry the
  // ladder goes on at, its steps and the rungs' (the ladder's `steps` then), the last rung's
  // constant and whether it held. Run on from the call where the budget holds them too. 0 rungs:
  // not joined.
  uint32_t rungs;
  struct Rung {
    int32_t next;
    uint32_t steps;
    int32_t k, held;
  } rung[VM_SEARCH_RUNGS];
};

// The loop of a UNIT_LOOP entry: the condition's own kind, the entries of the body's first
// operation, of the G_STEP_PUSH and of the VALUE_CALL, the entry after the condition, the body's
// operations in VMCode::arithOps (their checks first, as ARITH_RUN's; -1 none) and their steps.
// The loop of an INDEX_SCAN entry: the step's entry and its steps (its condition's included);
// the element's size and constant; the comparison's index (6..11), what it compares with (how:
// 0 the constant, 0x200 a global, 0x400 a local; value: the constant or the variable's offset)
// and its value on which the entry goes on at the step (else at `hit`); the local, its step (1
// or -1), the condition's constant, its value on which it goes back and the local's values for
// which it does (uint32(v - lo) < count), and where it goes otherwise.
struct VMIndexScan {
  int32_t step;
  uint32_t stepSteps;
  int32_t m, k;
  uint32_t cmp, how;
  int32_t value;
  uint32_t goesOn;
  int32_t hit;
  int32_t local, delta, bound;
  uint32_t backOn;
  uint32_t lo;
  uint64_t count;
  int32_t exit;
};

// A GLOBAL_LOOP's body, each entry one op: what the entry does with its operands taken, its
// steps, and the op it goes on at (to[0], or for a comparison to[r], r its value; each the op's
// byte offset from the first op). An entry the loop does not run is an EXIT op (no steps) handing
// over to it. The entries the ops go on at lie further on in the code, but for the loop's step
// going back to the first op, which goes there through the PASS op (the last), where the next
// pass starts while the budget holds the steps of every op.
enum VMLoopOpKind : uint8_t {
  VM_LOOP_EXIT,
  VM_LOOP_ELEMENT,    // global h = the element at global g * k + x (G_INDEX_LOAD_GSTORE)
  VM_LOOP_K_CMP,      // global g against k (op: the comparison), the branch (G_K_CMP_JUMP, G_K_CMP_RUNGS)
  VM_LOOP_STEP_CMP,   // global h = global g + 1 (inc) or - 1, then global x against k (the same) and the branch
  VM_LOOP_STEP,       // global h = global g + 1 (inc) or - 1 (G_STEP)
  VM_LOOP_K_BINARY,   // global h = global g op k (op 0..13; G_K_BINARY_GSTORE)
  VM_LOOP_TWO_TERMS,  // global h = the G_K_G_K_GSTORE entry's value of globals g and x (k: its e[6].a)
  VM_LOOP_K_STORE,    // global h = k (a constant's push, then K_STORE_POP)
  VM_LOOP_PASS,
  VM_LOOP_G_CMP,      // global g against global x (op: the comparison), the branch (G_G_CMP_JUMP)
  // global g against global x plus k (plus add, which is k, or -k for SUB), the branch: G_G_PUSH,
  // K_BINARY of ADD or SUB and CMP_JUMP one after the other (`if (v < thr + 16)`)
  VM_LOOP_G_K_CMP,
  // An element of a matrix at globals (VMLoopElement, its place in VMCode::loopElements in g or
  // h) and its [LOAD] or [STORE][POP]: element h = element g (the first's sequence, [LOAD], the
  // second's, [STORE][POP]); element g against k (op: the comparison; [LOAD][const k][cmp]
  // [FJUMP|TJUMP]); global h = element g ([LOAD][const h][STORE][POP]); element h = k ([const k],
  // the element's sequence, [STORE][POP]).
  VM_LOOP_ELEMENT_COPY,
  VM_LOOP_ELEMENT_K_CMP,
  VM_LOOP_ELEMENT_GSTORE,
  VM_LOOP_K_ELEMENT,
};
// The address of a matrix's element as a GLOBAL_LOOP op works it out: global g * m + global h * n
// + k (wrapping), from [const g][LOAD], maybe [const j][ADD|SUB], [const m][MUL] (or a constant
// [const x] alone: g is then h and m 0), then the same of h with n, [ADD] and [const b][ADD]; the
// constants the sequence adds are in k. The sequence leaves the address on top, b below it and n
// under that.
struct VMLoopElement {
  int32_t g, m, h, n, k, b;
};
struct VMLoopOp {
  uint8_t kind = VM_LOOP_EXIT, op = 0, steps = 0, inc = 0;
  int32_t entry = 0;
  int32_t g = 0, k = 0, h = 0, x = 0;
  uint32_t lo = 0;  // a comparison holds for uint32(v - lo) < count
  int32_t to[2] = {0, 0};
  uint64_t count = 0;
  uint32_t seq = 0;  // bit r: to[r] is the op right after this one
  int32_t add = 0;   // G_K_CMP: what is added to global x
  // G_CMP, G_K_CMP: the comparison of a with b holds for uint64(a - b - from) < count, the
  // difference taken in 64 bits
  int64_t from = 0;
};
// The ops of a GLOBAL_LOOP at `at` in VMCode::loopOps, the host entry's first and PASS last; the
// greatest global they read or store (the least lies past the stack), and the steps of every op;
// the stack bytes below SP its ops write (12 or 16), and the steps of the first op past those of
// the host entry (an op of several entries).
struct VMGlobalLoop {
  uint32_t at, ops;
  uint32_t gmax;
  uint32_t passSteps;
  uint32_t room = 12, extra = 0;
};
// The most ops a GLOBAL_LOOP's body takes.
constexpr unsigned VM_LOOP_OPS_MAX = 40;

struct VMUnitLoop {
  uint32_t cond;
  int32_t body, step, call, fall;
  int32_t arith;
  uint32_t arithSteps;
  // 1 where the body's operations are PUSH_LK, TOP_L and K_STORE (one statement of a local and
  // two constants, as a hash's `h = (h * 31 + c) & 16777215`): worked out by the loop itself.
  uint32_t threeOps;
  // What the loop's run works out from the decoded code alone, kept by its first run while the
  // call keeps its callee under the table's stamp `keptStamp` by the count byte `keptCount`
  // (keptStamp 0: nothing kept). The checks on SP and FP: SP from spLo to spHi, FP from fpLo to
  // fpHi and FP + lmin at or above SP; every global read or stepped from gLo to gHi. A body of
  // three operations (threeOps) runs as one where SP is at or above arithSp and its locals'
  // offsets from arithLo to arithHi lie from SP to the stack's last cell (else as the run's
  // entries). `frame`: the call's frame bytes. The condition's two tests of locals (twoLocals):
  // at0 and at1 against lo0/count0 and lo1/count1, k its last constant, ors and sense. The body's
  // operations: local s3 = ((local c1 op1 k1) op2 local c2) op3 k3, productSumMask where that is
  // (c1 * k1 + c2) & k3. The global stepped g (up: by 1, else by -1); the callee's unit of the
  // cell (x / div * times + add) shifted by (y % mod * mul) and masked by mask, x and y at frame
  // offset vx and vy of the callee (xGlobal, yGlobal: at those globals; xStepped: x is the global
  // stepped, as pushed); the call's return address `back` and the local the value is stored into;
  // the steps of the condition and of a pass after it.
  int32_t keptStamp = 0;
  uint32_t keptCount = 0;
  int64_t spLo = 0, spHi = 0, fpLo = 0, fpHi = 0;
  int64_t lmin = 0;
  uint32_t gLo = 0, gHi = 0;
  int64_t arithSp = 0, arithLo = 0, arithHi = 0;
  int32_t frame = 0;
  bool twoLocals = false, productSumMask = false, up = false, xGlobal = false, yGlobal = false, xStepped = false;
  int32_t at0 = 0, at1 = 0, k = 0;
  uint32_t lo0 = 0, lo1 = 0, ors = 0, sense = 0;
  uint64_t count0 = 0, count1 = 0;
  int32_t c1 = 0, k1 = 0, c2 = 0, k3 = 0, s3 = 0, op1 = 0, op2 = 0, op3 = 0;
  int32_t g = 0;
  int32_t vx = 0, vy = 0, div = 1, times = 0, add = 0, mod = 1, mul = 0, mask = 0;
  int32_t back = 0, store = 0;
  uint32_t condSteps = 0;
  uint64_t pass = 0;
};

// An element of a global matrix at two locals, as the entries of L_L_INDEX2 and L_K_INDEX2 find
// it: the address local c * m + local d * n + k, and the cells the address's computation leaves
// below it (b, then n under it).
struct VMIndex2 {
  int32_t c, m, d, n, k, b;
};
// The sequence of an INDEX2_SUM_KEEP entry: its four elements (the two summed, the one compared,
// the one stored into), the locals (the sum's, the one compared, the one stored), the comparison
// (6..11) and the value of it on which the branch jumps (1 for TJUMP), the least and greatest
// frame offset of all its locals, and its entries: the comparison's K_LOADFP, the store's
// K_LOADFP, the branch's target and the entry after the store, with the steps of the comparison
// (its K_LOADFP on) and of the store (its K_LOADFP on). Where the sequence is the body of a loop
// whose step (L_STEP_CMP_JUMP, `step`, -1 none) follows it and whose condition goes back to the
// sequence's entry: the step's locals (`counter` read, `stepped` written, by `delta`), its
// condition (the local `tested` by `loopCmp` against `bound`, the value `back` of it that goes
// back), the entry the loop leaves at, and the step's steps; the locals' offsets count in lo and hi.
struct VMSumKeep {
  VMIndex2 element[4];
  int32_t sum, compared, stored;
  uint32_t cmp, jumpsOn;
  int32_t lo, hi;
  int32_t compare, store, skip, after;
  uint32_t compareSteps, storeSteps;
  int32_t step = -1, counter = 0, stepped = 0, delta = 0, tested = 0, bound = 0;
  uint32_t loopCmp = 0, back = 0;
  int32_t exit = 0;
  uint32_t stepSteps = 0;
};

// The sequence of an ELEMENT_PICK entry: its elements (the two compared, the arm's where the
// branch falls through and where it jumps, and the one stored into), the comparison (6..11) and
// the value of it on which the branch jumps (1 for TJUMP), the least and greatest frame offset
// of the elements' locals, each arm's entry and steps (a folded JUMP included), the store's entry
// (both arms go on at it), its steps and the entry after it. Where all five elements are at the
// same locals and sizes (c, m, d, n), as the neighbours of one element are, `near` is 1 and their
// addresses lie between local c * m + local d * n + `least` and `span` bytes past it (their k the
// least and greatest of the five, wrapping, less than 2^20 apart).
struct VMElementPick {
  VMIndex2 element[5];
  uint32_t cmp, jumpsOn;
  uint32_t near, least, span;
  int32_t lo, hi;
  int32_t arm[2];
  uint32_t armSteps[2];
  uint32_t storeSteps;
  int32_t after;
};

// The operations of an ARITH_RUN, each what one of its entries does (its cells below SP
// written as that entry writes them). The kinds that take an operation come one per operation,
// in the order of VMCode_binaryIndex: a = local c, b = local d or k, r = a op b, top the cell
// at SP.
enum VMArithCode : uint16_t {
  VM_ARITH_PUSH_LK = 0,                     // L_K_BINARY: push r
  VM_ARITH_PUSH_LL = VM_ARITH_PUSH_LK + 14,  // L_L_BINARY: push r
  VM_ARITH_TOP_K = VM_ARITH_PUSH_LL + 14,    // K_BINARY: top = top op k
  VM_ARITH_TOP_L = VM_ARITH_TOP_K + 14,      // L_BINARY: top = top op local c
  VM_ARITH_TOP_LK = VM_ARITH_TOP_L + 14,     // L_K_BINARY2: top = top op (a op1 k)
  VM_ARITH_TOP_LL = VM_ARITH_TOP_LK + 14,    // L_L_BINARY2: top = top op (a op1 b)
  VM_ARITH_K_STORE = VM_ARITH_TOP_LL + 14,   // K_BINARY_STORE: local s = top op k, popped
  VM_ARITH_BIN_STORE = VM_ARITH_K_STORE + 14,  // BINARY_STORE: local s = the cell below op top, both popped
  VM_ARITH_LK_STORE = VM_ARITH_BIN_STORE + 14,  // L_K_STORE: local s = a op k
  VM_ARITH_LL_STORE = VM_ARITH_LK_STORE + 14,   // L_L_STORE: local s = a op b
  VM_ARITH_PUSH_L = VM_ARITH_LL_STORE + 14,     // K_LOADFP: push local c
  VM_ARITH_TOP_DIV,                             // K_DIVMOD: top = top / k (k neither 0 nor -1)
  VM_ARITH_TOP_MOD,                             //           top = top % k
  VM_ARITH_STORE,                               // K_STOREFP_POP: local s = top, popped
  VM_ARITH_INDEX_LSTORE,  // L_INDEX_LOAD_LSTORE, the run's first: local s = the element at local c * k + x
  VM_ARITH_COPY,          // L_COPY: local s = local c
  // A plain operation on the two top cells (its opcode's entry, proven or not: the run counts the
  // cells): top = the cell below op top, popped; one per operation.
  VM_ARITH_TOP2,
  VM_ARITH_TOP2_DIV = VM_ARITH_TOP2 + 14,  // DIV: top = the cell below / top, popped (x: its IP)
  VM_ARITH_TOP2_MOD,                       // MOD: top = the cell below % top, popped (x: its IP)
  // The run's last, one per comparison (its index less 6), the END after it holding where the
  // branch goes: L_L_CMP_JUMP, local c against local k, and L_K_CMP_JUMP, local c against the
  // constant k, and the branch.
  VM_ARITH_LL_CMP_JUMP,
  VM_ARITH_LK_CMP_JUMP = VM_ARITH_LL_CMP_JUMP + 6,
  // K_CMP_JUMP, the run's last, one per comparison (its index less 6): the top (a value the run
  // worked out) against the constant k, popped, and the branch (`if ((a + b) % 5 == 0)`); the
  // END after it holds where the branch goes.
  VM_ARITH_K_CMP_JUMP = VM_ARITH_LK_CMP_JUMP + 6,
  // L_STEP_CMP_JUMP, the run's last, one per comparison (its index less 6): local s = local c
  // plus or minus one (op1: INC or DEC), then local k against the constant x and the branch (the
  // END after it holds where the branch goes)
  VM_ARITH_STEP_CMP = VM_ARITH_K_CMP_JUMP + 6,
  VM_ARITH_END = VM_ARITH_STEP_CMP + 6,         // the run's end
  VM_ARITH_CODES,
  // A loop's first operation (never run as an operation) where its operations hash a text kept
  // two units to a cell, a cell a pass (`c = a[i]; h = (h * 31 + (c & 65535)) * 31 + (c >> 16);`
  // then the loop's step and condition): INDEX_LSTORE, PUSH_LK (MUL), TOP_LK (ADD of an AND),
  // TOP_K (MUL), TOP_LK (ADD of an RSHIFT), STORE and STEP_CMP, of any locals, constants and
  // comparison. Its passes then run without an operation's dispatch (HashPassesEach).
  VM_ARITH_HASH_LOOP = VM_ARITH_CODES,
  // HASH_LOOP whose locals are three, no two sharing a byte: the index (the element's, which
  // the step steps and the condition tests), the element's and the hash's; its passes then keep
  // them in registers (HashPassesHeld). Its END holds in x and s the values of the index on which
  // the branch goes back to the loop's entry, as uint32(index - x) <= uint32(s).
  VM_ARITH_HASH_HELD,
};
// The first operation of a run holds its checks instead: op1 the stack bytes below SP its pushes
// write, c and k the least and greatest frame offsets of the locals it reads and stores into, s
// the run's entry and x its steps (a loop going back to that entry runs on in the run); its code
// is VM_ARITH_HASH_LOOP or HASH_HELD for a loop of that shape, else VM_ARITH_END. Its
// END holds in c the entry the run goes on at; after a STEP_CMP, in c the entry its branch lands
// on, in k the one after the branch, and in op1 whether the branch is a TJUMP.
struct VMArithOp {
  uint16_t code = VM_ARITH_END;
  uint16_t op1 = 0;  // TOP_LK, TOP_LL: the inner operation's index
  int32_t c = 0, k = 0, s = 0;  // k: the constant, or local d's frame offset
  int32_t x = 0;
};

// The terms of a TERMS_JUMP condition, as the cells each leaves at P - 4 (its value) and P - 8
// (P the stack's top where the term starts):
enum VMTermShape : uint8_t {
  VM_TERM_L_L,     // [const c][LOAD_FP][const d][LOAD_FP][cmp]          c cmp d; local d below
  VM_TERM_E_L,     // [const c][LOAD_FP][const m][MUL][const k][ADD][LOAD][const d][LOAD_FP][cmp]
                   //   the element at c * m + k cmp d; local d below
  VM_TERM_LL_K,    // [const c][LOAD_FP][const d][LOAD_FP][op][const k][cmp]   (c op d) cmp k; k below
  VM_TERM_L_K,     // [const c][LOAD_FP][const k][cmp]                  c cmp k; k below
  VM_TERM_E_K,     // [const c][LOAD_FP][const m][MUL][const k][ADD][LOAD][const x][cmp]
                   //   the element at c * m + k cmp x; x below
  // An element (or a field of one) at an index worked out from a local: the index local c,
  // maybe plus local e ([const e][LOAD_FP][ADD]), maybe plus or minus a constant j ([const j]
  // [ADD|SUB]), then [const m][MUL], maybe [const f][ADD], and [const b][ADD][LOAD]: the
  // element at (c + e + j) * m + k, k = f + b (the sums wrap as the instructions do).
  VM_TERM_X_L,     // that element, then [const d][LOAD_FP][cmp]    element cmp d; local d below
  VM_TERM_X_K,     // that element, then [const x][cmp]             element cmp x; x below
  // [const c][LOAD_FP], then such an element at the index local d (maybe plus e and j), then
  // [const y][ADD|SUB][cmp]: c cmp (element + x), x = y or -y; element + x below, and y under
  // it (`i < count[t] - 1`). Only as a condition's first term: every term after it writes
  // those two cells again.
  VM_TERM_L_EK,
};
struct VMTerm {
  uint8_t shape;   // VMTermShape
  uint8_t cmp;     // the comparison's index (6..11)
  uint8_t op;      // VM_TERM_LL_K: the operation's index (0..5, 12, 13)
  uint8_t holds;   // the comparison as the outcomes it holds for: bit 0 less, 1 equal, 2 greater
  int32_t c, d;    // frame offsets (d unused by L_K and E_K)
  int32_t m, k;    // the element's size (E_L, E_K); the constant (E_L, E_K: the element's offset)
  int32_t x;       // VM_TERM_E_K, X_K: the constant compared with; L_EK: the constant added
  // X_L, X_K, L_EK: the second index local's frame offset and 1, or c and 0 where there is none;
  // the constant added to the index.
  int32_t e = 0, eTimes = 0, j = 0;
};
// The most terms a TERMS_JUMP condition holds.
constexpr unsigned VM_TERMS_MAX = 4;
// A TERMS_JUMP condition: its terms, the least and greatest frame offset of its locals (and of
// the step's), the value of the joined terms on which the branch jumps (1 for TJUMP), and the
// loop where the branch goes to an L_STEP coming back: the step's entry (-1 none), the local it
// reads and the one it writes, by delta, and its steps.
struct VMTermCond {
  uint32_t terms;
  VMTerm term[VM_TERMS_MAX];
  int32_t lo, hi;
  uint32_t jumpsOn;
  int32_t step = -1, counter = 0, stepped = 0, delta = 0;
  uint32_t stepSteps = 0;
};

// A FLAG_TREE_JUMP condition of n terms (up to VM_FLAG_TREE_TERMS), worked out from their
// truth values: bit j of an index holds where term j's value is not 0 (a comparison's, a
// negation's: its range holding the global's value v, uint32(v - lo) < count; a flag's, v not
// 0), and a value joined from them is bit `index` of its truth table. The cells below SP the
// condition leaves (cell p at SP - 4 (p + 1)) each hold what wrote it last: a term's value as it
// left it (a flag's v as loaded), a comparison's constant, or a value joined.
constexpr unsigned VM_FLAG_TREE_TERMS = 6;
struct VMFlagTerm {
  int32_t at;  // the global
  uint32_t lo;
  uint64_t count;
};
// The cells by index, a row of VM_FLAG_TREE_ROW values for each in VMCode::flagImages, in the
// order of their addresses (the lowest, cell cells - 1, first): a constant's and a value joined
// are in it, a flag's value as loaded (raw) is written over it.
constexpr unsigned VM_FLAG_TREE_ROW = 8;
struct VMFlagTree {
  uint32_t terms, cells;  // cells: 2 to VM_FLAG_TREE_TERMS + 1
  uint32_t gmin, gmax;    // the least and greatest global the terms read
  uint64_t reach;         // how far past the stack they reach, as a FLAG_COND_JUMP's VMCond::reach
  uint64_t jumps;         // the truth table of the branch being taken
  uint32_t image;         // the first row's place in VMCode::flagImages
  uint32_t raws;          // the cells that hold a flag's value as loaded: cell rawCell[r] term rawTerm[r]'s
  uint8_t rawCell[VM_FLAG_TREE_TERMS + 1], rawTerm[VM_FLAG_TREE_TERMS + 1];
  VMFlagTerm term[VM_FLAG_TREE_TERMS];
};

// A TERMS_TREE_JUMP condition of up to VM_TERMS_TREE_TERMS terms, worked out as FLAG_TREE_JUMP's
// is: bit j of an index holds where term j holds, and each value joined from them is bit `index`
// of its truth table. The cells below SP it leaves (cell p at SP - 4 (p + 1)) each hold what
// wrote it last: a term's value or a value joined (in the row of the index, VM_FLAG_TREE_ROW
// cells for each index in VMCode::flagImages, in the order of their addresses, as a
// FLAG_TREE_JUMP's), or the cell a term leaves under its value (as TERMS_JUMP writes it: a local,
// or the constant, which the terms hold in x for every shape), written over the row. The terms'
// locals lie at lo .. hi from FP.
constexpr unsigned VM_TERMS_TREE_TERMS = 6;
struct VMTermTree {
  uint32_t terms, cells;  // cells: 3 to VM_TERMS_TREE_TERMS + 1
  int32_t lo, hi;
  uint64_t jumps;         // the truth table of the branch being taken
  uint32_t image;         // the first row's place in VMCode::flagImages
  uint32_t unders;        // the cells a term leaves under its value: cell underCell[u] term underTerm[u]'s
  uint8_t underCell[VM_TERMS_TREE_TERMS + 1], underTerm[VM_TERMS_TREE_TERMS + 1];
  VMTerm term[VM_TERMS_TREE_TERMS];
};

// The most rungs a ladder holds.
constexpr unsigned VM_LADDER_MAX = 32;

// The most arguments a NATIVE_CALL entry's native takes.
constexpr unsigned VM_NATIVE_CELLS = 8;

// The loop of a PROBE_LOOP entry: the condition's own kind, its local (frame offset), comparison
// (6..11), constant and the value of it on which it goes on at the body (else at `exit`); the
// index local; the row's test (the field at index * testM + testAt against testK by testCmp, going
// on at the words where it is testOn); the words (row index * m + row, key at `key`, both span + 4
// bytes; differs: inequalities joined by a logical or; kLast the constant the chain leaves at its
// deepest cell) and the value of the join that goes on at the step; the step (index = (index op
// k1) op2 k2, VMCode_binaryIndex's); the hits (an L_COPY of the index into found: its steps; -1
// where the hit is another entry); and the steps of a miss's pass and of each hit's, each up to
// the condition's again (its steps included).
struct VMProbeLoop {
  uint32_t kind;
  int32_t found;
  uint32_t cmp;
  int32_t k;
  uint32_t goesOn;
  int32_t body, exit;
  int32_t index;
  int32_t testM, testAt;
  uint32_t testCmp;
  int32_t testK;
  uint32_t testOn;
  int32_t m;
  uint32_t row, key, span;
  int32_t differs, kLast;
  uint32_t missOn;
  uint32_t op1, op2;
  int32_t k1, k2;
  int32_t hitTest, hitWords;
  uint64_t missSteps, hitTestSteps, hitWordsSteps;
  // The condition and the row's test as the values for which they hold, uint32(v - lo) < count;
  // and whether the step is (index + k1) & k2.
  uint32_t condLo, testLo;
  uint64_t condCount, testCount;
  bool addAnd;
};

struct VMCode {
  const uint8_t* code = nullptr;  // the program's code, as decoded
  uint32_t codeSize = 0;
  std::vector<VMInstr> ops;       // entry 0: the offset just past the code
  std::vector<int32_t> at;        // entry of each byte offset 0..codeSize, -1 not decoded yet
  std::vector<VMChainLink> chains;  // the comparisons of CMP_CHAIN entries, one after the other
  std::vector<VMCond> conds;        // the conditions of COND_JUMP entries
  std::vector<VMStoreRun> storeRuns;  // the runs of K_K_K_STORE_RUN entries
  std::vector<int32_t> stored;        // their cells and values
  std::vector<VMLadder> ladders;      // the ladders of EQ_LADDER entries
  std::vector<VMLadderRung> rungs;    // their rungs
  std::vector<VMScan> scans;          // the loops of WORDS_SCAN entries
  std::vector<VMStoresCall> storeCalls;  // the callees of STORES_CALL entries
  std::vector<VMValueCall> valueCalls;   // the callees of VALUE_CALL entries
  std::vector<VMSearchCall> searchCalls;  // the callees of SEARCH_CALL entries
  std::vector<VMSumKeep> sumKeeps;       // the sequences of INDEX2_SUM_KEEP entries
  std::vector<VMArithOp> arithOps;       // the operations of ARITH_RUN entries, each run's after its checks
  std::vector<VMTermCond> termConds;     // the conditions of TERMS_JUMP entries
  std::vector<VMFlagTree> flagTrees;     // the conditions of FLAG_TREE_JUMP entries
  std::vector<int32_t> flagImages;       // their cells by index, and those of TERMS_TREE_JUMP's
  std::vector<VMTermTree> termTrees;     // the conditions of TERMS_TREE_JUMP entries
  std::vector<VMUnitLoop> unitLoops;     // the loops of UNIT_LOOP entries
  std::vector<VMIndexScan> indexScans;   // the loops of INDEX_SCAN entries
  std::vector<VMGlobalLoop> globalLoops;  // the loops of GLOBAL_LOOP entries
  std::vector<VMLoopOp> loopOps;          // their ops
  std::vector<VMProbeLoop> probeLoops;    // the loops of PROBE_LOOP entries
  std::vector<VMLoopElement> loopElements;  // the elements their ops read and store
  VMKeptReturn returns[VM_KEPT_RETURNS];  // returns kept by their return address
  std::vector<VMElementPick> elementPicks;  // the sequences of ELEMENT_PICK entries
};

// The largest code that is decoded (the compiler makes at most 12 MB); larger code runs as
// bytes. The decoded form takes 4 bytes per code byte for the offset index and 36 bytes per
// decoded instruction.
constexpr uint32_t VM_DECODE_MAX_CODE = 1u << 24;

// Decodes code from the given starts (labels; offsets outside the code are ignored) and the
// script functions (code offset by function index, -1 for a native), and the return points of
// the calls it finds where the callee's returns show them. Null for code of more than
// VM_DECODE_MAX_CODE bytes.
VMCode* VMCode_Build(const uint8_t* code, uint32_t codeSize, const std::vector<uint32_t>& starts,
                     const std::vector<int64_t>& functions = {});
void VMCode_Free(VMCode* code);
// The entry of an IP, decoding it (and what it reaches) when first entered; -1 outside the
// code. Entries may move: pointers into `ops` are stale after a call that decoded.
int32_t VMCode_Enter(VMCode* code, uint32_t ip);
// The condition of the loop a VALUE_CALL entry (at `site`, its callee just found) ends the body
// of, made a UNIT_LOOP entry where the loop is of that shape.
void VMCode_FuseUnitLoop(VMCode* code, size_t site);
