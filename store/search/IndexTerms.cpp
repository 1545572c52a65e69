// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/IndexTerms.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>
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

// The bucket of a character (utf8CodeOf) as the second of a pair: one of 64
// printable ASCII bytes from '0' on (no double quote, no asterisk).
char bucketOf(quint32 code) { return char('0' + ((code * 2654435761u) >> 26)); }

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

// The UTF-8 bytes of a character as one number, the first byte lowest
// (different characters give different numbers), and how many there are.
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

// The characters of a text one by one, as utf8CodeOf gives them; a surrogate
// without its pair counts as U+FFFD, as in UTF-8 from Qt.
class Characters {
public:
    explicit Characters(const QString &text)
        : m_units(reinterpret_cast<const char16_t *>(text.utf16())), m_count(text.size())
    {}
    bool atEnd() const { return m_at >= m_count; }
    quint32 next(int &length)
    {
        char32_t character = m_units[m_at++];
        if (QChar::isSurrogate(character)) {
            if (QChar::isHighSurrogate(character) && m_at < m_count && QChar::isLowSurrogate(m_units[m_at]))
                character = QChar::surrogateToUcs4(char16_t(character), m_units[m_at++]);
            else
                character = 0xFFFD;
        }
        return utf8CodeOf(character, length);
    }

private:
    const char16_t *m_units;
    qsizetype m_count;
    qsizetype m_at = 0;
};

// Appends a term: the first character's bytes and the bucket of the second.
void appendTerm(QByteArray &terms, quint32 first, int firstLength, char bucket)
{
    for (int i = 0; i < firstLength; ++i)
        terms.append(char(first >> (8 * i)));
    terms.append(bucket);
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
    if (folded.isEmpty())
        return terms; // the line break alone makes no pair
    Characters characters(folded);
    int firstLength = 0;
    quint32 first = characters.next(firstLength);
    for (bool more = true; more;) {
        int secondLength = 1;
        quint32 second = '\n'; // the line break added after the text
        if (characters.atEnd())
            more = false;
        else
            second = characters.next(secondLength);
        const char bucket = bucketOf(second);
        if (!seen.seenBefore(first | (quint64(static_cast<unsigned char>(bucket)) << 32)))
            appendTerm(terms, first, firstLength, bucket);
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
    Characters characters(word);
    std::vector<std::pair<quint32, int>> codes; // each character's and its length
    while (!characters.atEnd()) {
        int length = 0;
        const quint32 code = characters.next(length);
        codes.emplace_back(code, length);
    }
    if (codes.size() == 1) {
        terms << phrase(word) + QStringLiteral(" *");
        return;
    }
    for (size_t i = 0; i + 1 < codes.size(); ++i) {
        QByteArray term;
        appendTerm(term, codes[i].first, codes[i].second, bucketOf(codes[i + 1].first));
        terms << phrase(QString::fromUtf8(term));
    }
}

} // namespace quilmo
