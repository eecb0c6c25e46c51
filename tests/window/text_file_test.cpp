// Loading and saving pane texts: decoding, line breaks, errors, atomic saves.
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "errors.h"
#include "file_drills.h"
#include "text_file.h"

namespace {

// WriteOnly empties an existing file first and no text mode is set, so the bytes land unchanged. A
// failed check marks the running test as failed but returns only from this helper, and the caller
// goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The marker text keeps a file that cannot be opened from comparing equal to an expected empty
// one.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Splits each UTF-16 code unit into two bytes, so 'Р' (U+0420) becomes 20 04 in little-endian
// order and 04 20 in big-endian. It adds no byte-order mark; the rows put that in front
// themselves.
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

// The first cast that succeeds decides the name. A type derived from another one in this chain
// would therefore have to be tested before its base.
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
    // Only the effective user ID changes, so the process keeps the right to go back to 0 later. A
    // test not started as root changes nothing, because permission bits bind it already.
    UnprivilegedWrites() : wasRoot_(geteuid() == 0)
    {
        if (wasRoot_)
            QCOMPARE(seteuid(65534), 0);
    }
    // Also runs while an exception from a failed save unwinds, so root is back before the catch
    // block and the clean-up after it.
    ~UnprivilegedWrites()
    {
        if (wasRoot_)
            (void)seteuid(0);
    }
    // A copy would run the destructor a second time and give root back while the other object
    // still needs it dropped.
    UnprivilegedWrites(const UnprivilegedWrites&) = delete;
    UnprivilegedWrites& operator=(const UnprivilegedWrites&) = delete;

private:
    bool wasRoot_;
};

} // namespace

// A slot with a _data partner runs once for each row of it. The load tests share one folder across
// their rows and so overwrite or remove what they made, while the save-failure and replacement
// tests take a fresh folder for each row because they change its permissions.
class TextFileTest : public QObject {
    Q_OBJECT

private slots:
    void loadThenSave_data();
    void loadThenSave();
    void paneTextKeepsEveryCharacter();
    void runBytesAreWindows1251();
    void loadErrors_data();
    void loadErrors();
    void saveKeepsWhatItReplaces_data();
    void saveKeepsWhatItReplaces();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();

private:
    QTemporaryDir dir_;
};

