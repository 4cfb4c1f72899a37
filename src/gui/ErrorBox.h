// The program's error box: every exception that escapes a command ends up
// here, the way a message loop's default handler shows it.
#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace velmor::gui {

// The text of the error box for an exception message (UTF-8): a full stop is
// added when the message is not empty and its last character sorts after ".".
std::string WithFullStop(std::string_view message);

// Shows message (UTF-8, full stop rule applied here) in a modal box captioned
// with the application title, with the critical icon and one OK button, and
// returns when the user has closed it.
void ShowErrorBox(QWidget *parent, std::string_view message);

} // namespace velmor::gui
