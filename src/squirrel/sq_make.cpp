// What function and class declarations make: closures (with their captured cells and default
// values) and classes (with their members and attributes).
#include "squirrel/sq_vm.h"

namespace sqi {

namespace {
inline void Eval(SQVM* v, Frame& f, const Node* n, Value& out) { n->ev(v, f, n, out); }

// The cell of a captured local, made on demand when the slot holds a plain value.
Value CellOf(SQVM* v, Value& slot) {
  if (slot._type == OT_OUTER) return slot;
  Outer* o = new Outer(v->ss.get());
  o->v = std::move(slot);
  slot = Value(o);
  return slot;
}

}  // namespace

void MakeClosure(SQVM* v, Frame& f, const Node* n, Value& out) {
  FuncProto* p = n->proto;
  Closure* c = new Closure(v->ss.get());
  Value cv(c);
  c->proto = std::shared_ptr<FuncProto>(f.cl->proto, p);  // shares the arena
  c->outers.reserve(p->outers.size());
  for (const OuterDesc& d : p->outers) {
    if (d.fromLocal) c->outers.push_back(CellOf(v, f.L[d.index]));
    else c->outers.push_back(f.cl->outers[d.index]);
  }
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
    if (!c->metamethods[MT_NEWMEMBER].isNull()) {
      Value args[4] = {key, val, mattrs, Value::Bool(isStatic)};
      Value r;
      CallMeta(v, c->metamethods[MT_NEWMEMBER], cv, args, 4, r);
      continue;
    }
    c->newSlot(key, val, isStatic);
    if (!mattrs.isNull()) {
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

}  // namespace sqi