void TextFileTest::loadThenSave_data()
{
    // QTest stores a bare string literal as a QString read from UTF-8, which suits the paneText
    // column. The two byte columns therefore need an explicit QByteArray in each row.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("paneText");
    QTest::addColumn<QByteArray>("saved");

    const QString cyrillic = QStringLiteral("Входные данные 1.5\n");
    QTest::newRow("CR LF") << QByteArray("1 2\r\n3 4\r\n") << "1 2\n3 4\n" << QByteArray("1 2\r\n3 4\r\n");
    QTest::newRow("lone LF") << QByteArray("1 2\n3 4\n") << "1 2\n3 4\n" << QByteArray("1 2\r\n3 4\r\n");
    QTest::newRow("lone CR, no final break") << QByteArray("1 2\r3 4") << "1 2\n3 4" << QByteArray("1 2\r\n3 4");
    // The LF ends the first line and the lone CR after it ends an empty one. After the 2, the
    // first CR is a break of its own and the CR LF is one more, which gives two breaks, not three.
    QTest::newRow("LF CR ends two lines") << QByteArray("1\n\r2\r\r\n") << "1\n\n2\n\n" << QByteArray("1\r\n\r\n2\r\n\r\n");
    QTest::newRow("UTF-8 Cyrillic") << cyrillic.toUtf8() << cyrillic << QByteArray("Входные данные 1.5\r\n");
    // The mark is dropped on loading and not written back. The literal is split before the 1
    // because a hex escape would otherwise take that digit as its own.
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF" "1 2\r\n") << "1 2\n" << QByteArray("1 2\r\n");
    // The UTF-16 form is not kept: the text is saved as UTF-8 without a mark.
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + Utf16(QStringLiteral("Ряд 1\r\n"), QSysInfo::LittleEndian)
                               << "Ряд 1\n" << QByteArray("Ряд 1\r\n");
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + Utf16(QStringLiteral("Ряд 1\r\n"), QSysInfo::BigEndian)
                               << "Ряд 1\n" << QByteArray("Ряд 1\r\n");
    // C2 opens a two-byte UTF-8 sequence, but F5 cannot continue it, so the file is not UTF-8 and
    // the code page applies.
    QTest::newRow("Windows-1251 Cyrillic") << QByteArray("\xC2\xF5\xEE\xE4 \xB8\xA8 1\r\n")
                                           << "Вход ёЁ 1\n" << QByteArray("\xC2\xF5\xEE\xE4 \xB8\xA8 1\r\n");
    QTest::newRow("Windows-1251 with lone LF") << QByteArray("\xB9 1\x96" "2\n") << "№ 1–2\n"
                                               << QByteArray("\xB9 1\x96" "2\r\n");
    // DF is a UTF-8 lead byte with nothing after it. An incomplete sequence at the very end must
    // count as invalid too, or the last letter would be lost.
    QTest::newRow("Windows-1251 ending in a UTF-8 lead byte") << QByteArray("1 2 3 4 \xDF") << "1 2 3 4 Я"
                                                              << QByteArray("1 2 3 4 \xDF");
    // 'Я' is D0 AF in UTF-8. Without its last byte the file ends in D0, which is 'Р' in
    // Windows-1251, and saving gives the same D0 back.
    QTest::newRow("UTF-8 cut inside its last letter") << QStringLiteral("1 2 Я").toUtf8().chopped(1) << "1 2 Р"
                                                      << QStringLiteral("1 2 Я").toUtf8().chopped(1);
    // The unassigned byte 98 is carried as U+0098, so that saving can restore it.
    QTest::newRow("Windows-1251 byte without a character") << QByteArray("\x98 1") << "\u0098 1"
                                                           << QByteArray("\x98 1");
    QTest::newRow("empty file") << QByteArray() << "" << QByteArray();
    // Only the first mark is a mark; the second is text. Saving must put a mark in front again,
    // since a single one would be dropped on the next load and the text would lose its first
    // character.
    QTest::newRow("UTF-8 starting with U+FEFF") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "1 2") << QStringLiteral("\uFEFF1 2")
                                                << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "1 2");
    // The length is given because the array holds a zero byte: two for the mark, two for U+FEFF
    // and two for the 1.
    QTest::newRow("UTF-16 starting with U+FEFF") << QByteArray("\xFF\xFE\xFF\xFE" "1\0", 6) << QStringLiteral("\uFEFF1")
                                                 << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "1");
}

// A file goes through a pane and back: the pane shows it decoded with its
// line breaks normalised, saving writes CR LF, in Windows-1251 when the file
// was so and UTF-8 otherwise, and the saved file loads as the same text. A
// character the code page lacks makes the text UTF-8.
void TextFileTest::loadThenSave()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, paneText);
    QFETCH(QByteArray, saved);

    const QString path = dir_.filePath(QStringLiteral("Входные данные.txt"));
    WriteFile(path, file);
    QPlainTextEdit pane;
    // The load reports the encoding it found through the pointer, and the save below must be given
    // that same value for the Windows-1251 rows to return to their own bytes.
    tornel::TextEncoding encoding = tornel::TextEncoding::Utf8;
    pane.setPlainText(tornel::LoadTextFile(path, tornel::kMaxPaneText, &encoding));
    QCOMPARE(tornel::PaneText(pane), paneText);

    tornel::SaveTextFile(path, tornel::PaneText(pane), encoding);
    QCOMPARE(ReadFile(path), saved);
    QCOMPARE(tornel::LoadTextFile(path), paneText);

    // U+2212, the minus sign, has no byte in Windows-1251, so here the save cannot use the
    // encoding it was given.
    const QString wider = paneText + QStringLiteral("\u2212");
    tornel::SaveTextFile(path, wider, encoding);
    QCOMPARE(ReadFile(path), tornel::PaneTextToBytes(wider));
}

