// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of a day: adding them by copy without ever replacing a file,
// their order and orientation, the thumbnails the file manager shares, the
// trash, hostile files, and that the diary's own listings leave "写真" alone.
#include "PictureSupport.h"
#include "TestSupport.h"

#include "store/diary/AtomicFile.h"
#include "store/diary/DayFiles.h"
#include "store/pictures/PictureExif.h"
#include "store/pictures/Pictures.h"
#include "store/pictures/Thumbnails.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

namespace {

// The same date as the Exif time the tests expect from withExif, 5 June 2024 at 10:15. In names it
// is written without padding, as "20246d5".
const Day kDay{2024, 6, 5};
// "写真/20246d5" as the bytes the file system holds.
const QString kDayFolder = QString::fromUtf8("\xE5\x86\x99\xE7\x9C\x9F/20246d5");

// Takes a name inside the test folder, as writeBytes does, and gives back the path that the
// picture functions are called with.
QString written(const QString &name, const QByteArray &bytes)
{
    writeBytes(name, bytes);
    return inFolder(name);
}

// Sets access and modification time to a whole second, so that times read back compare exactly. A
// failing QCOMPARE here leaves this helper alone; the calling test is marked as failed but goes
// on.
void setTime(const QString &path, qint64 seconds)
{
    const struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The colour a pixel is nearest to, of the four the quarters are painted in.
QString colourAt(const QImage &image, int x, int y)
{
    // The threshold of 160 leaves room for what JPEG and scaling do to a colour. Yellow has to be
    // tested first, because it is high in both red and green: (250, 245, 10) would otherwise be
    // called red. Blue is what remains, so a dark pixel also ends there.
    const QColor c = image.pixelColor(x, y);
    if (c.red() > 160 && c.green() > 160)
        return QStringLiteral("yellow");
    if (c.red() > 160)
        return QStringLiteral("red");
    if (c.green() > 160)
        return QStringLiteral("green");
    return QStringLiteral("blue");
}

} // namespace

// Runs the picture functions on real files in a fresh TestFolder per test. Pictures go in through
// addPictureFile or addPictureData, and are then read back as bytes, as a listing, as a thumbnail
// or as an upright image. Thumbnails and trashed files land outside that folder, in the user's
// cache and trash, so the tests that make them delete them by hand.
class TestPictures : public QObject {
    Q_OBJECT
private slots:
    // The trash lives in the data home, which a desktop always has.
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    }
    void addedByCopyUnderAFreeName_data();
    void addedByCopyUnderAFreeName();
    void addedFromBytes_data();
    void addedFromBytes();
    void refused_data();
    void refused();
    void listedInTheirOwnOrder();
    void orientation_data();
    void orientation();
    void thumbnailsAsTheFileManagerKeepsThem();
    void removedToTheTrash();
    void hostile_data();
    void hostile();
    void theDiarysListingsLeaveThePicturesAlone();
};

// The first column is how many times the same file was added before. Numbers start at 2 and go
// before the suffix: after two earlier copies, "trip.jpg" and "trip (2).jpg", the next one is
// "trip (3).jpg".
void TestPictures::addedByCopyUnderAFreeName_data()
{
    QTest::addColumn<int>("already");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << 0 << QStringLiteral("trip.jpg");
    QTest::newRow("taken") << 1 << QStringLiteral("trip (2).jpg");
    QTest::newRow("taken twice") << 2 << QStringLiteral("trip (3).jpg");
}

