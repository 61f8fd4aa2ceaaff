#pragma once

class QPushButton;
class QWidget;

namespace kalmor {

// A "&Help" button (object name "btnHelp") for the window, and F1 anywhere in it when it is a
// window of its own, both showing the topic. The caller lays the button out.
QPushButton* AddHelpButton(QWidget& window, int topic);

// Shows the topic for the user of that window: a modal window gets a help window of its own,
// usable while it runs; any other the program's help window.
void ShowHelpFrom(QWidget& window, int topic);

// Where help for windows that are not modal goes; the main window sets it. Null: each window
// gets a help window of its own.
void SetProgramHelp(void (*show)(void* context, int topic), void* context);

}  // namespace kalmor
