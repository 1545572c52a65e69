/*
 * Writes a period of diary days to one output file: PDF is drawn here, and every other format is
 * handed to exportText. Days are read one at a time from an ExportSource, and those of one month
 * are gathered in a QTextDocument through PdfDocument. Each month's document is then painted page
 * by page onto a QPdfWriter, whose bytes pass through FdDevice to the descriptor replaceFileWith
 * supplies. Failures travel up as errno values, with 0 for success, and a user's stop travels the
 * same way as ECANCELED.
 */
#include "windows/Exporter.h"

#include "platform/Fonts.h"

#include "store/AtomicFile.h"
#include "store/DateKey.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cerrno>
#include <memory>
#include <optional>

namespace quilmo {
namespace {

// The open temporary file as a device for the PDF writer, keeping the errno
// of a write that failed (a full disk) for the message.
class FdDevice : public QIODevice {
public:
    // The descriptor is borrowed: this class writes to it but does not close it.
    explicit FdDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int error() const { return m_error; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // The first error sticks: later calls write nothing and return -1, so error() keeps the
        // original cause.
        if (m_error == 0)
            m_error = writeFully(m_fd, data, qsizetype(size));
        return m_error == 0 ? size : -1;
    }

private:
    int m_fd;
    int m_error = 0;
};

// The Japanese Gothic font under the name of the family it resolves to here:
// text in it then needs no search through the fallback families piece by piece.
QFont pdfFont(qreal pointSize)
{
    QFont font(QFontInfo(japaneseGothicFont(pointSize)).family());
    // The font is built anew from a family name alone, so the size has to be set again.
    font.setPointSizeF(pointSize);
    return font;
}

// The text of the days as one document, a day after another.
class PdfDocument {
public:
    // Document and options are used by reference and must outlive this object.
    explicit PdfDocument(QTextDocument &document, const ExportOptions &options)
        : m_cursor(&document), m_options(options)
    {
        m_heading.setFontWeight(QFont::Bold);
        m_heading.setFontPointSize(12);
        m_headingBlock.setTopMargin(14);
        m_headingBlock.setBottomMargin(4);
        m_headingBlock.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        m_body.setFontWeight(QFont::Normal);
        m_body.setFontPointSize(10.5);
        m_table.setBorder(0.5);
        m_table.setCellPadding(2);
        m_table.setCellSpacing(0);
        m_table.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        m_table.setTopMargin(4);
    }

    void add(const ExportDay &day)
    {
        block(m_headingBlock, m_heading, dayHeading(day));
        if (day.hasJournal)
            for (const QString &line : day.lines)
                block(m_bodyBlock, m_body, line);
        if (day.hasHealth && m_options.health)
            health(day);
    }

    void note(const QString &text) { block(m_bodyBlock, m_body, text); }

private:
    void block(const QTextBlockFormat &format, const QTextCharFormat &chars, const QString &text)
    {
        // A new QTextDocument already holds one empty block. The first text reuses it; inserting
        // another would leave a blank line at the top.
        if (m_first)
            m_cursor.setBlockFormat(format);
        else
            m_cursor.insertBlock(format, chars);
        m_first = false;
        m_cursor.setCharFormat(chars);
        m_cursor.insertText(text, chars);
    }

    void health(const ExportDay &day)
    {
        QTextTable *table = m_cursor.insertTable(kHealthFields, 2, m_table);
        for (int f = 0; f < kHealthFields; ++f) {
            table->cellAt(f, 0).firstCursorPosition().insertText(QString::fromUtf16(kHealthCaptions[f]), m_body);
            QTextCursor cell = table->cellAt(f, 1).firstCursorPosition();
            // Only the last field can hold several lines. Each gets its own block in the cell, so
            // three lines need two inserted blocks.
            const QStringList lines = f == kHealthFields - 1 ? day.healthNotes() : QStringList{day.health.at(f)};
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    cell.insertBlock(m_bodyBlock, m_body);
                cell.insertText(lines.at(i), m_body);
            }
        }
        // insertTable leaves the cursor in the first cell; without this move the next day's
        // heading would land inside the table.
        m_cursor.movePosition(QTextCursor::End);
    }

    QTextCursor m_cursor;
    const ExportOptions &m_options;
    QTextCharFormat m_heading;
    QTextBlockFormat m_headingBlock;
    QTextCharFormat m_body;
    QTextBlockFormat m_bodyBlock;
    QTextTableFormat m_table;
    bool m_first = true;
};

} // namespace