// QPlainTextEdit::toPlainText() turns a no-break space into an ordinary one, so PaneText has to
// return more than that call does. The two final breaks must survive as well.
void TextFileTest::paneTextKeepsEveryCharacter()
{
    QPlainTextEdit pane;
    const QString text = QStringLiteral("1\u00A02\t3\n\n");
    pane.setPlainText(text);
    QCOMPARE(tornel::PaneText(pane), text);
}

// The run reads one byte for each character of the pane: the code page's
// own byte where it has the character, '?' otherwise, and CR LF for a break;
// a Windows-1251 file reaches the run byte for byte.
void TextFileTest::runBytesAreWindows1251()
{
    // Gathers 253 values: zero is left out because a load refuses NUL, and CR and LF because they
    // are breaks and would be normalised. The counter is an int, as a byte-sized one could never
    // reach 256.
    QByteArray everyByte;
    for (int byte = 1; byte < 256; ++byte)
        if (byte != '\r' && byte != '\n')
            everyByte.append(static_cast<char>(byte));
    QByteArray assigned = everyByte;
    assigned.remove(assigned.indexOf('\x98'), 1);  // no character in the code page
    // The text comes from Qt's own decoder, so this check does not depend on LoadTextFile.
    QCOMPARE(tornel::PaneTextToRunBytes(QStringDecoder("windows-1251").decode(assigned)), assigned);

    const QString path = dir_.filePath(QStringLiteral("1251.txt"));
    WriteFile(path, everyByte + "\n1");
    // Here byte 98 takes part too and must come through the load and the conversion unchanged.
    // Only the lone LF differs, becoming CR LF.
    QCOMPARE(tornel::PaneTextToRunBytes(tornel::LoadTextFile(path)), everyByte + "\r\n1");

    QCOMPARE(tornel::PaneTextToRunBytes(QStringLiteral("Я 1\n\u00A02\n")), QByteArray("\xDF 1\r\n\xA0" "2\r\n"));
    // A universal character name may not denote a surrogate, so this one is built from its number.
    const QString loneSurrogate(QChar(0xD800));
    // The character outside the basic plane takes two code units in the QString but must give one
    // '?', not two.
    QCOMPARE(tornel::PaneTextToRunBytes(QStringLiteral("1\u4E002 \U0001F600 ") + loneSurrogate + QStringLiteral(" \uFFFF")),
             QByteArray("1?2 ? ? ?"));
}

