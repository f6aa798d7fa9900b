#pragma once

#include "options.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class Card;

// One thing the controller sends: a framed reply (letter, payload, "_", CR LF on the wire) or
// the card listing, which goes out as raw bytes.
struct Reply {
    char letter = 0; // 0 marks the listing
    std::string payload;

    bool isListing() const { return letter == 0; }
    bool isAcknowledgement() const { return letter == 'E'; }
};

// What the controller has to say while it takes in bytes.
class ControllerListener {
  public:
    virtual ~ControllerListener() = default;
    virtual void commandReceived(std::string_view command) = 0;
    virtual void bodyLineReceived(std::string_view line) = 0;
    virtual void replyReady(Reply reply) = 0;
    // Anything else worth a trace line: files stored or deleted, bytes ignored.
    virtual void note(std::string_view text) = 0;
};

// The controller's side of the conversation for one connection, without any sockets: bytes
// from the program go in, replies and card changes come out. Replies reported during feed() are
// to go out after it returns, when the card changes of those bytes are done: a listing asked for
// after the last acknowledgement of an upload then shows the new file.
class Controller {
  public:
    Controller(const ControllerSetup& setup, Card& card, ControllerListener& listener);

    // Takes bytes from the program, stopping right after a complete command so that the caller
    // can act between commands. Returns how many bytes it used.
    std::size_t feed(std::string_view bytes);
    Reply listing() const;
    // The connection ended: an unfinished body is dropped, as the controller never got it all.
    void disconnect();

  private:
    enum class Upload { CutList, Label };
    struct Body {
        Upload kind;
        std::string name;
        std::size_t size;
        std::string data;
        std::size_t lineStart = 0;
    };

    std::size_t feedBody(std::string_view bytes);
    void finishBody();
    void handle(std::string_view command);
    std::optional<std::string> queryAnswer(char query) const;
    bool startUpload(std::string_view header);
    bool startLabel(std::string_view header);
    void remove(std::string_view name);
    void acknowledge();
    void skipGarbage();
    std::string freeBytes() const;

    const ControllerSetup& setup_;
    Card& card_;
    ControllerListener& listener_;
    std::optional<Body> body_;
    bool inCommand_ = false;
    std::string command_; // bytes after the '{' of the command being read
    std::string garbage_; // ignored bytes not yet reported
};