ExportSummary exportPdf(const QString &folder, const ExportOptions &options, const QString &output,
                        const std::atomic<bool> &stop, const ExportProgress &progress)
{
    ExportSummary summary;
    summary.output = output;
    ExportSource source(folder, options);
    if (!source.folderReadable()) {
        summary.result = systemFailure(folder, ENOENT);
        return summary;
    }
    const qsizetype total = source.dayCount();
    const auto report = [&progress](qsizetype done, qsizetype all) {
        if (progress)
            progress(done, all);
    };
    summary.result = replaceFileWith(output, [&](int fd) {
        // Device, writer and painter are declared in this order so that an early return destroys
        // them in reverse: a painter still active ends while the writer and the device exist.
        FdDevice file(fd);
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Quilmo Ver8"));
        writer.setTitle(QStringLiteral("日記"));

        QPainter painter;
        if (!painter.begin(&writer))
            return EIO;
        // The page less a line at its foot for the page number.
        const QRectF page(QPointF(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size());
        // At 300 dpi this is 90 pixels. A4 less its margins is about 3080 pixels high, which
        // leaves about 2990 for the text.
        const qreal footer = 0.3 * writer.resolution();
        const QSizeF body(page.width(), page.height() - footer);
        const QFont numberFont = pdfFont(9);
        int pageNumber = 0;
        // Draws a document page by page from the top of a new page on; 0 or an errno.
        const auto drawPages = [&](QTextDocument &document) {
            // A page size with a height makes the layout break into pages, so it must be set
            // before pageCount is asked.
            document.setPageSize(body);
            const int pages = document.pageCount();
            for (int p = 0; p < pages; ++p) {
                if (stop.load(std::memory_order_relaxed))
                    return ECANCELED;
                // The writer opens with a page ready, so only the very first page skips newPage.
                // The number runs on across months, which puts each month on a fresh page. The
                // device's own error is preferred to a bare EIO.
                if (pageNumber > 0 && !writer.newPage())
                    return file.error() != 0 ? file.error() : EIO;
                ++pageNumber;
                painter.save();
                painter.setClipRect(QRectF(QPointF(0, 0), body));
                // The document is one tall strip of pages, shifted up by the pages before. With a
                // body of 2990 pixels, p = 2 moves it up 5980 and the context's clip covers 5980
                // to 8970.
                painter.translate(0, -p * body.height());
                QAbstractTextDocumentLayout::PaintContext context;
                context.clip = QRectF(QPointF(0, p * body.height()), body);
                // The default palette follows the desktop, where a dark theme could give light
                // text on white paper.
                context.palette.setColor(QPalette::Text, Qt::black);
                document.documentLayout()->draw(&painter, context);
                // The page number lies below the text's clip and in page coordinates, so both must
                // be undone first.
                painter.restore();
                painter.setFont(numberFont);
                painter.drawText(QRectF(0, page.height() - footer, page.width(), footer), Qt::AlignCenter,
                                 QStringLiteral("- %1 -").arg(pageNumber));
            }
            return file.error();
        };
        // A month's days make one document, which starts on a page of its
        // own: Qt's text layout slows down more than in step with the length
        // of a document, and a diary's length has no bound.
        std::unique_ptr<QTextDocument> document;
        std::optional<PdfDocument> days;
        QDate month;
        const auto newDocument = [&](const QDate &date) {
            document = std::make_unique<QTextDocument>();
            document->setUndoRedoEnabled(false);
            document->setDefaultFont(pdfFont(10.5));
            // Set before any text is added, so that the layout measures fonts at the writer's
            // resolution and not the screen's.
            document->documentLayout()->setPaintDevice(&writer);
            days.emplace(*document, options);
            month = date;
        };
        const auto drawMonth = [&] {
            const int error = drawPages(*document);
            // The cursor in days points into the document and goes first. The null document then
            // tells the loop to begin a new one.
            days.reset();
            document.reset();
            return error;
        };
        for (qsizetype i = 0; i < total; ++i) {
            if (stop.load(std::memory_order_relaxed))
                return ECANCELED;
            const ExportDay day = source.read(i);
            if (day.hasJournal || day.hasHealth) {
                // April's document is drawn when the first May day with content is read. The year
                // is compared too, so April of two successive years stays apart when nothing lies
                // between.
                if (document && (day.date.year() != month.year() || day.date.month() != month.month()))
                    if (const int error = drawMonth())
                        return error;
                if (!document)
                    newDocument(day.date);
                days->add(day);
                ++summary.days;
            }
            // Days without content count as well, so the progress reaches the total.
            report(i + 1, total);
        }
        // No day had content: the file still gets a page with a note, and summary.days stays 0.
        // Otherwise the last month is still waiting to be drawn.
        if (!document) {
            newDocument({});
            days->note(QStringLiteral("この期間の日記はありません。"));
        }
        if (const int error = drawMonth())
            return error;
        // Ending the painter writes the closing parts of the PDF, so a full disk may show only
        // now; the device is asked afterwards.
        const bool ended = painter.end();
        if (file.error() != 0)
            return file.error();
        return ended ? 0 : EIO;
    });
    // ECANCELED is what the lambda returns for a stop, which sets it apart from a real failure.
    summary.stopped = summary.result.status == Result::Status::SystemError && summary.result.errorNumber == ECANCELED;
    summary.replacedBytes = source.replacedBytes();
    summary.unreadableFiles = source.unreadableFiles();
    summary.tooLargeFiles = source.tooLargeFiles();
    return summary;
}

ExportSummary exportDiary(const QString &folder, const ExportOptions &options, const QString &output,
                          const std::atomic<bool> &stop, const ExportProgress &progress)
{
    if (options.format == ExportFormat::Pdf)
        return exportPdf(folder, options, output, stop, progress);
    return exportText(folder, options, output, stop, progress);
}

} // namespace quilmo
