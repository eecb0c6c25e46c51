// The window's decoding of a loaded file on arbitrary bytes. The pane text
// has only LF line breaks; saved as the window saves it (UTF-8, CR LF) and
// decoded again it is the same text; and a file of ASCII bytes reads as
// those bytes with CR LF, lone CR and lone LF each made one LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "text_file.h"

namespace {

bool IsAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QString AsciiPaneText(const QByteArray& bytes)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += bytes[i] == '\r' ? QChar(u'\n') : QChar(bytes[i]);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = tornel::DecodeTextFile(bytes);
    if (text.contains(u'\r'))
        std::abort();
    if (tornel::DecodeTextFile(tornel::PaneTextToBytes(text)) != text)
        std::abort();
    if (IsAscii(bytes) && text != AsciiPaneText(bytes))
        std::abort();
    return 0;
}
