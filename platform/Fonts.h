#pragma once
#include <QFont>

#include <thread>

namespace quilmo {

// "ＭＳ Ｐゴシック" at the given size, followed by the Japanese Gothic families a
// Linux desktop may have, so that the text does not fall back glyph by glyph.
QFont japaneseGothicFont(qreal pointSize);

// Reads the font configuration and the font caches on a thread of its own
// while the application connects to the display, so the first label does not
// wait for them on the window's thread. Made before the application object;
// waits for the thread when it goes.
class FontConfigAhead {
public:
    FontConfigAhead();
    ~FontConfigAhead();
    FontConfigAhead(const FontConfigAhead &) = delete;
    FontConfigAhead &operator=(const FontConfigAhead &) = delete;

private:
    std::thread m_thread;
};

} // namespace quilmo
