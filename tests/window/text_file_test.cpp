// Loading and saving pane texts: decoding, line breaks, errors, atomic saves.
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "errors.h"
#include "text_file.h"

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray Utf16(const QString& text, QSysInfo::Endian order)
{
    QByteArray bytes;
    for (QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(order == QSysInfo::LittleEndian ? low : high);
        bytes.append(order == QSysInfo::LittleEndian ? high : low);
    }
    return bytes;
}

QString ErrorKind(const std::exception& error)
{
    if (dynamic_cast<const tornel::EFOpenError*>(&error))
        return QStringLiteral("EFOpenError");
    if (dynamic_cast<const tornel::EFCreateError*>(&error))
        return QStringLiteral("EFCreateError");
    if (dynamic_cast<const tornel::EWriteError*>(&error))
        return QStringLiteral("EWriteError");
    if (dynamic_cast<const tornel::EInvalidOperation*>(&error))
        return QStringLiteral("EInvalidOperation");
    return QStringLiteral("other");
}

// Drops root's right to write anywhere for as long as it lives, so that a
// read-only folder is read-only to the test as well.
class UnprivilegedWrites {
public:
    UnprivilegedWrites() : wasRoot_(geteuid() == 0)
    {
        if (wasRoot_)
            QCOMPARE(seteuid(65534), 0);
    }
    ~UnprivilegedWrites()
    {
        if (wasRoot_)
            (void)seteuid(0);
    }
    UnprivilegedWrites(const UnprivilegedWrites&) = delete;
    UnprivilegedWrites& operator=(const UnprivilegedWrites&) = delete;

private:
    bool wasRoot_;
};

// Limits the size of files the process may write for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace

class TextFileTest : public QObject {
    Q_OBJECT

private slots:
    void loadThenSave_data();
    void loadThenSave();
    void paneTextKeepsEveryCharacter();
    void runBytesAreWindows1251();
    void loadErrors_data();
    void loadErrors();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();

private:
    QTemporaryDir dir_;
};

void TextFileTest::loadThenSave_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("paneText");
    QTest::addColumn<QByteArray>("saved");

    const QString cyrillic = QStringLiteral("Входные данные 1.5\n");
    QTest::newRow("CR LF") << QByteArray("1 2\r\n3 4\r\n") << "1 2\n3 4\n" << QByteArray("1 2\r\n3 4\r\n");
    QTest::newRow("lone LF") << QByteArray("1 2\n3 4\n") << "1 2\n3 4\n" << QByteArray("1 2\r\n3 4\r\n");
    QTest::newRow("lone CR, no final break") << QByteArray("1 2\r3 4") << "1 2\n3 4" << QByteArray("1 2\r\n3 4");
    QTest::newRow("LF CR ends two lines") << QByteArray("1\n\r2\r\r\n") << "1\n\n2\n\n" << QByteArray("1\r\n\r\n2\r\n\r\n");
    QTest::newRow("UTF-8 Cyrillic") << cyrillic.toUtf8() << cyrillic << QByteArray("Входные данные 1.5\r\n");
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF" "1 2\r\n") << "1 2\n" << QByteArray("1 2\r\n");
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + Utf16(QStringLiteral("Ряд 1\r\n"), QSysInfo::LittleEndian)
                               << "Ряд 1\n" << QByteArray("Ряд 1\r\n");
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + Utf16(QStringLiteral("Ряд 1\r\n"), QSysInfo::BigEndian)
                               << "Ряд 1\n" << QByteArray("Ряд 1\r\n");
    QTest::newRow("Windows-1251 Cyrillic") << QByteArray("\xC2\xF5\xEE\xE4 \xB8\xA8 1\r\n")
                                           << "Вход ёЁ 1\n" << QByteArray("Вход ёЁ 1\r\n");
    QTest::newRow("empty file") << QByteArray() << "" << QByteArray();
}

// A file goes through a pane and back: the pane shows it decoded with its
// line breaks normalised, and saving writes UTF-8 with CR LF.
void TextFileTest::loadThenSave()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, paneText);
    QFETCH(QByteArray, saved);

    const QString path = dir_.filePath(QStringLiteral("Входные данные.txt"));
    WriteFile(path, file);
    QPlainTextEdit pane;
    pane.setPlainText(tornel::LoadTextFile(path));
    QCOMPARE(tornel::PaneText(pane), paneText);

    tornel::SaveTextFile(path, tornel::PaneText(pane));
    QCOMPARE(ReadFile(path), saved);
}

