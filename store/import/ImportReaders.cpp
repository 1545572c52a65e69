// SPDX-License-Identifier: GPL-3.0-or-later
// The sources that are folders or archives: a folder of day files, a
// RedNotebook data folder (YAML month files, read with yaml-cpp) and a Day
// One export archive (a zip read with libzip, loaded on first use).
#include "store/import/ImportSource.h"
#include "store/import/ImportZip.h"

#include "store/diary/FolderFile.h"
#include "store/diary/StoredFile.h"
#include "store/libraries/LibraryOnUse.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <yaml-cpp/yaml.h>
#include <zip.h>

#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace quilmo {
namespace {

constexpr FileBound kSourceBound{kMaxImportFileBytes, 0};

// Reads a whole source file, or says why not.
std::optional<QByteArray> readSourceFile(const QString &path, const QString &shown, ImportSourceData &data)
{
    const StoredFile file = readStoredFile(path, kSourceBound);
    // A missing file may carry no error number of its own, so ENOENT supplies the reason shown.
    // Either failure adds one problem under the name in shown, and the caller only has to give up
    // on the empty result.
    if (!file.exists || file.readError != 0) {
        data.problems << ImportProblem{
            shown,
            QStringLiteral("読めません（%1）")
                .arg(QString::fromLocal8Bit(std::strerror(file.exists ? file.readError : ENOENT)))};
        return std::nullopt;
    }
    if (file.tooLarge) {
        data.problems << ImportProblem{shown, QStringLiteral("大きすぎます（%1）").arg(sizeText(file.size))};
        return std::nullopt;
    }
    return file.bytes;
}

// Some file systems don't report an entry's type, and a link's type says nothing about its target,
// so both cases are settled by fstatat. With flags 0 it follows the link: a link to a folder
// counts as a folder, a dangling one does not.
bool isFolder(const FolderEntry &entry)
{
    if (entry.type == DT_DIR)
        return true;
    if (entry.type != DT_UNKNOWN && entry.type != DT_LNK)
        return false;
    struct stat st = {};
    return ::fstatat(entry.folderFd, entry.name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The entries of a folder by name, in name order, so that the report reads in order.
QMap<QString, bool> folderEntries(const QString &path, bool *listed)
{
    // QMap keeps its keys sorted, and with zero-padded names such as 2026-02 and 2026-10 that
    // order is also date order. An empty map can mean an empty folder or a failed listing; only
    // listed tells them apart.
    QMap<QString, bool> names; // name -> is a folder
    *listed = forEachEntry(QFile::encodeName(path), [&names](const FolderEntry &entry) {
        if (entry.name[0] != '.') // hidden files: a note program's settings, not days
            names.insert(QFile::decodeName(entry.name), isFolder(entry));
    });
    return names;
}

// Adds the whole file as one entry with a null time and no title. Bytes that can't be decoded
// don't reject the file: the text is still imported, and their number goes into the problems so
// that the report names the file.
void addDayFile(const QString &path, const QString &shown, const QDate &date, ImportSourceData &data)
{
    const auto bytes = readSourceFile(path, shown, data);
    if (!bytes)
        return;
    int replaced = 0;
    const QString text = decodeDayFile(*bytes, &replaced);
    if (replaced > 0)
        data.problems << ImportProblem{
            shown,
            QStringLiteral("UTF-8 でもシフトJIS でもないバイトを %1 個「\uFFFD」に置き換えました").arg(replaced)};
    data.entries << ImportEntry{date, QTime(), false, QString(), text, shown};
}

// Takes either suffix in any case and writes stem only on a match: "2026-12-15.MD" gives
// "2026-12-15". Callers must not read stem after false.
bool isDayFileSuffix(const QString &name, QString *stem)
{
    for (const QLatin1String suffix : {QLatin1String(".txt"), QLatin1String(".md")}) {
        if (name.endsWith(suffix, Qt::CaseInsensitive)) {
            *stem = name.chopped(suffix.size());
            return true;
        }
    }
    return false;
}

// Accepts two layouts, which may be mixed under one root: YYYY-MM-DD files directly in it, and
// YYYY/MM/DD files two folders down. Only a root that can't be listed makes the source unreadable;
// whatever else doesn't fit is added to the problems and the walk goes on.
void readDayFolder(const QString &root, ImportSourceData &data)
{
    bool listed = false;
    const QMap<QString, bool> top = folderEntries(root, &listed);
    if (!listed) {
        data.problems << ImportProblem{root, QStringLiteral("フォルダーを読めません")};
        data.readable = false;
        return;
    }
    static const QRegularExpression dayName(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression number(QStringLiteral("^\\d{2}$"));
    static const QRegularExpression yearName(QStringLiteral("^\\d{4}$"));
    for (auto it = top.cbegin(); it != top.cend(); ++it) {
        const QString path = root + u'/' + it.key();
        QString stem;
        if (!it.value() && isDayFileSuffix(it.key(), &stem)) {
            const auto match = dayName.match(stem);
            // The pattern checks digits only, so QDate has the last word: 2026-02-30 matches but
            // is not a valid date, and is reported like any other wrong name.
            const QDate date = match.hasMatch()
                ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())
                : QDate();
            if (date.isValid())
                addDayFile(path, it.key(), date, data);
            else
                data.problems << ImportProblem{it.key(), QStringLiteral("名前が日付（YYYY-MM-DD）ではありません")};
            continue;
        }
        if (!it.value() || !yearName.match(it.key()).hasMatch()) {
            data.problems << ImportProblem{it.key(), QStringLiteral("日のファイルでも年のフォルダーでもありません")};
            continue;
        }
        // YYYY/MM/DD.txt
        bool monthsListed = false;
        // A year or month folder that can't be listed is reported, but readable stays true, so the
        // other folders are still imported.
        const QMap<QString, bool> months = folderEntries(path, &monthsListed);
        if (!monthsListed)
            data.problems << ImportProblem{it.key(), QStringLiteral("フォルダーを読めません")};
        for (auto m = months.cbegin(); m != months.cend(); ++m) {
            const QString monthShown = it.key() + u'/' + m.key();
            if (!m.value() || !number.match(m.key()).hasMatch()) {
                data.problems << ImportProblem{monthShown, QStringLiteral("月のフォルダー（MM）ではありません")};
                continue;
            }
            bool daysListed = false;
            const QMap<QString, bool> days = folderEntries(path + u'/' + m.key(), &daysListed);
            if (!daysListed)
                data.problems << ImportProblem{monthShown, QStringLiteral("フォルダーを読めません")};
            for (auto d = days.cbegin(); d != days.cend(); ++d) {
                const QString shown = monthShown + u'/' + d.key();
                // The order of the tests matters: isDayFileSuffix fills stem, which number.match
                // then reads. For 2026/12/15.txt the date is built from the three names 2026, 12
                // and 15; a failed test leaves a null date, which goes to the problems below.
                const QDate date = !d.value() && isDayFileSuffix(d.key(), &stem) && number.match(stem).hasMatch()
                    ? QDate(it.key().toInt(), m.key().toInt(), stem.toInt())
                    : QDate();
                if (date.isValid())
                    addDayFile(path + u'/' + m.key() + u'/' + d.key(), shown, date, data);
                else
                    data.problems << ImportProblem{shown,
                                                   QStringLiteral("日のファイル（DD.txt、DD.md）ではありません")};
            }
        }
    }
}

void readRedNotebookFolder(const QString &root, ImportSourceData &data)
{
    bool listed = false;
    const QMap<QString, bool> names = folderEntries(root, &listed);
    if (!listed) {
        data.problems << ImportProblem{root, QStringLiteral("フォルダーを読めません")};
        data.readable = false;
        return;
    }
    static const QRegularExpression monthName(QStringLiteral("^(\\d{4})-(\\d{2})\\.txt$"));
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const auto match = monthName.match(it.key());
        // A name that doesn't match gives month 0, so the range check below rejects it together
        // with months such as 13. The captures of match are therefore read only after a match.
        const int month = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (it.value() || month < 1 || month > 12) {
            data.problems << ImportProblem{it.key(), QStringLiteral("月のファイル（YYYY-MM.txt）ではありません")};
            continue;
        }
        // A month that can't be read has already been reported by readSourceFile, so it is passed
        // over and the next one is tried.
        if (const auto bytes = readSourceFile(root + u'/' + it.key(), it.key(), data))
            readRedNotebookMonth(*bytes, match.captured(1).toInt(), month, it.key(), data);
    }
}

// Throws a YAML::Exception when the node is a map or a list. The functions below rely on
// readRedNotebookMonth catching it for the day concerned.
QString yamlText(const YAML::Node &node) { return QString::fromStdString(node.as<std::string>()); }

// A day's categories as lines after its text, "カテゴリー: 項目", as
// RedNotebook keeps them: a map of the category's entries, or a list.
QStringList categoryLines(const YAML::Node &day)
{
    QStringList lines;
    for (const auto &pair : day) {
        const QString name = yamlText(pair.first);
        // The day's own text is placed by the caller, before these lines.
        if (name == QLatin1String("text"))
            continue;
        const YAML::Node &value = pair.second;
        if (value.IsMap()) {
            // For a map the keys are the entries: Tags holding the keys work and home gives the
            // lines "Tags: work" and "Tags: home".
            for (const auto &item : value)
                lines << name + QStringLiteral(": ") + yamlText(item.first);
        } else if (value.IsSequence()) {
            // yamlText would throw on a nested map or list and lose the whole day, so only scalar
            // items are passed to it.
            for (const auto &item : value)
                lines << name + QStringLiteral(": ") + (item.IsScalar() ? yamlText(item) : QString());
        } else if (value.IsScalar()) {
            lines << name + QStringLiteral(": ") + yamlText(value);
        } else {
            // A category without a value still leaves its name as a line.
            lines << name;
        }
    }
    return lines;
}

} // namespace

// Turns one month file into entries, one for each day with content. A file that doesn't parse is
// reported as a whole, while a fault inside a day costs only that day. Year and month come from
// the file name, and the keys of the map supply the day.
void readRedNotebookMonth(const QByteArray &bytes, int year, int month, const QString &file, ImportSourceData &data)
{
    YAML::Node root;
    try {
        root = YAML::Load(bytes.toStdString());
    } catch (const YAML::Exception &error) {
        data.problems << ImportProblem{
            file, QStringLiteral("YAML として読めません（%1）").arg(QString::fromStdString(error.what()))};
        return;
    }
    if (root.IsNull())
        return; // an empty month
    if (!root.IsMap()) {
        data.problems << ImportProblem{file, QStringLiteral("日の一覧（日付: 内容）ではありません")};
        return;
    }
    for (const auto &pair : root) {
        // The try sits inside the loop so that an exception from one day, for instance a key that
        // is not a scalar, is reported and the following days are still read.
        try {
            const QString key = yamlText(pair.first);
            bool number = false;
            const int dayNumber = key.toInt(&number);
            // A key that is not a number becomes day 0, which no month has, so it takes the same
            // path as day 31 in a month of 30 days.
            const QDate date(year, month, number ? dayNumber : 0);
            const QString where = file + QStringLiteral(" の ") + key;
            if (!date.isValid()) {
                data.problems << ImportProblem{where, QStringLiteral("その月の日ではありません")};
                continue;
            }
            if (!pair.second.IsMap()) {
                data.problems << ImportProblem{where, QStringLiteral("日の内容（text など）ではありません")};
                continue;
            }
            // A day with categories but no text is normal. The lookup then yields an invalid node,
            // on which IsScalar would throw, so the node itself is tested first.
            const YAML::Node text = pair.second["text"];
            QString body = text && text.IsScalar() ? yamlText(text) : QString();
            const QStringList categories = categoryLines(pair.second);
            // A blank line separates the text from the categories: the text "Walk" and the tag
            // work give "Walk", an empty line, then "Tags: work". Without text the categories
            // start the body.
            if (!categories.isEmpty())
                body += (body.isEmpty() ? QString() : QStringLiteral("\n\n")) + categories.join(u'\n');
            if (body.isEmpty())
                continue; // a day RedNotebook keeps without text or categories
            data.entries << ImportEntry{date, QTime(), false, QString(), body, where};
        } catch (const YAML::Exception &error) {
            data.problems << ImportProblem{
                file, QStringLiteral("日を読めません（%1）").arg(QString::fromStdString(error.what()))};
        }
    }
}

// A member of the archive, whole, or nothing when it cannot be read or is too large.
std::optional<QByteArray> zipMember(zip_t *archive, zip_uint64_t index, qint64 limit)
{
    zip_stat_t st;
    zip_stat_init(&st);
    // The size must be known and within the limit before anything is allocated, so an oversized
    // member is refused without being unpacked. A member of exactly limit bytes is accepted.
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(limit))
        return std::nullopt;
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (!file)
        return std::nullopt;
    // The buffer starts uninitialized, which is why a short read is refused below: its tail would
    // hold arbitrary bytes.
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, bytes.data(), st.size);
    zip_fclose(file);
    if (read < 0 || zip_uint64_t(read) != st.size)
        return std::nullopt;
    return bytes;
}

