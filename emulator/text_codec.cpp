/*
 * Converts text between CP1251 and UTF-8 with iconv. Pure ASCII input is copied back as it is,
 * while other input goes through a converter that each direction opens on its first such call and
 * keeps from then on. A converter carries state in its descriptor, so calls in one direction must
 * not overlap.
 */
#include "text_codec.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class Converter {
  public:
    Converter(const char* to, const char* from)
        : cd_(iconv_open(to, from)), utf8Input_(std::string_view(from) == "UTF-8") {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("no text conversion from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string operator()(std::string_view input) {
        // Puts the descriptor back in its initial state, so nothing left from an earlier input
        // affects this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string output(input.size() * 4, '\0');
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* out = output.data();
        std::size_t outLeft = output.size();
        while (inLeft > 0) {
            if (iconv(cd_, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
                break;
            if (errno == E2BIG || outLeft == 0)
                break; // cannot happen: four output bytes per input byte always suffice
            // An unmappable or broken sequence: show it as one '?' and go on.
            *out++ = '?';
            --outLeft;
            // Steps over the rest of the character too: in UTF-8 input E4 B8 AD, which CP1251
            // lacks, the continuation bytes B8 and AD go with E4 and give one '?', not three.
            // CP1251 input always moves on by one byte.
            do {
                ++in;
                --inLeft;
            } while (utf8Input_ && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
        output.resize(output.size() - outLeft);
        return output;
    }

  private:
    iconv_t cd_;
    bool utf8Input_;
};

} // namespace

std::string cp1251ToUtf8(std::string_view bytes) {
    if (isAscii(bytes))
        return std::string(bytes);
    static Converter convert("UTF-8", "CP1251");
    return convert(bytes);
}

std::string utf8ToCp1251(std::string_view text) {
    if (isAscii(text))
        return std::string(text);
    static Converter convert("CP1251", "UTF-8");
    return convert(text);
}
