// The widgets group as the SVG documents reach it: the widget records and layers of the render
// nodes of types 100 to 105 and m:movie, their document events, the included documents' time,
// the rich text's apply step, the queries and commands of the screens, and the elements of
// included documents. The SVG group calls these through the table of the widgets' services
// (svg/widgets_services.h), which Widgets_fillServices fills.
//
// The m:effect layer (svg_meffect.h) and the document scripts (sq_bind.h) fill their slots too.
// Not here yet: the ui:textedit layer (its record is read, the node gets no layer) and the IME
// screen; its slot stays empty.
#pragma once
#include <cstdint>

struct FrameLayer;
struct SVGNode;
struct WidgetsServices;
struct XmlNode;

// The node's record (and operation table) for types 100 to 105, then its layer under parent (none
// without a parent): ui:button, ui:scrollbar, ui:richtext and ui:listbox visible and enabled;
// ui:include loading its href (resolved against the document, with the document's image-name
// suffix), then shown; m:movie opening its href.
void Widgets_attach(SVGNode* node, FrameLayer* parent);
// Frees the record of types 100 to 105 (the node deletes its layer itself).
void Widgets_detach(SVGNode* node);
void Widgets_onDocumentEvent(SVGNode* node, int code, intptr_t argument, intptr_t data);
void Widgets_setTime(SVGNode* node, float seconds);   // ui:include
void Widgets_apply(SVGNode* node);                    // ui:richtext
int32_t Widgets_query(SVGNode* node, int query, int32_t fallback);
intptr_t Widgets_command(SVGNode* node, int command, intptr_t a, intptr_t b);
XmlNode* Widgets_includeFindElement(SVGNode* node, const char16_t* id);

// The whole table: the widget and document-script slots filled, the IME slot empty.
void Widgets_fillServices(WidgetsServices* services);
