// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/DraftFile.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// Writes and reads drafts as a text frame: header lines, then a title and parts that each follow
// their length in bytes, then an end line. writeDraftTo sends the frame through DraftOutput, which
// encodes on the calling thread, hands full blocks to a writer thread and puts in the part lengths
// last. parse takes the frame apart through DraftInput in the same order, reading beginnings for
// summarizeDraft and whole texts for readDraft, and notes in the summary what kind of damage
// stopped it. Day, kind and owner stand in the file name too, and the two must agree.
constexpr char kMagic[] = "quilmo-draft ";
// parse stops at the first line of a draft with a higher number, so a change to the frame's layout
// needs a new number here.
constexpr int kVersion = 1;
// A length as the frame writes it: 20 decimal digits, room for any size.
constexpr int kLengthDigits = 20;
// The longest line of the frame: a key and its value.
constexpr qsizetype kMaxFrameLine = 256;
// How much of each part a summary reads: enough for its beginning.
constexpr qsizetype kPreviewBytes = 4 * kPreviewChars;

// The words stand both in the frame and in the file name; kindOf and the pattern in draftNamed
// must know the same ones.
QByteArray kindWord(DraftKind kind) { return kind == DraftKind::Journal ? "journal" : "health"; }

std::optional<DraftKind> kindOf(QByteArrayView word)
{
    if (word == "journal")
        return DraftKind::Journal;
    if (word == "health")
        return DraftKind::Health;
    return std::nullopt;
}

// The width is fixed so that a length of zero can be written first and overwritten in place later:
// 1234 becomes 00000000000000001234, as many bytes as the zeros it replaces.
QByteArray lengthField(qint64 length) { return QByteArray::number(length).rightJustified(kLengthDigits, '0'); }