// Adds one original repeatedly and checks the last copy's name, bytes and time, then that the
// original is untouched. The second half tries the clean-up of unfinished copies in the same
// folder.
void TestPictures::addedByCopyUnderAFreeName()
{
    QFETCH(int, already);
    QFETCH(QString, expected);
    TestFolder folder;
    QVERIFY(makeFolder(QStringLiteral("elsewhere")));
    const QByteArray bytes = withExif(encoded(quarters(), "jpeg"), 1);
    const QString original = written(QStringLiteral("elsewhere/trip.jpg"), bytes);
    // A fixed time in the past, so that a copy stamped with the present moment would fail the
    // comparison below.
    setTime(original, 1700000000);
    // The bytes are the same in each round, and still a separate copy is stored: equal content is
    // not merged.
    for (int i = 0; i < already; ++i)
        QVERIFY(addPictureFile(folder.folder(), kDay, original).ok());

    QString name;
    const Result result = addPictureFile(folder.folder(), kDay, original, &name);
    QVERIFY2(result.ok(), qPrintable(result.systemText));
    QCOMPARE(name, expected);
    QCOMPARE(readBytes(kDayFolder + u'/' + expected), bytes);
    QCOMPARE(QFileInfo(result.path).fileName(), expected);
    QCOMPARE(QFileInfo(result.path).lastModified().toSecsSinceEpoch(), 1700000000);
    // The original is where it was, as it was.
    QCOMPARE(readBytes(QStringLiteral("elsewhere/trip.jpg")), bytes);
    QCOMPARE(QFileInfo(original).lastModified().toSecsSinceEpoch(), 1700000000);
    // Nothing half-written is left behind.
    QCOMPARE(QDir(inFolder(kDayFolder)).entryList(QDir::Files | QDir::Hidden).size(), already + 1);

    // One a crash left is removed once it is old; nothing else is.
    writeBytes(kDayFolder + QStringLiteral("/.quilmo-picture-AbCdEf"), "half");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The second argument is a cut-off in epoch seconds. The half file was written just now: a
    // cut-off an hour back keeps it, and one ten seconds ahead removes it.
    QCOMPARE(removeStalePictureCopies(inFolder(kDayFolder), now - 3600), 0);
    QCOMPARE(removeStalePictureCopies(inFolder(kDayFolder), now + 10), 1);
    QVERIFY(!existsInFolder(kDayFolder + QStringLiteral("/.quilmo-picture-AbCdEf")));
    // The finished picture carries the time 1700000000, far older than the cut-off, so age alone
    // must not be what gets a file removed; its name counts as well.
    QCOMPARE(readBytes(kDayFolder + u'/' + expected), bytes);
}

void TestPictures::addedFromBytes_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << QStringLiteral("paste.png") << QStringLiteral("paste.png");
    // Just the last part of the name may be kept. Taken literally from "写真/20246d5", the path
    // "../../escape.png" would end in the diary folder itself.
    QTest::newRow("with a folder") << QStringLiteral("../../escape.png") << QStringLiteral("escape.png");
    // The leading dot is dropped, so the stored picture is not a hidden file.
    QTest::newRow("hidden") << QStringLiteral(".hidden.png") << QStringLiteral("hidden.png");
    QTest::newRow("empty") << QString() << QStringLiteral("picture.png");
}

void TestPictures::addedFromBytes()
{
    QFETCH(QString, given);
    QFETCH(QString, stored);
    TestFolder folder;
    const QByteArray png = encoded(quarters(), "png");
    QString name;
    // The given moment becomes the file's modification time, which is compared below.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000000);
    QVERIFY(addPictureData(folder.folder(), kDay, given, png, &name, when).ok());
    QCOMPARE(name, stored);
    QCOMPARE(readBytes(kDayFolder + u'/' + stored), png);
    QCOMPARE(QFileInfo(inFolder(kDayFolder + u'/' + stored)).lastModified(), when);
    // The diary folder holds nothing but the pictures' folder, which also shows that the "../../"
    // row wrote nothing there.
    QCOMPARE(folder.entries(), QStringList{QString::fromUtf8(kPicturesFolderName)});
}

// A sparseSize of 0 leaves the file as written; another value is the size it is stretched to. The
// status is kept as int so that it fits a plain table column.
void TestPictures::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<int>("status");
    QTest::newRow("text named .jpg") << QByteArray("not a picture\r\n") << qint64(0) << int(Result::Status::Failed);
    // The length is given because the bytes contain zeros; without it QByteArray would stop after
    // "MM".
    QTest::newRow("TIFF") << QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8) << qint64(0) << int(Result::Status::Failed);
    // Starts like a JPEG, so it is refused for its size of 2147483648 bytes and not for its
    // format, with a status of its own.
    QTest::newRow("2 GB named .jpg") << QByteArray("\xFF\xD8\xFF\xE0", 4) << (qint64(2) << 30)
                                     << int(Result::Status::TooLarge);
}

