#include "windows/DocPrint.h"

#include "platform/Fonts.h"
#include "platform/Printer.h"

#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTextLayout>

namespace quilmo {

QStringList printedLines(const QString &text, const QString &caption)
{
    const qsizetype dash = caption.indexOf(u'-');
    const QString key = caption.left(dash);
    const QString title = dash < 0 ? QString() : caption.mid(dash + 1);
    QStringList lines{QStringLiteral("Date:") + key, QStringLiteral("Title:") + title, QString(30, u'=')};
    if (!text.isEmpty())
        lines += text.split(QStringLiteral("\r\n"));
    return lines;
}

bool paintPages(QPagedPaintDevice &device, const QStringList &lines, QString *error)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        *error = QStringLiteral("cannot paint on the print page");
        return false;
    }
    const QFont font = japaneseGothicFont(10.5);
    painter.setFont(font);
    const QRect page = painter.viewport();
    const qreal width = page.width();
    const qreal bottom = page.height();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal y = 0;
    for (const QString &text : lines) {
        QTextLayout layout(text, font, &device);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<QTextLine> rows;
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(width);
            rows.append(row);
        }
        layout.endLayout();
        if (rows.isEmpty()) { // an empty line still takes its height
            y += QFontMetricsF(font, &device).lineSpacing();
            continue;
        }
        for (const QTextLine &row : rows) {
            if (y > 0 && y + row.height() > bottom) {
                if (!device.newPage()) {
                    *error = QStringLiteral("cannot start a new page");
                    return false;
                }
                y = 0;
            }
            row.draw(&painter, QPointF(0, y - row.y()));
            y += row.height();
        }
    }
    if (!painter.end()) {
        *error = QStringLiteral("cannot finish the print pages");
        return false;
    }
    return true;
}

bool writePdf(const QString &pdfPath, const QStringList &lines, const QString &title, QString *error)
{
    QPdfWriter writer(pdfPath);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Quilmo Ver8"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setResolution(300);
    return paintPages(writer, lines, error);
}

PrintOutcome printJournal(const QString &text, const QString &caption)
{
    PrintOutcome outcome;
    QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/quilmo-print-XXXXXX.pdf"));
    if (!pdf.open()) {
        outcome.error = pdf.errorString();
        return outcome;
    }
    pdf.close();
    const QString jobTitle = QStringLiteral("Quilmo Ver8 ") + caption;
    if (!writePdf(pdf.fileName(), printedLines(text, caption), jobTitle, &outcome.error))
        return outcome;
    const PrintJob job = printPdfOnDefaultPrinter(pdf.fileName(), jobTitle);
    outcome.ok = job.ok;
    outcome.jobId = job.jobId;
    outcome.error = job.error;
    return outcome;
}

void DocPrint(const QString &text, const QString &caption, QWidget *parent)
{
    if (printJournal(text, caption).ok)
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("失敗"), QStringLiteral("印刷に失敗しました。"),
                    QMessageBox::Ok, parent);
    box.setObjectName("printFailure");
    box.exec();
}

} // namespace quilmo
