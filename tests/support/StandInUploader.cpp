/*
 * Serves one file over loopback as an uploader in download mode would, on its own manual timers.
 * Each accepted socket becomes a Link; the first message that parses as a control or data opening
 * gives it a line number and role. Later messages go to Handle, which starts sending from an
 * offset, answers a stop after a delay or closes the data connection. A repeating timer sends
 * slices, and everything heard or said is noted.
 */
#include "support/StandInUploader.h"

#include "net/CAsyncSocketPlus.h"
#include "platform/Clock.h"
#include "protocol/CProtocolBase.h"
#include "protocol/MessageNames.h"

#include <algorithm>
#include <stdexcept>

// One accepted connection: a line's control connection, or its data
// connection once its opening message said so.
class StandInUploader::Link : public CAsyncSocketPlus {
public:
    explicit Link(StandInUploader& owner) : m_owner(owner) {}
    int number = -1;

protected:
    void OnReceive(int) override {
        char buffer[4096];
        int n = ReceiveBytes(buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (const std::string& message :
             SplitMessages(std::string_view(buffer, static_cast<std::size_t>(n))))
            m_owner.Heard(*this, message);
    }
    void OnClose(int) override { Close(); }

private:
    StandInUploader& m_owner;
};

StandInUploader::StandInUploader(std::string bytes, std::string protocol)
    : m_protocol(std::move(protocol)), m_bytes(std::move(bytes)),
      m_slices(m_timers.MakeTimer([this] { SendSlices(); })) {
    if (!m_listen.Listen(0))
        throw std::runtime_error("cannot listen on a free port");
    m_listen.SetNotify(this);
    // The slice timer repeats every 100 ms on m_timers, so slices go out only as the test moves
    // that clock.
    m_slices->Start(100, true);
}

StandInUploader::~StandInUploader() {
    m_listen.SetNotify(nullptr);
}

std::vector<StandInUploader::Event> StandInUploader::Find(const std::string& what) const {
    std::vector<Event> found;
    std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                 [&](const Event& e) { return e.what == what; });
    return found;
}

void StandInUploader::OnListenAccept(CListenSock& listener) {
    CAsyncSocketPlus holder;
    if (!listener.AcceptInto(holder))
        return;
    auto link = std::make_unique<Link>(*this);
    link->Attach(holder.Detach());
    m_links.push_back(std::move(link));
}

void StandInUploader::Heard(Link& link, const std::string& text) {
    // With vanishAfter 0 the first message of any link vanishes the uploader, so even the opening
    // answer below is never sent.
    if (vanishAfter == 0 && !m_vanished) {
        m_vanished = true;
        Note(link.number, "vanished");
    }
    // Until a link has a number, each message is tried as a control or data opening; anything else
    // is dropped.
    if (link.number < 0) {
        CProtocolBase ctrl(m_protocol + kSufCtrl);
        CProtocolBase data(m_protocol + kSufFile);
        if (ctrl.Parse(text)) {
            link.number = ctrl.GetNumber();
            m_lines[link.number].ctrl = &link;
            Say(link.number, kSufCntCtrl);
        } else if (data.Parse(text)) {
            link.number = data.GetNumber();
            m_lines[link.number].data = &link;
            Say(link.number, kSufCntFile);
        }
        return;
    }
    if (m_vanished)
        return; // heard by nobody
    Line& line = m_lines[link.number];
    if (line.answering)
        line.held.push_back(text); // nothing else of the line until the answer
    else
        Handle(link.number, text);
}

void StandInUploader::Handle(int number, const std::string& text) {
    Line& line = m_lines[number];
    // The name is the text up to the first '@' and the suffix what follows the protocol prefix;
    // std::min keeps substr in range for a shorter name.
    const std::string name = text.substr(0, text.find('@'));
    const std::string suffix = name.substr(std::min(name.size(), m_protocol.size()));
    Note(number, "heard " + suffix);
    CProtocolBaseFileName from(name);
    if ((suffix == kSufSendInit || suffix == kSufSendInfo) && from.Parse(text)) {
        line.position = from.GetOffset();
        line.sending = true;
    } else if (suffix == kSufSendStop) {
        line.sending = false;
        line.answering = true;
        // Captured now, because a held message replayed later may set a new position before the
        // stale bytes go out.
        const std::int64_t stoppedAt = line.position;
        auto answer = [this, number, stoppedAt] {
            Line& l = m_lines[number];
            Say(number, kSufSendStopOk);
            l.answering = false;
            if (staleBytes > 0) {
                l.stale = m_timers.MakeTimer([this, number, stoppedAt] {
                    Line& s = m_lines[number];
                    const auto at = static_cast<std::size_t>(stoppedAt);
                    // Clamped to what is left after the stop: with 1000 bytes stopped at 900 and
                    // staleBytes 500, n is 100.
                    const std::size_t n = std::min(staleBytes, m_bytes.size() - at);
                    if (s.data && s.data->IsOpen() && n > 0 &&
                        s.data->SendBytes(m_bytes.data() + at, static_cast<int>(n)) > 0)
                        Note(number, "stale");
                });
                l.stale->Start(staleAfterMs, false);
            }
            // A replayed stop sets answering again, leaving the rest held for its own answer.
            while (!l.answering && !l.held.empty()) {
                std::string next = std::move(l.held.front());
                l.held.pop_front();
                Handle(number, next);
            }
        };
        // With no wait the answer, and any replay, happens inside this call.
        if (stopAnswerMs == 0) {
            answer();
        } else {
            line.answer = m_timers.MakeTimer(answer);
            line.answer->Start(stopAnswerMs, false);
        }
    } else if (suffix == kSufSendStopEnd) {
        line.sending = false;
        if (line.data)
            line.data->Close();
    }
}

void StandInUploader::Say(int number, const std::string& suffix) {
    if (m_vanished)
        return;
    Line& line = m_lines[number];
    const std::string text = m_protocol + suffix + "@4294967295@standin@";
    // A missing or closed control connection still gets the answer noted as said.
    if (line.ctrl && line.ctrl->IsOpen())
        line.ctrl->SendBytes(text.data(), static_cast<int>(text.size()));
    Note(number, "said " + suffix);
}

void StandInUploader::SendSlices() {
    if (m_vanished)
        return;
    for (auto& [number, line] : m_lines) {
        if (!line.sending || !line.data || !line.data->IsOpen())
            continue;
        const auto from = static_cast<std::size_t>(line.position);
        // The inner min makes an offset past the end give n of 0 instead of wrapping.
        const std::size_t n = std::min(sliceBytes, m_bytes.size() - std::min(from, m_bytes.size()));
        if (n == 0) {
            line.sending = false; // the end of the file: the receiver stops the line
            continue;
        }
        // Only the bytes the socket took advance position; the rest go in a later slice.
        const int taken = line.data->SendBytes(m_bytes.data() + from, static_cast<int>(n));
        if (taken > 0)
            line.position += taken;
        if (vanishAfter >= 0 && line.position >= vanishAfter && !m_vanished) {
            m_vanished = true;
            Note(number, "vanished");
            return;
        }
    }
}

void StandInUploader::Note(int number, const std::string& what) {
    events.push_back({platform::timeGetTime(), number, what});
}
