#include "LatinInput.h"

#include <windows.h>

namespace velmor::gui {

void RequestLatinInput(QLineEdit&, QLineEdit&) {
    // The result is not examined: without the layout the program starts with
    // whatever layout is active.
    LoadKeyboardLayoutA("00000409", KLF_ACTIVATE);
}

} // namespace velmor::gui
