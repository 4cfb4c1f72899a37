// The program's error box: every exception that escapes a command ends up
// here, the way a message loop's default handler shows it.
#pragma once

#include <string_view>

class QWidget;

namespace velmor::gui {

// Shows message (UTF-8) in a modal box captioned with the application title,
// with the critical icon and one OK button, and returns when the user has
// closed it. A full stop is added when the message is not empty and its last
// character sorts after ".".
void ShowErrorBox(QWidget* parent, std::string_view message);

} // namespace velmor::gui
