#include "store/IndexTerms.h"

#include <QList>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quilmo {
namespace {

// An FTS5 phrase: the text in double quotes, a double quote in it doubled.
QString phrase(const QString &word)
{
    QString quoted = word;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The index's tokenizer, "quilmo_pairs": a file's terms come made
// (indexTermsOf) and are only cut apart; a query's term is taken as it is.
int pairsCreate(void *, const char **, int, Fts5Tokenizer **tokenizer)
{
    static int instance = 0; // no state: one for every table
    *tokenizer = reinterpret_cast<Fts5Tokenizer *>(&instance);
    return SQLITE_OK;
}

void pairsDelete(Fts5Tokenizer *) {}

int utf8Length(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

// A character's UTF-8 bytes (length of them) as one number, the first byte
// lowest: different characters give different numbers.
quint32 codeOf(const char *bytes, int length)
{
    quint32 code = 0;
    for (int i = length - 1; i >= 0; --i)
        code = (code << 8) | static_cast<unsigned char>(bytes[i]);
    return code;
}

// The bucket of a character (its UTF-8 bytes) as the second of a pair: one
// of 64 printable ASCII bytes from '0' on (no double quote, no asterisk).
char bucketOfCode(quint32 code) { return char('0' + ((code * 2654435761u) >> 26)); }

char bucketOf(const char *bytes, int length) { return bucketOfCode(codeOf(bytes, length)); }

// The terms of one file seen so far: each is handed to FTS5 once, since an
// index that keeps no positions (detail=none) only keeps which files hold a
// term, and a term handed again costs it a lookup for nothing. A table of
// the thread's own, its entries marked with the file they belong to; past
// half its room the rest of a file's terms are handed on as they come
// (repeats are harmless, only slower).
class SeenTerms {
public:
    void startFile()
    {
        if (++m_file == kFiles) {
            std::fill(m_slots.begin(), m_slots.end(), 0);
            m_file = 1;
        }
        m_count = 0;
    }
    // Whether the term (a number of at most 40 bits) was seen in this file
    // before; from now on it is.
    bool seenBefore(quint64 term)
    {
        if (m_count >= kSlots / 2)
            return false;
        const quint64 marked = term | (m_file << kTermBits);
        for (size_t at = size_t((term * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));; at = (at + 1) & (kSlots - 1)) {
            quint64 &slot = m_slots[at];
            if (slot == marked)
                return true;
            if ((slot >> kTermBits) != m_file) {
                slot = marked;
                ++m_count;
                return false;
            }
        }
    }

private:
    static constexpr int kSlotBits = 14;
    static constexpr size_t kSlots = size_t(1) << kSlotBits;
    static constexpr int kTermBits = 40;
    static constexpr quint64 kFiles = quint64(1) << (64 - kTermBits);
    std::vector<quint64> m_slots = std::vector<quint64>(kSlots);
    quint64 m_file = 0;
    size_t m_count = 0;
};

// The UTF-8 bytes of a character as one number, the first byte lowest (as
// codeOf gives it), and how many bytes there are.
quint32 utf8CodeOf(char32_t character, int &length)
{
    if (character < 0x80) {
        length = 1;
        return character;
    }
    if (character < 0x800) {
        length = 2;
        return (0xC0 | (character >> 6)) | (0x80 | (character & 0x3F)) << 8;
    }
    if (character < 0x10000) {
        length = 3;
        return (0xE0 | (character >> 12)) | (0x80 | ((character >> 6) & 0x3F)) << 8 | (0x80 | (character & 0x3F)) << 16;
    }
    length = 4;
    return (0xF0 | (character >> 18)) | (0x80 | ((character >> 12) & 0x3F)) << 8
        | (0x80 | ((character >> 6) & 0x3F)) << 16 | (0x80 | (character & 0x3F)) << 24;
}

int pairsTokenize(Fts5Tokenizer *, void *context, int flags, const char *text, int length,
                  int (*token)(void *, int, const char *, int, int, int))
{
    if (flags & FTS5_TOKENIZE_QUERY)
        return length > 0 ? token(context, 0, text, length, 0, length) : SQLITE_OK;
    for (int at = 0; at < length;) {
        const int end = std::min(at + utf8Length(static_cast<unsigned char>(text[at])) + 1, length);
        if (const int result = token(context, 0, text + at, end - at, at, end); result != SQLITE_OK)
            return result;
        at = end;
    }
    return SQLITE_OK;
}

} // namespace

QByteArray indexTermsOf(const QString &folded)
{
    thread_local SeenTerms seen;
    seen.startFile();
    QByteArray terms;
    const char16_t *const units = reinterpret_cast<const char16_t *>(folded.utf16());
    const qsizetype count = folded.size();
    qsizetype at = 0;
    // The characters one by one, the line break last.
    const auto next = [&](int &length) {
        char32_t character = u'\n';
        if (at < count) {
            character = units[at++];
            if (QChar::isSurrogate(character)) {
                if (QChar::isHighSurrogate(character) && at < count && QChar::isLowSurrogate(units[at]))
                    character = QChar::surrogateToUcs4(char16_t(character), units[at++]);
                else
                    character = 0xFFFD;
            }
        } else {
            ++at;
        }
        return utf8CodeOf(character, length);
    };
    int firstLength = 0;
    quint32 first = next(firstLength);
    while (at <= count) {
        int secondLength = 0;
        const quint32 second = next(secondLength);
        const char bucket = bucketOfCode(second);
        if (!seen.seenBefore(first | (quint64(static_cast<unsigned char>(bucket)) << 32))) {
            for (int i = 0; i < firstLength; ++i)
                terms.append(char(first >> (8 * i)));
            terms.append(bucket);
        }
        first = second;
        firstLength = secondLength;
    }
    return terms;
}

bool registerIndexTokenizer(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_pointer(statement, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    static fts5_tokenizer pairs = {pairsCreate, pairsDelete, pairsTokenize};
    return api && api->xCreateTokenizer(api, "quilmo_pairs", nullptr, &pairs, nullptr) == SQLITE_OK;
}

void addQueryTerms(const QString &word, QStringList &terms)
{
    const QList<uint> characters = word.toUcs4();
    if (characters.size() == 1) {
        terms << phrase(word) + QStringLiteral(" *");
        return;
    }
    for (qsizetype i = 0; i + 1 < characters.size(); ++i) {
        const QByteArray second =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + i + 1), 1).toUtf8();
        terms << phrase(QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + i), 1)
                        + QLatin1Char(bucketOf(second.constData(), int(second.size()))));
    }
}

} // namespace quilmo
