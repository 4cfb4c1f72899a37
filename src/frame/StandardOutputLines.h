// The process's standard output as a line output: the window and the command
// line send the bit writer's overrun lines there.
#pragma once

#include <string_view>

#include "velmor/BitStream.h"

namespace velmor::frame {

class StandardOutputLines final : public LineOutput {
public:
    // Writes the bytes as they are (a line holds its own CR LF) and flushes
    // them. Returns 0, kFileNotOpenForOutput when standard output is closed
    // or open only for reading, or the system's error number.
    int Write(std::string_view bytes) override;

private:
    static int WriteAndFlush(std::string_view bytes);
};

// The one instance, for SetOverrunOutput.
LineOutput& StandardOutput();

} // namespace velmor::frame