void TextFileTest::loadErrors_data()
{
    QTest::addColumn<QString>("name");        // in the test's folder, or a full path
    QTest::addColumn<QString>("make");        // "file" (with content), "sparse", "fifo", "folder" or ""
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");     // %1: the file's full path

    // A row must stream exactly the type its column was declared with, hence a qint64 copy of the
    // limit.
    const qint64 paneMax = tornel::kMaxPaneText;
    QTest::newRow("missing file") << "нет.txt" << "" << QByteArray() << paneMax << "EFOpenError"
                                  << "Cannot open file \"%1\". No such file or directory";
    // Without the length of 11 the array would end at the NUL and hold a valid text. The split
    // literal keeps the 3 from joining the octal escape.
    QTest::newRow("NUL character") << "nul.txt" << "file" << QByteArray("1 2\r\n\0" "3 4\r\n", 11) << paneMax
                                   << "EFOpenError"
                                   << "Cannot open file \"%1\". It contains a NUL character and is not a text file";
    // Seven bytes: the mark, two whole code units and half of a third. The file must be refused,
    // not loaded with a damaged end.
    QTest::newRow("UTF-16 with an odd last byte") << "odd.txt" << "file" << QByteArray("\xFF\xFE" "1\0 \0" "2", 7)
                                                  << paneMax << "EFOpenError"
                                                  << "Cannot open file \"%1\". It contains a NUL character and is not a text file";
    // The last two bytes are D800 in little-endian order, a high surrogate with no partner.
    QTest::newRow("UTF-16 with a lone surrogate") << "surrogate.txt" << "file" << QByteArray("\xFF\xFE" "1\0\x00\xD8", 6)
                                                  << paneMax << "EFOpenError"
                                                  << "Cannot open file \"%1\". It contains a NUL character and is not a text file";
    QTest::newRow("larger than a pane takes") << "big.txt" << "sparse" << QByteArray("1 2") << paneMax
                                              << "EInvalidOperation" << "Text exceeds memo capacity";
    // Files under /proc report a size of 0, so the limit has to hold for the bytes really read and
    // not just for the reported size.
    QTest::newRow("larger than its reported size") << "/proc/self/maps" << "" << QByteArray() << qint64(100)
                                                   << "EInvalidOperation" << "Text exceeds memo capacity";
    // Reading would never reach an end, so the kind of file has to decide before its content does.
    QTest::newRow("endless device") << "/dev/zero" << "" << QByteArray() << paneMax << "EFOpenError"
                                    << "Cannot open file \"%1\". It is a device, not a text file";
    // A plain blocking open for reading would wait here until a writer came, and the test would
    // hang.
    QTest::newRow("FIFO without a writer") << "fifo" << "fifo" << QByteArray() << paneMax << "EFOpenError"
                                           << "Cannot open file \"%1\". It is a FIFO, not a text file";
    QTest::newRow("folder") << "folder" << "folder" << QByteArray() << paneMax << "EFOpenError"
                            << "Cannot open file \"%1\". Is a directory";
}

// A load that cannot give the pane the file's whole text fails with a
// message, promptly, without reading more than the pane takes.
void TextFileTest::loadErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, make);
    QFETCH(QByteArray, content);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    // An absolute name such as /dev/zero passes through filePath unchanged; the others land in the
    // test's folder.
    const QString path = QDir(dir_.path()).filePath(name);
    if (make == QLatin1String("file") || make == QLatin1String("sparse"))
        WriteFile(path, content);
    // Grows the file to one byte over the limit, the smallest size that must be refused.
    if (make == QLatin1String("sparse"))
        QVERIFY(QFile::resize(path, maxBytes + 1));  // takes no room on the disk
    if (make == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (make == QLatin1String("folder"))
        QVERIFY(QDir(dir_.path()).mkdir(name));
    try {
        tornel::LoadTextFile(path, maxBytes);
        QFAIL("the load succeeded");
    } catch (const std::exception& error) {
        QCOMPARE(ErrorKind(error), kind);
        // Some messages contain no %1; replace() leaves those as they are, where arg() would print
        // a warning.
        QCOMPARE(QString::fromStdString(error.what()), QString(message).replace(QStringLiteral("%1"), path));
    }
    // An empty make means the test created nothing. The path may then be a system file such as
    // /dev/zero, which must not be removed, least of all when running as root.
    if (make == QLatin1String("folder"))
        QDir(dir_.path()).rmdir(name);
    else if (!make.isEmpty())
        QFile::remove(path);
}

void TextFileTest::saveKeepsWhatItReplaces_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");  // of a refused save; %1: the file's full path

    QTest::newRow("ordinary file") << "ordinary" << QString();
    QTest::newRow("device") << "device" << QString();
    // Opening a FIFO for writing without blocking fails with this error when nobody reads it. A
    // blocking open would wait instead.
    QTest::newRow("FIFO without a reader") << "fifo" << "Cannot create file \"%1\". No such device or address";
    QTest::newRow("file with a second hard link") << "hard link" << QString();
    QTest::newRow("symbolic link") << "symbolic link" << QString();
    QTest::newRow("file of another owner") << "other owner" << QString();
    QTest::newRow("writable file in a read-only folder") << "read-only folder" << QString();
}

