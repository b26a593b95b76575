// Document scripts: an SVG document with an m:script element gets its own script machine with
// the standard blob, system, math and string libraries, the io library (sq_io.h) and five
// engine bindings: the classes SVGDocument and SVGElement (registry slots, reached through the
// root slot "document" and the methods that return elements), Date, and the function tables
// Tweener and VarneSystem (root slots). The script body runs once when the document is set on
// its layer; then the layer calls the globals "onStart" and "onUpdate", and widgets call
// handlers by element id: the root slot named by the element's id, and in it the function named
// by the event, called with that slot as this.
//
// Lifetime and safety:
//  - A machine lives from SqBind_Setup (the render tree meets the m:script) to SqBind_closeVM
//    (the document is unloaded). A close reached from inside one of its own calls (a handler
//    that unloads its document) is finished when that call unwinds; meanwhile the bindings do
//    nothing.
//  - Machines run on the main thread under the interpreter's operation budget and memory cap:
//    a runaway handler ends with an error in the debug log and frames go on.
//  - An SVGElement instance holds a checked link to its element: when the element's render node
//    is freed (the element rebuilt or deleted, its document unloaded or an included document
//    replaced) the link goes dead and the instance acts as one without a render node.
//  - Script functions held by tweens and the listeners of addEventListener belong to their
//    machine: its close releases them, and a tween that ends later calls nothing. Elements made
//    by createElement and never inserted are freed with their machine.
//
// Script output (print, error, stdout, stderr), runtime and compile errors and the diagnostic
// lines go to the debug log.
#pragma once
#include <cstdint>

#include "squirrel/squirrel.h"

struct ScriptFunction;
struct ScriptFunctionHooks;
struct SVGLayerState;
struct XmlDocument;
struct XmlNode;

// Type tags of the bound classes.
inline constexpr uintptr_t kSqTagSVGDocument = 0x8000001;
inline constexpr uintptr_t kSqTagSVGElement = 0x8000002;
inline constexpr uintptr_t kSqTagDate = 0x7000001;

// --- Machines -------------------------------------------------------------------------------------

// Creates the state's machine when it has none: error handlers, the libraries and the five
// bindings (a second set-up of the same machine adds nothing); SVGLayerState_setScript.
void SqBind_Setup(SVGLayerState* state);
// Compiles the script at path (SqIO_LoadFile), leaving the body for SqBind_MakeDocument; a
// failure logs "script load error: PATH". False without a machine or on failure.
bool SqBind_LoadScript(SVGLayerState* state, const char16_t* path);
// The root slot "document" (an SVGDocument of the state's document), "make document", then the
// loaded body runs once with the root table as this; the stack is dumped to the log.
void SqBind_MakeDocument(SVGLayerState* state);
// Calls the root slot of that name, when there is one, with the root table as this.
void SqBind_callGlobal(SVGLayerState* state, const char16_t* name);
// Whether the machine has a root slot of that name (true as well when its root table has a
// delegate, which may answer it).
bool SqBind_hasGlobal(SVGLayerState* state, const char16_t* name);
// The same on a screen's request, logged, with the stack and the script's call stack.
void svgScript_callFunction(SVGLayerState* state, const char16_t* name);
// A widget event of an element: the handler found by the element's id in the machine of the
// element's document, when both slots exist.
void SqBind_dispatchEvent(XmlNode* element, const char16_t* event);
// Closes the state's machine (see above) and records none in the state.
void SqBind_closeVM(SVGLayerState* state);
// The machine of a state (null without one); for tests and tools.
HSQUIRRELVM SqBind_machine(SVGLayerState* state);

// --- Script functions (the tweener's callbacks) ---------------------------------------------------

// A new script function holding the object at idx of the machine (one reference, taken with
// sq_addref), counted among the machine's functions; null for a machine without bindings.
ScriptFunction* SqBind_newFunction(HSQUIRRELVM v, SQInteger idx);
// The hooks of anim/value.h: release the held object, call a closure with the root table as
// this (and the elements of a held array after it). Functions of a closed machine do nothing.
void SqBind_fillScriptFunctionHooks(ScriptFunctionHooks* hooks);
void SqBind_callClosure(ScriptFunction* closure);
void SqBind_callClosureWithArgs(ScriptFunction* closure, ScriptFunction* args);

// --- Elements --------------------------------------------------------------------------------------

// Pushes a new SVGElement instance for the element (null pushes null).
void SqBind_pushElement(HSQUIRRELVM v, XmlNode* element);
// The render node of an element is being freed: every instance linked to it goes dead.
void SqBind_elementFreed(XmlNode* element);

// --- Helpers -----------------------------------------------------------------------------------------

// Integer converted, float as is, other types through sq_objtofloat.
float SqBind_getFloat(HSQUIRRELVM v, SQInteger idx);
// Integer as is, float truncated (saturating), other types through sq_objtofloat truncated.
int32_t SqBind_getInt(HSQUIRRELVM v, SQInteger idx);
// "> stack N", one line per slot " i/-j) TYPE", " top: N" and the last error when it is text.
void SqBind_DumpStack(HSQUIRRELVM v);
// The machine's print and error function: formats (no length limit) and logs the text whole
// ('%' in the result is not read again).
void SqBind_printError(HSQUIRRELVM v, const SQChar* format, ...);
// "SOURCE(LINE):DESCRIPTION".
void SqBind_compileError(HSQUIRRELVM v, const SQChar* description, const SQChar* source, SQInteger line,
                         SQInteger column);
