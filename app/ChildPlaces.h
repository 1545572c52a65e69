// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the main window opens each of its child windows, for the main
// window's files alone.
#include "convert/window/ConvertWindow.h"
#include "windows/BackupWindow.h"
#include "windows/DayData.h"
#include "windows/DiaryRecord.h"
#include "windows/DraftsWindow.h"
#include "windows/ExportWindow.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/GuideWindow.h"
#include "windows/HealthChart.h"
#include "windows/ImportWindow.h"
#include "windows/OtherVersionWindow.h"
#include "windows/PictureViewer.h"
#include "windows/PictureWindow.h"
#include "windows/RestoreWindow.h"
#include "windows/SameDayWindow.h"
#include "windows/SearchWindow.h"
#include "windows/TemplateWindow.h"
#include "windows/UserInfo.h"

#include <QPoint>
#include <QSize>

namespace quilmo::places {

// Where each child window opens in the child area (twips), with its designed
// client size: the main window starts large enough for all of them.
struct ChildPlace {
    QPoint at;
    QSize size;
};
inline constexpr ChildPlace kDayPlace{{2985, 4125}, DayData::kDesignTwips};
inline constexpr ChildPlace kJournalPlace{{2340, 2625}, fDocument::kDesignTwips};
inline constexpr ChildPlace kHealthPlace{{1140, 1800}, fHealth::kDesignTwips};
inline constexpr ChildPlace kConvertPlace{{1155, 1515}, Convert::kDesignTwips};
inline constexpr ChildPlace kUserInfoPlace{{2145, 1635}, UserInfo::kDesignTwips};
inline constexpr ChildPlace kSearchPlace{{120, 120}, SearchWindow::kDesignTwips};
inline constexpr ChildPlace kChartPlace{{60, 60}, HealthChart::kDesignTwips};
inline constexpr ChildPlace kSameDayPlace{{240, 240}, SameDayWindow::kDesignTwips};
inline constexpr ChildPlace kOtherVersionPlace{{2040, 2325}, OtherVersionWindow::kDesignTwips};
inline constexpr ChildPlace kExportPlace{{360, 360}, ExportWindow::kDesignTwips};
inline constexpr ChildPlace kImportPlace{{60, 60}, ImportWindow::kDesignTwips};
inline constexpr ChildPlace kBackupPlace{{480, 480}, BackupWindow::kDesignTwips};
inline constexpr ChildPlace kRestorePlace{{600, 600}, RestoreWindow::kDesignTwips};
inline constexpr ChildPlace kDraftsPlace{{600, 600}, DraftsWindow::kDesignTwips};
inline constexpr ChildPlace kTemplatePlace{{720, 720}, TemplateWindow::kDesignTwips};
// Wider than the others (a year of weeks): not among the places the main
// window starts large enough for.
inline constexpr ChildPlace kRecordPlace{{60, 60}, DiaryRecord::kDesignTwips};
inline constexpr ChildPlace kGuidePlace{{600, 600}, GuideWindow::kDesignTwips};
// The picture windows stand where there is room; they are not counted in the
// child area the main window starts with.
inline constexpr ChildPlace kPicturesPlace{{720, 720}, PictureWindow::kDesignTwips};
inline constexpr ChildPlace kViewerPlace{{960, 480}, PictureViewer::kDesignTwips};

} // namespace quilmo::places
