// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/Cp932.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace quilmo {
namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char *kUtf16 = "UTF-16LE";
#else
constexpr const char *kUtf16 = "UTF-16BE";
#endif

// One converter per direction, opened once; the program runs on one thread, and
// thread_local keeps tests or benchmarks that use threads safe as well.
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from))
    {
        // (iconv_t)-1 is how iconv_open says it failed.
        if (m_cd == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
            throw std::runtime_error("iconv cannot convert between CP932 and UTF-16");
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    iconv_t get()
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return m_cd;
    }

private:
    iconv_t m_cd;
};

// Decoding goes to wchar_t, UCS-4 in the machine's order here: iconv then
// converts in one step, where UTF-16 would be a second step after it.
static_assert(sizeof(wchar_t) == 4, "wchar_t holds UCS-4");
iconv_t decoder()
{
    thread_local Converter c("WCHAR_T", "CP932");
    return c.get();
}

iconv_t encoder()
{
    thread_local Converter c("CP932", kUtf16);
    return c.get();
}

} // namespace

QString decodeCp932(const char *data, qsizetype size)
{
    QString out;
    decodeCp932Into(data, size, out);
    return out;
}

void decodeCp932Into(const char *data, qsizetype size, QString &out)
{
    if (size <= 0) {
        out.clear();
        return;
    }
    // Every CP932 character, one byte or two, is one UTF-16 unit, and a bad byte
    // becomes one U+FFFD: the text never has more units than the input has bytes.
    // Room of its own that is large enough is used again; otherwise a new
    // string of exactly that size (resize() would grow a shared or small
    // string by reallocation with room to spare, which costs as much again as
    // the conversion itself).
    if (out.isDetached() && out.capacity() >= size)
        out.resize(size);
    else
        out = QString(size, Qt::Uninitialized);
    iconv_t cd = decoder();
    char *in = const_cast<char *>(data);
    size_t inLeft = size_t(size);
    char16_t *start = reinterpret_cast<char16_t *>(out.data());
    char16_t *end = start + size;
    char16_t *d = start;
    // Room for units more; only a converter giving more characters than bytes
    // (CP932's never does) would need it.
    const auto room = [&](qsizetype units) {
        if (end - d >= units)
            return;
        const qsizetype at = d - start;
        out.resize(out.size() + qMax(units, out.size() / 2));
        start = reinterpret_cast<char16_t *>(out.data());
        end = start + out.size();
        d = start + at;
    };
    // iconv writes a few thousand characters at a time into scratch room that
    // stays in the processor's cache; each is then narrowed to UTF-16.
    wchar_t scratch[4096];
    while (inLeft > 0) {
        char *o = reinterpret_cast<char *>(scratch);
        size_t outLeft = sizeof scratch;
        const size_t converted = iconv(cd, &in, &inLeft, &o, &outLeft);
        const int error = converted == size_t(-1) ? errno : 0;
        const wchar_t *const written = reinterpret_cast<const wchar_t *>(o);
        room(2 * (written - scratch) + 1);
        for (const wchar_t *c = scratch; c < written; ++c) {
            const char32_t u = char32_t(*c);
            if (u > 0xFFFF) { // CP932 has none; kept whole all the same
                *d++ = QChar::highSurrogate(u);
                *d++ = QChar::lowSurrogate(u);
            } else {
                *d++ = char16_t(u);
            }
        }
        if (error == 0)
            break;
        if (error == E2BIG)
            continue;
        if (error != EILSEQ && error != EINVAL)
            break;
        *d++ = 0xFFFD;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate(d - start);
}

EncodeResult encodeCp932(const QString &text)
{
    EncodeResult result;
    if (text.isEmpty())
        return result;
    // Two bytes at most for every UTF-16 unit.
    result.bytes.resize(text.size() * 2);
    iconv_t cd = encoder();
    const char *start = reinterpret_cast<const char *>(text.constData());
    char *in = const_cast<char *>(start);
    size_t inLeft = size_t(text.size()) * 2;
    char *o = result.bytes.data();
    size_t outLeft = size_t(result.bytes.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        const qsizetype pos = (in - start) / 2;
        qsizetype units = 1;
        char32_t ch = text.at(pos).unicode();
        if (QChar::isHighSurrogate(ch) && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(text.at(pos), text.at(pos + 1));
            units = 2;
        }
        result.unmappable.append({ch, pos});
        in += units * 2;
        inLeft -= size_t(units) * 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    result.bytes.truncate(o - result.bytes.data());
    return result;
}

} // namespace quilmo
