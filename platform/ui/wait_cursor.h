#pragma once
// The hourglass for the length of a scope; the normal cursor comes back on every way out.

namespace ui {

class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    bool m_set = false;
};

} // namespace ui