void TestPictures::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(int, status);
    TestFolder folder;
    const QString path = written(QStringLiteral("odd.jpg"), bytes);
    // truncate makes the file longer with a hole, so the test does not write 2 GB of data.
    if (sparseSize)
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), sparseSize), 0);
    const Result result = addPictureFile(folder.folder(), kDay, path);
    QCOMPARE(int(result.status), status);
    // A refusal for the format has to name the formats that are accepted.
    if (result.status == Result::Status::Failed)
        QVERIFY2(result.systemText.contains(pictureFormatsText()), qPrintable(result.systemText));
    QVERIFY(!existsInFolder(kDayFolder + QStringLiteral("/odd.jpg")));
    // The same bytes must be refused when they come from memory. The 2 GB row is left out, since
    // its size lies in the file and its byte array has four bytes.
    if (result.status == Result::Status::Failed)
        QCOMPARE(addPictureData(folder.folder(), kDay, QStringLiteral("x.jpg"), bytes).status, Result::Status::Failed);
}

// The three pictures tell the possible orders apart. By name it would be a, b, c; by file time b
// (2017), c (2027), a (2030). With the Exif time of June 2024 used for a.jpg, the expected order
// is b, a, c.
void TestPictures::listedInTheirOwnOrder()
{
    TestFolder folder;
    const DataFolder diaryFolder = folder.folder();
    // Taken (by Exif) on 5 June 2024 at 10:15, but written last.
    QVERIFY(addPictureData(diaryFolder, kDay, QStringLiteral("a.jpg"), withExif(encoded(quarters(), "jpeg"), 1),
                           nullptr, QDateTime::fromSecsSinceEpoch(1900000000))
                .ok());
    QVERIFY(addPictureData(diaryFolder, kDay, QStringLiteral("b.png"), encoded(quarters(), "png"), nullptr,
                           QDateTime::fromSecsSinceEpoch(1500000000))
                .ok());
    QVERIFY(addPictureData(diaryFolder, kDay, QStringLiteral("c.png"), encoded(quarters(), "png"), nullptr,
                           QDateTime::fromSecsSinceEpoch(1800000000))
                .ok());
    // Not pictures of the day: a file still being written, a folder.
    writeBytes(kDayFolder + QStringLiteral("/.quilmo-picture-abc"), "x");
    QVERIFY(makeFolder(kDayFolder + QStringLiteral("/inner")));
    // A folder whose name is not a day must not appear among the days with pictures, although it
    // contains a .png.
    QVERIFY(makeFolder(QString::fromUtf8(kPicturesFolderName) + QStringLiteral("/not a day")));
    writeBytes(QString::fromUtf8(kPicturesFolderName) + QStringLiteral("/not a day/x.png"), "x");

    const QList<Picture> pictures = listPictures(diaryFolder, kDay);
    QStringList names;
    for (const Picture &p : pictures)
        names << p.name;
    QCOMPARE(names, (QStringList{QStringLiteral("b.png"), QStringLiteral("a.jpg"), QStringLiteral("c.png")}));
    // Index 1 is a.jpg. Its time must come from Exif and not from the file, which is stamped
    // 1900000000.
    QVERIFY(pictures[1].takenFromExif);
    QCOMPARE(pictures[1].taken, QDateTime(QDate(2024, 6, 5), QTime(10, 15)));
    // The count has to agree with the listing: neither the unfinished copy nor the inner folder is
    // included.
    QCOMPARE(pictureCount(diaryFolder, kDay), 3);
    QCOMPARE(daysWithPictures(diaryFolder), QSet<QString>{QStringLiteral("20246d5")});
    // A day without a folder counts as 0 and is not an error.
    QCOMPARE(pictureCount(diaryFolder, Day{2024, 6, 6}), 0);
    // The path starts at the diary folder, with the pictures' folder as its first part.
    QCOMPARE(pictureRelativePath(kDay, QStringLiteral("a.jpg")), kDayFolder + QStringLiteral("/a.jpg"));
}

