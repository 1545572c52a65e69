// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ReadAhead.h"

#include <QBuffer>
#include <QImageReader>

#include <fontconfig/fontconfig.h>
#include <utility>

namespace quilmo {

ReadAhead::ReadAhead(std::function<void()> job) : m_thread(std::move(job)) {}

ReadAhead::~ReadAhead() { m_thread.join(); }

void readFontConfiguration() { FcInit(); }

void readImageFormats()
{
    // Asking for a format by name goes through every plug-in, as reading a
    // file does; the device holds nothing, so no plug-in reads anything.
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QImageReader reader(&nothing, "png");
    reader.canRead();
}

} // namespace quilmo
