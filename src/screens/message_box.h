// The game's message boxes as the screens ask them: a question ("mb_yesno": 6 yes, 7 no), a
// notice ("mb_yes": 6) and a line of input ("mb_input": 6 when written, 7 when closed without).
// Not built yet: the configuration screen's issue builds the box documents. Meanwhile a
// question or notice is asked with the system's own box, and input answers 7, leaving the buffer
// as it was.
#pragma once

struct FrameLayer;

int MessageBox_show(FrameLayer* parent, const char16_t* type, const char16_t* text);
int MessageBox_input(FrameLayer* parent, const char16_t* type, const char16_t* text, char16_t* buffer, int size);
