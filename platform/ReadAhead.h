// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Start-up work done ahead on a thread of its own while the window's thread
// goes on: what the first window will need, read into the process before it
// asks. Each job only fills caches that are safe to fill from any thread;
// the window's thread would do the same work itself if the job had not run.
// The thread is waited for when the object goes, so a job never outlives
// what it uses (declare it after the application object when its job needs
// that).
#include <functional>
#include <thread>

namespace quilmo {

class ReadAhead {
public:
    explicit ReadAhead(std::function<void()> job);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

private:
    std::thread m_thread;
};

// Fontconfig's configuration and font caches, which the first label needs.
// Needs no application object.
void readFontConfiguration();
// The image-format plug-ins, which Qt loads all at the first image file it
// reads (the style's first picture, at the first paint). Needs the
// application object.
void readImageFormats();

} // namespace quilmo
