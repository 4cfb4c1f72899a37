// Makes text typed into the two entries come in Latin letters: the entries
// take numbers such as $1F0, whatever keyboard layout the user had before.
#pragma once

class QLineEdit;

namespace velmor::gui {

// On Windows: loads the US English keyboard layout (input locale 0409) and
// makes it the active layout of the user-interface thread; a failure is
// ignored. Elsewhere: asks the input method for Latin input on both entries.
void RequestLatinInput(QLineEdit& offsetEntry, QLineEdit& sizeEntry);

} // namespace velmor::gui
