#include "LatinInput.h"

#include <QLineEdit>

namespace velmor::gui {

// The input-method hints ask an on-screen keyboard or input method for Latin
// text.
void RequestLatinInput(QLineEdit& offsetEntry, QLineEdit& sizeEntry) {
    const Qt::InputMethodHints hints = Qt::ImhLatinOnly | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText;
    for (QLineEdit* entry : {&offsetEntry, &sizeEntry})
        entry->setInputMethodHints(entry->inputMethodHints() | hints);
}

} // namespace velmor::gui
