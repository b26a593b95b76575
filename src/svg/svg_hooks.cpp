/*
 * Holds one hook table shared by the whole program.
 */
#include "svg/svg_hooks.h"

namespace {

struct HookState {
  SvgHooks hooks{};
};

HookState& hookState() {
  static HookState state;
  return state;
}

}  // namespace

// Copies the table; null resets every hook.
void Svg_setHooks(const SvgHooks* hooks) { hookState().hooks = hooks ? *hooks : SvgHooks{}; }

const SvgHooks& Svg_hooks() { return hookState().hooks; }
