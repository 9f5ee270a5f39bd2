#pragma once
// What a page action came to. The actions say only what happened; the texts
// the user sees are made from it at the screen's edge (OutcomeText), and the
// headless node gives each one an event name of its own.
#include <string>
#include <string_view>
#include <utility>

enum class OutcomeCode {
    Done,                // carried out; nothing to tell
    Queued,              // a transfer registered; it starts when a line is free
    ResumeChoiceNeeded,  // an unfinished file of that name exists: resume or new
    NodePortZero,        // a node to register has port 0
    ConnectedPortZero,   // a connected node to register has port 0
    PeerPortZero,        // the sharing node has port 0: ask it to push instead
    NoControlConnection, // no open control connection to the sharing node
    BadFileName,         // a file name that would leave the cache folder
    ListenFailed,        // the own port cannot be listened on
    RestartNeeded,       // settings saved; the new port needs a restart
    NoSuchEntry,         // no row at that index, or not one this action works on
    ControlCharacter,    // a text holds a control character (NUL to 0x1F, DEL): not taken
    BadLink,             // an invitation link that cannot be used (subject: which part)
    NotListed,           // the file a link names is not in its node's list (subject: its path)
    NoWishWords,         // a wish without a word to look for (of 2 bytes or more)
};

struct [[nodiscard]] ActionOutcome {
    OutcomeCode code = OutcomeCode::Done;
    // What the outcome is about, when its text names it (CP932): the file
    // name of ResumeChoiceNeeded, the host of ConnectedPortZero, the port of
    // ListenFailed.
    std::string subject;
    // The system's error number behind ListenFailed (0: none known).
    int systemError = 0;

    ActionOutcome() = default;
    ActionOutcome(OutcomeCode c, std::string about = {}, int error = 0)
        : code(c), subject(std::move(about)), systemError(error) {}

    // Done or Queued: the action went through.
    bool Succeeded() const { return code == OutcomeCode::Done || code == OutcomeCode::Queued; }
    bool operator==(const ActionOutcome&) const = default;
};

// Whether `text` holds a control character (NUL to 0x1F, or DEL). No text a
// user types or a peer names may: a NUL would cut what the files keep, a line
// end would split a line of them. In CP932 these bytes are never the second
// byte of a character, so the bytes themselves tell.
inline bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}
