// Showing and hiding the message window. Not built yet: there is no window and no tween.
#pragma once

void MessageWindow_freeTweens();
