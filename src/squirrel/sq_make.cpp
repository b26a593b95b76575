// What declarations and calls make: closures (with their captured cells and default values),
// classes (with their members and attributes), and the frame of a call that is not plain (its
// default arguments, the array of its extra arguments, the cells of its captured parameters).
#include "squirrel/sq_coro.h"
#include "squirrel/sq_vm.h"

namespace sqi {

namespace {
inline void Eval(SQVM* v, Frame& f, const Node* n, Value& out) { n->ev(v, f, n, out); }

// The cell of a captured local, made on demand when the slot holds a plain value.
Value CellOf(SQVM* v, Value& slot) {
  // A slot that already holds a cell gives that same cell, so closures that capture one local
  // share one variable.
  if (slot._type == OT_OUTER) return slot;
  Outer* o = new Outer(v->ss.get());
  o->v = std::move(slot);
  // The slot keeps a reference to the cell that now holds its old value, so the next capture takes
  // the early return above.
  slot = Value(o);
  return slot;
}

}  // namespace

void MakeClosure(SQVM* v, Frame& f, const Node* n, Value& out) {
  FuncProto* p = n->proto;
  Closure* c = new Closure(v->ss.get());
  // Holds the closure while its defaults are evaluated, as that can run script code.
  Value cv(c);
  c->proto = std::shared_ptr<FuncProto>(f.cl->proto, p);  // shares the arena
  c->outers.reserve(p->outers.size());
  for (const OuterDesc& d : p->outers) {
    if (d.fromLocal) c->outers.push_back(CellOf(v, f.L[d.index]));
    else c->outers.push_back(f.cl->outers[d.index]);
  }
  // Defaults are evaluated once, in the declaring frame, when the closure is made. Calls that lack
  // arguments then get these stored values.
  for (Node* d : n->list) {
    Value dv;
    Eval(v, f, d, dv);
    c->defaults.push_back(std::move(dv));
  }
  out = std::move(cv);
}

void MakeClass(SQVM* v, Frame& f, const Node* n, Value& out) {
  Value basev, attrs;
  if (n->x) {
    Eval(v, f, n->x, basev);
    if (basev._type != OT_CLASS) RaiseMsg(v, u"trying to inherit from a %s", typeName(basev._type));
  }
  if (n->y) Eval(v, f, n->y, attrs);
  Value cv = NewClass(v, basev._type == OT_CLASS ? cls(basev) : nullptr);
  Class* c = cls(cv);
  c->attributes = attrs;
  // The base's hook sees the new class with its inherited members only, because the body's own
  // members are added after it.
  if (basev._type == OT_CLASS && !cls(basev)->metamethods[MT_INHERITED].isNull()) {
    Value r;
    CallMeta(v, cls(basev)->metamethods[MT_INHERITED], cv, &attrs, 1, r);
  }
  for (size_t i = 0; i < n->list.size(); i++) {
    Value key, val, mattrs;
    Eval(v, f, n->list[i], key);
    Eval(v, f, n->list2[i], val);
    if (n->list3[i]) Eval(v, f, n->list3[i], mattrs);
    bool isStatic = n->flags[i] != 0;
    if (key.isNull()) RaiseMsg(v, u"null cannot be used as index");
    // Looked up again for each member: a _newmember function declared in this body goes through
    // newSlot into metamethods, and the members after it are handed to it instead of being stored.
    if (!c->metamethods[MT_NEWMEMBER].isNull()) {
      Value args[4] = {key, val, mattrs, Value::Bool(isStatic)};
      Value r;
      CallMeta(v, c->metamethods[MT_NEWMEMBER], cv, args, 4, r);
      continue;
    }
    c->newSlot(key, val, isStatic);
    if (!mattrs.isNull()) {
      // A function stored as a metamethod is not in members, so the look-up can fail. Otherwise
      // the low bit of the entry picks the list and the rest is the index.
      if (Table::Node* m = c->members->find(key)) {
        SQInteger e = m->val.i();
        if (e & 1) c->defaultValues[e >> 1].attrs = mattrs;
        else c->methods[e >> 1].attrs = mattrs;
      }
    }
  }
  out = std::move(cv);
}

Value NewClass(SQVM* v, Class* b) {
  Class* c = new Class(v->ss.get());
  Value cv(c);
  if (b) {
    c->base = b;
    b->addRef();
    // The entries are indexes into defaultValues and methods, and stay right because both lists
    // are copied whole in the same order. Removed nodes have a null key and are skipped.
    for (auto& node : b->members->nodes)
      if (node.key._type != OT_NULL) c->members->set(node.key, node.val);
    c->defaultValues = b->defaultValues;
    c->methods = b->methods;
    for (int i = 0; i < MT_LAST; i++) c->metamethods[i] = b->metamethods[i];
    c->constructor = b->constructor;
    c->hook = b->hook;
    c->udsize = b->udsize;
  }
  return cv;
}

bool PrepareArgs(SQVM* v, Closure* c, uint32_t base, int nargs, Value& out, bool asBody) {
  FuncProto* p = c->proto.get();
  int np = p->nparams;
  if (p->varargs) {
    if (nargs < np) RaiseMsg(v, u"wrong number of parameters");
  } else {
    if (nargs > np || nargs < np - p->ndefaults) RaiseMsg(v, u"wrong number of parameters");
    // Defaults belong to the last ndefaults parameters. With np 4, ndefaults 2 and nargs 3, only i
    // = 3 runs and pushes defaults[1]; with nargs 2, defaults[0] and defaults[1] are pushed.
    for (int i = nargs; i < np; i++) Push(v, c->defaults[i - (np - p->ndefaults)]);
  }
  // Calling a generator function only makes the generator in out, and false tells the caller that
  // there is no body to run now.
  if (p->generator && !asBody) {
    MakeGenerator(v, c, base, nargs, out);
    return false;
  }
  return true;
}

void PrepareFrame(SQVM* v, Closure* c, uint32_t base, int nargs) {
  FuncProto* p = c->proto.get();
  int np = p->nparams;
  if (p->varargs) {
    Array* a = new Array(v->ss.get());
    Value av(a);
    // With no extra arguments the array is still made, empty. The values are moved out before
    // PopTo drops their slots.
    for (int i = np; i < nargs; i++) a->v.push_back(std::move(v->stk[base + i]));
    PopTo(v, base + np);
    v->stk[base + np] = std::move(av);
    if (v->top < base + np + 1) v->top = base + np + 1;
  }
  // Captured parameters get their cells up front, each taking over the argument's value, so the
  // slot holds an OT_OUTER as CellOf would leave it.
  for (int32_t s : p->cellParams) {
    Outer* o = new Outer(v->ss.get());
    o->v = std::move(v->stk[base + s]);
    v->stk[base + s] = Value(o);
  }
}

}  // namespace sqi
