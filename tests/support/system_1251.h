#pragma once
// Windows-1251 by the system's own converter rather than the program's table:
// the C library's iconv, or Windows' code page 1251.
#include <QByteArray>
#include <QString>

#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

// The bytes of a text, none when the code page cannot hold one of its characters.
inline std::optional<QByteArray> SystemEncode1251(const QString& text) {
    if (text.isEmpty())
        return QByteArray();
#ifdef _WIN32
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    QByteArray out(text.size() * 2, '\0');
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, wide, int(text.size()),
                                            out.data(), int(out.size()), nullptr, &usedDefault);
    if (written <= 0 || usedDefault)
        return std::nullopt;
    out.truncate(written);
    return out;
#else
    iconv_t cd = iconv_open("CP1251", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("the C library has no CP1251 converter");
    QByteArray in(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray out(text.size() * 2, '\0');
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
#endif
}

// The character of one byte, none when the converter has no character for it.
inline std::optional<QString> SystemDecode1251(unsigned char byte) {
    const char in = static_cast<char>(byte);
#ifdef _WIN32
    wchar_t wide[4] = {};
    const int written = MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &in, 1, wide, 4);
    if (written <= 0)
        return std::nullopt;
    return QString::fromWCharArray(wide, written);
#else
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("the C library has no CP1251 converter");
    char inCopy = in;
    char* inPtr = &inCopy;
    size_t inLeft = 1;
    char16_t wide[4] = {};
    char* outPtr = reinterpret_cast<char*>(wide);
    size_t outLeft = sizeof wide;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0)
        return std::nullopt;
    return QString::fromUtf16(wide, qsizetype((sizeof wide - outLeft) / 2));
#endif
}