// The two top corners are enough to tell the eight orientations apart, because no pair of colours
// occurs twice. Orientations 5 to 8 swap width and height, from 40 × 20 to 20 × 40.
void TestPictures::orientation_data()
{
    // The quarters are 40 × 20: red, blue above green, yellow. What the top
    // left and top right corners show once the picture is turned upright.
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("topLeft");
    QTest::addColumn<QString>("topRight");
    QTest::newRow("1 as stored") << 1 << QSize(40, 20) << "red"
                                 << "blue";
    QTest::newRow("2 mirrored") << 2 << QSize(40, 20) << "blue"
                                << "red";
    QTest::newRow("3 turned half") << 3 << QSize(40, 20) << "yellow"
                                   << "green";
    QTest::newRow("4 mirrored upside down") << 4 << QSize(40, 20) << "green"
                                            << "yellow";
    QTest::newRow("5 transposed") << 5 << QSize(20, 40) << "red"
                                  << "green";
    // Turned a quarter clockwise, the stored left column becomes the top row: green from the
    // bottom left comes to the top left, and red from the top left goes to the top right.
    QTest::newRow("6 turned right") << 6 << QSize(20, 40) << "green"
                                    << "red";
    QTest::newRow("7 transversed") << 7 << QSize(20, 40) << "yellow"
                                   << "blue";
    QTest::newRow("8 turned left") << 8 << QSize(20, 40) << "blue"
                                   << "yellow";
}

void TestPictures::orientation()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QString, topLeft);
    QFETCH(QString, topRight);
    TestFolder folder;
    const QByteArray jpeg = withExif(encoded(quarters(), "jpeg"), orientation);
    const QString path = written(QStringLiteral("p.jpg"), jpeg);
    const PictureExif exif = exifOfFile(path);
    QCOMPARE(exif.orientation, orientation);
    QCOMPARE(exif.taken, QDateTime(QDate(2024, 6, 5), QTime(10, 15)));

    // Both ways to an image, the thumbnail and the full picture, have to apply the orientation.
    // The thumbnail is expected at the picture's own size, so a small picture is not enlarged.
    for (const QImage &image : {thumbnailOf(path, ThumbnailSize::Normal).image, readPicture(path, nullptr)}) {
        QCOMPARE(image.size(), size);
        QCOMPARE(colourAt(image, 2, 2), topLeft);
        // Sampled a little inside the corner, at x = 37 for a width of 40 and x = 17 for 20, well
        // away from the borders between the quarters, where JPEG mixes the colours.
        QCOMPARE(colourAt(image, image.width() - 3, 2), topRight);
    }
    // The thumbnail lies in the user's cache and would outlive the test folder.
    QFile::remove(thumbnailPath(path, ThumbnailSize::Normal));
}