// Holds the owner in the frame to the same characters and length as draftNamed holds the one in
// the file name.
bool isOwner(QStringView owner)
{
    if (owner.size() != 13)
        return false;
    for (const QChar c : owner) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

// The output of a draft: UTF-8 encoded a block at a time, each block written
// by a writer thread of its own while the next is encoded, so that a large
// text costs about what writing its bytes costs; lengths are filled in once
// the part they count is written. The system is asked to start putting the
// bytes on disk as they come, so that the fsync that follows has little
// left to do.
class DraftOutput {
public:
    explicit DraftOutput(int fd) : m_fd(fd)
    {
        // Patches are written at absolute places in the file, so counting starts where the
        // descriptor stands; where it cannot tell, counting starts at 0.
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        m_handed = at > 0 ? at : 0;
        m_synced = m_handed;
        // A character of UTF-16 takes at most three bytes in UTF-8, so there is room for the last
        // chunk to run past kBlock.
        m_buffer.reserve(kBlock + kChunk * 3);
    }
    // Destroying a thread that is still joinable ends the program, so the writer is joined here as
    // well when finish was not reached.
    ~DraftOutput() { stopWriter(); }
    DraftOutput(const DraftOutput &) = delete;
    DraftOutput &operator=(const DraftOutput &) = delete;

    // Counts the bytes taken in so far, whether or not the writer has got to them.
    qint64 position() const { return m_handed + m_buffer.size(); }

    void append(QByteArrayView bytes)
    {
        m_buffer.append(bytes.data(), bytes.size());
        if (m_buffer.size() >= kBlock)
            handOver();
    }
    void appendText(QStringView text)
    {
        // In chunks, so that a line of any length needs no more room than
        // one chunk; the encoder carries a surrogate pair split between two.
        while (!text.isEmpty()) {
            const QStringView chunk = text.left(kChunk);
            text = text.sliced(chunk.size());
            const qsizetype had = m_buffer.size();
            // Makes room for the longest possible encoding of the chunk, then cuts the buffer back
            // to where the encoder stopped.
            m_buffer.resize(had + m_encoder.requiredSpace(chunk.size()));
            char *end = m_encoder.appendToBuffer(m_buffer.data() + had, chunk);
            m_buffer.resize(end - m_buffer.constData());
            if (m_buffer.size() >= kBlock)
                handOver();
        }
    }
    // Writes bytes at a place already passed (a length field).
    void patch(qint64 at, const QByteArray &bytes)
    {
        // A length field goes in with one append and handOver takes the whole buffer, so a field
        // lies wholly on one side of m_handed. One already handed over may be in the writer's
        // hands at this moment and has to wait for finish. The new bytes must be as many as the
        // old.
        if (at >= m_handed)
            m_buffer.replace(qsizetype(at - m_handed), bytes.size(), bytes);
        else
            m_patches.emplace_back(at, bytes);
    }
    // Writes what is left and the lengths; 0 or the errno of what failed.
    int finish()
    {
        // A draft that never filled a block has no writer thread and is written right here. Once
        // there is one, the rest must go through the queue too, or it would overtake the blocks
        // still waiting.
        if (!m_buffer.isEmpty()) {
            if (m_writer.joinable())
                handOver();
            else
                writeBlock(m_buffer);
        }
        stopWriter();
        // The writer has been joined by now, so the bytes to be overwritten are in the file and no
        // other thread touches m_error. After an error no length is filled in.
        for (const auto &[at, bytes] : m_patches) {
            if (m_error == 0)
                m_error = writeAt(at, bytes);
        }
        return m_error;
    }

private:
    static constexpr qsizetype kBlock = 1 << 20;
    static constexpr qsizetype kChunk = 1 << 16;
    // Bounds the memory used when the disk is slower than the encoding: handOver waits once this
    // many blocks stand in the queue.
    static constexpr qsizetype kQueued = 4; // blocks waiting for the writer at most
    static constexpr qint64 kStartWriting = 8 << 20;

    void handOver()
    {
        // Must come before the move below, which takes the buffer's contents and with them its
        // size.
        m_handed += m_buffer.size();
        if (!m_writer.joinable())
            m_writer = std::thread([this] { writeQueued(); });
        {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [this] { return qsizetype(m_queue.size()) < kQueued; });
            m_queue.push_back(std::move(m_buffer));
        }
        m_ready.notify_one();
        m_buffer = QByteArray();
        m_buffer.reserve(kBlock + kChunk * 3);
    }
    void stopWriter()
    {
        if (!m_writer.joinable())
            return;
        {
            // Set under the lock, so that the writer cannot miss it between testing its condition
            // and going to sleep.
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_ready.notify_one();
        m_writer.join();
    }
    void writeQueued()
    {
        while (true) {
            QByteArray block;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_closing || !m_queue.empty(); });
                // Closing alone does not end the loop: blocks queued before it are still taken out
                // first.
                if (m_queue.empty())
                    return;
                block = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Told before the block is written and outside the lock, so that the caller can queue
            // the next block while this one goes to disk.
            m_room.notify_one();
            writeBlock(block);
        }
    }
    void writeBlock(const QByteArray &block)
    {
        // After an error the loop still takes blocks out and drops them; if it stopped, handOver
        // would wait forever on a full queue.
        if (m_error != 0)
            return; // the rest is not written; the draft fails whole
        if (const int error = writeAt(-1, block); error != 0) {
            m_error = error;
            return;
        }
        m_written += block.size();
        if (m_written - m_synced >= kStartWriting) {
            (void)::sync_file_range(m_fd, m_synced, m_written - m_synced, SYNC_FILE_RANGE_WRITE);
            m_synced = m_written;
        }
    }
    // Writes bytes at the file's offset (at -1: where it stands).
    int writeAt(qint64 at, const QByteArray &bytes) const
    {
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n =
                at < 0 ? ::write(m_fd, data, size_t(left)) : ::pwrite(m_fd, data, size_t(left), off_t(at));
            // A signal may interrupt a write before any byte is out, and a write may take only
            // part of the bytes; the loop goes on with what is left in both cases.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            data += n;
            left -= n;
            // pwrite leaves the file's offset alone, so the place is moved on by hand; write moves
            // the offset itself.
            if (at >= 0)
                at += n;
        }
        return 0;
    }

    int m_fd;
    std::atomic<int> m_error{0};
    qint64 m_handed = 0; // bytes handed to the writer
    qint64 m_written = 0; // bytes the writer wrote (its thread only)
    qint64 m_synced = 0;
    QByteArray m_buffer;
    QStringEncoder m_encoder{QStringConverter::Utf8};
    // Places in the file and the bytes due there, kept until finish.
    std::vector<std::pair<qint64, QByteArray>> m_patches;
    std::thread m_writer;
    // Guards m_queue and m_closing. m_buffer needs no lock, as only the calling thread uses it and
    // a block changes hands by being moved into the queue.
    std::mutex m_mutex;
    // Wakes the writer for a block or for closing; m_room wakes the caller the other way, when a
    // block has been taken out.
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<QByteArray> m_queue;
    bool m_closing = false;
};

