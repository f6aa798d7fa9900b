// katrel-emulator: the roller-table controller on 127.0.0.1, for developing and testing Katrel
// without the machine. See --help for options, behaviour and the trace.
#include "card.h"
#include "control_signals.h"
#include "options.h"
#include "server.h"
#include "trace.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// The card used when --card is not given: empty at start, gone at exit.
class TemporaryCardFolder {
  public:
    // mkdtemp() overwrites the X's in the buffer it is given, so the pattern is a writable string
    // of its own and holds the real path afterwards.
    TemporaryCardFolder() {
        auto pattern = (std::filesystem::temp_directory_path() / "katrel-card-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary card folder in " + pattern);
        path_ = pattern;
    }
    ~TemporaryCardFolder() {
        // The error_code overload reports filesystem errors instead of throwing; an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still names it.
    TemporaryCardFolder(const TemporaryCardFolder&) = delete;
    TemporaryCardFolder& operator=(const TemporaryCardFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Locals are destroyed in reverse order, so the temporary folder goes only after the server, card
// and trace that were built after it.
int serve(Options& options) {
    ControlSignals controlSignals;
    std::optional<TemporaryCardFolder> temporaryCard;
    if (options.card.folder.empty()) {
        temporaryCard.emplace();
        options.card.folder = temporaryCard->path();
    }
    Trace trace(options.quiet);
    Card card(options.card);
    Server server(options, card, trace);
    // The server and its listening socket exist by now, so the number is the real one even for
    // --port 0.
    trace.essential("port " + std::to_string(server.port()));
    trace.line("card " + card.folder().string());
    server.run(controlSignals);
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parseOptions({argv + 1, argv + argc});
    } catch (const OptionError& error) {
        std::cerr << "katrel-emulator: " << error.what() << '\n';
        // An unusable command line exits with 2, a failure while serving with EXIT_FAILURE.
        return 2;
    }
    if (options.help) {
        std::cout << helpText();
        return EXIT_SUCCESS;
    }
    try {
        return serve(options);
    } catch (const std::exception& error) {
        std::cerr << "katrel-emulator: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
}
