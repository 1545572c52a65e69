// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts in Japanese: the text boxes' context menu, the file dialogs
// and Qt's questions, whatever the language of the environment.

namespace quilmo {

// Loads Qt's Japanese translations (qtbase_ja from the system's Qt
// translations) into the application, once; before the first window. False
// when they are not installed: Qt's texts then stay English.
bool installQtTranslations();

} // namespace quilmo
