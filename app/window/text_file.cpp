#include "text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"
#include "output_file.h"

namespace tornel {
namespace {

QString SystemReason(int error)
{
    return QString::fromStdString(SystemErrorText(error));
}

std::string FileMessage(const char* what, const QString& path, const QString& reason)
{
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return QStringLiteral("%1 \"%2\". %3").arg(QLatin1String(what), fullPath, reason).toStdString();
}

// The characters of Windows-1251's bytes 0x80 to 0xBF; 0xC0 to 0xFF are
// U+0410 to U+044F in order. The unassigned 0x98 stands for U+0098, so that
// every byte maps to a character and back.
constexpr char16_t kCp1251High[64] = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u0098', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};

// The byte of c in Windows-1251, or -1 when it has none.
int Cp1251Byte(char16_t c)
{
    if (c < 0x80)
        return c;
    if (c >= u'\u0410' && c <= u'\u044F')
        return c - u'\u0410' + 0xC0;
    for (int i = 0; i < 64; ++i)
        if (kCp1251High[i] == c)
            return 0x80 + i;
    return -1;
}

char ToCp1251(char16_t c)
{
    const int byte = Cp1251Byte(c);
    return byte < 0 ? '?' : static_cast<char>(byte);
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString FromCp1251(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        *out++ = code < 0x80 ? QChar(code) : code < 0xC0 ? QChar(kCp1251High[code - 0x80]) : QChar(0x410 + code - 0xC0);
    }
    return text;
}

// A file is UTF-16 or UTF-8 only when all of it decodes, its last character
// included; otherwise each of its bytes is one Windows-1251 character.
QString Decode(const QByteArray& bytes, TextEncoding* used)
{
    if (used)
        *used = TextEncoding::Utf8;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        encoding = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        encoding = QStringConverter::Utf16BE;
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The UTF-16 decoder lets an odd last byte and a lone surrogate pass.
    const bool whole = encoding == QStringConverter::Utf8 || bytes.size() % 2 == 0;
    if (!decoder.hasError() && whole && text.isValidUtf16())
        return text;
    if (used)
        *used = TextEncoding::Windows1251;
    return FromCp1251(bytes);
}

// Reads at most maxBytes + 1 bytes from fd, counting them as they come:
// the size a file reports may be wrong or none.
QByteArray ReadUpTo(int fd, qint64 maxBytes, qint64 expected, const QString& path)
{
    QByteArray bytes(std::clamp<qint64>(expected, 0, maxBytes) + 1, Qt::Uninitialized);
    qint64 length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > maxBytes)
                break;
            bytes.resize(std::min(2 * length, maxBytes + 1));
        }
        const ssize_t got = read(fd, bytes.data() + length, static_cast<size_t>(bytes.size() - length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EFOpenError(FileMessage("Cannot open file", path, SystemReason(errno)));
        if (got == 0)
            break;
        length += got;
    }
    bytes.truncate(length);
    return bytes;
}

// Why a file of this type cannot be loaded.
QString NotAFile(mode_t type)
{
    if (S_ISDIR(type))
        return SystemReason(EISDIR);
    if (S_ISFIFO(type))
        return QStringLiteral("It is a FIFO, not a text file");
    if (S_ISSOCK(type))
        return QStringLiteral("It is a socket, not a text file");
    return QStringLiteral("It is a device, not a text file");
}

// Closes a file descriptor when it goes out of scope.
class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() { close(fd_); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

} // namespace

QString PaneText(const QPlainTextEdit& pane)
{
    QString text = pane.document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return text;
}

QString ToPaneText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QByteArray PaneTextToBytes(const QString& paneText)
{
    // One pass, line by line into a buffer large enough for the worst case.
    QStringEncoder utf8(QStringConverter::Utf8);
    QByteArray bytes(utf8.requiredSpace(paneText.size()) + paneText.count(u'\n') + 3, Qt::Uninitialized);
    const QStringView text(paneText);
    char* out = bytes.data();
    // Loading drops a leading byte-order mark: a text that starts with the
    // character U+FEFF gets one in front, so that the character survives.
    if (text.startsWith(QChar(0xFEFF)))
        out = std::copy_n("\xEF\xBB\xBF", 3, out);
    qsizetype lineStart = 0;
    for (qsizetype lf; (lf = text.indexOf(u'\n', lineStart)) >= 0; lineStart = lf + 1) {
        out = utf8.appendToBuffer(out, text.sliced(lineStart, lf - lineStart));
        *out++ = '\r';
        *out++ = '\n';
    }
    out = utf8.appendToBuffer(out, text.sliced(lineStart));
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QByteArray PaneTextToRunBytes(const QString& paneText, bool unicodeMinus)
{
    QByteArray bytes(paneText.size() + paneText.count(u'\n'), Qt::Uninitialized);
    char* out = bytes.data();
    const QChar* text = paneText.constData();
    const QChar* const end = text + paneText.size();
    while (text < end) {
        const char16_t c = (text++)->unicode();
        if (c == u'\n') {
            *out++ = '\r';
            *out++ = '\n';
        } else if (unicodeMinus && (c == u'\u2212' || c == u'\u2013') && text < end && IsAsciiDigit(*text)) {
            *out++ = '-';
        } else {
            *out++ = ToCp1251(c);
            // A character beyond U+FFFF is one '?', not one for each half.
            if (QChar::isHighSurrogate(c) && text < end && text->isLowSurrogate())
                ++text;
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QByteArray PaneTextToFileBytes(const QString& paneText, TextEncoding encoding)
{
    const bool fits = encoding == TextEncoding::Windows1251 &&
                      std::all_of(paneText.cbegin(), paneText.cend(),
                                  [](QChar c) { return Cp1251Byte(c.unicode()) >= 0; });
    return fits ? PaneTextToRunBytes(paneText) : PaneTextToBytes(paneText);
}

QString LoadTextFile(const QString& path, qint64 maxBytes, TextEncoding* encoding)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer; only
    // a regular file is read.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EFOpenError(FileMessage("Cannot open file", path, SystemReason(errno)));
    const FdCloser closer(fd);
    struct stat status;
    if (fstat(fd, &status) != 0)
        throw EFOpenError(FileMessage("Cannot open file", path, SystemReason(errno)));
    if (!S_ISREG(status.st_mode))
        throw EFOpenError(FileMessage("Cannot open file", path, NotAFile(status.st_mode)));
    if (status.st_size > maxBytes)
        throw EInvalidOperation("Text exceeds memo capacity");
    const QByteArray bytes = ReadUpTo(fd, maxBytes, status.st_size, path);
    if (bytes.size() > maxBytes)
        throw EInvalidOperation("Text exceeds memo capacity");
    QString text = DecodeTextFile(bytes, encoding);
    // A pane would show the text only up to the NUL; refuse rather than cut.
    if (text.contains(QChar(0)))
        throw EFOpenError(FileMessage("Cannot open file", path,
                                      QStringLiteral("It contains a NUL character and is not a text file")));
    return text;
}

QString DecodeTextFile(const QByteArray& bytes, TextEncoding* encoding)
{
    return ToPaneText(Decode(bytes, encoding));
}

void SaveTextFile(const QString& path, const QString& paneText, TextEncoding encoding)
{
    SaveFileBytes(path, PaneTextToFileBytes(paneText, encoding));
}

void SaveFileBytes(const QString& path, const QByteArray& bytes)
{
    OutputFile file(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
    file.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    file.Finish();
}

} // namespace tornel
