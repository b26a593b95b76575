// The document scripts' bindings as the widgets reach them: a widget raises a named script
// event of its element ("onClick", "onChange", ...), which goes to the handler of that name
// inside the script table named by the element's id.
//
// Not built yet: the bindings of the document scripts come with their own work; meanwhile an
// event reaches no script. A test may stand in for them: the placeholder passes each event to
// the stand-in (the element and the event's name).
#pragma once

struct XmlNode;

void SqBind_dispatchEvent(XmlNode* element, const char16_t* event);

struct SqBindStandIn {
  void (*dispatched)(void* user, XmlNode* element, const char16_t* event);
  void* user;
};
void SqBind_setStandInForTests(const SqBindStandIn* standIn);  // copied; null removes it
