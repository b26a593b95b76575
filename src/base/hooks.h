// The calling side of the hook convention: a lower group that must reach up declares
//
//   struct XHooks { R (*slot)(void* user, args...); ...; void* user; };
//   void X_setHooks(const XHooks* hooks);  // copied; null empties every slot
//
// and calls a slot through Hook_call, which passes the table's user pointer first and gives
// the slot's neutral answer (a zero value of its result, or the fallback of Hook_callOr) when
// the slot is empty. See ARCHITECTURE.md.
#pragma once
#include <type_traits>
#include <utility>

template <typename H, typename R, typename... P, typename... A>
R Hook_call(const H& hooks, R (*H::*slot)(void*, P...), A&&... args) {
  if (!(hooks.*slot)) return R();
  return (hooks.*slot)(hooks.user, std::forward<A>(args)...);
}

template <typename H, typename R, typename... P, typename... A>
R Hook_callOr(const H& hooks, std::type_identity_t<R> fallback, R (*H::*slot)(void*, P...),
               A&&... args) {
  if (!(hooks.*slot)) return fallback;
  return (hooks.*slot)(hooks.user, std::forward<A>(args)...);
}
