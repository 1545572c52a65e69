#include "store/Search.h"

#include "store/Cp932.h"
#include "store/DateKey.h"
#include "store/Health.h"
#include "store/StoredFile.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace quilmo {
namespace {

// A character that folding leaves as it is: no compatibility or canonical
// decomposition, no combining mark, no case, not a half-width sound mark.
// Most Japanese text is made of such characters only.
bool keptByFolding(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return !(u >= 'A' && u <= 'Z');
    if (c.isSurrogate() || u == 0xFF9E || u == 0xFF9F)
        return false;
    return c.decompositionTag() == QChar::NoDecomposition && !c.isMark() && c.toCaseFolded() == c;
}

// The folded text with, for each of its characters, the part of the original
// text it came from. A base character is folded together with the marks that
// follow it, so that ﾃﾞ composes to デ.
struct Folded {
    QString text;
    QList<qsizetype> from; // start in the original of the part that folded char i came from
    QList<qsizetype> to;   // end of that part
};

Folded foldMapped(const QString &s)
{
    Folded f;
    f.text.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype j = i + 1;
        if (s.at(i).isHighSurrogate() && j < s.size() && s.at(j).isLowSurrogate())
            ++j;
        while (j < s.size()) {
            const char32_t next = s.at(j).isHighSurrogate() && j + 1 < s.size() ? QChar::surrogateToUcs4(s.at(j), s.at(j + 1))
                                                                               : s.at(j).unicode();
            if (!(QChar::category(next) == QChar::Mark_NonSpacing || QChar::category(next) == QChar::Mark_SpacingCombining
                  || QChar::category(next) == QChar::Mark_Enclosing || next == 0xFF9E || next == 0xFF9F))
                break;
            j += next > 0xFFFF ? 2 : 1;
        }
        const QStringView part = QStringView(s).sliced(i, j - i);
        const QString folded = (j - i == 1 && keptByFolding(s.at(i)))
            ? part.toString()
            : part.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
        f.text += folded;
        for (qsizetype k = 0; k < folded.size(); ++k) {
            f.from.append(i);
            f.to.append(j);
        }
        i = j;
    }
    return f;
}

bool allKept(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), keptByFolding);
}

// The lines of a file as its readers see them: split at CR LF or a lone CR.
QStringList fileLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\r')
            continue;
        lines << text.mid(start, i - start);
        if (i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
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
    if (allKept(text))
        return text;
    return foldMapped(text).text;
}

Found findFirst(const QString &line, const QStringList &words, bool loose)
{
    Found found;
    if (!loose || allKept(line)) {
        for (const QString &word : words) {
            const QString w = loose ? foldForSearch(word) : word;
            const qsizetype at = line.indexOf(w);
            if (at >= 0 && (found.offset < 0 || at < found.offset))
                found = {at, w.size()};
        }
        return found;
    }
    const Folded folded = foldMapped(line);
    for (const QString &word : words) {
        const QString w = foldForSearch(word);
        const qsizetype at = folded.text.indexOf(w);
        if (at < 0 || w.isEmpty())
            continue;
        const qsizetype start = folded.from.at(at);
        const qsizetype end = folded.to.at(at + w.size() - 1);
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
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        file.name = name;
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
    if (words.isEmpty())
        return false;
    const QString text = decodeCp932(bytes);
    // Most files hold not every word: that is known from the whole text.
    const QString whole = loose ? foldForSearch(text) : text;
    for (const QString &word : words) {
        if (!whole.contains(loose ? foldForSearch(word) : word))
            return false;
    }
    const QStringList lines = fileLines(text);
    hit.year = file.year;
    hit.month = file.month;
    hit.day = file.day;
    hit.kind = file.kind;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Found found = findFirst(lines.at(i), words, loose);
        if (found.offset < 0)
            continue;
        hit.line = lines.at(i);
        hit.found = found;
        if (file.kind == SearchHit::Kind::Health)
            hit.what = QString::fromUtf16(kHealthCaptions[qMin<qsizetype>(i, kHealthFields - 1)]);
        break;
    }
    if (file.kind == SearchHit::Kind::Journal)
        hit.what = lines.value(0);
    return true;
}

SearchSummary searchFolder(const QString &folder, const QStringList &words, const SearchOptions &options,
                           const std::atomic<bool> &stop, const std::function<void(const SearchHit &)> &found,
                           const std::function<void(int done, int total)> &progress)
{
    SearchSummary summary;
    if (words.isEmpty())
        return summary;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    bool readable = true;
    const QList<DayFile> files = listDayFiles(folder, options, &readable);
    summary.folderUnreadable = !readable;
    const int total = int(files.size());
    for (int i = 0; i < total; ++i) {
        if (stop.load(std::memory_order_relaxed)) {
            summary.stopped = true;
            break;
        }
        if (progress && i % 64 == 0)
            progress(i, total);
        const StoredFile stored = readStoredFile(prefix + files.at(i).name);
        if (!stored.exists || !stored.complete()) {
            ++summary.unreadable; // vanished since the listing, or unreadable
            continue;
        }
        ++summary.searched;
        SearchHit hit;
        if (matchFile(stored.bytes, files.at(i), words, options.loose, hit)) {
            ++summary.hits;
            found(hit);
        }
    }
    if (progress)
        progress(summary.stopped ? summary.searched + summary.unreadable : total, total);
    return summary;
}

} // namespace quilmo