// An ordinary file is replaced whole with its permissions kept; whatever
// else the name stands for stays what it is and gets the bytes in place.
void TextFileTest::saveKeepsWhatItReplaces()
{
    QFETCH(QString, target);
    QFETCH(QString, message);

    // Making a device node and giving a file to another user both need root.
    const bool root = geteuid() == 0;
    if ((target == QLatin1String("device") || target == QLatin1String("other owner")) && !root)
        QSKIP("needs root");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.txt"));
    const QString other = folder.filePath(QStringLiteral("other.txt"));
    const QByteArray path8 = QFile::encodeName(path);
    const QByteArray bytes("1 2\r\n");
    struct stat before {};
    if (target == QLatin1String("device"))
        QCOMPARE(mknod(path8.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);  // as /dev/null
    else if (target == QLatin1String("fifo"))
        QCOMPARE(mkfifo(path8.constData(), 0600), 0);
    else
        WriteFile(target == QLatin1String("symbolic link") ? other : path, "old\r\n");
    // The old content went to the other file above, and the path under test is only a link to it.
    if (target == QLatin1String("symbolic link"))
        QVERIFY(QFile::link(other, path));
    if (target == QLatin1String("hard link"))
        QCOMPARE(link(path8.constData(), QFile::encodeName(other).constData()), 0);
    if (target == QLatin1String("other owner"))
        QCOMPARE(chown(path8.constData(), 65534, 65534), 0);
    // Sets the mode explicitly, since the umask may have narrowed the one given at creation. In
    // the read-only folder everybody may write the file, so that the unprivileged user can still
    // save into it although no new file can be created beside it.
    QCOMPARE(chmod(path8.constData(), target == QLatin1String("read-only folder") ? 0666 : 0640), 0);
    QCOMPARE(stat(path8.constData(), &before), 0);

    try {
        if (target == QLatin1String("read-only folder")) {
            // Reading and searching stay allowed for owner, group and others, so the file can
            // still be reached after root is dropped.
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                             | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
            const UnprivilegedWrites unprivileged;
            tornel::SaveTextFile(path, QStringLiteral("1 2\n"));
        } else {
            tornel::SaveTextFile(path, QStringLiteral("1 2\n"));
        }
        // Reached only when the save did not throw, which is right just for rows without a
        // message. In those rows a thrown error fails the comparison below, which then prints its
        // text.
        QVERIFY2(message.isEmpty(), "the save succeeded");
    } catch (const std::exception& error) {
        QCOMPARE(QString::fromStdString(error.what()), QString(message).replace(QStringLiteral("%1"), path));
    }
    // The folder must be writable again, or QTemporaryDir could not remove its content.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct stat after {};
    // lstat looks at the name itself, where stat would follow a link and hide whether it was
    // replaced by a file.
    QCOMPARE(lstat(path8.constData(), &after), 0);
    // Returns early because the earlier stat followed the link and describes its target, so the
    // comparisons below would not match.
    if (target == QLatin1String("symbolic link")) {
        QVERIFY(S_ISLNK(after.st_mode));
        QCOMPARE(ReadFile(other), bytes);
        return;
    }
    // st_mode holds the file type as well as the permissions, so a FIFO or device turned into an
    // ordinary file fails here.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // Putting a new file in place of one of two hard links would lower this count from 2 to 1.
    QCOMPARE(after.st_nlink, before.st_nlink);
    // Only ordinary files are read back, since opening the FIFO for reading would block.
    if (S_ISREG(after.st_mode))
        QCOMPARE(ReadFile(path), bytes);
    if (target == QLatin1String("hard link"))
        QCOMPARE(ReadFile(other), bytes);
    if (target == QLatin1String("ordinary"))
        QVERIFY(after.st_ino != before.st_ino);  // replaced, not overwritten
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
    // 22 characters repeated 10000 times make 230000 bytes once each break is CR LF, far beyond
    // the 4096 used below, so the failure comes after writing has begun.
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
    // Gives the owner access again before the old content is compared and the folder is removed.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(ReadFile(path), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

// The panes are widgets and need an application object, which this generated main creates before
// it runs the slots.
QTEST_MAIN(TextFileTest)
#include "text_file_test.moc"
