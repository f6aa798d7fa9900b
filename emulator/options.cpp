/*
 * Turns the command line into an Options value and holds the text that describes it. A table pairs
 * each option name with a flag for whether it takes a value and a function that writes the field.
 * parseOptions() walks the arguments from left to right, looks each one up and calls its function.
 * Small helpers turn text into numbers, payloads, pairs and durations, and input they cannot use
 * leaves as an OptionError naming the option. The check that needs two options at once runs after
 * the walk.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// Bytes that start a reply or end one; an honest payload may not contain them.
constexpr std::string_view kReplyLetters = "#BDEMNPQRSTV";
// Holds kReplyLetters plus '_' and the line ends. A new reply letter has to be added to both
// constants, and to the error messages and help text that spell the letters out by hand.
constexpr std::string_view kForbiddenInPayload = "#BDEMNPQRSTV_\r\n";

// The whole text must be consumed: from_chars() stops at the first character it cannot use, so
// "80x" yields 80 but leaves end before the 'x' and is rejected. Empty text, leading spaces and a
// leading '+' fail as well. Both limits are inclusive.
template <typename Number>
Number number(std::string_view option, std::string_view text, Number low, Number high) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value too big for Number sets error and does not wrap, so 70000 for the 16-bit port is
    // refused here and never turns into 4464.
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        throw OptionError(std::string(option) + ": expected a whole number from " +
                          std::to_string(low) + " to " + std::to_string(high) + ", got '" +
                          std::string(text) + "'");
    return value;
}

// Guards texts that go out inside a framed reply, where a stray '_' would look like its end. Empty
// text passes, and case matters: "abc" is accepted, "aBc" is refused.
std::string payload(std::string_view option, std::string_view text) {
    if (text.find_first_of(kForbiddenInPayload) != std::string_view::npos)
        throw OptionError(std::string(option) + ": '" + std::string(text) +
                          "' holds a reply letter (# B D E M N P Q R S T V), '_' or a line end; "
                          "use --bad to send a broken reply on purpose");
    return std::string(text);
}

// Splits at the first '=', so the value may hold more of them: "M=a=b" gives "M" and "a=b". An
// empty value is accepted, an empty key is not. Both results are views into text and last only as
// long as the characters behind it.
std::pair<std::string_view, std::string_view> keyValue(std::string_view option,
                                                       std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        throw OptionError(std::string(option) + ": expected KEY=VALUE, got '" + std::string(text) +
                          "'");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// The listing carries status+1 in a single byte, so -1..254 is exactly what fits into 0..255.
int status(std::string_view option, std::string_view text) {
    return number<int>(option, text, -1, 254);
}

std::chrono::milliseconds milliseconds(std::string_view option, std::string_view text) {
    return std::chrono::milliseconds(number<std::int64_t>(option, text, 0, 3'600'000));
}

using Apply = std::function<void(Options&, std::string_view)>;

// One row of the table. The name includes its dashes and is compared whole. takesValue decides
// whether the following argument is consumed, so a wrong flag would also shift the reading of
// everything after it. Without a value, apply gets an empty view.
struct OptionEntry {
    std::string_view name;
    bool takesValue;
    Apply apply;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Rows that check their value repeat the option name for the error message; keep both spellings
// the same.
const std::vector<OptionEntry>& optionTable() {
    constexpr auto kMaxInt64 = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMaxInt32 = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMinInt32 = std::numeric_limits<std::int32_t>::min();
    static const std::vector<OptionEntry> all = {
        {"--help", false, [](Options& o, auto) { o.help = true; }},
        {"--port", true,
         [](Options& o, auto v) { o.port = number<std::uint16_t>("--port", v, 0, 65535); }},
        {"--quiet", false, [](Options& o, auto) { o.quiet = true; }},
        {"--serial", true,
         [](Options& o, auto v) { o.controller.serial = payload("--serial", v); }},
        {"--min", true, [](Options& o, auto v) { o.controller.minimum = payload("--min", v); }},
        {"--max", true, [](Options& o, auto v) { o.controller.maximum = payload("--max", v); }},
        {"--accuracy", true,
         [](Options& o, auto v) {
             o.controller.accuracy = number<std::int32_t>("--accuracy", v, kMinInt32, kMaxInt32);
         }},
        {"--firmware", true,
         [](Options& o, auto v) {
             o.controller.firmware = number<std::int64_t>("--firmware", v, 0, kMaxInt32);
         }},
        {"--mode", true, [](Options& o, auto v) { o.controller.mode = payload("--mode", v); }},
        {"--free", true,
         [](Options& o, auto v) {
             o.controller.freeBytes = number<std::int64_t>("--free", v, -1, kMaxInt64);
         }},
        {"--capacity", true,
         [](Options& o, auto v) {
             o.controller.capacity = number<std::int64_t>("--capacity", v, 0, kMaxInt64);
         }},
        {"--card", true, [](Options& o, auto v) { o.card.folder = std::string(v); }},
        {"--label-file", true, [](Options& o, auto v) { o.card.labelFile = std::string(v); }},
        {"--status", true,
         [](Options& o, auto v) { o.card.defaultStatus = status("--status", v); }},
        {"--file-status", true,
         [](Options& o, auto v) {
             // "--file-status=DOOR=45" arrives here as "DOOR=45", because parseOptions() cut only
             // at the first '='. This second split gives "DOOR" and "45".
             const auto [name, value] = keyValue("--file-status", v);
             o.card.fileStatuses[std::string(name)] = status("--file-status", value);
         }},
        {"--ack-limit", true,
         [](Options& o, auto v) {
             o.faults.ackLimit = number<std::int64_t>("--ack-limit", v, 0, kMaxInt64);
         }},
        {"--ack-delay", true,
         [](Options& o, auto v) { o.faults.ackDelay = milliseconds("--ack-delay", v); }},
        {"--close-after", true,
         [](Options& o, auto v) {
             // Starts at 1 because the server counts a command before it compares; 0 would never
             // match.
             o.faults.closeAfter = number<std::int64_t>("--close-after", v, 1, kMaxInt64);
         }},
        {"--stop-reading-after", true,
         [](Options& o, auto v) {
             o.faults.stopReadingAfter =
                 number<std::int64_t>("--stop-reading-after", v, 0, kMaxInt64);
         }},
        {"--down-for", true,
         [](Options& o, auto v) { o.faults.downFor = milliseconds("--down-for", v); }},
        {"--bad", true,
         [](Options& o, auto v) {
             const auto [letter, text] = keyValue("--bad", v);
             if (letter.size() != 1 || kReplyLetters.find(letter[0]) == std::string_view::npos)
                 throw OptionError("--bad: the reply letter must be one of # B D E M N P Q R S "
                                   "T V, got '" +
                                   std::string(letter) + "'");
             // The text does not go through payload(), so it may hold reply letters, '_' or line
             // ends. A second --bad for the same letter replaces the first.
             o.faults.badPayloads[letter[0]] = std::string(text);
         }},
        {"--withhold", true,
         [](Options& o, auto v) {
             // 'E' is excluded because --ack-limit 0 already covers acknowledgements. An empty
             // value fails the length test before v[0] is looked at.
             if (v.size() != 1 || kReplyLetters.find(v[0]) == std::string_view::npos || v[0] == 'E')
                 throw OptionError("--withhold: the reply letter must be one of # B D M N P Q R "
                                   "S T V, got '" +
                                   std::string(v) + "'");
             o.faults.withheld.insert(v[0]);
         }},
        {"--split", false, [](Options& o, auto) { o.faults.split = true; }},
        {"--no-crlf-pair", false, [](Options& o, auto) { o.faults.noCrlfPair = true; }},
        {"--push-after", true,
         [](Options& o, auto v) { o.faults.pushAfter = milliseconds("--push-after", v); }},
        {"--push-after-listing", true,
         [](Options& o, auto v) {
             o.faults.pushesAfterListing = number<int>("--push-after-listing", v, 1, 100);
         }},
        {"--keep-no-bodies", false, [](Options& o, auto) { o.controller.keepsBodies = false; }},
        {"--keep-broken-uploads", false,
         [](Options& o, auto) { o.controller.keepsBrokenUploads = true; }},
        {"--refuse", false, [](Options& o, auto) { o.faults.refuse = true; }},
    };
    return all;
}

} // namespace

// Accepts both "--name value" and "--name=value". A repeated option overwrites its field, while
// --file-status, --bad and --withhold collect entries. The first unusable argument throws, so a
// caller never sees half-filled options.
Options parseOptions(std::span<char* const> args) {
    Options options;
    // Needed because "--free -1" writes the same value as the default, so the field alone cannot
    // tell whether the option was given.
    bool sawFree = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Keeps "no value" apart from "empty value": "--card=" has an inline value that is empty,
        // "--card" has none and takes the next argument.
        std::optional<std::string_view> inlineValue;
        // For "--bad=M=abc" arg becomes "--bad" and the value "M=abc". In "--bad M=abc" the second
        // argument is consumed as a value further down and is never split here.
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
            inlineValue = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        const auto& all = optionTable();
        const auto entry = std::find_if(all.begin(), all.end(),
                                        [&](const OptionEntry& s) { return s.name == arg; });
        // There are no positional arguments, so a stray word such as "card" ends here too.
        if (entry == all.end())
            throw OptionError("unknown option '" + std::string(arg) + "' (see --help)");
        if (!entry->takesValue) {
            if (inlineValue)
                throw OptionError(std::string(arg) + " takes no value");
            entry->apply(options, {});
            continue;
        }
        // True when the option is the last argument. Without this test the ++i below would read
        // past the end of args.
        if (!inlineValue && i + 1 == args.size())
            throw OptionError(std::string(arg) + " needs a value");
        // An inline value leaves i alone; otherwise ++i consumes the next argument, so the loop
        // does not take it for an option. That argument is used whatever it starts with, which is
        // what lets "--free -1" work.
        entry->apply(options, inlineValue ? *inlineValue : std::string_view(args[++i]));
        sawFree = sawFree || arg == "--free";
    }
    // Tested after the loop so that the order of the two options does not matter. "--capacity 0"
    // counts as well, since the test asks whether the optional is set and not what number it
    // holds.
    if (sawFree && options.controller.capacity)
        throw OptionError("--free and --capacity exclude each other");
    return options;
}

// The literal is returned exactly as laid out here, line breaks included. Defaults, ranges and
// reply letters are copied by hand: "default 200" for --status repeats defaultStatus, so a change
// to a default or to a row of the table needs one here too.
std::string helpText() {
    return R"(Usage: katrel-emulator [options]

Plays the roller-table controller for Katrel: listens on 127.0.0.1 (never on another
address), serves one program at a time (a new connection closes the old one) and keeps
the memory card as a folder on disk. Stops cleanly on SIGINT or SIGTERM. SIGUSR1
closes the current connection at once, as a controller that reboots (see --down-for).

Connection and trace:
  --port N              TCP port on 127.0.0.1; 0 (the default) picks a free one.
                        The first line on stdout is always "port N", even with --quiet.
  --quiet               No trace after the port line (for speed measurements).
  --help                This text.

What the controller reports:
  --serial TEXT         serial number, reply N (default 1234)
  --min TEXT            minimum, reply M (default 0.5)
  --max TEXT            maximum, reply B (default 6000)
  --accuracy N          accuracy, reply D, signed 32-bit (default 1)
  --firmware N          firmware number, reply V (default 80). From 80 on the controller
                        acknowledges with E_ and answers the free-space query {GQ}; below
                        80 it does neither and {GQ} is ignored like any unknown command.
  --mode TEXT           mode, reply R (default 1)
  --free N              free bytes, reply Q (default -1 = no figure)
  --capacity N          card size in bytes: free = N minus the sizes of the card's files
                        (never below 0). Excludes --free.
  Texts may not hold # B D E M N P Q R S T V, '_' or line ends (use --bad for that).

Card:
  --card DIR            the card folder (created if missing). Without it a temporary
                        folder is used and removed at exit. Its regular files, sorted by
                        name, make the listing; at most 255 are listed. Names travel in
                        Windows-1251, cut or padded with spaces to 8 bytes.
  --status N            status shown for every file, -1..254 (default 200)
  --file-status NAME=N  status of the file NAME (repeatable)
  --label-file PATH     where an uploaded label goes (default etik.eti in the card
                        folder; it is not part of the listing)

Faults:
  --ack-limit N         after N acknowledgements (counted over the whole run) send no more
  --ack-delay MS        send every acknowledgement MS ms late; replies queued after it
                        wait behind it
  --close-after N       answer the N-th command of a connection, then close it
  --stop-reading-after N
                        read the first N bytes of a connection, then nothing more from
                        it, but keep it open: the program's sends stall once the line
                        is full, which a small receive window makes happen within
                        some tens of KiB
  --down-for MS         whenever the emulator closes a connection itself (--close-after,
                        SIGUSR1), stop listening for MS ms, so that connects are refused,
                        then listen again on the same port
  --bad L=PAYLOAD       send PAYLOAD instead of the real payload in every reply starting
                        with L, e.g. --bad M=abc gives "Mabc_" (repeatable)
  --withhold L          never send the replies starting with L, e.g. --withhold Q: a
                        controller that does not answer the free-space query
                        (repeatable; --ack-limit 0 withholds the acknowledgements)
  --split               send every reply in two TCP segments, 50 ms apart
  --no-crlf-pair        put an extra "#_" reply in front of every framed reply, in the same
                        segment and without CR LF between: {GN} gets "#_N1234_" CR LF
  --push-after MS       MS ms into each connection send the unrequested reply "P_" and
                        then the card listing, once
  --push-after-listing N
                        right after the listing that answers the first {>} of each
                        connection, send "P_" and the card listing again, N times
  --keep-no-bodies      acknowledge every line of a cut list but store none of it: the
                        card keeps what it had under that name
  --keep-broken-uploads a cut list whose connection breaks off is stored as far as it came,
                        under its name
  --refuse              accept every connection and close it at once

How the controller behaves:
  Commands are {GN} {GM} {GB} {GD} {GV} {GR} {GQ} {>} {/name\} {<name\size\} {Esize\}.
  Framed replies end in CR LF; the listing is raw bytes: count+1, then per file
  status+1 and 8 name bytes. Bytes outside a command and unknown commands are ignored
  (and traced). After {<name\size\} or {Esize\} the next size bytes are the file's body,
  never commands; every CR LF line of a cut list is acknowledged as it completes, a cut
  list of size 0 once after its header, a delete always (even of a missing file), a label
  never. A delete removes every file whose 8-byte card name matches. A body is stored when
  complete; an unfinished one is dropped when the connection ends. A cut list with an
  empty name is kept as "~unnamed" and listed as 8 spaces. Sizes above 100000000 make the
  header an unknown command.

Trace (stdout, one line each): port N, card DIR, connect, refuse, recv {command},
  recv line TEXT (a body line), send REPLY (without CR LF; the listing as
  "send listing N: NAME=STATUS ..."), hold E_ (over the ack limit), push, store NAME
  N bytes, store label N bytes, delete NAME (N files), skip BYTES, ignore {command},
  drop NAME (N of M bytes), close REASON, stop reading after N bytes, reboot (on SIGUSR1),
  down MS ms, up port N. Bytes are shown in UTF-8, control bytes as \xNN.
)";
}
