// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/ChartPlot.h"

#include "windows/ValueLabel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>

#include <utility>

namespace quilmo {
namespace {

// In place of the chart when the plug-in cannot be loaded.
class MissingPlot : public ChartPlot {
public:
    MissingPlot(QWidget *parent, const QString &problem) : m_label(new QLabel(parent))
    {
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setFrameStyle(QFrame::StyledPanel);
        m_label->setText(QStringLiteral("グラフを表示できません（%1）。値は右の一覧にあります。").arg(problem));
    }
    QWidget *view() override { return m_label; }
    void plot(const PlotData &) override {}
    // Heard as its text, why there is no chart, and described as the chart
    // it stands in for.
    void describe(const QString &name, const QString &description) override
    {
        setValueLabel(m_label, description.isEmpty() ? name : name + u'\u3000' + description);
    }

private:
    QLabel *m_label;
};

} // namespace

QStringList chartPlotFolders()
{
    // Where the package installs it (among the program's libraries), beside
    // the program, and the folder above (the build folder, for the tests in a
    // folder of their own).
    const QString programs = QCoreApplication::applicationDirPath();
    return {programs + QStringLiteral("/" QUILMO_PLUGIN_DIR_FROM_PROGRAM), programs, programs + QStringLiteral("/..")};
}

std::unique_ptr<ChartPlot> newChartPlot(const QStringList &folders, QWidget *parent, PointChosen chosen)
{
    QString problem = QStringLiteral("%1 がありません").arg(QString::fromLatin1(kChartPlotLibrary));
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(kChartPlotLibrary));
        if (!QFileInfo::exists(path))
            continue;
        // Loaded once; later windows find it loaded. It stays loaded.
        QLibrary library(path);
        if (const auto make = reinterpret_cast<NewChartPlot>(library.resolve(kNewChartPlotFunction)))
            return std::unique_ptr<ChartPlot>(make(parent, std::move(chosen)));
        problem = library.errorString();
        break;
    }
    return std::make_unique<MissingPlot>(parent, problem);
}

} // namespace quilmo
