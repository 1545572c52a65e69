// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the tests: a temporary diary folder for each case,
// and files in it written and read as raw bytes.
#include "store/diary/DataFolder.h"
#include "store/diary/Drafts.h"
#include "store/search/SearchIndex.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace testsupport {

// A window's control, found by its object name as a screen reader or a user
// finds it; a test that names a control the window does not have fails here.
template <class T>
T *control(const QObject *window, const QString &name)
{
    T *found = window ? window->findChild<T *>(name) : nullptr;
    if (!found)
        qFatal("no control \"%s\" of the wanted type in %s", qPrintable(name),
               window ? qPrintable(window->objectName()) : "no window");
    return found;
}

// The object name of one of a control array's members: "bMenu(0)".
inline QString indexed(const char *name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// A fresh temporary folder for one test: the diary's folder, handed to what
// is tested. The process's working directory is never changed: the helpers
// below take a relative name as one within the newest folder still open.
class TestFolder {
public:
    TestFolder() : m_temporary(std::in_place), m_path(m_temporary->path()), m_previous(active()) { active() = this; }
    // A folder that is there already (a small file system mounted for the
    // test) as the test's folder; it is left as it is afterwards.
    explicit TestFolder(const QString &existing) : m_path(existing), m_previous(active()) { active() = this; }
    ~TestFolder()
    {
        active() = m_previous;
        if (m_temporary)
            quilmo::removeSearchIndex(quilmo::DataFolder(m_path)); // the cache a search of it left
        // The drafts its windows left, in the tests' own data folder.
        QDir(quilmo::draftsFolderOf(quilmo::DataFolder(m_path))).removeRecursively();
    }
    TestFolder(const TestFolder &) = delete;
    TestFolder &operator=(const TestFolder &) = delete;

    QString path() const { return m_path; }
    QString file(const QString &name) const { return QDir(m_path).filePath(name); }
    quilmo::DataFolder folder() const { return quilmo::DataFolder(m_path); }
    QStringList entries() const
    {
        return QDir(m_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The newest folder still open, or nothing.
    static TestFolder *&active()
    {
        static TestFolder *folder = nullptr;
        return folder;
    }

private:
    std::optional<QTemporaryDir> m_temporary;
    QString m_path;
    TestFolder *m_previous;
};

// A name within the newest test folder; an absolute path as it is.
inline QString inFolder(const QString &name)
{
    if (QDir::isAbsolutePath(name) || !TestFolder::active())
        return name;
    return TestFolder::active()->file(name);
}

// The same as bytes for the system calls (chmod, symlink, mkfifo...).
inline QByteArray nativeInFolder(const QString &name) { return QFile::encodeName(inFolder(name)); }

// The test folder as a diary folder.
inline quilmo::DataFolder diary()
{
    return quilmo::DataFolder(TestFolder::active() ? TestFolder::active()->path() : QDir::currentPath());
}

inline void writeBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = inFolder(name);
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString &name)
{
    QFile f(inFolder(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

inline bool existsInFolder(const QString &name) { return QFile::exists(inFolder(name)); }

inline bool makeFolder(const QString &name) { return QDir().mkdir(inFolder(name)); }

} // namespace testsupport
