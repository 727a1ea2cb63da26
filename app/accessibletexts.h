#pragma once

class TForm1;

// Names and describes the main window's panes, threshold bar and box for
// screen readers, in the user's language as the messages are. The buttons
// say what they do by their captions, which stay as they are.
void SetAccessibleTexts(TForm1& form);
