#pragma once
// The one place where an error that escaped a handler reaches the user.
//
// Debian's Qt Gui and Widgets libraries are built without exception support,
// so an exception must never unwind through them: every handler the toolkit
// calls runs inside RunHandler, which hands its error to ShowError.
#include <QString>

#include <exception>
#include <functional>
#include <string_view>

namespace tornel {

// The application's title: the caption of error boxes and the name under
// which the desktop lists the running program.
inline constexpr char kApplicationTitle[] = "Tornel";

// Receives the caption and text of an error box instead of the box itself.
using ErrorSink = std::function<void(const QString& caption, const QString& text)>;

// Routes error boxes to sink (tests watch them this way); an empty sink
// brings the modal box back.
void SetErrorSink(ErrorSink sink);

// Shows message, with the '.' rule applied, in a modal critical box with
// one OK button and the application's title as its caption.
void ShowError(std::string_view message);

template <typename Handler>
void RunHandler(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
}

} // namespace tornel
