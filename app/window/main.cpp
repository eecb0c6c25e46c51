// Tornel: a desktop calculator for the discrete Fourier transform.
#include <QApplication>

#include "asm_fft.h"
#include "error_display.h"
#include "main_window.h"
#include "toolkit_language.h"

int main(int argc, char* argv[])
{
    // The single-precision engine builds its tables once, before any window.
    InitAsmFFT();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tornel::kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(tornel::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("tornel"));
    tornel::LoadToolkitTranslation(app);
    return tornel::RunMainWindow();
}
