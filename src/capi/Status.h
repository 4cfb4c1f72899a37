// The C interface's status codes: how a failure of the library becomes one,
// and the text of each.
#pragma once

#include <exception>

namespace velmor::capi {

// The status of the exception that is being handled (call only inside a catch
// block): the program's own errors by their code, a failed allocation
// VELMOR_ERROR_OUT_OF_MEMORY (as the window shows it), anything else
// VELMOR_ERROR_INTERNAL.
int CurrentExceptionStatus() noexcept;

// The text of a status, as the window shows it; static.
const char* StatusText(int status) noexcept;

// The stable English name of a status; static.
const char* StatusName(int status) noexcept;

} // namespace velmor::capi
