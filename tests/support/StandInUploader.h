#pragma once
// An uploader of the tests' own for download mode ("PRT_FILEDOWN"), on real
// loopback sockets, with the timing of a node that cannot tell when its bytes
// have arrived: it answers P_SENDSTOP only after a fixed wait on the engine
// clock (1000 ms unless told otherwise) and handles nothing else of that
// transfer meanwhile. It can also stop slowly: some time after its answer it
// writes the bytes that followed where its run stopped, as bytes still on
// their way would arrive. It serves one file to any number of lines, a slice
// every 100 ms of engine time from the position asked for, and records what
// it hears and says, with the engine time.
#include "net/CEngineNotify.h"
#include "net/CListenSock.h"
#include "platform/Timer.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class StandInUploader : public CEngineNotify {
public:
    // `protocol`: "PRT_FILEDOWN" (a file) or "PRT_LISTDOWN" (a list, whose
    // messages are the same under that name).
    explicit StandInUploader(std::string bytes, std::string protocol = "PRT_FILEDOWN");
    ~StandInUploader() override;
    StandInUploader(const StandInUploader&) = delete;
    StandInUploader& operator=(const StandInUploader&) = delete;

    int Port() const { return m_listen.LocalPort(); }

    // The wait between P_SENDSTOP and P_SENDSTOPOK, in engine milliseconds.
    std::uint32_t stopAnswerMs = 1000;
    // A slow stop: this many bytes of the file from where the run stopped,
    // written this long after P_SENDSTOPOK.
    std::size_t staleBytes = 0;
    std::uint32_t staleAfterMs = 500;
    // Bytes a line sends every 100 ms of engine time.
    std::size_t sliceBytes = 250000;
    // Once any line has sent this many bytes of the file (the whole slice
    // that reaches it, at most), the uploader vanishes as a machine whose
    // cable was pulled: it sends nothing more and answers nothing, and every
    // socket stays open (no FIN, no RST). 0: as soon as a line's control
    // connection opens, before any answer. -1: never.
    std::int64_t vanishAfter = -1;
    bool Vanished() const { return m_vanished; }

    // What happened, in order: "heard SUFFIX", "said SUFFIX" (the message
    // name after "PRT_FILEDOWN") or "stale", with the engine time and the
    // operation number of the line.
    struct Event {
        std::uint32_t at;
        int line;
        std::string what;
    };
    std::vector<Event> events;
    // The events `what` in order.
    std::vector<Event> Find(const std::string& what) const;

    void OnListenAccept(CListenSock& listener) override;
    bool OnListenJudge(CListenJudge&, const std::string&) override { return false; }
    void OnSockConnect(CCtrlMsgSock&, std::uint32_t) override {}
    void OnUpFileRequest(CCtrlMsgSock&, const std::string&) override {}

private:
    class Link;
    struct Line {
        Link* ctrl = nullptr;
        Link* data = nullptr;
        bool sending = false;
        std::int64_t position = 0;
        bool answering = false; // between P_SENDSTOP and its answer
        std::deque<std::string> held;
        std::unique_ptr<platform::Timer> answer;
        std::unique_ptr<platform::Timer> stale;
    };

    void Heard(Link& link, const std::string& text);
    void Handle(int number, const std::string& text);
    void Say(int number, const std::string& suffix);
    void SendSlices();
    void Note(int number, const std::string& what);

    const std::string m_protocol;
    const std::string m_bytes;
    bool m_vanished = false;
    platform::ManualTimers m_timers;
    std::unique_ptr<platform::Timer> m_slices;
    CListenSock m_listen;
    std::vector<std::unique_ptr<Link>> m_links;
    std::map<int, Line> m_lines;
};
