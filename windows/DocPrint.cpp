// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DocPrint.h"

#include "platform/Fonts.h"
#include "platform/Printer.h"
#include "windows/ChildWindow.h"
#include "windows/Messages.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTextLayout>

namespace quilmo {

QStringList printedLines(const QString &text, const QString &caption)
{
    const CaptionParts parts = splitCaption(caption);
    QStringList lines{QStringLiteral("Date:") + parts.head, QStringLiteral("Title:") + parts.tail, QString(30, u'=')};
    if (!text.isEmpty())
        lines += text.split(QStringLiteral("\r\n"));
    return lines;
}

Result paintPages(QPagedPaintDevice &device, const QStringList &lines)
{
    QPainter painter;
    if (!painter.begin(&device))
        return failure(QStringLiteral("cannot paint on the print page"));
    const QFont font = japaneseGothicFont(10.5);
    painter.setFont(font);
    const QRect page = painter.viewport();
    const qreal width = page.width();
    const qreal bottom = page.height();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal y = 0;
    // Laying out a line costs time with the square of its length where it has
    // no break opportunity; a long line is laid out a piece at a time, and the
    // last printed line of each piece starts the next piece, so the wrapping is
    // the same as for the whole line.
    constexpr qsizetype kPiece = 4000;
    for (const QString &text : lines) {
        if (text.isEmpty()) { // an empty line still takes its height
            y += QFontMetricsF(font, &device).lineSpacing();
            continue;
        }
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype end = qMin(text.size(), start + kPiece);
            if (end < text.size() && text.at(end - 1).isHighSurrogate())
                --end; // never between the halves of a character
            const bool last = end == text.size();
            QTextLayout layout(text.mid(start, end - start), font, &device);
            layout.setTextOption(option);
            layout.beginLayout();
            QList<QTextLine> rows;
            for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
                row.setLineWidth(width);
                rows.append(row);
            }
            layout.endLayout();
            // Of a piece that is not the last, the last row is laid out again
            // with the next piece (unless it is the only one).
            const qsizetype keep = last || rows.size() < 2 ? rows.size() : rows.size() - 1;
            for (qsizetype r = 0; r < keep; ++r) {
                const QTextLine &row = rows.at(r);
                if (y > 0 && y + row.height() > bottom) {
                    if (!device.newPage())
                        return failure(QStringLiteral("cannot start a new page"));
                    y = 0;
                }
                row.draw(&painter, QPointF(0, y - row.y()));
                y += row.height();
            }
            start = last || keep == rows.size() ? end : start + rows.at(keep).textStart();
        }
    }
    if (!painter.end())
        return failure(QStringLiteral("cannot finish the print pages"));
    return {};
}

Result writePdf(const QString &pdfPath, const QStringList &lines, const QString &title)
{
    QPdfWriter writer(pdfPath);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Quilmo Ver8"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setResolution(300);
    return paintPages(writer, lines);
}

Result printJournal(const QString &text, const QString &caption)
{
    QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/quilmo-print-XXXXXX.pdf"));
    if (!pdf.open())
        return failure(pdf.errorString());
    pdf.close();
    const QString jobTitle = QStringLiteral("Quilmo Ver8 ") + caption;
    Result painted = writePdf(pdf.fileName(), printedLines(text, caption), jobTitle);
    if (!painted.ok())
        return painted;
    return printPdfOnDefaultPrinter(pdf.fileName(), jobTitle);
}

void DocPrint(const QString &text, const QString &caption, QWidget *parent)
{
    if (!printJournal(text, caption).ok())
        showPrintFailure(parent);
}

} // namespace quilmo
