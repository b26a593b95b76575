// The layer class "SVGUITEXTEDIT": the layer of a ui:textedit element, a TextEdit3D (child id 0)
// set up from the element's record: tab stop, font size, text colour ("color", white when not
// given; stored with red and blue exchanged and alpha 0xFF, as the edit keeps colours), the
// edge colour (stored only), the option word (readonly, wrap, nohidesel, vscroll, password,
// noime, multiline), the rectangle (x, y, x + width, y + height), the IME mode and the text of
// the element's first text child. Its private data begins with the owner and handler that a
// screen binds; the edit's notifications reach no owner. Main thread only.
#pragma once
#include <cstdint>

struct FrameLayer;
struct WidgetOwner;
struct XmlNode;

void SVGUITextEdit_registerClass();
FrameLayer* SVGUITextEdit_create(int32_t id, FrameLayer* parent);  // with its TextEdit3D
bool SVGUITextEdit_is(const FrameLayer* layer);
FrameLayer* SVGUITextEdit_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element);
FrameLayer* SVGUITextEdit_getEdit(FrameLayer* layer);  // the TextEdit3D
WidgetOwner* SVGUITextEdit_ownerOf(FrameLayer* layer);

// An ARGB colour in the edit's form: alpha 0xFF, red and blue exchanged.
uint32_t SVGUITextEdit_editColour(uint32_t argb);

int SVGUITextEdit_setText(FrameLayer* layer, const char16_t* text);
// The whole text, lines joined by CR LF: at most capacity - 1 characters and a zero.
void SVGUITextEdit_copyText(FrameLayer* layer, char16_t* buffer, int32_t capacity);
int32_t SVGUITextEdit_getTextLength(FrameLayer* layer);  // each line break counts 2
// Document start (13) enables the layer by the node's enabled flag, rewind (14) disables it.
void SVGUITextEdit_onDocumentEvent(FrameLayer* layer, int code, uint32_t nodeFlags);
