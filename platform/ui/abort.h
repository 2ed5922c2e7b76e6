#pragma once
// The silent abort: ends the current command without any message. Handlers that have already told
// the user what went wrong throw it; the guard drops it.

#include <exception>

namespace ui {

class Abort : public std::exception {
  public:
    const char* what() const noexcept override { return "Operação cancelada"; }
};

[[noreturn]] inline void silentAbort() {
    throw Abort();
}

} // namespace ui
