#include "store/Cp932.h"

#include <cerrno>
#include <cstring>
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

iconv_t decoder()
{
    thread_local Converter c(kUtf16, "CP932");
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
    char *outStart = reinterpret_cast<char *>(out.data());
    char *o = outStart;
    size_t outLeft = size_t(size) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break; // E2BIG cannot happen with the buffer sized as above
        const char16_t replacement = 0xFFFD;
        memcpy(o, &replacement, 2);
        o += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate((o - outStart) / 2);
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
