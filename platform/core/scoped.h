#pragma once
// Scoped guards for paired calls, in the style of QSignalBlocker: the second call runs however
// the scope is left. When the scope is left by an exception, a failure of the closing call is
// dropped so that the first error is the one that travels; otherwise it propagates.

#include <exception>
#include <utility>

namespace scoped {

template <class F> class OnExit {
  public:
    explicit OnExit(F f) : m_f(std::move(f)) {}
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;
    ~OnExit() noexcept(false) {
        if (!m_armed) return;
        if (std::uncaught_exceptions() > m_unwinding) {
            try {
                m_f();
            } catch (...) {
            }
        } else {
            m_f();
        }
    }
    // Runs the closing call now instead of at the end of the scope.
    void now() {
        if (std::exchange(m_armed, false)) m_f();
    }

  private:
    F m_f;
    bool m_armed = true;
    int m_unwinding = std::uncaught_exceptions();
};

// Begin on construction, End at the end of the scope (or at end()).
template <class T, void (T::*Begin)(), void (T::*End)()> class Pair {
  public:
    explicit Pair(T& object) : m_exit(Closing{&object}) { (object.*Begin)(); }
    void end() { m_exit.now(); }

  private:
    struct Closing {
        T* object;
        void operator()() const { (object->*End)(); }
    };
    OnExit<Closing> m_exit;
};

} // namespace scoped
