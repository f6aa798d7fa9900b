#include "controller.h"

#include "card.h"
#include "trace.h"

#include <algorithm>
#include <charconv>
#include <exception>

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Longer than any real command ({<, a 32-byte name, a size, \}); a '{' without its '}' this
// soon was never a command.
constexpr std::size_t kMaxCommandLength = 64;
// A larger announced size is taken for garbage rather than gathered in memory.
constexpr std::size_t kMaxBodySize = 100'000'000;
constexpr std::size_t kMaxListed = 255;
constexpr std::int64_t kFirstAcknowledgingFirmware = 80;

std::optional<std::size_t> bodySize(std::string_view text) {
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        size > kMaxBodySize)
        return std::nullopt;
    return size;
}

std::string shownName(std::string_view wireName) {
    return '"' + printable(wireName) + '"';
}

} // namespace

Controller::Controller(const ControllerSetup& setup, Card& card, ControllerListener& listener)
    : setup_(setup), card_(card), listener_(listener) {}

std::size_t Controller::feed(std::string_view bytes) {
    std::size_t used = 0;
    while (used < bytes.size()) {
        if (body_) {
            used += feedBody(bytes.substr(used));
            continue;
        }
        const char c = bytes[used++];
        if (c == '{') {
            if (inCommand_)
                garbage_ += '{' + command_; // a new command began before this one ended
            skipGarbage();
            inCommand_ = true;
            command_.clear();
        } else if (!inCommand_) {
            garbage_ += c;
        } else if (c == '}') {
            inCommand_ = false;
            handle(command_);
            return used;
        } else if (command_.size() == kMaxCommandLength) {
            garbage_ += '{' + command_ + c;
            inCommand_ = false;
        } else {
            command_ += c;
        }
    }
    skipGarbage();
    return used;
}

std::size_t Controller::feedBody(std::string_view bytes) {
    Body& body = *body_;
    const auto take = std::min(bytes.size(), body.size - body.data.size());
    // Look one byte back: the CR of a line end may have come with the previous piece.
    const auto scanFrom = body.data.empty() ? 0 : body.data.size() - 1;
    body.data.append(bytes.substr(0, take));
    for (auto end = body.data.find(kLineEnd, scanFrom); end != std::string::npos;
         end = body.data.find(kLineEnd, body.lineStart)) {
        listener_.bodyLineReceived(
            std::string_view(body.data).substr(body.lineStart, end - body.lineStart));
        body.lineStart = end + kLineEnd.size();
        if (body.kind == Upload::CutList)
            acknowledge();
    }
    if (body.data.size() == body.size)
        finishBody();
    return take;
}

void Controller::finishBody() {
    const Body body = std::move(*body_);
    body_.reset();
    try {
        if (body.kind == Upload::CutList && !setup_.keepsBodies) {
            listener_.note("keep no body for " + shownName(body.name));
        } else if (body.kind == Upload::CutList) {
            card_.store(body.name, body.data);
            listener_.note("store " + shownName(body.name) + " " + std::to_string(body.size) +
                           " bytes");
        } else {
            card_.storeLabel(body.data);
            listener_.note("store label " + std::to_string(body.size) + " bytes");
        }
    } catch (const std::exception& error) {
        listener_.note(std::string("store failed: ") + error.what());
    }
}

void Controller::handle(std::string_view command) {
    const std::string framed = '{' + std::string(command) + '}';
    listener_.commandReceived(framed);
    if (command == ">") {
        listener_.replyReady(listing());
        return;
    }
    // Every query is answered under its own letter: {GN} gets N..., {GQ} gets Q... .
    if (command.size() == 2 && command[0] == 'G') {
        if (auto answer = queryAnswer(command[1])) {
            listener_.replyReady({command[1], std::move(*answer)});
            return;
        }
    }
    if (command.size() >= 2 && command.back() == '\\') {
        const auto arguments = command.substr(1, command.size() - 2);
        if (command.front() == '/') {
            remove(arguments);
            return;
        }
        if ((command.front() == '<' && startUpload(arguments)) ||
            (command.front() == 'E' && startLabel(arguments)))
            return;
    }
    listener_.note("ignore " + printable(framed));
}