// Follows one picture through the shared thumbnail cache: made at the first request, taken from
// the cache at the second, and made again once the picture has another time.
void TestPictures::thumbnailsAsTheFileManagerKeepsThem()
{
    TestFolder folder;
    // The space in the name matters: the cache name is a hash of the address, so "%20" or a plain
    // space would lead to different files.
    const QString path = written(QStringLiteral("big picture.png"), encoded(quarters(1000, 500), "png"));
    setTime(path, 1700000000);
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QVERIFY(uri.startsWith(QStringLiteral("file:///")) && uri.endsWith(QStringLiteral("big%20picture.png")));
    // The name is worked out here independently of thumbnailPath: the MD5 of the encoded address,
    // in hex, with ".png".
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString expected = cache + QStringLiteral("/thumbnails/normal/") + md5 + QStringLiteral(".png");
    QCOMPARE(thumbnailPath(path, ThumbnailSize::Normal), expected);
    // Without this, a thumbnail left by an interrupted run could answer the first request.
    QFile::remove(expected);

    Thumbnail made = thumbnailOf(path, ThumbnailSize::Normal);
    QVERIFY(!made.fromCache);
    // The picture is fitted into 128 × 128 with its proportions kept: 1000 × 500 becomes 128 × 64.
    QCOMPARE(made.image.size(), QSize(128, 64));
    const QHash<QByteArray, QByteArray> texts = thumbnailTexts(expected);
    QCOMPARE(texts.value("Thumb::URI"), uri.toUtf8());
    // The picture's modification time in seconds. It is what shows later that a thumbnail no
    // longer belongs to the picture.
    QCOMPARE(texts.value("Thumb::MTime"), QByteArray("1700000000"));
    QCOMPARE(texts.value("Thumb::Image::Width"), QByteArray("1000"));
    // Read from the saved file, since the check above looked at the image in memory.
    QCOMPARE(QImageReader(expected, "png").size(), QSize(128, 64));
    // Qt's permission flags are hexadecimal digits, so 0x0077 covers group and others; none of
    // those bits may be set.
    QCOMPARE(QFileInfo(expected).permissions() & 0x0077, QFileDevice::Permissions()); // the owner's alone

    QVERIFY(thumbnailOf(path, ThumbnailSize::Normal).fromCache);
    // The large size has its own file and a box of 256, which gives 256 × 128.
    QCOMPARE(thumbnailOf(path, ThumbnailSize::Large).image.size(), QSize(256, 128));

    // The picture replaced (another time): its thumbnail is made again.
    QImage blue(600, 600, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    writeBytes(path, encoded(blue, "png"));
    // Set after writing, because writing gives the file the present time. The 500 seconds of
    // difference are what must make the cached thumbnail invalid.
    setTime(path, 1700000500);
    made = thumbnailOf(path, ThumbnailSize::Normal);
    QVERIFY(!made.fromCache);
    QCOMPARE(made.image.size(), QSize(128, 128));
    QCOMPARE(thumbnailTexts(expected).value("Thumb::MTime"), QByteArray("1700000500"));
    QFile::remove(expected);
    // Both sizes were stored in the cache, so both have to be deleted.
    QFile::remove(thumbnailPath(path, ThumbnailSize::Large));
}

// Removes the day's single picture and follows it into the trash, checking its bytes, its record
// and what is left in the diary.
void TestPictures::removedToTheTrash()
{
    TestFolder folder;
    const QByteArray png = encoded(quarters(), "png");
    const Result added = addPictureData(folder.folder(), kDay, QStringLiteral("gone.png"), png);
    QVERIFY(added.ok());
    QString inTrash;
    const Result removed = removePicture(added.path, &inTrash);
    QVERIFY2(removed.ok(), qPrintable(removed.systemText));
    QVERIFY(!QFile::exists(added.path));
    // A trash folder keeps the files in "files" and a record for each in "info" beside it; the
    // record's path is built from that below.
    QVERIFY2(inTrash.contains(QStringLiteral("/files/")), qPrintable(inTrash));
    QCOMPARE(readBytes(inTrash), png);
    // The trash knows where it came from, so it can be put back.
    const QFileInfo trashed(inTrash);
    const QString info =
        trashed.dir().absolutePath() + QStringLiteral("/../info/") + trashed.fileName() + QStringLiteral(".trashinfo");
    QVERIFY2(readBytes(info).contains("Path="), qPrintable(info));
    // The trash is outside the test folder, so the file and its record are deleted here.
    QFile::remove(inTrash);
    QFile::remove(info);
    // The day's folder went with its last picture; the pictures' folder stays.
    QVERIFY(!existsInFolder(kDayFolder));
    QVERIFY(daysWithPictures(folder.folder()).isEmpty());
    // Removing the same path again must report an error, as the file is gone.
    QCOMPARE(removePicture(added.path).status, Result::Status::SystemError);
}

// The "why" is the beginning of the message expected from the thumbnail, the header check and the
// full read. Where byHeader is false, the header check must not give that message.
void TestPictures::hostile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseSize"); // holes to this size; -1 mode 000, -2 a named pipe
    QTest::addColumn<QString>("why");
    QTest::addColumn<bool>("byHeader"); // told without decoding the picture
    const QByteArray jpeg = encoded(quarters(400, 300), "jpeg");
    QTest::newRow("decompression bomb") << pngBomb() << qint64(0) << QStringLiteral("画素が多すぎます") << true;
    QTest::newRow("truncated JPEG") << jpeg.left(jpeg.size() / 2) << qint64(0) << QStringLiteral("途中で切れています")
                                    << true;
    // The first 200 bytes keep the PNG's header, so the damage shows just when the picture is
    // decoded. This is the one row with byHeader false.
    QTest::newRow("truncated PNG") << encoded(quarters(400, 300), "png").left(200) << qint64(0)
                                   << QStringLiteral("壊れています") << false;
    // The file is nothing but a hole and reads as zeros, so no picture format is recognised
    // whatever its name says.
    QTest::newRow("2 GB of nothing named .jpg")
        << QByteArray() << (qint64(2) << 30) << QStringLiteral("写真の形式") << true;
    QTest::newRow("text named .jpg") << QByteArray("hello\r\n") << qint64(0) << QStringLiteral("写真の形式") << true;
    // A JPEG's first bytes, then 2 GB of holes: only its ends are read.
    QTest::newRow("2 GB after a JPEG's start")
        << QByteArray("\xFF\xD8\xFF\xE0", 4) << (qint64(2) << 30) << QStringLiteral("途中で切れています") << true;
    // The bytes are a valid JPEG, so the mode of the file is the single reason to fail.
    QTest::newRow("unreadable") << jpeg << qint64(-1) << QStringLiteral("読めません") << true;
    QTest::newRow("a pipe in its place") << QByteArray() << qint64(-2) << QStringLiteral("ファイルではありません")
                                         << true;
}

