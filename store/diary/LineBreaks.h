// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place where line breaks cross between the editors and the files.
// Multi-line values travel between the windows and storage with CR LF between
// lines; the text editors use a plain LF.
#include <QString>

namespace quilmo {

// Editor text to stored form: every LF not already preceded by CR gets one.
QString editorToCrLf(const QString &editorText);
// Stored form to editor text: every CR LF becomes LF.
QString crLfToEditor(const QString &stored);

} // namespace quilmo