std::optional<std::string> Controller::queryAnswer(char query) const {
    switch (query) {
    case 'N':
        return setup_.serial;
    case 'M':
        return setup_.minimum;
    case 'B':
        return setup_.maximum;
    case 'D':
        return std::to_string(setup_.accuracy);
    case 'V':
        return std::to_string(setup_.firmware);
    case 'R':
        return setup_.mode;
    case 'Q':
        // The free-space query came with the acknowledging firmware; older ones ignore it.
        if (setup_.firmware >= kFirstAcknowledgingFirmware)
            return freeBytes();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool Controller::startUpload(std::string_view header) {
    const auto separator = header.find('\\');
    if (separator == std::string_view::npos)
        return false;
    const auto size = bodySize(header.substr(separator + 1));
    if (!size)
        return false;
    body_ = Body{Upload::CutList, std::string(header.substr(0, separator)), *size, {}};
    if (*size == 0) {
        finishBody();
        acknowledge(); // no line will come to be acknowledged, so the header is
    }
    return true;
}

bool Controller::startLabel(std::string_view header) {
    const auto size = bodySize(header);
    if (!size)
        return false;
    body_ = Body{Upload::Label, {}, *size, {}};
    if (*size == 0)
        finishBody();
    return true;
}

void Controller::remove(std::string_view name) {
    try {
        const int removed = card_.remove(name);
        listener_.note("delete " + shownName(name) + " (" + std::to_string(removed) + " files)");
    } catch (const std::exception& error) {
        listener_.note(std::string("delete failed: ") + error.what());
    }
    acknowledge(); // a missing file is acknowledged too: the card no longer holds it
}

void Controller::acknowledge() {
    if (setup_.firmware >= kFirstAcknowledgingFirmware)
        listener_.replyReady({'E', {}});
}

void Controller::skipGarbage() {
    if (garbage_.empty())
        return;
    listener_.note("skip " + printable(garbage_));
    garbage_.clear();
}

std::string Controller::freeBytes() const {
    if (!setup_.capacity)
        return std::to_string(setup_.freeBytes);
    const auto capacity = static_cast<std::uintmax_t>(*setup_.capacity);
    const auto used = card_.usedBytes();
    return std::to_string(used >= capacity ? 0 : capacity - used);
}

Reply Controller::listing() const {
    const auto files = card_.files();
    const auto listed = std::min(files.size(), kMaxListed);
    Reply reply;
    reply.payload.reserve(1 + listed * 9);
    // Count and statuses travel one up, modulo 256: 255 files give count byte 0.
    reply.payload.push_back(static_cast<char>((listed + 1) & 0xFF));
    for (std::size_t i = 0; i < listed; ++i) {
        reply.payload.push_back(static_cast<char>((files[i].status + 1) & 0xFF));
        reply.payload.append(eightByteName(files[i].name));
    }
    return reply;
}

void Controller::disconnect() {
    if (body_) {
        const auto what =
            body_->kind == Upload::Label ? std::string("label") : shownName(body_->name);
        if (setup_.keepsBrokenUploads && body_->kind == Upload::CutList) {
            // Some firmware writes a cut list to the card as it comes: the half
            // file stays under its name.
            try {
                card_.store(body_->name, body_->data);
            } catch (const std::exception& error) {
                listener_.note(std::string("store failed: ") + error.what());
            }
            listener_.note("keep broken " + what + " (" + std::to_string(body_->data.size()) +
                           " of " + std::to_string(body_->size) + " bytes)");
        } else {
            listener_.note("drop " + what + " (" + std::to_string(body_->data.size()) + " of " +
                           std::to_string(body_->size) + " bytes)");
        }
        body_.reset();
    }
    if (inCommand_)
        garbage_ += '{' + command_;
    inCommand_ = false;
    skipGarbage();
}