namespace {

// Works in two passes: the first collects all member names and the indexes of the journals, the
// second reads each journal with the full list of names at hand. A missing library, an archive
// that won't open or one without a journal makes the source unreadable; a single journal that
// can't be read is only reported.
void readDayOneArchive(const QString &path, ImportSourceData &data)
{
    if (const QString problem = zipLibraryProblem(); !problem.isEmpty()) {
        data.problems << ImportProblem{path, problem};
        data.readable = false;
        return;
    }
    int error = 0;
    const std::unique_ptr<zip_t, ZipClose> archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!archive) {
        data.problems << ImportProblem{path, QStringLiteral("zip のアーカイブとして開けません")};
        data.readable = false;
        return;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    QList<QByteArray> members;
    QList<zip_uint64_t> journals;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        // A member without a name is kept as an empty string, because the position in members must
        // equal the index in the archive: members.at(index) below depends on it.
        members << QByteArray(name ? name : "");
        // Each journal of the export is a JSON file at the top of the archive.
        if (members.last().endsWith(".json") && !members.last().contains('/'))
            journals << zip_uint64_t(i);
    }
    if (journals.isEmpty()) {
        data.problems << ImportProblem{path, QStringLiteral("Journal.json がありません")};
        data.readable = false;
        return;
    }
    for (const zip_uint64_t index : journals) {
        const QString name = QString::fromUtf8(members.at(qsizetype(index)));
        const auto bytes = zipMember(archive.get(), index, kMaxImportFileBytes);
        if (!bytes) {
            data.problems << ImportProblem{name, QStringLiteral("読めません")};
            continue;
        }
        // readDayOneJson knows nothing of the journal's file name, so the problems it appends get
        // the name put in front afterwards. With 2 problems before and 5 after, those at 2, 3 and
        // 4 are changed and the earlier ones stay as they were.
        const qsizetype before = data.problems.size();
        readDayOneJson(*bytes, members, data);
        for (qsizetype p = before; p < data.problems.size(); ++p)
            data.problems[p].where = name + u' ' + data.problems.at(p).where;
    }
}

} // namespace

