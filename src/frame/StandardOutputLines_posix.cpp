#include "frame/StandardOutputLines.h"

namespace velmor::frame {

int StandardOutputLines::Write(std::string_view bytes) { return WriteAndFlush(bytes); }

} // namespace velmor::frame
