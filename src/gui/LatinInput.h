// Makes text typed into the two entries come in Latin letters: the entries
// take numbers such as $1F0, whatever keyboard layout the user had before.
#pragma once

class QLineEdit;

namespace velmor::gui {

// There is no per-thread keyboard layout to switch under Qt's platforms
// here; the input method is asked for Latin input on both entries instead.
void RequestLatinInput(QLineEdit& offsetEntry, QLineEdit& sizeEntry);

} // namespace velmor::gui