// Puts one bad file in place and asks for it in three ways: thumbnailOf, pictureProblem and
// readPicture. They have to give no image and a reason, and leave no thumbnail in the cache.
void TestPictures::hostile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(QString, why);
    QFETCH(bool, byHeader);
    TestFolder folder;
    // The pipe's path is not written first, because mkfifo fails when the name exists.
    const QString path =
        sparseSize == -2 ? inFolder(QStringLiteral("hostile.jpg")) : written(QStringLiteral("hostile.jpg"), bytes);
    // Opening a pipe for reading normally waits for a writer. None comes here, so code that opened
    // it that way would hang the test.
    if (sparseSize == -2)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (sparseSize > 0)
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), sparseSize), 0);
    if (sparseSize == -1) {
        // Root can read a file of mode 000, so the expected failure would not happen.
        if (::geteuid() == 0)
            QSKIP("root reads a file of mode 000");
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
    }
    const Thumbnail thumbnail = thumbnailOf(path, ThumbnailSize::Normal);
    QVERIFY(thumbnail.image.isNull());
    QVERIFY2(thumbnail.why.startsWith(why), qPrintable(thumbnail.why));
    // For the truncated PNG this must be false, because its header has nothing wrong; in the other
    // rows the reason is known before decoding.
    QCOMPARE(pictureProblem(path).startsWith(why), byHeader);
    QString problem;
    QVERIFY(readPicture(path, &problem).isNull());
    QVERIFY(problem.startsWith(why));
    QVERIFY(!QFile::exists(thumbnailPath(path, ThumbnailSize::Normal)));
    // The limit belongs to the whole process, and 0 would mean no limit, so both bounds are
    // checked.
    QVERIFY(QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() <= kDecodeAllocationLimitMb);
}

// Puts names like the diary's own inside a day's picture folder and checks that neither the
// listing of day files nor the clean-up of temporaries goes down into it.
void TestPictures::theDiarysListingsLeaveThePicturesAlone()
{
    TestFolder folder;
    writeBytes(QStringLiteral("20246d5.dia"), "a\r\n");
    // Inside the pictures' folder, names that look like the diary's own.
    QVERIFY(addPictureData(folder.folder(), kDay, QStringLiteral("20246d5.dia.png"), encoded(quarters(), "png")).ok());
    QVERIFY(makeFolder(kDayFolder + QStringLiteral("/x")));
    writeBytes(kDayFolder + QStringLiteral("/20246d6.dia"), "b\r\n");
    writeBytes(kDayFolder + QStringLiteral("/.quilmo-save-20246d5.dia.0000000000001"), "c");
    // Dated 2001, so that its age would not be what spares it from the clean-up.
    setTime(inFolder(kDayFolder + QStringLiteral("/.quilmo-save-20246d5.dia.0000000000001")), 1000000000);

    const QList<DayFile> files = listDayFiles(folder.folder(), DayFileKinds{});
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0].name, QStringLiteral("20246d5.dia"));
    removeStaleTemporaries(folder.folder());
    // The leftover has the name of a diary temporary and is old, but lies in a subfolder, so it
    // has to stay.
    QVERIFY(existsInFolder(kDayFolder + QStringLiteral("/.quilmo-save-20246d5.dia.0000000000001")));
    // Two, although one file here holds a picture: the count does not look into the files.
    QCOMPARE(pictureCount(folder.folder(), kDay), 2);
}

// Images can be read and written without a GUI, so a core application is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