// Reads a draft's frame from an open file by position, never further than
// the file reaches.
class DraftInput {
public:
    DraftInput(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    qint64 position() const { return m_at; }
    int error() const { return m_error; }
    // Bytes left over after the frame make this false, and parse takes them as damage.
    bool atEnd() const { return m_at == m_size; }

    // The next line without its LF, at most kMaxFrameLine bytes; nothing when
    // there is no such line.
    std::optional<QByteArray> line()
    {
        // One byte more than the longest line, for its LF: 256 bytes and an LF are a line, 257 are
        // not. Where no LF is found the position stays as it was.
        const QByteArray bytes = read(m_at, qMin<qint64>(kMaxFrameLine + 1, m_size - m_at));
        const qsizetype end = bytes.indexOf('\n');
        if (end < 0)
            return std::nullopt;
        m_at += end + 1;
        return bytes.left(end);
    }
    // A line "key value"; the value, or nothing for another line.
    std::optional<QByteArray> field(QByteArrayView key)
    {
        // The line is used up even when its key is another one, so a caller cannot try a second
        // key on it.
        std::optional<QByteArray> text = line();
        if (!text || !text->startsWith(key) || text->size() < key.size() + 1 || text->at(key.size()) != ' ')
            return std::nullopt;
        return text->mid(key.size() + 1);
    }
    // A counted text "key <length>", its bytes and an LF: its length, and
    // its first want bytes in bytes; -1 when the frame is not so.
    qint64 counted(QByteArrayView key, qint64 want, QByteArray &bytes)
    {
        const std::optional<QByteArray> value = field(key);
        if (!value || value->size() != kLengthDigits)
            return -1;
        bool ok = false;
        const qint64 length = value->toLongLong(&ok);
        // The length is checked against the rest of the file before anything is read, so a damaged
        // number cannot ask for more memory than the file has bytes. The one byte less is for the
        // closing LF: in a file of 100 bytes, at position 40, at most 59 are accepted.
        if (!ok || length < 0 || length > m_size - m_at - 1)
            return -1;
        bytes = read(m_at, qMin(length, want));
        if (bytes.size() != qMin(length, want))
            return -1;
        // Moves past the whole text although perhaps only its beginning was read, which lets a
        // summary skip a long part. The LF expected next shows that the length was right.
        m_at += length;
        if (read(m_at, 1) != "\n")
            return -1;
        ++m_at;
        return length;
    }

private:
    QByteArray read(qint64 at, qint64 count)
    {
        QByteArray bytes;
        if (count <= 0)
            return bytes;
        bytes.resize(qsizetype(count));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(m_fd, bytes.data() + got, size_t(bytes.size() - got), off_t(at + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                m_error = errno;
            // Zero means the file ends earlier than the size taken at the start; the result is
            // then shorter than asked for, and the caller finds no LF or too few bytes.
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        return bytes;
    }

    int m_fd;
    qint64 m_size;
    qint64 m_at = 0;
    int m_error = 0;
};

std::optional<FileIdentity> baseOf(const QByteArray &value)
{
    if (value == "none")
        return FileIdentity{};
    const QList<QByteArray> numbers = value.split(' ');
    if (numbers.size() != 5)
        return std::nullopt;
    // In the order baseField writes them: device, inode, size, modified, changed.
    qint64 n[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        n[i] = numbers[i].toLongLong(&ok);
        if (!ok || n[i] < 0)
            return std::nullopt;
    }
    FileIdentity base;
    base.device = quint64(n[0]);
    base.inode = quint64(n[1]);
    base.size = n[2];
    base.modified = n[3];
    base.changed = n[4];
    return base;
}

QByteArray baseField(const FileIdentity &base)
{
    // A size below zero marks the lack of a base file, which the frame spells as a word because
    // baseOf turns negative numbers down.
    if (base.size < 0)
        return "none";
    return QByteArray::number(base.device) + ' ' + QByteArray::number(base.inode) + ' ' + QByteArray::number(base.size)
        + ' ' + QByteArray::number(base.modified) + ' ' + QByteArray::number(base.changed);
}

// UTF-8 to text, every character kept (an initial U+FEFF too); nothing when
// the bytes are not UTF-8. A beginning may end inside a character.
std::optional<QString> decoded(const QByteArray &bytes, bool beginning)
{
    // With Stateless a character cut off at the end is an error. Without it the decoder holds the
    // loose bytes back for a next call, so a beginning passes.
    QStringDecoder decoder(QStringConverter::Utf8,
                           beginning ? QStringConverter::Flag::ConvertInitialBom
                                     : QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Reads the frame, and of each part its beginning (summary) or all of it.
struct Parsed {
    DraftSummary summary;
    // Filled only when the whole draft is asked for, and emptied again on damage, so half a draft
    // is not handed on.
    std::vector<QString> parts;
};

// The first check that fails ends the reading, but what the summary holds by then, such as the
// size and the name, stays in it.
Parsed parse(int fd, const QString &fileName, bool whole)
{
    Parsed parsed;
    DraftSummary &s = parsed.summary;
    s.fileName = fileName;
    const std::optional<DraftName> named = draftNamed(fileName);
    if (named)
        s.name = *named;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        s.damage = DraftDamage::Unreadable;
        s.errorNumber = errno;
        return parsed;
    }
    s.size = st.st_size;
    // Only a full read is limited by size; a summary reads a bounded piece of each part, however
    // large the draft is.
    if (whole && st.st_size > kMaxDraftBytes) {
        s.damage = DraftDamage::TooLarge;
        return parsed;
    }
    DraftInput in(fd, st.st_size);
    auto damaged = [&](DraftDamage damage) -> Parsed & {
        // A failed read looks like a frame that is cut short, so a read error takes the place of
        // the damage the caller found.
        s.damage = in.error() ? DraftDamage::Unreadable : damage;
        s.errorNumber = in.error();
        parsed.parts.clear();
        return parsed;
    };
    const std::optional<QByteArray> magic = in.line();
    if (!magic || !magic->startsWith(kMagic))
        return damaged(DraftDamage::NotADraft);
    bool ok = false;
    // The size of kMagic counts its closing null, hence the minus one: "quilmo-draft 1" leaves
    // "1".
    const int version = magic->mid(qsizetype(sizeof(kMagic) - 1)).toInt(&ok);
    if (!ok || version < 1)
        return damaged(DraftDamage::NotADraft);
    // Tested before the other fields, so that a newer layout is reported as such and not as a bad
    // frame.
    if (version > kVersion)
        return damaged(DraftDamage::NewerVersion);

    const std::optional<QByteArray> folder = in.field("folder");
    const std::optional<QByteArray> kind = in.field("kind");
    const std::optional<QByteArray> day = in.field("day");
    const std::optional<QByteArray> owner = in.field("owner");
    const std::optional<QByteArray> written = in.field("written");
    const std::optional<QByteArray> base = in.field("base");
    if (!folder || !kind || !day || !owner || !written || !base)
        return damaged(DraftDamage::BadFrame);
    const std::optional<DraftKind> kindValue = kindOf(*kind);
    const std::optional<Day> dayValue = parseDateKey(QString::fromLatin1(*day));
    const std::optional<FileIdentity> baseValue = baseOf(*base);
    s.written = QDateTime::fromString(QString::fromLatin1(*written), Qt::ISODateWithMs);
    if (!kindValue || !dayValue || !baseValue || !isOwner(QString::fromLatin1(*owner)) || !s.written.isValid())
        return damaged(DraftDamage::BadFrame);
    s.folderKey = QString::fromLatin1(*folder);
    s.base = *baseValue;
    const DraftName inside{*kindValue, *dayValue, QString::fromLatin1(*owner)};
    // A draft renamed to another day, kind or owner is refused, as it would otherwise be offered
    // for a day it was not written for.
    if (!named || !(inside == *named))
        return damaged(DraftDamage::OtherName);

    QByteArray bytes;
    const qint64 titleLength = in.counted("title", whole ? kMaxDraftBytes : kPreviewBytes * 16, bytes);
    if (titleLength < 0)
        return damaged(DraftDamage::Cut);
    // Fewer bytes than the length says means only a beginning was read, which may end inside a
    // character; a complete title must decode to its last byte.
    const std::optional<QString> title = decoded(bytes, titleLength != bytes.size());
    if (!title)
        return damaged(DraftDamage::NotUtf8);
    s.title = *title;
    for (int i = 0; i < draftParts(inside.kind); ++i) {
        const qint64 length = in.counted("part", whole ? kMaxDraftBytes : kPreviewBytes, bytes);
        if (length < 0)
            return damaged(DraftDamage::Cut);
        // In a full read the size limit above already ensures that the part came complete. In a
        // summary a part no longer than kPreviewBytes is complete too and gets the strict
        // decoding.
        const bool all = whole || length == bytes.size();
        const std::optional<QString> text = decoded(bytes, !all);
        if (!text)
            return damaged(DraftDamage::NotUtf8);
        s.beginnings << text->left(kPreviewChars);
        if (whole)
            parsed.parts.push_back(*text);
    }
    const std::optional<QByteArray> end = in.line();
    // The end line is written last and nothing may follow it, so a draft whose writing broke off
    // is found out here if not earlier.
    if (!end || *end != "end" || !in.atEnd())
        return damaged(DraftDamage::Cut);
    return parsed;
}

} // namespace

QString DraftName::fileName() const
{
    // 5 June 1998 gives "1998-06-05.journal.", the owner and ".draft". draftNamed must accept what
    // is built here, since it compares its result with this text.
    return QStringLiteral("%1-%2-%3.%4.%5.draft")
        .arg(day.year, 4, 10, QLatin1Char('0'))
        .arg(day.month, 2, 10, QLatin1Char('0'))
        .arg(day.day, 2, 10, QLatin1Char('0'))
        .arg(QString::fromLatin1(kindWord(kind)), owner);
}

bool DraftName::operator==(const DraftName &other) const
{
    return kind == other.kind && day.year == other.day.year && day.month == other.day.month && day.day == other.day.day
        && owner == other.owner;
}

std::optional<DraftName> draftNamed(const QString &fileName)
{
    static const QRegularExpression shape(
        QStringLiteral("^([0-9]{4,5})-([0-9]{2})-([0-9]{2})\\.(journal|health)\\.([0-9a-z]{13})\\.draft$"));
    const QRegularExpressionMatch match = shape.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    DraftName name;
    // The pattern lets through five digits at most, so the conversions cannot overflow.
    name.day = {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
    if (!isValidDay(name.day.year, name.day.month, name.day.day))
        return std::nullopt;
    name.kind = match.captured(4) == QLatin1String("journal") ? DraftKind::Journal : DraftKind::Health;
    name.owner = match.captured(5);
    // Only the name the program gives: no leading zero beyond four digits.
    if (name.fileName() != fileName)
        return std::nullopt;
    return name;
}

QString newDraftOwner()
{
    // 64 bits need at most 13 digits in base 36; smaller numbers are filled up with zeros to the
    // length isOwner asks for.
    return QString::number(QRandomGenerator::global()->generate64(), 36).rightJustified(13, u'0');
}

// The number of parts is not written in the frame. Writer and reader both take it from here, so
// with another number existing drafts would no longer read to their end line.
int draftParts(DraftKind kind) { return kind == DraftKind::Journal ? 1 : 8; }

int writeDraftTo(int fd, const Draft &draft)
{
    DraftOutput out(fd);
    // A draft without a time gets the present one, because parse refuses a frame whose time is not
    // valid.
    const QDateTime written = draft.written.isValid() ? draft.written : QDateTime::currentDateTime();
    QByteArray head;
    head += kMagic + QByteArray::number(kVersion) + '\n';
    head += "folder " + draft.folderKey.toLatin1() + '\n';
    head += "kind " + kindWord(draft.name.kind) + '\n';
    head += "day " + dateKey(draft.name.day.year, draft.name.day.month, draft.name.day.day).toLatin1() + '\n';
    head += "owner " + draft.name.owner.toLatin1() + '\n';
    // The offset from UTC is written along with the time, so it names the same moment when read in
    // another time zone.
    head += "written " + written.toOffsetFromUtc(written.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1() + '\n';
    head += "base " + baseField(draft.base) + '\n';
    // Encoded first because its length counts bytes, not characters; known in advance, it needs no
    // patch.
    const QByteArray title = draft.title.toUtf8();
    head += "title " + lengthField(title.size()) + '\n' + title + '\n';
    out.append(head);
    for (int i = 0; i < draftParts(draft.name.kind); ++i) {
        out.append("part ");
        // The length of a part is known only after encoding, so its place is remembered, zeros are
        // written there and the true number is patched in below.
        const qint64 field = out.position();
        out.append(lengthField(0) + '\n');
        const qint64 start = out.position();
        // A part the draft lacks is written with length zero, as parse expects the full number of
        // parts for the kind.
        if (size_t(i) < draft.parts.size()) {
            bool first = true;
            // The LF goes between lines and not after the last: the lines "a" and "b" make three
            // bytes. A text that ends in an empty line thus keeps its final LF.
            draft.parts[size_t(i)].forEachLine([&out, &first](QStringView line) {
                if (!first)
                    out.append("\n");
                first = false;
                out.appendText(line);
            });
        }
        // Taken before the LF that closes the part, which counted() expects outside the length.
        const qint64 length = out.position() - start;
        out.append("\n");
        out.patch(field, lengthField(length));
    }
    out.append("end\n");
    return out.finish();
}

DraftSummary summarizeDraft(int fd, const QString &fileName) { return parse(fd, fileName, false).summary; }

std::optional<Draft> readDraft(int fd, const QString &fileName, DraftDamage *damage, int *errorNumber)
{
    Parsed parsed = parse(fd, fileName, true);
    if (damage)
        *damage = parsed.summary.damage;
    if (errorNumber)
        *errorNumber = parsed.summary.errorNumber;
    // The reason and the error number are handed out above in either case, so a caller can tell
    // the user why there is no draft.
    if (parsed.summary.damaged())
        return std::nullopt;
    Draft draft;
    draft.name = parsed.summary.name;
    draft.folderKey = parsed.summary.folderKey;
    draft.written = parsed.summary.written;
    draft.base = parsed.summary.base;
    draft.title = parsed.summary.title;
    for (const QString &part : parsed.parts)
        draft.parts.emplace_back(part);
    return draft;
}

} // namespace quilmo