void TextFileTest::paneTextKeepsEveryCharacter()
{
    QPlainTextEdit pane;
    const QString text = QStringLiteral("1\u00A02\t3\n\n");
    pane.setPlainText(text);
    QCOMPARE(tornel::PaneText(pane), text);
}

// The run reads one byte for each character of the pane: the code page's
// own byte where it has the character, '?' otherwise, and CR LF for a break.
void TextFileTest::runBytesAreWindows1251()
{
    QByteArray everyByte;
    for (int byte = 1; byte < 256; ++byte)
        if (byte != 0x98 && byte != '\r' && byte != '\n')  // 0x98: no character
            everyByte.append(static_cast<char>(byte));
    const QString decoded = QStringDecoder("windows-1251").decode(everyByte);
    QCOMPARE(decoded.size(), everyByte.size());
    QCOMPARE(tornel::PaneTextToRunBytes(decoded), everyByte);

    QCOMPARE(tornel::PaneTextToRunBytes(QStringLiteral("Я 1\n\u00A02\n")), QByteArray("\xDF 1\r\n\xA0" "2\r\n"));
    const QString loneSurrogate(QChar(0xD800));
    QCOMPARE(tornel::PaneTextToRunBytes(QStringLiteral("1\u4E002 \U0001F600 ") + loneSurrogate
                                        + QStringLiteral(" \u0098\uFFFF")),
             QByteArray("1?2 ? ? ??"));
}

void TextFileTest::loadErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // null: no such file
    QTest::addColumn<qint64>("size");         // grown to this size when not 0
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");     // %1: the file's full path

    QTest::newRow("missing file") << "нет.txt" << QByteArray() << qint64(0) << "EFOpenError"
                                  << "Cannot open file \"%1\". No such file or directory";
    QTest::newRow("NUL character") << "nul.txt" << QByteArray("1 2\r\n\0" "3 4\r\n", 11) << qint64(0)
                                   << "EFOpenError"
                                   << "Cannot open file \"%1\". It contains a NUL character and is not a text file";
    QTest::newRow("larger than a pane takes") << "big.txt" << QByteArray("1 2") << tornel::kMaxPaneText + 1
                                              << "EInvalidOperation" << "Text exceeds memo capacity";
}

void TextFileTest::loadErrors()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(qint64, size);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    const QString path = dir_.filePath(name);
    if (!content.isNull())
        WriteFile(path, content);
    if (size != 0)
        QVERIFY(QFile::resize(path, size));  // sparse: takes no room on the disk
    try {
        tornel::LoadTextFile(path);
        QFAIL("the load succeeded");
    } catch (const std::exception& error) {
        QCOMPARE(ErrorKind(error), kind);
        QCOMPARE(QString::fromStdString(error.what()), QString(message).replace(QStringLiteral("%1"), path));
    }
    QFile::remove(path);
}

void TextFileTest::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // %1: the file's full path

    QTest::newRow("read-only folder") << true << "EFCreateError"
                                      << "Cannot create file \"%1\". Permission denied";
    QTest::newRow("write fails midway") << false << "EWriteError" << "Stream write error";
}

void TextFileTest::failedSaveKeepsOldFile()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ВЫходные данные.txt"));
    const QByteArray old("old 1\r\nold 2\r\n");
    WriteFile(path, old);
    const QString text = QStringLiteral("1.00000000\t2.00000000\n").repeated(10000);
    try {
        if (readOnlyFolder) {
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                             | QFile::ExeOther));
            const UnprivilegedWrites unprivileged;
            tornel::SaveTextFile(path, text);
        } else {
            const FileSizeLimit limit(4096);
            tornel::SaveTextFile(path, text);
        }
        QFAIL("the save succeeded");
    } catch (const std::exception& error) {
        QCOMPARE(ErrorKind(error), kind);
        QCOMPARE(QString::fromStdString(error.what()), QString(message).replace(QStringLiteral("%1"), path));
    }
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(ReadFile(path), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

QTEST_MAIN(TextFileTest)
#include "text_file_test.moc"
