// The commit of many outputs on Windows: a flush of a whole volume needs the
// administrator, so each output is flushed by its own commit.
#include "frame/FileStream.h"

namespace velmor::frame {

bool TFileStream::FlushFileSystem() { return true; }

void TFileStream::CommitFlushed() { Commit(); }

} // namespace velmor::frame