// Dispatches to the reader of the format, which fills the one data object with entries and
// problems. The folder and archive readers set readable themselves; the formats made of a single
// file share the code after the switch, where a file that can't be read means there is no source
// at all.
ImportSourceData readImportSource(ImportFormat format, const QString &path)
{
    ImportSourceData data;
    data.format = format;
    switch (format) {
    case ImportFormat::Folder:
        readDayFolder(path, data);
        return data;
    case ImportFormat::RedNotebook:
        readRedNotebookFolder(path, data);
        return data;
    case ImportFormat::DayOne:
        readDayOneArchive(path, data);
        return data;
    case ImportFormat::Json:
    case ImportFormat::Jrnl:
        break;
    }
    const auto bytes = readSourceFile(path, path, data);
    if (!bytes) {
        data.readable = false;
        return data;
    }
    if (format == ImportFormat::Json) {
        readQuilmoJson(*bytes, data);
    } else {
        // jrnl: its JSON export, or its journal file.
        const QByteArray head = bytes->left(256).trimmed();
        // Both forms of a jrnl source arrive under one format, so the content decides: an opening
        // brace after any leading white space means the JSON export, anything else is read as the
        // journal's text.
        if (head.startsWith('{'))
            readJrnlJson(*bytes, data);
        else
            readJrnlText(*bytes, data);
    }
    return data;
}

} // namespace quilmo
