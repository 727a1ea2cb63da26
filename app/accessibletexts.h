#pragma once

class TEdit;
class TImage;
class TScrollBar;

// Names and describes the main window's panes (the picture and the result),
// threshold bar and box for screen readers, in the user's language as the
// messages are. The buttons say what they do by their captions, which stay
// as they are.
void SetAccessibleTexts(TImage& picture, TImage& result, TScrollBar& bar, TEdit& box);
