#include "error_display.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

#include "errors.h"

namespace tornel {
namespace {

ErrorSink& CurrentSink()
{
    static ErrorSink sink;
    return sink;
}

} // namespace

void SetErrorSink(ErrorSink sink)
{
    CurrentSink() = std::move(sink);
}

void ShowError(std::string_view message)
{
    const QString caption = QString::fromUtf8(kApplicationTitle);
    const QString text = QString::fromStdString(DisplayMessage(message));
    if (CurrentSink())
        CurrentSink()(caption, text);
    else
        QMessageBox::critical(QApplication::activeWindow(), caption, text);
}

} // namespace tornel
