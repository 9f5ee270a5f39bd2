#pragma once
// What the headless node prints for its commands: the tables the pages show
// (each ended by an "end" line), outcomes of the page actions, and errors in
// what was typed. Every line goes through one CConsoleOutput.
#include "app/ActionOutcome.h"
#include "app/CNodeActions.h"
#include "app/Views.h"
#include "console/CConsoleOutput.h"
#include "reach/PortMapping.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CHeadlessPrinter {
public:
    explicit CHeadlessPrinter(CConsoleOutput& out) : m_out(out) {}

    CConsoleOutput& Out() { return m_out; }

    // An outcome that did not go through: with --json an event of its own
    // (OutcomeEvent) with the text beside it, else the text as a message.
    // True when the action went through with nothing to tell (nothing is
    // printed then).
    bool Outcome(const ActionOutcome& outcome);
    // The event name of an outcome, as --json prints it.
    static const char* OutcomeEvent(OutcomeCode code);
    // The code of a transfer's state, for scripts and the web page's words:
    // preparing, complete, incomplete, connecting, connected, waiting,
    // downloading, downloading-many, uploading, registered.
    static const char* StateCode(const TransferRow& row);
    // A mistake in what was typed (UTF-8).
    void Error(const std::string& utf8);

    void Nodes(const char* table, const std::vector<NodeRow>& rows);
    void Transfers(const char* table, const std::vector<TransferRow>& rows);
    // Every result, or those from `offset` on, at most `count` of them; the
    // end line gives the number of all.
    void Results(const std::vector<CSearchActions::SearchHit>& results, std::size_t offset = 0,
                 std::size_t count = SIZE_MAX);
    // The folders downloaded as a whole: files, complete files, complete.
    void FolderDownloads(const std::vector<FolderDownloadRow>& folders);
    void Status(const StatusView& status, const std::string& portText);
    void Keywords(const std::vector<std::string>& keywords);
    // The wishes (wish: index, keyword, auto) and their new matches so far
    // (wish-match: index, keyword, file, size, node, auto, and with auto the
    // download's outcome).
    // The wish table's end line carries the minutes between the refreshes
    // (0: off).
    void Wishes(const std::vector<WishActions::Wish>& wishes,
                const std::deque<WishActions::Found>& found, int refreshMinutes);
    // A new match as it is found: wish-found, or wish-downloading when the
    // wish downloads by itself (with the outcome when it could not).
    void WishFound(const WishActions::Found& found);
    static CConsoleOutput::Fields FoundFields(const WishActions::Found& found);
    void Candidates(const std::vector<CSearchActions::ResumeCandidate>& candidates);
    void Shares(const std::vector<ShareRow>& shares, int skippedNames);
    void Settings(const CSettingsActions::Values& s);
    // An invitation link: its text, how far it reaches, and a warning when
    // only the local network (or this machine) can use it.
    void Link(const LinkActions::OwnLink& own);
    // Whether nodes nearby can be seen (nearby-state: off, starting, running,
    // or unavailable with its reason) and the nodes nearby; one of them as
    // the fields of its line.
    void Nearby(NearbyState state, const std::string& reason, const std::vector<NearbyRow>& rows);
    static CConsoleOutput::Fields NearbyFields(const NearbyRow& row);
    // nearby-unavailable (reason) or nearby-available.
    void NearbyStatus(NearbyState state, const std::string& reason);
    // The shared folders can no longer be watched: watch-limit (the system's
    // watch limit, its setting, the minutes between the scans instead) or
    // watch-unavailable; nothing for the other states.
    void ShareWatchStatus(ShareWatchState state, int rescanMinutes);
    static const char* ShareWatchName(ShareWatchState state);
    // One "hint" line for each thing the node lacks.
    void Hints(const std::vector<NodeHint>& hints);
    // What became of the gateway's port mapping: port-mapped (external
    // address, port, method), port-mapping-failed (reason) or port-unmapped.
    void PortMappingChanged(const reach::MappingState& before, const reach::MappingState& now);
    // The mapping for "status": mapping=off|seeking|mapped|failed, and the
    // external address and port, method, reason or warning that go with it.
    static CConsoleOutput::Fields PortMappingFields(const reach::MappingState& state);

private:
    CConsoleOutput& m_out;
};
