// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/ExportPdf.h"

#include "store/diary/AtomicFile.h"
#include "store/calendar/DateKey.h"
#include "store/pictures/Thumbnails.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace quilmo {
namespace {

// The largest picture decoded for the PDF: a page's width at the writer's
// resolution needs no more.
constexpr qint64 kPdfPicturePixels = qint64(24) * 1000 * 1000;

// The open temporary file as a device for the PDF writer, keeping the errno
// of a write that failed (a full disk) for the message.
class FdDevice : public QIODevice {
public:
    explicit FdDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int error() const { return m_error; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_error == 0)
            m_error = writeFully(m_fd, data, qsizetype(size));
        return m_error == 0 ? size : -1;
    }

private:
    int m_fd;
    int m_error = 0;
};

// The font of the families asked for, under the name of the family it
// resolves to here: text in it then needs no search through the fallback
// families piece by piece.
QFont pdfFont(const QStringList &families, qreal pointSize)
{
    QFont asked;
    if (!families.isEmpty())
        asked.setFamilies(families);
    asked.setPointSizeF(pointSize);
    QFont font(QFontInfo(asked).family());
    font.setPointSizeF(pointSize);
    return font;
}

// The days laid out line by line onto the pages of the writer: each day
// under its date and title, its text with every line break it has (a long
// line wraps), the health record as a two-column table; a page number at the
// foot of every page. Only the day being laid out is held, and a paragraph is
// laid out a piece at a time, so that a stop is seen within a day of a
// hundred megabytes as well.
class PdfPages {
public:
    PdfPages(QPdfWriter &writer, QPainter &painter, const QStringList &families, const std::atomic<bool> &stop)
        : m_writer(writer), m_painter(painter), m_stop(stop)
    {
        const QSizeF page = writer.pageLayout().paintRectPixels(writer.resolution()).size();
        m_width = page.width();
        m_footer = 0.3 * writer.resolution();
        m_height = page.height() - m_footer;
        m_body = pdfFont(families, 10.5);
        m_heading = pdfFont(families, 12);
        m_heading.setBold(true);
        m_number = pdfFont(families, 9);
        m_gap = 0.1 * writer.resolution();
        m_padding = 0.03 * writer.resolution();
        m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    // False when the writer could not begin a page (the file failed) or the
    // export was stopped (stopped() then says so).
    bool add(const ExportDay &day, bool health)
    {
        if (m_y > 0)
            m_y += 2 * m_gap;
        // A heading is never left alone at the foot of a page.
        if (!paragraph(dayHeading(day), m_heading, 0, m_width, QFontMetricsF(m_body, &m_writer).lineSpacing()))
            return false;
        m_y += m_gap / 2;
        if (day.hasJournal)
            for (const QString &line : day.lines)
                if (!paragraph(line, m_body, 0, m_width))
                    return false;
        for (const ExportPicture &shown : day.pictures)
            if (!picture(shown))
                return false;
        if (day.hasHealth && health && !table(day))
            return false;
        return true;
    }

    bool note(const QString &text) { return paragraph(text, m_body, 0, m_width); }

    // The number of the last page.
    void finish() { footer(); }

    bool stopped() const { return m_stopped; }

private:
    // The characters of a paragraph laid out at once: a few pages.
    static constexpr qsizetype kPiece = 4096;

    std::unique_ptr<QTextLayout> layOut(const QString &text, const QFont &font, qreal width) const
    {
        auto layout = std::make_unique<QTextLayout>(text, font, &m_writer);
        layout->setTextOption(m_option);
        layout->beginLayout();
        qreal y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        return layout;
    }

    static qreal height(const QTextLayout &layout)
    {
        return layout.lineCount() == 0 ? 0 : layout.lineAt(layout.lineCount() - 1).rect().bottom();
    }

    // Draws a paragraph at x, width wide, going on on a new page where the
    // page ends; first makes room for its first piece and keep more (a
    // heading keeps a line of the text with it). A paragraph longer than a
    // piece is laid out piece by piece: the last line of a piece, which the
    // piece's end may have cut, is laid out again at the start of the next,
    // so that the lines wrap as they would at once.
    bool paragraph(const QString &text, const QFont &font, qreal x, qreal width, qreal keep = -1)
    {
        qsizetype from = 0;
        do {
            if (m_stop.load(std::memory_order_relaxed)) {
                m_stopped = true;
                return false;
            }
            qsizetype length = std::min(kPiece, text.size() - from);
            if (from + length < text.size() && text.at(from + length).isLowSurrogate())
                --length; // never between the halves of a character
            const bool last = from + length == text.size();
            const auto layout = layOut(from == 0 && last ? text : text.mid(from, length), font, width);
            int lines = layout->lineCount();
            qsizetype next = from + length;
            if (!last && lines > 1) {
                --lines;
                next = from + layout->lineAt(lines).textStart();
            }
            if (from == 0 && keep >= 0 && !room(height(*layout) + keep))
                return false;
            if (!draw(*layout, x, lines))
                return false;
            from = next;
        } while (from < text.size());
        return true;
    }

    // Makes room for height on the page, on a new page when it does not fit.
    bool room(qreal height)
    {
        if (m_y > 0 && m_y + height > m_height)
            return newPage();
        return true;
    }

    bool newPage()
    {
        footer();
        m_y = 0;
        return m_writer.newPage();
    }

    void footer()
    {
        ++m_page;
        m_painter.setFont(m_number);
        m_painter.drawText(QRectF(0, m_height, m_width, m_footer), Qt::AlignCenter,
                           QStringLiteral("- %1 -").arg(m_page));
    }

    // Draws the first lines of a layout at x, going on on a new page where
    // the page ends.
    bool draw(const QTextLayout &layout, qreal x, int lines)
    {
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = layout.lineAt(i);
            if (!room(line.height()))
                return false;
            line.draw(&m_painter, QPointF(x, m_y - line.y()));
            m_y += line.height();
        }
        return true;
    }

