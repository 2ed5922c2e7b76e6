#pragma once
// The guard through which every event handler of the module is connected: an exception that
// leaves the handler never crosses the Qt event loop, it ends in Application::handleException.
//
//     ui::connect(B_Sair, &QAbstractButton::clicked, this, &TF_X::B_SairClick);
//
// Handlers are public virtual members taking the sender (void(QObject*)) or nothing (void());
// a callable of either shape works too.

#include <QObject>
#include <type_traits>
#include <utility>

#include "ui/abort.h"
#include "ui/application.h"

namespace ui {

// Runs f; an exception is routed to the application object. Returns whether f completed.
template <typename F> bool guard(QObject* sender, F&& f) noexcept {
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        try {
            Application::instance().handleException(sender, std::current_exception());
        } catch (...) {
            // No QApplication left: nothing can be shown.
        }
        return false;
    }
}

namespace detail {

template <typename Receiver, typename Handler>
void invokeHandler(Receiver* receiver, QObject* sender, const Handler& handler) {
    if constexpr (std::is_member_function_pointer_v<Handler>) {
        if constexpr (std::is_invocable_v<Handler, Receiver*, QObject*>)
            (receiver->*handler)(sender);
        else
            (receiver->*handler)();
    } else {
        if constexpr (std::is_invocable_v<const Handler&, QObject*>)
            handler(sender);
        else
            handler();
    }
}

} // namespace detail

// Connects signal of sender to handler, run through the guard with sender as the sender. For a
// member function pointer the receiver is context; the connection ends with context.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connect(Sender* sender, Signal signal, Receiver* context, Handler handler) {
    static_assert(std::is_base_of_v<QObject, Sender> && std::is_base_of_v<QObject, Receiver>);
    if constexpr (std::is_member_function_pointer_v<Handler>)
        static_assert(std::is_invocable_v<Handler, Receiver*, QObject*> ||
                          std::is_invocable_v<Handler, Receiver*>,
                      "handler must be void(QObject* sender) or void()");
    else
        static_assert(std::is_invocable_v<Handler&, QObject*> || std::is_invocable_v<Handler&>,
                      "handler must be void(QObject* sender) or void()");
    QObject* from = sender;
    return QObject::connect(sender, signal, context, [from, context, handler = std::move(handler)]() {
        guard(from, [&] { detail::invokeHandler(context, from, handler); });
    });
}

} // namespace ui
