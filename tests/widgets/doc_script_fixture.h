// Document scripts on a shown document: the widget fixture with an "SVG" layer on the back-buffer
// camera, the tag parser behind createElement, the tweens' script callbacks, and helpers that
// write a document with its script, run script code in its machine and read the answer.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "adv/tag/tag_parser.h"
#include "adv/flow/varne_flows.h"
#include "anim/value.h"
#include "platform/text.h"
#include "shell/adv_services.h"
#include "squirrel/squirrel.h"
#include "svg/svg_layer.h"
#include "widgets/sq_bind.h"
#include "widgets/widget_fixture.h"

namespace widgettest {

class DocScriptTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    AdvServices adv{};
    adv.parseTag = [](void*, const char16_t* text) { return TagParser_parse(text); };
    adv.openDialogByName = [](void*, const char16_t* name, FrameLayer* parent) {
      return VarneSystem_openDialogByName(name, parent);
    };
    AdvServices_set(&adv);
    ScriptFunctionHooks hooks;
    SqBind_fillScriptFunctionHooks(&hooks);
    ScriptFunction_setHooks(&hooks);
    layer_ = SVGLayer_create(0, Root());
    FrameLayer_setCamera(layer_, 4);
    FrameLayer_SetVisible(layer_, 1);
    FrameLayer_SetEnable(layer_, 1);
  }

  void TearDown() override {
    SVGLayer_unload(layer_);
    WidgetTest::TearDown();
    ScriptFunction_setHooks(nullptr);
    AdvServices_set(nullptr);
  }

  void WriteText(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }

  // Shows "screen/doc.svg" (64 x 48) with the body and an m:script naming screen/s.nut, which
  // holds the script; the body has run when this returns.
  void Show(const std::u16string& body, const std::string& script) {
    WriteText("screen/s.nut", script);
    XmlDocument* doc = XmlDocument_parseText(
        u"<svg width='64' height='48'><m:script xlink:href='s.nut'/>" + body + u"</svg>", u"screen\\doc.svg");
    ASSERT_EQ(SVGLayer_setDocument(layer_, doc), 1);
  }

  SVGLayerState* State() { return SVGLayer_state(layer_); }
  HSQUIRRELVM Vm() { return SqBind_machine(State()); }
  XmlNode* ShownElement(const char16_t* id) { return XmlDocument_findByUrl(SVGLayer_getDocument(layer_), id); }

  // The value on top of the machine's stack as text ("null", numbers, strings, "true"), popped.
  static std::string Top(HSQUIRRELVM v) {
    std::string text;
    if (sq_gettype(v, -1) == OT_NULL) {
      text = "null";
    } else if (SQ_SUCCEEDED(sq_tostring(v, -1))) {
      const SQChar* s = u"";
      sq_getstring(v, -1, &s);
      text = Text_ToUtf8(s);
      sq_pop(v, 1);
    }
    sq_pop(v, 1);
    return text;
  }

  // Runs code in the document's machine with the root table as this: its result, or
  // "error: TEXT".
  std::string Run(const std::u16string& code) {
    HSQUIRRELVM v = Vm();
    if (!v) return "no machine";
    SQInteger top = sq_gettop(v);
    std::string out;
    if (SQ_FAILED(sq_compilebuffer(v, code.data(), SQInteger(code.size()), u"test", SQFalse))) {
      sq_getlasterror(v);
      out = "error: " + Top(v);
    } else {
      sq_pushroottable(v);
      if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse))) {
        out = Top(v);
      } else {
        sq_getlasterror(v);
        out = "error: " + Top(v);
      }
    }
    sq_settop(v, top);
    return out;
  }

  FrameLayer* layer_ = nullptr;
};

}  // namespace widgettest