    // A picture after the day's text: the page's width with its aspect kept
    // (a tall one as tall as the page), never split across pages, drawn at
    // the size it is printed so that the file holds no more pixels than the
    // page shows. One that cannot be read is named, with why.
    bool picture(const ExportPicture &shown)
    {
        if (m_stop.load(std::memory_order_relaxed)) {
            m_stopped = true;
            return false;
        }
        QString why;
        const QImage image = readPicture(shown.path, &why, kPdfPicturePixels);
        if (image.isNull())
            return paragraph(QStringLiteral("（写真 %1 を載せられませんでした: %2）").arg(shown.relative, why), m_body,
                             0, m_width);
        QSizeF size(m_width, m_width * image.height() / image.width());
        if (size.height() > m_height)
            size = QSizeF(m_height * image.width() / image.height(), m_height);
        m_y += m_gap / 2;
        if (!room(size.height()))
            return false;
        const QSize pixels = size.toSize().boundedTo(image.size());
        m_painter.drawImage(QRectF(QPointF((m_width - size.width()) / 2, m_y), size),
                            image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_y += size.height() + m_gap / 2;
        return true;
    }

    // The health record: a caption and a value to a row, each row kept on
    // one page, the notes with their line breaks.
    bool table(const ExportDay &day)
    {
        m_y += m_gap / 2;
        const qreal captionWidth = m_width * 0.3;
        const qreal valueWidth = m_width - captionWidth;
        m_painter.setPen(QPen(Qt::black, 0.01 * m_writer.resolution()));
        for (int f = 0; f < kHealthFields; ++f) {
            const QString value =
                f == kHealthFields - 1 ? day.healthNotes().join(QChar::LineSeparator) : day.health.at(f);
            const auto caption = layOut(QString::fromUtf16(kHealthCaptions[f]), m_body, captionWidth - 2 * m_padding);
            // A value of more than a piece flows on as text under its caption.
            if (value.size() > kPiece) {
                if (!draw(*caption, 0, caption->lineCount())
                    || !paragraph(value, m_body, captionWidth + m_padding, valueWidth - 2 * m_padding))
                    return false;
                continue;
            }
            const auto text = layOut(value, m_body, valueWidth - 2 * m_padding);
            const qreal rowHeight = std::max(height(*caption), height(*text)) + 2 * m_padding;
            if (rowHeight <= m_height && !room(rowHeight))
                return false;
            if (rowHeight > m_height) { // notes longer than a page flow on as text
                if (!draw(*caption, 0, caption->lineCount())
                    || !draw(*text, captionWidth + m_padding, text->lineCount()))
                    return false;
                continue;
            }
            const QRectF row(0, m_y, m_width, rowHeight);
            m_painter.drawRect(row);
            m_painter.drawLine(QPointF(captionWidth, row.top()), QPointF(captionWidth, row.bottom()));
            caption->draw(&m_painter, QPointF(m_padding, m_y + m_padding));
            text->draw(&m_painter, QPointF(captionWidth + m_padding, m_y + m_padding));
            m_y += rowHeight;
        }
        return true;
    }

    QPdfWriter &m_writer;
    QPainter &m_painter;
    const std::atomic<bool> &m_stop;
    bool m_stopped = false;
    QTextOption m_option;
    QFont m_body;
    QFont m_heading;
    QFont m_number;
    qreal m_width = 0;
    qreal m_height = 0;
    qreal m_footer = 0;
    qreal m_gap = 0;
    qreal m_padding = 0;
    qreal m_y = 0;
    int m_page = 0;
};

} // namespace

ExportSummary exportPdf(const DataFolder &folder, const ExportOptions &options, const ExportTarget &output,
                        const std::atomic<bool> &stop, const ExportProgress &progress)
{
    return exportWith(folder, options, output, [&](int fd, ExportSource &source, int &days) {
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
        PdfPages pages(writer, painter, options.fontFamilies, stop);
        const auto failed = [&file, &pages] {
            if (pages.stopped())
                return ECANCELED;
            return file.error() != 0 ? file.error() : EIO;
        };
        const qsizetype total = source.dayCount();
        for (qsizetype i = 0; i < total; ++i) {
            if (stop.load(std::memory_order_relaxed))
                return ECANCELED;
            const ExportDay day = source.read(i);
            if (day.hasJournal || day.hasHealth) {
                if (!pages.add(day, options.health))
                    return failed();
                ++days;
            }
            if (file.error() != 0)
                return file.error();
            if (progress)
                progress(i + 1, total);
        }
        if (days == 0 && !pages.note(QStringLiteral("この期間の日記はありません。")))
            return failed();
        pages.finish();
        const bool ended = painter.end();
        if (file.error() != 0)
            return file.error();
        return ended ? 0 : EIO;
    });
}

ExportSummary exportDiary(const DataFolder &folder, const ExportOptions &options, const ExportTarget &output,
                          const std::atomic<bool> &stop, const ExportProgress &progress)
{
    if (options.format == ExportFormat::Pdf)
        return exportPdf(folder, options, output, stop, progress);
    return exportText(folder, options, output, stop, progress);
}

} // namespace quilmo
