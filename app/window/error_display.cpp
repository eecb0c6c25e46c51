#include "error_display.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

#include "errors.h"

namespace tornel {
namespace {

ErrorSink& CurrentSink()
{
    static ErrorSink sink;
    return sink;
}

// A critical box whose one button reads "OK" whatever language the
// toolkit's translation gives its standard buttons.
void ShowErrorBox(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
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
        ShowErrorBox(caption, text);
}

} // namespace tornel
