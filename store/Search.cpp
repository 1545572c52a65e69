#include "store/Search.h"

#include "store/Cp932.h"
#include "store/DateKey.h"
#include "store/Health.h"
#include "store/StoredFile.h"
#include "store/TextFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>

namespace quilmo {
namespace {

bool isCombining(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing || c == 0xFF9E || c == 0xFF9F;
}

// For every character of the Basic Multilingual Plane: whether NFKC leaves it
// as it is and it combines with nothing before it (a kanji, a kana, ガ as
// written, ASCII). Most Japanese text is made of such characters only. Made
// once, on first use.
const std::vector<quint8> &nfkcStable()
{
    static const std::vector<quint8> table = [] {
        std::vector<quint8> stable(0x10000, 0);
        for (char32_t u = 0; u < 0x10000; ++u) {
            const QChar c{char16_t(u)};
            if (c.isSurrogate() || isCombining(u))
                continue;
            if (u < 0x80 || c.decompositionTag() == QChar::NoDecomposition) {
                stable[u] = 1;
                continue;
            }
            const QString one(c);
            stable[u] = one.normalized(QString::NormalizationForm_KC) == one;
        }
        return stable;
    }();
    return table;
}

// Whether a folded word has letters with case: only then must a comparison
// ignore case (a word of kanji and kana is found as it is).
bool hasCase(const QString &folded)
{
    return std::any_of(folded.cbegin(), folded.cend(),
                       [](QChar c) { return c.toUpper() != c || c.toLower() != c || c.toCaseFolded() != c; });
}

// Whether NFKC leaves the whole text as it is.
bool stableUnderNfkc(const QString &text)
{
    const quint8 *stable = nfkcStable().data();
    return std::all_of(text.cbegin(), text.cend(), [stable](QChar c) { return stable[c.unicode()] != 0; });
}

// A character copied by folding as it is (ASCII lowered): stable under NFKC
// and without case.
bool simpleForFolding(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 || (nfkcStable()[u] && c.toCaseFolded() == c);
}

// The folded text and, when map is given, for each of its characters the part
// of the original text it came from. Simple characters are copied (ASCII
// lowered); any other is folded together with the marks that follow it, so
// that ﾃﾞ composes to デ.
struct FoldMap {
    QList<qsizetype> from; // start in the original of the part that folded char i came from
    QList<qsizetype> to;   // end of that part
};

QString fold(const QString &s, FoldMap *map)
{
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        // A simple character not followed by a mark stands for itself.
        if (simpleForFolding(c) && (i + 1 == s.size() || !isCombining(s.at(i + 1).unicode()))) {
            const char16_t u = c.unicode();
            out += (u >= 'A' && u <= 'Z') ? QChar(u + 32) : c;
            if (map) {
                map->from.append(i);
                map->to.append(i + 1);
            }
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (c.isHighSurrogate() && j < s.size() && s.at(j).isLowSurrogate())
            ++j;
        while (j < s.size()) {
            const char32_t next = s.at(j).isHighSurrogate() && j + 1 < s.size()
                ? QChar::surrogateToUcs4(s.at(j), s.at(j + 1))
                : s.at(j).unicode();
            if (!isCombining(next))
                break;
            j += next > 0xFFFF ? 2 : 1;
        }
        const QString folded = s.mid(i, j - i).normalized(QString::NormalizationForm_KC).toCaseFolded();
        out += folded;
        if (map) {
            for (qsizetype k = 0; k < folded.size(); ++k) {
                map->from.append(i);
                map->to.append(j);
            }
        }
        i = j;
    }
    return out;
}

// A query word as every file is compared with it: folded once for a loose
// search, with case ignored only where it has letters with case.
struct PreparedWord {
    QString text;
    Qt::CaseSensitivity plainCase = Qt::CaseSensitive; // for text NFKC leaves as it is
};

QList<PreparedWord> prepareWords(const QStringList &words, bool loose)
{
    QList<PreparedWord> prepared;
    for (const QString &word : words) {
        PreparedWord p{loose ? foldForSearch(word) : word};
        if (loose && hasCase(p.text))
            p.plainCase = Qt::CaseInsensitive;
        prepared.append(p);
    }
    return prepared;
}

bool matchPrepared(const QByteArray &bytes, const DayFile &file, const QStringList &words,
                   const QList<PreparedWord> &prepared, bool loose, SearchHit &hit)
{
    if (prepared.isEmpty())
        return false;
    // One buffer for the text of every file of a search on this thread.
    thread_local QString text;
    decodeCp932Into(bytes.constData(), bytes.size(), text);
    // Most files hold not every word: that is known from the whole text. Text
    // that NFKC leaves as it is needs only a comparison that ignores case
    // where the word has letters with case; folded text has no upper case left.
    const bool plain = !loose || stableUnderNfkc(text);
    const QString whole = plain ? text : foldForSearch(text);
    for (const PreparedWord &word : prepared) {
        if (!whole.contains(word.text, plain ? word.plainCase : Qt::CaseSensitive))
            return false;
    }
    // The first line that holds a word, as the readers split lines.
    hit.year = file.year;
    hit.month = file.month;
    hit.day = file.day;
    hit.kind = file.kind;
    TextReader reader(bytes, TextReader::FromMemory{});
    QString line;
    for (int i = 0; reader.ReadLine(line); ++i) {
        if (i == 0 && file.kind == SearchHit::Kind::Journal)
            hit.what = line; // the title
        const Found found = findFirst(line, words, loose);
        if (found.offset < 0)
            continue;
        hit.line = line;
        hit.found = found;
        if (file.kind == SearchHit::Kind::Health)
            hit.what = QString::fromUtf16(kHealthCaptions[qMin(i, kHealthFields - 1)]);
        break;
    }
    return true;
}

// The day of a file stem "YMdD" as the program writes it, or nothing. A stem
// like "199811d5" could be 1998/11/5 or 19981/1/5: a four-digit year is
// taken first.
bool parseStem(const QString &stem, int &year, int &month, int &day)
{
    const qsizetype d = stem.indexOf(u'd');
    if (d < 2 || d != stem.lastIndexOf(u'd'))
        return false;
    const QString digits = stem.left(d);
    bool ok = false;
    day = stem.mid(d + 1).toInt(&ok);
    if (!ok)
        return false;
    struct Candidate {
        int year, month;
    };
    QList<Candidate> candidates;
    for (int monthDigits : {2, 1}) {
        if (digits.size() <= monthDigits)
            continue;
        bool yearOk = false, monthOk = false;
        const int y = digits.left(digits.size() - monthDigits).toInt(&yearOk);
        const int m = digits.right(monthDigits).toInt(&monthOk);
        if (yearOk && monthOk && isValidDay(y, m, day) && fileStem(y, m, day) == stem)
            candidates.append({y, m});
    }
    if (candidates.isEmpty())
        return false;
    auto chosen = std::find_if(candidates.cbegin(), candidates.cend(),
                               [](const Candidate &c) { return c.year >= 1000 && c.year <= 9999; });
    if (chosen == candidates.cend())
        chosen = candidates.cbegin();
    year = chosen->year;
    month = chosen->month;
    return true;
}

} // namespace

QStringList queryWords(const QString &query)
{
    QStringList words;
    QString word;
    for (QChar c : query) {
        if (c == u' ' || c == u'\u3000' || c == u'\t' || c == u'\r' || c == u'\n') {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

QString foldForSearch(const QString &text)
{
    return fold(text, nullptr);
}

Found findFirst(const QString &line, const QStringList &words, bool loose)
{
    Found found;
    if (!loose) {
        for (const QString &word : words) {
            const qsizetype at = line.indexOf(word);
            if (at >= 0 && (found.offset < 0 || at < found.offset))
                found = {at, word.size()};
        }
        return found;
    }
    FoldMap map;
    const QString folded = fold(line, &map);
    for (const QString &word : words) {
        const QString w = foldForSearch(word);
        const qsizetype at = w.isEmpty() ? -1 : folded.indexOf(w);
        if (at < 0)
            continue;
        const qsizetype start = map.from.at(at);
        const qsizetype end = map.to.at(at + w.size() - 1);
        if (found.offset < 0 || start < found.offset)
            found = {start, end - start};
    }
    return found;
}

QList<DayFile> listDayFiles(const QString &folder, const SearchOptions &options, bool *readable)
{
    QList<DayFile> files;
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (readable)
        *readable = dir != nullptr;
    if (!dir)
        return files;
    while (struct dirent *entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        DayFile file;
        if (options.journals && name.endsWith(QLatin1String(".dia")))
            file.kind = SearchHit::Kind::Journal;
        else if (options.health && name.endsWith(QLatin1String(".hlt")))
            file.kind = SearchHit::Kind::Health;
        else
            continue;
        if (!parseStem(name.chopped(4), file.year, file.month, file.day))
            continue;
        // Regular files only; the directory entry says so without a stat,
        // except for a link or where the file system does not tell.
        if (entry->d_type != DT_REG) {
            struct stat st;
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;
            if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        file.name = name;
        file.encodedName = QByteArray(entry->d_name);
        files.append(file);
    }
    closedir(dir);
    std::sort(files.begin(), files.end(), [](const DayFile &a, const DayFile &b) {
        if (a.year != b.year)
            return a.year > b.year;
        if (a.month != b.month)
            return a.month > b.month;
        if (a.day != b.day)
            return a.day > b.day;
        return a.kind == SearchHit::Kind::Journal && b.kind != SearchHit::Kind::Journal;
    });
    return files;
}

bool matchFile(const QByteArray &bytes, const DayFile &file, const QStringList &words, bool loose, SearchHit &hit)
{
    return matchPrepared(bytes, file, words, prepareWords(words, loose), loose, hit);
}

SearchSummary searchFolder(const QString &folder, const QStringList &words, const SearchOptions &options,
                           const std::atomic<bool> &stop, const std::function<void(const SearchHit &)> &found,
                           const std::function<void(int done, int total)> &progress)
{
    SearchSummary summary;
    if (words.isEmpty())
        return summary;
    bool readable = true;
    const QList<DayFile> files = listDayFiles(folder, options, &readable);
    summary.folderUnreadable = !readable;
    const int total = int(files.size());
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QList<PreparedWord> prepared = prepareWords(words, options.loose);
    QByteArray bytes;
    for (int i = 0; i < total; ++i) {
        if (stop.load(std::memory_order_relaxed)) {
            summary.stopped = true;
            break;
        }
        if (progress && i % 64 == 0)
            progress(i, total);
        if (!readFileAt(dir, files.at(i).encodedName, bytes)) {
            ++summary.unreadable; // vanished since the listing, or unreadable
            continue;
        }
        ++summary.searched;
        SearchHit hit;
        if (matchPrepared(bytes, files.at(i), words, prepared, options.loose, hit)) {
            ++summary.hits;
            found(hit);
        }
    }
    if (dir >= 0)
        ::close(dir);
    if (progress)
        progress(summary.stopped ? summary.searched + summary.unreadable : total, total);
    return summary;
}

} // namespace quilmo
